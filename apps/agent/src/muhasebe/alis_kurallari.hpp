#pragma once
// Purchase-document rules: for one purchase e-invoice that the document pipeline has just
// stored, decide whether a special rule family applies (foreign currency; income-tax
// withholding; taxes other than VAT), and if so write the document's planned voucher lines
// and hand back the status and summary the document gets.
//
// Each family is switched on per firm (`doviz_kurali`, `vergi_kurali`). A family either
// plans the voucher (rule ids K-025, K-025/K-054, K-021..., K-043 in belge_satir.kural) or
// refuses with "Kontrol gerekli" and a reason, writing nothing. The writes of one run form
// one transaction, so a store failure leaves the document as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/fatura.hpp"
#include "tolva/domain/doviz.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

using domain::Kurus;

// The status and summary a family gives the document; `durum` is "Hazır" or "Kontrol gerekli".
struct KuralKarari {
    db::BelgeDurumu durum = db::BelgeDurumu::KontrolGerekli;
    std::string metin;
    friend bool operator==(const KuralKarari&, const KuralKarari&) = default;
};

// KararYok: no family applied and nothing was planned; Karar: a family applied (planned or
// refused); Hata: a store read or write failed (the store's text), nothing was changed.
class AlisKuralSonucu {
public:
    enum class Tur : std::uint8_t { KararYok, Karar, Hata };

    static AlisKuralSonucu KararYok() { return AlisKuralSonucu(Tur::KararYok, {}, {}); }
    static AlisKuralSonucu Karar(KuralKarari k) { return AlisKuralSonucu(Tur::Karar, std::move(k), {}); }
    static AlisKuralSonucu Hata(std::string metin) { return AlisKuralSonucu(Tur::Hata, {}, std::move(metin)); }

    Tur tur() const { return tur_; }
    // Valid only for `Karar`, respectively `Hata`.
    const KuralKarari& karar() const { return karar_; }
    const std::string& hata() const { return hata_; }

    friend bool operator==(const AlisKuralSonucu&, const AlisKuralSonucu&) = default;

private:
    AlisKuralSonucu(Tur t, KuralKarari k, std::string h) : tur_(t), karar_(std::move(k)), hata_(std::move(h)) {}
    Tur tur_;
    KuralKarari karar_;
    std::string hata_;
};

// A line of a foreign-currency voucher: TL amounts, with the foreign amount kept beside it.
struct DovizliSatir {
    std::string hesap;
    std::string aciklama;          // at most 50 characters
    std::string kural;             // K-025, or K-025/K-054
    Kurus borc = 0;                // TRY
    Kurus alacak = 0;              // TRY
    Kurus doviz_tutari = 0;        // in the invoice's currency; 0 when not kept
    std::uint8_t doviz_kodu = 0;   // 2 USD, 3 EUR, 0 when the currency is only in the text
    friend bool operator==(const DovizliSatir&, const DovizliSatir&) = default;
};

// Runs the rules for one stored purchase invoice on the caller's connection. `firma` is the
// document's firm code ('' when none); `ozet` the pipeline's summary line, which every
// verdict text begins with. When no family applies, the lines an earlier run of these rules
// wrote (K-025%, K-021%, K-043%) are removed and other lines stay; a lira invoice with a tax
// other than VAT whose invoice checks find nothing is then "Kontrol gerekli" with "KDV dışı
// vergi ({codes}) var; vergi kuralı kapalı".
AlisKuralSonucu alis_kurallarini_uygula(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                                        std::string_view firma, std::string_view ozet);

// The refusal verdict: "Kontrol gerekli" with "{ozet} · {mesaj}".
KuralKarari kural_hatasi_metni(std::string_view ozet, std::string_view mesaj);

// The text shown for an invoice finding; a return invoice names its source invoice.
std::string alis_hata_metni(std::string_view kaynak_fatura_no, const belge::FaturaBulgusu& bulgu);

// An account text parsed, or "hesap kodu geçersiz '{}': {}".
Sonuc<domain::HesapKodu, std::string> sabit_hesap_ayristir(std::string_view metin);

// The one account all items stand on, as stored; "999" without items or with several.
std::string tek_gider_hesabi(const std::vector<db::BelgeKalemi>& kalemler);

// The setting's value trimmed; none when absent, blank or unreadable.
std::optional<std::string> ayar_metni_oku(db::Baglanti& b, std::string_view anahtar);

// One line of a foreign-currency voucher (the text is trimmed first). USD and EUR keep the
// foreign amount in the currency columns (K-025); any other currency writes it into the text
// as "{KOD} {1.234,56} {text}" (K-025/K-054).
DovizliSatir kurallu_satir(const domain::DovizCinsi& cins, std::string_view hesap, Kurus borc, Kurus alacak,
                           Kurus doviz_tutari, std::string_view metin);

// Splits a TRY amount over weights so that the shares add up to it exactly (running products
// rounded half up). "kalem tutarları sıfır, TL dağıtılamadı" for no weights or a total of 0 or
// less; a ratio error gives its rule-error text.
Sonuc<std::vector<Kurus>, std::string> tl_dagit(Kurus tutar, const std::vector<Kurus>& agirliklar);

}  // namespace tolva::belge_isle
