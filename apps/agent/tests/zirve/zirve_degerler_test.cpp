// Zirve write errors (codes, texts, statuses, bodies, equality) and the value readers.
#include <limits>

#include <gtest/gtest.h>

#include "zirve/degerler.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_yaz {
namespace {

using zirve::SqlDeger;
using zirve::SqlSatiri;
using zirve::SqlTuru;
using H = ZirveYazmaHatasi;
using T = HataTuru;

TEST(ZirveYazmaHatasi, KodMetinDurum) {
    struct Durum {
        H hata;
        const char* kod;
        const char* metin;
        int durum;
    };
    // Most refusals before a write give 422. 409 covers a changed plan or schema and the states
    // where a voucher may already be in Zirve, such as an uncertain commit; 502 is for Zirve
    // access and SQL errors, 500 for the local record. A blank company is shown as "firmasız", and
    // an empty list of differences leaves the text ending after the colon.
    const Durum durumlar[] = {
        {H::yalin(T::YazmaKapali), "YAZMA-KAPALI", "Zirve yazma kapalı (TOLVA_ZIRVE_YAZMA=1 gerekli)", 403},
        {H::yalin(T::OnayYok), "ONAY-YOK", "Zirve yazma için istekte açık onay yok", 403},
        {H::metinli(T::Plan, "x"), "PLAN", "yazım planı geçersiz: x", 422},
        {H::fis(domain::FisHatasi::SatirYok), "FIS", "fiş geçersiz: fişte satır yok", 422},
        {H::engel({EngelKodu::Denge, EngelKodu::Hesap}), "ENGEL",
         "kapı engeli: DENGE: borç ve alacak eşit değil; HESAP: hesap kodu bilinmiyor (999), önce öğretilmeli", 422},
        {H::yalin(T::Anahtar), "ANAHTAR", "evrak numarası yok; mükerrer koruması kurulamaz", 422},
        {H::uzun(T::EvrakUzun, 20, 16), "EVRAK-UZUN", "evrak no 20 karakter, sınır 16", 422},
        {H::uzun(T::VknUzun, 12, 11), "VKN-UZUN", "VKN 12 karakter, sınır 11", 422},
        {H::yalin(T::Ozkod), "OZKOD", "fişi yazan Zirve kullanıcısı (TOLVA_ZIRVE_OZKOD) tanımlı değil", 422},
        {H::metinli(T::HesapYok, "770"), "HESAP-YOK", "hesap Zirve hesap planında yok: 770", 422},
        {H::metinli(T::HesapDetay, "770 01"), "HESAP-DETAY", "hesap detay hesap değil (Detay<>'E'): 770 01", 422},
        {H::mukerrer("E-1", std::nullopt), "MUKERRER", "mükerrer: E-1", 422},
        {H::mukerrer("E-1", "45"), "MUKERRER", "mükerrer: E-1 (fiş 45)", 422},
        {H::metinli(T::DonemKaynak, "x"), "DONEM-KAYNAK", "dönem bilgisi okunamıyor, kaynak doğrulanmadı: x", 422},
        {H::metinli(T::ZirveErisim, "x"), "ZIRVE-ERISIM", "Zirve'ye erişilemedi: x", 502},
        {H::metinli(T::ZirveSql, "x"), "ZIRVE-SQL", "Zirve SQL hatası: x", 502},
        {H::metinli(T::FisnoKilit, "sp_getapplock=-1"), "FISNO-KILIT", "fiş no kilidi alınamadı: sp_getapplock=-1", 422},
        {H::metinli(T::FisnoCakisma, "000000042"), "FISNO-CAKISMA", "fiş no çakıştı: 000000042", 422},
        {H::satir_sayisi(3, 2, 1), "SATIR-SAYISI", "satır sayısı tutmuyor: beklenen 3, geri okunan 2, bildirilen 1", 422},
        {H::fisli(T::GeriOkuma, "7", "x"), "GERI-OKUMA", "geri okuma farkı (fiş 7): x", 422},
        {H::fisli(T::CommitBelirsiz, "7", "x"), "COMMIT-BELIRSIZ", "commit sonucu belirsiz (fiş 7): x", 409},
        {H::fisli(T::Dogrulanamadi, "7", "x"), "DOGRULANAMADI", "fiş 7 yazıldı ama geri okumada doğrulanamadı: x", 409},
        {H::fisli(T::DogrulanamadiKayitli, "7"), "DOGRULANAMADI-KAYITLI",
         "bu belge için fiş 7 yazılmış ve doğrulanamamış; elle kontrol gerekli", 409},
        {H::metinli(T::Kayit, "x"), "KAYIT", "yerel kayıt hatası: x", 500},
        {H::fisli(T::YazildiKayitYok, "7", "x"), "YAZILDI-KAYIT-YOK", "fiş 7 Zirve'ye yazıldı fakat yerel kayıt yapılamadı: x", 409},
        {H::yalin(T::OzetYok), "OZET-YOK", "plan_ozeti gerekli; önce önizleme alın ve dönen plan_ozeti değerini gönderin", 400},
        {H::yalin(T::OzetUyusmuyor), "OZET-UYUSMUYOR",
         "plan önizlemeden sonra değişti; önizlemeyi yenileyip kontrol ettikten sonra yeniden gönderin", 409},
        {H::metinli(T::SemaOnayiYok, "  "), "SEMA-ONAYI-YOK",
         "Zirve şeması için onaylı parmak izi yok (firma: firmasız); Zirve sekmesinden mevcut şema incelenip "
         "onaylanmadan yazılmaz",
         409},
        {H::sema_degisti("A1", {"x"}), "SEMA-DEGISTI", "Zirve şeması onaylandığından beri değişmiş (firma: A1), yazma durduruldu: x", 409},
        {H::sema_degisti("A1", {}), "SEMA-DEGISTI", "Zirve şeması onaylandığından beri değişmiş (firma: A1), yazma durduruldu: ", 409},
    };
    // Each row goes through the separate functions and through the finished response, so the
    // body's message and status can't drift from hata_metni and hata_durumu.
    for (const auto& d : durumlar) {
        EXPECT_EQ(hata_kodu(d.hata.tur), d.kod);
        EXPECT_EQ(hata_metni(d.hata), d.metin) << d.kod;
        EXPECT_EQ(hata_durumu(d.hata), d.durum) << d.kod;
        const auto y = istek::hata_yaniti(d.hata);
        EXPECT_EQ(y.durum, d.durum);
        EXPECT_EQ(y.govde["durum"], "hata");
        EXPECT_EQ(y.govde["mesaj"], d.metin);
        EXPECT_EQ(y.govde.contains("bulgular"), false);
        // The key depends on the error type, not on the content: the SemaDegisti row with no
        // differences must still have it.
        EXPECT_EQ(y.govde.contains("farklar"), d.hata.tur == T::SemaDegisti);
        EXPECT_EQ(y.govde.contains("hata"), false);
    }
}

TEST(ZirveYazmaHatasi, SemaFarklariVeKapilar) {
    std::vector<std::string> on;
    // Ten differences exceed the eight that the text spells out, so it ends with "+2", while the
    // JSON keeps all ten.
    for (int i = 1; i <= 10; ++i) on.push_back("f" + std::to_string(i));
    const auto sema = H::sema_degisti("A", on);
    EXPECT_EQ(hata_metni(sema),
              "Zirve şeması onaylandığından beri değişmiş (firma: A), yazma durduruldu: f1; f2; f3; f4; f5; f6; f7; f8; "
              "(+2 fark daha)");
    EXPECT_EQ(istek::hata_json(sema)["farklar"].size(), 10u);

    // One schema change among the gates lifts the whole answer to 409, although the missing
    // account alone would give 422.
    const auto k1 = H::kapilar({H::metinli(T::HesapYok, "770"), sema});
    EXPECT_EQ(istek::hata_yaniti(k1).durum, 409);
    // An ENGEL error is listed under its inner codes, so kodlar holds DENGE and not ENGEL.
    const auto k2 = H::kapilar({H::metinli(T::HesapYok, "770"), H::engel({EngelKodu::Denge})});
    const auto y = istek::hata_yaniti(k2);
    EXPECT_EQ(y.durum, 422);
    EXPECT_EQ(y.govde["kod"], "KAPILAR");
    // The outer parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(y.govde["kodlar"], (nlohmann::json{"HESAP-YOK", "DENGE"}));
    EXPECT_EQ(y.govde["bulgular"].size(), 2u);
    EXPECT_EQ(y.govde["mesaj"],
              "yazma kapıları geçilemedi: hesap Zirve hesap planında yok: 770 | kapı engeli: DENGE: borç ve alacak eşit değil");
    EXPECT_EQ(istek::hata_yaniti(H::kapilar({H::kapilar({sema})})).durum, 422);  // only the first level counts

    // Only a fully equal error is dropped. Of five additions the second repeats the first; another
    // account or another voucher number makes a separate entry, which leaves four.
    std::vector<H> liste;
    engel_ekle(liste, H::metinli(T::HesapYok, "770"));
    engel_ekle(liste, H::metinli(T::HesapYok, "770"));
    engel_ekle(liste, H::metinli(T::HesapYok, "771"));
    engel_ekle(liste, H::mukerrer("x", std::nullopt));
    engel_ekle(liste, H::mukerrer("x", "1"));
    EXPECT_EQ(liste.size(), 4u);
    EXPECT_EQ(sqlite_hatasindan("disk dolu"), H::metinli(T::Kayit, "disk dolu"));
}

TEST(ZirveDegerleri, OndalikKurusa) {
    struct Durum {
        __int128 mantis;
        int olcek;
        std::optional<Kurus> beklenen;
    };
    // Widened before 1 is added, because the sum would overflow in Kurus itself.
    const __int128 buyuk = static_cast<__int128>(std::numeric_limits<Kurus>::max()) + 1;
    // The value is mantis / 10^olcek in lira, converted to kuruş with halves rounded away from
    // zero: 12345 at scale 3 is 1234.5 kuruş and gives 1235, and -5 at scale 3 is -0.5 and gives
    // -1. A result beyond Kurus gives no value. Scale 40 is still accepted and rounds to 0, while
    // 41 is refused.
    const Durum durumlar[] = {
        {12345, 3, 1235}, {12344, 3, 1234}, {-12345, 3, -1235}, {-5, 3, -1}, {7, 0, 700},
        {15, 1, 150},     {buyuk, 2, std::nullopt}, {1, 40, 0}, {1, 41, std::nullopt}, {123456789, 38, 0},
    };
    // The scale needs its cast because braces reject narrowing from int. The mantissa is cast for
    // the label only, as streams can't print __int128; buyuk doesn't fit in long long, so its
    // label shows another number.
    for (const auto& d : durumlar)
        EXPECT_EQ(mssql::ondalik_kurusa({d.mantis, static_cast<std::uint8_t>(d.olcek)}), d.beklenen)
            << static_cast<long long>(d.mantis) << "e-" << d.olcek;
}

TEST(ZirveDegerleri, KolonOkuyuculari) {
    // The numbers at the ends are the column indexes used below; a new value belongs at the end,
    // or the later checks read the wrong column.
    const SqlSatiri satir = {
        SqlDeger::float64(0.1 + 0.2),             // 0
        SqlDeger::float64(std::nan("")),          // 1
        SqlDeger::null(SqlTuru::Ondalik),         // 2 NULL Borclu
        SqlDeger::ondalik_(12345, 3),             // 3
        SqlDeger::int32(100),                     // 4 integer amount
        SqlDeger::float32(1.5f),                  // 5
        SqlDeger::metin_("  metin "),             // 6
        SqlDeger::ondalik_(static_cast<__int128>(std::numeric_limits<Kurus>::max()) * 10, 0),  // 7
        SqlDeger::float64(1e300),                 // 8
        SqlDeger::null(SqlTuru::Float),           // 9
    };
    // 0.1 + 0.2 is slightly above 0.3 in binary, and rounding to whole kuruş removes the excess.
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 0), 30);
    // NaN and NULL both read as zero in an amount column, so a caller can't tell them from a real
    // 0.
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 1), 0);
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 2), 0);
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 3), 1235);
    // An integer column is an error even though 100 could be converted: only decimal and floating
    // types pass as amounts.
    EXPECT_EQ(mssql::tutar_sutunu_oku(satir, 4).hata(), H::metinli(T::ZirveSql, "tutar kolonu okunamadı (tür doğrulanmadı)"));
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 5), 150);
    EXPECT_EQ(mssql::tutar_sutunu_oku(satir, 6).hata().metin, "tutar kolonu okunamadı (tür doğrulanmadı)");
    // The two kinds of overflow differ: a decimal that is too large is an error, while the float
    // 1e300 below is clamped to the largest Kurus.
    EXPECT_EQ(mssql::tutar_sutunu_oku(satir, 7).hata(), H::metinli(T::ZirveSql, "tutar aralık dışında"));
    EXPECT_EQ(*mssql::tutar_sutunu_oku(satir, 8), std::numeric_limits<Kurus>::max());
    // An index past the end of the row gives the same error as a wrong type.
    EXPECT_EQ(mssql::tutar_sutunu_oku(satir, 99).hata().metin, "tutar kolonu okunamadı (tür doğrulanmadı)");

    // The star opens the result and leaves an optional inside. Unlike an amount column, a NULL
    // total stays "no value" and doesn't become 0.
    EXPECT_EQ(*mssql::toplam_sutunu_oku(satir, 3), std::optional<Kurus>(1235));
    EXPECT_EQ(*mssql::toplam_sutunu_oku(satir, 2), std::nullopt);
    EXPECT_EQ(*mssql::toplam_sutunu_oku(satir, 9), std::nullopt);
    // Totals are stricter than amounts: this float32 column was read as 150 above but is refused
    // here.
    EXPECT_EQ(mssql::toplam_sutunu_oku(satir, 5).hata().metin, "başlık toplam kolonu okunamadı (tür doğrulanmadı)");
    EXPECT_EQ(mssql::toplam_sutunu_oku(satir, 4).hata().metin, "başlık toplam kolonu okunamadı (tür doğrulanmadı)");

    // Text is trimmed at both ends. A column of another type and a NULL both give an empty string,
    // with no error.
    EXPECT_EQ(mssql::metin_sutunu_oku(satir, 6), "metin");
    EXPECT_EQ(mssql::metin_sutunu_oku(satir, 4), "");
    EXPECT_EQ(mssql::metin_sutunu_oku({SqlDeger::null(SqlTuru::Metin)}, 0), "");

    // Every integer width is widened to one type: 200 must not turn negative, and 2^40 must not be
    // cut to 32 bits. NULL, text such as "5" and an empty row give no value.
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({SqlDeger::tamsayi(SqlTuru::TinyInt, 200)}), 200);
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({SqlDeger::tamsayi(SqlTuru::SmallInt, -3)}), -3);
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({SqlDeger::int64(1LL << 40)}), 1LL << 40);
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({SqlDeger::null(SqlTuru::Int)}), std::nullopt);
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({SqlDeger::metin_("5")}), std::nullopt);
    EXPECT_EQ(mssql::tamsayi_sutunu_oku({}), std::nullopt);
}

TEST(ZirveDegerleri, PlanTutarlari) {
    struct Durum {
        const char* girdi;
        Sonuc<Kurus, ZirveYazmaHatasi> beklenen;
    };
    // Builds the expected Plan error, so that a row can hold either an amount or a failure.
    auto p = [](std::string m) { return hata(H::metinli(T::Plan, std::move(m))); };
    // At least one digit must come before the dot and at most two after it; a single one counts as
    // tens, so "12.5" is 1250 kuruş. Outer blanks are ignored, but inner ones, commas and signs
    // are refused. The largest accepted text is exactly the maximum of Kurus, and one kuruş more
    // is reported as out of range, not as bad format.
    const Durum durumlar[] = {
        {"12", Kurus{1200}},
        {"12.5", Kurus{1250}},
        {"12.05", Kurus{1205}},
        {"12.", Kurus{1200}},
        {" 7 ", Kurus{700}},
        {".5", p("tutar biçimi geçersiz: .5")},
        {"1,50", p("tutar biçimi geçersiz: 1,50")},
        {"-5", p("tutar biçimi geçersiz: -5")},
        {"12.345", p("tutar biçimi geçersiz: 12.345")},
        {"1 000", p("tutar biçimi geçersiz: 1 000")},
        {"92233720368547758.07", Kurus{std::numeric_limits<Kurus>::max()}},
        {"92233720368547758.08", p("tutar aralık dışında: 92233720368547758.08")},
        {"99999999999999999999", p("tutar aralık dışında: 99999999999999999999")},
        {"", p("tutar boş")},
        {"   ", p("tutar boş")},
    };
    for (const auto& d : durumlar) EXPECT_EQ(tutar_coz(d.girdi), d.beklenen) << d.girdi;
}

TEST(ZirveDegerleri, MetinleriDuzenlemek) {
    // The whole part of -5 / 100 is 0 and has no sign, so the minus must be written separately.
    EXPECT_EQ(kurus_yaz(-5), "-0.05");
    EXPECT_EQ(kurus_yaz(100), "1.00");
    EXPECT_EQ(kurus_yaz(12345), "123.45");
    EXPECT_EQ(bosluklari_sil(" A\tB\u00a0C\u2003D\n"), "ABCD");
    std::string altmis;
    for (int i = 0; i < 60; ++i) altmis += "ş";
    // The blanks are trimmed before the cut: if they counted towards the fifty, 48 letters and 98
    // bytes would remain. Cutting by characters also keeps a two-byte letter whole.
    const auto kesik = elli_karaktere_kes("  " + altmis);
    EXPECT_EQ(kesik.size(), 100u);  // 50 characters of two bytes
    // Uppercasing follows Turkish rules, where dotted and dotless i are separate letters. Dots and
    // spaces are dropped, so "120.a" and "120 A" compare as the same account code.
    EXPECT_EQ(kodu_sadelestir("ı"), "I");
    EXPECT_EQ(kodu_sadelestir("i"), "İ");
    EXPECT_EQ(kodu_sadelestir("120.a"), "120A");
    EXPECT_EQ(kodu_sadelestir("120 A"), "120A");
    EXPECT_EQ(istek::dolu_olani_sec("  ", "b"), "b");
    // The first text is only tested for being blank; it is returned with its leading space.
    EXPECT_EQ(istek::dolu_olani_sec(" a", "b"), " a");
    // Only a JSON true counts as true; a string or a missing key is false. Text fields are
    // trimmed, and a number is not converted to text.
    const auto j = nlohmann::json::parse(R"({"a": true, "b": "x", "c": " y ", "d": 1})");
    EXPECT_TRUE(istek::json_mantiksal_alan(j, "a"));
    EXPECT_FALSE(istek::json_mantiksal_alan(j, "b"));
    EXPECT_FALSE(istek::json_mantiksal_alan(j, "yok"));
    EXPECT_EQ(istek::json_metin_alani(j, "c"), "y");
    EXPECT_EQ(istek::json_metin_alani(j, "d"), "");
}

TEST(ZirveDegerleri, GeriOkumaKarsilastirmasi) {
    const std::vector<PlanlananSatir> plan = {{"A", 10000, 0}, {"B", 0, 10000}};
    // Rows read back carry their line number first and are matched by it, so the order in which
    // they arrive doesn't matter.
    EXPECT_EQ(satirlari_karsilastir(plan, {{2, "B", 0, 10000}, {1, "A", 10000, 0}}), std::nullopt);
    // The count is checked before the rows, so a missing line is reported even when it is the
    // zero-amount one.
    EXPECT_EQ(satirlari_karsilastir({{"A", 1, 0}, {"B", 0, 1}, {"C", 0, 0}}, {{1, "A", 1, 0}, {2, "B", 0, 1}}),
              "satır sayısı: beklenen 3, okunan 2");
    EXPECT_EQ(satirlari_karsilastir(plan, {{1, "A", 10000, 0}, {2, "C", 0, 10000}}), "satır 2 hesap: beklenen B, okunan C");
    EXPECT_EQ(satirlari_karsilastir(plan, {{1, "A", 9999, 0}, {2, "B", 0, 10000}}),
              "satır 1 borç: beklenen 100.00, okunan 99.99");
    EXPECT_EQ(satirlari_karsilastir(plan, {{1, "A", 10000, 0}, {2, "B", 0, 1}}),
              "satır 2 alacak: beklenen 100.00, okunan 0.01");
    // The debit total is compared with the header first. A total the header lacks is skipped
    // without hiding a difference in the other, and a missing header raises no finding.
    EXPECT_EQ(baslik_toplamlarini_denetle(10000, 10000, BaslikToplamlari{9900, 10000}),
              "başlık borç toplamı: beklenen 100.00, okunan 99.00");
    EXPECT_EQ(baslik_toplamlarini_denetle(10000, 10000, BaslikToplamlari{std::nullopt, 1}),
              "başlık alacak toplamı: beklenen 100.00, okunan 0.01");
    EXPECT_EQ(baslik_toplamlarini_denetle(10000, 10000, BaslikToplamlari{std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(baslik_toplamlarini_denetle(10000, 10000, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tolva::zirve_yaz
