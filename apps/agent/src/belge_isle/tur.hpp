#pragma once
// A file's extension, and the camt.053 sniff that tells a bank statement saved as .xml from an
// e-invoice. The pipeline's reader table (isle.hpp), which names the kinds, picks its reader
// with these.
#include <filesystem>
#include <string>

namespace tolva::belge_isle {

// Whether the file's first 16,384 bytes (one read) hold the camt.053 marker "BkToCstmrStmt".
// A file that cannot be opened or read gives false.
bool camt_mi(const std::filesystem::path& yol);

// The text after the last "." of the last component, lower-cased; "" when there is none or it
// is not valid UTF-8.
std::string uzanti(const std::filesystem::path& yol);

}  // namespace tolva::belge_isle
