#pragma once
// The error of the integration endpoints, shared with the credential store (which only
// produces the last three kinds). Each kind carries one detail text for its placeholder.
#include <string>
#include <string_view>

namespace tolva::entegrasyon {

enum class EntegrasyonHatasiTuru {
    bilinmeyen_entegrasyon,
    zorunlu_alan_eksik,
    tanimsiz_alan,
    alan_gecersiz,
    korunamadi,
    depo_okunamadi,
    depo_yazilamadi,
};

struct EntegrasyonHatasi {
    EntegrasyonHatasiTuru tur;
    std::string ayrinti;

    // The kind's fixed text with the detail in its placeholder.
    std::string metin() const {
        return std::string(kalip()) + ayrinti;
    }
    // HTTP status of the shared error reply for this kind.
    int http_durumu() const {
        switch (tur) {
            case EntegrasyonHatasiTuru::bilinmeyen_entegrasyon: return 404;
            case EntegrasyonHatasiTuru::zorunlu_alan_eksik:
            case EntegrasyonHatasiTuru::tanimsiz_alan:
            case EntegrasyonHatasiTuru::alan_gecersiz: return 400;
            default: return 500;
        }
    }
    friend bool operator==(const EntegrasyonHatasi&, const EntegrasyonHatasi&) = default;

private:
    // Every text ends in its one placeholder, so the prefix is all that differs.
    std::string_view kalip() const {
        switch (tur) {
            case EntegrasyonHatasiTuru::bilinmeyen_entegrasyon: return "bilinmeyen entegrasyon: ";
            case EntegrasyonHatasiTuru::zorunlu_alan_eksik: return "zorunlu alan eksik: ";
            case EntegrasyonHatasiTuru::tanimsiz_alan: return "bu entegrasyon için tanımsız alan: ";
            case EntegrasyonHatasiTuru::alan_gecersiz: return "alan geçersiz: ";
            case EntegrasyonHatasiTuru::korunamadi: return "kimlik bilgisi korunamadı: ";
            case EntegrasyonHatasiTuru::depo_okunamadi: return "kimlik deposu okunamadı: ";
            case EntegrasyonHatasiTuru::depo_yazilamadi: return "kimlik deposu yazılamadı: ";
        }
        return {};
    }
};

}  // namespace tolva::entegrasyon
