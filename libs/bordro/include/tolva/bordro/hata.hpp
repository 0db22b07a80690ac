#pragma once
// The rule failure of the payroll voucher model. Its text becomes the `mesaj` of the
// `gecersiz` reply; person messages start with the person label.
#include <cstdint>
#include <string>

namespace tolva::bordro {

enum class BordroHatasiTuru : std::uint8_t {
    AyGecersiz,          // "ay geçersiz: {}"
    NegatifTutar,        // "{}: {} tutarı negatif"
    HesapBos,            // "{}: {} için personel kartında hesap kodu boş (BR-020)"
    HesapGecersiz,       // "{}: {} hesap kodu geçersiz: {}"
    SubeYok,             // "{}: şube {} firma şube listesinde yok"
    KesintiHesabiYok,    // "{}: '{}' kesintisinin hesabı bulunamadı (BR-017)"
    GunGecersiz,         // "{}: gün sayıları geçersiz (negatif ya da prim günü sıfır)"
    GunToplamiTutmuyor,  // "{}: gider yeri günleri toplamı {}, prim günü {} (BR-039)"
    MuafiyetGunuAsiyor,  // "{}: 4691 muafiyet günü {} prim gününü {} aşıyor (BR-084)"
    Arge750,             // "{}: 5510 personeli 750 hesabına ({}) yazılamaz (BR-045)"
    DenklemSapiyor,      // "{}: brüt = net + kesintiler denklemi {} kuruş sapıyor (BR-005)"
    KusuratEsigi,        // "şube {}: fiş {} kuruş dengesiz, küsurat eşiği aşıldı (BR-012)"
    KusuratHesabiYok,    // "şube {}: {} kuruş küsurat var ama küsurat hesabı tanımlı değil (BR-012)"
    BolmeGecersiz,       // "bölme girdisi geçersiz: {}"
    TutarTasti,          // "tutar taştı"
};

struct BordroHatasi {
    BordroHatasiTuru tur;
    std::string mesaj;  // the whole text, placeholders filled
    friend bool operator==(const BordroHatasi&, const BordroHatasi&) = default;
};

inline BordroHatasi tutar_tasti() { return {BordroHatasiTuru::TutarTasti, "tutar taştı"}; }

}  // namespace tolva::bordro
