/*
 * Turns the bytes of a bank file into movements or per-statement summaries, and gives each
 * movement a repeatable key. Both reading functions decode the bytes to text first and then let
 * `bicim_tani` choose the reader from the content and the file name. Keys are made later from a
 * finished `Ekstre`: the movement's fields and a normalised account text are joined, hashed, and
 * numbered when they repeat. The two key functions share `kimlikler_uret` and differ only in the
 * account text they hand it.
 */
#include "tolva/banka/dosya.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "ic.hpp"
#include "tolva/banka/camt053.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/banka/mt940.hpp"
#include "tolva/banka/ofx.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka {

Sonuc<Ekstre, BankaDosyaHatasi> dosya_oku(std::string_view bayt, std::string_view dosya_adi) {
    // Only zero bytes count as empty here; a file of nothing but blanks goes on and ends as
    // `BicimTaninmadi`.
    if (bayt.empty()) return hata(BankaDosyaHatasi{BankaDosyaHatasi::Tur::Bos, {}});
    const std::string metin = kodlama::metne_cevir(bayt);
    switch (bicim_tani(metin, dosya_adi)) {
        case BankaDosyaBicimi::Mt940: return mt940::oku(metin);
        case BankaDosyaBicimi::Camt053: return camt053::oku(metin);
        case BankaDosyaBicimi::Ofx: return ofx::oku(metin);
        case BankaDosyaBicimi::Bilinmiyor: break;
    }
    return hata(BankaDosyaHatasi{BankaDosyaHatasi::Tur::BicimTaninmadi, {}});
}

// There is no error result: an unrecognised text gives an empty list, and so does OFX, which falls
// under `default`.
std::vector<EkstreOzeti> ekstre_ozetleri(std::string_view bayt, std::string_view dosya_adi) {
    const std::string metin = kodlama::metne_cevir(bayt);
    switch (bicim_tani(metin, dosya_adi)) {
        case BankaDosyaBicimi::Mt940: return mt940::ekstreler(metin);
        case BankaDosyaBicimi::Camt053: return camt053::ekstreler(metin);
        default: return {};
    }
}

void kimlik_parcasi_ekle(std::string& anahtar, std::string_view alan) {
    anahtar += alan;
    // The separator ends every part, so neighbouring fields cannot run together: "1" and "23" give
    // another key than "12" and "3".
    anahtar += '\x1F';
}

namespace {

// Account numbers trimmed, sorted, distinct, joined by ","; blanks removed, upper-cased, so
// "tr12 3456" and "TR123456" name one account.
std::string hesap_metni(const std::vector<std::string>& hesap_nolari) {
    std::vector<std::string> nolar;
    for (const auto& h : hesap_nolari)
        if (auto k = unicode::kirp(h); !k.empty()) nolar.push_back(std::move(k));
    // Sorting makes the text independent of the order in which the file names its accounts;
    // `std::unique` also needs equal entries side by side.
    std::sort(nolar.begin(), nolar.end());
    nolar.erase(std::unique(nolar.begin(), nolar.end()), nolar.end());
    std::string birlesik;
    for (std::size_t i = 0; i < nolar.size(); ++i) {
        if (i) birlesik += ',';
        birlesik += nolar[i];
    }
    std::string bosluksuz;
    for (std::size_t i = 0; i < birlesik.size();) {
        if (const auto n = ic::bosluk_boyu(birlesik, i)) {
            i += n;
            continue;
        }
        std::size_t j = i;
        unicode::sonraki(birlesik, j);
        bosluksuz.append(birlesik, i, j - i);
        i = j;
    }
    return unicode::buyuk(bosluksuz);
}

// 64-bit FNV-1a: xor first, then multiply, with unsigned wrap-around. Changing the order or a
// constant changes every key.
std::uint64_t fnv1a64(std::string_view s) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

namespace {

// One key per movement with the account text `hesap(i)` of movement i; repeats numbered per key.
template <class HesapMetni>
std::vector<HareketKimligi> kimlikler_uret(const Ekstre& ekstre, HesapMetni hesap) {
    std::vector<HareketKimligi> kimlikler;
    kimlikler.reserve(ekstre.hareketler.size());
    std::unordered_map<std::string, std::size_t> sayac;
    for (std::size_t i = 0; i < ekstre.hareketler.size(); ++i) {
        const auto& h = ekstre.hareketler[i];
        std::string anahtar;
        kimlik_parcasi_ekle(anahtar, h.tarih);
        kimlik_parcasi_ekle(anahtar, std::to_string(h.kurus));
        // `hareket_ekle` admits positive amounts only, so the direction has to be a part of its
        // own.
        kimlik_parcasi_ekle(anahtar, h.giris ? "G" : "C");
        kimlik_parcasi_ekle(anahtar, bosluk_sadelestir(h.aciklama));
        kimlik_parcasi_ekle(anahtar, hesap(i));
        std::string kimlik = fmt::format("{:016x}", fnv1a64(anahtar));
        // The first movement with a key keeps it plain, the second gets "-2", the third "-3", so
        // the numbers depend on the movements' order.
        const auto n = ++sayac[kimlik];
        if (n >= 2) kimlik += fmt::format("-{}", n);
        kimlikler.push_back(std::move(kimlik));
    }
    return kimlikler;
}

}  // namespace

std::vector<std::string> kimlik_hesaplari(const Ekstre& ekstre) {
    const std::string dosya = hesap_metni(ekstre.hesap_nolari);
    // Each statement's account normalised as a one-account file's, so that those keys stay as
    // they were; a movement whose statement names no account keeps the file's text.
    std::vector<std::string> hesaplar(ekstre.hareketler.size(), dosya);
    // `kaynaklar` may be shorter than `hareketler`; movements beyond its end keep the file's text.
    for (std::size_t i = 0; i < hesaplar.size() && i < ekstre.kaynaklar.size(); ++i)
        if (const auto& no = ekstre.kaynaklar[i].hesap_no; !ic::kirp(no).empty()) hesaplar[i] = hesap_metni({no});
    return hesaplar;
}

std::string kimlik_hesabi(std::string_view hesap_no) { return hesap_metni({std::string(hesap_no)}); }

std::vector<HareketKimligi> hareket_kimlikleri(const Ekstre& ekstre) {
    const auto hesaplar = kimlik_hesaplari(ekstre);
    return kimlikler_uret(ekstre, [&](std::size_t i) -> const std::string& { return hesaplar[i]; });
}

// Every movement gets the text of all accounts in the file. With accounts A and B that is "A,B"
// here, where `hareket_kimlikleri` uses "A" or "B" alone.
std::vector<HareketKimligi> dosya_hesapli_kimlikler(const Ekstre& ekstre) {
    const std::string dosya = hesap_metni(ekstre.hesap_nolari);
    return kimlikler_uret(ekstre, [&](std::size_t) -> const std::string& { return dosya; });
}

}  // namespace tolva::banka
