#pragma once
// The voucher plan of a stored document: the one place where a document's vouchers are made.
// The preview, the export, the transfer recorder, the Zirve writer, ERP sending and the
// compliance report all build it here and get the same result for the same stored data.
//
// A document's vouchers come from exactly one source, tried in this order:
//   1. statement movements (ekstre_hareket): one voucher per movement, in movement order;
//   2. stored planned lines (belge_satir): one voucher of those lines;
//   3. one voucher computed from the header amounts (belge_tutar) and the items (belge_kalem).
// Callers address a voucher by its position in the list, counted from 0.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "db/db.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/hesaplanan.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// Where one item, line or movement got its account.
struct KalemHesabi {
    std::string kalem;   // item text, line text or movement text
    std::string hesap;   // account text as stored or chosen, not normalised ("999": not known)
    std::string kaynak;  // the item's stored source, "yok", "kural" or "kural:{rule id}"

    friend bool operator==(const KalemHesabi&, const KalemHesabi&) = default;
};

// One planned voucher. `satirlar` are its lines as planned (account codes, kuruş amounts), in
// the order of the preview's lines: consumers that need amounts read them, never the texts.
struct FisPlani {
    std::string fis_no;
    domain::FisOnizleme onizleme;
    std::vector<domain::FisSatiri> satirlar;
    std::string karsi_hesap;
    std::string evrak_no;
    std::string vergi_no;
    std::string aciklama;
    std::vector<KalemHesabi> kalemler;

    friend bool operator==(const FisPlani&, const FisPlani&) = default;
};

// The outcome of planning a document.
struct PlanSonucu {
    enum class Tur : std::uint8_t {
        Yok,       // nothing to plan (no movements, no amounts, zero total): `mesaj` says why
        Gecersiz,  // the stored data makes no valid voucher: `mesaj` says why
        Planlar,   // the planned vouchers are in `planlar`
    };
    Tur tur = Tur::Yok;
    std::string mesaj;
    std::vector<FisPlani> planlar;

    static PlanSonucu yok(std::string mesaj) { return {Tur::Yok, std::move(mesaj), {}}; }
    static PlanSonucu gecersiz(std::string mesaj) { return {Tur::Gecersiz, std::move(mesaj), {}}; }
    static PlanSonucu liste(std::vector<FisPlani> planlar) { return {Tur::Planlar, {}, std::move(planlar)}; }

    friend bool operator==(const PlanSonucu&, const PlanSonucu&) = default;
};

// Plans the document `belge_id`. Only reads the store, on the caller's connection (a handler
// holds the shared connection's lock for the whole call); every failed read counts as absent,
// so there is no error result: an id that names no document gives `Yok` with the
// missing-amounts message.
PlanSonucu fis_plani_olustur(db::Baglanti& b, std::string_view belge_id);

// The charts of the firms whose documents one caller plans on one unchanging view of the store
// (a read transaction), each loaded on its firm's first document: a report over many documents
// loads a firm's chart once instead of once per document. A single plan loads the chart of
// its document's firm once however many vouchers it holds.
class FirmaPlanlari {
public:
    // The chart of the document's firm ('' when the document cannot be read), empty when the
    // chart cannot be read.
    const domain::HesapPlani& belgenin(db::Baglanti& b, std::string_view belge_id);

private:
    std::map<std::string, domain::HesapPlani, std::less<>> planlar_;
};

// As above, with the firms' charts taken from `planlar`; the same result as without it as
// long as the store is unchanged since `planlar` loaded them.
PlanSonucu fis_plani_olustur(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar);

// Why a document that reading or teaching would make "Hazır" cannot be: the plan builder's
// refusal text, MATRAH_BILINMEYENE when its items do not carry the base and the whole base
// would be debited to "999", or db::kKalemHesabiBelirsiz when any planned line stands on
// "999"; none when its vouchers can be exported and written. Every kind is asked here.
inline constexpr std::string_view kMatrahBilinmeyene =
    "kalem tutarları belge matrahıyla tutmuyor; matrahın tümü 999'a yazılırdı";
std::optional<std::string> hazir_engeli(db::Baglanti& b, std::string_view belge_id);
// As above, with the firms' charts taken from `planlar` (see there).
std::optional<std::string> planlarla_hazir_engeli(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar);
// That hold for the documents of one transaction that no chart write can meet, each firm's chart
// read once for all of them; `planlar` must outlive it.
db::HazirEngeli planlarla_engel(FirmaPlanlari& planlar);

// How many vouchers the document's plan holds (what the transfer ledger needs); no plan and a
// refused plan give their message as the error.
Sonuc<std::size_t, std::string> planli_fis_sayisi(db::Baglanti& b, std::string_view belge_id);

// "TLV-" and the first 8 ASCII letters or digits of the id, upper-cased ("TLV-8F3A2C01").
std::string fis_numarasi(std::string_view belge_id);

// The account code of a text; a text that does not parse becomes "999" (no display text), so a
// plan never fails for a malformed account.
domain::HesapKodu hesap_veya_bilinmeyen(std::string_view hesap);


// An amount text of a preview line ("1234.56", "-12.30") as a number; none when it is no
// decimal number (a comma is not a decimal mark here) or its value is zero.
std::optional<double> tutar_metni_sayi(std::string_view metin);

// Whether the items carry the document's base: at least one item, every net at least 1 kuruş,
// and the nets summing to within 2 kuruş of `matrah`.
bool kkeg_kalemleri_tutuyor_mu(std::span<const domain::PlanKalemi> kalemler, domain::Kurus matrah);

}  // namespace tolva::ajan
