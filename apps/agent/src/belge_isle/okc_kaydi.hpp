#pragma once
// Storage of a cash-register receipt (ÖKC fişi) read from OCR text: the duplicate guard, the
// items with suggested accounts and their net and VAT split, the totals, the account the
// receipt is paid from (rule OK-059 under the "nuvar" rule set) with its findings, the checks,
// the log row, the status and the summary. No voucher lines are written: the plan builder
// computes the receipt's voucher from the stored items, totals and counter account.
//
// The image road classifies a text as a receipt and calls `okc_fisini_kaydet`; the function
// ends the reading. It runs on the reading worker's connection and opens no transaction: a
// store failure part-way leaves the earlier writes and becomes the summary.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// The account chosen for a receipt's payment or a POS slip's commission.
struct OdemeHesabi {
    std::string hesap;
    std::vector<BaglamaBulgusu> bulgular;  // stored under the caller's group ("okc", "pos")
    std::optional<std::string> kural;      // "OK-059", "PS-024" or none
    friend bool operator==(const OdemeHesabi&, const OdemeHesabi&) = default;
};

// The old payment rule: "100" when cash was read, else "102" when a card amount was read,
// else "100"; no rule id; the findings are passed through.
OdemeHesabi odeme_hesabi_sec(bool nakit_okundu, bool kart_okundu, std::vector<BaglamaBulgusu> bulgular = {});

// The account code of a setting's text, or none when it does not parse.
std::optional<domain::HesapKodu> hesap_kodu_dogrula(std::string_view metin);

// The payment account of the receipt by the firm's rule set ("eski" unless the firm's setting
// says "nuvar"); under "nuvar" from the settings hesap_kasa, hesap_ortak_cari and
// hesap_kredi_karti, with its OK-059 findings (group "okc", warning, not blocking).
OdemeHesabi okc_odeme_hesabi(db::Baglanti& b, std::string_view firma, const belge::okc::OkcFisi& fis);

// The duplicate keys of a receipt, each none without a receipt number: today's form
// "O:{fis_no}|{printed date}|{total in kuruş}", and, when the shop's tax number was read, the
// shop's "O:{vkn}|{fis_no}|{YYYY-AA-GG}|{total in kuruş}".
std::optional<std::string> okc_anahtari(const belge::okc::OkcFisi& fis);
std::optional<std::string> okc_vkn_anahtari(const belge::okc::OkcFisi& fis);

struct OkcMukerrerDenetimi {
    std::optional<IslemeSonucu> mukerrer;  // the "Mükerrer" outcome, already written
    std::optional<std::string> bulgu;      // a blocking finding's text: the receipt waits for a person
};

// The duplicate guard of receipts, before anything of the receipt is stored. Registers the
// shop's key for this document: another holder of it makes the receipt "Mükerrer" ("Mükerrer
// ÖKC fişi ({id})", written here). Then today's form, for this document too: another holder of
// it is no proof, the receipt gets the finding "aynı fiş no, tarih ve toplamla başka fiş var
// ({id})", except when both shops' tax numbers were read and differ. A receipt without a
// number gets "fiş numarası okunamadı; mükerrer denetimi yapılamadı". Keys are the firm's
// (`db::AnahtarKapsami::Firma`); a failed registration counts as a free key; a registered key
// stays with the document whatever comes later. Error: the status write's failure.
Sonuc<OkcMukerrerDenetimi, std::string> okc_mukerrer_denetle(db::Baglanti& b, std::string_view belge_id,
                                                             const belge::okc::OkcFisi& fis);

// The reading's blocking findings (`fis_okuma_bulgulari` and its kin) as the document's
// findings of group "ocr", replacing those of an earlier reading.
Sonuc<void, std::string> okuma_bulgularini_yaz(db::Baglanti& b, std::string_view belge_id,
                                               const std::vector<std::string>& okuma);

// Stores the receipt of document `belge_id` (its firm `firma`, the whole-image OCR duration in
// ms and confidence for the summary), appends the log row "{file} · ÖKC · {ms} ms" and writes
// status and summary: "Mükerrer", "Hazır", or "Kontrol gerekli" when a check fails, a note
// (amounts that do not add up, an unreadable rate, a store failure) stopped the storing, the
// reading left findings `okuma` (group "ocr", blocking) or the duplicate guard left one (group
// "mukerrer", blocking); " · kontrol: {findings joined by " | "}" ends the summary then. The
// receipt is stored all the same. What an earlier reading of the document stored is removed
// first (`onceki_okumayi_sil`). Error: only a failed status write.
Sonuc<IslemeSonucu, std::string> okc_fisini_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::string_view firma,
                                                   const belge::okc::OkcFisi& fis, std::int64_t ocr_ms,
                                                   std::int64_t guven, const std::vector<std::string>& okuma = {});

}  // namespace tolva::belge_isle
