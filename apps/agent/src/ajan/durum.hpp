#pragma once
// AjanDurumu: the state that request handlers and background loops share. Every member but
// db_yolu is a shared handle, so copies see the same data.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ajan/kilit.hpp"
#include "db/baglanti.hpp"

namespace tolva::kimlik_deposu {
class KimlikDeposu;
}

namespace tolva::ajan {

// Zirve connection settings; the password is never stored.
struct ZirveAyar {
    std::string sunucu;
    std::string veritabani;
    std::string kullanici;
    std::string parola;
};

// Phone pairing token: six decimal digits, valid 30 minutes, at most 50 uploads.
struct EslesmeJetonu {
    std::string kod;
    std::string bitis;            // RFC 3339 expiry time
    std::uint32_t kalan_yukleme = 50;
    std::uint32_t hatali_deneme = 0;
};

struct EntegrasyonDurumu;  // progress of the e-invoice fetch and the ERP-send switch

struct AjanDurumu {
    std::filesystem::path db_yolu;
    std::shared_ptr<std::atomic<std::uint64_t>> isleniyor = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Kilitli<std::optional<EslesmeJetonu>>> eslesme =
        std::make_shared<Kilitli<std::optional<EslesmeJetonu>>>();
    std::shared_ptr<Kilitli<db::Baglanti>> db = std::make_shared<Kilitli<db::Baglanti>>();
    std::shared_ptr<Kilitli<ZirveAyar>> zirve = std::make_shared<Kilitli<ZirveAyar>>();
    std::shared_ptr<Kilitli<std::optional<std::filesystem::path>>> klasor =
        std::make_shared<Kilitli<std::optional<std::filesystem::path>>>();
    std::shared_ptr<kimlik_deposu::KimlikDeposu> kimlik;
    std::shared_ptr<EntegrasyonDurumu> entegrasyon;
};

}  // namespace tolva::ajan
