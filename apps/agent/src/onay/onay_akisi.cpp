/*
 * Moves documents between statuses in the store and keeps a ledger of their transfers to outside
 * targets. A person's action goes through durum_gecisi_uygula, which reads the document, asks the
 * transition table, applies the further refusals and only then writes. A transfer is checked by
 * aktarim_kapisi beforehand and recorded afterwards by aktarim_kaydet or aktarim_kaydet_islemde,
 * which share kayit_adimlari. Both paths write the status through baglamla_durum_yaz, which needs
 * an open transaction on the connection. Store errors arrive as plain strings and are wrapped as
 * `Ic` by sqlite_hatasindan.
 */
#include "onay/onay_akisi.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/belge.hpp"
#include "db/firma.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::onay_akisi {

using db::Baglanti;
using db::BelgeDurumu;

namespace {

constexpr std::string_view kVarsayilanOnaylayan = "Yerel kullanıcı";
// Serves both as the complete general key and as the prefix of the per-firm keys that
// firma_onay_anahtari builds.
constexpr std::string_view kGenelOnayAnahtari = "onay_gerekli";
constexpr std::string_view kKapiKodu = "ONAY-KAPISI";

constexpr std::string_view kReddedilmis = "Reddedilmiş belge aktarılamaz; önce geri alın";
constexpr std::string_view kZatenAktarildi =
    "Belge bu hedefe zaten aktarıldı; yeniden aktarmak için önce nedenini yazarak aktarımı geri alın";
constexpr std::string_view kOnayGerekli =
    "Bu firmada aktarım için onay gerekli; belge '{}' durumunda. Önce Belgeler sekmesinde onaylayın";

constexpr std::string_view kIslemYok = "onay durumu yalnız açık bir işlem içinde yazılır";

OnayHatasi bozuk_durum(std::string_view metin) {
    return OnayHatasi::bozuk(fmt::format("tanınmayan belge durumu: {}", metin));
}

// Runs a prepared count statement to its one row.
Sonuc<std::int64_t, OnayHatasi> say(Sonuc<db::Komut, std::string>& komut) {
    // Callers bind only when the prepare succeeded and then pass the result on unchecked, so a
    // failed prepare is reported here.
    if (!komut) return hata(sqlite_hatasindan(komut.hata()));
    auto satir = komut->adim();
    if (!satir) return hata(sqlite_hatasindan(std::move(satir).hata()));
    // A plain count(*) gives a row even when nothing matches, so a missing row is an error and
    // must not be read as 0.
    if (!*satir) return hata(sqlite_hatasindan("sayım satır vermedi"));
    return komut->tam(0);
}

// Counts live ledger rows for one exact (document, target, unit). Undone rows stay in the table
// with geri_alindi set and do not count, which is why a unit can be transferred again after an
// undo.
Sonuc<std::int64_t, OnayHatasi> birim_canli_sayisi(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                                   std::string_view birim) {
    auto komut = b.hazirla(
        "select count(*) from aktarim where belge_id = ?1 and hedef = ?2 and birim = ?3 and geri_alindi = 0");
    if (komut) komut->bagla(1, belge_id).bagla(2, hedef).bagla(3, birim);
    return say(komut);
}

// Covers the failed prepare as well as the failed run, so a caller can bind conditionally and
// check just once.
Sonuc<void, OnayHatasi> calistir(Sonuc<db::Komut, std::string>& komut) {
    if (!komut) return sqlite_hatasindan(komut.hata());
    if (auto s = komut->calistir(); !s) return sqlite_hatasindan(std::move(s).hata());
    return Tamam{};
}

// For statements without parameters, such as the savepoint commands and the clearing of
// onay_baglam.
Sonuc<void, OnayHatasi> yalin_calistir(Baglanti& b, std::string_view sql) {
    if (auto s = b.calistir(sql); !s) return sqlite_hatasindan(std::move(s).hata());
    return Tamam{};
}

// The outcome of the transition table: the new status, none when the status stays, or the
// refusal message.
Sonuc<std::optional<BelgeDurumu>, std::string> gecis(KisiIslemi islem, BelgeDurumu eski, std::string_view metin) {
    using D = BelgeDurumu;
    // `metin` is the stored status text and is used only in refusals; the decision rests on
    // `eski`. An empty optional means the document is already where the action leads, which the
    // caller treats as success without a write.
    switch (islem) {
        case KisiIslemi::Onayla:
            if (eski == D::Hazir) return std::optional(D::Onaylandi);
            if (eski == D::Onaylandi) return std::optional<D>();
            return hata(fmt::format("Yalnız 'Hazır' belge onaylanır; bu belge '{}' durumunda", metin));
        case KisiIslemi::Reddet:
            if (eski == D::Okundu || eski == D::Hazir || eski == D::KontrolGerekli) return std::optional(D::Reddedildi);
            if (eski == D::Reddedildi) return std::optional<D>();
            return hata(fmt::format("'{}' durumundaki belge reddedilemez; onaylı belge önce geri alınmalı", metin));
        case KisiIslemi::GeriAl:
            // Undo goes back one step at a time: a transferred document becomes approved, and a
            // second undo is needed to bring it to "Hazır".
            if (eski == D::Onaylandi) return std::optional(D::Hazir);
            // The status held before the rejection is not looked up, so even a document rejected
            // from "Hazır" comes back as "Kontrol gerekli".
            if (eski == D::Reddedildi) return std::optional(D::KontrolGerekli);
            if (eski == D::Aktarildi) return std::optional(D::Onaylandi);
            return hata(fmt::format("'{}' durumundaki belge geri alınamaz", metin));
    }
    return hata(std::string("tanınmayan işlem"));
}

// Takes back every live ledger record of the document; an export among them also clears the
// export mark, so that the document can be exported again.
Sonuc<void, OnayHatasi> aktarimlari_geri_al(Baglanti& b, std::string_view belge_id, std::string_view neden) {
    // Counted before the update below, because afterwards no row of the document has geri_alindi =
    // 0 and the exports could no longer be told apart.
    auto say_komutu = b.hazirla(
        "select count(*) from aktarim where belge_id = ?1 and geri_alindi = 0 and hedef like ?2");
    // The pattern becomes "disa-aktar:%", which matches "disa-aktar:excel" for example. The prefix
    // holds neither % nor _, so LIKE takes it literally.
    if (say_komutu) say_komutu->bagla(1, belge_id).bagla(2, std::string(kDisaAktarOneki) + "%");
    auto disa = say(say_komutu);
    if (!disa) return std::move(disa).hata();

    // Rows are marked, not deleted, so the ledger keeps the time (UTC) and reason of the undo.
    // Rows undone earlier are left out by geri_alindi = 0 and keep their own time and reason.
    auto isaretle = b.hazirla(
        "update aktarim set geri_alindi = 1, geri_alma_zaman = strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), "
        "geri_alma_neden = ?2 where belge_id = ?1 and geri_alindi = 0");
    if (isaretle) isaretle->bagla(1, belge_id).bagla(2, neden);
    if (auto s = calistir(isaretle); !s) return s;

    // One live export among the records is enough to clear the mark; with other targets only, the
    // mark stays as it is.
    if (*disa > 0) {
        auto temizle = b.hazirla("update belge_tutar set yazim_tarihi = '' where belge_id = ?1");
        if (temizle) temizle->bagla(1, belge_id);
        if (auto s = calistir(temizle); !s) return s;
    }
    return Tamam{};
}

// Rust-style debug literal of a text, for the diagnostic form.
std::string tirnakli(std::string_view s) {
    std::string cikti = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        // `sonraki` moves `i` past the character it returns; the loop has no other step.
        const char32_t c = unicode::sonraki(s, i);
        switch (c) {
            case U'"': cikti += "\\\""; break;
            case U'\\': cikti += "\\\\"; break;
            case U'\n': cikti += "\\n"; break;
            case U'\r': cikti += "\\r"; break;
            case U'\t': cikti += "\\t"; break;
            case U'\0': cikti += "\\0"; break;
            default:
                if (unicode::kontrol_mu(c))
                    cikti += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    unicode::ekle(cikti, c);
        }
    }
    cikti += '"';
    return cikti;
}

// The `kod` field lets a client tell a refusal by the transfer gate from the 409 that
// onay_hatasi_yaniti sends for a forbidden transition.
ajan::Yanit kapi_reddi(std::string_view belge_id, std::string mesaj) {
    return ajan::Yanit::json(409, nlohmann::json{{"belge_id", std::string(belge_id)},
                                                 {"hata", std::move(mesaj)},
                                                 {"kod", std::string(kKapiKodu)}});
}

// The recording steps, inside an open transaction; a repeated live unit writes nothing.
Sonuc<void, OnayHatasi> kayit_adimlari(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                       std::string_view birim, std::string_view referans, std::size_t plan_sayisi,
                                       std::string_view onaylayan) {
    // Read inside the transaction, so the status tested below is current. A missing document is an
    // error here, although the gate lets one pass.
    auto belge = belge_durum_firma_oku(b, belge_id);
    if (!belge) return std::move(belge).hata();
    if (!*belge) return OnayHatasi::belge_yok();

    auto canli = birim_canli_sayisi(b, belge_id, hedef, birim);
    if (!canli) return std::move(canli).hata();
    // Returns before the plan count is looked at, so repeating a recorded unit never moves the
    // document, even if the plan has shrunk since.
    if (*canli > 0) return Tamam{};

    auto ekle = b.hazirla(
        "insert into aktarim (belge_id, hedef, birim, referans, zaman, kim) "
        "values (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?5)");
    if (ekle) ekle->bagla(1, belge_id).bagla(2, hedef).bagla(3, birim).bagla(4, referans).bagla(5, onaylayan);
    if (auto s = calistir(ekle); !s) return s;

    // Counts all live units of this target, and runs after the insert so that the new row is
    // included. Records for other targets do not add up with these.
    auto hedef_komutu = b.hazirla("select count(*) from aktarim where belge_id = ?1 and hedef = ?2 and geri_alindi = 0");
    if (hedef_komutu) hedef_komutu->bagla(1, belge_id).bagla(2, hedef);
    auto hedefte = say(hedef_komutu);
    if (!hedefte) return std::move(hedefte).hata();

    // With a plan of 3, the first two units leave the document "Onaylandı" and the third makes 3
    // >= 3 and moves it on. The test is >= because the ledger may hold more live units than the
    // plan now counts.
    const std::size_t gereken = plan_sayisi == 0 ? 1 : plan_sayisi;
    // A document in another status keeps it and only gains the ledger row. That is how one that
    // was never approved can have live records, a case durum_gecisi_uygula handles when undoing.
    if (static_cast<std::uint64_t>(*hedefte) >= gereken && db::durum_coz((*belge)->durum) == BelgeDurumu::Onaylandi) {
        const std::string neden = fmt::format("{} · {}", hedef, referans);
        return baglamla_durum_yaz(b, belge_id, BelgeDurumu::Aktarildi, onaylayan, islem_adi(OnayIslemi::Aktar), neden);
    }
    return Tamam{};
}

// Nothing is returned from the log write, so the caller still reports the original error.
void kayit_hatasini_yaz(Baglanti& b, std::string_view belge_id, const OnayHatasi& h) {
    db::gunluk_ekle(b, "onay", fmt::format("aktarım kaydı yazılamadı ({}): {}", belge_id, h.tani()));
}

}  // namespace

// ---- Actions and errors ---------------------------------------------------------------------

std::string_view islem_adi(OnayIslemi i) {
    // These names are both written to the approval context and matched by kisi_islemi_coz, so
    // changing one changes the stored history text and the accepted input together.
    switch (i) {
        case OnayIslemi::Onayla: return "onayla";
        case OnayIslemi::Reddet: return "reddet";
        case OnayIslemi::GeriAl: return "geri_al";
        case OnayIslemi::Aktar: return "aktar";
    }
    return "";
}

std::optional<KisiIslemi> kisi_islemi_coz(std::string_view ad) {
    // `Aktar` is not in this list, so the text "aktar" gives none, just like an unknown name.
    for (KisiIslemi i : {KisiIslemi::Onayla, KisiIslemi::Reddet, KisiIslemi::GeriAl})
        if (islem_adi(i) == ad) return i;
    return std::nullopt;
}

std::string OnayHatasi::metin() const {
    switch (tur_) {
        case Tur::BelgeYok: return "belge bulunamadı";
        case Tur::NedenGerekli: return "bu işlem için neden yazılmalı";
        default: return metin_;
    }
}

int OnayHatasi::http_durumu() const {
    // `Bozuk` and `Ic` share the default 500: both mean that the store failed or holds something
    // unusable, not that the request was wrong.
    switch (tur_) {
        case Tur::BelgeYok: return 404;
        case Tur::NedenGerekli: return 400;
        case Tur::GecisYasak: return 409;
        default: return 500;
    }
}

std::string OnayHatasi::tani() const {
    // Escaping keeps the text on one line: a message containing a line break shows it as \n inside
    // the quotes.
    switch (tur_) {
        case Tur::BelgeYok: return "BelgeYok";
        case Tur::NedenGerekli: return "NedenGerekli";
        case Tur::GecisYasak: return "GecisYasak(" + tirnakli(metin_) + ")";
        case Tur::Bozuk: return "Bozuk(" + tirnakli(metin_) + ")";
        case Tur::Ic: return "Ic(" + tirnakli(metin_) + ")";
    }
    return {};
}

OnayHatasi sqlite_hatasindan(std::string mesaj) { return OnayHatasi::ic(std::move(mesaj)); }

ajan::Yanit onay_hatasi_yaniti(const OnayHatasi& h) {
    // `Bozuk` is also a 500 but takes the ordinary path below; only `Ic` goes through the internal
    // error reply.
    if (h.tur() == OnayHatasi::Tur::Ic) return ajan::ic_hata_yaniti(h.metin());
    return ajan::hata_yaniti(h.http_durumu(), h.metin());
}

// ---- The state machine ----------------------------------------------------------------------

Sonuc<std::optional<DurumFirma>, OnayHatasi> belge_durum_firma_oku(Baglanti& b, std::string_view belge_id) {
    auto komut = b.hazirla("select durum, firma from belge where id = ?1");
    if (!komut) return hata(sqlite_hatasindan(komut.hata()));
    komut->bagla(1, belge_id);
    auto satir = komut->adim();
    if (!satir) return hata(sqlite_hatasindan(std::move(satir).hata()));
    // No row is a success with an empty value, because callers differ: the gate lets such a
    // document pass, while the writers turn it into `BelgeYok`.
    if (!*satir) return std::optional<DurumFirma>();
    return std::optional(DurumFirma{komut->metin(0), komut->metin(1)});
}

Sonuc<db::Islem, OnayHatasi> islem_ac(Baglanti& b) {
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(sqlite_hatasindan(std::move(islem).hata()));
    // Ownership of the open transaction moves to the caller, so its lifetime there decides when an
    // uncommitted one rolls back.
    return std::move(islem).deger();
}

std::string onaylayan_adi(Baglanti& b) {
    auto ad = db::ayar_oku(b, "onaylayan");
    if (ad && !unicode::kirp(*ad).empty()) return *ad;
    return std::string(kVarsayilanOnaylayan);
}

Sonuc<OnaySonucu, OnayHatasi> durum_gecisi_uygula(Baglanti& b, std::string_view belge_id, KisiIslemi islem,
                                                  std::string_view neden, std::string_view onaylayan,
                                                  const db::HazirEngeli& engel, const db::KurOnayiSorgusu& kur_onayi) {
    // Approval alone may come without a reason; its history reason is then empty unless the rate
    // check supplies one.
    if (islem != KisiIslemi::Onayla && neden.empty()) return hata(OnayHatasi::neden_gerekli());

    auto belge = belge_durum_firma_oku(b, belge_id);
    if (!belge) return hata(std::move(belge).hata());
    if (!*belge) return hata(OnayHatasi::belge_yok());
    // The stored text is kept beside the decoded status because refusals quote it and the result
    // returns it as the previous status.
    const std::string onceki = (*belge)->durum;

    const auto eski = db::durum_coz(onceki);
    if (!eski) return hata(bozuk_durum(onceki));

    // Live transfer rows matter to reject (refused) and to undo (taken back).
    std::int64_t canli = 0;
    // For an approval `canli` stays 0 and the ledger is not read; the later tests on it concern
    // reject and undo only.
    if (islem != KisiIslemi::Onayla) {
        auto komut = b.hazirla("select count(*) from aktarim where belge_id = ?1 and geri_alindi = 0");
        if (komut) komut->bagla(1, belge_id);
        auto sayi = say(komut);
        if (!sayi) return hata(std::move(sayi).hata());
        canli = *sayi;
    }

    // A booking at a rate-table rate waits for a person to check that rate; approval is that
    // check, and taking it back makes the booking wait again.
    std::optional<std::string> kur_nedeni;
    bool kur_bekler = false;
    // Asked in just the two cases where a rate booking departs from the table. An empty answer
    // means no rate is waiting and the table decides. For an undo only the presence of an answer
    // counts; for an approval its error is the refusal and its text goes into the history.
    if (kur_onayi && ((islem == KisiIslemi::Onayla && *eski == BelgeDurumu::KontrolGerekli) ||
                      (islem == KisiIslemi::GeriAl && *eski == BelgeDurumu::Onaylandi)))
        if (auto k = kur_onayi(b, belge_id)) {
            kur_bekler = true;
            if (islem == KisiIslemi::Onayla) {
                if (!*k) return hata(OnayHatasi::gecis_yasak(std::move(*k).hata()));
                // A rate text "R" with the reason "baktım" is stored as "R · baktım"; without a
                // reason it is "R" alone.
                kur_nedeni = neden.empty() ? std::move(**k) : fmt::format("{} · {}", **k, neden);
            }
        }
    using Karar = Sonuc<std::optional<BelgeDurumu>, std::string>;
    // `kur_nedeni` is tested first because an approval sets `kur_bekler` too. The table alone
    // would refuse to approve "Kontrol gerekli" and would send an undone approval to "Hazır".
    auto karar = kur_nedeni   ? Karar(std::optional(BelgeDurumu::Onaylandi))
                 : kur_bekler ? Karar(std::optional(BelgeDurumu::KontrolGerekli))
                              : gecis(islem, *eski, onceki);
    // A document exported while it was not approved has nothing to undo but its transfer: in a
    // status that rejection starts from, it keeps its status, since otherwise it could be
    // neither rejected nor taken back.
    const bool reddedilebilir =
        *eski == BelgeDurumu::Okundu || *eski == BelgeDurumu::Hazir || *eski == BelgeDurumu::KontrolGerekli;
    // Example: undoing a "Hazır" document is refused by the table, but with one live record this
    // becomes true and only the ledger is undone. With none the refusal stands.
    const bool yalniz_aktarim = islem == KisiIslemi::GeriAl && !karar && canli > 0 && reddedilebilir;
    if (!karar && !yalniz_aktarim) return hata(OnayHatasi::gecis_yasak(std::move(karar).hata()));
    // A repeated action ends here, before the voucher check and the transaction check, so it
    // succeeds even if the voucher could no longer be built.
    if (karar && !*karar) return OnaySonucu{std::string(belge_id), onceki, onceki, false};

    // A document on the transfer ledger is rejected only after its transfer is undone.
    if (islem == KisiIslemi::Reddet && canli > 0)
        return hata(OnayHatasi::gecis_yasak(std::string(kAktarilmisReddedilemez)));
    // Only a document whose voucher can be built is approved, or becomes "Hazır" again when its
    // approval is taken back: then it waits as "Kontrol gerekli" and says why.
    if (islem == KisiIslemi::Onayla && engel)
        if (auto neden_metni = engel(b, belge_id)) return hata(OnayHatasi::gecis_yasak(std::move(*neden_metni)));
    std::optional<std::string> hazir_olmaz;
    // Asked only when the undo would end in "Hazır"; a rate booking already goes to "Kontrol
    // gerekli" and skips it.
    if (islem == KisiIslemi::GeriAl && karar && *karar == BelgeDurumu::Hazir && engel) hazir_olmaz = engel(b, belge_id);

    // Checked before the undo below, which would otherwise commit on its own.
    if (!b.islem_icinde()) return hata(OnayHatasi::ic(std::string(kIslemYok)));

    // Relies on the caller's rollback: if a later step fails, the marks set here are still pending
    // in the open transaction.
    if (islem == KisiIslemi::GeriAl && canli > 0)
        if (auto s = aktarimlari_geri_al(b, belge_id, neden); !s) return hata(std::move(s).hata());
    // Must return before `**karar` below, since `karar` holds a refusal in this case. The status
    // texts are equal, yet `degisti` is true because ledger rows changed.
    if (yalniz_aktarim) return OnaySonucu{std::string(belge_id), onceki, onceki, true};

    const BelgeDurumu yeni = hazir_olmaz ? BelgeDurumu::KontrolGerekli : **karar;
    // `kur_nedeni` already includes the person's reason, so it replaces `neden` here and is not
    // joined to it again.
    const std::string gecmis_nedeni = kur_nedeni.value_or(std::string(neden));
    if (auto s = baglamla_durum_yaz(b, belge_id, yeni, onaylayan, islem_adi(islem), gecmis_nedeni); !s)
        return hata(std::move(s).hata());
    if (hazir_olmaz)
        if (auto s = db::ozete_ekle(b, belge_id, *hazir_olmaz); !s) return hata(sqlite_hatasindan(std::move(s).hata()));
    return OnaySonucu{std::string(belge_id), onceki, db::durum_adi(yeni), true};
}

Sonuc<void, OnayHatasi> baglamla_durum_yaz(Baglanti& b, std::string_view belge_id, BelgeDurumu yeni,
                                           std::string_view kim, std::string_view islem, std::string_view neden) {
    // Outside a transaction the context row would be committed and seen by other connections.
    if (!b.islem_icinde()) return OnayHatasi::ic(std::string(kIslemYok));

    // Emptied first so that the insert leaves exactly one context row, even if an earlier one was
    // still there.
    if (auto s = yalin_calistir(b, "delete from onay_baglam"); !s) return s;
    auto baglam = b.hazirla("insert into onay_baglam (kim, islem, neden) values (?1, ?2, ?3)");
    if (baglam) baglam->bagla(1, kim).bagla(2, islem).bagla(3, neden);
    if (auto s = calistir(baglam); !s) return s;

    auto guncelle = b.hazirla("update belge set durum = ?2 where id = ?1");
    if (guncelle) guncelle->bagla(1, belge_id).bagla(2, db::durum_adi(yeni));
    // The result is held back and not returned at once, because the context row has to go first;
    // left behind, it would keep decided documents unlocked for later updates in this transaction.
    auto yazildi = calistir(guncelle);

    auto temizlendi = yalin_calistir(b, "delete from onay_baglam");
    // If the update and the cleanup both fail, the cleanup error is the one returned.
    if (!temizlendi) return temizlendi;
    return yazildi;
}

// ---- Approval requirement -------------------------------------------------------------------

std::string firma_onay_anahtari(std::string_view firma) {
    // The code is normalised before it becomes part of the key, so whatever stores this setting
    // has to build the key the same way or it will not be found.
    return std::string(kGenelOnayAnahtari) + "." + db::firma_kodu_duzelt(firma);
}

// Three outcomes, so that a text such as "evet" counts as not set and lets onay_gerekli_mi go on
// to the next key instead of deciding.
std::optional<bool> onay_degeri_coz(std::string_view deger) {
    const std::string kirpik = unicode::kirp(deger);
    if (kirpik == "1") return true;
    if (kirpik == "0") return false;
    return std::nullopt;
}

bool onay_gerekli_mi(Baglanti& b, std::string_view firma) {
    // A firm value of "0" wins over a general "1", while a firm value that is neither "0" nor "1"
    // falls through to the general key.
    if (!unicode::kirp(firma).empty())
        if (auto deger = db::ayar_oku(b, firma_onay_anahtari(firma)))
            if (auto karar = onay_degeri_coz(*deger)) return *karar;
    if (auto deger = db::ayar_oku(b, kGenelOnayAnahtari))
        if (auto karar = onay_degeri_coz(*deger)) return *karar;
    return false;
}

// ---- Transfer gate and ledger ---------------------------------------------------------------

std::string fis_birimi(std::uint64_t n) { return fmt::format("fis:{}", n); }

AktarimKarari aktarim_karari(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                             std::string_view birim, bool tekrar_hep_reddedilir) {
    using T = AktarimKarari::Tur;
    auto belge = belge_durum_firma_oku(b, belge_id);
    if (!belge) return {T::DepoHatasi, belge.hata().tani()};
    if (!*belge) return {};
    const DurumFirma& df = **belge;

    const auto durum = db::durum_coz(df.durum);
    if (!durum) return {T::DepoHatasi, bozuk_durum(df.durum).metin()};
    // Rejected and transferred documents are refused before the settings are read, so this holds
    // whether or not the firm requires approval.
    if (*durum == BelgeDurumu::Reddedildi) return {T::Reddedilmis, {}};
    if (*durum == BelgeDurumu::Aktarildi) return {T::ZatenAktarildi, {}};

    // Without required approval the ledger is consulted only on request. If "fis:2" is already
    // live for the target, the default lets it pass again, while `tekrar_hep_reddedilir` leads to
    // the count below and a refusal.
    if (!onay_gerekli_mi(b, df.firma)) {
        if (!tekrar_hep_reddedilir) return {};
    } else if (*durum != BelgeDurumu::Onaylandi) {
        return {T::OnaySiz, df.durum};
    }

    auto canli = birim_canli_sayisi(b, belge_id, hedef, birim);
    if (!canli) return {T::DepoHatasi, canli.hata().metin()};
    if (*canli > 0) return {T::ZatenAktarildi, {}};
    return {};
}

std::optional<ajan::Yanit> aktarim_kapisi(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                          std::string_view birim, bool tekrar_hep_reddedilir) {
    auto karar = aktarim_karari(b, belge_id, hedef, birim, tekrar_hep_reddedilir);
    switch (karar.tur) {
        case AktarimKarari::Tur::Gecer: return std::nullopt;
        case AktarimKarari::Tur::Reddedilmis: return kapi_reddi(belge_id, std::string(kReddedilmis));
        case AktarimKarari::Tur::ZatenAktarildi: return kapi_reddi(belge_id, std::string(kZatenAktarildi));
        case AktarimKarari::Tur::OnaySiz:
            // fmt::runtime turns off the compile-time check of the format string, so the message
            // must keep exactly one placeholder that fits the status text; a bad one would throw
            // here.
            return kapi_reddi(belge_id, fmt::format(fmt::runtime(kOnayGerekli), karar.ayrinti));
        case AktarimKarari::Tur::DepoHatasi: return ajan::ic_hata_yaniti(std::move(karar.ayrinti));
    }
    return std::nullopt;
}

Sonuc<void, OnayHatasi> aktarim_kaydet(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                       std::string_view birim, std::string_view referans,
                                       const PlanSayisi& plan_sayisi) {
    // The plan is built before the transaction; its failure only means one planned voucher.
    std::size_t planli = 1;
    // An empty function and a failed plan both leave the count at 1, so the first recorded unit is
    // then enough to complete the target.
    if (plan_sayisi)
        if (auto sayi = plan_sayisi(b, belge_id)) planli = *sayi;
    const std::string onaylayan = onaylayan_adi(b);

    // The lambda limits the lifetime of the transaction. The log row is written after it ends;
    // inside, the rollback would remove that row together with the failed steps.
    auto sonuc = [&]() -> Sonuc<void, OnayHatasi> {
        auto islem = islem_ac(b);
        if (!islem) return std::move(islem).hata();
        if (auto s = kayit_adimlari(b, belge_id, hedef, birim, referans, planli, onaylayan); !s) return s;
        if (auto s = islem->bitir(); !s) return sqlite_hatasindan(std::move(s).hata());
        return Tamam{};
    }();  // an unfinished transaction has rolled back here
    if (!sonuc) kayit_hatasini_yaz(b, belge_id, sonuc.hata());
    return sonuc;
}

Sonuc<void, OnayHatasi> aktarim_kaydet_islemde(Baglanti& b, std::string_view belge_id, std::string_view hedef,
                                               std::string_view birim, std::string_view referans,
                                               std::size_t plan_sayisi) {
    if (!b.islem_icinde()) {
        // Logged even though nothing was tried, because the transfer has already taken place and
        // would otherwise leave no trace in the store.
        OnayHatasi h = OnayHatasi::ic(std::string(kIslemYok));
        kayit_hatasini_yaz(b, belge_id, h);
        return h;
    }
    const std::string onaylayan = onaylayan_adi(b);

    // A savepoint lets a failure take back only these steps; the caller's transaction stays.
    auto sonuc = yalin_calistir(b, "savepoint aktarim_kaydi");
    if (sonuc) {
        sonuc = kayit_adimlari(b, belge_id, hedef, birim, referans, plan_sayisi, onaylayan);
        // "rollback to" undoes the steps but leaves the savepoint open, so the release below runs
        // after success and failure alike. The first error matters more than the result of this
        // call.
        if (!sonuc) (void)b.calistir("rollback to aktarim_kaydi");
        // A failed release is reported only when the steps succeeded; otherwise their own error is
        // kept.
        if (auto s = yalin_calistir(b, "release aktarim_kaydi"); !s && sonuc) sonuc = std::move(s);
    }
    // Comes after the savepoint is closed, so its rollback cannot take the log row away.
    if (!sonuc) kayit_hatasini_yaz(b, belge_id, sonuc.hata());
    return sonuc;
}

}  // namespace tolva::onay_akisi
