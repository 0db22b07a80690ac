/*
 * Joins the subsystems' route lists into one table and finds the route for a method and path.
 * rota_tablosu() marks the read-only routes, and the Yonlendirici constructor wraps the handlers
 * of those and groups the table by pattern, as indexes into rotalar_. bul() chooses a pattern
 * first and looks at the method only afterwards, which is how it tells a 405 from a 404. A match
 * points into the router's own table, so it must not outlive the router.
 */
#include "kabuk/yonlendirici.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "bakim/bakim_rotalari.hpp"
#include "belge_isle/belge_isle_rotalari.hpp"
#include "bordro/bordro_rotalari.hpp"
#include "cerceve/okuma_havuzu.hpp"
#include "entegrasyon/entegrasyon_rotalari.hpp"
#include "kabuk/kabuk_rotalari.hpp"
#include "kontrol/kontrol_rotalari.hpp"
#include "muhasebe/muhasebe_rotalari.hpp"
#include "onay/onay_rotalari.hpp"
#include "zirve/zirve_rotalari.hpp"

namespace tolva::ajan {

namespace {

// The routes that only read the store (the lists, a document's status, items, plan and
// history, the agent's status). They run side by side on read-only connections instead of
// queueing for the writer; a write from one of them would fail.
constexpr std::pair<std::string_view, std::string_view> kSaltOkunurRotalar[] = {
    {"GET", "/api/durum"},
    {"GET", "/api/gunluk"},
    {"GET", "/api/firma"},
    {"GET", "/api/belgeler"},
    {"GET", "/api/belgeler/degerler"},
    {"GET", "/api/belge/{id}"},
    {"GET", "/api/belge/{id}/kalemler"},
    {"GET", "/api/belge/{id}/plan"},
    {"GET", "/api/belge/{id}/gecmis"},
    {"GET", "/api/kalemler"},
    {"GET", "/api/bekleyen-kalemler"},
};

}  // namespace

std::vector<Rota> rota_tablosu() {
    // One entry per method and path; the routes of one path stay in one list, in the order
    // that the Allow header of a 405 names them.
    std::vector<Rota> tablo;
    for (auto&& parca : {kabuk_rotalari(), belge_isle_rotalari(), muhasebe_rotalari(), onay_rotalari(),
                         bordro_rotalari(), kontrol_rotalari(), entegrasyon_rotalari(), zirve_rotalari(), bakim_rotalari()})
        tablo.insert(tablo.end(), parca.begin(), parca.end());
    // Method and pattern must equal a list entry character for character, parameter name included.
    // Renaming {id} in a route without changing the list drops the mark, and with it the read-only
    // connection.
    for (auto& r : tablo)
        r.salt_okunur = std::any_of(std::begin(kSaltOkunurRotalar), std::end(kSaltOkunurRotalar),
                                    [&](const auto& s) { return s.first == r.yontem && s.second == r.yol; });
    return tablo;
}

namespace {

// Keeps empty segments: "/a/b" gives "a" and "b", "/a/" gives "a" and "", and "/" gives one "".
// The extra segment is what stops a trailing slash from matching. A path without a leading slash
// gives no segments at all.
std::vector<std::string> bol(std::string_view yol) {
    std::vector<std::string> parcalar;
    if (yol.empty() || yol.front() != '/') return parcalar;
    yol.remove_prefix(1);
    while (true) {
        auto n = yol.find('/');
        parcalar.emplace_back(yol.substr(0, n));
        if (n == std::string_view::npos) break;
        yol.remove_prefix(n + 1);
    }
    return parcalar;
}

bool parametre_mi(const std::string& p) { return p.size() > 2 && p.front() == '{' && p.back() == '}'; }

}  // namespace

Yonlendirici::Yonlendirici(std::vector<Rota> rotalar, AjanDurumu durum)
    : rotalar_(std::move(rotalar)), durum_(std::move(durum)) {
    for (auto& r : rotalar_)
        if (r.salt_okunur) r.isleyici = salt_okunur_isleyici(std::move(r.isleyici));
    for (std::size_t i = 0; i < rotalar_.size(); ++i) {
        auto it = std::find_if(yollar_.begin(), yollar_.end(),
                               [&](const YolKaydi& k) { return k.kalip == rotalar_[i].yol; });
        if (it == yollar_.end()) {
            yollar_.push_back({rotalar_[i].yol, rotalar_[i].yol == "/" ? std::vector<std::string>{""}
                                                                       : bol(rotalar_[i].yol),
                               {}});
            it = yollar_.end() - 1;
        }
        it->rotalar.push_back(i);
    }
}

// The method plays no part in choosing the pattern. With GET /x/y and POST /x/{a} registered, a
// POST to /x/y settles on /x/y and ends as YontemYok; it does not fall back to the parameter
// route.
RotaEslesmesi Yonlendirici::bul(std::string_view yontem, std::string_view yol) const {
    auto parcalar = bol(yol);
    const YolKaydi* en_iyi = nullptr;
    for (const auto& k : yollar_) {
        if (k.parcalar.size() != parcalar.size()) continue;
        bool uyar = true;
        for (std::size_t i = 0; uyar && i < parcalar.size(); ++i)
            uyar = parametre_mi(k.parcalar[i]) ? !parcalar[i].empty() : k.parcalar[i] == parcalar[i];
        if (!uyar) continue;
        if (!en_iyi) {
            en_iyi = &k;
            continue;
        }
        // A fixed segment wins over a parameter at the first position where the two differ.
        for (std::size_t i = 0; i < parcalar.size(); ++i) {
            // For /a/b/c, "/a/b/{y}" beats "/a/{x}/c" because they first differ at the second
            // segment, where the former is fixed. If the two never differ in this way, the pattern
            // registered earlier stays.
            bool yeni_sabit = !parametre_mi(k.parcalar[i]), eski_sabit = !parametre_mi(en_iyi->parcalar[i]);
            if (yeni_sabit != eski_sabit) {
                if (yeni_sabit) en_iyi = &k;
                break;
            }
        }
    }
    RotaEslesmesi e;
    if (!en_iyi) return e;

    std::string_view aranan = yontem == "HEAD" ? std::string_view("GET") : yontem;
    for (auto i : en_iyi->rotalar) {
        if (rotalar_[i].yontem != aranan) continue;
        e.tur = RotaEslesmesi::Tur::Bulundu;
        e.rota = &rotalar_[i];
        for (std::size_t j = 0; j < parcalar.size(); ++j) {
            if (!parametre_mi(en_iyi->parcalar[j])) continue;
            e.ham_parametreler.push_back(parcalar[j]);
            // Names and raw values are pushed in pairs, so the same index in both lists belongs
            // together. Dropping the braces turns "{id}", four characters, into the two from
            // position 1: "id".
            e.parametre_adlari.push_back(en_iyi->parcalar[j].substr(1, en_iyi->parcalar[j].size() - 2));
        }
        return e;
    }
    e.tur = RotaEslesmesi::Tur::YontemYok;
    for (auto i : en_iyi->rotalar) {
        if (!e.izinli.empty()) e.izinli += ',';
        // Routes registered as GET and then POST give "GET,HEAD,POST".
        e.izinli += rotalar_[i].yontem;
        if (rotalar_[i].yontem == "GET") e.izinli += ",HEAD";
    }
    return e;
}

std::shared_ptr<const Yonlendirici> yonlendirici_kur(const AjanDurumu& durum) {
    return std::make_shared<const Yonlendirici>(rota_tablosu(), durum);
}

}  // namespace tolva::ajan
