#pragma once
// The connector interface, kept static: a connector type B offers
//   EntegratorSonucu<std::string> oturum_ac();
//   EntegratorSonucu<FaturaSayfasi> sayfa_getir(std::uint32_t sayfa, FaturaYonu, bas, bit);
//   EntegratorSonucu<std::string> indir(const std::string& oturum, std::string_view ettn, FaturaYonu);
//   OturumOnbellegi& onbellek();
// and the operations below drive it the same way for every provider. A connector lives for one
// fetch run; its session is never reused across runs.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/eentegrator/http.hpp"
#include "tolva/eentegrator/tipler.hpp"

namespace tolva::eentegrator::baglayici {

// The cached session text (an access token or a session id) behind its own lock.
class OturumOnbellegi {
public:
    std::optional<std::string> oku() const {
        std::lock_guard<std::mutex> k(m_);
        return deger_;
    }
    void yaz(std::string s) {
        std::lock_guard<std::mutex> k(m_);
        deger_ = std::move(s);
    }
    void sil() {
        std::lock_guard<std::mutex> k(m_);
        deger_.reset();
    }

private:
    mutable std::mutex m_;
    std::optional<std::string> deger_;
};

// The cached session, or a new log-in that is then cached.
template <class B>
EntegratorSonucu<std::string> oturum_al(B& b) {
    if (auto s = b.onbellek().oku()) return *s;
    auto yeni = b.oturum_ac();
    if (yeni) b.onbellek().yaz(*yeni);
    return yeni;
}

// Runs `cagri(oturum)` with the cached or a new session; an expired session is replaced once
// and the call made again, that second result being final.
template <class B, class F>
auto oturumla(B& b, F&& cagri) -> decltype(cagri(std::string())) {
    auto oturum = oturum_al(b);
    if (!oturum) return hata(std::move(oturum).hata());
    auto sonuc = cagri(*oturum);
    if (sonuc || sonuc.hata().tur != HataTuru::OturumSuresiDoldu) return sonuc;
    b.onbellek().sil();
    oturum = oturum_al(b);
    if (!oturum) return hata(std::move(oturum).hata());
    return cagri(*oturum);
}

inline EntegratorHatasi sifirinci_sayfa() { return EntegratorHatasi::yap(HataTuru::GecersizGirdi, "sayfa 1'den başlar"); }

// One page with session handling through the connector's `sayfa(oturum, ...)`.
template <class B>
EntegratorSonucu<FaturaSayfasi> sayfa_getir(B& b, std::uint32_t sayfa, FaturaYonu yon, const EntegratorTarihi& bas,
                                            const EntegratorTarihi& bit) {
    if (sayfa == 0) return hata(sifirinci_sayfa());
    return oturumla(b, [&](const std::string& o) { return b.sayfa(o, sayfa, yon, bas, bit); });
}

// Keeps the first summary of each ETTN (trimmed, lower-cased), order unchanged.
std::vector<FaturaOzeti> tekillestir(std::vector<FaturaOzeti> ozetler);

// Every page up to the limit (0 taken as 1, at most 500), de-duplicated.
template <class B>
EntegratorSonucu<std::vector<FaturaOzeti>> faturalari_listele(B& b, FaturaYonu yon, const EntegratorTarihi& bas,
                                                              const EntegratorTarihi& bit, std::uint32_t sayfa_siniri) {
    const std::uint32_t sinir = sayfa_siniri == 0 ? 1 : std::min<std::uint32_t>(sayfa_siniri, 500);
    std::vector<FaturaOzeti> liste;
    for (std::uint32_t sayfa = 1;; ++sayfa) {
        auto s = b.sayfa_getir(sayfa, yon, bas, bit);
        if (!s) return hata(std::move(s).hata());
        const bool bos = s->ozetler.empty();
        for (auto& o : s->ozetler) liste.push_back(std::move(o));
        if (!s->devami_var) return tekillestir(std::move(liste));
        if (bos) return hata(EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "sayfa boş ama devam bildiriyor"));
        if (sayfa >= sinir) return hata(EntegratorHatasi::sayfa_siniri(sinir));
    }
}

// One download with session handling.
template <class B>
EntegratorSonucu<std::string> belge_indir_oturumla(B& b, std::string_view ettn, FaturaYonu yon) {
    return oturumla(b, [&](const std::string& o) { return b.indir(o, ettn, yon); });
}

}  // namespace tolva::eentegrator::baglayici
