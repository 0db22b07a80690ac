#pragma once
// The ERP send ledger, table erp_gonderim of ajan.db: one row per (ERP, voucher key) with the
// state of its last send and the voucher's position in its document. A voucher goes out again
// only after a failure or after the user has cleared an uncertain send, also when its content
// (and so its key) changed since. Every job opens its own connection and blocks.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
};

struct SahiplenmeSonucu {
    // BaskaIcerikleBasarili: the same voucher was booked under an earlier content.
    enum class Tur : std::uint8_t { Sahiplenildi, ZatenBasarili, Suruyor, Belirsiz, BaskaIcerikleBasarili };
    Tur tur = Tur::Sahiplenildi;
    std::optional<GonderimKaydi> kayit;  // the row, except for Sahiplenildi
    std::int64_t deneme = 0;             // Sahiplenildi: the claim's count, which the result write must match
};

// Errors are texts: "gönderim defteri hatası: {}" for every SQLite failure, and the jobs' own.
Sonuc<db::Baglanti, std::string> defteri_ac(const std::filesystem::path& yol);
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku(db::Baglanti& b, std::string_view sistem, std::string_view anahtar);

Sonuc<SahiplenmeSonucu, std::string> gonderimi_sahiplen_isi(const std::filesystem::path& yol, std::string sistem,
                                                           std::string eski_anahtar, std::string belge_id,
                                                           std::int64_t fis, std::string anahtar);
// Writes the outcome of the send that made claim number `deneme`; a row that was cleared and
// claimed again since (another `deneme`, or no longer "basladi") is left alone and the write is
// "gönderim kaydı bulunamadı".
Sonuc<void, std::string> sonucu_yaz_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                        GonderimDurumu durum, std::string vendor_referans, std::string hata,
                                        std::int64_t deneme);
Sonuc<bool, std::string> belirsizi_temizle_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                               std::string eski_anahtar, std::string belge_id, std::int64_t fis);
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku_isi(const std::filesystem::path& yol, std::string sistem,
                                                             std::string anahtar);

}  // namespace tolva::entegrasyon::defter
