#pragma once
// Storage of the two summaries of the firm's own sales that the image road recognises: the
// POS end-of-day slip (card sales, the bank's commission, the net paid to the bank) and the Z
// report of a cash register (sales by VAT rate and by cash and card). Both check their
// amounts and store a balanced set of planned lines from the default accounts; a Z report also
// advances the firm's last accepted Z number (table z_sayac).
//
// The image road classifies a text and calls `pos_gun_sonunu_kaydet` or `z_raporunu_kaydet`;
// each ends the reading with its log row, status and summary, on the reading worker's
// connection, which must have no transaction open.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

#include "belge_isle/okc_kaydi.hpp"
#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// The commission account "760" with rule "PS-024" and one blocking warning of group "pos":
// "POS komisyon hesabı: {mesaj}".
OdemeHesabi pos_komisyon_bulgusu(std::string_view mesaj);

// The commission account: the setting hesap_komisyon (default "653"); under the firm's
// "nuvar" rule set without that setting, the one account under 760 of the firm's chart whose
// name has the word "pos" (rule PS-024), else `pos_komisyon_bulgusu`.
OdemeHesabi pos_komisyon_hesabi(db::Baglanti& b, std::string_view firma);

// Stores the POS slip of document `belge_id`: what an earlier reading of the document stored
// is removed first (`onceki_okumayi_sil`); then the amount checks, the duplicate key
// "P:{terminal}|{date}|{total}" (looked up first, registered after the lines), the lines
// (bank debit, commission debit, POS credit) and the "pos" findings; appends the log row
// "{file} · POS · {ms} ms" and writes status and summary ("Hazır", "Mükerrer", or "Kontrol
// gerekli" with the reason). Opens no transaction. A slip without a total ends in "Kontrol
// gerekli", and so does one with a commission but no net read (its lines are stored, the note
// "net tutar okunamadı; …"), one whose reading left findings `okuma` (group "ocr", blocking;
// its lines are stored, the findings lead the note) and one without a terminal, which has no
// key (its lines are stored, the blocking finding "terminal okunamadı; mükerrer denetimi
// yapılamadı" of group "mukerrer"). Error: only a failed status write.
Sonuc<IslemeSonucu, std::string> pos_gun_sonunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                       const std::filesystem::path& dosya, std::string_view firma,
                                                       const belge::okc::PosGunSonu& pos, std::int64_t ocr_ms,
                                                       std::int64_t guven, const std::vector<std::string>& okuma = {});

// Stores the Z report of document `belge_id`. What an earlier reading of the document stored
// (planned lines, items, amounts and its Z keys, `onceki_okumayi_sil`) is removed first,
// whatever the outcome; the counter that reading moved stays. It is refused, with nothing
// booked, no key registered and no counter moved, when it has no firm ("Z no kontrolü: firma yok: Z sırası denetlenemedi", log
// row "zno"), when its tax number was read and differs from the firm's `firma_vkn` ("Z raporu
// başka bir işletmenin (VKN {})"), when its reading left findings `okuma` ("Z raporu · {record}
// · kontrol: {findings joined by " | "}") or when its Z number is no number. The findings are
// stored (group "ocr", blocking) whatever the outcome. Then its key
// "Z:{firm}|{z number}|{YYYY-AA-GG}" (the firm's, `db::AnahtarKapsami::Firma`) held by another
// document makes it "Mükerrer" ("Mükerrer Z raporu ({id})"). Then the Z number check: a number
// that does not exceed the firm's last accepted one is refused ("Z no kontrolü: Z no sırası
// bozuk: {last} → {new}", log row "zno"), unless an earlier reading of this document stored
// "Z{number}" as its document number (it is the same report read again). Then the amount and payment-split checks, and
// the lines (cash and POS debits, sales and VAT credits). The lines, the firm's counter, the
// key and the status are written in one "begin immediate" transaction, so a report that fails
// any check leaves the counter as it was and registers no key, and the counter never goes
// back. Appends "{file} · Z raporu · {ms} ms" after the status.
// Error: only a failed status write (or the commit of the status).
Sonuc<IslemeSonucu, std::string> z_raporunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::string_view firma,
                                                   const belge::okc::OkcFisi& fis, std::int64_t ocr_ms,
                                                   std::int64_t guven, const std::vector<std::string>& okuma = {});

// An X report (an interim report, no fiscal value): "Kontrol gerekli" with "X raporu: mali
// değeri yok, fişe girmez", after the log row "{file} · X raporu · {ms} ms"; no key, no
// counter, and what an earlier reading of the document stored is removed (its Z keys too).
// Error: only a failed status write.
Sonuc<IslemeSonucu, std::string> x_raporunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::int64_t ocr_ms);

}  // namespace tolva::belge_isle
