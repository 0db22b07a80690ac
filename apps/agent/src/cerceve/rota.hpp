#pragma once
// A route: method, path pattern, body-limit group and handler. Each subsystem folder exports
// its routes as a list of these (<folder>/<folder>_rotalari.hpp); the shell joins them into
// its route table.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cerceve/http.hpp"

namespace tolva::ajan {

enum class RotaGrubu : std::uint8_t {
    Ana = 1,           // main API, 256 KiB
    Yukleme = 2,       // phone upload, 20 MiB
    Entegrasyon = 3,   // integrations and MASAK, 256 KiB
    Onay = 4,          // approvals, 64 KiB
    ParmakIzi = 5,     // Zirve schema fingerprint, 16 KiB
    Kontrol = 6,       // compliance checks, 256 KiB
    BordroMahsup = 7,  // payroll voucher, 4 MiB
};

// Request-body ceiling of a group in bytes.
std::size_t grup_siniri(RotaGrubu grup);

struct Rota {
    std::string yontem;  // "GET", "POST", "PUT", "DELETE"
    std::string yol;     // pattern, e.g. "/api/belge/{id}/onay"
    RotaGrubu grup;
    Isleyici isleyici;
    // Checks of the head only (a local-only guard, a token header, a token that must be
    // stored), run before the body is read: a refusal here is answered without buffering the
    // body.
    std::function<std::optional<Yanit>(const AjanDurumu&, const Istek&)> govde_oncesi{};
    // Tried first, on the I/O thread, once the body is read: spares the hop to the pool and
    // back when the answer needs no blocking work.
    HemenIsleyici hemen{};
    // Only reads the store: the handler runs on a borrowed read-only connection (see
    // salt_okunur_isleyici). The route table sets it for the routes it names.
    bool salt_okunur = false;
};

}  // namespace tolva::ajan
