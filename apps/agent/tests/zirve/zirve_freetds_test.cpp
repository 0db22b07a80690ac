// The FreeTDS client without a SQL Server: a refused port, a silent port, and a small TDS
// pre-login responder of our own that speaks TLS inside TDS packets through OpenSSL memory
// BIOs with a certificate of a CA made at test time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "ortak/test_sertifika.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/freetds.hpp"

namespace tolva::zirve {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// FreeTDS reads FREETDSCONF from its connecting threads: set it before any thread exists.
const fs::path& gecici_klasor() {
    // The function-local static is built on the first call and shared by later ones, so the
    // FreeTDS folder and the CA files of the tests end up under one directory per process.
    static const fs::path k = [] {
        std::string sablon = (fs::temp_directory_path() / "tolva-tds-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so it needs the writable
        // buffer and not a path or literal. Without the directory no test could run, hence the
        // abort.
        if (!::mkdtemp(sablon.data())) std::abort();
        return fs::path(sablon);
    }();
    return k;
}
// Runs during static initialisation, before main and so before a test can start a responder
// thread. An inherited certificate variable is removed first, because the untrusted-certificate
// test needs the client not to know the test CA. The tests assert this flag before they do
// anything else.
const bool kHazir = [] {
    ::unsetenv("TOLVA_ZIRVE_SERTIFIKA");
    return freetds::hazirla(gecici_klasor() / "freetds").tamam();
}();

// Returns a listening loopback socket and writes its port to the argument; the caller owns and
// closes the descriptor. The zeroed address asks for port 0, so the kernel picks a free one and
// getsockname reads it back, which keeps parallel runs from colliding on a fixed number.
int dinleyici(std::uint16_t& port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) std::abort();
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

// The password text is searched for in the written freetds.conf by a later test, so the two must
// change together.
ZirveAyar ayar(std::string sunucu) { return ZirveAyar{std::move(sunucu), "", "sa", "gizli-parola"}; }

// recv may deliver fewer bytes than asked, so the loop goes on until n bytes are in. A closed
// peer, an error or the receive timeout gives false. With n = 0 it returns true without touching
// the socket, which lets a packet with an empty payload through.
bool tam_oku(int s, void* hedef, std::size_t n) {
    auto* p = static_cast<char*>(hedef);
    while (n) {
        const ssize_t r = ::recv(s, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// One TDS packet: type and payload; none when the peer closed.
std::optional<std::pair<std::uint8_t, std::string>> paket_oku(int s) {
    unsigned char baslik[8];
    if (!tam_oku(s, baslik, 8)) return std::nullopt;
    // The length is big-endian and includes the 8 header bytes: 0x01 0x2f means 303 bytes in all,
    // so 295 of payload.
    const std::size_t uzunluk = (baslik[2] << 8) | baslik[3];
    // A smaller value would wrap around in the unsigned subtraction below and ask for a huge
    // buffer.
    if (uzunluk < 8) return std::nullopt;
    std::string govde(uzunluk - 8, '\0');
    if (!tam_oku(s, govde.data(), govde.size())) return std::nullopt;
    return std::make_pair(baslik[0], std::move(govde));
}

// Sends the body as one packet, never split. The length field has 16 bits and counts the header
// too, so a body must stay within 65527 bytes.
void paket_yaz(int s, std::uint8_t tur, const std::string& govde) {
    std::string p(8, '\0');
    p[0] = static_cast<char>(tur);
    p[1] = 0x01;  // end of message
    // High byte first, header included: the 18-byte pre-login answer gives 26, written as 0x00
    // 0x1a.
    p[2] = static_cast<char>((govde.size() + 8) >> 8);
    p[3] = static_cast<char>((govde.size() + 8) & 0xff);
    p[6] = 0x01;
    p += govde;
    ::send(s, p.data(), p.size(), MSG_NOSIGNAL);
}

// The pre-login answer: VERSION and ENCRYPTION.
std::string on_giris_yaniti(std::uint8_t sifreleme) {
    std::string g;
    // Each option entry is a token, a two-byte offset and a two-byte length, with offsets counted
    // from the start of the payload. Two entries of 5 bytes and the 0xff terminator take 11 bytes,
    // so VERSION starts at 0x0b with length 6 and ENCRYPTION at 11 + 6 = 17, or 0x11, with length
    // 1. Adding an option shifts both offsets.
    g += '\x00'; g += '\x00'; g += '\x0b'; g += '\x00'; g += '\x06';
    g += '\x01'; g += '\x00'; g += '\x11'; g += '\x00'; g += '\x01';
    g += '\xff';
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end at the first one.
    g += std::string("\x10\x00\x07\xd0\x00\x00", 6);
    g += static_cast<char>(sifreleme);
    return g;
}

// Answers one client: the pre-login with the given encryption byte, then (for ENCRYPT_ON) the
// TLS handshake carried in pre-login packets, then reads what comes next inside TLS.
class OnGirisYaniticisi {
public:
    // The certificate is kept as a pointer and must outlive this object, so tests declare it
    // first. It may be null when the encryption byte is not 1, since only tls() reads it.
    OnGirisYaniticisi(std::uint8_t sifreleme, const test::TestSertifikasi* sertifika)
        : sifreleme_(sifreleme), sertifika_(sertifika) {
        // The socket and port must be set before the thread starts, because calis() accepts on
        // that socket at once.
        soket_ = dinleyici(port_);
        is_ = std::thread([this] { calis(); });
    }
    // If no client ever came, the thread still sits in accept; on Linux the shutdown wakes it with
    // an error, so the join can finish. The join has to come before the members go away, because
    // the thread uses them.
    ~OnGirisYaniticisi() {
        ::shutdown(soket_, SHUT_RDWR);
        ::close(soket_);
        bekle();
    }
    // Waits until the client has been answered (or has left).
    void bekle() {
        // The joinable check lets a test wait explicitly and the destructor wait again.
        if (is_.joinable()) is_.join();
    }
    std::uint16_t port() const { return port_; }
    // The responder thread writes these flags and the test thread reads them. They are final only
    // after bekle() returns, so tests call it before checking them.
    std::atomic<bool> on_giris_alindi{false};
    std::atomic<bool> el_sikisma_bitti{false};
    std::atomic<bool> giris_alindi{false};  // a Login7 packet (type 0x10), in TLS or not

private:
    // Serves a single connection and then ends; a second client would be left in the listen queue.
    void calis() {
        const int c = ::accept(soket_, nullptr, nullptr);
        if (c < 0) return;
        // The limit applies to each recv, so a client that stalls makes the thread give up and
        // does not block bekle() forever.
        timeval sure{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &sure, sizeof sure);
        auto ilk = paket_oku(c);
        if (ilk && ilk->first == 0x12) {
            on_giris_alindi = true;
            paket_yaz(c, 0x04, on_giris_yaniti(sifreleme_));
            // With another encryption byte, such as 2, no TLS follows. The next packet is still
            // read, so that a login sent in the clear would be noticed and the test could fail on
            // it.
            if (sifreleme_ == 1) tls(c);
            else if (auto sonraki = paket_oku(c); sonraki && sonraki->first == 0x10) giris_alindi = true;
        }
        ::close(c);
    }

    // OpenSSL never sees the socket here. Bytes from the client go into gelen, OpenSSL leaves its
    // answers in giden, and this function moves both between the BIOs and the connection, adding
    // or removing the TDS header where needed.
    void tls(int c) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        // The memory BIO reads straight from the string without copying it, so the certificate
        // text must stay unchanged until the BIO is freed below.
        BIO* kb = BIO_new_mem_buf(sertifika_->sertifika_pem.data(), static_cast<int>(sertifika_->sertifika_pem.size()));
        X509* x = PEM_read_bio_X509(kb, nullptr, nullptr, nullptr);
        BIO* ab = BIO_new_mem_buf(sertifika_->anahtar_pem.data(), static_cast<int>(sertifika_->anahtar_pem.size()));
        EVP_PKEY* k = PEM_read_bio_PrivateKey(ab, nullptr, nullptr, nullptr);
        // The context takes its own references to the certificate and key, so both are still freed
        // separately at the end.
        SSL_CTX_use_certificate(ctx, x);
        SSL_CTX_use_PrivateKey(ctx, k);
        SSL_CTX_set_num_tickets(ctx, 0);
        // TLS 1.2, as SQL Server speaks it inside TDS 7.x; FreeTDS sends a TLS 1.3 Finished bare.
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        SSL* ssl = SSL_new(ctx);
        BIO* gelen = BIO_new(BIO_s_mem());
        BIO* giden = BIO_new(BIO_s_mem());
        // Ownership of both BIOs passes to ssl here; SSL_free releases them, and freeing them
        // again would be a double free.
        SSL_set_bio(ssl, gelen, giden);
        SSL_set_accept_state(ssl);
        auto gidenleri_al = [&] {
            std::string s;
            char tampon[4096];
            int n;
            while ((n = BIO_read(giden, tampon, sizeof tampon)) > 0) s.append(tampon, static_cast<std::size_t>(n));
            return s;
        };
        // The handshake travels inside pre-login packets, at least until the client has its
        // answer; what it sends after that may come bare.
        while (!SSL_is_init_finished(ssl)) {
            unsigned char ilk_bayt = 0;
            // Peeking leaves the byte in the socket, so paket_oku still finds a whole header. The
            // value separates the two forms: TLS record types run from 0x14 to 0x17, so a bare
            // record cannot start with 0x12.
            if (::recv(c, &ilk_bayt, 1, MSG_PEEK) != 1) break;
            if (ilk_bayt == 0x12) {
                auto p = paket_oku(c);
                if (!p) break;
                BIO_write(gelen, p->second.data(), static_cast<int>(p->second.size()));
            } else {
                char tampon[4096];
                const ssize_t n = ::recv(c, tampon, sizeof tampon, 0);
                if (n <= 0) break;
                BIO_write(gelen, tampon, static_cast<int>(n));
            }
            const int r = SSL_do_handshake(ssl);
            // Output is sent before the result is checked, so an alert produced by a failed
            // handshake still reaches the client.
            if (auto cikti = gidenleri_al(); !cikti.empty()) paket_yaz(c, 0x12, cikti);
            // WANT_READ only means that the input so far ends in the middle of a flight; the loop
            // then fetches more bytes. Other errors are final.
            if (r <= 0 && SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) break;
        }
        if (SSL_is_init_finished(ssl)) {
            el_sikisma_bitti = true;
            // Afterwards TLS records come bare; the first TDS packet inside is the login.
            char tampon[4096];
            // A record can arrive in pieces, and SSL_read yields nothing until it is complete, so
            // several reads are allowed. The cap of 20 keeps the loop finite if no login shows up.
            for (int i = 0; i < 20 && !giris_alindi; ++i) {
                const ssize_t n = ::recv(c, tampon, sizeof tampon, 0);
                if (n <= 0) break;
                BIO_write(gelen, tampon, static_cast<int>(n));
                unsigned char duz[8192];
                const int m = SSL_read(ssl, duz, sizeof duz);
                if (m > 0 && duz[0] == 0x10) giris_alindi = true;
            }
        }
        SSL_free(ssl);
        EVP_PKEY_free(k);
        X509_free(x);
        BIO_free(ab);
        BIO_free(kb);
        SSL_CTX_free(ctx);
    }

    std::uint8_t sifreleme_;
    const test::TestSertifikasi* sertifika_;
    int soket_ = -1;
    std::uint16_t port_ = 0;
    std::thread is_;
};

// The temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before the path is returned. Binary mode keeps DER bytes as they are.
fs::path yaz(const std::string& ad, const std::string& icerik) {
    const fs::path p = gecici_klasor() / ad;
    std::ofstream(p, std::ios::binary) << icerik;
    return p;
}

TEST(FreeTds, KapaliPortSistemMetniyleReddedilir) {
    ASSERT_TRUE(kHazir);
    // Opening and closing a listener yields a port number that was free a moment ago, so the
    // connection attempt meets a refusal.
    std::uint16_t port = 0;
    ::close(dinleyici(port));
    auto f = freetds::fabrika();
    const auto bas = std::chrono::steady_clock::now();
    auto b = baglanti_kur(*f, ayar("127.0.0.1," + std::to_string(port)), Sifreleme::Kapali);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.hata().tur, BaglantiHatasi::Tur::Ag);
    EXPECT_EQ(b.hata().mesaj, "sunucuya ulaşılamadı (127.0.0.1:" + std::to_string(port) + "): Connection refused");
    EXPECT_LT(std::chrono::steady_clock::now() - bas, 5s);
}

TEST(FreeTds, SessizPortSureDolunca) {
    ASSERT_TRUE(kHazir);
    std::uint16_t port = 0;
    const int s = dinleyici(port);  // accepts at the kernel and never answers
    auto f = freetds::fabrika();
    const auto bas = std::chrono::steady_clock::now();
    auto b = baglanti_kur(*f, ayar("127.0.0.1," + std::to_string(port)), Sifreleme::Kapali, 800ms);
    const auto gecen = std::chrono::steady_clock::now() - bas;
    ASSERT_FALSE(b);
    EXPECT_EQ(b.hata().tur, BaglantiHatasi::Tur::ZamanAsimi);
    EXPECT_EQ(b.hata().mesaj, "bağlantı zaman aşımına uğradı");
    // The lower bound shows that the 800 ms were really waited out, with some slack for the clock;
    // the upper one shows that the given limit was used and not a longer default.
    EXPECT_GE(gecen, 700ms);
    EXPECT_LT(gecen, 3s);
    ::close(s);
}

TEST(FreeTds, SatirSonuTutanSunucuBaglanmadanReddedilir) {
    ASSERT_TRUE(kHazir);
    auto f = freetds::fabrika();
    // These characters have a meaning in a freetds.conf: a line break could add a setting,
    // brackets a section, and ; or # a comment. The names must be refused as bad input before a
    // connection is tried.
    for (const char* sunucu : {"sql01\nencryption = off", "sql01[x]", "sql01;x", "sql#01"}) {
        auto b = baglanti_kur(*f, ayar(sunucu), Sifreleme::Kapali);
        ASSERT_FALSE(b) << sunucu;
        EXPECT_EQ(b.hata().tur, BaglantiHatasi::Tur::Girdi) << sunucu;
        // No port is given in these names, so the message shows 1433. The host comes from
        // sunucu_coz, which leaves the splitting rules out of this test.
        EXPECT_EQ(b.hata().mesaj, fmt::format("sunucuya ulaşılamadı ({}:1433): sunucu adında geçersiz karakter",
                                              sunucu_coz(sunucu).host));
    }
    std::ifstream conf(gecici_klasor() / "freetds" / "freetds.conf");
    std::string icerik((std::istreambuf_iterator<char>(conf)), {});
    EXPECT_EQ(icerik.find("encryption = off"), std::string::npos);
    EXPECT_EQ(icerik.find("gizli-parola"), std::string::npos);
    // The folder must be open to its owner alone, mode 0700; the mask leaves the set-id and sticky
    // bits out of the comparison.
    EXPECT_EQ(fs::status(gecici_klasor() / "freetds").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The certificate variable is unset, so the client has no reason to accept the test CA. The
// pre-login must arrive, but the handshake must not complete and no login may be sent.
TEST(FreeTds, GuvenilmeyenSertifikaGirisGondermez) {
    ASSERT_TRUE(kHazir);
    const auto sertifika = test::test_sertifikasi_uret({"localhost", "127.0.0.1"});
    OnGirisYaniticisi y(1, &sertifika);
    auto f = freetds::fabrika();
    auto b = baglanti_kur(*f, ayar("127.0.0.1," + std::to_string(y.port())), Sifreleme::Kapali, 5s);
    ASSERT_FALSE(b);
    EXPECT_TRUE(b.hata().mesaj.starts_with("SQL bağlantısı kurulamadı: ")) << b.hata().mesaj;
    y.bekle();
    EXPECT_FALSE(b.hata().sunucu_hatasi());
    EXPECT_TRUE(y.on_giris_alindi);
    EXPECT_FALSE(y.el_sikisma_bitti);
    EXPECT_FALSE(y.giris_alindi);
}

// The parameter chooses the form of the CA file: true for DER, false for PEM.
class GuvenilenSertifika : public ::testing::TestWithParam<bool> {};

TEST_P(GuvenilenSertifika, ElSikismaTamamlanirGirisSifreliGider) {
    ASSERT_TRUE(kHazir);
    const auto sertifika = test::test_sertifikasi_uret({"localhost", "127.0.0.1"});
    const bool der = GetParam();
    // The variable set next points the client at this file. It is removed right after the
    // connection attempt, so that later tests start without a trusted test CA.
    const fs::path ca = yaz(der ? "ca.der" : "ca.pem", der ? sertifika.ca_der : sertifika.ca_pem);
    ::setenv("TOLVA_ZIRVE_SERTIFIKA", ca.c_str(), 1);
    OnGirisYaniticisi y(1, &sertifika);
    auto f = freetds::fabrika();
    // The host name is one of those the certificate was made for, unlike a name that would fail
    // the host check.
    auto b = baglanti_kur(*f, ayar("localhost," + std::to_string(y.port())), Sifreleme::Kapali, 5s);
    ::unsetenv("TOLVA_ZIRVE_SERTIFIKA");
    y.bekle();
    EXPECT_TRUE(y.el_sikisma_bitti);
    EXPECT_TRUE(y.giris_alindi);
    ASSERT_FALSE(b);  // the responder closes after the login
    EXPECT_TRUE(b.hata().mesaj.starts_with("SQL bağlantısı kurulamadı: ")) << b.hata().mesaj;
}
INSTANTIATE_TEST_SUITE_P(PemVeDer, GuvenilenSertifika, ::testing::Values(false, true));

TEST(FreeTds, SifrelemeDesteklenmiyorYanitiGiristenOnceBitirir) {
    ASSERT_TRUE(kHazir);
    // 2 answers that encryption is not supported. The null certificate is fine, since the TLS
    // branch is not entered. Even with Sifreleme::Kapali the client must stop here and not send
    // its login in the clear.
    OnGirisYaniticisi y(2, nullptr);
    auto f = freetds::fabrika();
    auto b = baglanti_kur(*f, ayar("127.0.0.1," + std::to_string(y.port())), Sifreleme::Kapali, 5s);
    ASSERT_FALSE(b);
    y.bekle();
    EXPECT_EQ(b.hata().tur, BaglantiHatasi::Tur::ElSikisma);
    EXPECT_TRUE(b.hata().mesaj.starts_with("SQL bağlantısı kurulamadı: ")) << b.hata().mesaj;
    EXPECT_TRUE(y.on_giris_alindi);
    EXPECT_FALSE(y.giris_alindi);
}

}  // namespace
}  // namespace tolva::zirve
