#pragma once
// The approved schema fingerprints in ajan.db: the append-only table `zirve_onayli_iz` (one row
// per approval, the newest row of a firm in force), its own connection opener, the reading of
// approvals with their integrity re-check, the recording of a new approval, and the checks of
// the firm code and the approver's name. Errors are Turkish texts; callers pick the reply.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/parmak_izi.hpp"

namespace tolva::zirve_parmak_izi {

// A fresh connection to ajan.db: WAL, busy time-out 5000 ms, the approval table created.
// "ajan veritabanı açılamadı: {}", "ajan veritabanı ayarlanamadı: {}" or "zirve onaylı iz
// şeması: {}".
Sonuc<db::Baglanti, std::string> ajan_db_ac(const std::filesystem::path& yol);

// The table, its index on (firma, id) and the two triggers that refuse update and delete;
// every statement "if not exists". The store's text on failure.
Sonuc<void, std::string> onay_tablosunu_kur(db::Baglanti& b);

// The key of a firm code in the table: trimmed, upper-cased by the general Unicode mapping.
std::string firma_anahtari(std::string_view firma);

// One stored row verified: the snapshot parsed ("onaylı şema kaydı okunamadı (id {}): {}")
// and its fingerprint equal to `iz` ("onaylı şema kaydı bozuk (id {}): saklanan iz görüntüyle
// uyuşmuyor").
Sonuc<OnayliSemaKaydi, std::string> onayli_kaydi_coz(std::int64_t id, std::string firma, std::string iz,
                                                    std::string_view goruntu, std::string onaylayan,
                                                    std::string zaman);

// The newest verified approval of the firm, none without one; "onaylı şema okunamadı: {}" or
// the verification's text.
Sonuc<std::optional<OnayliSemaKaydi>, std::string> son_onayli_izi_oku(db::Baglanti& b, std::string_view firma);

// One history row: verified, or damaged with the verification's text. A damaged row cannot be
// removed (the table is append-only), so it is listed rather than failing the whole history.
struct GecmisSatiri {
    std::int64_t id = 0;
    std::string iz;
    std::string onaylayan;
    std::string zaman;
    std::optional<OnayliSemaKaydi> kayit;  // none when damaged
    std::string bozukluk;                  // the verification's text when damaged
};

// The newest `sinir` approvals of the firm, newest first, each verified; "onay geçmişi
// hazırlanamadı: {}", "onay geçmişi okunamadı: {}" or "onay geçmişi satırı: {}".
Sonuc<std::vector<GecmisSatiri>, std::string> onay_gecmisi_oku(db::Baglanti& b, std::string_view firma,
                                                              std::int64_t sinir);

struct OnayKaydi {
    std::string iz;
    bool tekrar = false;  // the newest approval already held this fingerprint; nothing stored
};

// Records the approval of the canonical `goruntu` for the firm in one "begin immediate"
// transaction, unless the newest approval verifies and holds the same fingerprint; a damaged
// newest row is left in the history under the new one. Rolled back on any
// failure: "onay işlemi başlatılamadı: {}", the reading's text, "şema görüntüsü yazılamadı:
// {}", "onay kaydı yazılamadı: {}", "onay kaydı tamamlanamadı: {}".
Sonuc<OnayKaydi, std::string> onayi_kaydet(db::Baglanti& b, std::string_view firma, const SemaGoruntusu& goruntu,
                                          std::string_view onaylayan);

namespace uclar {

// Blank, or at most 20 characters each alphanumeric (Unicode), "-" or "_" after trimming.
bool firma_kodu_gecerli(std::string_view firma);
// The trimmed name with its case kept, or the refusal text.
Sonuc<std::string, std::string> onaylayan_dogrula(std::string_view ad);

}  // namespace uclar

}  // namespace tolva::zirve_parmak_izi
