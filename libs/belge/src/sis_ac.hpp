#pragma once
// The one deflate decoder of the readers: ZIP entries (raw deflate) and PDF streams (zlib
// format, the two-byte header and the checksum around the deflate data).
#include <cstddef>
#include <string>
#include <string_view>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge::ic {

enum class SikistirmaBicimi { Ham, Zlib };

// Inflates into memory, at most `sinir` bytes of output; a stream that needs more fails with
// "çıktı sınırı aşıldı", a cut one with "veri beklenmedik biçimde bitti", others with the
// decoder's reason. `acilan`, when given, receives the bytes produced, also on failure.
Sonuc<std::string, std::string> sis_ac(std::string_view veri, std::size_t sinir, SikistirmaBicimi bicim,
                                       std::size_t* acilan = nullptr);

}  // namespace tolva::belge::ic
