/*
 * Turns a camt.053 XML text into movements and balances through two entry points that share one
 * path: the DOCTYPE is checked and cut out, the rest is parsed to a tree, and the Stmt nodes are
 * walked. `oku` gathers the movements of the whole file into one `Ekstre` with a source per
 * movement, while `ekstreler` keeps one summary per Stmt with its balances and period. Both hand
 * their Ntry nodes to `kayit_oku`, so an entry is taken, refused or left pending alike in either
 * result. A parse failure is an error from `oku` but an empty list from `ekstreler`.
 */
#include "tolva/banka/camt053.hpp"

#include "ic.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::camt053 {

namespace xml = belge::xml;
using xml::XmlDugumu;

namespace {

// Both readers parse through here, so a text refused by `dtd_denetle` never reaches the XML
// parser. The error text of either step becomes `ayrinti` in `oku`.
Sonuc<XmlDugumu, std::string> ayristir(std::string_view metin) {
    auto temiz = dtd_denetle(metin);
    if (!temiz) return hata(std::move(temiz).hata());
    return xml::ayristir(*temiz);
}

// An empty part adds no separator, so the result has no leading or doubled one.
void ekle(std::string& hedef, std::string_view parca, std::string_view ayrac) {
    if (parca.empty()) return;
    if (!hedef.empty()) hedef.append(ayrac);
    hedef.append(parca);
}

// The movement text of an entry, before the reversal mark.
std::string kayit_metni(const XmlDugumu& ntry, bool giris) {
    std::string metin;
    // Several transactions in one entry stay one movement; their texts are joined by "; ", for
    // example "ABC - Fatura 12; Kira".
    for (const XmlDugumu* tx : xml::hepsini_topla(ntry, "TxDtls")) {
        std::string odeme;
        for (const XmlDugumu* u : xml::hepsini_topla(*tx, "Ustrd")) ekle(odeme, bosluk_sadelestir(xml::metin(*u)), " ");
        // The creditor reference, then the additional information, stand in only when no
        // unstructured remittance text was found.
        if (odeme.empty())
            for (const XmlDugumu* r : xml::hepsini_topla(*tx, "CdtrRefInf"))
                if (auto ref = yol_metni(*r, {"Ref"})) ekle(odeme, *ref, " ");
        if (odeme.empty()) odeme = yol_metni(*tx, {"AddtlTxInf"}).value_or("");
        std::string ad;
        // The name wanted is the other side's: for money in that is the debtor, for money out the
        // creditor. Nm is searched below the party node, not just among its direct children.
        if (const auto* taraflar = xml::cocuk_bul(tx->cocuklar, "RltdPties"))
            if (const auto* taraf = xml::cocuk_bul(taraflar->cocuklar, giris ? "Dbtr" : "Cdtr"))
                if (const auto* nm = xml::dugum_ara(*taraf, "Nm")) ad = xml::metin(*nm);
        ekle(metin, aciklama_birlestir(ad, odeme), "; ");
    }
    if (metin.empty()) metin = bosluk_sadelestir(yol_metni(ntry, {"AddtlNtryInf"}).value_or(""));
    return metin;
}

// The first date of the paths that `iso_tarih_coz` accepts.
std::optional<std::string> ilk_tarih(const XmlDugumu& d, std::initializer_list<std::initializer_list<std::string_view>> yollar) {
    // A date that is present but invalid does not end the search; the next path is tried.
    for (const auto& yol : yollar)
        if (const auto m = yol_metni(d, yol))
            if (auto t = iso_tarih_coz(*m)) return t;
    return std::nullopt;
}

// The currency attribute of an `Amt`, trimmed and upper-cased; "" when it names none.
std::string amt_parasi(const XmlDugumu& amt) {
    const auto ccy = xml::nitelik_oku(amt.nitelikler, "Ccy");
    return ccy ? ic::ascii_buyuk(ic::kirp(*ccy)) : std::string();
}

// The first currency an `Amt` within the subtree names.
std::string tutar_parasi(const XmlDugumu& dugum) {
    for (const XmlDugumu* amt : xml::hepsini_topla(dugum, "Amt"))
        if (auto ccy = amt_parasi(*amt); !ccy.empty()) return ccy;
    return {};
}

}  // namespace

Sonuc<std::string, std::string> dtd_denetle(std::string_view metin) {
    // Text without a DOCTYPE passes unchanged. With one, an entity declaration anywhere refuses
    // the file; otherwise the span up to the first ">" is removed, so "<!DOCTYPE a><b/>" becomes
    // "<b/>".
    const auto bas = metin.find("<!DOCTYPE");
    if (bas == std::string_view::npos) return std::string(metin);
    if (metin.find("<!ENTITY") != std::string_view::npos) return hata(std::string("DTD varlık tanımı desteklenmiyor"));
    const auto son = metin.find('>', bas);
    if (son == std::string_view::npos) return hata(std::string("DOCTYPE kapanmıyor"));
    std::string kalan(metin.substr(0, bas));
    kalan.append(metin.substr(son + 1));
    return kalan;
}

// Follows direct children by name, one level per path element. An element with empty text counts
// as missing, which lets callers fall back with `value_or` or another path.
std::optional<std::string> yol_metni(const XmlDugumu& dugum, std::initializer_list<std::string_view> yol) {
    const XmlDugumu* d = &dugum;
    for (std::string_view ad : yol)
        if (!(d = xml::cocuk_bul(d->cocuklar, ad))) return std::nullopt;
    std::string m = xml::metin(*d);
    if (m.empty()) return std::nullopt;
    return m;
}

std::optional<std::string> hesap_no_oku(const XmlDugumu& stmt) {
    if (auto iban = yol_metni(stmt, {"Acct", "Id", "IBAN"})) return iban;
    return yol_metni(stmt, {"Acct", "Id", "Othr", "Id"});
}

void kayit_oku(const XmlDugumu& ntry, HareketListesi& liste) {
    // Both counters must grow together to keep `atlanan` equal to `atlanan_tarih` plus
    // `atlanan_tutar`; refusals for a missing date or amount are counted by `hareket_ekle`
    // instead.
    auto reddet = [&] { ++liste.atlanan, ++liste.atlanan_tutar; };
    if (const auto* sts = xml::cocuk_bul(ntry.cocuklar, "Sts")) {
        // The status may be the element's own text or sit in a Cd child. An entry with no status
        // at all is read as booked.
        std::string durum = xml::metin(*sts);
        if (durum.empty()) durum = yol_metni(*sts, {"Cd"}).value_or("");
        // A pending entry is not booked yet: nothing is lost, the bank's next statement books it.
        if (ic::ascii_buyuk(durum) == "PDNG") {
            ++liste.bekleyen;
            return;
        }
        if (!durum.empty() && ic::ascii_buyuk(durum) != "BOOK") return reddet();
    }
    const std::string yon = ic::ascii_buyuk(yol_metni(ntry, {"CdtDbtInd"}).value_or(""));
    if (yon != "CRDT" && yon != "DBIT") return reddet();

    HareketAdayi aday;
    aday.giris = yon == "CRDT";
    aday.tarih = ilk_tarih(ntry, {{"BookgDt", "Dt"}, {"BookgDt", "DtTm"}, {"ValDt", "Dt"}, {"ValDt", "DtTm"}});
    aday.aciklama = kayit_metni(ntry, aday.giris);
    // A reversal is marked in the text alone; its direction stays the one CdtDbtInd gives.
    if (const auto iptal = unicode::ascii_kucuk(yol_metni(ntry, {"RvslInd"}).value_or("")); iptal == "true" || iptal == "1")
        aday.aciklama = aday.aciklama.empty() ? "İPTAL:" : "İPTAL: " + aday.aciklama;
    // An unreadable, zero or negative amount leaves `tutar` absent, and `hareket_ekle` then
    // refuses the entry.
    if (const auto amt = yol_metni(ntry, {"Amt"}))
        if (const auto k = tutar_coz(*amt, "."); k && *k > 0) aday.tutar = k;
    hareket_ekle(liste, std::move(aday));
}

std::optional<Bakiye> bakiye_oku(const XmlDugumu& bal) {
    const auto amt = yol_metni(bal, {"Amt"});
    if (!amt) return std::nullopt;
    const auto k = tutar_coz(*amt, ".");
    if (!k) return std::nullopt;
    // Unlike an entry, a balance without a direction is kept, as a credit. "1250.50" with DBIT
    // gives -125050; a balance without a valid date is kept too, with `tarih` absent.
    const bool borc = ic::ascii_buyuk(yol_metni(bal, {"CdtDbtInd"}).value_or("")) == "DBIT";
    return Bakiye{ilk_tarih(bal, {{"Dt", "Dt"}, {"Dt", "DtTm"}}), borc ? -*k : *k};
}

Sonuc<Ekstre, BankaDosyaHatasi> oku(std::string_view metin) {
    auto kok = ayristir(metin);
    if (!kok) return BankaDosyaHatasi{BankaDosyaHatasi::Tur::Ayristirilamadi, std::move(kok).hata()};
    Ekstre e;
    for (const XmlDugumu* stmt : xml::hepsini_topla(*kok, "Stmt")) {
        const auto no = hesap_no_oku(*stmt);
        if (no) hesap_no_ekle(e, *no);
        const std::string hesap_parasi = ic::ascii_buyuk(yol_metni(*stmt, {"Acct", "Ccy"}).value_or(""));
        if (e.para_birimi.empty()) e.para_birimi = hesap_parasi;
        // The statement's currency: its account's, else the first amount it names.
        const HareketKaynagi kaynak{std::string(ic::kirp(no.value_or(""))),
                                    hesap_parasi.empty() ? tutar_parasi(*stmt) : hesap_parasi};
        for (const XmlDugumu& c : stmt->cocuklar) {
            if (c.ad != "Ntry") continue;
            // Brings `kaynaklar` level with `hareketler` before the entry is read. After
            // `kayit_oku`, a longer `hareketler` therefore means this very entry was taken: with 2
            // sources and 3 movements, the third gets its own currency. Without this call, an
            // earlier movement still lacking a source would receive that currency.
            kaynak_doldur(e, kaynak);
            kayit_oku(c, e);
            // An entry booked in another currency than its account's says so itself.
            if (const auto* amt = xml::cocuk_bul(c.cocuklar, "Amt"))
                if (auto ccy = amt_parasi(*amt); !ccy.empty() && e.hareketler.size() > e.kaynaklar.size())
                    e.kaynaklar.push_back({kaynak.hesap_no, std::move(ccy)});
        }
        // Covers a last movement that named no currency of its own, before the next statement's
        // source comes into use.
        kaynak_doldur(e, kaynak);
    }
    // Reached when no statement gave an account currency; the first Amt in the document that names
    // one decides.
    if (e.para_birimi.empty()) e.para_birimi = tutar_parasi(*kok);
    return e;
}

std::vector<EkstreOzeti> ekstreler(std::string_view metin) {
    std::vector<EkstreOzeti> liste;
    const auto kok = ayristir(metin);
    if (!kok) return liste;
    for (const XmlDugumu* stmt : xml::hepsini_topla(*kok, "Stmt")) {
        EkstreOzeti o;
        for (const XmlDugumu& c : stmt->cocuklar) {
            if (c.ad == "Ntry") {
                kayit_oku(c, o);
            } else if (c.ad == "Bal") {
                const std::string kod = ic::ascii_buyuk(yol_metni(c, {"Tp", "CdOrPrtry", "Cd"}).value_or(""));
                // The first readable opening balance wins, whether OPBD or PRCD; an unreadable one
                // leaves `acilis` empty for a later Bal to fill.
                if ((kod == "OPBD" || kod == "PRCD") && !o.acilis) o.acilis = bakiye_oku(c);
                else if (kod == "CLBD" && !o.kapanis) o.kapanis = bakiye_oku(c);
            }
        }
        o.hesap_no = hesap_no_oku(*stmt).value_or("");
        // A period needs both ends valid; with one missing or invalid, `donem` stays empty.
        const auto bas = yol_metni(*stmt, {"FrToDt", "FrDtTm"}), son = yol_metni(*stmt, {"FrToDt", "ToDtTm"});
        if (bas && son)
            if (auto b = iso_tarih_coz(*bas), s = iso_tarih_coz(*son); b && s) o.donem = Donem{std::move(*b), std::move(*s)};
        // A Stmt is kept even when it has no entries or balances.
        liste.push_back(std::move(o));
    }
    return liste;
}

}  // namespace tolva::banka::camt053
