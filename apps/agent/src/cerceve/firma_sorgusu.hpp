#pragma once
// The one-field firm query of the read endpoints that ask about one firm (?firma=...).
#include <optional>
#include <string>

#include "cerceve/http.hpp"
#include "db/firma.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct FirmaSorgusu {
    std::optional<std::string> firma;  // none without a `firma` key; "firma=" gives ""
    friend bool operator==(const FirmaSorgusu&, const FirmaSorgusu&) = default;
};

// Reads `firma` from the query string (form-decoded); other keys are ignored. A second
// `firma` key is the frame's plain-text 400 rejection, not the shared error reply.
Sonuc<FirmaSorgusu, Yanit> firma_sorgusu(const Istek& istek);

// The firm code a request names, as db::bilinen_firma_kodu gives it ("" for blank), or its
// refusal: 400 for a control character, 404 for a firm never added, the shared 500 reply for
// a store failure.
Sonuc<std::string, Yanit> bilinen_firma(db::Baglanti& b, std::string_view metin);

}  // namespace tolva::ajan
