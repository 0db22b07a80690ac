/*
 * Reads MT940 text in two ways: `oku` gathers all movements into one `Ekstre`, while `ekstreler`
 * gives one summary per statement. Both walk the fields from `alanlara_ayir` in file order. A
 * movement from :61: waits in `bekleyen`, so that a following :86: can supply its description, and
 * is added at the next :61:, balance or statement boundary. The two loops have to agree on those
 * boundaries, so a change to one needs the same change in the other.
 */
#include "tolva/banka/mt940.hpp"

#include "ic.hpp"

namespace tolva::banka::mt940 {

namespace {

std::string_view ilk_satir(std::string_view deger) { return deger.substr(0, deger.find('\n')); }

// Joins non-empty texts with single blanks.
void ekle_bosluklu(std::string& hedef, std::string_view parca) {
    if (parca.empty()) return;
    if (!hedef.empty()) hedef.push_back(' ');
    hedef.append(parca);
}

// A balance with the currency letters it names.
struct OkunanBakiye {
    Bakiye bakiye;
    std::string para_birimi;
};

std::optional<OkunanBakiye> bakiye_oku(std::string_view deger) {
    const std::string_view t = ic::kirp(ilk_satir(deger));
    // The mark is at 0, the date at 1 to 6, the currency at 7 to 9 and the amount from 10, so
    // eleven bytes are the minimum. "C240305TRY1234,50" gives 2024-03-05, TRY and 123450 kurus.
    if (t.size() < 11 || (t[0] != 'C' && t[0] != 'D')) return std::nullopt;
    auto tarih = kisa_tarih_coz(t.substr(1, 6));
    if (!tarih) return std::nullopt;
    for (std::size_t i = 7; i < 10; ++i) {
        const char c = t[i];
        if (!ic::buyuk_harf(c) && !(c >= 'a' && c <= 'z')) return std::nullopt;
    }
    const std::string_view tutar = t.substr(10);
    // The decimal comma is required: "C240305TRY100" is refused, not read as 100 lira.
    if (tutar.find(',') == std::string_view::npos) return std::nullopt;
    const auto kurus = tutar_coz(tutar, ",");
    // The sign comes from the mark alone, D making the balance negative, so a minus written in the
    // amount is refused.
    if (!kurus || *kurus < 0) return std::nullopt;
    return OkunanBakiye{{std::move(tarih), t[0] == 'D' ? -*kurus : *kurus}, ic::ascii_buyuk(t.substr(7, 3))};
}

// The currency letters of a balance value (mark, six date bytes, three letters), also when
// its date or amount cannot be read: a foreign currency must never pass for lira.
std::string para_oku(std::string_view deger) {
    const std::string_view t = ic::kirp(ilk_satir(deger));
    // Ten bytes suffice here, as only the letters up to position 9 are needed.
    if (t.size() < 10 || (t[0] != 'C' && t[0] != 'D')) return {};
    for (std::size_t i = 7; i < 10; ++i)
        if (!ic::buyuk_harf(t[i]) && !(t[i] >= 'a' && t[i] <= 'z')) return {};
    return ic::ascii_buyuk(t.substr(7, 3));
}

// The statement under construction.
struct Taslak {
    Ekstre ekstre;  // its movements and its own account list
    std::optional<Bakiye> acilis, kapanis;
    // Set by :20:, an account, an opening balance or a movement; while it is false, closing the
    // draft publishes nothing.
    bool basladi = false;
};

// Ends the current statement: adds its last movement, publishes a summary if there is anything to
// tell, and starts an empty draft. A statement with a :20: but no movement, balance or account
// leaves no summary.
void ekstreyi_kapat(Taslak& taslak, std::optional<BekleyenHareket>& bekleyen, std::vector<EkstreOzeti>& liste) {
    // Has to come first, so that the last movement counts in the test below and goes into this
    // statement's totals.
    bekleyen_hareketi_ekle(bekleyen, taslak.ekstre);
    Ekstre& e = taslak.ekstre;
    if (taslak.basladi && (!e.hareketler.empty() || taslak.acilis || taslak.kapanis || !e.hesap_nolari.empty())) {
        EkstreOzeti o;
        static_cast<HareketListesi&>(o) = std::move(static_cast<HareketListesi&>(e));
        o.hesap_no = e.hesap_nolari.empty() ? std::string() : e.hesap_nolari.front();
        // The period runs from the opening to the closing balance date and needs both. The dates
        // are copied before the balances are moved out below.
        if (taslak.acilis && taslak.kapanis && taslak.acilis->tarih && taslak.kapanis->tarih)
            o.donem = Donem{*taslak.acilis->tarih, *taslak.kapanis->tarih};
        o.acilis = std::move(taslak.acilis);
        o.kapanis = std::move(taslak.kapanis);
        liste.push_back(std::move(o));
    }
    taslak = Taslak{};
}

}  // namespace

// Splits the text into tag and value pairs. Lines without a tag are appended to the field before
// them after a '\n', which is why later steps separate the first line from the rest.
std::vector<Mt940Alani> alanlara_ayir(std::string_view metin) {
    std::vector<Mt940Alani> alanlar;
    ic::Satirlar satirlar(metin);
    for (std::string_view satir; satirlar.sonraki(satir);) {
        satir = ic::sondan_kirp(satir);
        // The text block may open on the same line as the header blocks, so what follows "{4:" is
        // kept; other lines starting with "{" are skipped.
        if (const auto blok = satir.find("{4:"); blok != std::string_view::npos) satir.remove_prefix(blok + 3);
        else if (satir.starts_with('{')) continue;
        if (ic::bastan_kirp(satir).empty()) continue;
        if (satir == "-" || satir.starts_with("-}")) {
            // The end of a message becomes a field of its own with the tag "-", which both readers
            // treat as a statement boundary.
            alanlar.push_back({"-", ""});
            continue;
        }
        if (satir.size() >= 4 && satir[0] == ':' && unicode::ascii_rakam(satir[1]) && unicode::ascii_rakam(satir[2]) &&
            satir[3] == ':') {
            alanlar.push_back({std::string(satir.substr(1, 2)), std::string(satir.substr(4))});
            continue;
        }
        // Tags with a letter, such as ":60F:", are stored as "60F" with the value starting at
        // position 5.
        if (satir.size() >= 5 && satir[0] == ':' && unicode::ascii_rakam(satir[1]) && unicode::ascii_rakam(satir[2]) &&
            ic::buyuk_harf(satir[3]) && satir[4] == ':') {
            alanlar.push_back({std::string(satir.substr(1, 3)), std::string(satir.substr(5))});
            continue;
        }
        // Text before the first field or after an end mark belongs to no field and is dropped.
        if (alanlar.empty() || alanlar.back().etiket == "-") continue;
        alanlar.back().deger.push_back('\n');
        alanlar.back().deger.append(satir);
    }
    return alanlar;
}

std::optional<std::string> kisa_tarih_coz(std::string_view metin) {
    if (metin.size() != 6) return std::nullopt;
    const auto yy = rakam_alani(metin, 0, 2), aa = rakam_alani(metin, 2, 2), gg = rakam_alani(metin, 4, 2);
    if (!yy || !aa || !gg) return std::nullopt;
    // Two-digit years are placed in the 2000s without exception: "991231" is 2099-12-31.
    return gun_denetle(2000 + *yy, *aa, *gg);
}

// Reads a :61: value into a waiting movement. "2403050305C1250,50NTRFREF1//B2" gives 2024-03-05,
// incoming, 125050 kurus and the text "REF1 B2". A line whose start cannot be read is counted in
// `sayac` and dropped; a missing date or amount stays open in the candidate, and `hareket_ekle`
// counts it later.
std::optional<BekleyenHareket> hareket_satiri_coz(std::string_view deger, HareketListesi& sayac) {
    const std::string_view satir = ilk_satir(deger);
    auto reddet = [&] {
        ++sayac.atlanan, ++sayac.atlanan_tutar;
        return std::nullopt;
    };
    // Six digits are enough at this point: "240231" passes, gets no date, and is later counted as
    // a date skip.
    if (satir.size() < 8 || !rakam_alani(satir, 0, 6)) return reddet();
    BekleyenHareket h;
    h.aday.tarih = kisa_tarih_coz(satir.substr(0, 6));
    // Four digits after the date are the optional entry date, which is stepped over. 10 is chosen
    // only if the line has ten bytes, so `substr(i)` stays in range.
    std::size_t i = satir.size() >= 10 && rakam_alani(satir, 6, 4) ? 10 : 6;
    // Reversals turn the direction round: a reversed debit (RD) brings money in, a reversed credit
    // (RC) takes it out.
    if (satir.substr(i).starts_with("RC") || satir.substr(i).starts_with("RD")) {
        h.aday.giris = satir[i + 1] == 'D';
        i += 2;
    } else if (i < satir.size() && (satir[i] == 'C' || satir[i] == 'D')) {
        h.aday.giris = satir[i] == 'C';
        i += 1;
    } else {
        return reddet();
    }
    // An optional letter between the mark and the amount is skipped, but only when a digit follows
    // it.
    if (i + 1 < satir.size() && ic::buyuk_harf(satir[i]) && unicode::ascii_rakam(satir[i + 1])) ++i;
    const std::size_t tutar_bas = i;
    while (i < satir.size() && (unicode::ascii_rakam(satir[i]) || satir[i] == ',')) ++i;
    const std::string_view tutar = satir.substr(tutar_bas, i - tutar_bas);

    std::string metin;
    // The amount is taken only if N or F and at least three more bytes follow it; otherwise it
    // stays empty and the movement ends up among the skipped.
    if (satir.size() - i >= 4 && (satir[i] == 'N' || satir[i] == 'F')) {
        if (tutar.find(',') != std::string_view::npos)
            if (const auto k = tutar_coz(tutar, ","); k && *k > 0) h.aday.tutar = k;
        std::string_view ref = satir.substr(i + 4);
        // The references on both sides of "//" are joined with a blank, and "NONREF" is left out:
        // "NONREF//ABC" gives "ABC".
        while (true) {
            const auto ayrac = ref.find("//");
            const std::string parca = bosluk_sadelestir(ref.substr(0, ayrac));
            if (parca != "NONREF") ekle_bosluklu(metin, parca);
            if (ayrac == std::string_view::npos) break;
            ref.remove_prefix(ayrac + 2);
        }
    }
    // `satir` is the start of `deger`, so one byte past its end is the first continuation line.
    if (satir.size() < deger.size()) {
        ic::Satirlar ek(deger.substr(satir.size() + 1));
        for (std::string_view s; ek.sonraki(s);) ekle_bosluklu(metin, bosluk_sadelestir(s));
    }
    h.aday.aciklama = std::move(metin);
    return h;
}

void ek_bilgi_coz(std::optional<BekleyenHareket>& bekleyen, std::string_view deger) {
    // The first :86: after a movement wins. One that follows a balance or a rejected :61: finds
    // nothing waiting and is ignored.
    if (!bekleyen || bekleyen->bilgi) return;
    bool yapili = false;
    // One "?" followed by two digits anywhere marks the value as structured; a question mark in
    // ordinary text does not.
    for (std::size_t k = deger.find('?'); k != std::string_view::npos && !yapili; k = deger.find('?', k + 1))
        yapili = k + 2 < deger.size() && unicode::ascii_rakam(deger[k + 1]) && unicode::ascii_rakam(deger[k + 2]);
    if (!yapili) {
        std::string birlesik(deger);
        for (char& c : birlesik)
            if (c == '\n') c = ' ';
        bekleyen->bilgi = bosluk_sadelestir(birlesik);
        return;
    }
    // Line ends are removed without a blank here, unlike in free text, so a word cut by the line
    // width closes up again: "KI" and "RA" become "KIRA".
    std::string birlesik;
    birlesik.reserve(deger.size());
    for (char c : deger)
        if (c != '\n') birlesik.push_back(c);
    std::string ad, odeme, kayit, diger;
    std::string_view kalan = birlesik;
    // Whatever stands before the first "?" is not part of a subfield and is dropped.
    kalan.remove_prefix(std::min(kalan.find('?'), kalan.size()));
    while (!kalan.empty()) {
        kalan.remove_prefix(1);  // the "?"
        const auto son = kalan.find('?');
        const std::string_view parca = kalan.substr(0, son);
        // For the last subfield `son` is `npos`; the minimum turns it into the remaining length,
        // which ends the loop.
        kalan.remove_prefix(std::min(son, kalan.size()));
        const auto kod = rakam_alani(parca, 0, 2);
        if (!kod) continue;
        const std::string_view deger_metni = ic::kirp(parca.substr(2));
        if (deger_metni.empty()) continue;
        // Codes 20 to 29 and 60 to 63 form the payment text, 32 and 33 the name. Codes 10, 30, 31
        // and 34 are dropped, while 0 and the remaining codes are kept as fallbacks.
        if ((*kod >= 20 && *kod <= 29) || (*kod >= 60 && *kod <= 63)) ekle_bosluklu(odeme, deger_metni);
        else if (*kod == 32 || *kod == 33) ekle_bosluklu(ad, deger_metni);
        else if (*kod == 10 || *kod == 30 || *kod == 31 || *kod == 34) continue;
        else if (*kod == 0) kayit = deger_metni;
        else ekle_bosluklu(diger, deger_metni);
    }
    // Name and payment text come first, then code 0, then the rest. "?00HAVALE?20KIRA?32ALI" gives
    // "ALI - KIRA"; with only "?00HAVALE" it is "HAVALE".
    std::string bilgi = aciklama_birlestir(ad, odeme);
    if (bilgi.empty()) bilgi = bosluk_sadelestir(kayit);
    if (bilgi.empty()) bilgi = bosluk_sadelestir(diger);
    bekleyen->bilgi = std::move(bilgi);
}

void bekleyen_hareketi_ekle(std::optional<BekleyenHareket>& bekleyen, HareketListesi& liste) {
    if (!bekleyen) return;
    HareketAdayi aday = std::move(bekleyen->aday);
    // A non-empty :86: text replaces the references from :61:; an empty one leaves them in place.
    if (bekleyen->bilgi && !bekleyen->bilgi->empty()) aday.aciklama = std::move(*bekleyen->bilgi);
    // Emptying `bekleyen` makes a repeated call harmless, so the readers can call this at every
    // possible end of a movement.
    bekleyen.reset();
    hareket_ekle(liste, std::move(aday));
}

std::optional<Bakiye> bakiye_coz(std::string_view deger) {
    auto b = bakiye_oku(deger);
    if (!b) return std::nullopt;
    return std::move(b->bakiye);
}

std::optional<Kurus> bakiye_satiri_coz(std::string_view deger) {
    const auto b = bakiye_oku(deger);
    if (!b) return std::nullopt;
    return b->bakiye.kurus;
}

std::string hesap_no_coz(std::string_view deger) {
    const std::string_view t = ic::kirp(ilk_satir(deger));
    if (const auto egik = t.rfind('/'); egik != std::string_view::npos) {
        const std::string_view para = t.substr(egik + 1), once = t.substr(0, egik);
        // Only a tail of exactly three capitals is cut off as a currency: "12345/TRY" gives
        // "12345", while "100/12345" stays whole.
        if (ic::uc_harf_mi(para) && !once.empty())
            return std::string(ic::kirp(once));
    }
    return std::string(t);
}

Ekstre oku(std::string_view metin) {
    Ekstre e;
    std::optional<BekleyenHareket> bekleyen;
    // The statement the movements belong to, bounded as `ekstreler` bounds it: by :20:, "-", a
    // second opening :60F: and the end; its first account and its first balance currency.
    HareketKaynagi kaynak;
    bool acilis_var = false;
    const auto ekstre_bitti = [&] {
        // The currency comes from the balances alone: a statement whose balances name none is
        // not taken for lira, whatever its account field says.
        kaynak.para_okunamadi = kaynak.para_birimi.empty();
        kaynak_doldur(e, kaynak);
        kaynak = {};
        acilis_var = false;
    };
    for (const auto& a : alanlara_ayir(metin)) {
        const std::string& t = a.etiket;
        if (t == "20" || t == "-") {
            // The waiting movement is added before the statement ends, otherwise it would receive
            // the next statement's source.
            bekleyen_hareketi_ekle(bekleyen, e);
            ekstre_bitti();
        } else if (t == "60F" || t == "60M" || t == "62F" || t == "62M") {
            bekleyen_hareketi_ekle(bekleyen, e);
            if (t == "60F" && acilis_var) {
                // The account is carried over because this boundary has no :20:, and the new
                // statement may not repeat its :25:. Ending the statement clears `kaynak`, hence
                // the copy.
                std::string hesap = kaynak.hesap_no;
                ekstre_bitti();
                kaynak.hesap_no = std::move(hesap);
            }
            const auto b = bakiye_oku(a.deger);
            // The file's currency comes from the first opening balance that can be read in full;
            // the statement's own, below, may come from any balance.
            if (e.para_birimi.empty() && (t == "60F" || t == "60M") && b) e.para_birimi = b->para_birimi;
            if (b && (t == "60F" || t == "60M")) acilis_var = true;
            if (kaynak.para_birimi.empty()) kaynak.para_birimi = para_oku(a.deger);
        } else if (t == "25" || t == "25P") {
            const std::string hesap = hesap_no_coz(a.deger);
            hesap_no_ekle(e, hesap);
            if (kaynak.hesap_no.empty()) kaynak.hesap_no = std::string(ic::kirp(hesap));
        } else if (t == "61") {
            bekleyen_hareketi_ekle(bekleyen, e);
            // A rejected line is counted in `e` and leaves `bekleyen` empty, so its :86: is not
            // attached to another movement.
            bekleyen = hareket_satiri_coz(a.deger, e);
        } else if (t == "86") {
            ek_bilgi_coz(bekleyen, a.deger);
        }
    }
    bekleyen_hareketi_ekle(bekleyen, e);
    // The text may end without "-", so the last statement is closed here.
    ekstre_bitti();
    return e;
}

std::vector<EkstreOzeti> ekstreler(std::string_view metin) {
    std::vector<EkstreOzeti> liste;
    Taslak taslak;
    std::optional<BekleyenHareket> bekleyen;
    for (const auto& a : alanlara_ayir(metin)) {
        const std::string& t = a.etiket;
        if (t == "20") {
            ekstreyi_kapat(taslak, bekleyen, liste);
            // Set after the closing call, since that call replaces the whole draft.
            taslak.basladi = true;
        } else if (t == "-") {
            ekstreyi_kapat(taslak, bekleyen, liste);
        } else if (t == "25" || t == "25P") {
            taslak.basladi = true;
            hesap_no_ekle(taslak.ekstre, hesap_no_coz(a.deger));
        } else if (t == "60F" || t == "60M") {
            if (t == "60F" && taslak.acilis) {
                std::optional<std::string> hesap;
                // Copied out before the closing call resets the draft, then put back as the new
                // statement's first account.
                if (!taslak.ekstre.hesap_nolari.empty()) hesap = taslak.ekstre.hesap_nolari.front();
                ekstreyi_kapat(taslak, bekleyen, liste);
                if (hesap) taslak.ekstre.hesap_nolari.push_back(std::move(*hesap));
            }
            // A balance ends the movement before it in this reading as in `oku`.
            bekleyen_hareketi_ekle(bekleyen, taslak.ekstre);
            taslak.basladi = true;
            // Within a statement the first readable opening balance stays, while each closing
            // balance below replaces the one before it.
            if (!taslak.acilis) taslak.acilis = bakiye_coz(a.deger);
        } else if (t == "61") {
            bekleyen_hareketi_ekle(bekleyen, taslak.ekstre);
            taslak.basladi = true;
            bekleyen = hareket_satiri_coz(a.deger, taslak.ekstre);
        } else if (t == "86") {
            ek_bilgi_coz(bekleyen, a.deger);
        } else if (t == "62F" || t == "62M") {
            bekleyen_hareketi_ekle(bekleyen, taslak.ekstre);
            taslak.kapanis = bakiye_coz(a.deger);
        }
    }
    ekstreyi_kapat(taslak, bekleyen, liste);
    return liste;
}

}  // namespace tolva::banka::mt940
