#pragma once
// The six office-wide default accounts (bank, cash box, POS receivables, sales, VAT on sales,
// POS commission), settings of the table ayar with built-in defaults, and their endpoints.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// The default-account record, in this order.
struct VarsayilanHesaplar {
    std::string hesap_kasa;
    std::string hesap_pos;
    std::string hesap_satis;
    std::string hesap_hesaplanan_kdv;
    std::string hesap_komisyon;
    std::string banka_hesabi;
    friend bool operator==(const VarsayilanHesaplar&, const VarsayilanHesaplar&) = default;
};

// The stored value as stored when its trimmed form is not empty; `varsayilan` when the key is
// absent, blank or unreadable.
std::string ayar_oku_varsayilanli(db::Baglanti& b, std::string_view anahtar, std::string_view varsayilan);

// Each of the six through `ayar_oku_varsayilanli` with its default ("100", "108", "600",
// "391", "653", "102").
VarsayilanHesaplar varsayilan_hesaplar_oku(db::Baglanti& b);

// The display form of an account text ("102 01"); a text that does not parse as it is.
std::string hesap_kodu_duzelt(std::string_view hesap);

// The reply of both endpoints: the six settings, each in display form.
nlohmann::json hesap_ayarlari_json(db::Baglanti& b);

// The members of a body of texts to store, as (key, account code) in key order, blank members
// skipped; the first refusal in that order is the Turkish text: an account that does not
// parse, "999", an unknown key, or an account outside the key's group.
Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> hesap_ayarlarini_denetle(
    const nlohmann::json& govde);

// Writes checked settings in one transaction: a failing write leaves every setting as it was.
// The store's message on failure.
Sonuc<void, std::string> hesap_ayarlarini_yaz(db::Baglanti& b,
                                              const std::vector<std::pair<std::string, std::string>>& ayarlar);

// GET /api/hesap-ayarlari.
Yanit hesap_ayarlari_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/hesap-ayarlari, body a map of texts (a repeated key keeps its last value): every
// non-blank member is checked in key order before anything is written; then all are written
// in one transaction.
Yanit hesap_ayarlari_kaydet_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
