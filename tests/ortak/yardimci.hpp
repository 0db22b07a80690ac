#pragma once
// Small helpers that many tests need: an environment variable set for one scope, the rows of
// a query as texts, a file written whole, and a wait for a condition.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::test {

// Sets (or, with none, unsets) one environment variable for the length of a scope and puts
// back what was there before, so that no later test of the same process sees it.
class OrtamDegiskeni {
public:
    OrtamDegiskeni(const char* ad, std::optional<std::string> deger) : ad_(ad) {
        if (const char* e = std::getenv(ad)) eski_ = e;
        if (deger) ::setenv(ad, deger->c_str(), 1);
        else ::unsetenv(ad);
    }
    // Null unsets, as none does.
    OrtamDegiskeni(const char* ad, const char* deger)
        : OrtamDegiskeni(ad, deger ? std::optional<std::string>(deger) : std::nullopt) {}
    ~OrtamDegiskeni() {
        if (eski_) ::setenv(ad_, eski_->c_str(), 1);
        else ::unsetenv(ad_);
    }
    OrtamDegiskeni(const OrtamDegiskeni&) = delete;
    OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;

private:
    const char* ad_;
    std::optional<std::string> eski_;
};

// A clock whose wall time stands still (the monotonic clock runs), for zaman::saat_degistir.
class SabitSaat : public zaman::Saat {
public:
    explicit SabitSaat(zaman::SistemAni an) : an_(an) {}
    zaman::SistemAni simdi() const override { return an_; }
    std::chrono::steady_clock::time_point tekduze() const override { return std::chrono::steady_clock::now(); }

private:
    zaman::SistemAni an_;
};

// Every row of `sql` (no parameters), its columns as text joined by "|". Throws when the
// statement cannot be prepared or a step fails.
inline std::vector<std::string> sorgu_satirlari(db::Baglanti& b, std::string_view sql) {
    auto k = b.hazirla(sql);
    if (!k) throw std::runtime_error(std::string(sql) + ": " + k.hata());
    std::vector<std::string> satirlar;
    for (;;) {
        auto adim = k->adim();
        if (!adim) throw std::runtime_error(std::string(sql) + ": " + adim.hata());
        if (!*adim) break;
        std::string satir;
        for (int i = 0; i < k->kolon_sayisi(); ++i) satir += (i ? "|" : "") + k->metin(i);
        satirlar.push_back(std::move(satir));
    }
    return satirlar;
}

// The rows of `sql` (as sorgu_satirlari gives them) joined by line ends.
inline std::string sorgu_metni(db::Baglanti& b, std::string_view sql) {
    std::string metin;
    for (const auto& satir : sorgu_satirlari(b, sql)) {
        if (!metin.empty()) metin += "\n";
        metin += satir;
    }
    return metin;
}

// Writes a file whole, making its folder first.
inline void dosya_yaz(const std::filesystem::path& yol, std::string_view icerik) {
    if (yol.has_parent_path()) std::filesystem::create_directories(yol.parent_path());
    std::ofstream(yol, std::ios::binary) << icerik;
}

// Waits up to a minute for the condition, without judging how long it took.
inline bool kosul_bekle(const std::function<bool()>& kosul) {
    for (int i = 0; i < 6000 && !kosul(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kosul();
}

}  // namespace tolva::test
