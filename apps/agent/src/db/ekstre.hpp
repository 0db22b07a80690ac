#pragma once
// Bank-statement storage: movements with their firm-wide identities, the per-statement
// summary rows, the earlier statements of a firm, and the status of a statement document
// derived from what is stored. No function here begins a transaction; the identity storage
// alone keeps its statements together in one savepoint.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "db/belge.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// What the identity storage did with each movement.
struct KimlikliKayit {
    std::size_t atlanan = 0;  // movements dropped as already stored
    // Per movement: the other document of the firm that already holds its identity, "" when
    // none.
    std::vector<std::string> baska_belgede;
    std::vector<bool> kaydedildi;  // per movement: stored in this document
    friend bool operator==(const KimlikliKayit&, const KimlikliKayit&) = default;
};

// Replaces the document's movements and identities inside the savepoint "ekstre_kimlikli". A
// movement whose identity, in `kimlikler` or in the earlier form `eski_kimlikler` (empty: none),
// another document of the firm holds is dropped, unless `eslesen_kalir`: then it is stored and
// that document keeps the identity. The others are stored with their identity, sira counting
// from 0 (their own `sira` is not used). The keys must be as many as the movements (else an
// error, nothing written). A failure after the savepoint opened rolls back to it: the
// document's earlier rows stay.
Sonuc<KimlikliKayit, std::string> kimlikli_hareketleri_kaydet(Baglanti& b, std::string_view firma,
                                                               std::string_view belge_id,
                                                               const std::vector<KayitliHareket>& hareketler,
                                                               const std::vector<std::string>& kimlikler,
                                                               const std::vector<std::string>& eski_kimlikler,
                                                               bool eslesen_kalir);

// The file name of a document, its id when it has none or cannot be read: how findings name
// another document.
std::string belge_adi(Baglanti& b, std::string_view belge_id);

// Replaces the document's movements; sira is each one's position. Each statement commits on
// its own.
DbSonuc hareketleri_kaydet(Baglanti& b, std::string_view belge_id, const std::vector<KayitliHareket>& hareketler);

// One row of baglama_ekstre_ozet.
struct EkstreOzetSatiri {
    std::string belge_id;
    std::string hesap_no;
    std::optional<std::int64_t> acilis_kurus;
    std::optional<std::string> acilis_tarih;
    std::optional<std::int64_t> kapanis_kurus;
    std::optional<std::string> kapanis_tarih;
    std::optional<std::string> donem_baslangic;
    std::optional<std::string> donem_bitis;
    friend bool operator==(const EkstreOzetSatiri&, const EkstreOzetSatiri&) = default;
};

// Replaces the document's summary rows (sira = position; `belge_id` of the rows is not used).
DbSonuc ekstre_ozetlerini_yaz(Baglanti& b, std::string_view belge_id, std::string_view firma,
                              const std::vector<EkstreOzetSatiri>& satirlar);

// At most 60 summary rows of the firm's other documents, newest document first (then by id
// and sira). A row stored otherwise is passed over; a failing query gives none.
std::vector<EkstreOzetSatiri> onceki_ekstre_ozetleri(Baglanti& b, std::string_view firma, std::string_view belge_id);

// The finding group that holds a statement in a foreign currency back: such a document gets no
// voucher and its status summary names the finding.
inline constexpr std::string_view kDovizBulguGrubu = "doviz";

// The date, amount and direction by which the same movement is looked up in other documents.
struct HareketAnahtari {
    std::string tarih;
    Kurus kurus = 0;
    bool giris = false;
    friend auto operator<=>(const HareketAnahtari&, const HareketAnahtari&) = default;
};

// A stored movement of another document with the same date, amount and direction.
struct AyniHareket {
    std::string belge_id;
    std::string durum;    // that document's status
    bool onceki = false;  // that document was registered first (olusturma, then id)
    bool gitti = false;   // that document went out as it is (belge_gitti_mi)
    KayitliHareket hareket;
    friend bool operator==(const AyniHareket&, const AyniHareket&) = default;
};

// Per key, the stored movements of the firm's other documents with that key, earliest document
// first (olusturma, id, then sira); documents "Reddedildi" are left out. One indexed lookup a key.
Sonuc<std::vector<std::vector<AyniHareket>>, std::string> ayni_hareketler(Baglanti& b, std::string_view firma,
                                                                        std::string_view belge_id,
                                                                        const std::vector<HareketAnahtari>& anahtarlar);

// Whether the document went out whatever its status: a live transfer row (an export, an ERP
// send, a Zirve write, not taken back) or an export mark (`yazim_tarihi`). A document exported
// or sent while "Hazır" keeps that status.
Sonuc<bool, std::string> belge_gitti_mi(Baglanti& b, std::string_view belge_id);

// The account all of a document's statement summary rows name, as stored; none when a row names
// none or two rows differ. For movements stored before each kept its account.
std::optional<std::string> belge_tek_hesabi(Baglanti& b, std::string_view belge_id);

// A statement's findings about the same movements in another document live on the document
// registered later, in the group "ikiz:" followed by the other document's id, so that either
// document's posting can replace them.
inline constexpr std::string_view kIkizBulguOneki = "ikiz:";
// The documents holding the group written about `belge_id`.
Sonuc<std::vector<std::string>, std::string> ikiz_bulgusu_olanlar(Baglanti& b, std::string_view belge_id);
// Removes every such group of the document itself.
DbSonuc ikiz_bulgularini_sil(Baglanti& b, std::string_view belge_id);

// Derives the status of one statement document again (as `ekstre_durumlarini_yenile` does) and
// writes status and summary when it is "Okundu", "Hazır" or "Kontrol gerekli"; others stay.
// `engel` holds a derived "Hazır" back as there.
DbSonuc ekstre_durumunu_yenile(Baglanti& b, std::string_view belge_id, const HazirEngeli& engel = {});

struct EkstreDurumu {
    std::string durum;  // "Hazır" or "Kontrol gerekli"
    std::string ozet;
    friend bool operator==(const EkstreDurumu&, const EkstreDurumu&) = default;
};

// The status of a statement document from its movements, items and findings: "Hazır" when
// every movement's description has an item on an account other than "999" and nothing
// blocks. A document held back by a foreign currency is "Kontrol gerekli" with that finding in
// its summary. Reads only; a failed read counts as an empty list.
EkstreDurumu ekstre_durumunu_hesapla(Baglanti& b, std::string_view belge_id);

// Derives the status again for every document with stored movements that is "Okundu", "Hazır"
// or "Kontrol gerekli" and writes status and that summary. With `engel`, a derived "Hazır" for
// which it gives a reason is "Kontrol gerekli" with " · {reason}" after the summary. Gives the
// number of documents whose status changed, or the first failing query's or update's error.
Sonuc<std::int64_t, std::string> ekstre_durumlarini_yenile(Baglanti& b, const HazirEngeli& engel = {});

}  // namespace tolva::db
