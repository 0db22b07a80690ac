/*
 * Runs a small HTTP/1.1 server on threads of its own: one accepts connections, and each connection
 * gets another that serves a single request. A connection thread reads and parses the request, has
 * yanit_bul record it and find the scripted handler, then waits out any delay and writes the
 * reply. The scripts, the recorded requests, the connection threads and the stop flag are shared
 * between threads and guarded by m_. Waiting loops look at the stop flag about every 50 ms, and
 * scripted delays are woken through cv_, so destruction need not wait for idle clients.
 */
#include "test_sunucu.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tolva::test {

namespace {

char kucuk(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string kucult(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = kucuk(c);
    return r;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view kirp(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

const char* olagan_neden(int durum) {
    switch (durum) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Durum";
    }
}

// A send may take only part of the data, so the loop drops what went out and goes on until nothing
// is left. MSG_NOSIGNAL turns a client that has already gone into an error return; without it
// SIGPIPE would end the whole test process.
bool hepsini_yaz(int fd, std::string_view veri) {
    while (!veri.empty()) {
        ssize_t n = ::send(fd, veri.data(), veri.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        veri.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> AlinanIstek::baslik(std::string_view ad) const {
    // Stored names are already lower-case, so only the name looked for has to be folded.
    const std::string aranan = kucult(ad);
    for (const auto& [a, d] : basliklar)
        if (a == aranan) return d;
    return std::nullopt;
}

BetikYanit BetikYanit::json(int durum, std::string govde) {
    BetikYanit y;
    y.durum = durum;
    y.basliklar.emplace_back("Content-Type", "application/json");
    y.govde = std::move(govde);
    return y;
}

TestSunucu::TestSunucu() { basla(); }

TestSunucu::TestSunucu(const TlsAyari& tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("test sunucusu: TLS kurulamadı");
    // BIO_new_mem_buf reads the string in place without copying, so the PEM texts must stay alive
    // until the BIOs are freed below.
    auto oku = [](const std::string& pem) { return BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())); };
    BIO* sb = oku(tls.sertifika_pem);
    BIO* ab = oku(tls.anahtar_pem);
    X509* x = sb ? PEM_read_bio_X509(sb, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* k = ab ? PEM_read_bio_PrivateKey(ab, nullptr, nullptr, nullptr) : nullptr;
    const bool tamam = x && k && SSL_CTX_use_certificate(ctx, x) == 1 && SSL_CTX_use_PrivateKey(ctx, k) == 1;
    // The context holds its own references to the certificate and the key, so ours are released
    // whether or not loading worked. The free functions accept null.
    X509_free(x);
    EVP_PKEY_free(k);
    BIO_free(sb);
    BIO_free(ab);
    if (!tamam) {
        SSL_CTX_free(ctx);
        ERR_clear_error();
        throw std::runtime_error("test sunucusu: sertifika yüklenemedi");
    }
    // Set before basla starts the accept thread, because connection threads read tls_ without a
    // lock to choose between TLS and plain text.
    tls_ = ctx;
    basla();
}

void TestSunucu::basla() {
    dinleyici_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (dinleyici_ < 0) throw std::runtime_error("test sunucusu: soket açılamadı");
    int bir = 1;
    ::setsockopt(dinleyici_, SOL_SOCKET, SO_REUSEADDR, &bir, sizeof bir);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below. Tests running
    // side by side therefore do not collide.
    adr.sin_port = 0;
    if (::bind(dinleyici_, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0 ||
        ::listen(dinleyici_, 64) != 0) {
        ::close(dinleyici_);
        // A destructor does not run for an object whose constructor throws, so the context is
        // released here. It is null for a plain server, which SSL_CTX_free accepts.
        SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
        throw std::runtime_error("test sunucusu: bağlanamadı");
    }
    socklen_t boy = sizeof adr;
    ::getsockname(dinleyici_, reinterpret_cast<sockaddr*>(&adr), &boy);
    port_ = ntohs(adr.sin_port);
    // Started last, when the socket already listens and port_ is set: a client may connect as soon
    // as the constructor returns.
    kabul_ = std::thread([this] { kabul_dongusu(); });
}

TestSunucu::~TestSunucu() {
    {
        std::lock_guard<std::mutex> l(m_);
        duruyor_ = true;
    }
    cv_.notify_all();
    // The accept thread is joined first, so no further connection thread can be added once the
    // list is taken below.
    if (kabul_.joinable()) kabul_.join();
    std::vector<std::thread> kalan;
    {
        std::lock_guard<std::mutex> l(m_);
        // The threads are moved out and joined without the lock. They take m_ themselves to check
        // the flag or record a request, so joining them while holding it would deadlock.
        kalan.swap(baglantilar_);
    }
    for (auto& t : kalan) t.join();
    ::close(dinleyici_);
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string TestSunucu::adres() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void TestSunucu::yanitla(std::string yontem, std::string yol, BetikYanit yanit) {
    // The handler keeps the reply and returns a fresh copy each time, so one script answers any
    // number of requests.
    isle(std::move(yontem), std::move(yol), [yanit = std::move(yanit)](const AlinanIstek&) { return yanit; });
}

void TestSunucu::isle(std::string yontem, std::string yol, Isleyici isleyici) {
    std::lock_guard<std::mutex> l(m_);
    betikler_[{std::move(yontem), std::move(yol)}] = std::move(isleyici);
}

std::vector<AlinanIstek> TestSunucu::alinanlar() const {
    std::lock_guard<std::mutex> l(m_);
    return alinanlar_;
}

std::size_t TestSunucu::istek_sayisi() const {
    std::lock_guard<std::mutex> l(m_);
    return alinanlar_.size();
}

void TestSunucu::temizle() {
    std::lock_guard<std::mutex> l(m_);
    alinanlar_.clear();
}

bool TestSunucu::bekle(std::chrono::milliseconds sure) {
    std::unique_lock<std::mutex> l(m_);
    // wait_for with a predicate returns the predicate's value, so a spurious wake-up does not end
    // the delay early, and true here means the whole time passed without a stop.
    return !cv_.wait_for(l, sure, [this] { return duruyor_; });
}

void TestSunucu::kabul_dongusu() {
    for (;;) {
        {
            std::lock_guard<std::mutex> l(m_);
            if (duruyor_) return;
        }
        pollfd p{dinleyici_, POLLIN, 0};
        // The short time-out brings the loop back to the stop check even when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(dinleyici_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> l(m_);
        // Finished threads stay in the list until the destructor joins them. The thread owns fd
        // and closes it after baglantiyi_isle returns, whichever way that ends.
        baglantilar_.emplace_back([this, fd] {
            baglantiyi_isle(fd);
            ::close(fd);
        });
    }
}

// Records the request before looking for a script, so unscripted requests are counted too. The
// handler is copied under the lock but called outside it: it may then call isle or alinanlar on
// the same server, which would deadlock on the non-recursive mutex otherwise, and a slow handler
// does not hold up other connections.
BetikYanit TestSunucu::yanit_bul(const AlinanIstek& istek) {
    Isleyici isleyici;
    {
        std::lock_guard<std::mutex> l(m_);
        alinanlar_.push_back(istek);
        auto it = betikler_.find({istek.yontem, istek.yol});
        if (it != betikler_.end()) isleyici = it->second;
    }
    if (!isleyici) return BetikYanit{404, {}, "", {}, false, ""};
    return isleyici(istek);
}

void TestSunucu::baglantiyi_isle(int fd) {
    // Over TLS the handshake comes first, bounded by a receive time-out; reads and writes then
    // go through the session, bytes it already holds being read before polling again.
    SSL* ssl = nullptr;
    // Holds a reference to ssl, so it sees the session created later and ends it on every return
    // path, before the caller closes fd. With no session it only clears this thread's OpenSSL
    // error queue.
    struct SslSil {
        SSL*& s;
        ~SslSil() {
            if (s) {
                SSL_shutdown(s);
                SSL_free(s);
            }
            ERR_clear_error();
        }
    } ssl_sil{ssl};
    if (tls_) {
        timeval sure{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &sure, sizeof sure);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sure, sizeof sure);
        ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
        if (!ssl || SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
            ERR_clear_error();
            return;
        }
    }
    auto yaz = [&](std::string_view veri) {
        if (!ssl) return hepsini_yaz(fd, veri);
        while (!veri.empty()) {
            // Each write is capped at 1 MiB, so the length fits the int that SSL_write takes.
            int n = SSL_write(ssl, veri.data(), static_cast<int>(std::min<std::size_t>(veri.size(), 1 << 20)));
            if (n <= 0) { ERR_clear_error(); return false; }
            veri.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
    std::string tampon;
    char parca[16384];
    // Reads until `kosul` holds; false when the peer left, the server stops or 10 s pass idle.
    auto oku = [&](auto kosul) {
        int bos_tur = 0;
        while (!kosul()) {
            {
                std::lock_guard<std::mutex> l(m_);
                if (duruyor_) return false;
            }
            if (!ssl || SSL_pending(ssl) == 0) {
                pollfd p{fd, POLLIN, 0};
                int r = ::poll(&p, 1, 50);
                if (r == 0) {
                    // Each empty round lasts 50 ms, so the 201st gives up after about 10 s. Any
                    // data received sets the count back to zero.
                    if (++bos_tur > 200) return false;
                    continue;
                }
                if (r < 0) return false;
            }
            ssize_t n = 0;
            if (ssl) {
                int k = SSL_read(ssl, parca, sizeof parca);
                if (k <= 0) {
                    const int e = SSL_get_error(ssl, k);
                    ERR_clear_error();
                    if (e == SSL_ERROR_WANT_READ) continue;  // a record not yet whole
                    return false;
                }
                n = k;
            } else {
                n = ::recv(fd, parca, sizeof parca, 0);
            }
            if (n <= 0) return false;
            bos_tur = 0;
            tampon.append(parca, static_cast<size_t>(n));
        }
        return true;
    };

    // Something that is not HTTP (a TLS hello, say) is cut off at once.
    auto http_degil = [&] { return !tampon.empty() && (tampon[0] < 'A' || tampon[0] > 'Z'); };
    std::size_t bas_sonu = std::string::npos;
    // The condition also stores the position of the blank line in bas_sonu. Once this check is
    // passed, bas_sonu is valid and the whole head is in tampon.
    if (!oku([&] { return http_degil() || (bas_sonu = tampon.find("\r\n\r\n")) != std::string::npos; }) ||
        http_degil())
        return;

    AlinanIstek istek;
    // A view into tampon: the buffer must not change until the header loop has copied what it
    // needs, which is why the erase comes after it.
    std::string_view bas(tampon.data(), bas_sonu);
    auto satir_sonu = bas.find("\r\n");
    std::string_view ilk = bas.substr(0, satir_sonu);
    auto b1 = ilk.find(' ');
    auto b2 = ilk.find(' ', b1 == std::string_view::npos ? 0 : b1 + 1);
    if (b1 == std::string_view::npos || b2 == std::string_view::npos) return;
    istek.yontem = std::string(ilk.substr(0, b1));
    std::string hedef(ilk.substr(b1 + 1, b2 - b1 - 1));
    auto soru = hedef.find('?');
    // "GET /a?x=1 HTTP/1.1" gives yontem "GET", yol "/a" and sorgu "x=1". Without a '?', soru is
    // npos and the whole target becomes yol.
    istek.yol = hedef.substr(0, soru);
    if (soru != std::string::npos) istek.sorgu = hedef.substr(soru + 1);
    std::size_t uzunluk = 0;
    bool devam_bekliyor = false;
    // Each round drops the line just handled, the request line first. The last header has no line
    // end inside bas, so satir_sonu becomes npos and the loop stops after that header is handled.
    while (satir_sonu != std::string_view::npos) {
        bas.remove_prefix(satir_sonu + 2);
        satir_sonu = bas.find("\r\n");
        std::string_view satir = bas.substr(0, satir_sonu);
        auto ik = satir.find(':');
        if (ik == std::string_view::npos) continue;
        std::string ad = kucult(kirp(satir.substr(0, ik)));
        std::string deger(kirp(satir.substr(ik + 1)));
        if (ad == "content-length") {
            // Starting from zero makes a repeated header replace the earlier length. A character
            // that is not a digit closes the connection without a reply.
            uzunluk = 0;
            for (char c : deger) {
                if (c < '0' || c > '9') return;
                uzunluk = uzunluk * 10 + static_cast<std::size_t>(c - '0');
            }
        }
        if (ad == "expect" && kucult(deger) == "100-continue") devam_bekliyor = true;
        istek.basliklar.emplace_back(std::move(ad), std::move(deger));
    }
    tampon.erase(0, bas_sonu + 4);
    // The head is gone from tampon, so its size is now the number of body bytes already here. The
    // interim reply is sent only while some are missing, since such a client may hold the body
    // back until it arrives.
    if (devam_bekliyor && tampon.size() < uzunluk && !yaz("HTTP/1.1 100 Continue\r\n\r\n")) return;
    if (!oku([&] { return tampon.size() >= uzunluk; })) return;
    istek.govde = tampon.substr(0, uzunluk);

    // The request is recorded here, after its whole body and before any delay, so a test finds it
    // in alinanlar even when the script closes without answering.
    BetikYanit y = yanit_bul(istek);
    if (y.gecikme.count() > 0 && !bekle(y.gecikme)) return;
    if (y.yanitsiz_kapat) return;

    std::string cikti = "HTTP/1.1 " + std::to_string(y.durum) + " " +
                        (y.neden.empty() ? std::string(olagan_neden(y.durum)) : y.neden) + "\r\n";
    for (const auto& [a, d] : y.basliklar) cikti += a + ": " + d + "\r\n";
    if (!y.uzunluk_yok) cikti += "Content-Length: " + std::to_string(y.govde.size()) + "\r\n";
    cikti += "Connection: close\r\n\r\n";
    // A reply to HEAD still announces the length the body would have, but does not send it.
    if (istek.yontem != "HEAD") cikti += y.govde;
    yaz(cikti);
    // Closing the sending side marks the end of the body for a client that got no Content-Length.
    // Over TLS, SslSil does this with SSL_shutdown.
    if (!ssl) ::shutdown(fd, SHUT_WR);
}

}  // namespace tolva::test
