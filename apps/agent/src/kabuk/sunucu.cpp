#include <poll.h>

#include <utility>

#include "kabuk/sunucu.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "cerceve/havuz.hpp"
#include "cerceve/kayit.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Akis = beast::tcp_stream;

namespace {

constexpr std::size_t kBaslikSiniri = 64 * 1024;

std::string http_tarihi() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[64];
    std::strftime(b, sizeof b, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return b;
}

int onaltilik(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a path segment ('+' stays '+'); none when the bytes are not UTF-8.
std::optional<std::string> yuzde_coz(std::string_view s) {
    std::string b;
    b.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && onaltilik(s[i + 1]) >= 0 && onaltilik(s[i + 2]) >= 0) {
            b += static_cast<char>(onaltilik(s[i + 1]) * 16 + onaltilik(s[i + 2]));
            i += 2;
        } else {
            b += s[i];
        }
    }
    if (!unicode::gecerli_utf8(b)) return std::nullopt;
    return b;
}

bool baglanti_hatasi_mi(const boost::system::error_code& ec) {
    return ec == asio::error::connection_refused || ec == asio::error::connection_aborted ||
           ec == asio::error::connection_reset;
}

constexpr std::string_view kMesgul = "sunucu meşgul, biraz sonra yeniden deneyin";

// The memory budget of request bodies, charged by the bytes held. A peer other than this
// computer may hold an eighth of it at most, and all such peers together leave an eighth free
// for this computer: one host that trickles bodies cannot refuse every write.
class GovdeButcesi {
public:
    explicit GovdeButcesi(std::uint64_t toplam) : toplam_(toplam) {}

    bool al(const std::string& es, bool yerel, std::uint64_t n) {
        std::lock_guard<std::mutex> l(m_);
        if (tutulan_ + n > toplam_) return false;
        if (!yerel) {
            auto& es_tutulan = es_basina_[es];
            if (es_tutulan + n > toplam_ / 8 || disaridan_ + n > toplam_ - toplam_ / 8) {
                if (es_tutulan == 0) es_basina_.erase(es);
                return false;
            }
            es_tutulan += n;
            disaridan_ += n;
        }
        tutulan_ += n;
        return true;
    }
    void ver(const std::string& es, bool yerel, std::uint64_t n) {
        if (n == 0) return;
        std::lock_guard<std::mutex> l(m_);
        tutulan_ -= n;
        if (yerel) return;
        disaridan_ -= n;
        if (auto b = es_basina_.find(es); b != es_basina_.end() && (b->second -= n) == 0) es_basina_.erase(b);
    }

private:
    std::mutex m_;
    const std::uint64_t toplam_;
    std::uint64_t tutulan_ = 0, disaridan_ = 0;
    std::unordered_map<std::string, std::uint64_t> es_basina_;
};

// One request's share of the body budget, given back when the request is done.
class GovdePayi {
public:
    GovdePayi(GovdeButcesi& butce, const std::string& es, bool yerel) : butce_(butce), es_(es), yerel_(yerel) {}
    ~GovdePayi() { butce_.ver(es_, yerel_, n_); }
    GovdePayi(const GovdePayi&) = delete;
    GovdePayi& operator=(const GovdePayi&) = delete;
    bool al(std::uint64_t n) {
        if (!butce_.al(es_, yerel_, n)) return false;
        n_ += n;
        return true;
    }
    // Gives `n` of what is held back (a buffer freed while the request goes on).
    void ver(std::uint64_t n) {
        n = std::min(n, n_);
        butce_.ver(es_, yerel_, n);
        n_ -= n;
    }
    void hepsini_ver() { ver(n_); }

private:
    GovdeButcesi& butce_;
    const std::string& es_;
    const bool yerel_;
    std::uint64_t n_ = 0;
};

// A body's buffer grows by a quarter at a time (64 KiB at least), never past what the request
// may carry, so what is charged stays close to what has arrived.
constexpr std::size_t kGovdeParcasi = 64 * 1024;
std::size_t govde_buyut(std::size_t simdiki, std::uint64_t ust) {
    std::uint64_t yeni = simdiki + std::max<std::size_t>(kGovdeParcasi, simdiki / 4);
    yeni = std::min(yeni, ust);
    return static_cast<std::size_t>(std::max<std::uint64_t>(yeni, simdiki + 1));
}

}  // namespace

struct Sunucu::Ic {
    std::shared_ptr<const Yonlendirici> yonlendirici;
    SunucuAyari ayar;
    // Before the io_context: the connection frames it destroys give their charges back here.
    GovdeButcesi govde_butcesi{ayar.govde_butcesi};
    asio::io_context io;
    tcp::acceptor kabul{io};
    std::atomic<bool> duruyor{false};
    std::atomic<std::size_t> acik_baglanti{0};

    // Handlers running on the blocking pool; the destructor waits for them.
    std::mutex is_m;
    std::condition_variable is_cv;
    std::size_t suren_is = 0;

    Ic(std::shared_ptr<const Yonlendirici> y, SunucuAyari a) : yonlendirici(std::move(y)), ayar(std::move(a)) {}

    // Runs the handler on the blocking pool and resumes on the connection's executor.
    asio::awaitable<Yanit> havuzda(const Rota& rota, Istek& istek) {
        auto ex = co_await asio::this_coro::executor;
        {
            std::lock_guard<std::mutex> l(is_m);
            ++suren_is;
        }
        auto baslat = [this, &rota, &istek, ex](auto tamamla) {
            auto t = std::make_shared<decltype(tamamla)>(std::move(tamamla));
            auto is_korumasi = asio::make_work_guard(ex);
            engelleyen_havuz().gonder([this, &rota, &istek, ex, t, is_korumasi]() mutable {
                Yanit y;
                try {
                    AjanDurumu durum = yonlendirici->durum();  // each handler gets its own copy
                    y = rota.isleyici(durum, istek);
                } catch (const std::exception& e) {
                    y = ic_hata_yaniti(e.what());
                } catch (...) {
                    y = ic_hata_yaniti("beklenmeyen hata");
                }
                // The completion handler must not outlive the server, so it leaves this job here.
                asio::post(ex, [t = std::move(t), y = std::move(y)]() mutable { (*t)(std::move(y)); });
                is_korumasi.reset();
                std::lock_guard<std::mutex> l(is_m);
                if (--suren_is == 0) is_cv.notify_all();
            });
        };
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Yanit)>(
            std::move(baslat), asio::use_awaitable);
    }

    // The route's answer on this thread when it needs no blocking work; none sends it to the pool.
    std::optional<Yanit> hemen_dene(const Rota& rota, const Istek& istek) {
        try {
            return rota.hemen(yonlendirici->durum(), istek);  // read-only: no copy of the state
        } catch (const std::exception& e) {
            return ic_hata_yaniti(e.what());
        } catch (...) {
            return ic_hata_yaniti("beklenmeyen hata");
        }
    }

    // One request up to its reply. `kapat` is set when the connection cannot carry another.
    asio::awaitable<Yanit> isle(Akis& soket, beast::flat_buffer& tampon,
                                http::request_parser<http::empty_body>& bp, Istek& istek, bool& kapat,
                                bool& okundu, GovdePayi& pay) {
        const auto& h = bp.get();
        // Two Host headers leave the request's authority open.
        if (h.count(http::field::host) > 1) co_return Yanit::bos(400);
        if (auto r = koruma::kaynak_denetle(istek)) co_return std::move(*r);
        if (auto r = koruma::eslesme_jetonu_denetle(istek, &yonlendirici->durum())) co_return std::move(*r);

        auto eslesme = yonlendirici->bul(istek.yontem, istek.yol);
        if (eslesme.tur == RotaEslesmesi::Tur::YolYok) co_return Yanit::bos(404);
        if (eslesme.tur == RotaEslesmesi::Tur::YontemYok) {
            auto y = Yanit::bos(405);
            y.basliklar.emplace_back("allow", eslesme.izinli);
            co_return y;
        }
        const Rota& rota = *eslesme.rota;
        const std::size_t sinir = grup_siniri(rota.grup);
        // A declared length above the limit is refused before anything is read.
        std::uint64_t beklenen_boyut = sinir;  // chunked: up to the limit
        if (auto uzunluk = h.find(http::field::content_length); uzunluk != h.end()) {
            std::uint64_t n = 0;
            auto d = uzunluk->value();
            auto [son, hk] = std::from_chars(d.data(), d.data() + d.size(), n);
            if ((hk == std::errc{} && son == d.data() + d.size() && n > sinir) || hk == std::errc::result_out_of_range)
                co_return Yanit::duz(413, "length limit exceeded");
            if (hk == std::errc{}) beklenen_boyut = n;
        }
        if (rota.govde_oncesi)
            if (auto r = rota.govde_oncesi(yonlendirici->durum(), istek)) {
                if (!bp.is_done()) kapat = true;
                co_return std::move(*r);
            }

        if (!bp.is_done()) {
            if (auto beklenen = h.find(http::field::expect);
                beklenen != h.end() && unicode::ascii_kucuk(beklenen->value()) == "100-continue" && h.version() == 11) {
                http::response<http::empty_body> devam{http::status::continue_, 11};
                boost::system::error_code ec;
                soket.expires_after(ayar.bosta_suresi);
                co_await http::async_write(soket, devam, asio::redirect_error(asio::use_awaitable, ec));
                if (ec) {
                    kapat = true;
                    co_return Yanit::bos(400);
                }
            }
            okundu = true;
            http::request_parser<http::buffer_body> gp{std::move(bp)};
            gp.body_limit(sinir);
            GovdeMetni govde;
            std::size_t dolu = 0;
            boost::system::error_code ec;
            // The read deadline: the body's start, renewed each time another 64 KiB has arrived.
            auto yenilendi = std::chrono::steady_clock::now();
            std::size_t yenilenen_parca = 0;
            std::size_t tutulan = 0;  // what the current buffer is charged for
            // An abandoned body's buffer and its charge go at once, not with the request.
            const auto birak = [&] {
                GovdeMetni().swap(govde);
                pay.ver(tutulan);
                tutulan = 0;
            };
            while (!ec && !gp.is_done()) {
                if (dolu == govde.size()) {
                    // Into a fresh buffer of the new size (growing in place may double the
                    // capacity): both live during the copy, so the new one is charged whole
                    // before it is made and the old one's charge goes back once it is freed.
                    const std::size_t yeni = govde_buyut(govde.size(), beklenen_boyut);
                    if (!pay.al(yeni)) {
                        birak();
                        kapat = true;
                        co_return hata_yaniti(503, kMesgul);
                    }
                    GovdeMetni buyuk;
                    buyuk.reserve(yeni);
                    if (buyuk.capacity() > yeni && !pay.al(buyuk.capacity() - yeni)) {
                        pay.ver(yeni);
                        birak();
                        kapat = true;
                        co_return hata_yaniti(503, kMesgul);
                    }
                    buyuk.assign(govde, 0, dolu);
                    buyuk.resize(buyuk.capacity());
                    govde.swap(buyuk);
                    GovdeMetni().swap(buyuk);
                    pay.ver(tutulan);
                    tutulan = govde.capacity();
                }
                auto& parca = gp.get().body();
                parca.data = govde.data() + dolu;
                parca.size = govde.size() - dolu;
                parca.more = true;
                // A fast start buys nothing: each 64 KiB must follow the last within the deadline.
                soket.expires_at(yenilendi + ayar.govde_suresi);
                co_await http::async_read_some(soket, tampon, gp, asio::redirect_error(asio::use_awaitable, ec));
                dolu = govde.size() - parca.size;
                if (dolu / kGovdeParcasi > yenilenen_parca) {
                    yenilenen_parca = dolu / kGovdeParcasi;
                    yenilendi = std::chrono::steady_clock::now();
                }
                if (ec == http::error::need_buffer) ec = {};
            }
            soket.expires_never();
            if (ec) birak();
            if (ec == http::error::body_limit) {
                istek.govde_hatasi = Yanit::duz(413, "Failed to buffer the request body: length limit exceeded");
                kapat = true;
            } else if (ec == http::error::buffer_overflow) {
                // The trailer counts against the header limit.
                kapat = true;
                co_return Yanit::bos(431);
            } else if (ec) {
                istek.govde_hatasi = Yanit::duz(400, "Failed to buffer the request body: " + ec.message());
                kapat = true;
            } else {
                govde.resize(dolu);
                istek.govde = std::move(govde);
            }
        }

        for (std::size_t i = 0; i < eslesme.ham_parametreler.size(); ++i) {
            auto d = yuzde_coz(eslesme.ham_parametreler[i]);
            if (!d) co_return Yanit::duz(400, "Invalid URL: Invalid UTF-8 in `" + eslesme.parametre_adlari[i] + "`");
            istek.parametreler.push_back(std::move(*d));
        }
        if (rota.hemen)
            if (auto y = hemen_dene(rota, istek)) co_return std::move(*y);
        co_return co_await havuzda(rota, istek);
    }

    // Reads until the first bytes show whether the client opens with the HTTP/2 preface.
    asio::awaitable<bool> http2_mi(Akis& soket, beast::flat_buffer& tampon) {
        constexpr std::string_view kOnSoz = "PRI * HTTP/2.0";
        while (true) {
            std::string_view gelen(static_cast<const char*>(tampon.data().data()), tampon.size());
            auto n = std::min(gelen.size(), kOnSoz.size());
            if (gelen.substr(0, n) != kOnSoz.substr(0, n)) co_return false;
            if (n == kOnSoz.size()) co_return true;
            boost::system::error_code ec;
            auto okunan = co_await soket.async_read_some(tampon.prepare(4096),
                                                         asio::redirect_error(asio::use_awaitable, ec));
            tampon.commit(okunan);
            if (ec) co_return false;
        }
    }

    asio::awaitable<void> baglanti(Akis soket, std::string es_adresi, std::uint16_t es_portu) {
        // Unread bytes never pass the header limit: a request head or a chunked body's trailer
        // that would is refused with 431 instead of being buffered.
        beast::flat_buffer tampon(kBaslikSiniri);
        const bool es_yerel = koruma::yerel_es_mi(es_adresi);
        soket.expires_after(ayar.bas_suresi);
        if (co_await http2_mi(soket, tampon)) {
            sunucu_olay().debug("connection error: HTTP/2 is not supported");
            boost::system::error_code yok;
            soket.socket().close(yok);
            co_return;
        }
        bool ilk = true;
        while (true) {
            http::request_parser<http::empty_body> bp;
            bp.header_limit(kBaslikSiniri);
            bp.body_limit(std::numeric_limits<std::uint64_t>::max());  // the route's group limit applies once it is known
            boost::system::error_code ec;
            if (!ilk) {
                // Idle until the next request's first byte, then the head deadline runs.
                if (tampon.size() == 0) {
                    soket.expires_after(ayar.bosta_suresi);
                    auto n = co_await soket.async_read_some(tampon.prepare(4096),
                                                            asio::redirect_error(asio::use_awaitable, ec));
                    tampon.commit(n);
                    if (ec) break;
                }
                soket.expires_after(ayar.bas_suresi);
            }
            ilk = false;
            co_await http::async_read_header(soket, tampon, bp, asio::redirect_error(asio::use_awaitable, ec));
            soket.expires_never();
            if (ec) {
                if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != beast::error::timeout &&
                    !baglanti_hatasi_mi(ec)) {
                    // A request the parser cannot read gets a bare refusal, then the connection ends.
                    const bool cok_buyuk = ec == http::error::header_limit || ec == http::error::buffer_overflow;
                    http::response<http::empty_body> r{
                        cok_buyuk ? http::status::request_header_fields_too_large : http::status::bad_request, 11};
                    r.set(http::field::date, http_tarihi());
                    r.keep_alive(false);
                    r.prepare_payload();
                    boost::system::error_code yok;
                    soket.expires_after(ayar.bosta_suresi);
                    co_await http::async_write(soket, r, asio::redirect_error(asio::use_awaitable, yok));
                }
                break;
            }
            const auto& h = bp.get();
            if (h.version() != 10 && h.version() != 11) break;

            auto baslangic = std::chrono::steady_clock::now();
            Istek istek;
            istek.yontem = std::string(h.method_string());
            istek.ham_yol = std::string(h.target());
            auto soru = istek.ham_yol.find('?');
            istek.yol = istek.ham_yol.substr(0, soru);
            if (soru != std::string::npos) istek.sorgu = istek.ham_yol.substr(soru + 1);
            for (const auto& alan : h) istek.basliklar.emplace_back(unicode::ascii_kucuk(alan.name_string()), std::string(alan.value()));
            istek.es_adresi = es_adresi;
            istek.es_portu = es_portu;
            istek.es_yerel = es_yerel;
            istek.http_surum = h.version();
            // The socket stays open while the handler runs: the coroutine waits for it.
            istek.istemci_gitti = [fd = soket.socket().native_handle()] {
                pollfd p{fd, POLLRDHUP, 0};
                return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
            };
            const bool istemci_surdur = h.keep_alive();
            const unsigned surum = h.version();
            const bool bas = istek.yontem == "HEAD";
            http_izi().debug("started processing request method={} uri={} version=HTTP/{}.{}", istek.yontem,
                             istek.ham_yol, surum / 10, surum % 10);

            bool kapat = false, okundu = false;
            const bool govde_var = !bp.is_done();
            GovdePayi pay(govde_butcesi, es_adresi, es_yerel);
            Yanit y = co_await isle(soket, tampon, bp, istek, kapat, okundu, pay);
            // The handler is done with the body: its buffer goes before the reply is written.
            GovdeMetni().swap(istek.govde);
            pay.hepsini_ver();
            // A body left unread would be taken for the next request.
            if (govde_var && !okundu) kapat = true;

            auto sure = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - baslangic).count();
            if (y.durum >= 500)
                http_izi().error("response failed classification=Status code: {} {} latency={:.0f} ms", y.durum,
                                 std::string(http::obsolete_reason(static_cast<http::status>(y.durum))), sure);
            http_izi().debug("finished processing request latency={:.0f} ms status={}", sure, y.durum);

            http::response<http::string_body> r{static_cast<http::status>(y.durum), surum};
            r.set(http::field::date, http_tarihi());
            if (!y.icerik_turu.empty()) r.set(http::field::content_type, y.icerik_turu);
            for (auto& [ad, deger] : y.basliklar) r.insert(ad, deger);
            const auto uzunluk = y.govde.size();
            if (!bas) r.body() = std::move(y.govde);
            r.keep_alive(istemci_surdur && !kapat);
            r.content_length(uzunluk);
            http::response_serializer<http::string_body> yazici{r};
            if (bas) yazici.split(true);
            soket.expires_after(ayar.bosta_suresi);
            if (bas) {
                co_await http::async_write_header(soket, yazici, asio::redirect_error(asio::use_awaitable, ec));
            } else {
                co_await http::async_write(soket, yazici, asio::redirect_error(asio::use_awaitable, ec));
            }
            if (ec || !r.keep_alive()) break;
        }
        boost::system::error_code yok;
        soket.socket().shutdown(tcp::socket::shutdown_send, yok);
        soket.socket().close(yok);
    }

    asio::awaitable<void> kabul_dongusu() {
        while (!duruyor.load()) {
            boost::system::error_code ec;
            // Each connection lives on its own strand: its coroutine, its reads and writes and the
            // stream's deadline timer, which closes the socket, then never run at once on two
            // worker threads (a close racing an operation being started on the same socket
            // corrupts the reactor's state for it).
            tcp::socket soket(asio::make_strand(io));
            co_await kabul.async_accept(soket, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (duruyor.load() || ec == asio::error::operation_aborted) break;
                if (baglanti_hatasi_mi(ec)) continue;
                sunucu_olay().error("accept error: {}", ec.message());
                asio::steady_timer bekle(io, std::chrono::seconds(1));
                co_await bekle.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                continue;
            }
            boost::system::error_code uc_hatasi;
            auto uc = soket.remote_endpoint(uc_hatasi);
            std::string es = uc_hatasi ? std::string() : uc.address().to_string();
            std::uint16_t es_portu = uc_hatasi ? 0 : uc.port();
            // Above the cap a new connection is closed at once rather than starving the rest.
            if (acik_baglanti.load() >= ayar.baglanti_siniri) {
                sunucu_olay().warn("connection refused: {} connections open", acik_baglanti.load());
                boost::system::error_code yok;
                soket.close(yok);
                continue;
            }
            if (ayar.es_degistir)
                if (auto d = ayar.es_degistir()) es = *d;
            ++acik_baglanti;
            // A fault inside one connection ends that connection only.
            auto serit = soket.get_executor();
            asio::co_spawn(serit, baglanti(Akis(std::move(soket)), std::move(es), es_portu),
                           [this](std::exception_ptr e) {
                               --acik_baglanti;
                               if (!e) return;
                               try {
                                   std::rethrow_exception(e);
                               } catch (const std::exception& x) {
                                   sunucu_olay().error("connection error: {}", x.what());
                               } catch (...) {
                                   sunucu_olay().error("connection error: unknown fault");
                               }
                           });
        }
    }
};

Sunucu::Sunucu(std::shared_ptr<const Yonlendirici> yonlendirici, SunucuAyari ayar)
    : ic_(std::make_unique<Ic>(std::move(yonlendirici), std::move(ayar))) {}

Sunucu::~Sunucu() {
    durdur();
    std::unique_lock<std::mutex> l(ic_->is_m);
    ic_->is_cv.wait(l, [&] { return ic_->suren_is == 0; });
}

Sonuc<void, std::string> Sunucu::dinle(const std::string& adres) {
    std::vector<tcp::endpoint> uclar;
    boost::system::error_code ec;
    // An IP literal with its port, IPv6 in brackets.
    auto iki_nokta = adres.rfind(':');
    if (iki_nokta == std::string::npos) return hata(std::string("invalid socket address"));
    std::string host = adres.substr(0, iki_nokta), port_metni = adres.substr(iki_nokta + 1);
    std::uint16_t port = 0;
    auto [son, hk] = std::from_chars(port_metni.data(), port_metni.data() + port_metni.size(), port);
    if (port_metni.empty() || hk != std::errc{} || son != port_metni.data() + port_metni.size())
        return hata(std::string("invalid port value"));
    bool koseli = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    auto ip = asio::ip::make_address(koseli ? host.substr(1, host.size() - 2) : host, ec);
    if (!ec && (koseli == ip.is_v6())) {
        uclar.emplace_back(ip, port);
    } else {
        tcp::resolver cozucu(ic_->io);
        auto sonuclar = cozucu.resolve(host, port_metni, tcp::resolver::numeric_service, ec);
        if (ec) return hata(ec.message());
        for (const auto& s : sonuclar) uclar.push_back(s.endpoint());
    }
    if (uclar.empty()) return hata(std::string("could not resolve to any address"));
    std::string son_hata;
    for (const auto& uc : uclar) {
        tcp::acceptor a(ic_->io);
        a.open(uc.protocol(), ec);
        if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) a.bind(uc, ec);
        if (!ec) a.listen(128, ec);
        if (!ec) {
            auto yerel = a.local_endpoint(ec);
            if (ec) yerel = uc;
            if (const auto& d = ic_->yonlendirici->durum().dinleme)
                if (auto slot = d->kilitle()) **slot = DinlemeUcu{yerel.address().to_string(), yerel.port()};
            ic_->kabul = std::move(a);
            return Tamam{};
        }
        son_hata = ec.message();
    }
    return hata(son_hata);
}

std::uint16_t Sunucu::port() const {
    boost::system::error_code ec;
    auto uc = ic_->kabul.local_endpoint(ec);
    return ec ? 0 : uc.port();
}

std::optional<std::string> Sunucu::calis() {
    asio::co_spawn(ic_->io, ic_->kabul_dongusu(), asio::detached);
    unsigned n = ic_->ayar.is_parcacigi ? ic_->ayar.is_parcacigi : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> isciler;
    std::optional<std::string> hata_metni;
    std::mutex hata_m;
    auto calistir = [&] {
        try {
            ic_->io.run();
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> l(hata_m);
            if (!hata_metni) hata_metni = e.what();
            ic_->io.stop();
        }
    };
    for (unsigned i = 1; i < n; ++i) isciler.emplace_back(calistir);
    calistir();
    for (auto& t : isciler) t.join();
    return hata_metni;
}

void Sunucu::durdur() {
    ic_->duruyor.store(true);
    asio::post(ic_->io, [this] {
        boost::system::error_code ec;
        ic_->kabul.close(ec);
    });
    ic_->io.stop();
}

}  // namespace tolva::ajan
