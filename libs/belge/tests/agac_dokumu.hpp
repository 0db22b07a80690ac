#pragma once
// A parsed tree as indented text, so reader tests compare whole trees in one assertion:
// one line a node with its attributes and text (line breaks in text shown as \n).
#include <string>
#include <string_view>

#include "tolva/belge/xml.hpp"

namespace tolva::belge::test {

inline void dok(const xml::XmlDugumu& d, int girinti, std::string& h) {
    h += std::string(girinti, ' ') + d.ad;
    for (const auto& [a, v] : d.nitelikler) h += " [" + a + "=" + v + "]";
    h += " \"";
    for (char c : d.metin) h += c == '\n' ? std::string("\\n") : std::string(1, c);
    h += "\"\n";
    for (const auto& c : d.cocuklar) dok(c, girinti + 2, h);
}

// The tree of `girdi`, or "HATA: " and the reader's error text.
inline std::string agac(std::string_view girdi) {
    auto r = xml::ayristir(girdi);
    if (!r) return "HATA: " + r.hata();
    std::string h;
    dok(*r, 0, h);
    return h;
}

}  // namespace tolva::belge::test
