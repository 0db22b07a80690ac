/*
 * Finds the library row for an item in two passes over kutuphane: first by the item's whole
 * normalised text, then by a scan that compares keys word by word. Both passes select the same
 * three columns in the same order, so one reader lambda serves them.
 */
#include "db/kutuphane.hpp"

#include <algorithm>
#include <vector>

#include "db/db.hpp"
#include "tolva/domain/eslesme.hpp"

namespace tolva::db {

namespace {

// The words of a normalised item text (single spaces between them).
std::vector<std::string_view> kelimeler(std::string_view normal) {
    // The words are views into `normal`, which must outlive them. "defter kalem" (12 characters)
    // is cut at j = 6, then at j = 12.
    std::vector<std::string_view> sonuc;
    std::size_t i = 0;
    while (i < normal.size()) {
        auto j = normal.find(' ', i);
        if (j == std::string_view::npos) j = normal.size();
        if (j > i) sonuc.push_back(normal.substr(i, j - i));
        i = j + 1;
    }
    return sonuc;
}

}  // namespace

Sonuc<std::optional<KutuphaneSatiri>, std::string> kutuphane_eslesmeleri(Baglanti& b, std::string_view kalem) {
    const std::string normal = domain::eslesme::kalem_normalle(kalem);
    if (normal.empty()) return std::optional<KutuphaneSatiri>{};
    auto satir_oku = [](const Komut& k) {
        return KutuphaneSatiri{k.metin(0), k.metin(1), k.tam(2)};
    };
    // A failed prepare or step is not returned here; like a missing row, it leads on to the word
    // search.
    if (auto tam = b.hazirla(
            "select kalem_normal, hesap, guven from kutuphane where kalem_normal = ?1 and guven >= 70")) {
        tam->bagla(1, normal);
        if (auto r = tam->adim(); r && *r) return std::optional<KutuphaneSatiri>(satir_oku(*tam));
    }

    const auto aranan = kelimeler(normal);
    auto komut = b.hazirla("select kalem_normal, hesap, guven from kutuphane where guven >= 70");
    if (!komut) return hata(std::move(komut).hata());
    std::optional<KutuphaneSatiri> en_iyi;
    std::size_t en_iyi_kelime = 0;
    auto okundu = komut->satirlar([&] {
        const std::string anahtar = komut->metin(0);
        const auto satir_kelimeleri = kelimeler(anahtar);
        // all_of is true for an empty range, so a key without words would otherwise match every
        // item.
        if (satir_kelimeleri.empty()) return;
        const bool aday = std::all_of(satir_kelimeleri.begin(), satir_kelimeleri.end(), [&](std::string_view k) {
            return std::find(aranan.begin(), aranan.end(), k) != aranan.end();
        });
        if (!aday) return;
        const std::int64_t guven = komut->tam(2);
        // For "mavi defter kabı", the key "defter kabı" with guven 70 beats "defter" with 95: word
        // count decides before guven.
        if (!en_iyi || satir_kelimeleri.size() > en_iyi_kelime ||
            (satir_kelimeleri.size() == en_iyi_kelime && guven > en_iyi->guven)) {
            en_iyi = satir_oku(*komut);
            en_iyi_kelime = satir_kelimeleri.size();
        }
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return en_iyi;
}

Sonuc<std::int64_t, std::string> kutuphane_sayisi(Baglanti& b) {
    return tek_sayi_sorgula(b, "select count(*) from kutuphane");
}

}  // namespace tolva::db
