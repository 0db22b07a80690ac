#pragma once
// Supplier accounts learned from Zirve's ledger: the rows of kaynak 'zirve' of
// tedarikci_gecmis. Takes no lock; the caller on the shared connection holds it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/domain/hesap.hpp"

namespace tolva::db {

// One supplier and account with its number of journal lines.
struct TedarikciHesabi {
    std::string vkn;  // normalised tax number
    domain::HesapKodu hesap;
    std::int64_t adet = 0;
};

// Replaces the firm's 'zirve' rows by `hesaplar` in one "begin immediate" transaction: the old
// rows are deleted, each code's display text is stored (`hesap_gosterimi_yaz`) and each row is
// inserted, two rows of one tax number and code adding up their counts. Rows of other sources
// are never touched. `firma` is the key as stored. On any failure the whole replacement rolls
// back, the earlier rows stay, and the store's text comes back.
DbSonuc zirve_gecmisini_degistir(Baglanti& b, std::string_view firma, const std::vector<TedarikciHesabi>& hesaplar);

}  // namespace tolva::db
