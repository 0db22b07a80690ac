#pragma once
// The document pipeline: reads one registered document by the kind of its file, lets the
// matching reader store what it found, and writes the document's final status and summary.
// It runs on a blocking worker with a connection of that worker's own and opens no
// transaction: each write is its own statement, so a failure part-way keeps earlier writes.
#include <filesystem>
#include <string>
#include <string_view>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// One row of the pipeline's reader table: the kind (as the scan names it), whether a file is
// of that kind, and the reader that stores what the file holds and writes the status. A new
// reader (PDF, image, receipt, statement) is one more row.
struct Okuyucu {
    std::string_view tur;
    bool (*tanir)(const std::filesystem::path& dosya);
    Sonuc<IslemeSonucu, std::string> (*oku)(db::Baglanti& b, std::string_view belge_id,
                                            const std::filesystem::path& dosya);
    // A reader with a slow part that needs no store (OCR) gives it here: the pipeline runs it
    // before the reading's transaction and the returned step inside it, in place of `oku`.
    OkumaKaydi (*hazirla)(const std::filesystem::path& dosya) = nullptr;
};

// Reads the document `belge_id` whose stored file is `dosya` with the first row of the
// reader table that accepts it; a file no row accepts waits as "Okundu" for a later reader. An error means the file could
// not be read (nothing written), a store write failed, or the purchase rules failed; the
// document then keeps whatever the last successful write left. Reader failures are no error:
// they become "Kontrol gerekli" with the reason in the summary.
Sonuc<IslemeSonucu, std::string> belgeyi_isle(db::Baglanti& b, std::string_view belge_id,
                                              const std::filesystem::path& dosya);

}  // namespace tolva::belge_isle
