#pragma once
// An agent state on a real store in a fresh temporary folder, for calling handlers directly,
// and a clock that tests move by hand.
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "db/db.hpp"
#include "ortak/gecici_klasor.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::test {

class GeciciAjan {
public:
    GeciciAjan() : klasor(gecici_.yol()) {
        durum.db_yolu = klasor / "ajan.db";
        auto b = db::ac(durum.db_yolu);
        if (!b) throw std::runtime_error(b.hata());
        durum.db = std::make_shared<ajan::Kilitli<db::Baglanti>>(std::move(b).deger());
    }
    GeciciAjan(const GeciciAjan&) = delete;
    GeciciAjan& operator=(const GeciciAjan&) = delete;

    // Runs SQL on the shared connection; throws on failure.
    void sql(const std::string& metin) {
        auto b = durum.db->kilitle();
        if (auto s = (*b)->calistir(metin); !s) throw std::runtime_error(metin + ": " + s.hata());
    }

private:
    GeciciKlasor gecici_;

public:
    const std::filesystem::path klasor;
    ajan::AjanDurumu durum;
};

inline ajan::Istek istek(std::string yontem, std::string govde = {}, std::vector<std::string> parametreler = {}) {
    ajan::Istek i;
    i.yontem = std::move(yontem);
    i.govde = std::move(govde);
    i.parametreler = std::move(parametreler);
    i.basliklar.push_back({"content-type", "application/json"});
    i.es_adresi = "127.0.0.1";
    i.es_yerel = true;
    return i;
}

inline nlohmann::json govde(const ajan::Yanit& y) { return nlohmann::json::parse(y.govde); }

// A wall clock that stands still until moved.
class ElSaati : public zaman::Saat {
public:
    explicit ElSaati(zaman::SistemAni an) : an_(an) {}
    zaman::SistemAni simdi() const override { return an_; }
    std::chrono::steady_clock::time_point tekduze() const override { return {}; }
    void ilerlet(std::chrono::nanoseconds d) { an_ += std::chrono::duration_cast<zaman::SistemAni::duration>(d); }

private:
    zaman::SistemAni an_;
};

// Installs an ElSaati for the scope of a test.
class SaatKur {
public:
    explicit SaatKur(zaman::SistemAni an) : saat_(std::make_shared<ElSaati>(an)) { zaman::saat_degistir(saat_); }
    ~SaatKur() { zaman::saat_degistir(nullptr); }
    ElSaati& operator*() { return *saat_; }
    ElSaati* operator->() { return saat_.get(); }

private:
    std::shared_ptr<ElSaati> saat_;
};

// 2024-03-05T08:15:02.045Z
inline zaman::SistemAni ornek_an() {
    using namespace std::chrono;
    return sys_days{year{2024} / 3 / 5} + hours{8} + minutes{15} + seconds{2} + milliseconds{45};
}

}  // namespace tolva::test
