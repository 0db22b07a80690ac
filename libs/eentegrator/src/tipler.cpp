/*
 * Turns an integrator error into a fixed code for programs and a Turkish sentence for people,
 * reads and writes invoice dates, and defines the order of invoices. Both error switches branch on
 * `tur`, and goster() passes the whole error to hata_metni, which adds the details the kind
 * carries. Dates are accepted in two notations, checked against the calendar and written back in
 * one, and nothing here keeps state between calls.
 */
#include "tolva/eentegrator/tipler.hpp"

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::eentegrator {

// The view points at a string literal, so it stays valid after the error object is gone.
std::string_view EntegratorHatasi::kod() const {
    switch (tur) {
        case HataTuru::KimlikReddedildi: return "kimlik-reddedildi";
        case HataTuru::OturumSuresiDoldu: return "oturum-suresi-doldu";
        case HataTuru::YetkiYok: return "yetki-yok";
        case HataTuru::HizSiniri: return "hiz-siniri";
        case HataTuru::ZamanAsimi: return "zaman-asimi";
        case HataTuru::AgHatasi: return "ag-hatasi";
        case HataTuru::SunucuHatasi: return "sunucu-hatasi";
        case HataTuru::YanitAnlasilamadi: return "yanit-anlasilamadi";
        case HataTuru::GecersizGirdi: return "gecersiz-girdi";
        case HataTuru::SayfaSiniriAsildi: return "sayfa-siniri-asildi";
        case HataTuru::SikistirmaHatasi: return "sikistirma-hatasi";
        case HataTuru::Bulunamadi: return "bulunamadi";
    }
    return "yanit-anlasilamadi";
}

std::string EntegratorHatasi::goster() const { return tipler::hata_metni(*this); }

}  // namespace tolva::eentegrator

namespace tolva::eentegrator::tipler {

namespace {

// Expects digits only, since any other character would wrap the unsigned sum; tarih_ayristir
// checks that first and passes at most four digits, so nothing overflows.
unsigned sayi(std::string_view s) {
    unsigned n = 0;
    for (char c : s) n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

// `ay` must be 1 to 12 because it indexes the table. 2000 is divisible by 400 and gets a 29-day
// February; 1900 is divisible by 100 but not by 400 and keeps 28.
unsigned ay_uzunlugu(unsigned yil, unsigned ay) {
    static constexpr unsigned gunler[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool artik = yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0);
    return ay == 2 && artik ? 29 : gunler[ay - 1];
}

}  // namespace

std::optional<EntegratorTarihi> tarih_ayristir(std::string_view metin) {
    const std::string k = unicode::kirp(metin);
    // Ten bytes are needed before the separators can be indexed. Whatever follows the tenth is
    // ignored, so a timestamp yields its date part.
    if (k.size() < 10) return std::nullopt;
    const std::string_view s = std::string_view(k).substr(0, 10);
    std::string_view y, a, g;
    if (s[4] == '-' && s[7] == '-') {
        y = s.substr(0, 4), a = s.substr(5, 2), g = s.substr(8, 2);
    } else if (s[2] == '.' && s[5] == '.') {
        g = s.substr(0, 2), a = s.substr(3, 2), y = s.substr(6, 4);
    } else {
        return std::nullopt;
    }
    if (!unicode::ascii_rakamlar_mi(y) || !unicode::ascii_rakamlar_mi(a) || !unicode::ascii_rakamlar_mi(g)) return std::nullopt;
    const unsigned yil = sayi(y), ay = sayi(a), gun = sayi(g);
    // The month test stands before ay_uzunlugu, and short-circuiting keeps a month of 0 or 13 away
    // from its table. The year range also makes the narrowing casts below lossless.
    if (yil < 1900 || yil > 2200 || ay < 1 || ay > 12 || gun < 1 || gun > ay_uzunlugu(yil, ay)) return std::nullopt;
    return EntegratorTarihi{static_cast<std::uint16_t>(yil), static_cast<std::uint8_t>(ay),
                            static_cast<std::uint8_t>(gun)};
}

std::string tarih_yaz(const EntegratorTarihi& t) { return fmt::format("{:04}-{:02}-{:02}", t.yil, t.ay, t.gun); }

// Numbers compare as text, so "10" sorts before "9"; the ETTN settles what date and number leave
// equal.
bool fatura_karsilastir(const FaturaOzeti& a, const FaturaOzeti& b) {
    if (a.tarih != b.tarih) return a.tarih < b.tarih;
    if (a.fatura_no != b.fatura_no) return a.fatura_no < b.fatura_no;
    return a.ettn < b.ettn;
}

std::string hata_metni(const EntegratorHatasi& h) {
    switch (h.tur) {
        case HataTuru::KimlikReddedildi: return "entegratör kimlik doğrulamayı reddetti: " + h.metin;
        case HataTuru::OturumSuresiDoldu: return "entegratör oturumu sona erdi";
        case HataTuru::YetkiYok: return "entegratör bu işlem için yetki vermedi: " + h.metin;
        case HataTuru::HizSiniri:
            // Tests for presence, not for zero: a wait of 0 seconds is still printed.
            return h.saniye ? fmt::format("entegratör istek sınırına ulaşıldı, {} sn sonra yeniden deneyin", *h.saniye)
                            : std::string("entegratör istek sınırına ulaşıldı");
        case HataTuru::ZamanAsimi: return "entegratör zaman aşımına uğradı";
        case HataTuru::AgHatasi: return "entegratöre ulaşılamadı: " + h.metin;
        case HataTuru::SunucuHatasi: return fmt::format("entegratör hatası ({}): {}", h.durum, h.metin);
        case HataTuru::YanitAnlasilamadi: return "entegratör yanıtı anlaşılamadı: " + h.metin;
        case HataTuru::GecersizGirdi: return "geçersiz girdi: " + h.metin;
        case HataTuru::SayfaSiniriAsildi: return fmt::format("sayfa sınırı aşıldı ({}); tarih aralığını daraltın", h.sayi);
        case HataTuru::SikistirmaHatasi: return "sıkıştırılmış içerik açılamadı: " + h.metin;
        case HataTuru::Bulunamadi: return "entegratörde bulunamadı: " + h.metin;
    }
    return h.metin;
}

}  // namespace tolva::eentegrator::tipler
