#pragma once
// Teaching the item dictionary, one item or many at once, and the queue of items still on the
// placeholder account "999". A teaching gives the account to the waiting items of every
// document and re-evaluates the documents, all in one "begin immediate" transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/http.hpp"
#include "cerceve/liste.hpp"
#include "db/baglanti.hpp"
#include "db/kalem.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::sozluk {

inline constexpr std::size_t kTopluSinir = 500;

// The KKEG kind as stored ("none", "binek", "tekel", "taksi") of a text given by a user, or
// "KKEG seçimi none, binek, tekel veya taksi olmalı".
Sonuc<std::string, std::string> kkeg_oku(std::string_view metin);

// Teaches one pair (with the stored KKEG kind when given) and re-evaluates, in one
// transaction on `b` (the caller holds it); on any failure everything is rolled back and the
// failure's text returned.
Sonuc<void, std::string> tek_ogret(db::Baglanti& b, std::string_view kalem, std::string_view hesap,
                                   const std::optional<std::string>& kkeg);

// "kalem seçilmedi" for none, "en fazla 500 kalem birlikte öğretilebilir" above 500.
std::optional<std::string> toplu_liste_hatasi(std::size_t adet);

// Teaches `hesap` for every text in order (texts without letters or digits are skipped and not
// counted; a repeated text counts twice), re-evaluates when one was taught, commits and appends
// the gunluk row. The count taught, or the failure's text with everything rolled back.
Sonuc<std::int64_t, std::string> toplu_ogret(db::Baglanti& b, const std::vector<std::string>& kalemler,
                                             std::string_view hesap);

// The queue's page from the list query (paged like every list; `arama` trimmed and
// lower-cased, `sirala` "kalem" orders by key, other members ignored).
struct BekleyenIstegi {
    db::BekleyenSorgusu sorgu;
    std::int64_t sayfa = 1;
};
BekleyenIstegi bekleyen_istegi(const ajan::ListeSorgusu& liste);

}  // namespace tolva::sozluk

namespace tolva::ajan {

// POST /api/kalem {kalem, hesap, kkeg_kural?}: {durum "ogrenildi"}; 400 with the failure.
Yanit kalem_ogret_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/kalem/toplu {kalemler, hesap}: {adet, durum "ogrenildi"}; 400 with the failure.
Yanit toplu_ogret_ucu(AjanDurumu& durum, const Istek& istek);
// GET /api/bekleyen-kalemler: {boyut, kayitlar [{adet, kalem}], sayfa, toplam}.
Yanit bekleyen_kalemler_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
