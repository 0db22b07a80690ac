/*
 * Runs fixed SELECT statements against Zirve and turns their rows into the records that the
 * duplicate gate and the voucher writer decide on. The general row reader sits at the bottom, the
 * first-row reader narrows it, and the duplicate search and the read-back build on both. The
 * routines keep no state between calls and work on the connection they are handed, so inside a
 * writer's open transaction they also see its uncommitted rows. The last routine opens a
 * connection of its own for a look from outside.
 */
#include "zirve/sorgular.hpp"

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"
#include "zirve/baglanti.hpp"

namespace tolva::zirve_yaz::mssql {
namespace {

using zirve::SqlDeger;

// Only the columns have their spaces removed, so @P1 and @P2 must arrive without any: a stored "AB
// 123" is found by "AB123" but not by "AB 123". DISTINCT folds the lines of one voucher into a
// single row, which lets the caller count vouchers by counting rows.
constexpr std::string_view kMukerrer =
    "SELECT DISTINCT LTRIM(RTRIM(CAST(y.Fisno AS varchar(20)))) FROM dbo.yevmiye y WHERE "
    "REPLACE(ISNULL(y.Evrakno, ''), ' ', '') = @P1 AND (@P2 = '' OR EXISTS (SELECT 1 FROM dbo.yevmiye v "
    "WHERE v.Fisno = y.Fisno AND REPLACE(ISNULL(v.Evrakno, ''), ' ', '') = @P1 AND "
    "REPLACE(ISNULL(v.Vergino, ''), ' ', '') = @P2) OR NOT EXISTS (SELECT 1 FROM dbo.yevmiye w WHERE w.Fisno = "
    "y.Fisno AND REPLACE(ISNULL(w.Vergino, ''), ' ', '') <> ''))";
constexpr std::string_view kEttn =
    "SELECT COUNT(*) FROM ExpressAktarim.Fatura WHERE Ettn = @P1 AND Muhasebelestirildi = 1";
// The read-back picks these columns by position (0 Refno2, 1 Gmkod, 2 Borclu, 3 Alacakli), so a
// change of order here must be made there too.
constexpr std::string_view kSatirlar =
    "SELECT Refno2, Gmkod, Borclu, Alacakli FROM dbo.yevmiye WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = "
    "@P1 ORDER BY Refno2";
constexpr std::string_view kBaslik =
    "SELECT Btop, Atop FROM dbo.fisbil WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = @P1";

}  // namespace

Sonuc<std::vector<zirve::SqlSatiri>, ZirveYazmaHatasi> satirlari_oku(zirve::SqlBaglantisi& b, std::string_view sql,
                                                                    const std::vector<SqlDeger>& parametreler) {
    auto y = b.sorgu(sql, parametreler);
    if (!y) return hata(sql_hatasi(std::move(y).hata().mesaj));
    // A request that returns no result set counts as zero rows, not as a failure.
    if (y->sonuclar.empty()) return std::vector<zirve::SqlSatiri>{};
    return std::move(y->sonuclar.front().satirlar);
}

Sonuc<std::optional<zirve::SqlSatiri>, ZirveYazmaHatasi> ilk_satiri_oku(zirve::SqlBaglantisi& b,
                                                                       std::string_view sql,
                                                                       const std::vector<SqlDeger>& parametreler) {
    auto satirlar = satirlari_oku(b, sql, parametreler);
    if (!satirlar) return hata(std::move(satirlar).hata());
    // No row is a success holding an empty optional; callers therefore test twice, first for the
    // error and then for the row.
    if (satirlar->empty()) return std::optional<zirve::SqlSatiri>{};
    return std::optional<zirve::SqlSatiri>{std::move(satirlar->front())};
}

Sonuc<ZirveMukerrer, ZirveYazmaHatasi> mukerrer_ara(zirve::SqlBaglantisi& b, std::string_view evrak_no,
                                                   std::string_view vkn, std::string_view ettn) {
    auto satirlar = satirlari_oku(b, kMukerrer, {SqlDeger::metin_(std::string(evrak_no)), SqlDeger::metin_(std::string(vkn))});
    if (!satirlar) return hata(std::move(satirlar).hata());
    ZirveMukerrer m;
    // Blank numbers are skipped and do not count towards the two that make a CokFis.
    for (const auto& s : *satirlar)
        if (auto no = metin_sutunu_oku(s, 0); !no.empty()) m.fisler.push_back(std::move(no));
    if (m.fisler.size() >= 2) {
        m.tur = ZirveMukerrer::Tur::CokFis;
        return m;
    }
    if (m.fisler.size() == 1) {
        m.tur = ZirveMukerrer::Tur::TekFis;
        return m;
    }
    // Reached only when no voucher carries the document number, so a number match takes precedence
    // over the ETTN.
    if (unicode::kirp(ettn).empty()) return m;
    auto sayi = ilk_satiri_oku(b, kEttn, {SqlDeger::metin_(std::string(ettn))});
    if (!sayi) return hata(std::move(sayi).hata());
    if (*sayi) {
        auto n = tamsayi_sutunu_oku(**sayi);
        if (n && *n > 0) m.tur = ZirveMukerrer::Tur::EttnMuhasebede;
    }
    return m;
}

Sonuc<GeriOkuma, ZirveYazmaHatasi> fisi_geri_oku(zirve::SqlBaglantisi& b, std::string_view fis_no) {
    const std::vector<SqlDeger> p = {SqlDeger::metin_(std::string(fis_no))};
    auto satirlar = satirlari_oku(b, kSatirlar, p);
    if (!satirlar) return hata(std::move(satirlar).hata());
    GeriOkuma g;
    g.fis_no = std::string(fis_no);
    for (const auto& s : *satirlar) {
        auto refno2 = tamsayi_sutunu_oku(s);
        // An unreadable line fails the whole read instead of being dropped, because a shortened
        // list would look like a voucher with fewer lines.
        if (!refno2) return hata(sql_hatasi("Refno2 okunamadı"));
        auto borc = tutar_sutunu_oku(s, 2);
        if (!borc) return hata(std::move(borc).hata());
        auto alacak = tutar_sutunu_oku(s, 3);
        if (!alacak) return hata(std::move(alacak).hata());
        g.satirlar.push_back({*refno2, kodu_sadelestir(metin_sutunu_oku(s, 1)), *borc, *alacak});
    }
    auto baslik = satirlari_oku(b, kBaslik, p);
    if (!baslik) return hata(std::move(baslik).hata());
    if (baslik->size() > 1)
        return hata(ZirveYazmaHatasi::fisli(HataTuru::GeriOkuma, std::string(fis_no),
                                            fmt::format("fiş başlığı {} kez bulundu", baslik->size())));
    // With no header row the totals stay unset and the read still succeeds; judging that is left
    // to the caller's comparison of totals.
    if (baslik->size() == 1) {
        auto btop = toplam_sutunu_oku(baslik->front(), 0);
        if (!btop) return hata(std::move(btop).hata());
        auto atop = toplam_sutunu_oku(baslik->front(), 1);
        if (!atop) return hata(std::move(atop).hata());
        g.baslik_toplamlari = BaslikToplamlari{*btop, *atop};
    }
    return g;
}

Sonuc<GeriOkuma, ZirveYazmaHatasi> baglanip_geri_oku(zirve::SqlFabrikasi& fabrika, const YazmaAyarlari& ayarlar,
                                                     std::string_view fis_no) {
    // This connection is separate from the one that wrote, so under SQL Server's default isolation
    // it reads committed rows only.
    auto b = baglan(fabrika, ayarlar);
    if (!b) return hata(std::move(b).hata());
    return fisi_geri_oku(**b, fis_no);
}

}  // namespace tolva::zirve_yaz::mssql
