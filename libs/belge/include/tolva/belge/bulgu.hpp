#pragma once
// Document findings: remarks of a check on a stored document, grouped by the check that made
// them. A blocking finding keeps the document from "Hazır". Stored per document and group in
// `baglama_bulgu` by the store; these are the record and its pure operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::belge_isle {

// Severity; stored as "bilgi", "uyari", "yuksek".
enum class Onem : std::uint8_t { Bilgi = 0, Uyari = 1, Yuksek = 2 };

struct BaglamaBulgusu {
    std::string tur;    // group: the check that made it ("satis", "okc", "pos", "mutabakat", ...)
    std::string kural;  // rule id such as "K-034"; may be empty
    Onem onem = Onem::Bilgi;
    bool engeller = false;  // blocks the document
    std::string mesaj;
    friend bool operator==(const BaglamaBulgusu&, const BaglamaBulgusu&) = default;
};

// The stored text of a severity, and back: "yuksek" is Yuksek, "uyari" Uyari, anything else Bilgi.
std::string_view onem_metni(Onem o);
Onem onem_oku(std::string_view metin);

BaglamaBulgusu bulgu_olustur(std::string_view tur, std::string_view kural, Onem onem, bool engeller,
                             std::string_view mesaj);
// "[{kural}] {mesaj}", or the message alone when the rule id is empty.
std::string bulgu_metni(const BaglamaBulgusu& b);
// True when at least one finding blocks.
bool engelleyen_var_mi(const std::vector<BaglamaBulgusu>& bulgular);
// The findings' texts joined with " | ", or none for an empty list.
std::optional<std::string> bulgulari_birlestir(const std::vector<BaglamaBulgusu>& bulgular);

}  // namespace tolva::belge_isle
