/*
 * Reads a UBL invoice from XML text into a FaturaBilgisi. ubl_fatura_oku parses the text into a
 * tree and stops with an error when the Invoice node, the supplier's party or one of the three
 * main amounts cannot be read; other fields stay empty or take a default. It settles the currency
 * before the exchange rate, the lira equivalents and the tax rows, because these are chosen by it.
 * The helpers point into the tree, while the result holds its own strings and numbers. kdv_tutari
 * and the code lists later work from the finished tax rows.
 */
#include "tolva/belge/ubl.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tolva/belge/xlsx.hpp"
#include "tolva/domain/doviz.hpp"
#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge {

namespace {

using xml::XmlDugumu;

// A missing node reads as empty text, which lets callers chain lookups without testing the
// pointer.
std::string metni(const XmlDugumu* d) { return d ? std::string(ic::kirp(d->metin)) : std::string(); }

// Trimmed, ASCII letters upper-cased.
std::string kirpik_buyuk(std::string_view s) {
    std::string t = ic::kirpik(s);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}

// A Percent text as a number, or none when it does not read as one.
std::optional<double> yuzde_oku(std::string_view yuzde) {
    // Keeps digits, minus signs and separators and drops the rest: "%18,5" becomes "18.5". Text
    // with two separators, such as "1.000,5", is not read whole by from_chars and gives none.
    std::string t;
    for (char c : yuzde) {
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') t.push_back(c);
        else if (c == ',') t.push_back('.');
    }
    double v = 0;
    const auto [son, hk] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || hk != std::errc() || son != t.data() + t.size()) return std::nullopt;
    return v;
}

// A VAT rate from its percent; anything unusual is 20 %.
domain::KdvOrani oran_kodu(double v) {
    // 18.005 counts as 18, while 17.5 rounds to 18 but lies 0.5 away and falls to 20 %. A NaN
    // fails the <= 100 test and ends there too.
    const double yakin = std::round(v);
    // A value outside every rate is compared before converting: the cast of a double beyond
    // the integer range is undefined.
    if (std::fabs(v - yakin) > 0.01 || !(std::fabs(yakin) <= 100)) return domain::KdvOrani::Yuzde20;
    switch (static_cast<long long>(yakin)) {
        case 0: return domain::KdvOrani::Yuzde0;
        case 1: return domain::KdvOrani::Yuzde1;
        case 8: return domain::KdvOrani::Yuzde8;
        case 10: return domain::KdvOrani::Yuzde10;
        case 18: return domain::KdvOrani::Yuzde18;
        default: return domain::KdvOrani::Yuzde20;
    }
}

// The one rate the invoice's own VAT subtotals state; none when they state none or several.
std::optional<domain::KdvOrani> belge_kdv_orani(const xml::Cocuklar& cocuklar) {
    std::optional<domain::KdvOrani> oran;
    for (const auto& c : cocuklar) {
        if (c.ad != "TaxTotal") continue;
        for (const auto& alt : c.cocuklar) {
            if (alt.ad != "TaxSubtotal" || ek_alanlar::vergi_turu_kodu(alt) != "0015") continue;
            const XmlDugumu* p = xml::dugum_ara(alt, "Percent");
            const auto v = p ? yuzde_oku(metni(p)) : std::nullopt;
            if (!v) continue;
            // Rates are compared as codes, so "20" and "20.00" agree, while 10 beside 20 gives
            // none.
            if (oran && *oran != oran_kodu(*v)) return std::nullopt;
            oran = oran_kodu(*v);
        }
    }
    return oran;
}

// A party's name: PartyName/Name, else the person's first and family names; never the name of
// an address element.
std::string taraf_adi(const XmlDugumu& taraf) {
    if (const XmlDugumu* unvan = xml::cocuk_bul(taraf.cocuklar, "PartyName"))
        if (std::string ad = metni(xml::cocuk_bul(unvan->cocuklar, "Name")); !ad.empty()) return ad;
    const XmlDugumu* kisi = xml::cocuk_bul(taraf.cocuklar, "Person");
    if (!kisi) return {};
    std::string ad = metni(xml::cocuk_bul(kisi->cocuklar, "FirstName"));
    const std::string soyad = metni(xml::cocuk_bul(kisi->cocuklar, "FamilyName"));
    if (!ad.empty() && !soyad.empty()) ad += ' ';
    return ad + soyad;
}

// Takes the first identification whose ID has no schemeID or one equal to VKN or TCKN, ignoring
// letter case; IDs under other schemes are passed over. No match gives none, which the caller
// turns into "".
std::optional<std::string> tedarikci_vkn(const XmlDugumu& taraf) {
    for (const XmlDugumu* pid : xml::hepsini_topla(taraf, "PartyIdentification")) {
        const XmlDugumu* id = xml::dugum_ara(*pid, "ID");
        if (!id) continue;
        const auto sema = xml::nitelik_oku(id->nitelikler, "schemeID");
        if (!sema || ic::ascii_esit_kucuk_buyuk(*sema, "VKN") || ic::ascii_esit_kucuk_buyuk(*sema, "TCKN"))
            return metni(id);
    }
    return std::nullopt;
}

// Reads one invoice line. Unlike the invoice totals, an amount that is missing or unreadable
// becomes 0 here instead of failing the read, and the quantity stays text. belge_orani is the
// fallback rate from belge_kdv_orani.
FaturaKalemi kalem_oku(const XmlDugumu& satir, std::optional<domain::KdvOrani> belge_orani) {
    FaturaKalemi k;
    if (const XmlDugumu* urun = xml::dugum_ara(satir, "Item")) k.ad = dugum_metni(*urun, "Name");
    k.miktar = dugum_metni(satir, "InvoicedQuantity");
    if (const XmlDugumu* fiyat = xml::dugum_ara(satir, "Price"))
        k.birim_fiyat = ek_alanlar::tutar_oku(dugum_metni(*fiyat, "PriceAmount")).value_or(0);
    if (const XmlDugumu* net = xml::dugum_ara(satir, "LineExtensionAmount"))
        k.tutar = ek_alanlar::tutar_oku(net->metin).value_or(0);
    // A line without a readable Percent takes the invoice's one VAT rate; only without one
    // is it 20 %.
    std::optional<double> yuzde;
    for (const XmlDugumu* alt : xml::hepsini_topla(satir, "TaxSubtotal")) {
        if (const XmlDugumu* p = xml::dugum_ara(*alt, "Percent")) {
            // An unreadable Percent leaves yuzde empty, so the search moves on to the next
            // subtotal; the first readable one decides.
            yuzde = yuzde_oku(metni(p));
            if (yuzde) break;
        }
    }
    k.kdv_orani = yuzde ? oran_kodu(*yuzde) : belge_orani.value_or(domain::KdvOrani::Yuzde20);
    return k;
}

// The rate text of the invoice's first PricingExchangeRate, when it converts its currency
// into lira, with at most six decimals kept.
std::optional<std::int64_t> kur_oku(const XmlDugumu& fatura, std::string_view para_birimi) {
    const XmlDugumu* pe = xml::cocuk_bul(fatura.cocuklar, "PricingExchangeRate");
    if (!pe) return std::nullopt;
    const XmlDugumu* kaynak = xml::cocuk_bul(pe->cocuklar, "SourceCurrencyCode");
    const XmlDugumu* hedef = xml::cocuk_bul(pe->cocuklar, "TargetCurrencyCode");
    const XmlDugumu* oran = xml::cocuk_bul(pe->cocuklar, "CalculationRate");
    if (!kaynak || !hedef || !oran) return std::nullopt;
    // A rate for another currency pair would give wrong lira amounts, so the source must match the
    // invoice and the target be lira. "TL" passes too, as normal forms are compared.
    if (para_birimi_normali(kaynak->metin) != para_birimi_normali(para_birimi) ||
        para_birimi_normali(hedef->metin) != "TRY")
        return std::nullopt;
    std::string metin = metni(oran);
    if (metin.find(',') == std::string::npos) {
        if (auto b = xlsx::noktadan_bol(metin)) {
            // Cuts the fraction, without rounding, before the rate is parsed: "34.12345678"
            // becomes "34.123456" and "34.5000" becomes "34.5". Text with a comma skips this step
            // and goes to the parser as it stands.
            std::string_view kesir = b->second;
            while (kesir.ends_with('0')) kesir.remove_suffix(1);
            std::size_t i = 0;
            for (int k = 0; k < 6 && i < kesir.size(); ++k) unicode::sonraki(kesir, i);
            metin = std::string(b->first) + "." + std::string(kesir.substr(0, i));
        }
    }
    auto kur = domain::doviz::kur_ayristir(metin);
    if (!kur) return std::nullopt;
    return static_cast<std::int64_t>(*kur);
}

// The currency an amount element names, as compared; "" without one.
std::string tutar_parasi(const XmlDugumu* d) {
    if (!d) return {};
    const auto kod = xml::nitelik_oku(d->nitelikler, "currencyID");
    return kod ? para_birimi_normali(*kod) : std::string();
}

// Whether one of the nodes named `ad` among `kardesler` has a `TaxAmount` in a foreign currency.
bool yabanci_kardes_var(const xml::Cocuklar& kardesler, std::string_view ad) {
    return std::any_of(kardesler.begin(), kardesler.end(), [&](const XmlDugumu& d) {
        return d.ad == ad && dovizli_mi(tutar_parasi(xml::cocuk_bul(d.cocuklar, "TaxAmount")));
    });
}

// The currencies of the amounts read as base, VAT, total and tax subtotals, each once, in
// order. A tax total or subtotal in lira beside one in another currency is the lira
// equivalent a foreign invoice carries, not one of its amounts.
std::vector<std::string> tutar_paralari(const xml::Cocuklar& cocuklar, std::initializer_list<const XmlDugumu*> tutarlar) {
    std::vector<std::string> paralar;
    const auto ekle = [&](const XmlDugumu* d) {
        std::string p = tutar_parasi(d);
        if (!p.empty() && std::find(paralar.begin(), paralar.end(), p) == paralar.end()) paralar.push_back(std::move(p));
    };
    const auto lira_esi = [](const XmlDugumu& d, bool yabanci_yaninda) {
        return yabanci_yaninda && tutar_parasi(xml::cocuk_bul(d.cocuklar, "TaxAmount")) == "TRY";
    };
    // The amounts actually read are added without the lira exemption below, so a lira VAT amount
    // beside a foreign total still shows up as a second currency.
    for (const XmlDugumu* d : tutarlar) ekle(d);
    // With one tax total in USD and one in TRY, the TRY one is skipped together with its
    // subtotals; in an invoice with lira alone nothing is skipped.
    const bool yabanci_toplam = yabanci_kardes_var(cocuklar, "TaxTotal");
    for (const auto& c : cocuklar) {
        if (c.ad != "TaxTotal" || lira_esi(c, yabanci_toplam)) continue;
        const bool yabanci_alt = yabanci_kardes_var(c.cocuklar, "TaxSubtotal");
        for (const auto& alt : c.cocuklar) {
            if (alt.ad != "TaxSubtotal" || lira_esi(alt, yabanci_alt)) continue;
            ekle(xml::cocuk_bul(alt.cocuklar, "TaxAmount"));
            ekle(xml::cocuk_bul(alt.cocuklar, "TaxableAmount"));
        }
    }
    return paralar;
}

}  // namespace

// The form in which currency codes are compared: " tl " and "TRY" both give "TRY", and an empty
// code stays empty.
std::string para_birimi_normali(std::string_view kod) {
    std::string t = kirpik_buyuk(kod);
    if (t == "TL") t = "TRY";
    return t;
}

Kurus vergi_toplami(const std::vector<VergiSatiri>& satirlar, std::string_view kod) {
    Kurus t = 0;
    for (const auto& s : satirlar)
        if (s.kod == kod) t = ic::doygun_topla(t, s.tutar);
    return t;
}

// Rows with code 0015 give the VAT when there are any, even if they add up to 0. Without one, the
// other taxes are taken off the invoice's tax total: with f.kdv 15000 and one other row of 3000,
// the result is 12000.
Kurus kdv_tutari(const FaturaBilgisi& f) {
    bool kdv_var = false;
    Kurus kdv = 0, diger = 0;
    for (const auto& s : f.vergi_satirlari) {
        if (s.kod == "0015") kdv_var = true, kdv = ic::doygun_topla(kdv, s.tutar);
        else diger = ic::doygun_topla(diger, s.tutar);
    }
    return kdv_var ? kdv : ic::doygun_topla(f.kdv, -diger);
}

namespace {

std::vector<std::string> diger_kodlar(const std::vector<VergiSatiri>& satirlar) {
    std::vector<std::string> kodlar;
    for (const auto& s : satirlar)
        if (std::string k = ic::kirpik(s.kod); s.kod != "0015" && std::find(kodlar.begin(), kodlar.end(), k) == kodlar.end())
            kodlar.push_back(std::move(k));
    return kodlar;
}

std::string virgulle(const std::vector<std::string>& kodlar) {
    std::string metin;
    for (const auto& k : kodlar) metin += (metin.empty() ? "" : ", ") + k;
    return metin;
}

}  // namespace

std::string kdv_disi_kodlar(const std::vector<VergiSatiri>& satirlar) { return virgulle(diger_kodlar(satirlar)); }

std::string kdv_disi_vergi_kodlari(const FaturaBilgisi& f) {
    auto kodlar = diger_kodlar(f.vergi_satirlari);
    // The 0003 withholding is summed into f.stopaj from the WithholdingTaxTotal nodes, not into
    // the tax rows, so its code is added here; the search keeps it from being listed twice.
    if (f.stopaj >= 1 && std::find(kodlar.begin(), kodlar.end(), "0003") == kodlar.end()) kodlar.push_back("0003");
    return virgulle(kodlar);
}

bool kdv_satiri_var_mi(const std::vector<VergiSatiri>& satirlar) {
    for (const auto& s : satirlar)
        if (s.kod != "0015") return true;
    return false;
}

// An empty code counts as not foreign, so an invoice that names no currency is handled like a lira
// one.
bool dovizli_mi(std::string_view para_birimi) {
    const std::string t = para_birimi_normali(para_birimi);
    return !t.empty() && t != "TRY";
}

std::string dugum_metni(const XmlDugumu& dugum, std::string_view ad) { return metni(xml::dugum_ara(dugum, ad)); }

// None stands both for a missing TaxAmount and for one that does not parse; belge_tevkifatlari
// drops both.
std::optional<Kurus> tevkifat_tutari(const xml::Cocuklar& cocuklar) {
    const XmlDugumu* t = xml::cocuk_bul(cocuklar, "TaxAmount");
    if (!t) return std::nullopt;
    return ek_alanlar::tutar_oku(t->metin);
}

// Looks at the given nodes themselves, not deeper, so withholdings inside an invoice line do not
// mix with those of the document. The pointers refer into `dugumler` and hold as long as it does.
std::vector<const XmlDugumu*> tevkifat_dugumleri(const xml::Cocuklar& dugumler) {
    std::vector<const XmlDugumu*> h;
    for (const auto& d : dugumler)
        if (d.ad == "WithholdingTaxTotal") h.push_back(&d);
    return h;
}

std::vector<Kurus> belge_tevkifatlari(const xml::Cocuklar& dugumler) {
    std::vector<Kurus> h;
    for (const XmlDugumu* d : tevkifat_dugumleri(dugumler))
        if (auto t = tevkifat_tutari(d->cocuklar)) h.push_back(*t);
    return h;
}

std::vector<Kurus> satir_tevkifatlari(const std::vector<const XmlDugumu*>& satirlar) {
    std::vector<Kurus> h;
    for (const XmlDugumu* s : satirlar) {
        auto parca = belge_tevkifatlari(s->cocuklar);
        h.insert(h.end(), parca.begin(), parca.end());
    }
    return h;
}

namespace ek_alanlar {

std::string vergi_turu_kodu(const XmlDugumu& dugum) { return dugum_metni(dugum, "TaxTypeCode"); }

// Rejects an amount just when both currencies are known and differ. An amount without currencyID,
// or an empty expected currency, passes.
bool para_birimi_uyar_mi(const xml::Nitelikler& nitelikler,
                         std::string_view beklenen) {
    const auto kod = xml::nitelik_oku(nitelikler, "currencyID");
    if (!kod) return true;
    const std::string b = para_birimi_normali(beklenen);
    if (b.empty()) return true;
    return para_birimi_normali(*kod) == b;
}

std::optional<Kurus> tutar_oku(std::string_view metin) {
    auto t = domain::tutar::tutar_ayristir(ic::kirpik(metin));
    if (!t) return std::nullopt;
    return *t;
}

// Needs an explicit lira currencyID; an amount without one is not taken. The first lira node
// decides: when its text does not parse, the result is none and later siblings are not tried.
std::optional<Kurus> try_tutari_bul(const xml::Cocuklar& kardesler, std::string_view ad) {
    for (const auto& d : kardesler) {
        if (d.ad != ad) continue;
        const auto kod = xml::nitelik_oku(d.nitelikler, "currencyID");
        if (kod && para_birimi_normali(*kod) == "TRY") return tutar_oku(d.metin);
    }
    return std::nullopt;
}

}  // namespace ek_alanlar

Sonuc<FaturaBilgisi, std::string> ubl_fatura_oku(std::string_view metin) {
    // agac owns the nodes that the pointers below refer to, so it must stay alive and unchanged
    // until the return.
    auto agac = xml::ayristir(metin);
    if (!agac) return hata(std::move(agac).hata());
    const XmlDugumu* fatura = xml::dugum_ara(*agac, "Invoice");
    if (!fatura) return hata(std::string("Invoice düğümü yok (UBL değil)"));
    const auto& cocuklar = fatura->cocuklar;

    FaturaBilgisi f;
    f.fatura_no = dugum_metni(*fatura, "ID");
    if (std::string u = dugum_metni(*fatura, "UUID"); !u.empty()) f.ettn = std::move(u);
    f.tarih = dugum_metni(*fatura, "IssueDate");
    f.tip = metni(xml::cocuk_bul(cocuklar, "InvoiceTypeCode"));
    f.profil = metni(xml::cocuk_bul(cocuklar, "ProfileID"));
    f.para_birimi = metni(xml::cocuk_bul(cocuklar, "DocumentCurrencyCode"));

    const XmlDugumu* tedarikci = xml::dugum_ara(*fatura, "AccountingSupplierParty");
    const XmlDugumu* taraf = tedarikci ? xml::dugum_ara(*tedarikci, "Party") : nullptr;
    if (!taraf) return hata(std::string("tedarikçi tarafı yok"));
    f.satici = taraf_adi(*taraf);
    f.satici_vkn = tedarikci_vkn(*taraf).value_or("");

    // The buyer is optional, unlike the supplier: without it alici_vkn keeps its default.
    if (const XmlDugumu* musteri = xml::dugum_ara(*fatura, "AccountingCustomerParty"))
        if (const XmlDugumu* pid = xml::dugum_ara(*musteri, "PartyIdentification")) f.alici_vkn = dugum_metni(*pid, "ID");

    const XmlDugumu* toplamlar = xml::cocuk_bul(cocuklar, "LegalMonetaryTotal");
    const XmlDugumu* matrah_dugumu = toplamlar ? xml::cocuk_bul(toplamlar->cocuklar, "TaxExclusiveAmount") : nullptr;
    // Replaces the node, not just the value, so that tutar_paralari later reads the currency of
    // the same element the amount came from.
    if (metni(matrah_dugumu).empty()) matrah_dugumu = xml::dugum_ara(*fatura, "LineExtensionAmount");
    const XmlDugumu* vergi = xml::dugum_ara(*fatura, "TaxTotal");
    const XmlDugumu* kdv_dugumu = vergi ? xml::dugum_ara(*vergi, "TaxAmount") : nullptr;
    const XmlDugumu* toplam_dugumu = xml::dugum_ara(*fatura, "PayableAmount");
    const auto matrah = ek_alanlar::tutar_oku(metni(matrah_dugumu));
    const auto kdv = ek_alanlar::tutar_oku(metni(kdv_dugumu));
    const auto toplam = ek_alanlar::tutar_oku(metni(toplam_dugumu));
    if (!matrah || !kdv || !toplam) return hata(std::string("tutar okunamadı"));
    f.matrah = *matrah;
    f.kdv = *kdv;
    f.toplam = *toplam;

    // The invoice's currency is that of its amounts: without a code, their one currency is the
    // document's (a foreign one before lira); a code they contradict, or amounts in several
    // currencies, leave the currency to a person.
    const auto paralar = tutar_paralari(cocuklar, {matrah_dugumu, kdv_dugumu, toplam_dugumu});
    const std::string kod = para_birimi_normali(f.para_birimi);
    // With code TRY and amounts in USD the note reads "belge TRY, tutarlar USD". Comparing normal
    // forms keeps "TL" beside "TRY" from being a conflict, and amounts without a currency raise
    // none.
    if (paralar.size() > 1 || (paralar.size() == 1 && !kod.empty() && kod != paralar.front())) {
        const std::string belge = kirpik_buyuk(f.para_birimi);
        f.para_tutarsizligi = "belge " + (belge.empty() ? std::string("yok") : belge) + ", tutarlar ";
        f.para_tutarsizligi += virgulle(paralar);
    }
    if (kod.empty() && !paralar.empty()) {
        // Amounts in TRY and USD give USD; the conflict note above has already been set for them.
        const auto yabanci = std::find_if(paralar.begin(), paralar.end(), dovizli_mi);
        f.para_birimi = yabanci != paralar.end() ? *yabanci : paralar.front();
    }

    const auto satirlar = xml::hepsini_topla(*fatura, "InvoiceLine");
    f.kalemler.reserve(satirlar.size());
    const auto belge_orani = belge_kdv_orani(cocuklar);
    for (const XmlDugumu* s : satirlar) f.kalemler.push_back(kalem_oku(*s, belge_orani));

    auto tevkifatlar = belge_tevkifatlari(cocuklar);
    // Line withholdings are a fallback, not an addition: where an invoice states the same
    // deduction at both levels, adding them would count it twice.
    if (tevkifatlar.empty()) tevkifatlar = satir_tevkifatlari(satirlar);
    for (Kurus t : tevkifatlar) f.tevkifat = ic::doygun_topla(f.tevkifat, t);

    // Needs the currency settled above. The lira amounts of a foreign invoice are kept beside the
    // originals; one that is not stated stays empty and is not computed from the rate.
    if (dovizli_mi(f.para_birimi)) {
        f.kur = kur_oku(*fatura, f.para_birimi);
        if (toplamlar) {
            f.matrah_tl = ek_alanlar::try_tutari_bul(toplamlar->cocuklar, "TaxExclusiveAmount");
            if (!f.matrah_tl) f.matrah_tl = ek_alanlar::try_tutari_bul(toplamlar->cocuklar, "LineExtensionAmount");
            f.toplam_tl = ek_alanlar::try_tutari_bul(toplamlar->cocuklar, "PayableAmount");
        }
        for (const auto& c : cocuklar) {
            if (c.ad != "TaxTotal") continue;
            if (auto t = ek_alanlar::try_tutari_bul(c.cocuklar, "TaxAmount")) {
                f.kdv_tl = t;
                break;
            }
        }
    }

    for (const auto& c : cocuklar) {
        if (c.ad != "TaxTotal") continue;
        for (const auto& alt : c.cocuklar) {
            if (alt.ad != "TaxSubtotal") continue;
            std::string kod = ek_alanlar::vergi_turu_kodu(alt);
            if (kod.empty()) continue;
            const XmlDugumu* tutar = xml::cocuk_bul(alt.cocuklar, "TaxAmount");
            // Keeps the lira equivalents of a foreign invoice out of the rows; they would
            // otherwise count the same tax twice and mix currencies in one sum.
            if (!tutar || !ek_alanlar::para_birimi_uyar_mi(tutar->nitelikler, f.para_birimi)) continue;
            const auto t = ek_alanlar::tutar_oku(tutar->metin);
            if (!t) continue;
            // The taxable base may be missing, unreadable or in another currency; it is then 0 and
            // the row is still kept.
            Kurus m = 0;
            if (const XmlDugumu* tm = xml::cocuk_bul(alt.cocuklar, "TaxableAmount");
                tm && ek_alanlar::para_birimi_uyar_mi(tm->nitelikler, f.para_birimi))
                m = ek_alanlar::tutar_oku(tm->metin).value_or(0);
            f.vergi_satirlari.push_back(VergiSatiri{std::move(kod), m, *t});
        }
    }

    auto kaplar = tevkifat_dugumleri(cocuklar);
    // The same two levels as for tevkifat, but here the presence of a document-level node decides,
    // even if its amounts do not read.
    if (kaplar.empty())
        for (const XmlDugumu* s : satirlar) {
            auto k = tevkifat_dugumleri(s->cocuklar);
            kaplar.insert(kaplar.end(), k.begin(), k.end());
        }
    for (const XmlDugumu* kap : kaplar)
        for (const auto& alt : kap->cocuklar) {
            if (alt.ad != "TaxSubtotal" || ek_alanlar::vergi_turu_kodu(alt) != "0003") continue;
            if (const XmlDugumu* t = xml::cocuk_bul(alt.cocuklar, "TaxAmount"))
                f.stopaj = ic::doygun_topla(f.stopaj, ek_alanlar::tutar_oku(t->metin).value_or(0));
        }

    if (const XmlDugumu* ref = xml::cocuk_bul(cocuklar, "BillingReference")) f.iade_fatura_no = dugum_metni(*ref, "ID");
    return f;
}

}  // namespace tolva::belge
