#pragma once
// Reads and small writes of the document endpoints and the background readers: one
// document's file, status, firm and items; the documents queued for a second reading; the
// distinct values of a list column; the page of the learned-item list; the firm audit row; a
// document's history.
// Unlike the item readers of db/belge.hpp, every read here reports a store failure, because
// its callers answer it. Nothing here takes a lock or begins a transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// "select dosya from belge where id = ?1": none when no document has the id.
Sonuc<std::optional<std::string>, std::string> belge_dosyasi_oku(Baglanti& b, std::string_view belge_id);
// The id of a document whose stored file is exactly `dosya`; none when no document has it.
Sonuc<std::optional<std::string>, std::string> dosyanin_belgesi(Baglanti& b, std::string_view dosya);
// The document's summary; none when no document has the id.
Sonuc<std::optional<std::string>, std::string> belge_ozeti_oku(Baglanti& b, std::string_view belge_id);
// The document's file name as the list shows it; none when no document has the id.
Sonuc<std::optional<std::string>, std::string> belge_dosya_adi_oku(Baglanti& b, std::string_view belge_id);
// The stored status text of the document; none when no document has the id.
Sonuc<std::optional<std::string>, std::string> belge_durum_metni(Baglanti& b, std::string_view belge_id);
// The stored firm of the document ('' for none); none when no document has the id.
Sonuc<std::optional<std::string>, std::string> belge_firmasi_bul(Baglanti& b, std::string_view belge_id);

// (kalem, hesap) of the document's items ordered by kalem; empty for an unknown id.
Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> belge_kalem_listesi(Baglanti& b,
                                                                                        std::string_view belge_id);

struct YenidenOkunacak {
    std::string id;
    std::string dosya;
    std::string durum;
    friend bool operator==(const YenidenOkunacak&, const YenidenOkunacak&) = default;
};
// The document registered with the content digest `ozet_hash`; none when no document has it.
Sonuc<std::optional<YenidenOkunacak>, std::string> icerigin_belgesi(Baglanti& b, std::string_view ozet_hash);
// Every document of the firm (every document when `firma` is none), oldest first, then by id.
Sonuc<std::vector<YenidenOkunacak>, std::string> belgeleri_sirala(Baglanti& b, const std::optional<std::string>& firma);
// The documents whose status text is `durum`, in the same order, read through the status index.
Sonuc<std::vector<YenidenOkunacak>, std::string> durumdaki_belgeler(Baglanti& b, std::string_view durum);

struct AlanDegeri {
    std::string deger;
    std::int64_t adet = 0;
    friend bool operator==(const AlanDegeri&, const AlanDegeri&) = default;
};
// The values of the belge column `alan` ("durum", "tur" or "firma") with their document
// counts, most first, ties by value. Any other name is refused with "alan desteklenmiyor"
// before anything runs.
Sonuc<std::vector<AlanDegeri>, std::string> alan_degerleri(Baglanti& b, std::string_view alan);

// The learned-item list: search over the item text (lower case) and over the account's
// leading digits; sort by "kalem" or "hesap", else by use count.
struct KalemFiltresi {
    std::string arama;   // trimmed; empty: no filter
    std::optional<std::string> sirala;
    bool artan = false;
    std::int64_t limit = 50;
    std::int64_t ofset = 0;
};
struct KalemSatiri {
    std::string kalem;
    std::string hesap;
    std::int64_t sayi = 0;
    friend bool operator==(const KalemSatiri&, const KalemSatiri&) = default;
};
struct KalemListesi {
    std::vector<KalemSatiri> kayitlar;
    std::int64_t toplam = 0;
};
Sonuc<KalemListesi, std::string> kalem_listele(Baglanti& b, const KalemFiltresi& filtre);

// ---- A document's history, each table's rows ordered by id; a NULL text reads "" ----------

struct DurumGecmisiSatiri {
    std::string zaman, kim, islem, eski, yeni, neden;
};
Sonuc<std::vector<DurumGecmisiSatiri>, std::string> durum_gecmisi_oku(Baglanti& b, std::string_view belge_id);

struct DuzeltmeSatiri {
    std::string zaman, kim, alan, eski, yeni, neden;
};
Sonuc<std::vector<DuzeltmeSatiri>, std::string> duzeltmeleri_oku(Baglanti& b, std::string_view belge_id);

struct AktarimSatiri {
    std::string hedef, birim, referans, zaman, kim;
    bool geri_alindi = false;  // stored value other than 0
    std::string geri_alma_zaman, geri_alma_neden;
};
Sonuc<std::vector<AktarimSatiri>, std::string> aktarimlari_oku(Baglanti& b, std::string_view belge_id);

// One row of the corrections table, stamped by SQL with the current UTC second.
DbSonuc duzeltme_ekle(Baglanti& b, std::string_view belge_id, std::string_view kim, std::string_view alan,
                      std::string_view eski, std::string_view yeni, std::string_view neden);

}  // namespace tolva::db
