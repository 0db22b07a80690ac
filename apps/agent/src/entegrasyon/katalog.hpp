#pragma once
// The static catalogue of the integrations the agent knows, with the live state of their
// credentials, the protection, the ERP send switch and the fetch progress.
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"

namespace tolva::entegrasyon {

struct EntegrasyonTanimi {
    std::string_view kod;
    std::string_view ad;
    std::string_view durum;
    std::string_view gereken_girdi;
    std::string_view aciklama;
    std::optional<std::string_view> kimlik_alani;
    bool canli_dogrulandi = false;
};

inline constexpr std::string_view kMasakNotu =
    "MASAK şüpheli işlem bildirimi yalnız yükümlü mali müşavirin kendi MASAK Online hesabından, kendi kararıyla "
    "gönderilir. TOLVA bildirim göndermez; yalnız bulguları listeler ve 'TASLAK - gonderilmedi' başlıklı bir "
    "taslak dosyası üretir.";

std::span<const EntegrasyonTanimi> katalog();
std::string_view durum_etiketi(std::string_view durum);
// The whole reply of GET /api/entegrasyon (keys sorted). Reads the credential file once per
// row that has a credential key; a read failure shows in that row's `kimlik.hata`.
nlohmann::json katalog_json(const ajan::AjanDurumu& durum);

}  // namespace tolva::entegrasyon
