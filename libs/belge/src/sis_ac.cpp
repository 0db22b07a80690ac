/*
 * Inflates a raw deflate or zlib stream into a string that grows up to a fixed limit. The loop
 * hands zlib input and output room in pieces and leaves neden empty on success or filled with the
 * reason on failure; both ways out pass through inflateEnd and the byte count.
 */
#include "sis_ac.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <zlib.h>

namespace tolva::belge::ic {

Sonuc<std::string, std::string> sis_ac(std::string_view veri, std::size_t sinir, SikistirmaBicimi bicim,
                                       std::size_t* acilan) {
    z_stream z{};
    // Negative window bits make zlib expect bare deflate data, positive ones a zlib header and
    // checksum.
    if (inflateInit2(&z, bicim == SikistirmaBicimi::Ham ? -MAX_WBITS : MAX_WBITS) != Z_OK) return hata(std::string("açıcı başlatılamadı"));
    std::string cikti;
    // Starts at four times the input but at least 64 KiB, within the limit: 10000 bytes of input
    // get 65536.
    cikti.resize(std::min<std::size_t>(sinir, std::max<std::size_t>(64 * 1024, veri.size() * 4)));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(veri.data()));
    std::size_t kalan_girdi = veri.size();
    std::size_t yazilan = 0;
    std::string neden;
    while (true) {
        if (z.avail_in == 0 && kalan_girdi > 0) {
            // avail_in is an unsigned int, so longer input goes in pieces of at most 1 GiB.
            const auto parca = static_cast<uInt>(std::min<std::size_t>(kalan_girdi, 1u << 30));
            z.avail_in = parca;
            kalan_girdi -= parca;
        }
        if (yazilan == cikti.size()) {
            if (cikti.size() >= sinir) {
                // Full at the limit: the stream must end without another byte.
                unsigned char tek;
                z.next_out = &tek;
                z.avail_out = 1;
                const int r = inflate(&z, Z_NO_FLUSH);
                if (r == Z_STREAM_END && z.avail_out == 1) break;
                neden = z.avail_out == 0 ? "çıktı sınırı aşıldı" : (z.msg ? z.msg : "veri beklenmedik biçimde bitti");
                break;
            }
            cikti.resize(std::min(sinir, cikti.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(cikti.data() + yazilan);
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(cikti.size() - yazilan, 1u << 30));
        const uInt once = z.avail_out;
        const int r = inflate(&z, Z_NO_FLUSH);
        yazilan += once - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r == Z_OK) continue;
        if (r == Z_BUF_ERROR && z.avail_out == 0) continue;  // needs more room
        // Room was left but zlib could not go on, so the input ran out before the stream's end.
        if (r == Z_BUF_ERROR) {
            neden = "veri beklenmedik biçimde bitti";
        } else {
            neden = z.msg ? z.msg : fmt::format("zlib hatası {}", r);
        }
        break;
    }
    inflateEnd(&z);
    if (acilan) *acilan = yazilan;
    if (!neden.empty()) return hata(std::move(neden));
    cikti.resize(yazilan);
    return cikti;
}

}  // namespace tolva::belge::ic
