#pragma once
// The web console: one HTML page with its styles and script inline, built into the agent
// from the parts in apps/agent/web (joined at build time) and served at GET /.
#include <string_view>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

// The page's bytes exactly as joined (UTF-8, CR LF line ends).
std::string_view arayuz_sayfasi();

// GET /: 200 "text/html; charset=utf-8" with the page. Takes no input, reads no file and
// cannot fail; no cache header is sent.
Yanit arayuz_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
