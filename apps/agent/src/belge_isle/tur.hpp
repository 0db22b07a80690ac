#pragma once
// The kind of a document's file: by its extension for the scan, and the camt.053 sniff that
// tells a bank statement saved as .xml from an e-invoice. The pipeline's reader table picks
// its reader with these.
#include <filesystem>
#include <optional>
#include <string>

namespace tolva::belge_isle {

// Whether the file's first 16,384 bytes (one read) hold the camt.053 marker "BkToCstmrStmt".
// A file that cannot be opened or read gives false.
bool camt_mi(const std::filesystem::path& yol);

// The document kind by the lower-cased extension: "e-Fatura", "PDF", "Görsel" or "Ekstre";
// none for any other extension, for none (a name without "." or whose only "." leads) and
// for an extension that is not valid UTF-8.
std::optional<std::string> belge_turu_bul(const std::filesystem::path& yol);

// The text after the last "." of the last component, lower-cased; "" when there is none or it
// is not valid UTF-8.
std::string uzanti(const std::filesystem::path& yol);

}  // namespace tolva::belge_isle
