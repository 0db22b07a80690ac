#pragma once
// The approval flow: a person's approve, reject and undo of a document, the transfer gate that
// every outward transfer passes, and the transfer ledger (table aktarim) with the move to
// "Aktarıldı" once every planned voucher reached a target.
//
// Every status change made here runs under an approval context: one row of onay_baglam that the
// store's triggers read. While it exists the lock trigger lets a decided document ("Onaylandı",
// "Reddedildi", "Aktarıldı") move, and the history trigger takes who, which action and why from
// it. The row is inserted, used and deleted inside one "begin immediate" transaction on the one
// connection, so no other connection ever sees it and their updates cannot move a decided
// document. The writers below therefore refuse to run without an open transaction.
//
// Nothing here takes a lock: callers on the shared connection hold it for the whole call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "db/db.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::onay_akisi {

// ---- Actions and errors ---------------------------------------------------------------------

// Every action that writes a status here; its name goes into the context row and so into the
// history column `islem`. `Aktar` is used only by the transfer recorder.
enum class OnayIslemi : std::uint8_t { Onayla = 0, Reddet = 1, GeriAl = 2, Aktar = 3 };

// The actions a person may take: what `durum_gecisi_uygula` accepts, so that "aktar" cannot
// reach it.
enum class KisiIslemi : std::uint8_t { Onayla = 0, Reddet = 1, GeriAl = 2 };

constexpr OnayIslemi onay_islemi(KisiIslemi i) { return static_cast<OnayIslemi>(i); }

// "onayla", "reddet", "geri_al", "aktar".
std::string_view islem_adi(OnayIslemi i);
inline std::string_view islem_adi(KisiIslemi i) { return islem_adi(onay_islemi(i)); }
// The person action whose name equals `ad` exactly (case matters, no trimming); none otherwise.
std::optional<KisiIslemi> kisi_islemi_coz(std::string_view ad);

// The error of every approval operation.
class OnayHatasi {
public:
    enum class Tur : std::uint8_t { BelgeYok, NedenGerekli, GecisYasak, Bozuk, Ic };

    OnayHatasi() = default;  // `Ic` without a text; result values need a default
    static OnayHatasi belge_yok() { return OnayHatasi(Tur::BelgeYok, {}); }
    static OnayHatasi neden_gerekli() { return OnayHatasi(Tur::NedenGerekli, {}); }
    static OnayHatasi gecis_yasak(std::string m) { return OnayHatasi(Tur::GecisYasak, std::move(m)); }
    static OnayHatasi bozuk(std::string m) { return OnayHatasi(Tur::Bozuk, std::move(m)); }
    static OnayHatasi ic(std::string m) { return OnayHatasi(Tur::Ic, std::move(m)); }

    Tur tur() const { return tur_; }
    // The Turkish message: "belge bulunamadı", "bu işlem için neden yazılmalı", or the carried
    // text of the other three.
    std::string metin() const;
    // 404, 400, 409, 500, 500 in the order of `Tur`.
    int http_durumu() const;
    // The form for log texts: `BelgeYok`, `NedenGerekli`, or the variant name with its text as a
    // quoted literal, e.g. `Ic("disk I/O error")` (quotes and backslashes escaped, control
    // characters as \n, \r, \t, \0 or \u{..}).
    std::string tani() const;

    friend bool operator==(const OnayHatasi&, const OnayHatasi&) = default;

private:
    OnayHatasi(Tur t, std::string m) : tur_(t), metin_(std::move(m)) {}
    Tur tur_ = Tur::Ic;
    std::string metin_;
};

// A store error as `Ic` with the store's own message.
OnayHatasi sqlite_hatasindan(std::string mesaj);

// The shared error reply {"hata": metin()} with `http_durumu()`; `Ic` through ic_hata_yaniti.
ajan::Yanit onay_hatasi_yaniti(const OnayHatasi& h);

// ---- The state machine ----------------------------------------------------------------------

// What applying an action did.
struct OnaySonucu {
    std::string belge_id;  // as the caller passed it
    std::string onceki;    // stored status text before
    std::string durum;     // status text after (the stored one when nothing changed)
    bool degisti = false;  // false: already in the action's target state, nothing written
    friend bool operator==(const OnaySonucu&, const OnaySonucu&) = default;
};

// The stored status text and firm of a document.
struct DurumFirma {
    std::string durum;
    std::string firma;  // "" for none
    friend bool operator==(const DurumFirma&, const DurumFirma&) = default;
};

// "select durum, firma from belge where id = ?1": none when there is no such row; a store
// error is `Ic`.
Sonuc<std::optional<DurumFirma>, OnayHatasi> belge_durum_firma_oku(db::Baglanti& b, std::string_view belge_id);

// Opens the "begin immediate" transaction that the writers below run in; it rolls back unless
// committed with `bitir()`. Failure (busy, already inside one) is `Ic`.
Sonuc<db::Islem, OnayHatasi> islem_ac(db::Baglanti& b);

// The actor of every change made here: the setting `onaylayan` exactly as stored when it holds
// a non-blank character, else "Yerel kullanıcı". Never fails (an unreadable setting is missing).
std::string onaylayan_adi(db::Baglanti& b);

// Applies a person's action inside the caller's `islem_ac` transaction; the caller commits on
// success and rolls back on error, so a failure leaves nothing behind. `neden` arrives cleaned
// by the endpoint ("" for none) and is required for reddet and geri_al (checked before the
// document is read). The transitions:
//   onayla:  "Hazır" -> "Onaylandı"; already "Onaylandı" stays; with `kur_onayi`, a "Kontrol
//            gerekli" document booked at a rate-table rate -> "Onaylandı", its history naming the
//            rate (the person's check of the rate); else GecisYasak
//   reddet:  "Okundu" / "Hazır" / "Kontrol gerekli" -> "Reddedildi"; "Reddedildi" stays;
//            else GecisYasak
//   geri_al: "Onaylandı" -> "Hazır" ("Kontrol gerekli" for a rate-table booking, with
//            `kur_onayi`); "Reddedildi" -> "Kontrol gerekli"; "Aktarıldı" ->
//            "Onaylandı"; "Okundu", "Hazır" and "Kontrol gerekli" stay (`degisti` true) when
//            the document has live ledger records; else GecisYasak. Whenever live ledger
//            records exist and the action goes ahead, every one is
//            marked undone (and the export mark yazim_tarihi cleared when one of them was an
//            export)
// A stored text that is no status name is `Bozuk`; a missing document `BelgeYok`.
// A document with a live transfer record is not rejected (GecisYasak
// AKTARILMIS_REDDEDILEMEZ); with `engel`, a document it gives a reason for is not approved
// (GecisYasak with that reason).
inline constexpr std::string_view kAktarilmisReddedilemez =
    "aktarılmış belge reddedilemez; önce aktarım geri alınmalı";
Sonuc<OnaySonucu, OnayHatasi> durum_gecisi_uygula(db::Baglanti& b, std::string_view belge_id, KisiIslemi islem,
                                                  std::string_view neden, std::string_view onaylayan,
                                                  const db::HazirEngeli& engel = {},
                                                  const db::KurOnayiSorgusu& kur_onayi = {});

// Writes one status change under an approval context (kim, islem, neden), inside the caller's
// open transaction (without one it refuses with `Ic` and writes nothing). The context row is
// removed again also when the update fails. Store errors are `Ic`.
Sonuc<void, OnayHatasi> baglamla_durum_yaz(db::Baglanti& b, std::string_view belge_id, db::BelgeDurumu yeni,
                                           std::string_view kim, std::string_view islem, std::string_view neden);

// ---- Approval requirement -------------------------------------------------------------------

// "onay_gerekli." and the firm code trimmed and upper-cased by the general Unicode rules.
std::string firma_onay_anahtari(std::string_view firma);
// The trimmed text "1" is required (true), "0" not required (false), anything else not set.
std::optional<bool> onay_degeri_coz(std::string_view deger);
// The firm's own key when set, else the general `onay_gerekli`, else not required. A firm ""
// (blank) asks only the general key. Never fails: unreadable settings count as missing.
bool onay_gerekli_mi(db::Baglanti& b, std::string_view firma);

// ---- Transfer gate and ledger ---------------------------------------------------------------

// Prefix of the export targets ("disa-aktar:excel", "disa-aktar:notr-csv").
inline constexpr std::string_view kDisaAktarOneki = "disa-aktar:";

// The unit of one planned voucher: "fis:{n}".
std::string fis_birimi(std::uint64_t n);

// The transfer gate's decision about a document, before any reply is built; writes nothing.
// A document that is not in the store passes. With `tekrar_hep_reddedilir` a live record of
// (target, unit) refuses also when the firm requires no approval.
struct AktarimKarari {
    enum class Tur : std::uint8_t {
        Gecer,           // go ahead
        Reddedilmis,     // the document is rejected
        ZatenAktarildi,  // it is transferred, or (when approval is required) its (target, unit) has a live record
        OnaySiz,         // the firm requires approval and the document is not approved
        DepoHatasi,      // a store error or an unknown status text
    };
    Tur tur = Tur::Gecer;
    std::string ayrinti;  // OnaySiz: the stored status text; DepoHatasi: the message
    friend bool operator==(const AktarimKarari&, const AktarimKarari&) = default;
};
AktarimKarari aktarim_karari(db::Baglanti& b, std::string_view belge_id, std::string_view hedef,
                             std::string_view birim, bool tekrar_hep_reddedilir = false);

// The transfer gate as a reply, the decision above mapped. None: go ahead. Otherwise
// the reply to send instead: 409 {"belge_id", "hata", "kod": "ONAY-KAPISI"} for a rejected or
// already transferred document, and, when the firm requires approval, for one that is not
// approved or whose (target, unit) already has a live record; 500 {"hata"} for a store error
// or an unknown status text. A document that is not in the store passes. With
// `tekrar_hep_reddedilir` as above: an ERP must not book one voucher twice.
std::optional<ajan::Yanit> aktarim_kapisi(db::Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                          std::string_view birim, bool tekrar_hep_reddedilir = false);

// How many vouchers the plan of a document holds. This is the seam to the voucher plan
// builder: callers pass a function that builds the plan on the same connection (reading only)
// and gives its voucher count; an error (no plan, a refused plan) counts as one planned
// voucher, and so does a count of 0. Tests pass a fixed count; callers above the approval pass the
// builder's own, ajan::planli_fis_sayisi (muhasebe/fis_plani.hpp).
using PlanSayisi = std::function<Sonuc<std::size_t, std::string>(db::Baglanti&, std::string_view belge_id)>;

// Records that `birim` of a document reached `hedef`, in a transaction of its own (the caller
// must have none open on the connection). The plan count is taken first, before the
// transaction. Unless a live record of the same (document, target, unit) exists, it appends one
// (kim = the approver name) and, when the document is "Onaylandı" and its live records for
// `hedef` now number at least the plan count, moves it to "Aktarıldı" with the action "aktar"
// and the reason "{hedef} · {referans}". A repeated live unit is success and writes nothing.
// On failure everything is rolled back, the activity-log row (kind "onay")
// "aktarım kaydı yazılamadı ({belge_id}): {tani}" is appended, and the error is returned: the
// transfer itself already happened, so callers report it but do not undo their transfer.
Sonuc<void, OnayHatasi> aktarim_kaydet(db::Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                       std::string_view birim, std::string_view referans,
                                       const PlanSayisi& plan_sayisi);

// The same steps for a caller that holds its own transaction on the connection (the voucher
// export marks and records in one): `plan_sayisi` is the count the caller computed before it
// began (0 counts as 1). It begins and commits nothing, so the caller's rollback undoes the
// record and the status change; without an open transaction it refuses with `Ic`. On failure
// only its own steps are undone (a savepoint), the activity-log row above is appended inside
// the caller's transaction, and the error is returned for the caller to decide.
Sonuc<void, OnayHatasi> aktarim_kaydet_islemde(db::Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                               std::string_view birim, std::string_view referans,
                                               std::size_t plan_sayisi);

}  // namespace tolva::onay_akisi
