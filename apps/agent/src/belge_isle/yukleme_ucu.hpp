#pragma once
// Phone pairing and picture upload: POST /api/eslesme gives a six-digit token on this computer;
// POST /api/yukle takes a picture with that token from a phone, stores it in the upload folder,
// registers it as a "Görsel" document and reads it at once. The token lock and the store lock
// are never held together; the reading runs without either.
#include <optional>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

// POST /api/eslesme: {adres, bitis, jeton, kural} and `uyari` when the phone cannot reach
// `adres` (see eslesme_adresi), replacing any earlier token; 403 unless the socket peer is
// 127.x.x.x or ::1.
Yanit eslesme_jetonu_ver(AjanDurumu& durum, const Istek& istek);

// POST /api/yukle {jeton, dosya_adi, veri}: {durum "alindi", belge_id, islem, ozet}, or
// {durum "mukerrer", mesaj} for a picture already registered (its file removed). A picture
// registered before but never read (still "Yüklendi", or its reading failed only on a busy
// store, answered 503) is not a duplicate: that document is read now and answered "alindi"
// (the new file removed). Every request spends one use of the token. 401 for a missing,
// expired or wrong token or one with no uploads left; 400 for invalid base64; 413 above
// 12 MiB; 500 with the system's or the store's text (503 for a busy store).
Yanit goruntu_yukle(AjanDurumu& durum, const Istek& istek);

// The upload route's head check: 401 before the body is read when no token is stored or it
// has expired (then removed).
std::optional<Yanit> yukleme_oncesi(const AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
