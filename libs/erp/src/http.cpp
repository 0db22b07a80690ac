/*
 * Sends one HTTP request or a series of attempts on behalf of the ERP clients. istek_gonder makes
 * a single try and yields a reply of whatever status or a classed transport error; denemeli_istek
 * runs a caller's attempt in a loop, asks yeniden_denenmeli_mi whether to go on and bekleme_suresi
 * how long to wait. Judging the status of the final reply is left to the caller.
 */
#include "tolva/erp/http.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "tolva/ortak/unicode.hpp"

namespace tolva::erp::http {

namespace {

using namespace std::chrono_literals;

// Reads Retry-After in its seconds form. The date form, an empty text or a number past 64 bits
// counts as no header, and the computed wait applies alone.
std::optional<std::uint64_t> saniye_oku(std::optional<std::string> d) {
    if (!d) return std::nullopt;
    std::string_view s = *d;
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto r = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - r) / 10) return std::nullopt;
        v = v * 10 + r;
    }
    return v;
}

std::uint64_t mikrosaniye(std::chrono::nanoseconds n) {
    return n.count() <= 0 ? 0 : static_cast<std::uint64_t>(n.count()) / 1000;
}

}  // namespace

Sonuc<http_istemci::Istemci, ErpHatasi> istemci_kur(std::chrono::nanoseconds zaman_asimi) {
    http_istemci::Ayar a;
    // A limit under one millisecond would be cut to 0, hence the floor of 1 ms.
    const auto toplam = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(zaman_asimi), 1ms);
    a.toplam_sure = toplam;
    // Connecting gets two thirds of the total, at most 10 s: 9 s gives 6 s, 30 s gives 10 s.
    a.baglanti_suresi = std::min<std::chrono::milliseconds>(toplam * 2 / 3, 10s);
    a.en_cok_govde = AZAMI_YANIT;
    a.kullanici_araci = std::nullopt;
    auto i = http_istemci::Istemci::kur(std::move(a));
    if (!i) return hata(ErpHatasi::yap(ErpHataTuru::IstemciKurulamadi, i.hata().metin()));
    return std::move(i).deger();
}

// The connection test comes first: a timeout while still connecting is then Kurulamadi, which may
// be retried even for a post, because no request went out.
IletimHatasi iletim_hatasini_siniflandir(const http_istemci::HttpHatasi& h) {
    if (h.baglanti_kurulmadi) return {IletimSinifi::Kurulamadi, h.metin()};
    if (h.tur == http_istemci::HataTuru::ZamanAsimi) return {IletimSinifi::ZamanAsimi, {}};
    return {IletimSinifi::Diger, h.metin()};
}

Sonuc<ErpYaniti, IletimHatasi> istek_gonder(const http_istemci::Istemci& istemci, const http_istemci::Istek& istek) {
    auto y = istemci.gonder(istek);
    if (!y) return hata(iletim_hatasini_siniflandir(y.hata()));
    ErpYaniti e;
    e.durum = static_cast<std::uint16_t>(y->durum);
    e.bekleme = saniye_oku(y->baslik("retry-after"));
    e.govde = unicode::gecerli_metin(y->govde);
    return e;
}

// 429 and a connection never made are retried for any request. A timeout or a broken connection is
// retried just when the caller says a repeat does no harm, since the first request may have
// arrived.
bool yeniden_denenmeli_mi(const DenemeSonucu& sonuc, bool tekrar_guvenli, bool durum_503_yinelenir) {
    if (const auto* y = std::get_if<ErpYaniti>(&sonuc)) return y->durum == 429 || (y->durum == 503 && durum_503_yinelenir);
    if (const auto* i = std::get_if<IletimHatasi>(&sonuc)) return i->sinif == IletimSinifi::Kurulamadi || tekrar_guvenli;
    return false;
}

// Doubles the base per attempt up to the ceiling, then picks a time in the upper half. With a base
// of 500 ms and a ceiling of 8 s, attempt 3 gives d = 2 s and a wait of 1 to 2 s. A server wait of
// 5 s lifts that to 5 s; one of 60 s is held to 8 s.
std::chrono::nanoseconds bekleme_suresi(const ErpAyari& ayar, std::uint32_t deneme, std::optional<std::uint64_t> bekleme,
                                        std::uint64_t rastgele) {
    const std::uint64_t taban = mikrosaniye(ayar.bekleme_tabani), tavan = mikrosaniye(ayar.bekleme_ust_siniri);
    const std::uint32_t k = deneme == 0 ? 0 : std::min<std::uint32_t>(deneme - 1, 32);
    // Compares before shifting, so that a large base goes to the ceiling instead of losing its
    // high bits.
    const std::uint64_t d = std::min(taban > (std::numeric_limits<std::uint64_t>::max() >> k) ? tavan : taban << k, tavan);
    const std::uint64_t yari = d / 2;
    std::uint64_t us = yari + rastgele % (yari + 1);
    if (bekleme) {
        // Divides the ceiling first, as multiplying a huge server value by a million could wrap
        // round.
        const std::uint64_t sunucu = *bekleme > tavan / 1'000'000 ? tavan : std::min(*bekleme * 1'000'000, tavan);
        us = std::max(us, sunucu);
    }
    return std::chrono::microseconds(static_cast<std::int64_t>(us));
}

Sonuc<DenemeliYanit, ErpHatasi> denemeli_istek(const std::function<DenemeSonucu()>& deneme, const ErpAyari& ayar,
                                               bool tekrar_guvenli, const eentegrator::Uyuyucu& uyu,
                                               bool durum_503_yinelenir) {
    // A configured count of 0 still makes one attempt.
    const std::uint32_t butce = std::max<std::uint32_t>(ayar.deneme_sayisi, 1);
    for (std::uint32_t n = 1;; ++n) {
        DenemeSonucu s = deneme();
        // An ErpHatasi ends the loop at once, whatever budget is left; logo::fisi_gonder relies on
        // this to break off its retries.
        if (auto* e = std::get_if<ErpHatasi>(&s)) return hata(std::move(*e));
        if (n < butce && yeniden_denenmeli_mi(s, tekrar_guvenli, durum_503_yinelenir)) {
            const auto* y = std::get_if<ErpYaniti>(&s);
            const auto sure = bekleme_suresi(ayar, n, y ? y->bekleme : std::nullopt, eentegrator::http::rastgele_sayi());
            if (uyu) uyu(sure);
            else std::this_thread::sleep_for(sure);
            continue;
        }
        // A 429 on the last attempt also leaves here, as a reply and not as an error.
        if (auto* y = std::get_if<ErpYaniti>(&s)) return DenemeliYanit{std::move(*y), n};
        auto& i = std::get<IletimHatasi>(s);
        ErpHatasi h;
        switch (i.sinif) {
            case IletimSinifi::Kurulamadi: h = ErpHatasi::yap(ErpHataTuru::BaglantiKurulamadi, i.metin); break;
            case IletimSinifi::ZamanAsimi: h = ErpHatasi::yap(ErpHataTuru::ZamanAsimi); break;
            case IletimSinifi::Diger: h = ErpHatasi::yap(ErpHataTuru::BaglantiKesildi, i.metin); break;
        }
        // The attempt count is set for the two kinds whose message prints it.
        if (i.sinif != IletimSinifi::Diger) h.deneme = n;
        return hata(std::move(h));
    }
}

// Trims after cutting, so blanks left at the cut go too.
std::string metni_kirp(std::string_view metin) { return unicode::kirp(eentegrator::http::karakterle_kes(metin, 512)); }

}  // namespace tolva::erp::http
