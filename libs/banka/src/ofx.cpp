/*
 * Reads OFX text into an Ekstre in one forward pass over its tags, without needing an end tag for
 * each field. oku remembers the last start tag and hands the next text to it. Fields of a
 * transaction collect in an Islem until its end tag, when islemi_kapat turns them into a movement
 * or counts them as skipped. Account and currency collect separately for each statement aggregate
 * and are applied to its movements at the aggregate's borders and at the end of the text.
 */
#include "tolva/banka/ofx.hpp"

#include <algorithm>

#include "ic.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::ofx {

namespace {

// Takes the name between "&" and ";". "#65" and "#x41" both give "A"; an unknown name or a
// malformed number gives nothing, and the caller then keeps the text as it stands.
std::optional<char32_t> referans(std::string_view ad) {
    if (ad == "amp") return U'&';
    if (ad == "lt") return U'<';
    if (ad == "gt") return U'>';
    if (ad == "quot") return U'"';
    if (ad == "apos") return U'\'';
    if (!ad.starts_with('#')) return std::nullopt;
    ad.remove_prefix(1);
    unsigned taban = 10;
    if (ad.starts_with('x') || ad.starts_with('X')) taban = 16, ad.remove_prefix(1);
    if (ad.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : ad) {
        unsigned r;
        if (c >= '0' && c <= '9') r = static_cast<unsigned>(c - '0');
        else if (taban == 16 && c >= 'a' && c <= 'f') r = static_cast<unsigned>(c - 'a' + 10);
        else if (taban == 16 && c >= 'A' && c <= 'F') r = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        n = n * taban + r;  // at most eleven digits: no overflow
    }
    // Values beyond the Unicode range and surrogate halves are not characters and could not be
    // written as valid UTF-8.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(n);
}

// The fields of the open transaction.
struct Islem {
    std::optional<std::string> tur, tarih, islem_tarihi, tutar, ad, not_;
    bool kendi_parasi = false;  // a CURRENCY or ORIGCURRENCY aggregate was opened
    std::string para;           // its CURSYM
};

// True when the transaction became a movement.
bool islemi_kapat(Islem& i, Ekstre& e) {
    // Each rejected transaction raises both counters, the general one and the one for amounts.
    auto reddet = [&] {
        ++e.atlanan, ++e.atlanan_tutar;
        return false;
    };
    const auto tutar = i.tutar ? tutar_coz(*i.tutar, ".,") : std::nullopt;
    if (!tutar) return reddet();
    const std::string tur = ic::ascii_buyuk(ic::kirp(i.tur.value_or("")));
    // The sign must agree with the type. A DEBIT of zero is rejected while a CREDIT of zero
    // passes; for other types the sign alone decides the direction.
    if ((tur == "DEBIT" && *tutar >= 0) || (tur == "CREDIT" && *tutar < 0)) return reddet();
    HareketAdayi aday;
    aday.tarih = i.tarih ? tarih_coz(*i.tarih) : std::nullopt;
    // The user date stands in when the posted date is missing or unreadable. If both fail, the
    // movement is passed on without a date.
    if (!aday.tarih && i.islem_tarihi) aday.tarih = tarih_coz(*i.islem_tarihi);
    aday.aciklama = aciklama_birlestir(i.ad.value_or(""), i.not_.value_or(""));
    aday.giris = *tutar >= 0;
    aday.tutar = aday.giris ? *tutar : -*tutar;
    return hareket_ekle(e, std::move(aday));
}

}  // namespace

// Decodes in a single pass and does not read its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string varliklari_coz(std::string_view metin) {
    std::string sonuc;
    sonuc.reserve(metin.size());
    std::size_t i = 0;
    while (i < metin.size()) {
        const auto amp = metin.find('&', i);
        if (amp == std::string_view::npos) break;
        sonuc.append(metin.substr(i, amp - i));
        i = amp + 1;
        // Only the 12 bytes after "&" are searched for ";", so a bare "&" does not pair with a
        // distant semicolon.
        const std::size_t pencere_sonu = std::min(metin.size(), amp + 13);
        // A continuation byte at the window's end means the window would cut a UTF-8 character in
        // two; the "&" is then kept literally.
        if (pencere_sonu < metin.size() && (static_cast<unsigned char>(metin[pencere_sonu]) & 0xC0) == 0x80) {
            sonuc.push_back('&');
            continue;
        }
        const auto nokta = metin.substr(i, pencere_sonu - i).find(';');
        const auto c = nokta == std::string_view::npos ? std::nullopt : referans(metin.substr(i, nokta));
        if (!c) {
            // Only the "&" is copied and the scan goes on right after it, so "R&D" comes out
            // unchanged.
            sonuc.push_back('&');
            continue;
        }
        unicode::ekle(sonuc, *c);
        i += nokta + 1;
    }
    sonuc.append(metin.substr(std::min(i, metin.size())));
    return sonuc;
}

std::optional<std::string> tarih_coz(std::string_view metin) {
    const std::string_view t = ic::kirp(metin);
    // Uses just the first eight characters as year, month and day; a time or zone behind them is
    // ignored.
    const auto yil = rakam_alani(t, 0, 4), ay = rakam_alani(t, 4, 2), gun = rakam_alani(t, 6, 2);
    if (!yil || !ay || !gun) return std::nullopt;
    return gun_denetle(*yil, *ay, *gun);
}

Ekstre oku(std::string_view metin) {
    Ekstre e;
    std::optional<Islem> acik;
    std::string bekleyen_etiket;  // the start tag waiting for its text; "" when none
    // The statement (a bank or card statement aggregate) the transactions belong to: its first
    // ACCTID and CURDEF.
    HareketKaynagi kaynak;
    // Movements that name their own currency, by position; they keep their statement's account.
    std::vector<std::pair<std::size_t, std::string>> kendi_paralari;
    const auto doldur = [&] {
        // Must run before the loop, which overwrites the currency of single entries and needs
        // e.kaynaklar to reach their positions.
        kaynak_doldur(e, kaynak);
        for (auto& [sira, para] : kendi_paralari) {
            auto& k = e.kaynaklar[sira];
            // Has to be tested before the next line moves the text away.
            k.para_okunamadi = !ic::uc_harf_mi(para);
            k.para_birimi = std::move(para);
        }
        kendi_paralari.clear();
    };
    const auto ekstre_siniri = [&] {
        doldur();
        kaynak = {};
    };

    auto metin_geldi = [&](std::string_view ham) {
        // Text with no waiting tag is ignored. Since a tag is cleared once it has been given text,
        // only the first piece of text counts.
        if (bekleyen_etiket.empty()) return;
        const std::string m = varliklari_coz(ham);
        const std::string& et = bekleyen_etiket;
        // Account and currency are read only outside a transaction, so the ACCTID of a transfer
        // partner inside one is not taken for the statement's own.
        if (!acik) {
            if (et == "ACCTID") {
                const std::string hesap = bosluk_sadelestir(m);
                hesap_no_ekle(e, hesap);
                if (kaynak.hesap_no.empty()) kaynak.hesap_no = hesap;
            } else if (et == "CURDEF") {
                const std::string para = ic::ascii_buyuk(ic::kirp(m));
                if (e.para_birimi.empty()) e.para_birimi = para;
                if (kaynak.para_birimi.empty()) kaynak.para_birimi = para;
            }
        } else if (et == "TRNTYPE") acik->tur = m;
        else if (et == "DTPOSTED") acik->tarih = m;
        else if (et == "DTUSER") acik->islem_tarihi = m;
        else if (et == "TRNAMT") acik->tutar = m;
        else if (et == "NAME") acik->ad = m;
        else if (et == "MEMO") acik->not_ = m;
        else if (et == "CURSYM") acik->para = ic::para_kodu(ic::kirp(m));
        bekleyen_etiket.clear();
    };

    std::size_t i = 0;
    while (true) {
        const auto ac = metin.find('<', i);
        const std::string_view once = ic::kirp(metin.substr(i, ac == std::string_view::npos ? std::string_view::npos : ac - i));
        // Blank text between tags does not use up the waiting tag.
        if (!once.empty()) metin_geldi(once);
        if (ac == std::string_view::npos) break;
        const auto kapa = metin.find('>', ac + 1);
        // A "<" that is never closed ends the scan; what was read before it is kept.
        if (kapa == std::string_view::npos) break;
        i = kapa + 1;
        const std::string_view ic_metin = ic::kirp(metin.substr(ac + 1, kapa - ac - 1));
        // Declarations, comments and self-closing tags are passed over without clearing the
        // waiting tag.
        if (ic_metin.empty() || ic_metin.front() == '?' || ic_metin.front() == '!' || ic_metin.back() == '/') continue;
        if (ic_metin.front() == '/') {
            const std::string ad = ic::ascii_buyuk(ic::kirp(ic_metin.substr(1)));
            if (ad == "STMTTRN" && acik) {
                // islemi_kapat runs first, because the position of the movement is known only
                // after it has been appended.
                if (islemi_kapat(*acik, e) && acik->kendi_parasi)
                    kendi_paralari.emplace_back(e.hareketler.size() - 1, acik->para);
                acik.reset();
            } else if (ad == "STMTRS" || ad == "CCSTMTRS") {
                ekstre_siniri();
            }
            // An end tag cancels the waiting tag, so the text after an empty field is not assigned
            // to it.
            bekleyen_etiket.clear();
            continue;
        }
        std::size_t ad_sonu = 0;
        while (ad_sonu < ic_metin.size() && ic::bosluk_boyu(ic_metin, ad_sonu) == 0) ++ad_sonu;
        const std::string ad = ic::ascii_buyuk(ic_metin.substr(0, ad_sonu));
        if (ad == "STMTTRN") {
            // A new transaction while one is open means the earlier one never ended: it is counted
            // as skipped and its fields are discarded.
            if (acik) ++e.atlanan, ++e.atlanan_tutar;
            acik.emplace();
            bekleyen_etiket.clear();
        } else if (ad == "STMTRS" || ad == "CCSTMTRS") {
            // A start tag is a border as well, so a statement without an end tag does not pass its
            // account on to the next.
            ekstre_siniri();
            bekleyen_etiket.clear();
        } else {
            if (acik && (ad == "CURRENCY" || ad == "ORIGCURRENCY")) acik->kendi_parasi = true;
            bekleyen_etiket = ad;
        }
    }
    if (acik) ++e.atlanan, ++e.atlanan_tutar;
    // Covers movements read since the last border, including those in text with no statement
    // aggregate.
    doldur();
    return e;
}

}  // namespace tolva::banka::ofx
