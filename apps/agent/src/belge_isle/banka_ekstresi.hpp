#pragma once
// Posting of one bank-statement document: its movements stored once per firm, an item per
// distinct description (learned sources first, bank rules last), the balance and carry-over
// checks and the duplicate and transfer-pair scan as findings, the summary rows, totals and
// the status. Vouchers are planned later from the stored movements.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "db/ekstre.hpp"
#include "tolva/banka/dosya.hpp"
#include "tolva/banka/ekstre.hpp"
#include "tolva/banka/mutabakat.hpp"
#include "tolva/belge/bulgu.hpp"

namespace tolva::baglama_banka {

using belge_isle::IslemeSonucu;

// Runs on the reading job's connection. Never an error: a failure gives "Kontrol gerekli"
// with its message, and writes done before it stay. `kimlikler` (one per movement) are looked
// up beside the whole-file form of `banka::dosya_hesapli_kimlikler`; a match drops a file's
// movement, while a sheet's (`Ekstre::tablo`) is stored. A stored movement that another
// document of the firm holds too, in any format (same account when both name one, date,
// amount and direction, paired one to one), holds back the document registered later with a
// finding naming the other; that finding may be written on the other document, whose status
// is then derived again. A statement whose movements name a currency other than lira, or one
// that cannot be read, is stored for the checks but given no items, totals or vouchers.
IslemeSonucu banka_ekstresi_bagla(db::Baglanti& b, std::string_view belge_id, const std::filesystem::path& yol,
                                  const banka::Ekstre& ekstre,
                                  const std::optional<std::vector<banka::HareketKimligi>>& kimlikler,
                                  const std::vector<banka::EkstreOzeti>& ozetler);

// "{tarih} {tutar} giriş|çıkış {first 40 characters of the text}"; "hareket" when there is no
// such movement.
std::string hareket_tarifi(const std::vector<banka::EkstreOzeti>& set, std::size_t ekstre, std::size_t sira);

// A reconciliation finding as a document finding of group "mutabakat"; only "yuksek" blocks.
belge_isle::BaglamaBulgusu mutabakat_bulgusu(const banka::mutabakat::MutabakatBulgusu& m);

// A stored summary row as (its document, the statement it describes, without movements).
std::pair<std::string, banka::EkstreOzeti> ekstre_ozeti_esle(const db::EkstreOzetSatiri& satir);

}  // namespace tolva::baglama_banka
