#pragma once
// The background readers of registered documents: the scan reader, the re-read job and the
// phone upload's reader, and the set of documents some reader of this process is reading.
//
// How the scan reader works, and what holds whatever the timing:
//
// - Preparing workers (one fewer than the cores, at most kEnCokHazirlayici) take the documents
//   in list order, each once, and prepare each with `belge_isle::belgeyi_hazirla`: they read
//   the file and do the slow part (parsing, PDF text, OCR). A worker writes nothing but the
//   slot of the document it took. On a read-only connection of its own it reads only what no
//   document of the scan writes: the document's firm, that firm's tax number and chart, the
//   dictionary. A firm's chart is one copy shared by the workers and the documents prepared
//   from it (`belge_isle::OrtakPlanlar`): loaded once per scan, and again only after a write
//   to the chart. The writer takes those only while the firm and the dictionary's generation
//   are unchanged, and reads for itself otherwise. What another document may write (duplicate
//   keys, movement twins, Z numbers, statement chains) is read by the writer alone.
// - One writer, on the reader's own connection, is the only thread that writes to the store.
//   It stores the prepared documents in list order, each in a savepoint of a group
//   transaction, so that a failure takes back that document only (the firms' charts for the
//   plan check are read once per group: no one can change them while it holds the write
//   lock). It commits the group after
//   kTopluYazimBelgesi documents or kTopluYazimSuresi, and at once when the next document is
//   not prepared yet, when a worker waits for memory, or when a handler's connection of this
//   process waits for the store's lock (another background writer's wait, a second scan's or
//   the re-read job's, does not count); after a commit it lets every waiter in first, the
//   background writers included, so that two of them take turns by groups.
// - A document is taken from the other readers (`okumaya_al`) by the writer when its turn
//   comes and given back when its group is committed, so two readers never write one
//   document's rows at the same time. A document another reader has, or that an approval moved
//   to "Onaylandı", "Reddedildi" or "Aktarıldı" since it was queued, is skipped: what was
//   prepared for it is dropped at once.
// - A crash or a stop loses at most the uncommitted group: its documents stay "Yüklendi" and
//   are read again at start-up. A failed group commit keeps nothing of the group; each of its
//   documents is then stored again in a transaction of its own from what was prepared, which
//   is kept until then. A document is counted off only once it is committed.
// - Memory is bounded by prepared bytes: a document's file size is charged from before its
//   file is read until what was prepared for it is released (its group committed, or it was
//   skipped). Charges are taken in list order, so the document the writer waits for is never
//   kept out by later ones; a worker waits while its charge would pass the bound, except that
//   a document larger than the bound is prepared when nothing else is charged: alone. At most
//   a window of documents, a few per worker beyond one group, is ahead of the writer. The
//   charts are not charged: one copy per firm, and a changed chart's older copies only while
//   documents prepared before the change still hold them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct OkunacakBelge {
    std::string belge_id;
    std::filesystem::path dosya;
};

using Sayac = std::shared_ptr<std::atomic<std::uint64_t>>;

// The documents some reader of this process is reading: a reader takes a document before it
// reads it (false: another reader has it) and gives it back afterwards.
bool okumaya_al(const std::string& belge_id);
void okumadan_birak(const std::string& belge_id);

// The documents of `liste` wait in a reader's list until that reader takes them (one document
// may be in several lists); `okumada_mi` is true for a document queued or being read.
void siraya_ekle(const std::vector<OkunacakBelge>& liste);
bool okumada_mi(const std::string& belge_id);

// Documents the scan reader stores per commit at most, and the longest it holds a commit back
// (well inside the busy time-out of other writers; a handler's write that waits is let in
// after the document being stored, a background writer's after the group). Larger groups
// share more pages per commit.
inline constexpr std::size_t kTopluYazimBelgesi = 1024;
inline constexpr std::chrono::milliseconds kTopluYazimSuresi{500};
// Threads that prepare the scan reader's documents at most.
inline constexpr std::size_t kEnCokHazirlayici = 8;
// Bytes of files the scan reader holds prepared at most.
inline constexpr std::uint64_t kOkumaBaytSiniri = 256ull << 20;

// The scan reader's preparing threads: one fewer than the cores, at most kEnCokHazirlayici.
std::size_t hazirlayici_sayisi();

struct TaramaOkumaAyari {
    std::size_t hazirlayici = hazirlayici_sayisi();  // at least one is started
    std::uint64_t bayt_siniri = kOkumaBaytSiniri;
    // Seams for tests: `yuk_izle` gets the bytes charged each time they change (under the
    // reader's lock); `baglanti_izle` gets the writer's connection once it is open; `plan_izle`
    // gets the firm each time the workers load a firm's chart.
    std::function<void(std::uint64_t)> yuk_izle{};
    std::function<void(db::Baglanti&)> baglanti_izle{};
    std::function<void(std::string_view)> plan_izle{};
};

// The scan reader, as above: reads each document of `liste` on a connection of its own,
// lowering `sayac` by one per document whatever its outcome, then appends its activity row
// ("arka plan okuması bitti"); the last document is counted after that row. When the store
// cannot be opened, the whole `eklenen` is taken off `sayac` at once and nothing is read.
// Blocking; never throws.
void tarama_okumasi(const std::filesystem::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                    std::uint64_t eklenen, const TaramaOkumaAyari& ayar = {});
// The scan reader with the default settings, as the scan and start-up queue it.
void arka_plan_okuma_gorevi(const std::filesystem::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                            std::uint64_t eklenen);
// The re-read job: the same skipping and counting, each document read and committed on its
// own in list order, then its activity row ("yeniden okuma bitti").
void yeniden_okuma_gorevi(const std::filesystem::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                          std::uint64_t eklenen);
// The phone upload's reader: one document on a connection of its own; the pipeline's outcome
// or its error text (also the store's text when it cannot be opened). Waits while another
// reader has the document. Blocking.
Sonuc<belge_isle::IslemeSonucu, std::string> yukleme_okuma_gorevi(const std::filesystem::path& db_yolu,
                                                                  std::string_view belge_id,
                                                                  const std::filesystem::path& dosya);
// The phone upload's reader for a picture whose content is registered already, as `belge_id`:
// that document, from its own file, as `yukleme_okuma_gorevi` reads it, when no reading of it
// has succeeded (still "Yüklendi", or "Kontrol gerekli" from a reading that failed only on a
// busy store, see `belge_isle::mesgul_okuma_hatasi_mi`); none when it was read (a duplicate)
// or is gone. Decided once the document is taken from the other readers, so a reading that
// ran meanwhile counts. Blocking.
Sonuc<std::optional<belge_isle::IslemeSonucu>, std::string> okunmamis_yuklemeyi_oku(
    const std::filesystem::path& db_yolu, std::string_view belge_id);

}  // namespace tolva::ajan
