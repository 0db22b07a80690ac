#pragma once
// The diagnostics and support endpoints: GET /api/destek/tani, POST /api/destek/duzelt,
// GET /api/tanilama, POST /api/destek/gonder, GET /api/destek/yanit.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::destek {

// The id of the last support request the maker's service accepted (table ayar).
inline constexpr std::string_view kSonIdAyari = "destek_son_id";

ajan::Yanit tani_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit duzelt_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit tanilama_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit gonder_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit yanit_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::destek
