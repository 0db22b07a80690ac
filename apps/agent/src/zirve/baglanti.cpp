/*
 * Turns stored Zirve settings into an open SQL Server connection. The server text is split into
 * host and port, one function makes a single attempt at a given encryption level, and the read
 * connection decides from the kind of failure whether a second attempt is allowed. The remaining
 * overloads supply the agent's factory or the writer's settings and adapt the error type.
 */
#include "zirve/baglanti.hpp"

#include <charconv>

#include "cerceve/kayit.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve {
namespace {

// The whole text must be digits: "1433x" stops early and is refused. Parsing into a wider type
// lets 70000 be seen as too large instead of wrapping to 4464.
std::optional<std::uint16_t> port_oku(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned deger = 0;
    auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), deger);
    if (hata != std::errc() || son != s.data() + s.size() || deger > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(deger);
}

// Without a backslash `find` gives npos, and `substr` then keeps the whole text.
std::string ornekten_once(std::string_view s) {
    return unicode::kirp(s.substr(0, s.find('\\')));
}

BaglantiHatasi girdi_hatasi(const char* mesaj) { return BaglantiHatasi{BaglantiHatasi::Tur::Girdi, mesaj}; }

}  // namespace

SunucuAdresi sunucu_coz(std::string_view sunucu) {
    const std::string t = unicode::kirp(sunucu);
    const std::size_t virgul = t.find(',');
    if (virgul != std::string::npos) {
        if (auto port = port_oku(unicode::kirp(std::string_view(t).substr(virgul + 1))))
            return {ornekten_once(std::string_view(t).substr(0, virgul)), *port};
    }
    return {ornekten_once(t), 1433};
}

BaglantiSonucu baglanti_kur(SqlFabrikasi& fabrika, const ZirveAyar& ayar, Sifreleme seviye,
                            std::chrono::milliseconds sure) {
    BaglantiIstegi istek;
    // The deadline is a fixed moment, so all steps of one attempt share the same time allowance.
    istek.son_an = std::chrono::steady_clock::now() + sure;
    auto adres = sunucu_coz(ayar.sunucu);
    if (adres.host.empty()) return hata(girdi_hatasi("Zirve sunucu adresi boş"));
    if (unicode::kirp(ayar.kullanici).empty()) return hata(girdi_hatasi("Zirve kullanıcısı boş"));
    istek.sunucu = std::move(adres.host);
    istek.port = adres.port;
    // A blank database name leaves the field of the request unset.
    if (!unicode::kirp(ayar.veritabani).empty()) istek.veritabani = ayar.veritabani;
    istek.kullanici = ayar.kullanici;
    istek.parola = ayar.parola;
    istek.seviye = seviye;
    return fabrika.baglan(istek);
}

// Each attempt gets the full `sure`, so with the default a call can block for about 30 seconds.
Sonuc<std::unique_ptr<SqlBaglantisi>, std::string> baglan(SqlFabrikasi& fabrika, const ZirveAyar& ayar,
                                                          std::chrono::milliseconds sure) {
    auto ilk = baglanti_kur(fabrika, ayar, Sifreleme::Kapali, sure);
    if (ilk) return std::move(ilk).deger();
    const BaglantiHatasi& h = ilk.hata();
    // A refused login or a certificate that failed validation is never retried; the attempt
    // without encryption sends the password in the clear, so it needs the explicit switch.
    const bool ikinci = h.tur != BaglantiHatasi::Tur::Sunucu && h.tur != BaglantiHatasi::Tur::Sertifika &&
                        ortam::oku("TOLVA_ZIRVE_SIFRESIZ").value_or("") == "1";
    if (!ikinci) return hata(h.mesaj);
    // The office chose this, but every such attempt is worth a trace: the login is not encrypted.
    ajan::olay().warn("zirve baglantisi sifrelemesiz deneniyor (TOLVA_ZIRVE_SIFRESIZ=1) sunucu={}",
                      sunucu_coz(ayar.sunucu).host);
    auto son = baglanti_kur(fabrika, ayar, Sifreleme::Desteklenmiyor, sure);
    if (son) return std::move(son).deger();
    // When both attempts fail, the caller sees the text of the second one only.
    return hata(std::move(son).hata().mesaj);
}

Sonuc<std::unique_ptr<SqlBaglantisi>, std::string> baglan(ajan::AjanDurumu& durum, const ZirveAyar& ayar) {
    if (!durum.zirve_baglanti) return hata(std::string("Zirve bağlantısı hazır değil"));
    return baglan(*durum.zirve_baglanti, ayar);
}

}  // namespace tolva::zirve

namespace tolva::zirve_yaz::mssql {

// Uses the default deadline and inherits the fallback rule of the read connection.
Sonuc<std::unique_ptr<zirve::SqlBaglantisi>, ZirveYazmaHatasi> baglan(zirve::SqlFabrikasi& fabrika,
                                                                     const YazmaAyarlari& ayarlar) {
    auto b = zirve::baglan(fabrika, baglanti_metinlerini_kopyala(ayarlar));
    if (!b) return hata(ZirveYazmaHatasi::metinli(HataTuru::ZirveErisim, std::move(b).hata()));
    return std::move(b).deger();
}

}  // namespace tolva::zirve_yaz::mssql
