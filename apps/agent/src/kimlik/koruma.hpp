#pragma once
// Request guards: the host and origin guard and the pairing-token guard that every request
// passes before its route, and the local-only guards that handlers call before work that
// changes state or reaches outside. Refusals are shared error replies.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cerceve/http.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {
struct AjanDurumu;
}

namespace tolva::koruma {

// Refusals so far, for the support snapshot; never reset.
extern std::atomic<std::uint64_t> REDDEDILEN_HOST;    // 421 of the host test
extern std::atomic<std::uint64_t> REDDEDILEN_KAYNAK;  // 403 of the origin test
extern std::atomic<std::uint64_t> REDDEDILEN_SITE;    // 403 of the fetch-site test
extern std::atomic<std::uint64_t> REDDEDILEN_JETON;   // 401 of the pairing-token guard

// The first value of the header `ad` (lower case); none when absent or when it holds a byte
// other than a tab or a visible ASCII character.
std::optional<std::string> baslik_metni(const ajan::Istek& istek, std::string_view ad);

// Host part of a Host value or an authority: trimmed, ASCII lower case, brackets of an IPv6
// literal removed, a trailing ":digits" (or a bare ":") removed.
std::string host_ana_makinesi(std::string_view metin);
// Authority of an http or https address, trimmed and ASCII lower case; none otherwise.
std::optional<std::string> origin_ana_makinesi(std::string_view metin);

// Peer is 127.0.0.0/8 (also written IPv4-mapped, ::ffff:127.x.y.z) or exactly ::1; an empty or
// unreadable address is not.
bool yerel_es_mi(std::string_view ip_metni);
// The Host header's host part is "localhost", "127.0.0.1" or "::1".
bool yerel_host_mu(const ajan::Istek& istek);

// Host, Origin and sec-fetch-site tests; the refusal reply, or none to pass. Reads
// TOLVA_IZINLI_HOST and TOLVA_DIS_ADRES on every call.
std::optional<ajan::Yanit> kaynak_denetle(const ajan::Istek& istek);

// Every request from a peer that is not loopback (an unreadable peer included) must carry the
// stored, unexpired pairing token in x-tolva-jeton; POST /api/yukle (its token is in the body)
// and POST /api/eslesme (which refuses other computers itself) excepted. Otherwise 401 "bu
// bilgisayar dışından erişim için geçerli eşleştirme jetonu gerekir". A wrong non-empty token,
// on any method, counts against the token's hatali_deneme; the fifth removes the token. `durum`
// is the state whose token slot the pairing endpoint writes; null means no token. Holds the
// slot's lock only while it checks.
std::optional<ajan::Yanit> eslesme_jetonu_denetle(const ajan::Istek& istek, const ajan::AjanDurumu* durum);

// Local-only guards: pass when the peer is a loopback address and the Host is local;
// otherwise 403 with the guard's own message. A handler calls its guard after its inputs were
// taken and returns the refusal at once:
//   onay_yerel_denetle: POST /api/belge/{id}/onay, GET /api/belge/{id}/gecmis,
//     POST /api/belgeler/toplu-onay, GET and PUT /api/onay-ayari;
//   entegrasyon_yerel_denetle: GET /api/entegrasyon, GET, PUT and DELETE
//     /api/entegrasyon/{ad}/kimlik, POST /api/entegrasyon/entegrator/cek, POST
//     /api/entegrasyon/erp/{onizle,gonder,belirsizi-temizle}, POST /api/masak/kontrol, POST
//     /api/zirve/{yaz,yaz-onizle}, GET /api/zirve/parmak-izi, POST
//     /api/zirve/parmak-izi/onayla, PUT /api/kur-cetveli, and (they change the Zirve
//     connection or run SQL on Zirve) POST /api/zirve/{ayar,sorgu,kolonlar,gecmis-ogren};
//   yalniz_yerel_denetle: POST /api/tara (it names a folder of this computer), POST
//     /api/bordro/mahsup, PUT /api/kontrol/takvim, POST
//     /api/kontrol/rapor, and (they download or run code, or change the agent) POST
//     /api/guncelleme/{indir,kur}, POST /api/destek/{duzelt,gonder}.
Sonuc<void, ajan::Yanit> onay_yerel_denetle(const ajan::Istek& istek);
Sonuc<void, ajan::Yanit> entegrasyon_yerel_denetle(const ajan::Istek& istek);
Sonuc<void, ajan::Yanit> yalniz_yerel_denetle(const ajan::Istek& istek);

}  // namespace tolva::koruma
