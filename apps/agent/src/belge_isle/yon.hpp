#pragma once
// Whether an e-invoice is a purchase or a sale of the document's firm, decided by the firm's
// own tax number; an undecidable invoice is handled as a purchase and leaves a finding.
#include <optional>
#include <string>
#include <string_view>

#include "db/baglanti.hpp"
#include "tolva/belge/fatura.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

struct FaturaYonu {
    enum class Tur : std::uint8_t { Alis, Satis, Belirsiz };
    Tur tur = Tur::Alis;
    std::string neden;  // only for Belirsiz
    // Belirsiz because the firm is neither party: the invoice is another company's, so it must
    // not pass as this firm's purchase.
    bool engeller = false;
    friend bool operator==(const FaturaYonu&, const FaturaYonu&) = default;
};

// The decision alone: no firm number gives Alis; otherwise the digits of the firm's, the
// seller's and the buyer's numbers are compared.
FaturaYonu yon_belirle(const std::optional<std::string>& firma_vkn, const belge::FaturaBilgisi& fatura);

// The K-034 message, with the reason of Belirsiz.
inline constexpr std::string_view kYonBulgusu = "fatura yönü belirlenemedi ({}); alış olarak işlendi";

// Reads the document's firm and the firm's `firma_vkn`, decides, and stores the outcome in the
// document's "satis" findings: cleared for Alis, one K-034 finding for Belirsiz (blocking when
// `engeller`), untouched for Satis (the sales handling writes them). A store failure is the
// error text.
Sonuc<FaturaYonu, std::string> fatura_yonu(db::Baglanti& b, std::string_view belge_id,
                                           const belge::FaturaBilgisi& fatura);
// The storing part alone, for a decision made already.
Sonuc<FaturaYonu, std::string> fatura_yonunu_yaz(db::Baglanti& b, std::string_view belge_id, FaturaYonu yon);

}  // namespace tolva::belge_isle
