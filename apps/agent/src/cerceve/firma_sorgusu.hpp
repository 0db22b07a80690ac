#pragma once
// The one-field firm query of the read endpoints that ask about one firm (?firma=...).
#include <optional>
#include <string>

#include "cerceve/http.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct FirmaSorgusu {
    std::optional<std::string> firma;  // none without a `firma` key; "firma=" gives ""
    friend bool operator==(const FirmaSorgusu&, const FirmaSorgusu&) = default;
};

// Reads `firma` from the query string (form-decoded); other keys are ignored. A second
// `firma` key is the frame's plain-text 400 rejection, not the shared error reply.
Sonuc<FirmaSorgusu, Yanit> firma_sorgusu(const Istek& istek);

}  // namespace tolva::ajan
