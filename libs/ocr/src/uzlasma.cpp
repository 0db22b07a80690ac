// Reconciliation of the engines' field readings.
#include <algorithm>
#include <charconv>
#include <string>

#include "tolva/belge/vergi_no.hpp"
#include "tolva/ocr/alan.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ocr {

namespace {

// Counts the support of the values that are present and returns the one with the most. A later
// value needs strictly more support to take over, so a tie goes to the one that stands first. With
// oy false nothing is counted and the first present value is returned: {none, a, b, b} gives b
// with the vote and a without it.
template <class T>
std::optional<T> oyla(std::span<const std::optional<T>> degerler, bool oy) {
    std::vector<const T*> mevcut;
    for (const auto& d : degerler)
        if (d) mevcut.push_back(&*d);
    if (mevcut.empty()) return std::nullopt;
    if (!oy) return *mevcut.front();
    std::size_t en_iyi = 0, en_cok = 0;
    for (std::size_t i = 0; i < mevcut.size(); ++i) {
        const std::size_t destek = static_cast<std::size_t>(
            std::count_if(mevcut.begin(), mevcut.end(), [&](const T* d) { return *d == *mevcut[i]; }));
        if (destek > en_cok) {
            en_cok = destek;
            en_iyi = i;
        }
    }
    return *mevcut[en_iyi];
}

// The digits tried in place of a misread one; their order is the order of the variants. The
// character indexes the table directly, so the caller must have checked that it is '0' to '9'.
std::string_view karisanlar(char rakam) {
    static constexpr std::string_view tablo[10] = {"869", "74", "7", "85", "19", "638", "580", "12", "03695", "084"};
    return tablo[rakam - '0'];
}

using unicode::ascii_rakam;

// The e-invoice number's repairs: a letter place, then a digit place.
char32_t harf_yerine(char32_t c) {
    // Raising the case first lets abc become ABC; letters outside ASCII pass unchanged.
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    switch (c) {
        case U'0': return U'O';
        case U'1': return U'I';
        case U'2': return U'Z';
        case U'5': return U'S';
        case U'6': return U'G';
        case U'8': return U'B';
        default: return c;
    }
}

char32_t rakam_yerine(char32_t c) {
    switch (c) {
        case U'B': return U'8';
        case U'D': case U'O': case U'Q': case U'o': return U'0';
        case U'G': return U'6';
        case U'I': case U'L': case U'i': case U'l': case U'|': return U'1';
        case U'S': case U's': return U'5';
        case U'Z': case U'z': return U'2';
        default: return c;
    }
}

// A character of a tax-number run: its digit and whether it was one, or none.
std::optional<std::pair<char, bool>> vkn_karakteri(char c) {
    if (ascii_rakam(c)) return std::pair{c, true};
    switch (c) {
        case 'O': case 'Q': case 'o': return std::pair{'0', false};
        case 'I': case 'l': case '|': return std::pair{'1', false};
        case 'S': case 's': return std::pair{'5', false};
        case 'B': return std::pair{'8', false};
        // Such a character ends the run in vkn_taramasi. The set is narrower than in rakam_yerine:
        // D, G, L, Z, i and z do not stand for digits here.
        default: return std::nullopt;
    }
}

}  // namespace

bool vkn_gecerli_mi(std::string_view metin) {
    // Length and digits are tested first, so vergi_no_gecerli is handed exactly ten ASCII digits.
    // Nothing is trimmed: a leading blank makes the number invalid.
    return metin.size() == 10 && std::all_of(metin.begin(), metin.end(), ascii_rakam) && belge::vergi_no_gecerli(metin);
}

std::optional<std::string> ilk_gecerli_vkn(std::span<const std::optional<std::string>> metinler) {
    for (const auto& m : metinler)
        if (m && vkn_gecerli_mi(*m)) return *m;
    return std::nullopt;
}

namespace uzlasma {

std::optional<std::string> metin_oyu(std::span<const std::optional<std::string>> degerler, bool oy) {
    return oyla(degerler, oy);
}

std::optional<Kurus> tutar_oyu(std::span<const std::optional<Kurus>> degerler, bool oy) { return oyla(degerler, oy); }

// Replaces a single digit per variant and keeps the rest of the text: "a10" gives a70, a40, a18,
// a16 and a19. A text without digits gives an empty list.
std::vector<std::string> rakam_varyantlari(std::string_view metin) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < metin.size(); ++i) {
        if (!ascii_rakam(metin[i])) continue;
        for (char yeni : karisanlar(metin[i])) {
            std::string kopya(metin);
            kopya[i] = yeni;
            v.push_back(std::move(kopya));
        }
    }
    return v;
}

// Lists the amounts as read at cost 0, then their one-digit variants at cost 2. ekle ignores a
// value that is already listed, so all readings must go in first; in a single loop, an amount that
// was read could be entered at cost 2 as a variant of another.
std::vector<FiyatliTutar> tutar_adaylari(std::span<const Kurus> tutarlar) {
    std::vector<FiyatliTutar> adaylar;
    auto ekle = [&](Kurus t, int maliyet) {
        if (std::none_of(adaylar.begin(), adaylar.end(), [&](const FiyatliTutar& a) { return a.tutar == t; }))
            adaylar.push_back({t, maliyet});
    };
    for (Kurus t : tutarlar) ekle(t, 0);
    for (Kurus t : tutarlar) {
        if (t < 0) continue;
        for (const std::string& v : rakam_varyantlari(std::to_string(t))) {
            // For 80, replacing the 8 with 0 gives "00", which is dropped. A lone "0", as from 8,
            // is kept.
            if (v.empty() || (v.size() > 1 && v.front() == '0')) continue;
            Kurus deger = 0;
            auto [son, hata_kodu] = std::from_chars(v.data(), v.data() + v.size(), deger);
            if (hata_kodu != std::errc{} || son != v.data() + v.size()) continue;  // beyond 64 bits
            ekle(deger, 2);
        }
    }
    return adaylar;
}

// Looks for a base and a VAT whose sum is among the totals, at the lowest cost. A repaired figure
// costs 2 and a fitting rate takes off only 1, so a triple with a repair costs at least 1 and
// cannot beat one made of readings alone, which costs at most 0. The result is empty if nothing
// adds up.
std::optional<TutarUclusu> tutar_uclusu_bul(std::span<const Kurus> matrahlar, std::span<const Kurus> kdvler,
                                            std::span<const Kurus> toplamlar) {
    using Genis = __int128;  // garbage amounts near the 64-bit limit must not overflow
    const auto vler = tutar_adaylari(matrahlar), wler = tutar_adaylari(kdvler), tler = tutar_adaylari(toplamlar);
    std::optional<TutarUclusu> en_iyi;
    for (const FiyatliTutar& v : vler) {
        for (const FiyatliTutar& w : wler) {
            const Genis V = v.tutar, W = w.tutar;
            // The VAT may be at most a fifth of the base plus 2 kuruş: with V = 100000, W = 20002
            // passes and 20003 does not.
            if (V < 0 || W < 0 || 100 * W > 20 * V + 200) continue;
            auto t = std::find_if(tler.begin(), tler.end(), [&](const FiyatliTutar& a) { return Genis(a.tutar) == V + W; });
            if (t == tler.end()) continue;
            int maliyet = v.maliyet + w.maliyet + t->maliyet;
            for (int r : {0, 1, 10, 20}) {
                // r percent of V, rounded half up in whole numbers: V = 105 at 10 % gives (2100 +
                // 100) / 200 = 11. W may differ from it by one kuruş either way.
                const Genis beklenen = (2 * Genis(r) * V + 100) / 200;
                if (W - beklenen <= 1 && beklenen - W <= 1) {
                    --maliyet;
                    // The bonus counts once per triple. With V and W both 0 all four rates fit,
                    // and going on would lower the cost by four.
                    break;
                }
            }
            if (!en_iyi || maliyet < en_iyi->maliyet) en_iyi = TutarUclusu{v.tutar, w.tutar, t->tutar, maliyet};
        }
    }
    return en_iyi;
}

std::string fatura_no_onar(std::string_view no) {
    const std::string kirpik = unicode::kirp(no);
    // Counts characters, not bytes. At any other length the letter and digit places are not known,
    // so the text is only trimmed.
    if (unicode::karakter_sayisi(kirpik) != 16) return kirpik;
    std::string s;
    std::size_t konum = 0;
    for (std::size_t i = 0; i < kirpik.size(); ++konum) {
        const char32_t c = unicode::sonraki(kirpik, i);
        unicode::ekle(s, konum < 3 ? harf_yerine(c) : rakam_yerine(c));
    }
    return s;
}

// Joins neighbouring digits and look-alike letters into runs and keeps the runs that are valid
// numbers. A number is listed once per text but again for another text, so a vote over the result
// counts texts, not mentions.
std::vector<std::string> vkn_taramasi(std::span<const std::string> ham_metinler) {
    std::vector<std::string> bulunan;
    for (const std::string& metin : ham_metinler) {
        std::vector<std::string> bu_metinde;
        std::string kosu;
        std::size_t rakam = 0;
        auto bitir = [&] {
            // The run must be ten long as a whole, so no number is cut out of a longer one. At
            // least six characters must have been real digits, or a word of look-alike letters
            // could pass.
            if (kosu.size() == 10 && rakam > 5 && vkn_gecerli_mi(kosu) &&
                std::find(bu_metinde.begin(), bu_metinde.end(), kosu) == bu_metinde.end())
                bu_metinde.push_back(kosu);
            kosu.clear();
            rakam = 0;
        };
        for (char c : metin) {
            if (auto k = vkn_karakteri(c)) {
                kosu.push_back(k->first);
                rakam += k->second ? 1 : 0;
            } else {
                bitir();
            }
        }
        // A run that reaches the end of the text has no following character to close it.
        bitir();
        bulunan.insert(bulunan.end(), bu_metinde.begin(), bu_metinde.end());
    }
    return bulunan;
}

std::optional<std::string> vkn_sec(std::span<const std::optional<std::string>> okumalar,
                                   std::span<const std::string> ham_metinler, const DuzeltmeAyari& duzelt) {
    if (!duzelt.vkn) return metin_oyu(okumalar, duzelt.oy);
    // 1. Readings whose check digits hold.
    std::vector<std::optional<std::string>> gecerli;
    for (const auto& o : okumalar)
        if (o && vkn_gecerli_mi(*o)) gecerli.push_back(o);
    // With no valid reading both branches give an empty result, and the search goes on to the raw
    // texts.
    if (auto v = duzelt.oy ? metin_oyu(gecerli, true) : ilk_gecerli_vkn(okumalar)) return v;
    // 2. A valid number in the raw texts; one found in two texts beats one found in a single text.
    const auto taranan = vkn_taramasi(ham_metinler);
    std::vector<std::optional<std::string>> tarananlar(taranan.begin(), taranan.end());
    // This vote ignores duzelt.oy; on a tie the number from the earlier text wins.
    if (auto v = metin_oyu(tarananlar, true)) return v;
    // 3. A reading with exactly one one-digit variant that passes.
    for (const auto& o : okumalar) {
        if (!o || o->size() != 10 || !std::all_of(o->begin(), o->end(), ascii_rakam)) continue;
        std::vector<std::string> gecen;
        for (std::string& v : rakam_varyantlari(*o))
            if (vkn_gecerli_mi(v) && std::find(gecen.begin(), gecen.end(), v) == gecen.end()) gecen.push_back(std::move(v));
        // With several passing variants nothing tells which one was printed, so the reading is
        // passed over and the next one tried.
        if (gecen.size() == 1) return gecen.front();
    }
    // 4. The vote of all readings, valid or not.
    return metin_oyu(okumalar, duzelt.oy);
}

}  // namespace uzlasma

AlanOcrSonucu alanlari_uzlastir(std::span<const std::string> metinler, const DuzeltmeAyari& duzelt) {
    std::vector<belge::MetinAlanlari> adaylar;
    for (const std::string& m : metinler) adaylar.push_back(belge::metinden_alanlari_oku(belge::ocr_metnini_duzenle(m)));

    AlanOcrSonucu s;
    std::vector<std::optional<std::string>> nolar, tarihler, vknler;
    for (const auto& a : adaylar) {
        std::optional<std::string> no = a.fatura_no;
        // Repairing before the vote lets abc2O24OOOOOOO12 and ABC2024000000012 support each other
        // as one number.
        if (no && duzelt.fatura) no = uzlasma::fatura_no_onar(*no);
        nolar.push_back(std::move(no));
        tarihler.push_back(a.tarih);
        vknler.push_back(a.vkn);
    }
    s.fatura_no = uzlasma::metin_oyu(nolar, duzelt.oy);
    s.tarih = uzlasma::metin_oyu(tarihler, duzelt.oy);

    // The distinct values of each amount in the order they first appear.
    auto farkli = [&](std::optional<Kurus> belge::MetinAlanlari::*alan) {
        std::vector<Kurus> v;
        for (const auto& a : adaylar)
            if (a.*alan && std::find(v.begin(), v.end(), *(a.*alan)) == v.end()) v.push_back(*(a.*alan));
        return v;
    };
    const auto matrahlar = farkli(&belge::MetinAlanlari::matrah), kdvler = farkli(&belge::MetinAlanlari::kdv),
               toplamlar = farkli(&belge::MetinAlanlari::toplam);
    std::optional<uzlasma::TutarUclusu> uclu;
    // An amount that no text gave is not worked out from the other two; the votes then stand.
    if (duzelt.tutar && !matrahlar.empty() && !kdvler.empty() && !toplamlar.empty())
        uclu = uzlasma::tutar_uclusu_bul(matrahlar, kdvler, toplamlar);
    auto oy = [&](std::optional<Kurus> belge::MetinAlanlari::*alan) {
        std::vector<std::optional<Kurus>> v;
        for (const auto& a : adaylar) v.push_back(a.*alan);
        return uzlasma::tutar_oyu(v, duzelt.oy);
    };
    const OkunanTutarlar okunan{oy(&belge::MetinAlanlari::matrah), oy(&belge::MetinAlanlari::kdv),
                                oy(&belge::MetinAlanlari::toplam)};
    if (uclu) {
        s.matrah = uclu->matrah;
        s.kdv = uclu->kdv;
        s.toplam = uclu->matrah + uclu->kdv;
        auto okundu = [](const std::vector<Kurus>& v, Kurus t) { return std::find(v.begin(), v.end(), t) != v.end(); };
        // The voted readings are kept beside the triple only if one of its figures was in no text.
        // If all were read, the field stays empty even where the triple overrules the vote.
        if (!okundu(matrahlar, *s.matrah) || !okundu(kdvler, *s.kdv) || !okundu(toplamlar, *s.toplam))
            s.tahmin_edilmeden = okunan;
    } else {
        s.matrah = okunan.matrah;
        s.kdv = okunan.kdv;
        s.toplam = okunan.toplam;
    }
    // Gets the texts as they came in, not the tidied copies the fields were read from.
    s.vkn = uzlasma::vkn_sec(vknler, metinler, duzelt);
    return s;
}

}  // namespace tolva::ocr
