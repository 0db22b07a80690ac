#pragma once
// The console log. Events are one line each: UTC time, level, source name, message and the
// event's fields as name=value (written into the message: "tolva ajan hazir adres={}").
// What a user should see goes to the activity log (gunluk) instead.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// The agent's own events (source "tolva_agent").
spdlog::logger& olay();
// The HTTP trace layer (source "tolva_http").
spdlog::logger& http_izi();
// The server framework's own events (source "tolva_sunucu").
spdlog::logger& sunucu_olay();

// Level per source: directives "level" or "source=level" separated by ","; the empty text is a
// filter that shows nothing. None when a directive is not valid.
struct KayitSuzgeci {
    std::optional<spdlog::level::level_enum> genel;          // a bare level
    std::map<std::string, spdlog::level::level_enum> kaynak;  // source (or its prefix) -> level
    spdlog::level::level_enum duzey(std::string_view kaynak_adi) const;
};
std::optional<KayitSuzgeci> suzgec_coz(std::string_view metin);
// Default: tolva_agent at info, tolva_http at warn, nothing else.
KayitSuzgeci varsayilan_suzgec();

// Installs the console log on standard output with the filter of TOLVA_LOG (the default when
// unset or invalid) and colour unless NO_COLOR is set to a non-empty value. Fails when called
// a second time.
Sonuc<void, std::string> kayit_kur();

}  // namespace tolva::ajan
