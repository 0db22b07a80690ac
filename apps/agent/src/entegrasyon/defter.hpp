#pragma once
// The ERP send ledger, table erp_gonderim of ajan.db: one row per (ERP, voucher key) with the
// state of its last send and the voucher's position in its document. A voucher goes out again
// only after a failure or after the user has cleared an uncertain send, also when its content
// (and so its key) changed since. The store's schema makes the table; every job opens its own
// connection and blocks.
//
// Rows written before positions were kept have none; their key is the legacy digest, which
// holds the voucher's content but not its position. Such a row of the same document and ERP
// whose key is the legacy key of one voucher of the current plan is that voucher's row, and no
// other voucher's. One whose key is no voucher's (the content changed since) may be any
// voucher's: it stands in the way of every position while it is running or uncertain, and the
// clearing of any position clears it. A booked one is position 0 of a one-voucher document; in
// a document of several vouchers it blocks every position (`SirasizBasarili`) until the user
// clears it as not booked.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon::defter {

enum class GonderimDurumu : std::uint8_t { basladi = 0, basarili = 1, basarisiz = 2, belirsiz = 3 };
std::string_view gonderim_durumu_adi(GonderimDurumu d);

struct GonderimKaydi {
    std::string sistem;
    std::string anahtar;
    std::string belge_id;
    GonderimDurumu durum = GonderimDurumu::basladi;
    std::string vendor_referans;
    std::string hata;
    std::int64_t deneme = 0;
    std::string guncelleme;
    std::optional<std::int64_t> fis;  // none on rows written before positions were kept
};

struct SahiplenmeSonucu {
    // BaskaIcerikleBasarili: the same voucher was booked under an earlier content.
    // SirasizBasarili: a voucher of this document of several was booked by a row without
    // position; which one is not known.
    enum class Tur : std::uint8_t { Sahiplenildi, ZatenBasarili, Suruyor, Belirsiz, BaskaIcerikleBasarili, SirasizBasarili };
    Tur tur = Tur::Sahiplenildi;
    std::optional<GonderimKaydi> kayit;  // the row, except for Sahiplenildi
    std::int64_t deneme = 0;             // Sahiplenildi: the claim's count, which the result write must match
};

// Errors are texts: "gönderim defteri hatası: {}" for every SQLite failure, and the jobs' own.
// A connection of its own through the store's door (db::baglan).
Sonuc<db::Baglanti, std::string> defteri_ac(const std::filesystem::path& yol);
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku(db::Baglanti& b, std::string_view sistem, std::string_view anahtar);

// Claims the send of voucher `fis` of a document whose plan holds one voucher for each of
// `eski_anahtarlar`, the legacy key of each by position ("" for one that has none); `fis` past
// them is "fiş sırası planda yok".
Sonuc<SahiplenmeSonucu, std::string> gonderimi_sahiplen_isi(const std::filesystem::path& yol, std::string sistem,
                                                           std::vector<std::string> eski_anahtarlar,
                                                           std::string belge_id, std::int64_t fis,
                                                           std::string anahtar);
// Writes the outcome of the send that made claim number `deneme`; a row that was cleared and
// claimed again since (another `deneme`, or no longer "basladi") is left alone and the write is
// "gönderim kaydı bulunamadı".
Sonuc<void, std::string> sonucu_yaz_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                        GonderimDurumu durum, std::string vendor_referans, std::string hata,
                                        std::int64_t deneme);
// Marks as failed, once the user has verified the ERP: the uncertain (or stale running) rows of
// the key, of the voucher's legacy key, of the position and of the document's rows without
// position that no voucher of the plan owns, and in a document of several vouchers those of
// the latter that are booked. `eski_anahtarlar` as for the claim. True when a row was changed.
Sonuc<bool, std::string> belirsizi_temizle_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                               std::vector<std::string> eski_anahtarlar, std::string belge_id,
                                               std::int64_t fis);
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku_isi(const std::filesystem::path& yol, std::string sistem,
                                                             std::string anahtar);

}  // namespace tolva::entegrasyon::defter
