/*
 * Sets up three named loggers that write through one shared sink, and works out the level for
 * each. They start silent; kayit_kur chooses a filter from the environment or the default,
 * attaches the console and then raises the levels. A filter is parsed by suzgec_coz and asked by
 * duzey.
 */
#include "cerceve/kayit.hpp"

#include <atomic>
#include <memory>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace {

// The sink is declared before the loggers because members are initialised in that order and each
// logger takes a copy of the pointer. A console added to it later therefore reaches all three.
struct Kayitcilar {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> dagitici = std::make_shared<spdlog::sinks::dist_sink_mt>();
    spdlog::logger ajan{"tolva_agent", dagitici};
    spdlog::logger http{"tolva_http", dagitici};
    spdlog::logger sunucu{"tolva_sunucu", dagitici};
    std::atomic<bool> kuruldu{false};
    Kayitcilar() {
        // Nothing is written before the console log is installed (tests stay quiet).
        for (auto* k : {&ajan, &http, &sunucu}) k->set_level(spdlog::level::off);
    }
};

Kayitcilar& kayitcilar() {
    static auto* k = new Kayitcilar();  // never destroyed: detached loops may log at exit
    return *k;
}

// Case does not matter, but only these six words count; others, including the empty text, give
// none.
std::optional<spdlog::level::level_enum> duzey_coz(std::string_view s) {
    const std::string k = unicode::ascii_kucuk(s);
    if (k == "trace") return spdlog::level::trace;
    if (k == "debug") return spdlog::level::debug;
    if (k == "info") return spdlog::level::info;
    if (k == "warn") return spdlog::level::warn;
    if (k == "error") return spdlog::level::err;
    if (k == "off") return spdlog::level::off;
    return std::nullopt;
}

std::string_view kirp(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An empty name is refused, which makes "=info" an invalid directive.
bool kaynak_adi_mi(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == ':' || c == '-'))
            return false;
    return true;
}

}  // namespace

spdlog::logger& olay() { return kayitcilar().ajan; }
spdlog::logger& http_izi() { return kayitcilar().http; }
spdlog::logger& sunucu_olay() { return kayitcilar().sunucu; }

spdlog::level::level_enum KayitSuzgeci::duzey(std::string_view kaynak_adi) const {
    // The longest matching source wins: the name itself or a "name::" prefix of it.
    const std::string* en_iyi = nullptr;
    for (const auto& [ad, d] : kaynak) {
        // "a::b" matches the source "a", but "ab" does not. With both "a" and "a::b" set,
        // "a::b::c" takes the level of "a::b".
        bool uyar = kaynak_adi == ad ||
                    (kaynak_adi.size() > ad.size() + 1 && kaynak_adi.substr(0, ad.size()) == ad &&
                     kaynak_adi.substr(ad.size(), 2) == "::");
        if (uyar && (!en_iyi || ad.size() > en_iyi->size())) en_iyi = &ad;
    }
    if (en_iyi) return kaynak.at(*en_iyi);
    // Without a matching source or a bare level the logger stays off.
    return genel.value_or(spdlog::level::off);
}

// One bad directive rejects the whole text. That includes an empty one, so "info," gives none,
// while a wholly empty text is a valid filter.
std::optional<KayitSuzgeci> suzgec_coz(std::string_view metin) {
    KayitSuzgeci s;
    if (metin.empty()) return s;
    while (true) {
        auto n = metin.find(',');
        auto yonerge = kirp(metin.substr(0, n));
        if (auto esit = yonerge.find('='); esit == std::string_view::npos) {
            auto d = duzey_coz(yonerge);
            if (!d) return std::nullopt;
            // A later bare level replaces an earlier one: "info,debug" ends at debug. A repeated
            // source does the same below.
            s.genel = *d;
        } else {
            auto ad = kirp(yonerge.substr(0, esit));
            auto d = duzey_coz(kirp(yonerge.substr(esit + 1)));
            if (!kaynak_adi_mi(ad) || !d) return std::nullopt;
            s.kaynak[std::string(ad)] = *d;
        }
        if (n == std::string_view::npos) break;
        metin.remove_prefix(n + 1);
    }
    return s;
}

// The general level stays unset, so tolva_sunucu matches nothing here and is off.
KayitSuzgeci varsayilan_suzgec() {
    KayitSuzgeci s;
    s.kaynak["tolva_agent"] = spdlog::level::info;
    s.kaynak["tolva_http"] = spdlog::level::warn;
    return s;
}

Sonuc<void, std::string> kayit_kur() {
    auto& k = kayitcilar();
    // The atomic exchange lets just one caller through, even when two arrive together; a second
    // console would print each event twice.
    if (k.kuruldu.exchange(true)) return hata(std::string("Unable to install global subscriber: already installed"));
    KayitSuzgeci suzgec = varsayilan_suzgec();
    // An unparsable value leaves the default in place without an error.
    if (auto d = ortam::oku("TOLVA_LOG"))
        if (auto s = suzgec_coz(*d)) suzgec = *s;
    auto renk = ortam::oku("NO_COLOR");
    bool renksiz = renk && !renk->empty();
    try {
        // Colour is forced rather than detected, so colour codes are also written when the output
        // goes to a file or pipe.
        auto konsol = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(
            renksiz ? spdlog::color_mode::never : spdlog::color_mode::always);
        konsol->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %n: %v", spdlog::pattern_time_type::utc, "\n"));
        k.dagitici->add_sink(konsol);
    } catch (const std::exception& e) {
        return hata(std::string("Unable to install global subscriber: ") + e.what());
    }
    for (auto* l : {&k.ajan, &k.http, &k.sunucu}) {
        l->set_level(suzgec.duzey(l->name()));
        // Trace is the lowest level, so each written event is flushed at once.
        l->flush_on(spdlog::level::trace);
    }
    return Tamam{};
}

}  // namespace tolva::ajan
