#pragma once
// ZIP containers (XLSX workbooks, integrator packages) read from memory, and the small cell
// operations with which statement sheets and CSV texts become rows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge::xlsx {

// Entry name (UTF-8, invalid sequences as U+FFFD) to its decompressed bytes, ordered by name.
using ZipIcerigi = std::map<std::string, std::string>;

// Limits, all inclusive.
inline constexpr std::size_t kAzamiGirdi = 4096;
inline constexpr std::uint64_t kAzamiBoyut = 64ull * 1024 * 1024;  // one entry, and all together
inline constexpr std::size_t kSonKayitPenceresi = 22 + 65535;

// Reads every file of the container. Through the end record and central directory when one
// is found, else by scanning for local headers. Folder entries are skipped on the directory
// path; a later entry of the same name replaces the earlier one. Limits are checked before
// the work they guard. Errors (Turkish): "çok fazla ZIP girdisi: {}", "çok fazla ZIP
// girdisi: > 4096", "bozuk merkezi dizin sınırı", "bozuk merkezi dizin kaydı", "dosya boyutu
// sınırı aşıyor", "tekrarlayan ZIP yerel başlık ofseti", "CD kaydı dizin sınırını aşıyor",
// "bozuk yerel başlık ({})", "ZIP verisi sınır dışı ({})", "toplam açık boyut sınırı
// aşıldı", "zip içeriği bulunamadı", and those of `girdi_oku`. Checksums are not verified.
Sonuc<ZipIcerigi, std::string> zip_ac(std::string_view bayt);

// The same entries in directory order (scan order without a directory), each name once.
using ZipGirdileri = std::vector<std::pair<std::string, std::string>>;
Sonuc<ZipGirdileri, std::string> zip_sirali_ac(std::string_view bayt);

// One entry's content: method 0 (stored, at most 64 MiB, else "dosya çok büyük ({})"),
// method 8 (raw deflate, output at most 64 MiB, else "açma hatası ({}): {}" with the
// decoder's reason), any other "desteklenmeyen sıkıştırma: {} ({})".
Sonuc<std::string, std::string> girdi_oku(std::string_view ad, std::uint16_t yontem, std::string_view veri);

// The leading ASCII letters of a cell reference ("B" of "B12"), at most `en_cok` of them.
std::string_view sutun_harfleri(std::string_view hucre, std::size_t en_cok);

// Index of the first cell whose text contains any of the labels (plain, case-sensitive).
std::optional<std::size_t> baslik_sutunu_bul(const std::vector<std::string>& hucreler,
                                             const std::vector<std::string>& etiketler);

// The cell's text trimmed, or "" when the index is absent or beyond the row.
std::string hucre_metni(const std::vector<std::string>& satir, std::optional<std::size_t> sutun);

// Removes binary-float noise from a workbook number ("1234.5600000000001" -> "1234.56");
// any text that is not such a number comes back unchanged.
std::string ondalik_duzelt(std::string_view metin);

// Splits at the first "." into the parts before and after it; none without a ".".
std::optional<std::pair<std::string_view, std::string_view>> noktadan_bol(std::string_view metin);

}  // namespace tolva::belge::xlsx

namespace tolva::belge {

// The rows of a CSV text, one per call of `sonraki`: lines split at LF (CR before LF
// dropped), blank lines skipped; a double quote outside quotes opens quoting, "" inside
// quotes is one quote, another quote closes; cells trimmed; a quote never spans lines.
// The text must outlive the reader.
class CsvSatirlari {
public:
    CsvSatirlari(std::string_view metin, char ayrac) : metin_(metin), ayrac_(ayrac) {}
    // The next row's cells, or none at the end.
    std::optional<std::vector<std::string>> sonraki();

private:
    std::string_view metin_;
    std::size_t konum_ = 0;
    char ayrac_;
};

inline CsvSatirlari csv_satiri_ayir(std::string_view metin, char ayrac) { return CsvSatirlari(metin, ayrac); }

// Names the statement readers use for the same operations.
inline CsvSatirlari ayrac_satiri_ayir(std::string_view metin, char ayrac) { return CsvSatirlari(metin, ayrac); }
inline std::optional<std::size_t> sutun_bul(const std::vector<std::string>& hucreler,
                                            const std::vector<std::string>& adlar) {
    return xlsx::baslik_sutunu_bul(hucreler, adlar);
}
using xlsx::hucre_metni;
using xlsx::ondalik_duzelt;

}  // namespace tolva::belge
