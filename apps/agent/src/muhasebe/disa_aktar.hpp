#pragma once
// The voucher export: the planned vouchers of the documents ready for transfer as one file to
// download, an Excel workbook or a neutral CSV file, and the writer behind it that the payroll
// export reuses with its own vouchers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

enum class AktarimBicimi : std::uint8_t {
    Excel,    // "excel": the workbook, whose writer refuses nothing (the default)
    NotrCsv,  // "notr-csv": the CSV file, which leaves out vouchers unfit for booking
};

// "excel", "notr-csv".
std::string_view aktarim_bicimi_adi(AktarimBicimi bicim);

// Missing means Excel; otherwise the text trimmed and lower-cased: "" and "excel" give Excel,
// "notr-csv" gives NotrCsv, anything else "biçim desteklenmiyor: {text}. Kullanılabilir
// biçimler: excel, notr-csv. Satıcı biçimleri tahmindir ve kapalıdır."
Sonuc<AktarimBicimi, std::string> aktarim_bicimi_ayristir(std::optional<std::string_view> metin);

// Yes/no of a query value, trimmed and lower-cased: "0", "false" and "hayir" are no; "1",
// "true", "evet", any other text and a missing value are yes.
bool evet_hayir_coz(std::optional<std::string_view> metin);

// The file the writer made.
struct DisaAktarimDosyasi {
    std::string icerik;
    std::string medya_turu;  // "text/csv; charset=utf-8" or the spreadsheet media type
    std::string uzanti;      // "csv" or "xlsx"
    std::size_t fis_sayisi = 0;  // vouchers in the file
    std::size_t atlanan = 0;     // vouchers left out (only the CSV writer leaves any out)
};

// Writes the vouchers in the order given. Excel: one row per preview line under a header row,
// every voucher as it is, `fis_sayisi` all of them; never fails. CSV: each voucher checked on
// its own, those that fail left out and counted; the error text when none is left. Reads only
// `fis_no`, `onizleme`, `evrak_no` and `vergi_no`. Takes no lock and touches no store.
Sonuc<DisaAktarimDosyasi, std::string> fisleri_disa_aktar(AktarimBicimi bicim, std::span<const FisPlani> fisler);

// A document whose vouchers went into the file, and how many its plan holds.
struct AktarilanBelge {
    std::string id;
    std::size_t fis_sayisi = 0;
};

// What the export selected.
struct DisaAktarimSecimi {
    std::vector<FisPlani> fisler;          // every voucher of every exported document, in order
    std::vector<AktarilanBelge> belgeler;  // the exported documents, in order
    std::size_t atlanan = 0;               // documents without vouchers, vouchers of refused documents
    std::size_t onay_bekleyen = 0;         // documents the transfer gate refused
    std::size_t uygunsuz = 0;              // vouchers of the documents the checks refused
    std::string ilk_hata;                  // "{fis_no} ({file name}): {text}" of the first voucher refused
    std::vector<std::pair<std::string, std::string>> atlananlar;  // (id, why) of those left out
};

// On the caller's locked connection: for each status in order, the documents the export
// selects (`db::disa_aktarilacak_belgeler`); each passes the transfer gate for (`hedef`,
// "belge") or counts as waiting for approval, then its plan's vouchers are taken or it counts
// as left out. Every voucher is checked for the format (CSV: every check of its file; Excel:
// the booking checks); when one fails, the whole document is left out, so that a file never
// holds part of a document and what is in it can be marked. Fails only when a selection
// statement fails (the store's text).
Sonuc<DisaAktarimSecimi, std::string> disa_aktarim_sec(db::Baglanti& b, std::span<const std::string> durumlar,
                                                       const std::optional<std::string>& firma, bool yalniz_yeni,
                                                       AktarimBicimi bicim, std::string_view hedef);

// Marks an export in one "begin immediate" transaction on the caller's locked connection: the
// export mark `zaman` of every document, one transfer record per document (`hedef`, "belge",
// the file name as reference) and the activity-log row "{n} fiş {uzanti} olarak aktarıldı".
// On any failure all of it is rolled back, the row "dışa aktarım işaretlenemedi: {reason}"
// (kind "aktarim") is appended afterwards, and the reason is returned.
Sonuc<void, std::string> disa_aktarimi_isaretle(db::Baglanti& b, std::span<const AktarilanBelge> belgeler,
                                                std::string_view hedef, std::string_view dosya_adi,
                                                std::string_view zaman, const DisaAktarimDosyasi& dosya);

// GET /api/fis-disa-aktar?firma&durum&yalniz_yeni&isaretle&bicim. Answers the file with the
// headers content-disposition, x-tolva-fis, x-tolva-atlanan, x-tolva-onay-bekleyen and
// x-tolva-isaretlenen (documents marked); 200 {durum "yok"} when nothing is to be exported; 400
// for an unknown format, 422 "{CSV|Excel} üretilemedi, {n} fiş uygun değil. {first failure}"
// when the checks leave no voucher, 500 "kilit" or the store's text. Every document in the file
// is marked (see above) when `isaretle` is yes and the request is no HEAD; otherwise the file is
// sent unmarked (another computer reaches this route only with the pairing token).
// Exports of either format run one at a time: a second waits until the first has marked.
Yanit fis_disa_aktar_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
