#pragma once
// Reading the watched part of Zirve's schema from SQL Server's catalogue into a canonical
// snapshot: at most 17 statements on one read connection, each through the read-only guard.
// Blocks on the connection: run it on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/sql.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/parmak_izi.hpp"
#include "zirve/yazim_kaydi.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_parmak_izi::sorgu {

using zirve_yaz::ZirveYazmaHatasi;

// A 32-bit integer column (0-based index): ZIRVE-SQL "şema satırında {}. sütun boş geldi" for
// NULL, "şema okunamadı: {}" for any other type or a missing column.
Sonuc<std::int32_t, ZirveYazmaHatasi> tamsayi_sutunu(const zirve::SqlSatiri& satir, std::size_t kolon);
// A text column trimmed; NULL, a missing column or a value that is not text gives "".
std::string metin_sutunu(const zirve::SqlSatiri& satir, std::size_t kolon);

// One catalogue statement through the read-only guard (a refusal is ZIRVE-SQL "şema sorgusu
// salt okuma kapısından geçmedi: {}"), with its one text parameter as @P1 or as a plain batch
// without one; every row of its first result, or ZIRVE-SQL "şema okunamadı: {}".
Sonuc<std::vector<zirve::SqlSatiri>, ZirveYazmaHatasi> salt_okunur_calistir(zirve::SqlBaglantisi& b,
                                                                           std::string_view sql,
                                                                           std::optional<std::string> parametre);

// The digest of a trigger definition: SHA-256 (hex) of the definition with comments and
// brackets removed, code outside string literals lower-cased and its spacing, "dbo.", AFTER
// for FOR and WITH EXECUTE AS CALLER evened out; "sifreli-" and the trimmed modification time
// when there is no definition.
std::string tanim_ozeti(const std::optional<std::string>& tanim, std::string_view degisme);

// The live snapshot in canonical form, read with the read settings of `ayarlar`; ZIRVE-ERISIM
// when the connection fails, ZIRVE-SQL for a failed statement or value. A watched table that
// is not there is recorded empty. No partial snapshot.
Sonuc<SemaGoruntusu, ZirveYazmaHatasi> sema_goruntusu_al(zirve::SqlFabrikasi& fabrika,
                                                         const zirve_yaz::YazmaAyarlari& ayarlar);

}  // namespace tolva::zirve_parmak_izi::sorgu
