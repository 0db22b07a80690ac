// The Zirve gates and voucher writer against the in-memory Zirve, with the journal on a real
// SQLite file. The fault matrix ends each case with the journal and Zirve's tables checked;
// waits between attempts are recorded, not slept.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/zirve_benzeri.hpp"
#include "zirve/parmak_izi_onay.hpp"
#include "zirve/parmak_izi_sorgu.hpp"
#include "zirve/yaz.hpp"
#include "zirve/yaz_istegi.hpp"

namespace tolva::zirve_yaz {
namespace {

using test::ZirveBenzeri;

// Fixture for the gate and writer tests. One fake Zirve, one journal connection and one valid plan
// are built afresh for each test, which then breaks a single thing and calls yaz(). The schema
// starts out unapproved, so a test that expects a voucher must call semayi_onayla() first.
class ZirveYaz : public ::testing::Test {
protected:
    // The default state passes the gates apart from the schema approval. Both period lists are
    // present but empty, which means configured with nothing closed; an absent list would itself
    // be a finding. In the chart, "E" and "e" mark posting accounts and the blank type of 600 a
    // non-posting one. The plan writes 320.01 where the chart has 320 01, so a successful write
    // also proves that the spelling is matched.
    void SetUp() override {
        ayarlar_.okuma = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "okur-parola"};
        ayarlar_.yazma = ajan::ZirveAyar{"sql01", "ZIRVE2024", "yazar", "yazar-parola"};
        ayarlar_.edefter_kapali = std::set<std::string>{};
        ayarlar_.beyanname_verilmis = std::set<std::string>{};
        z_.hesplan = {{"770 01", "E"}, {"320 01", "E"}, {"100", "e"}, {"600", ""}};
        ASSERT_TRUE(db::ac(klasor_.yol() / "ajan.db"));
        auto b = db::baglan(klasor_.yol() / "ajan.db");
        ASSERT_TRUE(b);
        // The journal and Zirve only: without documents the writer's document check is skipped.
        ASSERT_TRUE(b->calistir("drop table belge"));
        kayit_ = std::make_unique<KayitBaglantisi>(std::move(b).deger());
        plan_.tarih = "2024-03-15";
        plan_.plan_aciklamasi = "Alış faturası A-1";
        plan_.satirlar = {{"770 01", "100.00", "0.00", "hizmet"}, {"320.01", "0.00", "100.00", "tedarikçi"}};
        plan_.borc_toplam = plan_.alacak_toplam = "100.00";
        plan_.belge_id = "b1";
        plan_.evrak_no = "A-1";
        plan_.vkn = "1234567890";
        sec_.ozkod = "ZRV";
        sec_.yazma_acik = sec_.onay = true;
    }
    // Stores the fake's present schema as the approved one, so a later change to the catalogue
    // counts as a difference. The journal lock is released on return, before yaz() needs the
    // journal. A failing ASSERT leaves only this helper, not the calling test.
    void semayi_onayla() {
        auto g = zirve_parmak_izi::sorgu::sema_goruntusu_al(z_, ayarlar_);
        ASSERT_TRUE(g);
        auto t = kayit_->kilitle();
        ASSERT_TRUE(zirve_parmak_izi::onayi_kaydet(**t, "", *g, "Ayşe"));
    }
    // Works on a copy of sec_, so asking for a preview does not leak into the next call. The
    // digest is passed in rather than computed from plan_: equal strings stand for the same plan
    // and different ones for another plan, whatever plan_ holds.
    Sonuc<YazimCiktisi, ZirveYazmaHatasi> yaz(bool onizleme = false, std::string ozet = "oz1") {
        YazimSecenekleri s = sec_;
        s.onizleme = onizleme;
        return zirveye_yaz(ZirveErisimi{z_, ayarlar_}, *kayit_, plan_, ozet, s,
                           [this](std::chrono::nanoseconds n) {
                               beklemeler_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(n));
                           });
    }
    // Gives an empty record when the row is missing or cannot be read, so an empty durum in a test
    // means that no row was claimed.
    YazimKaydi kayit(const char* anahtar = "b1") {
        auto r = yazim_kaydi_oku(*kayit_, anahtar);
        return r && *r ? **r : YazimKaydi{};
    }
    // Takes the fake's own lock, because it reads the table directly and not through a connection.
    std::size_t fis_sayisi() {
        std::lock_guard<std::mutex> l(z_.kilit());
        return z_.fisbil.size();
    }

    test::GeciciKlasor klasor_;
    ZirveBenzeri z_;
    YazmaAyarlari ayarlar_;
    std::unique_ptr<KayitBaglantisi> kayit_;
    YazimPlani plan_;
    YazimSecenekleri sec_;
    std::vector<std::chrono::milliseconds> beklemeler_;
};

// The plain path from plan to voucher, then the same key again with the same digest and with
// another one. The journal row left by the first write decides every later answer.
TEST_F(ZirveYaz, Yazar) {
    semayi_onayla();
    auto y = yaz();
    ASSERT_TRUE(y) << hata_metni(y.hata());
    // The result is a variant of written and preview; std::get throws if the writer answered with
    // the wrong kind. The reference points into y, which has to outlive it.
    const auto& s = std::get<YazimSonucu>(*y);
    EXPECT_EQ(s.fis_no, "000000001");
    EXPECT_EQ(s.satir_sayisi, 2);
    EXPECT_EQ(s.deneme, 1);
    EXPECT_FALSE(s.tekrar || s.kurtarildi);
    EXPECT_TRUE(s.uyarilar.empty());
    EXPECT_EQ(kayit(), (YazimKaydi{"b1", "yazildi", "000000001", "A-1", 2, "", "oz1"}));

    ASSERT_EQ(z_.fisbil.size(), 1u);
    const auto& f = z_.fisbil[0];
    EXPECT_EQ(f.fisno, "000000001");
    EXPECT_EQ(f.fistar, "2024-03-15");
    // Amounts are held as whole hundredths, so the plan's 100.00 becomes 10000.
    EXPECT_EQ(f.btop, 10000);
    EXPECT_EQ(f.ozkod, "ZRV");
    EXPECT_EQ(f.ekaciklama, "Alış faturası A-1");
    ASSERT_EQ(z_.yevmiye.size(), 2u);
    // Lines carry Zirve's own account spelling; only the supplier line carries the tax number.
    EXPECT_EQ(z_.yevmiye[0].gmkod, "770 01");
    EXPECT_EQ(z_.yevmiye[0].tip, "B");
    EXPECT_EQ(z_.yevmiye[0].borclu, 10000);
    EXPECT_EQ(z_.yevmiye[0].alacakli, std::nullopt);
    EXPECT_EQ(z_.yevmiye[0].vergino, "");
    EXPECT_EQ(z_.yevmiye[1].gmkod, "320 01");
    EXPECT_EQ(z_.yevmiye[1].tip, "C");
    EXPECT_EQ(z_.yevmiye[1].borclu, std::nullopt);
    EXPECT_EQ(z_.yevmiye[1].vergino, "1234567890");
    EXPECT_EQ(z_.yevmiye[1].refno, f.refno);
    EXPECT_EQ(z_.yevmiye[1].evrakno, "A-1");
    // The write went through the write login with encryption required.
    const auto istek = z_.istekler()[z_.istekler().size() - 2];
    // The last request is the check that reads the voucher back after the commit, so the write
    // itself is the one before it.
    EXPECT_EQ(istek.kullanici, "yazar");
    EXPECT_EQ(istek.seviye, zirve::Sifreleme::Zorunlu);

    // The same plan again: answered from the journal, no connection.
    const auto baglanti = z_.istekler().size();
    auto t = yaz();
    ASSERT_TRUE(t);
    EXPECT_TRUE(std::get<YazimSonucu>(*t).tekrar);
    // Zero attempts tells a replayed answer from a fresh write, which counts from 1.
    EXPECT_EQ(std::get<YazimSonucu>(*t).deneme, 0);
    EXPECT_EQ(z_.istekler().size(), baglanti);
    // A preview of a plan that is already written reports the existing number and is not writable.
    auto o = yaz(true);
    EXPECT_FALSE(std::get<YazimOnizlemesi>(*o).yazilabilir);
    EXPECT_EQ(std::get<YazimOnizlemesi>(*o).mevcut_fis_no, "000000001");

    // Another plan for the same key is refused, and the preview says so.
    auto baska = yaz(false, "oz2");
    ASSERT_FALSE(baska);
    EXPECT_EQ(baska.hata(), ZirveYazmaHatasi::mukerrer(std::string(kBaskaPlanla), "000000001"));
    EXPECT_EQ(hata_durumu(baska.hata()), 422);
    // Copied with auto, since the result of yaz() is a temporary that is gone after this
    // statement.
    auto bo = std::get<YazimOnizlemesi>(*yaz(true, "oz2"));
    EXPECT_FALSE(bo.yazilabilir);
    EXPECT_EQ(bo.mevcut_fis_no, "000000001");
    EXPECT_EQ(bo.bulgular, std::vector<ZirveYazmaHatasi>{baska.hata()});
    EXPECT_EQ(fis_sayisi(), 1u);
}

// sp_getapplock reports failure with a negative result. The writer waits and tries again, then
// gives up and marks the row "basarisiz", which leaves the key free for a later call.
TEST_F(ZirveYaz, KilitAlinamaz) {
    semayi_onayla();
    z_.ariza.kilit_sonucu = -1;
    auto y = yaz();
    ASSERT_FALSE(y);
    EXPECT_EQ(y.hata(), ZirveYazmaHatasi::metinli(HataTuru::FisnoKilit, "sp_getapplock=-1"));
    ASSERT_EQ(beklemeler_.size(), 3u);
    // Each wait is a step of 80 ms times its position plus up to 255 ms of spread: 80 to 335, then
    // 160 to 415, then 240 to 495. Bounds are tested because the spread is not fixed.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(beklemeler_[i].count(), 80 * static_cast<long>(i + 1));
        EXPECT_LE(beklemeler_[i].count(), 80 * static_cast<long>(i + 1) + 255);
    }
    EXPECT_EQ(kayit().durum, "basarisiz");
    EXPECT_EQ(kayit().not_metni, "fiş no kilidi alınamadı: sp_getapplock=-1");
    EXPECT_EQ(fis_sayisi(), 0u);
    // Zero and positive results both mean that the lock is held, so 1 must not be taken for an
    // error.
    z_.ariza.kilit_sonucu = 1;  // granted after waiting
    ASSERT_TRUE(yaz());
    EXPECT_EQ(kayit().durum, "yazildi");
}

// A number collision is worth retrying, because the next attempt reads the highest number again.
// With 000000041 present the first attempt fails on its number, and the second one succeeds with
// 000000042 after a single wait.
TEST_F(ZirveYaz, NumarayiBaskasiAlir) {
    semayi_onayla();
    z_.fisbil.push_back({50, "000000041", "2024-01-01", "", "", "g", 1, 1});
    z_.ariza.numara_kapilsin = 1;
    auto y = yaz();
    ASSERT_TRUE(y) << hata_metni(y.hata());
    EXPECT_EQ(std::get<YazimSonucu>(*y).deneme, 2);
    EXPECT_EQ(std::get<YazimSonucu>(*y).fis_no, "000000042");
    EXPECT_EQ(beklemeler_.size(), 1u);
    EXPECT_EQ(fis_sayisi(), 2u);  // the old one and ours; the first attempt was rolled back
}

// Plans whose tax number sits on the supplier line, and plans that put it on no line.
const std::vector<domain::OnizlemeSatiri> kCariSatirli = {{"770 01", "100.00", "0.00", "hizmet"},
                                                          {"320.01", "0.00", "100.00", "tedarikçi"}};
// The plan still has its tax number from SetUp, but without a supplier account no line carries it.
// A lookup that relied on the number in Zirve's lines would miss this voucher.
const std::vector<domain::OnizlemeSatiri> kCarisiz = {{"770 01", "100.00", "0.00", "hizmet"},
                                                      {"100", "0.00", "100.00", "kasa"}};

// A lost answer to COMMIT leaves it unknown whether the voucher exists. The writer must not retry,
// as that could write it twice; it leaves the row at "basladi", and the next call looks in Zirve
// and adopts what it finds. Both plan shapes are run, so recovery is shown to work with and
// without a tax number on the lines.
TEST_F(ZirveYaz, CommitBelirsizSonraBenimsenir) {
    semayi_onayla();
    int sira = 0;
    for (const auto& satirlar : {kCariSatirli, kCarisiz}) {
        ++sira;
        plan_.satirlar = satirlar;
        // Each round has its own key and document number; otherwise the second round would meet
        // the voucher of the first. Numbers go on from the table, giving 000000001 and then
        // 000000002.
        plan_.belge_id = "b" + std::to_string(sira);
        plan_.evrak_no = "A-" + std::to_string(sira);
        const std::string fis_no = "00000000" + std::to_string(sira);
        z_.ariza.commit_kayip = true;
        auto y = yaz();
        ASSERT_FALSE(y);
        EXPECT_EQ(y.hata().tur, HataTuru::CommitBelirsiz);
        EXPECT_EQ(y.hata().fis_no, fis_no);
        // The row stays open on purpose: "basarisiz" would claim that nothing was written, while
        // the voucher is in the table.
        EXPECT_EQ(kayit(plan_.belge_id.c_str()).durum, "basladi");
        EXPECT_EQ(fis_sayisi(), static_cast<std::size_t>(sira));
        // No wait was recorded, which shows that the uncertain commit was not tried again.
        EXPECT_TRUE(beklemeler_.empty());

        z_.ariza.commit_kayip = false;
        auto k = yaz();
        ASSERT_TRUE(k) << hata_metni(k.hata());
        const auto& s = std::get<YazimSonucu>(*k);
        EXPECT_TRUE(s.kurtarildi);
        EXPECT_EQ(s.fis_no, fis_no);
        // Adoption makes no write attempt, so the count is 0 and the number of vouchers stays the
        // same.
        EXPECT_EQ(s.deneme, 0);
        EXPECT_EQ(kayit(plan_.belge_id.c_str()), (YazimKaydi{plan_.belge_id, "yazildi", fis_no, plan_.evrak_no, 2,
                                                             "evrak no ile mevcut fiş bulundu", "oz1"}));
        EXPECT_EQ(fis_sayisi(), static_cast<std::size_t>(sira));
    }
}

// Under the numbering lock the writer looks for the document once more: a voucher another
// session committed after the gates, without any tax number on its lines, stops the write.
TEST_F(ZirveYaz, KilitAltindaMukerrer) {
    semayi_onayla();
    plan_.satirlar = kCarisiz;
    const std::string basla = "SET XACT_ABORT ON; BEGIN TRANSACTION";
    // The hook runs before each statement and acts on the one that opens the transaction, after
    // the gates have found nothing. The test for an empty table makes it insert just once.
    z_.ifade_oncesi = [this, &basla](const std::string& sql) {
        if (sql != basla || !z_.fisbil.empty()) return;
        z_.fisbil.push_back({70, "000000007", "2024-03-15", "", "", "g", 10000, 10000});
        z_.yevmiye.push_back({70, 1, "B", "770 01", "2024-03-15", "000000007", "", "A-1", "", 10000, std::nullopt});
        z_.yevmiye.push_back({70, 2, "C", "100", "2024-03-15", "000000007", "", "A-1", "", std::nullopt, 10000});
    };
    auto y = yaz();
    ASSERT_FALSE(y);
    EXPECT_EQ(y.hata(), ZirveYazmaHatasi::mukerrer("kilit altında aynı evrak no bulundu", "000000007"));
    EXPECT_TRUE(beklemeler_.empty());
    // The row says "basarisiz" although a voucher exists, because this request wrote none; the one
    // in the table belongs to the other session.
    EXPECT_EQ(kayit().durum, "basarisiz");
    EXPECT_EQ(fis_sayisi(), 1u);
    EXPECT_EQ(z_.yevmiye.size(), 2u);
}

// A request adopting an existing voucher finds the journal row finished by another request
// meanwhile: the row keeps its state and answers as it would have before the gates.
TEST_F(ZirveYaz, BenimsemedeKayitBaskasindaBitmis) {
    semayi_onayla();
    const std::string baslik = "SELECT Btop, Atop FROM dbo.fisbil WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = @P1";
    // The other request's final state and digest decide the answer. An unverified row is reported
    // as such, a written row with digest oz1 is a repeat, and a written row with oz9 belongs to
    // another plan and is a duplicate.
    const struct {
        const char* durum;
        const char* ozet;
        std::optional<ZirveYazmaHatasi> hata;  // none: answered "yazildi" with `tekrar`
    } durumlar[] = {
        {"dogrulanamadi", "oz1", ZirveYazmaHatasi::fisli(HataTuru::DogrulanamadiKayitli, "000000001")},
        {"yazildi", "oz1", std::nullopt},
        {"yazildi", "oz9", ZirveYazmaHatasi::mukerrer(std::string(kBaskaPlanla), "000000001")},
    };
    for (const auto& d : durumlar) {
        {
            // Emptying the tables makes numbering start at 000000001 in each case. The hook is
            // removed too, since it refers to variables of the previous round that no longer
            // exist.
            std::lock_guard<std::mutex> l(z_.kilit());
            z_.fisbil.clear();
            z_.yevmiye.clear();
            z_.ifade_oncesi = nullptr;
        }
        {
            auto t = kayit_->kilitle();
            ASSERT_TRUE((*t)->calistir("delete from zirve_yazim"));
        }
        z_.ariza.commit_kayip = true;
        ASSERT_FALSE(yaz());  // the voucher is in Zirve, the journal row "basladi"
        z_.ariza.commit_kayip = false;
        bool oldu = false;
        // Acts once, on the voucher header query of the adopting request, when that request has
        // already seen the row as open. Installing it only after the lost commit keeps it out of
        // the first write.
        z_.ifade_oncesi = [&](const std::string& sql) {
            if (sql != baslik || oldu) return;
            oldu = true;
            auto t = kayit_->kilitle();
            auto u = (*t)->hazirla(
                "update zirve_yazim set durum = ?1, not_metni = 'elle bakılacak', plan_ozeti = ?2, fis_no = "
                "'000000001'");
            ASSERT_TRUE(u);
            u->bagla(1, std::string(d.durum)).bagla(2, std::string(d.ozet));
            ASSERT_TRUE(u->calistir());
        };
        auto y = yaz();
        // The hook compares the whole SQL text. If the writer's query changed, the hook would stay
        // silent and the case would test nothing, so this has to stop the test.
        ASSERT_TRUE(oldu);
        if (d.hata) {
            ASSERT_FALSE(y) << d.durum;
            EXPECT_EQ(y.hata(), *d.hata) << d.durum;
        } else {
            ASSERT_TRUE(y) << hata_metni(y.hata());
            const auto& s = std::get<YazimSonucu>(*y);
            EXPECT_TRUE(s.tekrar);
            EXPECT_FALSE(s.kurtarildi);
            EXPECT_EQ(s.fis_no, "000000001");
        }
        // The note and digest set by the other request are still there, so the adopting request
        // did not overwrite the finished row.
        EXPECT_EQ(kayit(), (YazimKaydi{"b1", d.durum, "000000001", "A-1", 2, "elle bakılacak", d.ozet})) << d.durum;
        EXPECT_EQ(fis_sayisi(), 1u);
    }
}

// The driver's row count is not the final word. It reports 1 of 2 lines, but reading the voucher
// back finds both, so the write stands and the mismatch becomes a warning.
TEST_F(ZirveYaz, EksikBildirimUyariylaKabul) {
    semayi_onayla();
    z_.ariza.eksik_bildirim = 1;
    auto y = yaz();
    ASSERT_TRUE(y) << hata_metni(y.hata());
    EXPECT_EQ(std::get<YazimSonucu>(*y).uyarilar,
              std::vector<std::string>{
                  "sürücünün bildirdiği satır sayısı 1, beklenen 2; geri okuma tam olduğu için kabul edildi (B-153)"});
    EXPECT_EQ(kayit().durum, "yazildi");
}

TEST_F(ZirveYaz, GeriOkumaFarkiGeriAlinir) {
    semayi_onayla();
    z_.ariza.geri_okuma_farki = true;
    auto y = yaz();
    ASSERT_FALSE(y);
    EXPECT_EQ(y.hata(), ZirveYazmaHatasi::fisli(HataTuru::GeriOkuma, "000000001",
                                                "satır 1 borç: beklenen 100.00, okunan 100.01"));
    EXPECT_TRUE(beklemeler_.empty());
    EXPECT_EQ(kayit().durum, "basarisiz");
    EXPECT_EQ(fis_sayisi(), 0u);
    EXPECT_TRUE(z_.yevmiye.empty());
}

// The opposite of a read-back difference: here the commit has succeeded and only the later check
// fails, so the voucher stays. The row becomes "dogrulanamadi", which blocks the key.
TEST_F(ZirveYaz, DogrulanamazsaKayitliKalir) {
    semayi_onayla();
    // Gates: accounts, duplicates, schema (3 connections), the attempt (1); the verification fails.
    z_.ariza.baglanti = zirve::BaglantiHatasi{zirve::BaglantiHatasi::Tur::Ag, "sunucuya ulaşılamadı (sql01:1433): koptu"};
    // The limit is relative, because approving the schema has already used connections. Four more
    // succeed and the fifth, the verification, fails.
    z_.ariza.baglanti_sayisi_sonra = static_cast<int>(z_.istekler().size()) + 4;
    auto y = yaz();
    ASSERT_FALSE(y);
    const std::string not_metni = "geri okunamadı: Zirve'ye erişilemedi: sunucuya ulaşılamadı (sql01:1433): koptu";
    EXPECT_EQ(y.hata(), ZirveYazmaHatasi::fisli(HataTuru::Dogrulanamadi, "000000001", not_metni));
    EXPECT_EQ(kayit().durum, "dogrulanamadi");
    EXPECT_EQ(kayit().not_metni, not_metni);
    EXPECT_EQ(fis_sayisi(), 1u);
    z_.ariza.baglanti.reset();
    // The connection works again, yet both a write and a preview are refused from the journal, so
    // no second voucher can come from a repeated request.
    for (bool onizleme : {false, true}) {
        auto k = yaz(onizleme);
        ASSERT_FALSE(k);
        EXPECT_EQ(k.hata(), ZirveYazmaHatasi::fisli(HataTuru::DogrulanamadiKayitli, "000000001"));
    }
}

// Follows the order of the checks: the write switch, the user's approval, the schema approval,
// then the write login. The first three refuse without leaving a journal row; the missing login is
// noticed only after the row is claimed.
TEST_F(ZirveYaz, AnahtarlarVeOnay) {
    // Writing switched off: refused before the journal; a preview still previews.
    sec_.yazma_acik = false;
    auto y = yaz();
    ASSERT_FALSE(y);
    EXPECT_EQ(y.hata().tur, HataTuru::YazmaKapali);
    EXPECT_TRUE(z_.istekler().empty());
    // A preview needs neither the write switch nor the write login. It lists the unapproved schema
    // as its single finding and does not list the switch.
    auto o = yaz(true);
    ASSERT_TRUE(o);
    const auto& on = std::get<YazimOnizlemesi>(*o);
    EXPECT_FALSE(on.yazilabilir);
    EXPECT_EQ(on.bulgular, std::vector<ZirveYazmaHatasi>{ZirveYazmaHatasi::metinli(HataTuru::SemaOnayiYok, "")});
    EXPECT_TRUE(on.zirve_kapilari_kontrol_edildi);
    EXPECT_EQ(on.donem, "2024-03");

    sec_.yazma_acik = true;
    sec_.onay = false;
    EXPECT_EQ(yaz().hata().tur, HataTuru::OnayYok);
    sec_.onay = true;
    auto s = yaz();
    ASSERT_FALSE(s);
    // A write wraps the gate findings in one error with status 409, where a preview returns them
    // as a list.
    EXPECT_EQ(s.hata(), ZirveYazmaHatasi::kapilar({ZirveYazmaHatasi::metinli(HataTuru::SemaOnayiYok, "")}));
    EXPECT_EQ(hata_durumu(s.hata()), 409);
    EXPECT_EQ(kayit().durum, "");  // no claim

    // No write login: the reply and the journal name the variables, never a password.
    semayi_onayla();
    // The gates use the read login and still pass, so this failure comes after the claim and has
    // to be recorded in the row.
    ayarlar_.yazma.reset();
    auto g = yaz();
    ASSERT_FALSE(g);
    EXPECT_EQ(g.hata(), ZirveYazmaHatasi::metinli(
                            HataTuru::ZirveErisim,
                            "yazma kullanıcısı tanımlı değil (TOLVA_ZIRVE_YAZMA_KULLANICI / TOLVA_ZIRVE_YAZMA_PAROLA)"));
    EXPECT_EQ(kayit().durum, "basarisiz");
    EXPECT_EQ(kayit().not_metni.find("yazar-parola"), std::string::npos);
    EXPECT_EQ(kayit().not_metni, hata_metni(g.hata()));
}

// Plan checks need no Zirve. They gather their findings in one pass, so the user sees four
// problems at once, and any finding here ends the run before the first connection.
TEST_F(ZirveYaz, PlanAsamasi) {
    plan_.belge_id = " ";
    plan_.tarih = "15.03.2024";
    plan_.evrak_no = " ";
    sec_.ozkod = "";
    auto k = yazim_kapilari(ZirveErisimi{z_, ayarlar_}, *kayit_, plan_, sec_);
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{
                              ZirveYazmaHatasi::metinli(HataTuru::Plan, "belge_id yok"),
                              ZirveYazmaHatasi::metinli(HataTuru::Plan, "tarih YYYY-AA-GG olmalı: 15.03.2024"),
                              ZirveYazmaHatasi::yalin(HataTuru::Anahtar), ZirveYazmaHatasi::yalin(HataTuru::Ozkod)}));
    EXPECT_FALSE(k.istek);
    EXPECT_FALSE(k.zirve_kapilari_kontrol_edildi);
    EXPECT_TRUE(z_.istekler().empty());

    // Each case changes a valid plan in one respect. Spaces do not count towards the limits: the
    // first document number has 19 characters but 16 digits and fits, while 17 digits do not; a
    // tax number may have 11 digits but not 12.
    struct Durum { std::function<void(YazimPlani&)> degistir; std::vector<ZirveYazmaHatasi> beklenen; };
    const Durum durumlar[] = {
        {[](YazimPlani& p) { p.evrak_no = "1234 5678 9012 3456"; }, {}},
        {[](YazimPlani& p) { p.evrak_no = "12345678901234567"; }, {ZirveYazmaHatasi::uzun(HataTuru::EvrakUzun, 17, 16)}},
        {[](YazimPlani& p) { p.vkn = "1 2 3 4 5 6 7 8 9 0 1"; }, {}},
        {[](YazimPlani& p) { p.vkn = "123456789012"; }, {ZirveYazmaHatasi::uzun(HataTuru::VknUzun, 12, 11)}},
        {[](YazimPlani& p) {
             // Both added lines are bad, but only the first is reported: 1.005 has three decimals,
             // and conversion of the lines stops there.
             p.satirlar.push_back({"770 01", "1.005", "0", ""});
             p.satirlar.push_back({"", "x", "0", ""});
         },
         {ZirveYazmaHatasi::metinli(HataTuru::Plan, "tutar biçimi geçersiz: 1.005")}},
        {[](YazimPlani& p) { p.satirlar[0].hesap = " .. "; }, {ZirveYazmaHatasi::metinli(HataTuru::Plan, "hesap kodu boş")}},
        {[](YazimPlani& p) { p.satirlar[0].hesap = "07A"; },
         {ZirveYazmaHatasi::metinli(HataTuru::Plan, "hesap kodu geçersiz (07A): hesap kodu biçimi geçersiz")}},
        {[](YazimPlani& p) { p.satirlar[0].alacak = "5.00"; }, {ZirveYazmaHatasi::fis(domain::FisHatasi::IkisiDolu)}},
    };
    plan_.belge_id = "b1";
    plan_.tarih = "2024-3-5";
    sec_.ozkod = "ZRV";
    // plan_ still has the blank document number from above, which would add a finding to every
    // case, so the base plan gets a real one.
    const YazimPlani temel = [&] {
        YazimPlani p = plan_;
        p.evrak_no = "A-1";
        return p;
    }();
    for (const auto& d : durumlar) {
        YazimPlani p = temel;
        d.degistir(p);
        // The schema is not approved in this test, so a valid plan still meets that gate. Its
        // finding is filtered out to leave only those about the plan.
        auto g = yazim_kapilari(ZirveErisimi{z_, ayarlar_}, *kayit_, p, sec_);
        std::vector<ZirveYazmaHatasi> plan_bulgulari;
        for (const auto& b : g.bulgular)
            if (b.tur != HataTuru::SemaOnayiYok) plan_bulgulari.push_back(b);
        EXPECT_EQ(plan_bulgulari, d.beklenen) << (d.beklenen.empty() ? "" : hata_metni(d.beklenen[0]));
        // A valid plan yields a request with the date padded, from 2024-3-5 to 2024-03-05. The
        // request is read only in these cases, as a plan with findings has none.
        if (d.beklenen.empty()) EXPECT_EQ(g.istek->tarih, "2024-03-05");
    }
}

// Takes the gates in turn: accounts, periods, duplicates, schema. Each part clears what the
// previous one set up, so that a single gate speaks at a time.
TEST_F(ZirveYaz, ZirveKapilari) {
    semayi_onayla();
    const ZirveErisimi e{z_, ayarlar_};
    // Accounts: a missing one, a non-posting one; "999" is not looked up and blocks.
    plan_.satirlar = {{"770 01", "100.00", "0", ""}, {"770.01", "50.00", "0", ""}, {"153", "0", "50.00", ""},
                      {"600", "0", "50.00", ""}, {"999", "0", "50.00", ""}};
    plan_.doviz = "USD";
    // The plan balances at 150.00 on each side, so only the accounts and the currency can object.
    // Account 999 and the currency share one blocking finding, separate from the two chart
    // findings.
    auto k = yazim_kapilari(e, *kayit_, plan_, YazimSecenekleri{sec_.ozkod, plan_.doviz});
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{
                              ZirveYazmaHatasi::metinli(HataTuru::HesapYok, "153"),
                              ZirveYazmaHatasi::metinli(HataTuru::HesapDetay, "600"),
                              ZirveYazmaHatasi::engel({EngelKodu::Hesap, EngelKodu::Doviz})}));
    std::size_t hesap_sorgusu = 0;
    for (const auto& [sql, p] : z_.ifadeler())
        if (sql.find("dbo.hesplan WHERE") != std::string::npos) ++hesap_sorgusu;
    // 770 01 and 770.01 are the same account after normalisation and cost one query. With 153 and
    // 600 that makes three, and 999 is stopped before any lookup.
    EXPECT_EQ(hesap_sorgusu, 3u);  // 77001 once, 153, 600

    // Periods: lists not configured, then a filed declaration and a closed month.
    plan_ = YazimPlani{"2024-03-15", "x", {{"100", "10", "0", ""}, {"770 01", "0", "10", ""}}, "10.00", "10.00"};
    plan_.belge_id = "b2";
    plan_.evrak_no = "B-1";
    // An absent list is not an empty one: the gate cannot know whether the month is closed, so it
    // refuses and does not go on to Zirve.
    ayarlar_.edefter_kapali.reset();
    k = yazim_kapilari(e, *kayit_, plan_, sec_);
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{ZirveYazmaHatasi::metinli(
                              HataTuru::DonemKaynak, donem_kaynak_mesaji("e-Defter kapalı ay listesi",
                                                                         "TOLVA_ZIRVE_EDEFTER_KAPALI"))}));
    EXPECT_FALSE(k.zirve_kapilari_kontrol_edildi);
    ayarlar_.edefter_kapali = std::set<std::string>{"2024-03"};
    ayarlar_.beyanname_verilmis = std::set<std::string>{"2024-03"};
    k = yazim_kapilari(e, *kayit_, plan_, sec_);
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{ZirveYazmaHatasi::engel({EngelKodu::EDefter, EngelKodu::Beyanname})}));
    YazimSecenekleri onayli = sec_;
    // The user's consent lifts the filed declaration only; a month closed in the e-ledger stays
    // blocked. The later calls keep this consent because the declaration list is still set.
    onayli.beyanname_onayi = true;
    k = yazim_kapilari(e, *kayit_, plan_, onayli);
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{ZirveYazmaHatasi::engel({EngelKodu::EDefter})}));
    ayarlar_.edefter_kapali = std::set<std::string>{};

    // Duplicates: the same voucher already in Zirve is reported as existing; a changed one is not.
    z_.fisbil.push_back({7, "000000007", "2024-03-15", "", "", "g", 1000, 1000});
    z_.yevmiye.push_back({7, 1, "B", "100", "2024-03-15", "000000007", "", "B-1", "", 1000, std::nullopt});
    z_.yevmiye.push_back({7, 2, "C", "770 01", "2024-03-15", "000000007", "", "B-1", "", std::nullopt, 1000});
    k = yazim_kapilari(e, *kayit_, plan_, onayli);
    // An identical voucher is no error, so there are no findings, but its number is enough to make
    // the plan not writable.
    EXPECT_TRUE(k.bulgular.empty());
    EXPECT_EQ(k.mevcut_fis_no, "000000007");
    EXPECT_FALSE(yazim_sonucu_kur(k, plan_, std::nullopt).yazilabilir);
    // The line now says 10.01 against the plan's 10.00. Same document number with other content is
    // a duplicate error, and no existing number is offered.
    z_.yevmiye[0].borclu = 1001;
    k = yazim_kapilari(e, *kayit_, plan_, onayli);
    EXPECT_EQ(k.bulgular, (std::vector<ZirveYazmaHatasi>{
                              ZirveYazmaHatasi::mukerrer("aynı evrak no farklı içerikle mevcut", "000000007")}));
    EXPECT_FALSE(k.mevcut_fis_no);
    // A plan with a tax number meets the hand-entered voucher too, whose lines carry none.
    plan_.vkn = "1234567890";
    EXPECT_EQ(yazim_kapilari(e, *kayit_, plan_, onayli).bulgular, k.bulgular);
    plan_.vkn.clear();

    // A changed schema stops the write with the differences.
    z_.yevmiye.clear();
    z_.katalog["dbo.fisbil"].kolonlar.push_back({"Yeni", "int", 4, 10, 0, true});
    k = yazim_kapilari(e, *kayit_, plan_, onayli);
    ASSERT_EQ(k.bulgular.size(), 1u);
    EXPECT_EQ(k.bulgular[0].tur, HataTuru::SemaDegisti);
    EXPECT_EQ(k.bulgular[0].farklar.size(), 1u);
}

// The digest is what the journal compares to tell a repeat from another plan. It must therefore
// change with the plan's content and stay equal for the same content.
TEST(ZirveYazIstegi, PlanOzeti) {
    YazimPlani p;
    p.tarih = "2024-03-15";
    p.satirlar = {{"770 01", "100.00", "0.00", "fiş"}};
    const std::string a = istek::plan_ozeti(p);
    EXPECT_EQ(a, istek::plan_ozeti(p));
    EXPECT_EQ(a.size(), 64u);
    // The last case moves text across a border: "0.00" followed by "fiş" and "0.00fiş" followed by
    // nothing would be equal if the fields were simply joined.
    struct Durum { const char* ad; std::function<void(YazimPlani&)> f; };
    const Durum durumlar[] = {
        {"ettn", [](YazimPlani& x) { x.ettn = "e"; }},
        {"doviz", [](YazimPlani& x) { x.doviz = "USD"; }},
        {"fis", [](YazimPlani& x) { x.fis = 1; }},
        {"hesap", [](YazimPlani& x) { x.satirlar[0].hesap = "770 02"; }},
        {"bilinmeyen", [](YazimPlani& x) { x.bilinmeyen_hesap = true; }},
        // Field borders are part of the text: moving a character between fields changes it.
        {"sinir", [](YazimPlani& x) { x.satirlar[0].aciklama = ""; x.satirlar[0].alacak = "0.00fiş"; }},
    };
    for (const auto& d : durumlar) {
        YazimPlani q = p;
        d.f(q);
        EXPECT_NE(istek::plan_ozeti(q), a) << d.ad;
    }
    YazimPlani q = p;
    // Approvals and the server-plan mark are left out of the digest; otherwise a plan approved
    // after its preview would count as a different plan.
    q.onay = q.beyanname_onayi = true;
    q.sunucu_plani = true;
    EXPECT_EQ(istek::plan_ozeti(q), a);
}

}  // namespace
}  // namespace tolva::zirve_yaz

namespace tolva::zirve_yaz {
namespace {

// Upgrades a journal table made without the digest column. Old rows must stay readable with an
// empty digest, and new rows must keep theirs from start to finish.
TEST(ZirveYazimKaydi, EskiTabloyaOzetKolonuEklenir) {
    test::GeciciKlasor k;
    {
        // The inner block ends the raw handle's life before db::ac opens the same file.
        auto ham = test::ham_ac(k.yol() / "ajan.db");
        ASSERT_TRUE(ham);
        ASSERT_TRUE(ham->calistir("create table zirve_yazim (belge_id text primary key, durum text not null, fis_no "
                                  "text not null default '', evrak_no text not null default '', satir_sayisi integer "
                                  "not null default 0, not_metni text not null default '', guncelleme text not null);"
                                        "insert into zirve_yazim values ('b1', 'yazildi', '000000003', 'E', 2, '', 'z')"));
    }
    ASSERT_TRUE(db::ac(k.yol() / "ajan.db"));
    // The second opening finds the column already there and must not try to add it again, which
    // SQLite would refuse as a duplicate.
    ASSERT_TRUE(db::ac(k.yol() / "ajan.db"));
    auto b = db::baglan(k.yol() / "ajan.db");
    ASSERT_TRUE(b);
    KayitBaglantisi kayit(std::move(b).deger());
    auto r = yazim_kaydi_oku(kayit, "b1");
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->plan_ozeti, "");
    ASSERT_TRUE(yazim_kaydi_baslat(kayit, "b2", "E", 1, "oz"));
    EXPECT_EQ((*yazim_kaydi_oku(kayit, "b2"))->plan_ozeti, "oz");
    ASSERT_TRUE(yazim_kaydi_bitir(kayit, "b2", YazimBitisi::Yazildi, "4", ""));
    EXPECT_EQ((*yazim_kaydi_oku(kayit, "b2"))->plan_ozeti, "oz");  // the finish keeps it
}

}  // namespace
}  // namespace tolva::zirve_yaz
