#pragma once
// Payroll arithmetic: rates in parts per million, progressive income tax, the year's legal
// parameters and the gross-to-net calculation of one employee and month.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::bordro {

using domain::Kurus;

// One income-tax bracket. `ust_sinir` is a cumulative threshold of the year's base, read only
// when `sinirli`; `oran` is per mille (150 is 15 %).
struct VergiDilimi {
    bool sinirli = false;
    Kurus ust_sinir = 0;
    std::int64_t oran = 0;
};

enum class TesvikTuru : std::uint8_t { Yok, Kanun4691, Kanun5746 };
enum class EgitimDuzeyi : std::uint8_t { Doktora, YuksekLisans, Diger };

// The legal parameters of one year; rates in ppm.
struct YilTablosu {
    std::int32_t yil;
    std::array<VergiDilimi, 5> dilimler;
    Kurus sgk_tavani;
    Kurus asgari_ucret;
    std::int64_t isci_sgk_orani;
    std::int64_t isci_issizlik_orani;
    std::int64_t isveren_sgk_orani;
    std::int64_t isveren_issizlik_orani;
    std::int64_t damga_orani;
    std::array<std::int64_t, 3> gv_terkin_orani;       // by TesvikTuru; 5746 is per education below
    std::array<std::int64_t, 3> gv_terkin_5746_orani;  // by EgitimDuzeyi
    std::array<std::int64_t, 3> prim_destek_orani;     // by TesvikTuru
};

// The 2026 table. The minimum wage is exempt from stamp duty and from income tax (through the
// cumulative exemption of `asgari_ucret_istisnasi`), the employer's unemployment share is 2 %
// and the law 4691 support is half the employer share.
extern const YilTablosu kTablo2026;

// tutar × oran / 1 000 000, halves away from zero. "oran taştı" when the product leaves 64
// bits; "tutar negatif olamaz" when the result would be below 0.
Sonuc<Kurus, std::string> oran_uygula(Kurus tutar, std::int64_t oran);

// Progressive tax of a cumulative base: the sum of the per-bracket floors. A base of 0 or less
// gives 0; above the last bounded limit without an open bracket nothing more is taxed.
// "oran taştı" when a bracket's rate times its part leaves 64 bits; "tutar negatif olamaz"
// for a negative total.
Sonuc<Kurus, std::string> dilimli_vergi(std::span<const VergiDilimi> dilimler, Kurus matrah);

// The request of the gross-to-net calculation, texts as typed.
struct BordroGirdisi {
    std::string brut;
    std::optional<std::string> onceki_matrah;
    std::optional<std::string> tesvik;
    std::optional<std::string> egitim;
    std::int64_t ay = 1;  // month of the year, 1-12
};

struct BordroSonucu {
    std::int32_t yil = 0;
    Kurus brut = 0;
    Kurus sgk_matrahi = 0;
    Kurus isci_prim = 0;
    Kurus isci_issizlik = 0;
    Kurus isveren_prim = 0;
    Kurus isveren_issizlik = 0;
    Kurus gelir_vergisi_matrahi = 0;
    Kurus gelir_vergisi = 0;
    Kurus asgari_ucret_istisnasi = 0;
    Kurus odenecek_vergi = 0;
    Kurus damga = 0;
    Kurus net = 0;
    Kurus isveren_maliyeti = 0;
    Kurus gelir_vergisi_terkini = 0;
    Kurus isveren_prim_destegi = 0;
    Kurus tesvik_toplam = 0;
};

// A refused calculation: `ic` marks a failure of the incentive and cost steps (a fault of the
// server's own figures rather than of the request).
struct BordroHesapHatasi {
    bool ic = false;
    std::string mesaj;
    friend bool operator==(const BordroHesapHatasi&, const BordroHesapHatasi&) = default;
};

TesvikTuru tesvik_turu(std::string_view metin);    // "4691"/"arge4691", "5746"/"arge5746", else none
EgitimDuzeyi egitim_duzeyi(std::string_view metin);  // "doktora", "yuksek_lisans"/"yl", else other

// One employee's month. Reads the texts ("brüt tutar okunamadı (ör. 50.000,00)", "önceki
// matrah okunamadı", "ay 1 ile 12 arasında olmalı") and computes every figure.
Sonuc<BordroSonucu, BordroHesapHatasi> bordro_hesapla(const BordroGirdisi& girdi,
                                                      const YilTablosu& tablo = kTablo2026);

}  // namespace tolva::bordro
