#pragma once
// The invoice record built from UBL-TR files and, in part, from PDF or OCR text; the purchase
// rules and the invoice checks read it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::belge {

using domain::Kurus;

// One tax subtotal.
struct VergiSatiri {
    std::string kod;   // tax type code, "0015" is VAT
    Kurus matrah = 0;  // the subtotal's taxable amount, 0 when absent
    Kurus tutar = 0;   // tax amount
    friend bool operator==(const VergiSatiri&, const VergiSatiri&) = default;
};

// One invoice line.
struct FaturaKalemi {
    std::string ad;        // item name
    std::string miktar;    // quantity as written, unit not read
    Kurus birim_fiyat = 0;
    Kurus tutar = 0;       // net amount of the line
    domain::KdvOrani kdv_orani = domain::KdvOrani::Yuzde20;
    friend bool operator==(const FaturaKalemi&, const FaturaKalemi&) = default;
};

// The invoice record. Amounts are in the invoice's own currency unless named `_tl`.
struct FaturaBilgisi {
    std::optional<std::int64_t> kur;  // exchange rate, millionths of a lira per unit
    std::optional<Kurus> matrah_tl;   // base, VAT and total in TRY of a foreign-currency invoice
    std::optional<Kurus> kdv_tl;
    std::optional<Kurus> toplam_tl;
    std::vector<VergiSatiri> vergi_satirlari;
    std::string iade_fatura_no;  // the invoice a return refers to; "" when none
    Kurus stopaj = 0;            // income-tax withholding (tax type "0003")
    std::string tip;             // invoice type code; "IADE" marks a return
    std::string profil;          // ProfileID as written; "IHRACAT" marks an export invoice
    // DocumentCurrencyCode as written; without one, the currency the amounts name (a foreign
    // one before lira), else "".
    std::string para_birimi;
    // "belge {code or "yok"}, tutarlar {currencies}" when the amounts name a currency other than
    // the code, or several; "" when they agree.
    std::string para_tutarsizligi;
    std::string fatura_no;
    std::string tarih;           // as written
    std::string satici_vkn;      // "" when unknown
    std::string satici;
    std::string alici_vkn;       // "" when unknown
    std::vector<FaturaKalemi> kalemler;
    std::optional<std::string> ettn;
    Kurus matrah = 0;
    Kurus kdv = 0;
    Kurus tevkifat = 0;  // VAT withholding
    Kurus toplam = 0;    // payable total
    friend bool operator==(const FaturaBilgisi&, const FaturaBilgisi&) = default;
};

}  // namespace tolva::belge
