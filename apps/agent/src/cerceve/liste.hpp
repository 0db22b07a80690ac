#pragma once
// The query of the list endpoints, read from the URL's query string, and its paging.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cerceve/http.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct ListeSorgusu {
    std::optional<std::string> arama;   // search text
    std::optional<std::string> durum;   // comma-separated status names
    std::optional<std::string> tur;     // comma-separated document kinds
    std::optional<std::string> firma;   // comma-separated firm codes; "(firmasız)": no firm
    std::optional<std::string> sirala;  // sort key
    std::optional<std::string> yon;     // "artan" ascending, anything else descending
    std::optional<std::int64_t> sayfa;  // from 1
    std::optional<std::int64_t> boyut;  // page size
};

// The position of a query key among the fields above, in their order; none for a key the
// record does not know (such keys are ignored).
std::optional<std::size_t> liste_sorgusu_alani(std::string_view ad);

// Reads the record from the form-decoded query string. A key given twice, or a `sayfa` or
// `boyut` that is not a decimal integer (sign allowed), is refused with the frame's 400 reply.
Sonuc<ListeSorgusu, Yanit> liste_sorgusu_al(const Istek& istek);

// The page actually served: `sayfa` below 1 or absent is 1; `boyut` absent is 50 and held to
// 1..200; the offset is (sayfa - 1) × boyut, held at the largest integer when that overflows
// (an empty page, never an error).
struct Sayfalama {
    std::int64_t sayfa = 1;
    std::int64_t boyut = 50;
    std::int64_t ofset = 0;
};
Sayfalama sayfalama(const ListeSorgusu& sorgu);

}  // namespace tolva::ajan
