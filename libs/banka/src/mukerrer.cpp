/*
 * Finds pairs of movements, across bank statements, that look like one movement listed twice or
 * like the two sides of a transfer between accounts. Data flows one way through tara: the
 * statements become a flat list of movements, pairs close in amount and day are compared, and
 * transfers that fit more than one partner are relabelled. All steps work on one TaramaDurumu,
 * which holds the movements, the matches, the comparison count and the limit flag. Relabelling
 * must come after pairing because it counts over the whole match list. When a limit is hit,
 * pairing ends early, sinira_ulasti is set and the matches found so far are kept.
 */
#include "tolva/banka/mukerrer.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <limits>
#include <unordered_map>
#include <utility>

#include "ic.hpp"
#include "tolva/banka/mutabakat.hpp"
#include "tolva/banka/siniflandirma.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::mukerrer {

namespace {

bool masraf_mi(siniflandirma::Kategori k) {
    return k == siniflandirma::Kategori::BankaMasrafi || k == siniflandirma::Kategori::Bsmv;
}

// True for an empty string too, as the loop never runs. Text without a letter or digit normalises
// to a single space, so it also counts as blank.
bool yalniz_bosluk(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto n = ic::bosluk_boyu(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Decides whether two movements match and how strongly. Both must have a day, since the optionals
// are read unchecked, and a non-empty account key; cift_karsilastir tests this first. Amounts are
// not looked at here: choosing pairs of fitting amount is the job of ciftleri_karsilastir.
std::optional<HareketEslesmesi> eslesme(const TaramaHareketi& a, const TaramaHareketi& b) {
    using enum EslesmeTuru;
    const auto ga = *a.gun, gb = *b.gun;
    // Day numbers of real dates are small; the difference cannot overflow for them, and a
    // huge one is simply outside the window.
    const std::uint64_t d = ga >= gb ? static_cast<std::uint64_t>(ga) - static_cast<std::uint64_t>(gb)
                                     : static_cast<std::uint64_t>(gb) - static_cast<std::uint64_t>(ga);
    const HareketKonumu ka{a.ekstre, a.sira}, kb{b.ekstre, b.sira};
    const auto kayit = [&](EslesmeTuru tur, std::string_view kural, bool guclu) {
        return eslesme_kaydi(tur, kural, guclu, ka, kb);
    };
    const auto pencere = static_cast<std::uint64_t>(TaramaSiniri::pencere);
    const auto virman_gunu = static_cast<std::uint64_t>(TaramaSiniri::virman_gunu);

    // Within one account a repeated movement must go the same way, so opposite directions never
    // match.
    if (a.hesap_anahtari == b.hesap_anahtari) {
        if (a.giris != b.giris) return std::nullopt;
        const bool ayni_ekstre = a.ekstre == b.ekstre;
        if (d == static_cast<std::uint64_t>(TaramaSiniri::ayni_gun)) {
            const bool ayni_metin = a.normal_metin == b.normal_metin;
            if (ayni_ekstre) {
                // The same text on the same day inside one statement may be two real movements, so
                // the match is only a weak one.
                if (ayni_metin) return kayit(EkstredeTekrar, "B-113", false);
                return std::nullopt;
            }
            // A bank charge or an empty text says too little to tell two movements apart.
            if (ayni_metin || yalniz_bosluk(a.normal_metin) || yalniz_bosluk(b.normal_metin) || masraf_mi(a.kategori) ||
                masraf_mi(b.kategori))
                return kayit(IkiEkstredeAyni, "B-045", true);
            return kayit(IkiEkstredeAyni, "B-113", false);
        }
        // Different days inside one statement are taken as separate movements, while across two
        // statements a nearby day still gives a weak match.
        if (ayni_ekstre) return std::nullopt;
        if (d <= pencere) return kayit(Benzer, "B-148", false);
        return std::nullopt;
    }

    // From here the accounts differ, so only a transfer is possible: one side must be incoming and
    // the other outgoing.
    if (a.giris == b.giris) return std::nullopt;
    // Either text naming the other side's account is enough; both directions are tried because
    // often just one bank prints it.
    const bool hesap_adi = ortak_parca_var_mi(a.aciklama, b.hesap_anahtari) ||
                           ortak_parca_var_mi(b.aciklama, a.hesap_anahtari);
    const bool virman =
        a.kategori == siniflandirma::Kategori::Virman || b.kategori == siniflandirma::Kategori::Virman;
    // One side classified as a transfer is enough. Its strength then depends on the day distance
    // alone, not on the account being named.
    if (virman) {
        if (d <= virman_gunu) return kayit(Virman, "B-012", true);
        if (d <= pencere) return kayit(GecVirman, "B-012", false);
        return std::nullopt;
    }
    // With no transfer category, a close pair is still reported, but it is strong only if an
    // account is named. Beyond virman_gunu the account name becomes a requirement.
    if (d <= virman_gunu) return kayit(Virman, "B-012", hesap_adi);
    if (d <= pencere && hesap_adi) return kayit(GecVirman, "B-012", false);
    return std::nullopt;
}

// Adds with saturation. A sum can overflow only when both operands have the same sign, so the sign
// of b tells which end of the range to return.
std::int64_t doygun(std::int64_t a, std::int64_t b) {
    std::int64_t s = 0;
    if (!__builtin_add_overflow(a, b, &s)) return s;
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Normal text and category of one (text, direction, amount), worked out once per scan.
struct Ozellik {
    std::string normal_metin;
    siniflandirma::Kategori kategori = siniflandirma::Kategori::Siniflanmadi;
};

void hareketleri_kur(TaramaDurumu& d, const std::vector<EkstreOzeti>& ekstreler) {
    // Keyed by text, direction and amount, the three inputs of the classifier, so repeated
    // movements are normalised and classified once.
    std::unordered_map<std::string, Ozellik> onbellek;
    std::string anahtar;
    for (std::size_t e = 0; e < ekstreler.size(); ++e) {
        const std::string hesap = anahtar_normalle(ekstreler[e].hesap_no);
        const auto& hareketler = ekstreler[e].hareketler;
        for (std::size_t i = 0; i < hareketler.size(); ++i) {
            const auto& h = hareketler[i];
            // Amounts below 1 are dropped, so a position in d.hareketler can differ from the
            // position in the statement. That is why ekstre and sira are stored with each
            // movement.
            if (h.kurus < 1) continue;
            anahtar = h.aciklama;
            // The separator and direction letter keep the parts of the key apart: "EFT", incoming,
            // 500 gives "EFT", the separator, then "G500".
            anahtar.push_back('\x1f');
            anahtar.push_back(h.giris ? 'G' : 'C');
            anahtar += std::to_string(h.kurus);
            auto [yer, yeni] = onbellek.try_emplace(anahtar);
            if (yeni)
                yer->second = {siniflandirma::metni_normalle(h.aciklama),
                               siniflandirma::siniflandir(h.aciklama, h.kurus, h.giris).kategori};
            TaramaHareketi t;
            // Empty for an unreadable date. Such a movement stays in the list but is filtered out
            // before pairing.
            t.gun = mutabakat::gun_sayisi(h.tarih);
            t.hesap_anahtari = hesap;
            t.normal_metin = yer->second.normal_metin;
            t.aciklama = h.aciklama;
            t.ekstre = e;
            t.sira = i;
            t.kurus = h.kurus;
            t.giris = h.giris;
            t.kategori = yer->second.kategori;
            d.hareketler.push_back(std::move(t));
        }
    }
}

// Pairs within the amount tolerance and the day window, each compared once.
void ciftleri_karsilastir(TaramaDurumu& d) {
    std::vector<std::size_t> aday;
    for (std::size_t i = 0; i < d.hareketler.size(); ++i)
        if (d.hareketler[i].gun && !d.hareketler[i].hesap_anahtari.empty()) aday.push_back(i);
    // This reference stays valid during the scan because cift_karsilastir appends to the matches
    // and never to the movements.
    const auto& h = d.hareketler;
    // Amount first and day second is what the run boundaries and the binary search below depend
    // on. Statement and position break ties, so the result is the same on each run.
    std::sort(aday.begin(), aday.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(h[a].kurus, *h[a].gun, h[a].ekstre, h[a].sira) <
               std::tie(h[b].kurus, *h[b].gun, h[b].ekstre, h[b].sira);
    });
    // Run boundaries: runs[r] .. runs[r + 1] hold one amount.
    std::vector<std::size_t> seriler;
    for (std::size_t p = 0; p < aday.size(); ++p)
        if (p == 0 || h[aday[p]].kurus != h[aday[p - 1]].kurus) seriler.push_back(p);
    // The end marker lets the last run be read like the others: amounts 500, 500, 700 give the
    // boundaries 0, 2, 3.
    seriler.push_back(aday.size());

    // The widest of the day limits, so that no pair eslesme could accept is left out here.
    const std::int64_t pencere = std::max<std::int64_t>(
        {TaramaSiniri::ayni_gun, TaramaSiniri::virman_gunu, TaramaSiniri::pencere, 0});
    std::size_t seri = 0;
    for (std::size_t p = 0; p < aday.size(); ++p) {
        while (seriler[seri + 1] <= p) ++seri;
        const auto& a = h[aday[p]];
        const std::int64_t ust = doygun(*a.gun, pencere), alt = doygun(*a.gun, -pencere);
        // Days ascend within a run and q starts after p, so only the upper day bound needs
        // testing.
        for (std::size_t q = p + 1; q < seriler[seri + 1] && *h[aday[q]].gun <= ust; ++q)
            if (cift_karsilastir(d, aday[p], aday[q])) return;
        // Only larger amounts are visited; a smaller one has already met this movement when it was
        // itself the left side. The first run beyond the tolerance ends the search, as later runs
        // are larger still.
        for (std::size_t s = seri + 1; s + 1 < seriler.size(); ++s) {
            const auto kurus = h[aday[seriler[s]]].kurus;
            if (kurus - a.kurus > TaramaSiniri::tutar_toleransi) break;
            // In another run the day may also lie before that of a, so a binary search finds the
            // first day inside the window.
            auto bas = std::partition_point(aday.begin() + static_cast<std::ptrdiff_t>(seriler[s]),
                                            aday.begin() + static_cast<std::ptrdiff_t>(seriler[s + 1]),
                                            [&](std::size_t i) { return *h[i].gun < alt; });
            for (auto q = bas; q != aday.begin() + static_cast<std::ptrdiff_t>(seriler[s + 1]) && *h[*q].gun <= ust;
                 ++q)
                if (cift_karsilastir(d, aday[p], *q)) return;
        }
    }
}

// A transfer pair one of whose movements is in another transfer pair too is ambiguous.
void belirsizleri_isaretle(TaramaDurumu& d) {
    const auto virman = [](const HareketEslesmesi& e) {
        return e.tur == EslesmeTuru::Virman || e.tur == EslesmeTuru::GecVirman;
    };
    // Counting is finished before any label changes. If A pairs with B and with C, A counts 2 and
    // both pairs become ambiguous, though B and C count 1 each.
    std::map<HareketKonumu, std::size_t> sayi;
    for (const auto& e : d.eslesmeler)
        if (virman(e)) {
            ++sayi[e.ilk];
            ++sayi[e.ikinci];
        }
    for (auto& e : d.eslesmeler)
        if (virman(e) && (sayi[e.ilk] >= 2 || sayi[e.ikinci] >= 2)) {
            e.tur = EslesmeTuru::BelirsizVirman;
            e.guclu = true;
        }
}

}  // namespace

// Keeps letters and digits only and uppercases them, so "12 34-56" and "123456" give the same key.
// The result is empty when the text has neither.
std::string anahtar_normalle(std::string_view metin) {
    std::string harfler;
    for (std::size_t i = 0; i < metin.size();) {
        const char32_t c = unicode::sonraki(metin, i);
        if (unicode::harf_rakam_mi(c)) unicode::ekle(harfler, c);
    }
    return unicode::buyuk(harfler);
}

// The key must already be normalised. Each whitespace-separated part is tested alone, and
// containment counts both ways: the part "0123456789" matches the key "TR990123456789". The
// minimum of 10 bytes keeps short numbers from matching by chance.
bool ortak_parca_var_mi(std::string_view metin, std::string_view anahtar) {
    if (anahtar.size() < 10) return false;
    for (const auto p : ic::bosluk_parcalari(metin)) {
        const std::string parca = anahtar_normalle(p);
        if (parca.size() >= 10 &&
            (parca.find(anahtar) != std::string::npos || anahtar.find(parca) != std::string_view::npos))
            return true;
    }
    return false;
}

HareketEslesmesi eslesme_kaydi(EslesmeTuru tur, std::string_view kural, bool guclu, HareketKonumu a,
                               HareketKonumu b) {
    // The earlier position goes first, so a pair looks the same whichever side was compared first;
    // the final sort relies on this.
    if (b < a) std::swap(a, b);
    return {tur, std::string(kural), guclu, a, b};
}

// The return value means "stop the scan", not "matched". A match is seen only in durum.eslesmeler.
bool cift_karsilastir(TaramaDurumu& durum, std::size_t a, std::size_t b) {
    if (durum.karsilastirma >= TaramaSiniri::karsilastirma_butcesi) {
        durum.sinira_ulasti = true;
        return true;
    }
    ++durum.karsilastirma;
    const auto& ha = durum.hareketler[a];
    const auto& hb = durum.hareketler[b];
    if (ha.hesap_anahtari.empty() || hb.hesap_anahtari.empty() || !ha.gun || !hb.gun) return false;
    auto e = eslesme(ha, hb);
    if (!e) return false;
    // Tested only once a further match is found, so a list that is exactly full does not by itself
    // set the flag.
    if (durum.eslesmeler.size() >= TaramaSiniri::sonuc_siniri) {
        durum.sinira_ulasti = true;
        return true;
    }
    durum.eslesmeler.push_back(std::move(*e));
    return false;
}

TaramaDurumu tara(const std::vector<EkstreOzeti>& ekstreler) {
    TaramaDurumu d;
    hareketleri_kur(d, ekstreler);
    ciftleri_karsilastir(d);
    belirsizleri_isaretle(d);
    // Pairing found the matches in order of amount; this puts them back in the order of the input
    // statements.
    std::stable_sort(d.eslesmeler.begin(), d.eslesmeler.end(), [](const auto& a, const auto& b) {
        return std::tie(a.ilk, a.ikinci) < std::tie(b.ilk, b.ikinci);
    });
    return d;
}

}  // namespace tolva::banka::mukerrer
