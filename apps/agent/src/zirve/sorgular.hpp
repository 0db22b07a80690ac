#pragma once
// The query routines the gates and the writer talk to Zirve with: parameterised queries, the
// duplicate search and the read-back of a voucher. Fixed SQL texts; values travel only as
// parameters. Every failure is a ZirveYazmaHatasi; nothing here retries or changes Zirve.
// They block on the connection: run them on the blocking pool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/sql.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/degerler.hpp"
#include "zirve/yazim_kaydi.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_yaz::mssql {

// Every row of the first result of one parameterised request (@P1, @P2, ...); ZIRVE-SQL with
// the client's text on failure.
Sonuc<std::vector<zirve::SqlSatiri>, ZirveYazmaHatasi> satirlari_oku(zirve::SqlBaglantisi& b, std::string_view sql,
                                                                    const std::vector<zirve::SqlDeger>& parametreler);
// The first row of the first result, or none.
Sonuc<std::optional<zirve::SqlSatiri>, ZirveYazmaHatasi> ilk_satiri_oku(
    zirve::SqlBaglantisi& b, std::string_view sql, const std::vector<zirve::SqlDeger>& parametreler);

// Outcome of the duplicate search.
struct ZirveMukerrer {
    enum class Tur : std::uint8_t { Yok, TekFis, CokFis, EttnMuhasebede };
    Tur tur = Tur::Yok;
    std::vector<std::string> fisler;  // TekFis: one number; CokFis: in the server's order
    friend bool operator==(const ZirveMukerrer&, const ZirveMukerrer&) = default;
};

// Vouchers of dbo.yevmiye carrying the document number (spaces inside Evrakno and Vergino
// ignored). A tax number narrows the match to vouchers where a line carries it or no line
// carries any tax number: the writer puts it only on 120/320 lines, so a voucher without
// them must still be found. An empty tax number matches on the number alone. With none,
// whether the ETTN (not trimmed; a blank one is not looked up) is posted in
// ExpressAktarim.Fatura.
Sonuc<ZirveMukerrer, ZirveYazmaHatasi> mukerrer_ara(zirve::SqlBaglantisi& b, std::string_view evrak_no,
                                                   std::string_view vkn, std::string_view ettn);

// The voucher's lines (Refno2 order) and header totals; GERI-OKUMA "fiş başlığı {} kez
// bulundu" when dbo.fisbil holds the number more than once.
Sonuc<GeriOkuma, ZirveYazmaHatasi> fisi_geri_oku(zirve::SqlBaglantisi& b, std::string_view fis_no);

// The same on a read connection of its own (ZIRVE-ERISIM when it cannot be opened).
Sonuc<GeriOkuma, ZirveYazmaHatasi> baglanip_geri_oku(zirve::SqlFabrikasi& fabrika, const YazmaAyarlari& ayarlar,
                                                     std::string_view fis_no);

}  // namespace tolva::zirve_yaz::mssql
