/*
 * Blocking HTTP client on Boost.Asio and Beast. metin() writes a request out as text, gonder()
 * sends it and Ic::oku() parses the reply; get(), post_json() and json_gonder() only fill in an
 * HttpIstegi for gonder(). The calls share one socket, one read buffer and the flag acik: code
 * that finds the connection finished clears acik, and the next send reconnects. ham() and
 * yanitsiz_kapatir() write the given bytes on that same connection, without the retry that
 * gonder() has. parcali_govde() stands apart and builds a chunked body as text.
 */
#include <utility>

#include "ortak/test_istemci.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tolva::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string kucuk(std::string_view s) {
    std::string k(s);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

// Only the stored names are lowered for the comparison, so `ad` must be passed in lower case.
bool var_mi(const std::vector<std::pair<std::string, std::string>>& b, std::string_view ad) {
    for (const auto& [a, d] : b)
        if (kucuk(a) == ad) return true;
    return false;
}

}  // namespace

// oku() has already lowered the stored names, so only the argument is folded here; when a header
// repeats, the first one wins.
std::optional<std::string> HttpYaniti::baslik(std::string_view ad) const {
    auto k = kucuk(ad);
    for (const auto& [a, d] : basliklar)
        if (a == k) return d;
    return std::nullopt;
}

nlohmann::json HttpYaniti::json() const { return nlohmann::json::parse(govde); }

std::string HttpYaniti::hata() const {
    // The false turns exceptions off: a body that is not JSON gives a discarded value, is_object()
    // is then false and the result is "".
    auto j = nlohmann::json::parse(govde, nullptr, false);
    if (j.is_object() && j.contains("hata") && j["hata"].is_string()) return j["hata"].get<std::string>();
    return "";
}

struct HttpIstemci::Ic {
    asio::io_context io;
    tcp::socket soket{io};
    beast::flat_buffer tampon;
    bool acik = false;

    std::string adres = "127.0.0.1";

    void baglan(std::uint16_t port) {
        boost::system::error_code ec;
        soket.close(ec);
        soket = tcp::socket(io);
        soket.connect(tcp::endpoint(asio::ip::make_address(adres), port));
        // Bytes left over from the old connection would otherwise be parsed as the start of the
        // next reply.
        tampon.clear();
        acik = true;
    }

    std::optional<HttpYaniti> oku(bool bas) {
        http::response_parser<http::string_body> p;
        // 64u << 20 is 67,108,864 bytes, or 64 MiB; a longer body ends in an error and so in
        // nullopt.
        p.body_limit(64u << 20);
        // A reply to HEAD may carry a Content-Length but has no body; without the skip the read
        // would wait for bytes that never come.
        p.skip(bas);
        boost::system::error_code ec;
        http::read(soket, tampon, p, ec);
        if (ec) {
            acik = false;
            return std::nullopt;
        }
        HttpYaniti y;
        auto& m = p.get();
        y.durum = static_cast<int>(m.result_int());
        for (const auto& a : m) y.basliklar.emplace_back(kucuk(a.name_string()), std::string(a.value()));
        y.govde = m.body();
        y.kapandi = !m.keep_alive();
        if (y.kapandi) acik = false;
        return y;
    }
};

HttpIstemci::HttpIstemci(std::uint16_t port, std::string adres) : port_(port), ic_(std::make_unique<Ic>()) {
    ic_->adres = std::move(adres);
}
HttpIstemci::~HttpIstemci() = default;
HttpIstemci::HttpIstemci(HttpIstemci&&) noexcept = default;
HttpIstemci& HttpIstemci::operator=(HttpIstemci&&) noexcept = default;

std::string HttpIstemci::metin(const HttpIstegi& istek) const {
    std::string s = istek.yontem + " " + istek.yol + (istek.surum == 10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    if (istek.host_ekle && !var_mi(istek.basliklar, "host"))
        s += "Host: " + ic_->adres + ":" + std::to_string(port_) + "\r\n";
    for (const auto& [a, d] : istek.basliklar) s += a + ": " + d + "\r\n";
    bool govdeli = !istek.govde.empty() || istek.yontem == "POST" || istek.yontem == "PUT" ||
                   istek.yontem == "PATCH" || istek.yontem == "DELETE";
    if (istek.uzunluk_ekle && govdeli && !var_mi(istek.basliklar, "content-length") &&
        !var_mi(istek.basliklar, "transfer-encoding"))
        s += "Content-Length: " + std::to_string(istek.govde.size()) + "\r\n";
    s += "\r\n";
    s += istek.govde;
    return s;
}

HttpYaniti HttpIstemci::gonder(const HttpIstegi& istek) {
    auto metin_ = metin(istek);
    // Two passes at most. A failed connect leaves the loop at once, because baglan() throws
    // instead of setting an error code.
    for (int deneme = 0; deneme < 2; ++deneme) {
        if (!ic_->acik) ic_->baglan(port_);
        boost::system::error_code ec;
        asio::write(ic_->soket, asio::buffer(metin_), ec);
        if (!ec)
            if (auto y = ic_->oku(istek.yontem == "HEAD")) return *y;
        ic_->acik = false;  // a kept connection the server had closed: try once more
    }
    throw std::runtime_error("sunucu yanıt vermedi: " + istek.yontem + " " + istek.yol);
}

HttpYaniti HttpIstemci::get(const std::string& yol, std::vector<std::pair<std::string, std::string>> basliklar) {
    HttpIstegi i;
    i.yol = yol;
    i.basliklar = std::move(basliklar);
    return gonder(i);
}

HttpYaniti HttpIstemci::post_json(const std::string& yol, const std::string& govde,
                                  std::vector<std::pair<std::string, std::string>> basliklar) {
    return json_gonder("POST", yol, govde, std::move(basliklar));
}

HttpYaniti HttpIstemci::json_gonder(const std::string& yontem, const std::string& yol, const std::string& govde,
                                    std::vector<std::pair<std::string, std::string>> basliklar) {
    HttpIstegi i;
    i.yontem = yontem;
    i.yol = yol;
    i.basliklar = std::move(basliklar);
    if (!var_mi(i.basliklar, "content-type")) i.basliklar.emplace_back("Content-Type", "application/json");
    i.govde = govde;
    return gonder(i);
}

std::optional<HttpYaniti> HttpIstemci::ham(std::string_view bayt) {
    if (!ic_->acik) ic_->baglan(port_);
    boost::system::error_code ec;
    asio::write(ic_->soket, asio::buffer(bayt.data(), bayt.size()), ec);
    if (ec) {
        ic_->acik = false;
        return std::nullopt;
    }
    return ic_->oku(false);
}

bool HttpIstemci::yanitsiz_kapatir(std::string_view bayt) {
    if (!ic_->acik) ic_->baglan(port_);
    boost::system::error_code ec;
    asio::write(ic_->soket, asio::buffer(bayt.data(), bayt.size()), ec);
    char c;
    // This read overwrites the write's ec, so the verdict rests on the read alone. One byte means
    // the server answered; end of file or a reset with nothing read is the silent close.
    std::size_t n = ic_->soket.read_some(asio::buffer(&c, 1), ec);
    // A byte taken here is lost to the parser, so the connection cannot be used for another reply.
    ic_->acik = false;
    return n == 0 && (ec == asio::error::eof || ec == asio::error::connection_reset);
}

std::string parcali_govde(std::size_t n, char dolgu) {
    std::string s;
    // For n = 10000 this writes a chunk headed 2000 (8192 bytes) and one headed 710 (1808 bytes),
    // then the closing zero chunk; n = 0 gives the closing chunk alone.
    while (n > 0) {
        std::size_t parca = std::min<std::size_t>(n, 8192);
        char b[32];
        std::snprintf(b, sizeof b, "%zx\r\n", parca);
        s += b;
        s.append(parca, dolgu);
        s += "\r\n";
        n -= parca;
    }
    s += "0\r\n\r\n";
    return s;
}

}  // namespace tolva::test
