/*
 * Checks bank statement reconciliation at three levels: day arithmetic and period membership, the
 * findings of a single statement, and the carry-over of balances between successive statements of
 * an account. Most tests build statements with ozet, run a check and flatten the findings with
 * mesajlar, so rule code, severity, wording and order are compared as text. Which statement a
 * finding points to is not in that text and is asserted separately. Amounts are whole kuruş, with
 * the direction of a movement in its own flag.
 */
#include "tolva/banka/mutabakat.hpp"

#include <gtest/gtest.h>

namespace {

namespace mb = tolva::banka::mutabakat;
using tolva::banka::Bakiye;
using tolva::banka::Donem;
using tolva::banka::EkstreHareketi;
using tolva::banka::EkstreOzeti;

// Leaves the header period and the skipped-line count at their defaults; tests that need them set
// donem or atlanan on the result. A missing balance makes ekstre_denetle report B-083, so tests of
// other rules pass both balances or count that finding too.
EkstreOzeti ozet(std::string hesap, std::optional<Bakiye> acilis, std::optional<Bakiye> kapanis,
                 std::vector<EkstreHareketi> hareketler = {}) {
    EkstreOzeti e;
    e.hesap_no = std::move(hesap);
    e.acilis = std::move(acilis);
    e.kapanis = std::move(kapanis);
    e.hareketler = std::move(hareketler);
    return e;
}

// Keeps the order of the findings, so a comparison also fails when the right findings arrive in
// another order.
std::vector<std::string> mesajlar(const std::vector<mb::MutabakatBulgusu>& b) {
    std::vector<std::string> m;
    for (const auto& x : b) m.push_back(x.kural + " " + std::to_string(x.onem) + " " + x.mesaj);
    return m;
}

TEST(Mutabakat, GunSayisiVeDonem) {
    EXPECT_EQ(mb::gun_sayisi("1970-01-01"), 0);
    // Days count from 1970-01-01 and the time part is ignored: 2024-01-01 is day 19723, and 31 +
    // 29 days more give 19783.
    EXPECT_EQ(mb::gun_sayisi("2024-03-01T10:00:00"), 19783);
    EXPECT_EQ(mb::gun_sayisi("2000-02-29"), 11016);
    EXPECT_EQ(mb::gun_sayisi("2023-02-29"), std::nullopt);
    EXPECT_EQ(mb::gun_sayisi("05.01.2024"), std::nullopt);
    EXPECT_EQ(mb::gun_sayisi(""), std::nullopt);
    const Donem d{"2024-01-01", "2024-01-31"};
    EXPECT_EQ(mb::donem_icinde_mi(*mb::gun_sayisi("2024-01-31"), d), mb::DonemTesti::Icinde);
    EXPECT_EQ(mb::donem_icinde_mi(*mb::gun_sayisi("2024-02-01"), d), mb::DonemTesti::Disinda);
    // An unreadable end makes the whole period unusable, even though day 0 lies before its valid
    // start.
    EXPECT_EQ(mb::donem_icinde_mi(0, Donem{"2024-01-01", "x"}), mb::DonemTesti::Kullanilamaz);
}

TEST(Mutabakat, BakiyeKurallari) {
    // The net is 50,000 in minus 20,000 out = 30,000, so an opening of 100,000 has to close at
    // 130,000. Every row below uses these movements.
    const std::vector<EkstreHareketi> h{{"2024-01-05", "GELEN", 50'000, true}, {"2024-01-06", "GIDEN", 20'000, false}};
    struct Durum {
        std::optional<Bakiye> acilis, kapanis;
        std::vector<std::string> beklenen;
    };
    const Durum durumlar[] = {
        {Bakiye{{}, 100'000}, Bakiye{{}, 130'000}, {}},
        {Bakiye{{}, 100'000},
         Bakiye{{}, 129'999},
         {"B-013 1 açılış + net hareket = 130000 kuruş, ekstre kapanışı 129999 kuruş; fark aktarımı engellemez"}},
        {Bakiye{{}, 100'000}, std::nullopt,
         {"B-083 0 açılış veya kapanış bakiyesi yok; mutabakat ölçülemedi, rakam uydurulmaz"}},
        {Bakiye{{}, INT64_MAX}, Bakiye{{}, 0}, {"B-013 2 açılış ile net hareket toplamı taştı"}},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(mesajlar(mb::ekstre_denetle(ozet("TR1", d.acilis, d.kapanis, h), 0)), d.beklenen);

    // Here the movements overflow among themselves, INT64_MAX + 1, before any opening balance is
    // added. Without a net total there is nothing to compare with the closing balance, so this is
    // the only finding.
    auto tasan = ozet("TR1", Bakiye{{}, 0}, Bakiye{{}, 0},
                      {{"2024-01-05", "A", INT64_MAX, true}, {"2024-01-05", "B", 1, true}});
    EXPECT_EQ(mesajlar(mb::ekstre_denetle(tasan, 0)), std::vector<std::string>{"B-013 2 net hareket toplamı taştı"});
}

TEST(Mutabakat, DonemVeHareketKurallari) {
    // 400 days is usable, 401 is not (and then no movement is outside).
    auto e = ozet("TR1", Bakiye{{}, 0}, Bakiye{{}, 0}, {{"2026-01-01", "A", 0, true}});
    // 1 January 2024 to 1 January 2025 is 366 days and 34 more reach 4 February: end minus start
    // is exactly 400.
    e.donem = Donem{"2024-01-01", "2025-02-04"};
    // A zero movement gets B-114 and still counts in the period checks: 1 of 1 is outside, which
    // brings both the header finding and the movement's own.
    EXPECT_EQ(mesajlar(mb::ekstre_denetle(e, 0)),
              (std::vector<std::string>{"B-114 0 tutarı 0 olan hareket fişe girmez, mükerrer aranmaz",
                                        "B-123 1 hareketlerin yarısından fazlası (1/1) başlık dönemi dışında; başlık "
                                        "yanlış okunmuş sayılır",
                                        "B-123 1 hareket 2026-01-01 ekstre dönemi dışında; fişe girer, uyarı taşır"}));
    e.donem = Donem{"2024-01-01", "2025-02-05"};
    e.hareketler[0].kurus = 5;
    // Follows the movement's new amount so that 0 + 5 = 5 still balances and only the period
    // finding is left.
    e.kapanis->kurus = 5;
    EXPECT_EQ(mesajlar(mb::ekstre_denetle(e, 0)),
              std::vector<std::string>{"B-123 1 başlık dönemi 2024-01-01 - 2025-02-05 kullanılamaz; hareket "
                                       "tarihlerinden dönem çıkarılır"});

    // Six of ten outside: one header finding, then six outside findings; a bad date blocks.
    EkstreOzeti on = ozet("TR1", std::nullopt, std::nullopt);
    on.donem = Donem{"2024-01-01", "2024-01-31"};
    on.atlanan = 2;
    for (int i = 0; i < 4; ++i) on.hareketler.push_back({"2024-01-10", "I", 100, true});
    for (int i = 0; i < 6; ++i) on.hareketler.push_back({"2024-02-1" + std::to_string(i), "D", 100, true});
    // The undatable movement still counts in the total, so the share is 6 of 11, which is just
    // over half.
    on.hareketler.push_back({"32.13.2024", "X", 100, true});
    const auto b = mb::ekstre_denetle(on, 3);
    ASSERT_EQ(b.size(), 1u + 1 + 1 + 1 + 6);
    EXPECT_EQ(b[0].kural, "B-083");
    EXPECT_EQ(b[1].mesaj, "2 satır okunamadığı için atlandı; bakiye farkı bundan kaynaklanabilir");
    EXPECT_EQ(b[2].mesaj, "hareket tarihi geçersiz: 32.13.2024");
    EXPECT_EQ(b[2].onem, 2);
    EXPECT_EQ(b[3].mesaj,
              "hareketlerin yarısından fazlası (6/11) başlık dönemi dışında; başlık yanlış okunmuş sayılır");
    EXPECT_EQ(b[4].mesaj, "hareket 2024-02-10 ekstre dönemi dışında; fişe girer, uyarı taşır");
    for (const auto& x : b) EXPECT_EQ(x.ekstre, 3u);
}

TEST(Mutabakat, DevirZinciri) {
    const auto onceki = ozet("TR12 3456", Bakiye{"2024-01-01", 1'000}, Bakiye{"2024-01-31", 5'000});
    struct Durum {
        const char* ad;
        EkstreOzeti sonraki;
        std::vector<std::string> beklenen;
    };
    // Distances run from the closing on 31 January. Opening on the same or the next day is
    // contiguous; 5 February leaves 1 to 4 February uncovered, 4 days; 20 January overlaps by 31 -
    // 20 = 11 days. The first row also shows that spaces and letter case in the account number do
    // not break the chain.
    const Durum durumlar[] = {
        {"sırada", ozet("tr123456", Bakiye{"2024-02-01", 5'000}, Bakiye{"2024-02-29", 5'000}), {}},
        {"aynı gün", ozet("TR123456", Bakiye{"2024-01-31", 5'000}, Bakiye{"2024-02-29", 5'000}), {}},
        {"boşluk",
         ozet("TR123456", Bakiye{"2024-02-05", 5'000}, Bakiye{"2024-02-29", 5'000}),
         {"B-007 1 ardışık ekstreler arasında 4 günlük boşluk var; ara dönem ekstresi eksik olabilir"}},
        {"çakışma",
         ozet("TR123456", Bakiye{"2024-01-20", 5'000}, Bakiye{"2024-02-29", 5'000}),
         {"B-045 0 ekstre dönemleri 11 gün çakışıyor; aynı hareketler tek kez alınır"}},
        {"devir farkı",
         ozet("TR123456", Bakiye{"2024-02-01", 5'100}, Bakiye{"2024-02-29", 5'100}),
         {"B-013 1 önceki kapanış 5000 kuruş, sonraki açılış 5100 kuruş; devir farkı 100 kuruş (aktarımı "
          "engellemez)"}},
        {"tarih yok",
         ozet("TR123456", Bakiye{std::nullopt, 5'000}, Bakiye{std::nullopt, 5'000}),
         {"B-109 0 ardışık ekstrelerin tarihi eksik; devir zinciri ölçülemedi"}},
        {"hesap yok",
         ozet("", std::nullopt, std::nullopt),
         {"B-045 0 hesap numarası yok; devir zinciri kurulamadı"}},
    };
    // The second argument is the index of the first new statement, so with 1 onceki counts as an
    // earlier one and d.sonraki as new.
    for (const auto& d : durumlar)
        EXPECT_EQ(mesajlar(mb::devir_zinciri({onceki, d.sonraki}, 1)), d.beklenen) << d.ad;

    // An overlap whose statement kept a movement another document holds says no more than the
    // overlap: the same movements were not taken once.
    const auto cakisan = ozet("TR123456", Bakiye{"2024-01-20", 5'000}, Bakiye{"2024-02-29", 5'000});
    // The flags run parallel to the statements. Set on the later one, the flag drops the clause
    // about taking movements once; set on the earlier one, it changes nothing.
    EXPECT_EQ(mesajlar(mb::devir_zinciri({onceki, cakisan}, 1, {false, true})),
              std::vector<std::string>{"B-045 0 ekstre dönemleri 11 gün çakışıyor"});
    EXPECT_EQ(mesajlar(mb::devir_zinciri({onceki, cakisan}, 1, {true, false})),
              std::vector<std::string>{"B-045 0 ekstre dönemleri 11 gün çakışıyor; aynı hareketler tek kez alınır"});

    // The same difference between two earlier statements, or a new one sorting first: nothing.
    const auto fark = ozet("TR123456", Bakiye{"2024-02-01", 5'100}, Bakiye{"2024-02-29", 5'100});
    EXPECT_TRUE(mb::devir_zinciri({onceki, fark}, 2).empty());
    EXPECT_TRUE(mb::devir_zinciri({fark, onceki}, 1).empty());

    // Period ends stand in for balance dates.
    auto d1 = ozet("TR1", std::nullopt, Bakiye{std::nullopt, 7});
    d1.donem = Donem{"2024-01-01", "2024-01-31"};
    auto d2 = ozet("TR1", std::nullopt, std::nullopt);
    d2.donem = Donem{"2024-02-01", "2024-02-29"};
    // With the dates taken from the periods, the check gets past the missing-date finding and
    // stops at the opening balance d2 lacks.
    EXPECT_EQ(mesajlar(mb::devir_zinciri({d1, d2}, 0)),
              std::vector<std::string>{"B-109 0 devir bakiyesi eksik; zincir ölçülemedi"});
}

TEST(Mutabakat, TumDenetimSirasi) {
    const auto onceki = ozet("TR1", Bakiye{"2024-01-01", 0}, Bakiye{"2024-01-31", 0});
    const auto yeni = ozet("TR1", Bakiye{"2024-02-10", 0}, std::nullopt);
    // Findings on a statement come before those on the chain. The missing closing balance gives
    // B-083; opening on 10 February leaves nine days after 31 January uncovered, which gives B-007
    // on the later statement.
    const auto b = mb::mutabakat_denetle({onceki, yeni}, 1);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kural, "B-083");
    EXPECT_EQ(b[1].kural, "B-007");
    EXPECT_EQ(b[1].ekstre, 1u);
}

}  // namespace
