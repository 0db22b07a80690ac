#pragma once
// The document pipeline: reads one registered document by the kind of its file, lets the
// matching reader store what it found, and writes the document's final status and summary.
// It runs on a blocking worker with a connection of that worker's own.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// One row of the pipeline's reader table: the kind (as the scan names it), whether a file is
// of that kind, and the reader. A reader comes in two halves: `hazirla` reads the file and does
// the slow part that needs no store (parsing, OCR) on any thread; the step it returns does the
// store's reads and writes inside the reading's transaction. A new reader (PDF, image,
// receipt, statement) is one more row.
struct Okuyucu {
    std::string_view tur;
    bool (*tanir)(const std::filesystem::path& dosya);
    OkumaKaydi (*hazirla)(const std::filesystem::path& dosya);
};

// The rows in the order they are tried; the first whose detector accepts the file reads it.
std::span<const Okuyucu> okuyucular();

// Reads the document `belge_id` whose stored file is `dosya` with the first row of the
// reader table that accepts it; a file no row accepts waits as "Okundu" for a later reader. An error means the file could
// not be read (nothing written), a store write failed, or the purchase rules failed; the
// document then keeps whatever the last successful write left. Reader failures are no error:
// they become "Kontrol gerekli" with the reason in the summary.
Sonuc<IslemeSonucu, std::string> belgeyi_isle(db::Baglanti& b, std::string_view belge_id,
                                              const std::filesystem::path& dosya);

// The two halves of `belgeyi_isle`, for a reader that prepares documents on several threads
// and stores them on one: `belgeyi_hazirla` touches no store; `hazirlanani_kaydet` stores what
// it prepared for `belge_id` in a transaction of its own (a savepoint when one is open, so
// that a failure takes back this document's writes only) and writes the failure's status.
OkumaKaydi belgeyi_hazirla(const std::filesystem::path& dosya);
Sonuc<IslemeSonucu, std::string> hazirlanani_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                    const std::filesystem::path& dosya, const OkumaKaydi& kaydet);

}  // namespace tolva::belge_isle
