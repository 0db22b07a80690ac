#pragma once
// The document pipeline: reads one registered document by the kind of its file, lets the
// matching reader store what it found, and writes the document's final status and summary.
// It runs on a blocking worker with a connection of that worker's own. Each document's reading
// runs in one "begin immediate" transaction (a savepoint when one is open) and rolls back on
// failure, so a failure part-way leaves none of its writes. The reader table also owns the kinds:
// which extensions the scan registers, and as which kind.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {
class FirmaPlanlari;
}  // namespace tolva::ajan

namespace tolva::belge_isle {

// One row of the pipeline's reader table: the kind (as the scan names it), the extensions
// (lower-cased, as `uzanti` gives them) the scan registers as that kind and those the row
// reads, and the reader. The two lists differ where a file is registered but waits as "Okundu"
// (".xls"), or read but not picked up by the scan (".tif"). A reader comes in two halves:
// `hazirla` reads the file and does the slow part that needs no store (parsing, OCR) on any
// thread; the step it returns does the store's reads and writes inside the reading's
// transaction. A new reader (PDF, image, receipt, statement) is one more row.
struct Okuyucu {
    std::string_view tur;
    std::span<const std::string_view> taranan;
    std::span<const std::string_view> okunan;
    // A further look at the content of a file whose extension the row reads; none: the
    // extension alone decides.
    bool (*icerik)(const std::filesystem::path& dosya);
    OkumaKaydi (*hazirla)(const std::filesystem::path& dosya, const OnOkuyucu* okuyucu);
};

// The rows are tried in order; the first that reads the file's extension (and accepts its
// content) reads it.

// The document kind the scan registers a file as, by its lower-cased extension and the rows'
// scanned extensions: "e-Fatura", "PDF", "Görsel" or "Ekstre"; none for any other extension,
// for none (a name without "." or whose only "." leads) and for an extension that is not valid
// UTF-8.
std::optional<std::string> belge_turu_bul(const std::filesystem::path& yol);

// The kind of the row that reads the file; "" when no row reads it.
std::string_view okuyan_tur(const std::filesystem::path& dosya);

// Reads the document `belge_id` whose stored file is `dosya` with the first row of the
// reader table that accepts it; a file no row accepts waits as "Okundu" for a later reader.
// An error means the file could not be read, a store write failed, or the purchase rules
// failed: the reading's writes are rolled back, and the document is then set to "Kontrol
// gerekli" with the error in its summary. Reader failures are no error: they become "Kontrol
// gerekli" with the reason in the summary.
Sonuc<IslemeSonucu, std::string> belgeyi_isle(db::Baglanti& b, std::string_view belge_id,
                                              const std::filesystem::path& dosya);

// Whether `ozet` is the summary that a reading of `dosya` left because it failed only on a
// store that stayed busy: nothing of that reading was kept, and reading again may succeed.
bool mesgul_okuma_hatasi_mi(std::string_view ozet, const std::filesystem::path& dosya);

// The two halves of `belgeyi_isle`, for a reader that prepares documents on several threads
// and stores them on one: `belgeyi_hazirla` writes nothing (with `okuyucu` it reads what no
// document of a scan writes, for the document it names; without it touches no store);
// `hazirlanani_kaydet` stores what it prepared for `belge_id` in a transaction of its own (a
// savepoint when one is open, so that a failure takes back this document's writes only) and
// writes the failure's status. A caller storing many documents in one open transaction may
// pass the firms' charts it keeps for that transaction (`planlar`, see FirmaPlanlari).
OkumaKaydi belgeyi_hazirla(const std::filesystem::path& dosya, const OnOkuyucu* okuyucu = nullptr);
Sonuc<IslemeSonucu, std::string> hazirlanani_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                    const std::filesystem::path& dosya, const OkumaKaydi& kaydet,
                                                    ajan::FirmaPlanlari* planlar = nullptr);

}  // namespace tolva::belge_isle
