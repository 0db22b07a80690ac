#pragma once
// What the OCR tests share: an environment variable for one scope, a private folder, the
// committed images, a PNG that only declares its size, and small fake programs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tolva/ocr/ocr.hpp"

namespace tolva::ocr::test {

namespace fs = std::filesystem;

// Sets (none: unsets) a variable for the length of a scope, then puts back what was there.
class Ortam {
public:
    Ortam(const char* ad, std::optional<std::string> deger) : ad_(ad) {
        if (const char* e = std::getenv(ad)) eski_ = e;
        if (deger) ::setenv(ad, deger->c_str(), 1);
        else ::unsetenv(ad);
    }
    ~Ortam() {
        if (eski_) ::setenv(ad_, eski_->c_str(), 1);
        else ::unsetenv(ad_);
    }
    Ortam(const Ortam&) = delete;
    Ortam& operator=(const Ortam&) = delete;

private:
    const char* ad_;
    std::optional<std::string> eski_;
};

// A folder of the test's own, removed with its contents.
class Klasor {
public:
    Klasor() {
        std::string sablon = (fs::temp_directory_path() / "ocr-test-XXXXXX").string();
        if (!::mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
        yol_ = sablon;
    }
    ~Klasor() {
        std::error_code e;
        fs::remove_all(yol_, e);
    }
    const fs::path& yol() const { return yol_; }
    fs::path operator/(const fs::path& p) const { return yol_ / p; }

private:
    fs::path yol_;
};

inline fs::path veri(const char* ad) { return fs::path(TOLVA_TEST_VERI) / ad; }

inline void dosya_yaz(const fs::path& yol, const std::string& icerik, bool calistirilabilir = false) {
    fs::create_directories(yol.parent_path());
    std::ofstream(yol, std::ios::binary) << icerik;
    if (calistirilabilir) fs::permissions(yol, fs::perms::owner_all);
}

inline std::uint32_t crc32(const std::string& s) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// A PNG whose header declares w × h grey pixels, followed by a few bytes of image data.
inline std::string png_basligi(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto parca = [&](std::string& s, const char* tur, const std::string& veri) {
        be32(s, static_cast<std::uint32_t>(veri.size()));
        std::string govde = std::string(tur, 4) + veri;
        s += govde;
        be32(s, crc32(govde));
    };
    std::string s = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    parca(s, "IHDR", ihdr);
    parca(s, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    parca(s, "IEND", "");
    return s;
}

// Whether a process still runs (a zombie waiting for its parent does not count).
inline bool calisiyor_mu(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string satir;
    if (!std::getline(f, satir)) return false;
    auto kapa = satir.rfind(')');
    return kapa != std::string::npos && satir.size() > kapa + 2 && satir[kapa + 2] != 'Z';
}

inline long pid_oku(const fs::path& dosya) {
    std::ifstream f(dosya);
    long pid = 0;
    f >> pid;
    return pid;
}

// A fake engine hung until the 1-second limit: the call fails with the time-out text and the
// grandchild the fake started (its pid in `pid_dosyasi`) no longer runs.
inline void sure_asimi_denetle(const Sonuc<OcrSonucu, OcrHatasi>& s, const fs::path& pid_dosyasi) {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().metin(), "OCR motoru hata verdi: OCR 1 saniyede bitmedi");
    long torun = pid_oku(pid_dosyasi);
    ASSERT_GT(torun, 0);
    // The kill has been sent; on a busy machine the grandchild may take a moment to go.
    for (int i = 0; i < 500 && calisiyor_mu(torun); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(calisiyor_mu(torun));
}

// The engine's program could not be started.
inline void baslatilamadi_denetle(const Sonuc<OcrSonucu, OcrHatasi>& s) {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().tur, OcrHatasi::Tur::Motor);
    EXPECT_NE(s.hata().ayrinti.find("başlatılamadı"), std::string::npos) << s.hata().metin();
}

// Tesseract's worker threads are kept to one so that parallel tests do not crowd the machine.
inline void tek_is_parcacigi() { ::setenv("OMP_THREAD_LIMIT", "1", 1); }

}  // namespace tolva::ocr::test
