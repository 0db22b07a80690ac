/*
 * Checks the duplicate and transfer scan over bank statements, first as single steps and then as a
 * whole. The first part builds movements with their derived fields already filled in, puts two of
 * them in a scan state and compares that one pair; matches, the comparison counter and the limit
 * flag all collect in this state. The second part, in its own namespace block below, passes raw
 * statements to the full scan, which must derive those fields itself, leave out unusable
 * movements, mark ambiguous transfers and return the matches in order. Rule codes and the strong
 * flag are part of each expected result.
 */
#include "tolva/banka/mukerrer.hpp"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "tolva/banka/siniflandirma.hpp"

namespace {

namespace mk = tolva::banka::mukerrer;
using mk::EslesmeTuru;
using mk::TaramaHareketi;

// Already in the normalised form, upper case and without separators, so it can serve as an account
// and as a word in a description.
constexpr const char* kIbanB = "TR330006100519786457841326";

// Fills the derived fields from the raw values, using the library's own normaliser and classifier,
// so the pair tests see consistent movements. gun is a plain day number; only differences between
// days matter here. aciklama is moved last, because the normaliser and the classifier still have
// to read it.
TaramaHareketi hareket(std::string hesap, std::int64_t gun, std::string aciklama, std::int64_t kurus, bool giris,
                       std::size_t ekstre, std::size_t sira) {
    TaramaHareketi h;
    h.gun = gun;
    h.hesap_anahtari = mk::anahtar_normalle(hesap);
    h.normal_metin = tolva::banka::siniflandirma::metni_normalle(aciklama);
    h.kategori = tolva::banka::siniflandirma::siniflandir(aciklama, kurus, giris).kategori;
    h.aciklama = std::move(aciklama);
    h.kurus = kurus;
    h.giris = giris;
    h.ekstre = ekstre;
    h.sira = sira;
    return h;
}

TEST(MukerrerTarama, AnahtarVeOrtakParca) {
    // Separators vanish, letters become capitals, and both the dotless and the dotted i end up as
    // I. A text made only of separators gives an empty key.
    EXPECT_EQ(mk::anahtar_normalle("tr33 0006-1005 ı/i"), "TR3300061005II");
    EXPECT_EQ(mk::anahtar_normalle(" .-/ "), "");

    struct Durum {
        const char* metin;
        const char* anahtar;
        bool var;
    };
    // One of the two must contain the other, in either direction, and the shorter must have at
    // least ten bytes. Spaces separate tokens, so in the first row no piece is longer than six
    // bytes, while dashes are dropped and leave the IBAN whole. "1005197864" has ten digits and
    // matches; the same digits without the last one do not.
    const Durum durumlar[] = {
        {"VIRMAN TR33 0006 1005 1978 6457 8413 26", "TR330006100519786457841326", false},  // spread over tokens
        {"GIDEN EFT TR33-0006-1005-1978-6457-8413-26 ALICI", "TR330006100519786457841326", true},
        {"HESAP 1005197864 AKTARIM", "TR330006100519786457841326", true},    // a token within the key
        {"HESAP 100519786 AKTARIM", "TR330006100519786457841326", false},    // token under 10 bytes
        {"HESAP tr330006100519786457841326xyz", "TR330006100519786457841326", true},  // key within the token
        {"HESAP 1234567890", "123456789", false},                            // key under 10 bytes
        {"", "TR330006100519786457841326", false},
    };
    for (const auto& d : durumlar) EXPECT_EQ(mk::ortak_parca_var_mi(d.metin, d.anahtar), d.var) << d.metin;

    // The positions are passed in reverse to show that the record sorts them. The statement index
    // is compared before the movement index, so {1, 5} comes before {2, 1}.
    const auto e = mk::eslesme_kaydi(EslesmeTuru::Virman, "B-012", true, {2, 1}, {1, 5});
    EXPECT_EQ(e.ilk, (mk::HareketKonumu{1, 5}));
    EXPECT_EQ(e.ikinci, (mk::HareketKonumu{2, 1}));
}

// Movements in different accounts pair only when their directions are opposite. On the same day
// they form a Virman, strong if the text carries the other account's IBAN. Two or three days apart
// they need that IBAN or the word VIRMAN, and then give a weak GecVirman.
TEST(MukerrerTarama, CiftKarsilastir) {
    struct Beklenen {
        EslesmeTuru tur;
        const char* kural;
        bool guclu;
    };
    struct Durum {
        const char* ad;
        TaramaHareketi a, b;
        // Empty means the pair is compared and leaves no record.
        std::optional<Beklenen> sonuc;
    };
    const std::string havale = std::string("GIDEN HAVALE ") + kIbanB;
    // In one account with equal directions, the same day in two statements gives a strong B-045 if
    // the normalised texts agree, one text is blank or either movement is a bank charge, and
    // otherwise a weak B-113. Within one statement only equal texts count, as a weak repeat. Equal
    // texts three days apart are Benzer, four days apart nothing. Without an account number there
    // is no match at all.
    const Durum durumlar[] = {
        {"aynı hareket iki ekstrede", hareket("TR1111111111", 100, "KIRA ODEMESI", 500000, false, 0, 3),
         hareket("TR1111111111", 100, "KIRA  ÖDEMESİ", 500000, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-045", true}},
        {"aynı gün iki ekstre farklı metin", hareket("TR1111111111", 100, "KIRA ODEMESI", 500000, false, 0, 3),
         hareket("TR1111111111", 100, "AIDAT", 500000, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-113", false}},
        {"farklı metin ama banka masrafı", hareket("TR1111111111", 100, "EFT ÜCRETİ", 1500, false, 0, 3),
         hareket("TR1111111111", 100, "AIDAT", 1500, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-045", true}},
        // Category 1 (BSMV on interest, B-023; a small BSMV fee, B-022) is a charge too;
        // category 2 (interest income) is not.
        {"farklı metin ama faiz BSMV'si", hareket("TR1111111111", 100, "KREDI FAIZI BSMV", 500000, false, 0, 3),
         hareket("TR1111111111", 100, "AIDAT", 500000, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-045", true}},
        {"farklı metin ama küçük BSMV", hareket("TR1111111111", 100, "AIDAT", 150, false, 0, 3),
         hareket("TR1111111111", 100, "BSMV TAHSILATI", 150, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-045", true}},
        {"farklı metin, faiz geliri", hareket("TR1111111111", 100, "MEVDUAT FAIZI", 500000, true, 0, 3),
         hareket("TR1111111111", 100, "AIDAT", 500000, true, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-113", false}},
        {"farklı metin ama boş açıklama", hareket("TR1111111111", 100, "", 500000, false, 0, 3),
         hareket("TR1111111111", 100, "AIDAT", 500000, false, 1, 0), Beklenen{EslesmeTuru::IkiEkstredeAyni, "B-045", true}},
        {"bir ekstrede iki aynı masraf", hareket("TR1111111111", 100, "EFT ÜCRETİ", 1500, false, 0, 3),
         hareket("TR1111111111", 100, "EFT ÜCRETİ", 1500, false, 0, 4), Beklenen{EslesmeTuru::EkstredeTekrar, "B-113", false}},
        {"bir ekstrede aynı gün farklı metin", hareket("TR1111111111", 100, "A", 1500, false, 0, 3),
         hareket("TR1111111111", 100, "B", 1500, false, 0, 4), std::nullopt},
        {"aynı hesap ters yön", hareket("TR1111111111", 100, "A", 1500, false, 0, 3),
         hareket("TR1111111111", 100, "A", 1500, true, 1, 4), std::nullopt},
        {"aynı hesap 3 gün arayla", hareket("TR1111111111", 100, "A", 1500, false, 0, 3),
         hareket("TR1111111111", 103, "A", 1500, false, 1, 4), Beklenen{EslesmeTuru::Benzer, "B-148", false}},
        {"aynı hesap 4 gün arayla", hareket("TR1111111111", 100, "A", 1500, false, 0, 3),
         hareket("TR1111111111", 104, "A", 1500, false, 1, 4), std::nullopt},
        {"virman: çıkış metninde karşı IBAN", hareket("TR1111111111", 100, havale, 10000000, false, 0, 1),
         hareket(kIbanB, 100, "GELEN HAVALE", 10000000, true, 1, 0), Beklenen{EslesmeTuru::Virman, "B-012", true}},
        {"IBAN'sız, virman kelimesiz aynı gün", hareket("TR1111111111", 100, "GIDEN HAVALE", 10000000, false, 0, 1),
         hareket(kIbanB, 100, "GELEN HAVALE", 10000000, true, 1, 0), Beklenen{EslesmeTuru::Virman, "B-012", false}},
        {"IBAN'sız 2 gün arayla", hareket("TR1111111111", 100, "GIDEN HAVALE", 10000000, false, 0, 1),
         hareket(kIbanB, 102, "GELEN HAVALE", 10000000, true, 1, 0), std::nullopt},
        {"IBAN'lı 2 gün arayla", hareket("TR1111111111", 100, havale, 10000000, false, 0, 1),
         hareket(kIbanB, 102, "GELEN HAVALE", 10000000, true, 1, 0), Beklenen{EslesmeTuru::GecVirman, "B-012", false}},
        {"virman kelimesi 3 gün arayla", hareket("TR1111111111", 100, "VIRMAN", 10000000, false, 0, 1),
         hareket(kIbanB, 103, "GELEN", 10000000, true, 1, 0), Beklenen{EslesmeTuru::GecVirman, "B-012", false}},
        {"farklı hesap aynı yön", hareket("TR1111111111", 100, "VIRMAN", 10000000, false, 0, 1),
         hareket(kIbanB, 100, "VIRMAN", 10000000, false, 1, 0), std::nullopt},
        {"hesap numarasız", hareket("", 100, "A", 1500, false, 0, 3), hareket("", 100, "A", 1500, false, 1, 4),
         std::nullopt},
    };
    for (const auto& d : durumlar) {
        // A fresh state for each row, so the counter must be exactly 1 and no earlier match can be
        // mistaken for this one.
        mk::TaramaDurumu durum;
        durum.hareketler = {d.a, d.b};
        // The return value says whether the scan must stop, not whether a match was found, so it
        // is false in matching rows as well.
        EXPECT_FALSE(mk::cift_karsilastir(durum, 0, 1)) << d.ad;
        EXPECT_EQ(durum.karsilastirma, 1u) << d.ad;
        if (!d.sonuc) {
            EXPECT_TRUE(durum.eslesmeler.empty()) << d.ad;
            continue;
        }
        // The assertion has to end the test here, since the next line reads the first element.
        ASSERT_EQ(durum.eslesmeler.size(), 1u) << d.ad;
        const auto& e = durum.eslesmeler[0];
        EXPECT_EQ(e.tur, d.sonuc->tur) << d.ad;
        EXPECT_EQ(e.kural, d.sonuc->kural) << d.ad;
        EXPECT_EQ(e.guclu, d.sonuc->guclu) << d.ad;
        // In each row the first movement lies in statement 0, ahead of the second or in the same
        // statement, so the input order is also the sorted order.
        EXPECT_EQ(e.ilk, (mk::HareketKonumu{d.a.ekstre, d.a.sira})) << d.ad;
    }

    // The charge rows above are what their names say.
    const auto sinif = [](const char* m, std::int64_t k, bool g) {
        const auto s = tolva::banka::siniflandirma::siniflandir(m, k, g);
        return std::pair{s.kural, static_cast<int>(s.kategori)};
    };
    EXPECT_EQ(sinif("KREDI FAIZI BSMV", 500000, false), std::pair(std::string("B-023"), 1));
    EXPECT_EQ(sinif("BSMV TAHSILATI", 150, false), std::pair(std::string("B-022"), 1));
    EXPECT_EQ(sinif("MEVDUAT FAIZI", 500000, true).second, 2);

    // An unreadable date never pairs.
    mk::TaramaDurumu tarihsiz;
    tarihsiz.hareketler = {hareket("TR1111111111", 100, "A", 1, false, 0, 0), hareket("TR1111111111", 100, "A", 1, false, 1, 0)};
    // With the day in place this pair would match as the same movement in two statements, so the
    // missing day alone explains the empty result.
    tarihsiz.hareketler[1].gun.reset();
    EXPECT_FALSE(mk::cift_karsilastir(tarihsiz, 0, 1));
    EXPECT_TRUE(tarihsiz.eslesmeler.empty());
}

TEST(MukerrerTarama, SinirlarTaramayiDurdurur) {
    mk::TaramaDurumu durum;
    durum.hareketler = {hareket("TR1111111111", 100, "A", 1500, false, 0, 0),
                        hareket("TR1111111111", 100, "A", 1500, false, 1, 0)};
    // Leaves room for one comparison. The first call uses it and still records its match; the
    // second returns true, sets the flag and adds nothing.
    durum.karsilastirma = mk::TaramaSiniri::karsilastirma_butcesi - 1;
    EXPECT_FALSE(mk::cift_karsilastir(durum, 0, 1));
    EXPECT_EQ(durum.eslesmeler.size(), 1u);
    EXPECT_TRUE(mk::cift_karsilastir(durum, 0, 1));
    EXPECT_TRUE(durum.sinira_ulasti);
    EXPECT_EQ(durum.eslesmeler.size(), 1u);

    mk::TaramaDurumu dolu;
    dolu.hareketler = durum.hareketler;
    // Fills the list up to the cap with default records. The comparison counter of this state
    // starts at zero, so the full list, not the budget, is what stops the matching pair.
    dolu.eslesmeler.resize(mk::TaramaSiniri::sonuc_siniri);
    EXPECT_TRUE(mk::cift_karsilastir(dolu, 0, 1));
    EXPECT_TRUE(dolu.sinira_ulasti);
    EXPECT_EQ(dolu.eslesmeler.size(), mk::TaramaSiniri::sonuc_siniri);
}

}  // namespace

namespace {

using tolva::banka::EkstreHareketi;
using tolva::banka::EkstreOzeti;

// Sets only the account and the movements. Balances and period keep their defaults, as these scans
// are judged on movements alone.
EkstreOzeti tek(std::string hesap, std::vector<EkstreHareketi> h) {
    EkstreOzeti e;
    e.hesap_no = std::move(hesap);
    e.hareketler = std::move(h);
    return e;
}

// Flattens each match to type, rule, strong flag and the two positions, each as statement then
// movement index. Comparing the whole vector checks the number and the order of matches at once.
std::vector<std::tuple<EslesmeTuru, std::string, bool, std::size_t, std::size_t, std::size_t, std::size_t>> ozet(
    const mk::TaramaDurumu& d) {
    std::vector<std::tuple<EslesmeTuru, std::string, bool, std::size_t, std::size_t, std::size_t, std::size_t>> v;
    for (const auto& e : d.eslesmeler)
        v.emplace_back(e.tur, e.kural, e.guclu, e.ilk.ekstre, e.ilk.sira, e.ikinci.ekstre, e.ikinci.sira);
    return v;
}

TEST(MukerrerTaramaDongusu, VirmanCiftiVeBelirsizlik) {
    const std::string iban_a = "TR120006100519786457841300";
    // Outflow from A naming B's IBAN, inflow into B on the same day: one strong transfer pair.
    auto d = mk::tara({tek(iban_a, {{"2024-03-01", std::string("GIDEN ") + kIbanB, 10'000'000, false}}),
                       tek(kIbanB, {{"2024-03-01", "GELEN HAVALE", 10'000'000, true}})});
    // decltype names the long vector type without calling the function, and the outer parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(ozet(d), (decltype(ozet(d)){{EslesmeTuru::Virman, "B-012", true, 0, 0, 1, 0}}));

    // Without the token: not strong; two days apart and without it: nothing.
    d = mk::tara({tek(iban_a, {{"2024-03-01", "ODEME", 10'000'000, false}}),
                  tek(kIbanB, {{"2024-03-01", "GELEN", 10'000'000, true}})});
    EXPECT_EQ(ozet(d), (decltype(ozet(d)){{EslesmeTuru::Virman, "B-012", false, 0, 0, 1, 0}}));
    d = mk::tara({tek(iban_a, {{"2024-03-01", "ODEME", 10'000'000, false}}),
                  tek(kIbanB, {{"2024-03-03", "GELEN", 10'000'000, true}})});
    // The accounts, amounts and directions still fit, but a gap of two days needs a hint in the
    // text.
    EXPECT_TRUE(d.eslesmeler.empty());

    // One outflow, two equal inflows into two other accounts: both ambiguous and strong.
    d = mk::tara({tek(iban_a, {{"2024-03-01", "ODEME", 500'00, false}}),
                  tek(kIbanB, {{"2024-03-01", "GELEN", 500'00, true}}),
                  tek("TR990006100519786457849999", {{"2024-03-01", "GELEN", 500'00, true}})});
    // Both matches share the outflow at 0, 0, and either inflow could be its counterpart. They are
    // strong without any IBAN in the text, unlike the unambiguous pair above.
    EXPECT_EQ(ozet(d), (decltype(ozet(d)){{EslesmeTuru::BelirsizVirman, "B-012", true, 0, 0, 1, 0},
                                          {EslesmeTuru::BelirsizVirman, "B-012", true, 0, 0, 2, 0}}));
}

TEST(MukerrerTaramaDongusu, TutarVeGunPenceresi) {
    // Places one outflow in each of two statements of the same account, the first on 1 March and
    // the second on the given date, and returns the number of matches. The texts differ on
    // purpose, so amount and day decide.
    const auto cift = [](std::int64_t k1, std::int64_t k2, const char* t2) {
        return mk::tara({tek("TR11112222333344", {{"2024-03-01", "MASRAF", k1, false}}),
                         tek("TR11112222333344", {{t2, "ODEME", k2, false}})})
            .eslesmeler.size();
    };
    // Amounts may differ by one kuruş in either direction; the two-kuruş gap below is already too
    // much.
    EXPECT_EQ(cift(100'000, 100'001, "2024-03-01"), 1u);
    EXPECT_EQ(cift(100'001, 100'000, "2024-03-04"), 1u);  // 3 days, similar
    EXPECT_EQ(cift(100'000, 100'002, "2024-03-01"), 0u);
    // 5 March is four days after 1 March, one past the window.
    EXPECT_EQ(cift(100'000, 100'000, "2024-03-05"), 0u);
    // A date that cannot be read takes the movement out of the scan without an error.
    EXPECT_EQ(cift(100'000, 100'000, "bozuk"), 0u);

    // Statements without an account and zero amounts never take part; positions keep the
    // movement's index in its statement.
    auto d = mk::tara({tek("", {{"2024-03-01", "A", 5, true}}), tek("", {{"2024-03-01", "A", 5, true}})});
    EXPECT_TRUE(d.eslesmeler.empty());
    d = mk::tara({tek("TR11112222333344",
                      {{"2024-03-01", "X", 0, true}, {"2024-03-01", "EFT UCRETI", 5, false},
                       {"2024-03-01", "EFT UCRETI", 5, false}})});
    // The zero amount at index 0 is left out, yet the match still names 1 and 2, the places in the
    // statement, and not 0 and 1, the places in the filtered list.
    EXPECT_EQ(ozet(d), (decltype(ozet(d)){{EslesmeTuru::EkstredeTekrar, "B-113", false, 0, 1, 0, 2}}));
    EXPECT_EQ(d.hareketler.size(), 2u);
}

TEST(MukerrerTaramaDongusu, SonucSiniriBildirilir) {
    // 150 equal fees a day in one statement and again in another: far more pairs than the cap.
    std::vector<EkstreHareketi> h;
    for (int i = 0; i < 150; ++i) h.push_back({"2024-03-01", "EFT UCRETI", 500, false});
    // Together 300 alike movements on one day, or 300 * 299 / 2 = 44850 possible pairs. tek takes
    // its list by value, so h can be passed twice.
    const auto d = mk::tara({tek("TR11112222333344", h), tek("TR11112222333344", h)});
    // The flag is how a caller learns that the list was cut short and that further pairs may
    // exist.
    EXPECT_TRUE(d.sinira_ulasti);
    EXPECT_EQ(d.eslesmeler.size(), mk::TaramaSiniri::sonuc_siniri);
    // The order by first and then second position must hold for a cut list too.
    EXPECT_TRUE(std::is_sorted(d.eslesmeler.begin(), d.eslesmeler.end(), [](const auto& a, const auto& b) {
        return std::tie(a.ilk, a.ikinci) < std::tie(b.ilk, b.ikinci);
    }));
}

}  // namespace
