/*
 * Checks how an invoice item text finds its account, first through a dictionary of known items and
 * then through the names in the chart of accounts. Texts are normalised and split into words, and
 * the shared words give a score. The plain walk over the dictionary serves as the reference: the
 * word index, alone or with layers of changes over it, must return the same result for the same
 * entries. Random dictionaries from fixed seeds widen that comparison beyond the hand-written
 * tables.
 */
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace tolva::domain {
namespace {

// Leaves the display form empty, so expected accounts in the tables are plain codes unless a case
// builds its HesapKodu directly.
HesapKodu kod(const char* k) { return HesapKodu{k, std::nullopt}; }

// The words come from the same splitter the matcher's input goes through. The dictionary key is
// chosen separately by the caller, so a test can give an entry a key that differs from its words.
SozlukKaydi kayit(const char* k, const char* kalem, std::uint32_t sayi) {
    return SozlukKaydi{kod(k), plan::kelimelere_ayir(kalem), sayi};
}

// Punctuation and runs of blanks, the no-break space included, collapse to one space, and none is
// left at either end. Turkish letters fold to ASCII, but a letter outside the fold table is
// dropped, as "Ärger" giving "rger" shows.
TEST(Eslesme, NormalBicim) {
    struct Durum {
        const char* girdi;
        const char* beklenen;
    };
    const Durum durumlar[] = {
        {"Çay (500 gr)", "cay 500 gr"},
        {"ŞEKER-TOZ  1KG", "seker toz 1kg"},
        {"İçecek, Soğuk", "icecek soguk"},
        {"Café", "cafe"},
        {"CAFÉ", "caf"},  // É lowers to é after the fold table, which is then no word letter
        {"...Su...", "su"},
        {"., - /", ""},
        {"ILIK ıhlamur Îyi Ûmit Âşık", "ilik ihlamur iyi umit asik"},
        {"ÇĞÖŞÜ çğöşü", "cgosu cgosu"},
        {"Ärger", "rger"},
        {"\t12\u00A0adet\n", "12 adet"},
        {"", ""},
    };
    for (const auto& d : durumlar) EXPECT_EQ(eslesme::kalem_normalle(d.girdi), d.beklenen) << d.girdi;

    // Splitting also drops one-character words: "Su 0,5 L" normalises to su, 0, 5 and l, and only
    // su is left.
    EXPECT_EQ(plan::kelimelere_ayir("Su 0,5 L"), (std::vector<std::string>{"su"}));
    EXPECT_EQ(plan::kelimelere_ayir("A4 Kağıt 80 gr"),
              (std::vector<std::string>{"a4", "kagit", "80", "gr"}));
}

// The result holds the account, the kind of match (0 exact key, 1 shared words, 2 none) and the
// score. Two shared words against an entry of three give 2 * 100 / 3 = 66. A word match stops at
// 99, even for "su su su" against "su", so 100 is left to exact keys. Equal scores go to the entry
// with the larger count, and equal counts to the first key. No match yields account 999.
TEST(Eslesme, SozlukEslesmesi) {
    const HesapKodu bilinmeyen = kod("999");
    struct Durum {
        const char* ad;
        KalemSozlugu sozluk;
        const char* kalem;
        EslesmeSonucu beklenen;
    };
    const Durum durumlar[] = {
        {"tam anahtar", {{"cay 500 gr", kayit("77001", "cay 500 gr", 1)}}, "ÇAY 500 GR",
         {kod("77001"), 0, 100}},
        {"kelime eslesmesi", {{"kagit havlu rulo", kayit("77002", "kagit havlu rulo", 3)}},
         "Kağıt Havlu", {kod("77002"), 1, 66}},
        {"esik alti", {{"kagit havlu", kayit("77002", "kagit havlu", 1)}}, "Kağıt Havlu 12'li",
         {bilinmeyen, 2, 0}},
        {"esit puanda buyuk sayi",
         {{"a kagit havlu x", kayit("77003", "kagit havlu rulo", 2)},
          {"b kagit havlu y", kayit("77004", "kagit havlu rulo", 5)}},
         "Kağıt Havlu", {kod("77004"), 1, 66}},
        {"esit sayida ilk anahtar",
         {{"a kagit havlu x", kayit("77003", "kagit havlu rulo", 2)},
          {"b kagit havlu y", kayit("77004", "kagit havlu rulo", 2)}},
         "Kağıt Havlu", {kod("77003"), 1, 66}},
        {"tekrarli kelime 99", {{"su", kayit("77005", "su", 1)}}, "su su su", {kod("77005"), 1, 99}},
        {"noktalama", {{"cay", kayit("77001", "cay", 1)}}, "..,,", {bilinmeyen, 2, 0}},
        {"bos sozluk", {}, "cay", {bilinmeyen, 2, 0}},
    };
    // Both matchers run over the same table, so a rule changed in one but not in the other fails
    // here with the case name.
    for (const auto& d : durumlar) {
        EXPECT_EQ(eslesme::sozlukte_esle(d.sozluk, d.kalem), d.beklenen) << d.ad;
        EXPECT_EQ(eslesme::SozlukDizini(d.sozluk).esle(d.kalem), d.beklenen) << d.ad << " (dizin)";
    }
}

// The word index finds what the whole walk finds, ties included, on many overlapping entries.
TEST(Eslesme, DizinTamTaramaIleAyni) {
    const char* kelimeler[] = {"kagit", "havlu", "rulo", "cay", "su", "kalem", "defter", "a4", "80", "gr"};
    KalemSozlugu sozluk;
    unsigned tohum = 7;
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on each run, so a
    // failure can be reproduced. The result is taken from the upper bits because the low bits of
    // such a generator repeat quickly.
    const auto sonraki = [&] { return tohum = tohum * 1103515245u + 12345u, (tohum >> 16) % 10; };
    for (int i = 0; i < 400; ++i) {
        std::string metin;
        for (unsigned n = 1 + sonraki() % 4; n > 0; --n) metin += std::string(metin.empty() ? "" : " ") + kelimeler[sonraki()];
        // The number goes into the key but not into the entry's words, so different keys can carry
        // identical words. With counts of only 0 to 2 this produces many ties. Items drawn below
        // end in a listed word and not in a number from 0 to 49, so they cannot hit a key exactly
        // and must go through word matching.
        sozluk.emplace(metin + " " + std::to_string(i % 50), kayit(i % 2 ? "77001" : "77002", metin.c_str(), sonraki() % 3));
    }
    const eslesme::SozlukDizini dizin(sozluk);
    int kelimeyle = 0;
    for (int i = 0; i < 300; ++i) {
        std::string kalem;
        for (unsigned n = 1 + sonraki() % 3; n > 0; --n) kalem += std::string(kalem.empty() ? "" : " ") + kelimeler[sonraki()];
        const auto beklenen = eslesme::sozlukte_esle(sozluk, kalem);
        EXPECT_EQ(dizin.esle(kalem), beklenen) << kalem;
        kelimeyle += beklenen.tur == 1;
    }
    EXPECT_GT(kelimeyle, 100);  // the walk really had word matches to agree on
}

// Entries of 1 to 14 words (repeats included) drawn from a few common words and many rare ones,
// items of 1 to 13 words: the index, and the index with changes put over it (added, replaced and
// removed keys, in two layers), match as the whole walk over the same entries does.
TEST(Eslesme, DizinVeDegisikliklerTamTaramaIleAyni) {
    unsigned tohum = 11;
    const auto sonraki = [&](unsigned n) { return tohum = tohum * 1103515245u + 12345u, (tohum >> 16) % n; };
    // About 40 in 100 words are one of ax, bx, cx and dx, and the rest come from w0 to w59. For
    // example r = 5 gives 5 % 4 = 1, so "bx". Common words give long candidate lists in an index,
    // rare ones short lists.
    const auto metin = [&](unsigned en_cok) {
        std::string m;
        for (unsigned n = 1 + sonraki(en_cok); n > 0; --n) {
            if (!m.empty()) m += ' ';
            const unsigned r = sonraki(100);
            if (r < 40) {
                m += static_cast<char>('a' + r % 4);  // four common words
                m += 'x';
            } else {
                m += 'w';
                m += std::to_string(sonraki(60));
            }
        }
        return m;
    };
    const auto yeni_kayit = [&](const std::string& m) {
        // Braces make the two draws run left to right. In a parenthesised call their order would
        // be unspecified, and the random sequence could differ between compilers.
        return SozlukKaydi{kod(sonraki(2) ? "77001" : "77002"), plan::kelimelere_ayir(m), sonraki(4)};
    };
    KalemSozlugu sozluk;
    for (int i = 0; i < 1500; ++i) {
        const std::string m = metin(14);
        sozluk.insert_or_assign(fmt::format("{} {}", m, i % 400), yeni_kayit(m));
    }
    // A change maps a key to its new record, or to nullopt when the key is removed.
    eslesme::SozlukDegisiklikleri ilk, ikinci;
    for (int i = 0; i < 60; ++i) {
        auto it = std::next(sozluk.begin(), sonraki(static_cast<unsigned>(sozluk.size())));
        const std::string m = metin(8);
        switch (sonraki(3)) {
            case 0: ilk.insert_or_assign(it->first, std::nullopt); break;               // removed
            case 1: ilk.insert_or_assign(it->first, yeni_kayit(m)); break;              // replaced
            default: ilk.insert_or_assign(fmt::format("{} yeni {}", m, i), yeni_kayit(m));  // added
        }
        (i % 2 ? ikinci : ilk).insert_or_assign(m, i % 3 ? std::optional(yeni_kayit(m)) : std::nullopt);
    }
    const eslesme::SozlukDizini dizin(sozluk);
    const eslesme::SozlukDizini bir(dizin, ilk);
    // Built over bir and not over dizin, so the second layer has to win over the first where both
    // change the same key.
    const eslesme::SozlukDizini iki(bir, ikinci);
    EXPECT_EQ(dizin.degisiklik_sayisi(), 0u);
    EXPECT_GT(iki.degisiklik_sayisi(), bir.degisiklik_sayisi());
    KalemSozlugu beklenen_bir = sozluk;
    // Replays the layer on an ordinary map to get the reference. The void casts give both arms of
    // the conditional one type, since insert_or_assign and erase return different ones. The second
    // map starts from the first result, in the same order as the index layers.
    for (const auto& [k, v] : ilk) v ? void(beklenen_bir.insert_or_assign(k, *v)) : void(beklenen_bir.erase(k));
    KalemSozlugu beklenen_iki = beklenen_bir;
    for (const auto& [k, v] : ikinci) v ? void(beklenen_iki.insert_or_assign(k, *v)) : void(beklenen_iki.erase(k));
    // Sizes are compared first because std::equal with three iterators would read past the end of
    // a shorter y. Of the account only the code is compared, not its display form.
    auto ayni = [](const KalemSozlugu& x, const KalemSozlugu& y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& p, const auto& q) {
                   return p.first == q.first && p.second.hesap.kod == q.second.hesap.kod &&
                          p.second.kelimeler == q.second.kelimeler && p.second.sayi == q.second.sayi;
               });
    };
    EXPECT_TRUE(ayni(dizin.kayitlar(), sozluk));
    EXPECT_TRUE(ayni(bir.kayitlar(), beklenen_bir));
    EXPECT_TRUE(ayni(iki.kayitlar(), beklenen_iki));

    int kelimeyle = 0, tam = 0;
    std::vector<std::string> kalemler;
    for (int i = 0; i < 500; ++i) kalemler.push_back(metin(13));
    // For a key that ilk removes, dizin still finds the exact entry, while bir has to fall back to
    // word matching or to no match.
    for (const auto& [k, v] : ilk) kalemler.push_back(k);  // changed keys, exactly
    for (int i = 0; i < 50; ++i) kalemler.push_back(std::next(sozluk.begin(), sonraki(1500))->first);
    for (const auto& kalem : kalemler) {
        // Both counters follow the base dictionary only. The layered indexes are each compared
        // with a walk over their own expected map.
        const auto beklenen = eslesme::sozlukte_esle(sozluk, kalem);
        EXPECT_EQ(dizin.esle(kalem), beklenen) << kalem;
        EXPECT_EQ(bir.esle(kalem), eslesme::sozlukte_esle(beklenen_bir, kalem)) << kalem;
        EXPECT_EQ(iki.esle(kalem), eslesme::sozlukte_esle(beklenen_iki, kalem)) << kalem;
        kelimeyle += beklenen.tur == 1;
        tam += beklenen.tur == 0;
    }
    // The walk really had word matches and exact keys to agree on.
    EXPECT_GT(kelimeyle, 150) << kelimeyle;
    // The 50 keys drawn from the base cannot pass this bound alone, so changed keys that the base
    // also holds must have been hit as well.
    EXPECT_GT(tam, 60) << tam;
}

TEST(Plan, EnIyiEslesmeVeAltHesaplar) {
    const std::vector<HesapKaydi> kayitlar = {
        {kod("77001"), "Kırtasiye Giderleri"},
        {kod("77002"), "Kağıt Giderleri"},
        {kod("77003"), "Kağıt Havlu"},
        {kod("77004"), ""},
    };
    // The score is the share of the item's words found in the account name, again held at 99. An
    // item without words, or with none in common, gives no result instead of a zero score.
    const auto e = plan::en_iyi_eslesme("kağıt havlu", kayitlar);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->first.hesap.kod, "77003");
    EXPECT_EQ(e->second, 99);
    // Equal scores keep the first entry; the share of item words counts in full.
    const auto ilk = plan::en_iyi_eslesme("kağıt", kayitlar);
    ASSERT_TRUE(ilk.has_value());
    EXPECT_EQ(ilk->first.hesap.kod, "77002");
    EXPECT_EQ(ilk->second, 99);
    EXPECT_FALSE(plan::en_iyi_eslesme("...", kayitlar).has_value());
    EXPECT_FALSE(plan::en_iyi_eslesme("benzin", kayitlar).has_value());

    HesapPlani p;
    for (const char* k : {"153", "15301", "154", "770", "77005"}) p.hesaplar[k] = {kod(k), k};
    std::vector<std::string> altlar;
    // Sub-accounts are chosen by the main account, here the leading 770 of "770 01". The main
    // account itself is included when the chart holds it, and the code asked for need not be in
    // the chart.
    for (const auto& k : plan::alt_hesaplar(p, "770 01")) altlar.push_back(k.hesap.kod);
    EXPECT_EQ(altlar, (std::vector<std::string>{"770", "77005"}));
}

// The cases follow the fallback chain. A suggested 999 stops at once, an account in the chart
// scores 100, and an empty chart passes the suggestion through at 90. A missing account is
// replaced by the only one under its main account at 80, or by the best match among several. Last
// comes the whole chart, which is also where an absent suggestion starts.
TEST(Plan, HesapOner) {
    HesapPlani tek;
    tek.hesaplar["770"] = {kod("770"), "Genel Yönetim"};
    tek.hesaplar["15301"] = {kod("15301"), "Ticari Mallar Merkez"};
    HesapPlani iki;
    iki.hesaplar["770"] = {kod("770"), "Genel Yönetim"};
    iki.hesaplar["77005"] = {kod("77005"), "Temizlik"};
    iki.hesaplar["76001"] = {kod("76001"), "Kağıt Havlu Alımı"};
    // The suggestion carries no display form, so this chart shows that the returned account is the
    // chart's own record, with its dotted form.
    HesapPlani gosterimli;
    gosterimli.hesaplar["77008001"] = {HesapKodu{"77008001", "770.08.001"}, "Kırtasiye"};

    struct Durum {
        const char* ad;
        // A reference, so the charts, bos included, have to be declared before the table and
        // outlive it.
        const HesapPlani& plan;
        std::optional<HesapKodu> oneri;
        const char* kalem;
        HesapOnerisi beklenen;
    };
    const HesapPlani bos;
    // The same kind of score is judged differently by stage. One word of three, 33, is enough
    // among the sub-accounts of 770, but "kağıt bardak mavi" also reaches only 33 in the whole
    // chart and is refused there.
    const Durum durumlar[] = {
        {"999", tek, kod("999"), "x", {"kalem bilinmiyor (999)", std::nullopt, 3, 0}},
        {"planda var", tek, kod("770"), "x", {"Genel Yönetim", kod("770"), 0, 100}},
        {"planin gosterimi", gosterimli, kod("77008001"), "x",
         {"Kırtasiye", HesapKodu{"77008001", "770.08.001"}, 0, 100}},
        {"plan yok", bos, kod("77001"), "x",
         {"hesap planı yüklenmemiş, öneri kullanıldı", kod("77001"), 0, 90}},
        {"tek alt hesap", tek, kod("153"), "x",
         {"Ticari Mallar Merkez (tek alt hesap)", kod("15301"), 1, 80}},
        {"alt hesaplarda her puan", iki, kod("77001"), "temizlik bezi mavi",
         {"Temizlik", kod("77005"), 1, 33}},
        {"butun planda 60 ustu", iki, kod("60001"), "kağıt havlu",
         {"Kağıt Havlu Alımı", kod("76001"), 2, 99}},
        {"butun planda 60 alti", iki, kod("60001"), "kağıt bardak mavi",
         {"plan içinde eşleşme yok", std::nullopt, 3, 0}},
        {"oneri yok", iki, std::nullopt, "kağıt havlu", {"Kağıt Havlu Alımı", kod("76001"), 2, 99}},
        {"oneri yok bos plan", bos, std::nullopt, "x", {"plan içinde eşleşme yok", std::nullopt, 3, 0}},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(plan::hesap_oner(d.plan, d.oneri, d.kalem), d.beklenen) << d.ad;
}

}  // namespace
}  // namespace tolva::domain
