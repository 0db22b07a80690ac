#pragma once
// What the readers of the pipeline share: the outcome record and the small helpers of
// purchase posting that sales posting uses too.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "db/db.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// What reading one document came to; `ozet` and `durum` are what was written into belge.
struct IslemeSonucu {
    std::string ozet;
    // (item text, account) of invoice items that got an account other than "999"; filled only
    // by the invoice storage paths.
    std::vector<std::pair<std::string, std::string>> eslesenler;
    db::BelgeDurumu durum = db::BelgeDurumu::Okundu;
    // Set by a storing half that came to "Hazır" and left that status to the reading's
    // transaction, which writes it after the voucher check (one status write, not two, for a
    // document the check holds back); never set once the reading returns.
    bool durum_yazilacak = false;
    friend bool operator==(const IslemeSonucu&, const IslemeSonucu&) = default;
};

// The storing half of a reading whose slow part (OCR) ran before the reading's transaction:
// it writes what was found for the document and its status (a "Hazır" may be left to the
// transaction, see `durum_yazilacak`); only a failed status write is an error.
using OkumaKaydi = std::function<Sonuc<IslemeSonucu, std::string>(db::Baglanti& b, std::string_view belge_id)>;

// The firms' charts that the preparing side of one scan shares: a firm's chart is loaded for
// its first document and handed to the later ones while the chart's generation
// (`db::hesap_nesli`) is the one it was loaded at; a write to the chart makes the next
// document load it again. A copy is never changed, so one handed out stays as it was read
// however long its document waits. Safe from any thread; `yuklendi`, when set, gets the firm
// each time its chart is loaded.
class OrtakPlanlar {
public:
    explicit OrtakPlanlar(std::function<void(std::string_view)> yuklendi = {});
    // The firm's chart as `b` sees it now; none when it cannot be read.
    std::shared_ptr<const domain::HesapPlani> firmanin(db::Baglanti& b, std::string_view firma);

private:
    struct Kopya {
        std::int64_t nesil = 0;
        std::shared_ptr<const domain::HesapPlani> plan;
    };
    std::mutex m_;
    std::map<std::string, Kopya, std::less<>> kopyalar_;
    std::function<void(std::string_view)> yuklendi_;
};

// The preparing side's view of the store: a read-only connection of its own and the document
// it prepares, for the reads that no document of a scan writes, and the charts it shares with
// the other documents of its scan (none: the chart is loaded for this document alone).
struct OnOkuyucu {
    db::Baglanti& b;
    std::string_view belge_id;
    OrtakPlanlar* planlar = nullptr;
};

// What the preparing side read for storing an invoice: the document's firm, that firm's tax
// number and chart (never null; shared, see OrtakPlanlar), and the dictionary's match for each
// item (in order) at the dictionary's generation `sozluk_nesli`. The storing step takes them
// only while the document's firm and the generation are still these (a teaching in between
// changes the generation, and what it taught must not be missed); otherwise it reads for
// itself. A setting or chart changed in between counts as changed after the reading, as when
// the document is stored a moment sooner.
struct FaturaOnOkumasi {
    std::string firma;
    std::optional<std::string> firma_vkn;
    std::shared_ptr<const domain::HesapPlani> plan;
    std::int64_t sozluk_nesli = 0;
    std::vector<domain::EslesmeSonucu> eslesmeler;
};

// At most this many bytes of one movement's or item's text from an outside file are stored;
// identity keys, duplicate keys and digests are built from the whole text before the cut.
inline constexpr std::size_t kSaklananMetinSiniri = 4096;
// Cuts the text to what is stored (at a UTF-8 boundary); true when it was longer.
bool saklanacak_bicime_kes(std::string& metin);
// The findings of group "okuma" for `adet` texts cut on storing, `ne` naming them
// ("hareketin açıklaması"): none for 0, else one that does not block.
std::vector<BaglamaBulgusu> kesme_bulgulari(std::size_t adet, std::string_view ne);

// The last component of the path; "belge" when it has none or it is not valid UTF-8.
std::string dosya_adi(const std::filesystem::path& yol);

// The ASCII digits of the text, in order: tax numbers are compared by these.
std::string rakamlar(std::string_view s);

// "YYYY-AA-GG" when the text holds a date, else the text unchanged.
std::string tarih_duzelt(std::string_view tarih);

// Writes status and summary and gives them back as an outcome with no matched items.
Sonuc<IslemeSonucu, std::string> durum_ve_ozet_yaz(db::Baglanti& b, std::string_view belge_id, db::BelgeDurumu durum,
                                                   std::string ozet);

// Removes what an earlier reading of the document stored, whatever kind it took the document
// for: its planned lines with their rules, items and header amounts with the counter account
// (`db::belge_fis_kayitlarini_sil`; the export mark stays), the findings of groups "okc",
// "pos" and "mukerrer" and every duplicate key it holds (each road registers its own again),
// in one savepoint of the caller's transaction. A firm's Z counter is never lowered.
// Every image road calls it before it stores, so that nothing of an earlier kind's voucher or
// key outlives a reading as another kind. Errors: the store's text.
Sonuc<void, std::string> onceki_okumayi_sil(db::Baglanti& b, std::string_view belge_id);

// An account text taken from a setting, parsed; "{text}: {parse error}" when it does not parse.
Sonuc<domain::HesapKodu, std::string> hesap_ayari_ayristir(std::string_view metin);

}  // namespace tolva::belge_isle
