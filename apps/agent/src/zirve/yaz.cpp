// The voucher writer: journal, gates, refusals, claim, up to four attempts under the numbering
// lock, the verification on a fresh connection and the journal's final state.
#include "zirve/yaz.hpp"

#include <climits>

#include <fmt/format.h>

#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/degerler.hpp"
#include "zirve/sorgular.hpp"
#include "zirve/yaz_ic.hpp"

namespace tolva::zirve_yaz {
namespace {

using zirve::SqlDeger;

// With XACT_ABORT on, a run-time error in any statement rolls back the whole transaction, so a
// failing line cannot leave its header behind.
constexpr std::string_view kBasla = "SET XACT_ABORT ON; BEGIN TRANSACTION";
// The lock is owned by the transaction and ends with its commit or rollback, so no release call is
// needed. Its name contains the database name, so writers to different databases do not wait for
// each other. It holds back only sessions that ask for the same name, not plain inserts into the
// tables.
constexpr std::string_view kKilit =
    "DECLARE @ad nvarchar(255) = LEFT(CONCAT('ZIRVE_FISNO_', DB_NAME()), 255); DECLARE @r int; EXEC @r = "
    "sp_getapplock @Resource = @ad, @LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = @P1; "
    "SELECT @r";
// TRY_CAST makes a non-numeric Fisno NULL, which MAX ignores. Both tables are searched because
// either may hold the higher number: 41 in fisbil and 43 in yevmiye give 43.
constexpr std::string_view kSonNumara =
    "SELECT MAX(sayi) FROM ( SELECT MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.fisbil UNION ALL SELECT "
    "MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.yevmiye ) AS birlesik";
constexpr std::string_view kFisbilEkle =
    "INSERT INTO dbo.fisbil (Fistar, Fistur, Fisno, Yevno, Sube, Btop, Atop, Nereden, Ekaciklama, Ozkod, "
    "Islemtipi, Eynm, Eynmk, Cmiorbmi, Masrafmerkezi, Onaylimi, Fisekilit, Kayittarihi, fisbil_pid, fis_guid) "
    "VALUES (@P1, '3', @P2, NULL, '', CAST(@P3 AS decimal(19,2)), CAST(@P4 AS decimal(19,2)), 'G', @P5, @P6, 1, "
    "0, 0, 0, '', '', '', GETDATE(), '', CAST(@P7 AS uniqueidentifier))";
// The row is found by the GUID generated for this attempt, not by voucher number, which another
// session could also have used.
constexpr std::string_view kRefno = "SELECT Refno FROM dbo.fisbil WHERE fis_guid = CAST(@P1 AS uniqueidentifier)";
constexpr std::string_view kYevmiyeEkle =
    "INSERT INTO dbo.yevmiye (Refno, Refno2, Tip, Gmkod, Fistar, Fistur, Fisno, Yevno, Aciklama, Borclu, "
    "Alacakli, Islemtipi, Evraktarihi, Evrakno, Belge_Turu, Vergino) VALUES (@P1, @P2, @P3, @P4, @P5, '3', @P6, "
    "NULL, @P7, CAST(@P8 AS decimal(19,2)), CAST(@P9 AS decimal(19,2)), 1, @P10, @P11, 8, @P12)";
// Counts headers with the same number other than the one just inserted; anything above zero is a
// collision.
constexpr std::string_view kTekillik =
    "SELECT COUNT(*) FROM dbo.fisbil WHERE LTRIM(RTRIM(ISNULL(Fisno, ''))) = @P1 AND Refno <> @P2";
constexpr std::string_view kCommit = "COMMIT TRANSACTION";
// The test matters because XACT_ABORT may already have ended the transaction, and a ROLLBACK
// without one raises an error.
constexpr std::string_view kGeriAl = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";

constexpr int kDenemeSayisi = 4;
constexpr std::int32_t kKilitSuresiMs = 15000;

// A committed attempt: the number, the line count the server reported, the warnings.
struct Yazilan {
    std::string fis_no;
    std::vector<std::string> uyarilar;
};

// Everything of one attempt between the connection and the commit (steps 3 to 12).
Sonuc<Yazilan, ZirveYazmaHatasi> islem_icinde(zirve::SqlBaglantisi& b, const YazimIstegi& istek) {
    // An error returned after this point and before the commit leaves the transaction as it is;
    // the attempt loop sends the rollback.
    if (auto y = b.toplu(kBasla); !y) return hata(sql_hatasi(y.hata().mesaj));

    auto kilit = mssql::ilk_satiri_oku(b, kKilit, {SqlDeger::int32(kKilitSuresiMs)});
    if (!kilit) return hata(std::move(kilit).hata());
    const auto sonuc = *kilit ? mssql::tamsayi_sutunu_oku(**kilit) : std::nullopt;
    if (!sonuc) return hata(ZirveYazmaHatasi::metinli(HataTuru::FisnoKilit, "sp_getapplock sonucu okunamadı"));
    // sp_getapplock returns 0 when the lock is granted at once and 1 when it is granted after a
    // wait; negative values mean it was not obtained, for example on timeout.
    if (*sonuc != 0 && *sonuc != 1)
        return hata(ZirveYazmaHatasi::metinli(HataTuru::FisnoKilit, fmt::format("sp_getapplock={}", *sonuc)));

    // The maximum must be read after the lock is held, otherwise two writers could take the same
    // next number.
    auto son = mssql::ilk_satiri_oku(b, kSonNumara, {});
    if (!son) return hata(std::move(son).hata());
    const auto enbuyuk = *son ? mssql::tamsayi_sutunu_oku(**son) : std::nullopt;
    // Adding 1 to INT64_MAX would be signed overflow, which is undefined behaviour.
    if (enbuyuk && *enbuyuk == INT64_MAX) return hata(sql_hatasi("fiş no taştı"));
    // A maximum of 43 gives "000000044", and without a maximum the first number is "000000001".
    // Nine is the minimum width: 999999999 is followed by a ten-digit number.
    const std::string fis_no = fmt::format("{:09}", enbuyuk ? *enbuyuk + 1 : 1);

    // The gates searched for duplicates before the lock was taken, and another writer may have
    // committed the same document since, so the search is repeated here.
    auto m = mssql::mukerrer_ara(b, istek.evrak_no, istek.vkn, istek.ettn);
    if (!m) return hata(std::move(m).hata());
    using T = mssql::ZirveMukerrer::Tur;
    if (m->tur == T::TekFis) return hata(ZirveYazmaHatasi::mukerrer("kilit altında aynı evrak no bulundu", m->fisler.front()));
    if (m->tur == T::CokFis) return hata(ZirveYazmaHatasi::mukerrer("aynı evrak no birden çok fişte", m->fisler.front()));
    if (m->tur == T::EttnMuhasebede) return hata(ZirveYazmaHatasi::mukerrer("ETTN Zirve'de muhasebeleşmiş", std::nullopt));

    const std::string guid = ozet::uuid_v4();
    auto baslik = b.sorgu(kFisbilEkle, {SqlDeger::tarih(istek.tarih), SqlDeger::metin_(fis_no),
                                        SqlDeger::metin_(kurus_yaz(istek.borc_toplam)),
                                        SqlDeger::metin_(kurus_yaz(istek.alacak_toplam)), SqlDeger::metin_(istek.aciklama),
                                        SqlDeger::metin_(istek.ozkod), SqlDeger::metin_(guid)});
    if (!baslik) return hata(sql_hatasi(baslik.hata().mesaj));
    if (baslik->etkilenen < 1) return hata(sql_hatasi("fisbil satırı eklenmedi"));

    auto refno_satiri = mssql::ilk_satiri_oku(b, kRefno, {SqlDeger::metin_(guid)});
    if (!refno_satiri) return hata(std::move(refno_satiri).hata());
    const auto refno = *refno_satiri ? mssql::tamsayi_sutunu_oku(**refno_satiri) : std::nullopt;
    if (!refno) return hata(sql_hatasi("fis_guid ile Refno geri okunamadı"));

    // Adds up what the driver reports for the line inserts. It only feeds the error text and a
    // warning; the read-back decides whether the lines are there.
    std::int64_t bildirilen = 0;
    for (std::size_t i = 0; i < istek.satirlar.size(); ++i) {
        const YazimSatiri& s = istek.satirlar[i];
        // A side without an amount is stored as NULL, not as zero. A line with a debit of 12050
        // kuruş and no credit goes out as "B" with the debit filled in and the credit NULL.
        auto tutar = [](Kurus k) { return k > 0 ? SqlDeger::metin_(kurus_yaz(k)) : SqlDeger::null(zirve::SqlTuru::Metin); };
        // Refno2 counts from 1 in plan order, and the read-back sorts by it, so planned and stored
        // lines can be compared in sequence. Lines that are not `cari` get an empty tax number,
        // which the duplicate search treats as none.
        auto y = b.sorgu(kYevmiyeEkle,
                         {SqlDeger::int64(*refno), SqlDeger::int32(static_cast<std::int32_t>(i + 1)),
                          SqlDeger::metin_(s.borc > 0 ? "B" : "C"), SqlDeger::metin_(s.hesap), SqlDeger::tarih(istek.tarih),
                          SqlDeger::metin_(fis_no), SqlDeger::metin_(s.aciklama), tutar(s.borc), tutar(s.alacak),
                          SqlDeger::tarih(istek.tarih), SqlDeger::metin_(istek.evrak_no),
                          SqlDeger::metin_(s.cari ? istek.vkn : std::string())});
        if (!y) return hata(sql_hatasi(y.hata().mesaj));
        if (y->etkilenen > 0) bildirilen += y->etkilenen;
    }

    // The lock does not stop a program that never asks for it, so uniqueness is checked again
    // after the insert. A collision is one of the two failures that lead to another attempt with a
    // newly read number.
    auto tek = mssql::ilk_satiri_oku(b, kTekillik, {SqlDeger::metin_(fis_no), SqlDeger::int64(*refno)});
    if (!tek) return hata(std::move(tek).hata());
    if (*tek) {
        const auto n = mssql::tamsayi_sutunu_oku(**tek);
        if (n && *n > 0) return hata(ZirveYazmaHatasi::metinli(HataTuru::FisnoCakisma, fis_no));
    }

    // Reads the voucher inside the still open transaction, so any difference found here can be
    // undone by the rollback.
    auto okunan = mssql::fisi_geri_oku(b, fis_no);
    if (!okunan) return hata(std::move(okunan).hata());
    const std::size_t planlanan = istek.satirlar.size();
    // The count is compared first, so missing or extra lines are reported as such, together with
    // the number the driver claimed.
    if (okunan->satirlar.size() != planlanan)
        return hata(ZirveYazmaHatasi::satir_sayisi(planlanan, okunan->satirlar.size(), static_cast<std::size_t>(bildirilen)));
    // An empty `fark` means a match; the header totals are looked at only once the lines agree.
    auto fark = satirlari_karsilastir(ic::planlanan_satirlar(istek), okunan->satirlar);
    if (!fark) fark = baslik_toplamlarini_denetle(istek.borc_toplam, istek.alacak_toplam, okunan->baslik_toplamlari);
    if (fark) return hata(ZirveYazmaHatasi::fisli(HataTuru::GeriOkuma, fis_no, *fark));

    Yazilan yazilan{fis_no, {}};
    if (bildirilen != static_cast<std::int64_t>(planlanan))
        yazilan.uyarilar.push_back(fmt::format(
            "sürücünün bildirdiği satır sayısı {}, beklenen {}; geri okuma tam olduğu için kabul edildi (B-153)",
            bildirilen, planlanan));

    // When the commit call fails, the server may have committed and only the reply been lost. The
    // outcome is unknown, so it gets its own error kind, which the attempt loop neither rolls back
    // nor repeats.
    if (auto c = b.toplu(kCommit); !c)
        return hata(ZirveYazmaHatasi::fisli(HataTuru::CommitBelirsiz, fis_no, c.hata().mesaj));
    return yazilan;
}

struct Deneme {
    Sonuc<Yazilan, ZirveYazmaHatasi> sonuc;
    // Counts from 1 and ends up as `deneme` in the result of a successful write.
    int sira;
};

// Attempts 1 to 4.
Deneme denemeler(const ZirveErisimi& z, const YazimIstegi& istek, const Uyuyucu& uyu) {
    // The loop has no end condition of its own; the test against kDenemeSayisi below returns on
    // the fourth attempt at the latest.
    for (int sira = 1;; ++sira) {
        // The write login is optional and is dereferenced just below, so this test has to come
        // first.
        if (!z.ayarlar.yazma)
            return {hata(ZirveYazmaHatasi::metinli(
                        HataTuru::ZirveErisim,
                        // The names of the variables, never their values: the text reaches replies and the journal.
                        "yazma kullanıcısı tanımlı değil (TOLVA_ZIRVE_YAZMA_KULLANICI / TOLVA_ZIRVE_YAZMA_PAROLA)")),
                    sira};
        // Each attempt opens its own connection. Encryption is mandatory with no fallback to plain
        // text, and a failure to connect ends the attempts at once.
        auto b = zirve::baglanti_kur(z.fabrika, *z.ayarlar.yazma, zirve::Sifreleme::Zorunlu);
        if (!b)
            return {hata(ZirveYazmaHatasi::metinli(
                        HataTuru::ZirveErisim,
                        fmt::format("Zirve yazma bağlantısı şifreli kurulamadı (şifreleme zorunlu; sunucu desteklemiyorsa "
                                    "yazma reddedilir): {}",
                                    b.hata().mesaj))),
                    sira};
        auto s = islem_icinde(**b, istek);
        // After a success there is nothing to undo, and after an uncertain commit another attempt
        // could write the voucher twice.
        if (s || s.hata().tur == HataTuru::CommitBelirsiz) return {std::move(s), sira};
        (void)(*b)->toplu(kGeriAl);
        // The connection is given up before the pause, so it is not held while waiting and the
        // next attempt starts on a new one.
        b->reset();
        // Only a lock that was not obtained and a number collision come from competing writers and
        // may pass with time. Every other failure, duplicates included, is returned straight away.
        const bool yeniden = s.hata().tur == HataTuru::FisnoKilit || s.hata().tur == HataTuru::FisnoCakisma;
        if (!yeniden || sira == kDenemeSayisi) return {std::move(s), sira};
        const auto rastgele = static_cast<unsigned char>(ozet::rastgele_bayt(1)[0]);
        // The pause grows by 80 ms per attempt plus a random 0 to 255 ms: 80 to 335 ms after the
        // first, 240 to 495 ms after the third. The random part keeps writers that collided from
        // meeting again in step.
        uyu(std::chrono::milliseconds(sira * 80 + rastgele));
    }
}

// The document of the key must still be in the store.
Sonuc<void, ZirveYazmaHatasi> belge_denetle(KayitBaglantisi& kayit, std::string_view anahtar) {
    // A key such as "42#1" stands for the document "42", so every voucher of one document is
    // checked against the same row.
    const std::string id = ic::belge_kimligi(anahtar);
    // `t` holds the store's lock and must live as long as `b` and the statement prepared on it.
    auto t = yazim_kaydi_kilitle(kayit);
    if (!t) return std::move(t).hata();
    db::Baglanti& b = **t;
    auto var = ic::belge_tablosu_var(b);
    if (!var) return sqlite_hatasindan(var.hata());
    // A store without the document table has nothing to check against, so the key is accepted.
    if (!*var) return Tamam{};
    auto k = b.hazirla("select 1 from belge where id = ?1");
    if (!k) return sqlite_hatasindan(k.hata());
    k->bagla(1, id);
    auto satir = k->adim();
    if (!satir) return sqlite_hatasindan(satir.hata());
    if (!*satir) return ZirveYazmaHatasi::metinli(HataTuru::Plan, fmt::format("belge bulunamadı: {}", anahtar));
    return Tamam{};
}

// The answer a journal row gives before any gate, none when the gates are to run: "yazildi"
// for this plan repeats its voucher, for another plan is refused; "dogrulanamadi" is refused
// until a person has checked Zirve.
std::optional<Sonuc<YazimCiktisi, ZirveYazmaHatasi>> kayittan_yanit(const std::optional<YazimKaydi>& r,
                                                                   const YazimPlani& plan, std::string_view plan_ozeti,
                                                                   bool onizleme) {
    using Yanit = Sonuc<YazimCiktisi, ZirveYazmaHatasi>;
    // Takes the row already read and touches neither the store nor Zirve, so it can be asked again
    // when finishing a row fails.
    if (r && r->durum == "yazildi") {
        // Only the plan that was written is answered from the journal: after an undo a changed
        // plan would otherwise be marked transferred while Zirve keeps the old voucher.
        if (!r->plan_ozeti.empty() && r->plan_ozeti == plan_ozeti) {
            // The gates have not run, so an empty gate result is passed in; the recorded voucher
            // number makes the preview not writable.
            if (onizleme) return Yanit(YazimCiktisi(yazim_sonucu_kur(KapiSonucu{}, plan, r->fis_no)));
            // `tekrar` is true and the attempt count is 0, because this call wrote nothing.
            return Yanit(YazimCiktisi(
                YazimSonucu{r->fis_no, static_cast<std::int64_t>(plan.satirlar.size()), true, false, {}, 0}));
        }
        // A row without a digest also lands here, since it cannot be shown to belong to this plan.
        // A write gets the refusal as an error, a preview as a finding next to the voucher number.
        auto red = ZirveYazmaHatasi::mukerrer(std::string(kBaskaPlanla), r->fis_no);
        if (!onizleme) return Yanit(hata(std::move(red)));
        KapiSonucu k;
        k.bulgular.push_back(std::move(red));
        return Yanit(YazimCiktisi(yazim_sonucu_kur(k, plan, r->fis_no)));
    }
    // Previews are refused here too, unlike in the case above.
    if (r && r->durum == "dogrulanamadi")
        return Yanit(hata(ZirveYazmaHatasi::fisli(HataTuru::DogrulanamadiKayitli, r->fis_no)));
    // Without a row, or with one in another state, the gates decide.
    return std::nullopt;
}

}  // namespace


// Refusals that need no connection come first, then the reading gates, then the journal claim, and
// only then the insert. Errors before the claim leave both Zirve and the journal row unchanged;
// errors after the commit carry the voucher number, because the voucher exists by then.
Sonuc<YazimCiktisi, ZirveYazmaHatasi> zirveye_yaz(const ZirveErisimi& z, KayitBaglantisi& kayit, const YazimPlani& plan,
                                                   std::string_view plan_ozeti, const YazimSecenekleri& sec,
                                                   const Uyuyucu& uyu) {
    // A preview needs neither the write switch nor the approval; a write is refused here before
    // the journal or Zirve is read.
    if (!sec.onizleme) {
        if (!sec.yazma_acik) return hata(ZirveYazmaHatasi::yalin(HataTuru::YazmaKapali));
        if (!sec.onay) return hata(ZirveYazmaHatasi::yalin(HataTuru::OnayYok));
    }
    const std::string anahtar = unicode::kirp(plan.belge_id);
    // An empty key has no journal row to look up.
    if (!anahtar.empty()) {
        auto kayit_satiri = yazim_kaydi_oku(kayit, anahtar);
        if (!kayit_satiri) return hata(std::move(kayit_satiri).hata());
        if (auto yanit = kayittan_yanit(*kayit_satiri, plan, plan_ozeti, sec.onizleme)) return std::move(*yanit);
    }

    KapiSonucu kapilar = yazim_kapilari(z, kayit, plan, sec);
    if (sec.onizleme) return YazimCiktisi(yazim_sonucu_kur(kapilar, plan, std::nullopt));
    if (!kapilar.bulgular.empty()) return hata(ZirveYazmaHatasi::kapilar(std::move(kapilar.bulgular)));
    // An empty list of findings is not enough: a Zirve gate that did not run to its end has found
    // nothing either.
    if (!kapilar.zirve_kapilari_kontrol_edildi)
        return hata(ZirveYazmaHatasi::kapilar(
            {ZirveYazmaHatasi::metinli(HataTuru::ZirveErisim, "Zirve kapıları tamamlanamadı")}));
    if (!kapilar.istek) return hata(ZirveYazmaHatasi::metinli(HataTuru::Plan, "yazım isteği kurulamadı"));
    const YazimIstegi& istek = *kapilar.istek;
    const auto satir_sayisi = static_cast<std::int64_t>(istek.satirlar.size());

    // Checked after the gates and just before the claim, since the document may have been deleted
    // while they were reading Zirve.
    if (auto d = belge_denetle(kayit, anahtar); !d) return hata(std::move(d).hata());

    // The gates found an identical voucher, for example one left by a commit whose reply was lost.
    // Nothing is inserted; the journal row is claimed and closed with that number, and the result
    // says `kurtarildi` with 0 attempts.
    if (kapilar.mevcut_fis_no) {
        if (auto s = yazim_kaydi_baslat(kayit, anahtar, istek.evrak_no, satir_sayisi, plan_ozeti); !s)
            return hata(std::move(s).hata());
        if (auto s = yazim_kaydi_bitir(kayit, anahtar, YazimBitisi::Yazildi, *kapilar.mevcut_fis_no,
                                       "evrak no ile mevcut fiş bulundu");
            !s) {
            // Another request finished the row after the entry check: its state answers, as it
            // would have there. Otherwise the voucher is in Zirve and the journal lacks it.
            auto r = yazim_kaydi_oku(kayit, anahtar);
            // If this second read fails, the failure to finish the row is what gets reported.
            if (r)
                if (auto yanit = kayittan_yanit(*r, plan, plan_ozeti, false)) return std::move(*yanit);
            return hata(ZirveYazmaHatasi::fisli(HataTuru::YazildiKayitYok, *kapilar.mevcut_fis_no, hata_metni(s.hata())));
        }
        return YazimCiktisi(YazimSonucu{*kapilar.mevcut_fis_no, satir_sayisi, false, true, {}, 0});
    }

    // The claim is stored before Zirve is touched, so a process that dies while writing leaves a
    // row behind; if the claim fails, nothing is written.
    if (auto s = yazim_kaydi_baslat(kayit, anahtar, istek.evrak_no, satir_sayisi, plan_ozeti); !s)
        return hata(std::move(s).hata());
    auto deneme = denemeler(z, istek, uyu);
    if (!deneme.sonuc) {
        // After an uncertain commit the row stays claimed, because marking it failed would say
        // that no voucher exists. In the other cases the result of the marking is ignored so that
        // the write error reaches the caller.
        if (deneme.sonuc.hata().tur != HataTuru::CommitBelirsiz)
            (void)yazim_kaydi_basarisiz(kayit, anahtar, hata_metni(deneme.sonuc.hata()));
        return hata(std::move(deneme.sonuc).hata());
    }
    Yazilan& yazilan = *deneme.sonuc;

    // Verified once more on a fresh connection: what another session sees is what counts.
    std::string not_metni;
    // The voucher is committed by now and cannot be rolled back, so a difference found here is
    // recorded and reported, not undone.
    auto okunan = mssql::baglanip_geri_oku(z.fabrika, z.ayarlar, yazilan.fis_no);
    if (!okunan) {
        not_metni = fmt::format("geri okunamadı: {}", hata_metni(okunan.hata()));
    } else {
        auto fark = satirlari_karsilastir(ic::planlanan_satirlar(istek), okunan->satirlar);
        if (!fark) fark = baslik_toplamlarini_denetle(istek.borc_toplam, istek.alacak_toplam, okunan->baslik_toplamlari);
        if (fark) not_metni = *fark;
    }
    if (okunan && not_metni.empty()) {
        // If the journal cannot be closed, the error still names the voucher, which by now is in
        // Zirve.
        if (auto s = yazim_kaydi_bitir(kayit, anahtar, YazimBitisi::Yazildi, yazilan.fis_no, ""); !s)
            return hata(ZirveYazmaHatasi::fisli(HataTuru::YazildiKayitYok, yazilan.fis_no, hata_metni(s.hata())));
        return YazimCiktisi(YazimSonucu{yazilan.fis_no, satir_sayisi, false, false, std::move(yazilan.uyarilar), deneme.sira});
    }
    // This state makes later calls for the same key stop at the journal, so a voucher in doubt is
    // not written a second time.
    if (auto s = yazim_kaydi_bitir(kayit, anahtar, YazimBitisi::Dogrulanamadi, yazilan.fis_no, not_metni); !s)
        return hata(ZirveYazmaHatasi::fisli(HataTuru::YazildiKayitYok, yazilan.fis_no,
                                            fmt::format("{}; {}", not_metni, hata_metni(s.hata()))));
    // An error is returned although the voucher was committed; it carries the number and the
    // difference so that someone can look it up in Zirve.
    return hata(ZirveYazmaHatasi::fisli(HataTuru::Dogrulanamadi, yazilan.fis_no, not_metni));
}

}  // namespace tolva::zirve_yaz
