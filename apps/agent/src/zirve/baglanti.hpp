#pragma once
// From the stored Zirve settings to an open SQL Server connection: the server text, the
// deadline, the encryption level and the read connection's one fallback. Each operation opens
// its own connection through the factory held in the agent's state; there is no pool. Every
// call blocks (at most the deadline per attempt): run it on the blocking pool.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cerceve/durum.hpp"
#include "cerceve/sql.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/yazim_kaydi.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve {

using ajan::ZirveAyar;

inline constexpr std::chrono::milliseconds kBaglantiSuresi{15000};

// Host and port of a server text: "sql01,1500" → sql01:1500; "sql01\ZIRVE" → sql01:1433; a part
// after the comma that is no 16-bit number leaves the whole text as the host; the instance
// name is dropped also before a port ("sql01\ZIRVE,1500" → sql01:1500). Trimmed throughout.
struct SunucuAdresi {
    std::string host;
    std::uint16_t port = 1433;
    friend bool operator==(const SunucuAdresi&, const SunucuAdresi&) = default;
};
SunucuAdresi sunucu_coz(std::string_view sunucu);

using BaglantiSonucu = Sonuc<std::unique_ptr<SqlBaglantisi>, BaglantiHatasi>;

// One attempt at the given level under one deadline (`sure`, 15 s unless a test says less):
// "Zirve sunucu adresi boş" and "Zirve kullanıcısı boş" before any network activity, then the
// factory's own texts ("sunucuya ulaşılamadı ({}:{}): {}", "SQL bağlantısı kurulamadı: {}",
// "bağlantı zaman aşımına uğradı").
BaglantiSonucu baglanti_kur(SqlFabrikasi& fabrika, const ZirveAyar& ayar, Sifreleme seviye,
                            std::chrono::milliseconds sure = kBaglantiSuresi);

// The read connection: one attempt at level 0 (which the client carries fully encrypted, with
// the certificate checked); a second one without encryption only when TOLVA_ZIRVE_SIFRESIZ is
// "1" and the first failed for another reason than a server error or a certificate. The
// failure text on failure.
Sonuc<std::unique_ptr<SqlBaglantisi>, std::string> baglan(SqlFabrikasi& fabrika, const ZirveAyar& ayar,
                                                          std::chrono::milliseconds sure = kBaglantiSuresi);

// The read connection through the agent's factory; "Zirve bağlantısı hazır değil" without one.
Sonuc<std::unique_ptr<SqlBaglantisi>, std::string> baglan(ajan::AjanDurumu& durum, const ZirveAyar& ayar);

}  // namespace tolva::zirve

namespace tolva::zirve_yaz::mssql {

// The read connection with the read settings of the writer's record; a failure is
// ZIRVE-ERISIM carrying the text.
Sonuc<std::unique_ptr<zirve::SqlBaglantisi>, ZirveYazmaHatasi> baglan(zirve::SqlFabrikasi& fabrika,
                                                                     const YazmaAyarlari& ayarlar);

}  // namespace tolva::zirve_yaz::mssql
