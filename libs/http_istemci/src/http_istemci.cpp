/*
 * Performs one blocking HTTP exchange per call on a fresh libcurl handle and returns the reply or
 * an HttpHatasi. kur checks the settings and loads the extra certificates; gonder and indir then
 * both run aktar, which validates the request, sets the options and transfers. Meanwhile libcurl
 * calls baslik_geldi and govde_geldi, which share one Aktarim: the end of the head decides whether
 * the body goes to memory or to a file, and the body callback relies on that. A callback stops the
 * transfer by returning 0 after noting its reason, and aktar reads these notes before libcurl's
 * own code.
 */
#include "tolva/http_istemci/http_istemci.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <openssl/err.h>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>


namespace tolva::http_istemci {

namespace {

// libcurl's global setup must come before any handle is made. Both kur and aktar call this, and
// threads that arrive together wait until the one run is done.
void genel_baslat() {
    static std::once_flag bayrak;
    std::call_once(bayrak, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Does not depend on the process locale, where a Turkish setting could map "I" to another letter
// and break header names.
char ascii_kucuk(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_esit(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_kucuk(a[i]) != ascii_kucuk(b[i])) return false;
    return true;
}

// Also drops the CR LF that libcurl leaves on header lines. The result is a view into the caller's
// text and must not outlive it.
std::string_view kirp(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header line must not be able to start another header or end the head of the request.
bool baslik_guvenli(std::string_view s) {
    // NUL is refused as well, because the line is handed to libcurl as a C string and would be cut
    // there.
    for (char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// Certificates of a PEM bundle, or of one DER certificate; each one must be released.
std::vector<X509*> sertifikalari_oku(const std::string& bayt) {
    std::vector<X509*> sonuc;
    // The BIO reads straight from bayt without copying it, so bayt must stay unchanged until the
    // BIO is freed.
    BIO* bio = BIO_new_mem_buf(bayt.data(), static_cast<int>(bayt.size()));
    if (!bio) return sonuc;
    while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) sonuc.push_back(x);
    BIO_free(bio);
    // DER is tried only when no PEM certificate was found. d2i_X509 moves the pointer it is given,
    // hence the separate p.
    if (sonuc.empty()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bayt.data());
        if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(bayt.size()))) sonuc.push_back(x);
    }
    // Reading PEM to its end leaves an error in this thread's OpenSSL queue, where a later TLS
    // call could take it for its own.
    ERR_clear_error();
    return sonuc;
}

// Adds the extra certificates to the store libcurl has already filled with the system roots.
CURLcode ssl_ctx_ekle(CURL*, void* ssl_ctx, void* veri) {
    const auto* ca = static_cast<const std::string*>(veri);
    // The store still belongs to the SSL context and is not freed here.
    X509_STORE* depo = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* x : sertifikalari_oku(*ca)) {
        // The store takes its own reference, so ours is released right after.
        X509_STORE_add_cert(depo, x);  // a certificate already present is no failure
        X509_free(x);
    }
    ERR_clear_error();
    return CURLE_OK;
}

// State of a single transfer, living on aktar's stack while libcurl holds its address.
// yanit.govde_boyu counts the bytes accepted so far, for memory and file alike.
struct Aktarim {
    Yanit yanit;
    std::uint64_t sinir = 0;
    bool asildi = false;
    std::uint64_t asilan_sinir = 0;
    std::uint64_t asan_boy = 0;

    // Download mode: the body of a 2xx reply goes to this file.
    const std::filesystem::path* hedef = nullptr;
    std::uint64_t dosya_siniri = 0;
    int fd = -1;
    // Stays true after the file is closed, so that cleanup removes a file this transfer opened and
    // leaves the path alone when opening failed.
    bool dosya_acildi = false;
    // Empty means no file error; the first one is kept.
    std::string yazma_hatasi;
    bool dosyaya = false;  // the current final reply is written to the file
    const std::function<void(std::string_view)>* parca_yazildi = nullptr;
};

// Reaching the limit exactly is allowed: with a limit of 10 and 6 bytes held, 4 more fit, while 5
// more fail and record 11 as asan_boy.
bool sinir_asar(Aktarim& a, std::uint64_t eklenecek) {
    const std::uint64_t s = a.dosyaya ? a.dosya_siniri : a.sinir;
    if (a.yanit.govde_boyu + eklenecek > s) {
        a.asildi = true;
        a.asilan_sinir = s;
        a.asan_boy = a.yanit.govde_boyu + eklenecek;
        return true;
    }
    return false;
}

// libcurl passes one complete header line per call, without a closing NUL. Returning anything but
// the line's length aborts the transfer.
size_t baslik_geldi(char* veri, size_t boy, size_t adet, void* kullanici) {
    auto& a = *static_cast<Aktarim*>(kullanici);
    const size_t n = boy * adet;
    std::string_view satir(veri, n);
    if (satir.rfind("HTTP/", 0) == 0) {
        // A new head (after 1xx replies too): only the last one counts.
        a.yanit.basliklar.clear();
        a.yanit.neden.clear();
        a.yanit.durum = 0;
        // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". An HTTP/2 line ends after the code
        // and leaves the reason empty.
        auto bosluk = satir.find(' ');
        if (bosluk != std::string_view::npos) {
            auto kalan = satir.substr(bosluk + 1);
            int kod = 0;
            std::size_t i = 0;
            while (i < kalan.size() && kalan[i] >= '0' && kalan[i] <= '9') kod = kod * 10 + (kalan[i++] - '0');
            a.yanit.durum = kod;
            if (i < kalan.size() && kalan[i] == ' ') a.yanit.neden = std::string(kirp(kalan.substr(i + 1)));
        }
        return n;
    }
    if (kirp(satir).empty()) {
        // End of a head. Interim 1xx heads are followed by the real one.
        if (a.yanit.durum >= 100 && a.yanit.durum < 200) return n;
        // Must be set before the length check, since sinir_asar picks its limit by it. A reply
        // outside 2xx is thus held to the memory limit even during a download.
        a.dosyaya = a.hedef && a.yanit.basarili();
        if (auto uzunluk = a.yanit.baslik("content-length")) {
            std::uint64_t u = 0;
            bool gecerli = !uzunluk->empty();
            for (char c : *uzunluk) {
                // Stops before u * 10 + 9 could overflow. A length that is no plain number is
                // ignored, and the limit is then enforced as the body arrives.
                if (c < '0' || c > '9' || u > (UINT64_MAX - 9) / 10) { gecerli = false; break; }
                u = u * 10 + static_cast<std::uint64_t>(c - '0');
            }
            // Refusing here, ahead of the open below, leaves an existing file at the target
            // untouched.
            if (gecerli && sinir_asar(a, u)) return 0;
        }
        // Another head in the same transfer must not open the file again and lose the first
        // descriptor.
        if (a.dosyaya && !a.dosya_acildi) {
            // O_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
            a.fd = ::open(a.hedef->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (a.fd < 0) {
                a.yazma_hatasi = std::strerror(errno);
                return 0;
            }
            a.dosya_acildi = true;
        }
        return n;
    }
    auto iki_nokta = satir.find(':');
    if (iki_nokta != std::string_view::npos) {
        std::string ad(kirp(satir.substr(0, iki_nokta)));
        for (auto& c : ad) c = ascii_kucuk(c);
        a.yanit.basliklar.emplace_back(std::move(ad), std::string(kirp(satir.substr(iki_nokta + 1))));
    }
    return n;
}

size_t govde_geldi(char* veri, size_t boy, size_t adet, void* kullanici) {
    auto& a = *static_cast<Aktarim*>(kullanici);
    const size_t n = boy * adet;
    // Checked before storing, so neither the file nor the memory ever holds more than the limit.
    if (sinir_asar(a, n)) return 0;
    if (a.dosyaya) {
        size_t yazilan = 0;
        // write may take only part of the data or be interrupted by a signal; the loop carries on
        // from the first unwritten byte.
        while (yazilan < n) {
            ssize_t r = ::write(a.fd, veri + yazilan, n - yazilan);
            if (r < 0) {
                if (errno == EINTR) continue;
                a.yazma_hatasi = std::strerror(errno);
                return 0;
            }
            yazilan += static_cast<size_t>(r);
        }
        // Called once the whole piece is written. The view points into libcurl's buffer and is
        // valid only during the call.
        if (a.parca_yazildi && *a.parca_yazildi) (*a.parca_yazildi)(std::string_view(veri, n));
    } else {
        a.yanit.govde.append(veri, n);
    }
    // Raised last, because sinir_asar adds the new piece to the old count itself.
    a.yanit.govde_boyu += n;
    return n;
}

// Must run while the handle is alive, since the time-out case asks it for timings. libcurl's
// detailed text is preferred to the general one for the code. baglanti_kurulmadi stays false
// unless a case proves that no connection came about.
HttpHatasi curl_hatasi(CURL* c, CURLcode kod, const char* tampon) {
    HttpHatasi h;
    h.ayrinti = (tampon && *tampon) ? std::string(kirp(tampon)) : curl_easy_strerror(kod);
    switch (kod) {
        case CURLE_OPERATION_TIMEDOUT: {
            h.tur = HataTuru::ZamanAsimi;
            // A time of 0 means the stage was not completed. Over https a finished TCP connection
            // with tls still 0 counts as not connected, because no request is sent before the
            // handshake ends.
            curl_off_t baglanti = 0, tls = 0;
            char* sema = nullptr;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &baglanti);
            curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &tls);
            curl_easy_getinfo(c, CURLINFO_SCHEME, &sema);
            const bool https = sema && ascii_esit(sema, "https");
            h.baglanti_kurulmadi = baglanti == 0 || (https && tls == 0);
            break;
        }
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            h.tur = HataTuru::Baglanti;
            h.baglanti_kurulmadi = true;
            break;
        // These can strike after the request was sent, so the flag stays false and the caller must
        // allow for its arrival.
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            h.tur = HataTuru::Baglanti;
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_INVALIDCERTSTATUS:
            h.tur = HataTuru::Tls;
            h.baglanti_kurulmadi = true;
            break;
        // libcurl refuses such an address before it connects anywhere.
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            h.tur = HataTuru::Diger;
            h.baglanti_kurulmadi = true;
            break;
        // Nothing is known about how far the request got, so it counts as possibly arrived.
        default:
            h.tur = HataTuru::Diger;
            break;
    }
    return h;
}

// For failures found before anything is sent; the true marks that the service cannot have seen the
// request.
HttpHatasi kendi_hatasi(std::string metin) {
    return HttpHatasi{HataTuru::Diger, true, std::move(metin)};
}

// These deleters free the handle and the header list on each early return of aktar.
struct CurlSil {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListeSil {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// ca and hedef may be null, meaning no extra certificates and a body kept in memory. The pointers
// are borrowed, so what they point to must outlive the call.
Sonuc<Yanit, HttpHatasi> aktar(const Ayar& ayar, const std::string* ca, const Istek& istek,
                               const std::filesystem::path* hedef, std::uint64_t dosya_siniri,
                               const std::function<void(std::string_view)>* parca_yazildi = nullptr) {
    genel_baslat();
    // A colon inside a name would move the border between name and value.
    for (const auto& [ad, deger] : istek.basliklar)
        if (ad.empty() || !baslik_guvenli(ad) || !baslik_guvenli(deger) ||
            ad.find(':') != std::string::npos)
            return hata(kendi_hatasi(fmt::format("geçersiz başlık: {}", ad)));
    if (istek.bearer && !baslik_guvenli(*istek.bearer))
        return hata(kendi_hatasi("geçersiz erişim anahtarı"));
    // The method is written into the request line, where a space would end it early.
    if (!baslik_guvenli(istek.yontem) || istek.yontem.empty() ||
        istek.yontem.find(' ') != std::string::npos)
        return hata(kendi_hatasi(fmt::format("geçersiz yöntem: {}", istek.yontem)));

    std::unique_ptr<CURL, CurlSil> c(curl_easy_init());
    if (!c) return hata(kendi_hatasi("HTTP istemcisi kurulamadı"));
    CURL* h = c.get();
    // Starts empty, so curl_hatasi can tell when libcurl left no text of its own.
    char tampon[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, tampon);
    curl_easy_setopt(h, CURLOPT_URL, istek.url.c_str());
    // Only the web: an address taken from a reply can never open a local file.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A 3xx reply is returned to the caller as it is, with its location header.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time limits, which does not work in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);

    // At least 1 ms, because libcurl reads 0 as no limit at all.
    const auto toplam = std::max<long long>(1, ayar.toplam_sure.count());
    auto baglanti = ayar.baglanti_suresi ? ayar.baglanti_suresi->count() : toplam;
    // A connect limit above the total is cut to it: 60 s under a total of 30 s becomes 30 s.
    baglanti = std::clamp<long long>(baglanti, 1, toplam);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(toplam));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(baglanti));
    if (ayar.kullanici_araci) curl_easy_setopt(h, CURLOPT_USERAGENT, ayar.kullanici_araci->c_str());
    if (ca) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &ssl_ctx_ekle);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, ca);
    }

    // Headers: exactly what the caller asked for. libcurl's own content type for a body and
    // its "Expect: 100-continue" are removed unless the caller sets them.
    std::unique_ptr<curl_slist, ListeSil> liste;
    // Appending to a non-empty list returns the same head, so the old pointer is released before
    // reset, which would otherwise free the list just stored. When the append fails, the old list
    // remains.
    auto ekle = [&](const std::string& satir) {
        if (curl_slist* yeni = curl_slist_append(liste.get(), satir.c_str())) {
            (void)liste.release();
            liste.reset(yeni);
        }
    };
    bool tur_var = false, bekle_var = false;
    for (const auto& [ad, deger] : istek.basliklar) {
        if (ascii_esit(ad, "content-type")) tur_var = true;
        if (ascii_esit(ad, "expect")) bekle_var = true;
        // "Name;" sends a header with an empty value; "Name:" removes one.
        ekle(deger.empty() ? ad + ":" : ad + ": " + deger);
    }
    if (istek.bearer) ekle("authorization: Bearer " + *istek.bearer);
    if (!tur_var) ekle("Content-Type:");
    if (!bekle_var) ekle("Expect:");
    // libcurl keeps the pointer without copying the list, so liste must live until the transfer is
    // over.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, liste.get());

    const std::string& y = istek.yontem;
    if (y == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (y == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // The explicit size lets the body contain zero bytes, as libcurl would otherwise measure
        // it as a C string. The data is not copied, so istek must stay unchanged during the
        // transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(istek.govde.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, istek.govde.data());
        // Replaces only the method word; PUT, DELETE and others are sent in the same way as a
        // POST.
        if (y != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, y.c_str());
    }

    Aktarim a;
    a.sinir = ayar.en_cok_govde;
    a.hedef = hedef;
    a.dosya_siniri = dosya_siniri;
    a.parca_yazildi = parca_yazildi;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &baslik_geldi);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &govde_geldi);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);

    const CURLcode kod = curl_easy_perform(h);

    // Ends the file in either outcome. Setting fd to -1 lets it run a second time without closing
    // twice, and only the first error is kept.
    auto dosyayi_kapat = [&](bool sil) {
        if (a.fd >= 0) {
            // Brings out write errors that the system had put off, so that success is not reported
            // for data that never reached the disk. A file about to be removed does not need it.
            if (!sil && ::fsync(a.fd) != 0 && a.yazma_hatasi.empty()) a.yazma_hatasi = std::strerror(errno);
            if (::close(a.fd) != 0 && a.yazma_hatasi.empty()) a.yazma_hatasi = std::strerror(errno);
            a.fd = -1;
        }
        if (sil && a.dosya_acildi) {
            // The error code form does not throw, so the failure that led here is still the one
            // reported.
            std::error_code ec;
            std::filesystem::remove(*hedef, ec);
        }
    };

    // A callback that stopped the transfer shows up in libcurl's code as a mere write error, so
    // the recorded reasons are tested first. Both set the connection flag to false, since a reply
    // had already begun.
    if (kod != CURLE_OK) {
        dosyayi_kapat(true);
        if (a.asildi)
            return hata(HttpHatasi{HataTuru::CokBuyuk, false,
                                   fmt::format("yanıt gövdesi {} bayt sınırını aştı", a.asilan_sinir), a.asan_boy});
        if (!a.yazma_hatasi.empty())
            return hata(HttpHatasi{HataTuru::Diger, false, fmt::format("dosya yazılamadı: {}", a.yazma_hatasi)});
        return hata(curl_hatasi(h, kod, tampon));
    }
    long durum = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &durum);
    a.yanit.durum = static_cast<int>(durum);
    if (hedef && a.yanit.basarili() && !a.dosya_acildi) {
        // A 2xx reply whose head end was never reported still leaves its (empty) file.
        a.fd = ::open(hedef->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (a.fd < 0)
            return hata(HttpHatasi{HataTuru::Diger, false, fmt::format("dosya yazılamadı: {}", std::strerror(errno))});
        a.dosya_acildi = true;
    }
    dosyayi_kapat(false);
    // fsync or close failed. The descriptor is already closed, so this second call just removes
    // the file.
    if (!a.yazma_hatasi.empty()) {
        dosyayi_kapat(true);
        return hata(HttpHatasi{HataTuru::Diger, false, fmt::format("dosya yazılamadı: {}", a.yazma_hatasi)});
    }
    // A member of a local is not moved by itself; without std::move the whole body would be
    // copied.
    return std::move(a.yanit);
}

}  // namespace

Istek Istek::al(std::string url) {
    Istek i;
    i.url = std::move(url);
    return i;
}

Istek Istek::json_gonder(std::string url, const nlohmann::json& govde) {
    Istek i;
    i.yontem = "POST";
    i.url = std::move(url);
    // Text that is not valid UTF-8 gets replacement characters, where the default setting would
    // throw.
    i.govde = govde.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    i.basliklar.emplace_back("content-type", "application/json");
    return i;
}

// Adds without replacing, so a repeated name is sent twice. Returning the request allows calls to
// be chained.
Istek& Istek::baslik(std::string ad, std::string deger) {
    basliklar.emplace_back(std::move(ad), std::move(deger));
    return *this;
}

// Stored names are lower-case, and ignoring case lets callers write "Content-Length". Further
// values of a repeated header are found in basliklar.
std::optional<std::string> Yanit::baslik(std::string_view ad) const {
    for (const auto& [a, d] : basliklar)
        if (ascii_esit(a, ad)) return d;
    return std::nullopt;
}

// The certificate file is read here once; a later change to it takes effect with a new client.
Sonuc<Istemci, HttpHatasi> Istemci::kur(Ayar ayar) {
    genel_baslat();
    if (ayar.kullanici_araci && !baslik_guvenli(*ayar.kullanici_araci))
        return hata(kendi_hatasi("kullanıcı aracı geçerli bir başlık değeri değil"));
    std::shared_ptr<const std::string> ca;
    if (ayar.ek_ca_dosyasi) {
        std::ifstream dosya(*ayar.ek_ca_dosyasi, std::ios::binary);
        if (!dosya)
            return hata(kendi_hatasi(fmt::format("sertifika dosyası okunamadı: {}", ayar.ek_ca_dosyasi->string())));
        std::string bayt((std::istreambuf_iterator<char>(dosya)), std::istreambuf_iterator<char>());
        // Parsed only to prove that a certificate is there. The raw bytes are kept, since
        // ssl_ctx_ekle reads them afresh for each TLS context.
        auto sertifikalar = sertifikalari_oku(bayt);
        if (sertifikalar.empty())
            return hata(kendi_hatasi(
                fmt::format("sertifika dosyasında sertifika yok: {}", ayar.ek_ca_dosyasi->string())));
        for (X509* x : sertifikalar) X509_free(x);
        ca = std::make_shared<const std::string>(std::move(bayt));
    }
    // Copies of the client share these constant objects, and each call makes its own handle, so
    // calls have no changing state in common.
    return Istemci(std::make_shared<const Ayar>(std::move(ayar)), std::move(ca));
}

Sonuc<Yanit, HttpHatasi> Istemci::gonder(const Istek& istek) const {
    return aktar(*ayar_, ca_.get(), istek, nullptr, 0);
}

Sonuc<Yanit, HttpHatasi> Istemci::indir(const Istek& istek, const std::filesystem::path& hedef,
                                        std::uint64_t sinir,
                                        const std::function<void(std::string_view)>& parca_yazildi) const {
    // The address is never null, even for an empty function; govde_geldi tests for both.
    return aktar(*ayar_, ca_.get(), istek, &hedef, sinir, &parca_yazildi);
}

// The views point to string literals and stay valid for the life of the program.
std::string_view standart_neden(int durum) {
    switch (durum) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return {};
    }
}

// 404 gives "404 Not Found", while an unlisted code such as 299 gives "299" with no trailing
// space.
std::string durum_metni(int durum) {
    auto neden = standart_neden(durum);
    return neden.empty() ? std::to_string(durum) : fmt::format("{} {}", durum, neden);
}

}  // namespace tolva::http_istemci
