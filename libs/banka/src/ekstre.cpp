/*
 * Holds the common ground of the statement readers: recognising the format, parsing amounts, dates
 * and digit fields strictly, tidying text, and collecting movements. The parsers return `nullopt`
 * instead of a best guess, and a reader passes such gaps on inside a `HareketAdayi`.
 * `hareket_ekle` then decides whether the candidate joins the list, and keeps the totals and skip
 * counters in step with it.
 */
#include "tolva/banka/ekstre.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ic.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka {

std::string hata_metni(const BankaDosyaHatasi& h) {
    switch (h.tur) {
        case BankaDosyaHatasi::Tur::Bos: return "banka dosyası boş";
        case BankaDosyaHatasi::Tur::BicimTaninmadi: return "banka dosyası biçimi tanınmadı";
        case BankaDosyaHatasi::Tur::Ayristirilamadi: return fmt::format("banka dosyası ayrıştırılamadı: {}", h.ayrinti);
    }
    return {};
}

// Blanks before the prefix are tolerated, but a prefix in the middle of a line does not count.
bool satirla_baslar_mi(std::string_view metin, std::string_view onek) {
    ic::Satirlar satirlar(metin);
    for (std::string_view satir; satirlar.sonraki(satir);)
        if (ic::bastan_kirp(satir).starts_with(onek)) return true;
    return false;
}

BankaDosyaBicimi bicim_tani(std::string_view metin, std::string_view dosya_adi) {
    const std::string_view t = ic::bastan_kirp(metin);
    if (t.empty()) return BankaDosyaBicimi::Bilinmiyor;
    // Text that opens with "<" is settled by its content alone and never reaches the file name.
    // The camt element is matched with exact case, the OFX one in any case.
    if (t.starts_with('<')) {
        if (t.find("BkToCstmrStmt") != std::string_view::npos) return BankaDosyaBicimi::Camt053;
        const std::string k = unicode::ascii_kucuk(t);
        if (k.find("<ofx>") != std::string::npos || k.find("<ofx ") != std::string::npos) return BankaDosyaBicimi::Ofx;
        return BankaDosyaBicimi::Bilinmiyor;
    }
    if (t.starts_with("OFXHEADER")) return BankaDosyaBicimi::Ofx;
    // A ":20:" line alone is not enough; a second tag typical of a statement must start a line
    // too.
    if (satirla_baslar_mi(t, ":20:") &&
        std::ranges::any_of(std::initializer_list<std::string_view>{":61:", ":60F:", ":60M:", ":25:"},
                            [&](std::string_view o) { return satirla_baslar_mi(t, o); }))
        return BankaDosyaBicimi::Mt940;

    // The extension never decides by itself, it only lowers the demand on the content: a ".sta"
    // file without ":20:" still passes if some line starts with ":61:".
    const auto nokta = dosya_adi.rfind('.');
    if (nokta == std::string_view::npos) return BankaDosyaBicimi::Bilinmiyor;
    const std::string uzanti = unicode::ascii_kucuk(dosya_adi.substr(nokta + 1));
    if (uzanti == "ofx" || uzanti == "qfx")
        return unicode::ascii_kucuk(t).find("<stmttrn>") != std::string::npos ? BankaDosyaBicimi::Ofx
                                                                              : BankaDosyaBicimi::Bilinmiyor;
    if (uzanti == "sta" || uzanti == "mt940" || uzanti == "940")
        return satirla_baslar_mi(t, ":61:") ? BankaDosyaBicimi::Mt940 : BankaDosyaBicimi::Bilinmiyor;
    return BankaDosyaBicimi::Bilinmiyor;
}

// Reads a plain decimal into kurus. With "," as the mark, "-12,5" splits into "12" and "5", giving
// 12 * 100 + 50 = 1250 and so -1250. Grouping marks are not accepted: "1.234,56" stops at the "."
// and yields nothing.
std::optional<Kurus> tutar_coz(std::string_view metin, std::string_view ondalik_isaretleri) {
    std::string_view t = ic::kirp(metin);
    if (t.empty()) return std::nullopt;
    bool eksi = false;
    if (t.front() == '-' || t.front() == '+') {
        eksi = t.front() == '-';
        t = ic::bastan_kirp(t.substr(1));
        if (t.empty()) return std::nullopt;
    }
    std::string_view tam, kesir;
    bool kesirde = false;
    std::size_t kesir_bas = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (unicode::ascii_rakam(c)) continue;
        // Only the first decimal mark is taken; a second one falls through to the refusal below.
        if (!kesirde && ondalik_isaretleri.find(c) != std::string_view::npos) {
            kesirde = true;
            tam = t.substr(0, i);
            kesir_bas = i + 1;
            continue;
        }
        return std::nullopt;
    }
    if (kesirde) kesir = t.substr(kesir_bas);
    else tam = t;
    if (tam.empty() && kesir.empty()) return std::nullopt;
    if (tam.size() > 15) return std::nullopt;
    Kurus deger = 0;
    for (char c : tam) deger = deger * 10 + (c - '0');  // 15 digits never overflow
    Kurus kurus = 0;
    // A missing second digit counts as zero, so ",5" is 50 kurus and not 5.
    for (std::size_t i = 0; i < 2; ++i) kurus = kurus * 10 + (i < kesir.size() ? kesir[i] - '0' : 0);
    // Further decimals must be zeros, as nothing is rounded: "1,500" is 150 kurus, "1,505" is
    // refused.
    for (std::size_t i = 2; i < kesir.size(); ++i)
        if (kesir[i] != '0') return std::nullopt;
    Kurus toplam;
    if (__builtin_mul_overflow(deger, Kurus{100}, &toplam) || __builtin_add_overflow(toplam, kurus, &toplam))
        return std::nullopt;
    return eksi ? -toplam : toplam;
}

std::optional<std::string> gun_denetle(unsigned yil, unsigned ay, unsigned gun) {
    if (yil < 1900 || yil > 2200 || ay < 1 || ay > 12 || gun < 1) return std::nullopt;
    static constexpr unsigned kGunler[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool artik = yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0);
    // The table has 28 days for February, so a leap year is handled here: 2000 gives 29, 2100
    // gives 28.
    const unsigned son = ay == 2 && artik ? 29 : kGunler[ay - 1];
    if (gun > son) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}", yil, ay, gun);
}

std::optional<std::uint32_t> rakam_alani(std::string_view metin, std::size_t bas, std::size_t uzunluk) {
    // Nine digits at most reach 999999999, which fits 32 bits. The length is compared by
    // subtraction after `bas` is checked, so neither step can wrap.
    if (uzunluk == 0 || uzunluk > 9 || bas > metin.size() || metin.size() - bas < uzunluk) return std::nullopt;
    std::uint32_t n = 0;
    for (std::size_t i = bas; i < bas + uzunluk; ++i) {
        if (!unicode::ascii_rakam(metin[i])) return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(metin[i] - '0');
    }
    return n;
}

std::optional<std::string> iso_tarih_coz(std::string_view metin) {
    const std::string_view t = ic::kirp(metin);
    // Ten bytes are the least that hold a date; what follows them is ignored, so
    // "2024-03-05T10:00" gives "2024-03-05".
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const auto yil = rakam_alani(t, 0, 4), ay = rakam_alani(t, 5, 2), gun = rakam_alani(t, 8, 2);
    if (!yil || !ay || !gun) return std::nullopt;
    return gun_denetle(*yil, *ay, *gun);
}

std::string bosluk_sadelestir(std::string_view metin) {
    std::string sonuc;
    sonuc.reserve(metin.size());
    bool bosluk_bekliyor = false;
    for (std::size_t i = 0; i < metin.size();) {
        if (const std::size_t u = ic::bosluk_boyu(metin, i)) {
            // A blank is only noted here and written before the next visible character, so runs
            // shrink to one and both ends stay clean: "  a   b " becomes "a b".
            bosluk_bekliyor = !sonuc.empty();
            i += u;
            continue;
        }
        if (bosluk_bekliyor) sonuc.push_back(' ');
        bosluk_bekliyor = false;
        const auto b = static_cast<unsigned char>(metin[i]);
        if (b < 0x80) {
            sonuc.push_back(metin[i++]);
        } else {
            std::size_t j = i;
            const char32_t c = unicode::sonraki(metin, j);
            // The replacement character is encoded afresh instead of copying the source bytes, so
            // a broken sequence does not travel into the result.
            if (c == 0xFFFD) unicode::ekle(sonuc, c);  // an invalid sequence too
            else sonuc.append(metin.substr(i, j - i));
            i = j;
        }
    }
    return sonuc;
}

std::string aciklama_birlestir(std::string_view ad, std::string_view metin) {
    std::string a = bosluk_sadelestir(ad), m = bosluk_sadelestir(metin);
    if (!a.empty() && !m.empty()) return fmt::format("{} - {}", a, m);
    return a.empty() ? m : a;
}

void hesap_no_ekle(Ekstre& ekstre, std::string_view hesap_no) {
    const std::string_view t = ic::kirp(hesap_no);
    // Accounts keep the order of first appearance, which callers use when they take the front one
    // as the statement's account.
    if (t.empty() || std::ranges::find(ekstre.hesap_nolari, t) != ekstre.hesap_nolari.end()) return;
    ekstre.hesap_nolari.emplace_back(t);
}

void kaynak_doldur(Ekstre& ekstre, const HareketKaynagi& kaynak) {
    // Only movements without a source yet are given this one: with 3 sources and 5 movements, the
    // last two get it. Call it when a statement ends, before movements of the next are added.
    if (ekstre.kaynaklar.size() < ekstre.hareketler.size()) ekstre.kaynaklar.resize(ekstre.hareketler.size(), kaynak);
}

bool hareket_ekle(HareketListesi& liste, HareketAdayi aday) {
    // The date is tested first, so a candidate lacking both date and amount is counted once, as a
    // date skip.
    if (!aday.tarih) {
        ++liste.atlanan, ++liste.atlanan_tarih;
        return false;
    }
    Kurus& toplam = aday.giris ? liste.giris_toplami : liste.cikis_toplami;
    Kurus yeni;
    // The sum goes into `yeni` first, so a refused amount, including one that would overflow the
    // total, leaves both total and list untouched.
    if (!aday.tutar || *aday.tutar <= 0 || __builtin_add_overflow(toplam, *aday.tutar, &yeni)) {
        ++liste.atlanan, ++liste.atlanan_tutar;
        return false;
    }
    toplam = yeni;
    liste.hareketler.push_back(
        {std::move(*aday.tarih), bosluk_sadelestir(aday.aciklama), *aday.tutar, aday.giris});
    return true;
}

}  // namespace tolva::banka
