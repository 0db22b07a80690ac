/*
 * Checks OCR through Windows PowerShell on a machine without it. One test reads the embedded
 * script as bytes and looks for the strings its contract needs; the others put a shell script
 * named powershell first on PATH and run the agent's real process code against it. Environment
 * variables steer each run: SAHTE_MOD picks a failure or odd reply, and TOLVA_OCR_KONUM picks a
 * JSON line with word positions or plain text. Several tests end by checking that the temporary
 * folder is empty again.
 */
#include "tolva/ocr/windows_ocr.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ocr_test_ortak.hpp"

namespace fs = std::filesystem;
using namespace tolva::ocr;
using namespace tolva::ocr::test;

namespace {

TEST(WindowsBetigi, AsciiCrLfVeSozlesme) {
    std::string_view b = windows_ocr_betigi();
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The cast matters where char is signed: byte 0xC3 would be -61 there and pass as below
        // 0x80.
        ASSERT_LT(static_cast<unsigned char>(b[i]), 0x80) << "ASCII dışı bayt, konum " << i;
        if (b[i] == '\n') {
            ASSERT_TRUE(i > 0 && b[i - 1] == '\r') << "CR'siz satır sonu, konum " << i;
        }
        if (b[i] == '\r') {
            ASSERT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << "yalnız CR, konum " << i;
        }
    }
    EXPECT_TRUE(b.ends_with("\r\n"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The fake also looks for the parameter within the script's first 60 bytes, so the line has to
    // stay on top.
    EXPECT_EQ(b.rfind("param([Parameter(Mandatory = $true)][string]$Yol)\r\n", 0), 0u);
    // These are matched as text only; nothing here runs the script. The keys m and y2 are also the
    // ones the fake's JSON uses.
    for (const char* parca : {"System.Runtime.WindowsRuntime", "'AsTask'", "IAsyncOperation`1",
                              "TryCreateFromUserProfileLanguages()", "'MOTOR_YOK'", "exit 3",
                              "$env:TOLVA_OCR_KONUM -eq '1'", "ConvertTo-Json -Compress -Depth 4", "satir =",
                              "kelimeler =", "m = ", "y2 = ", "[math]::Round($k.Width, 1)", "'[\\x00-\\x1F]'"})
        EXPECT_NE(b.find(parca), std::string_view::npos) << parca;
}

// A stand-in for Windows PowerShell that speaks the script's output contract. It refuses any
// other command line, and acts on SAHTE_MOD.
const char* sahte_powershell = R"SH(#!/bin/sh
if [ $# -ne 7 ] || [ "$1" != -NoProfile ] || [ "$2" != -ExecutionPolicy ] || [ "$3" != Bypass ] ||
   [ "$4" != -File ] || [ "$6" != -Yol ]; then
  echo "beklenmeyen komut: $*" >&2; exit 9
fi
head -c 60 "$5" | grep -q 'string\]\$Yol' || { echo "betik yok: $5" >&2; exit 9; }
case "$SAHTE_MOD" in
  motor_yok) printf 'C:\\betik.ps1 : MOTOR_YOK\r\n    + CategoryInfo : NotSpecified\r\n' >&2; exit 3 ;;
  asili) sleep 30 & echo $! > "$SAHTE_PID"; wait; exit 0 ;;
  kisa) echo "a1 b2"; exit 0 ;;
  bos) exit 0 ;;
  cikis) printf 'FİŞ NO: 0047\r\nTOPLAM *333,15\r\n'; exit 5 ;;
esac
if [ "$TOLVA_OCR_KONUM" = 1 ]; then
  printf '{"satir":"TOPLAM *333,15","kelimeler":[{"m":"TOPLAM","x":24.0,"y":470.0,"g":66.0,"y2":16.0},{"m":"*333,15","x":250.0,"y":470.0,"g":77.0,"y2":16.0}]}\r\n'
else
  printf 'FİŞ NO: 0047\r\nTOPLAM *333,15\r\n%s\r\n' "$7"
fi
)SH";

class SahtePowershell : public ::testing::Test {
protected:
    void SetUp() override { dosya_yaz(k / "bin" / "powershell", sahte_powershell, true); }
    bool gecici_bos() const { return fs::is_empty(tmp.yol()); }

    // Declared before the variables below, whose initialisers read these paths. The fake and its
    // pid file live in k, so tmp holds only what a run leaves behind.
    Klasor k, tmp;
    Ortam tmpdir{"TMPDIR", tmp.yol().string()};
    // The old PATH stays at the end because the fake itself needs head, grep and sleep.
    Ortam yol{"PATH", (k / "bin").string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    Ortam motor{"TOLVA_OCR_MOTOR", "windows"};
    // A 1 inherited from the shell running the tests would switch the fake to JSON and break the
    // plain-text cases.
    Ortam konum{"TOLVA_OCR_KONUM", std::nullopt};
    Ortam sn{"TOLVA_OCR_SN", std::nullopt};
    Ortam mod{"SAHTE_MOD", std::nullopt};
    Ortam pid{"SAHTE_PID", (k / "pid").string()};
};

TEST_F(SahtePowershell, MetinKipi) {
    // The path travels as one argument, spaces and all, and is not touched by the agent.
    const fs::path goruntu = k / "fiş görüntüsü 1.jpg";
    dosya_yaz(goruntu, "Windows açar; ajan dokunmaz");
    auto s = goruntu_oku(goruntu);
    ASSERT_TRUE(s) << s.hata().metin();
    EXPECT_EQ(s->motor, "windows-ocr");
    // The fake prints its seventh argument last, which shows the path arrived whole. The final
    // CRLF is trimmed, the inner ones stay.
    EXPECT_EQ(s->metin, "FİŞ NO: 0047\r\nTOPLAM *333,15\r\n" + goruntu.string());
    EXPECT_EQ(s->guven, metin_guveni(s->metin));
    EXPECT_TRUE(gecici_bos());
}

TEST_F(SahtePowershell, KonumKipiTekNesne) {
    auto betik = k / "windows-ocr.ps1";
    // The fake exits with 9 unless the file it is given starts like the real script.
    dosya_yaz(betik, std::string(windows_ocr_betigi()));
    auto metin = powershell_calistir(betik, k / "fis.png", true, 120);
    ASSERT_TRUE(metin) << metin.hata().metin();
    auto j = nlohmann::json::parse(*metin);
    ASSERT_TRUE(j.is_object()) << *metin;  // one line: an object, not an array of one
    EXPECT_EQ(j["satir"], "TOPLAM *333,15");
    ASSERT_EQ(j["kelimeler"].size(), 2u);
    EXPECT_EQ(j["kelimeler"][1]["m"], "*333,15");
    EXPECT_EQ(j["kelimeler"][1]["y2"], 16.0);

    // Without the flag the child inherits the agent's own variable.
    EXPECT_EQ(powershell_calistir(betik, k / "fis.png", false, 120)->rfind("FİŞ NO", 0), 0u);
    Ortam ajan("TOLVA_OCR_KONUM", "1");
    EXPECT_EQ(powershell_calistir(betik, k / "fis.png", false, 120)->front(), '{');
    auto s = windows_ocr_oku(k / "fis.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->metin.front(), '{');
}

TEST_F(SahtePowershell, Hatalar) {
    struct Durum { const char* mod; OcrHatasi beklenen; };
    // Empty output is an engine error carrying the standard error text, even with exit code 0,
    // while output too poor to be a text, such as "a1 b2", is reported as no text.
    const Durum durumlar[] = {
        {"motor_yok", OcrHatasi::motor("C:\\betik.ps1 : MOTOR_YOK\r\n    + CategoryInfo : NotSpecified")},
        {"kisa", OcrHatasi::metin_yok()},
        {"bos", OcrHatasi::motor("")},
    };
    for (const auto& d : durumlar) {
        Ortam m("SAHTE_MOD", d.mod);
        auto s = goruntu_oku(k / "fis.png");
        ASSERT_FALSE(s) << d.mod;
        EXPECT_EQ(s.hata(), d.beklenen) << d.mod << ": " << s.hata().metin();
        EXPECT_TRUE(gecici_bos()) << d.mod;
    }
    {
        // Text on standard output counts whatever the exit code.
        Ortam m("SAHTE_MOD", "cikis");
        auto s = goruntu_oku(k / "fis.png");
        ASSERT_TRUE(s) << s.hata().metin();
        EXPECT_EQ(s->metin, "FİŞ NO: 0047\r\nTOPLAM *333,15");
    }
    {
        // This folder is not created, so the lookup of powershell finds nothing and the start
        // itself fails.
        Ortam p("PATH", (k / "bos").string());
        baslatilamadi_denetle(goruntu_oku(k / "fis.png"));
    }
    EXPECT_TRUE(gecici_bos());
}

TEST_F(SahtePowershell, SureAsimindaCocukKalmaz) {
    Ortam m("SAHTE_MOD", "asili");
    Ortam s1("TOLVA_OCR_SN", "1");
    // The pid file names the background sleep, not the shell that waits for it, so killing the
    // shell alone would leave that process running.
    sure_asimi_denetle(goruntu_oku(k / "fis.png"), k / "pid");
    EXPECT_TRUE(gecici_bos());
}

}  // namespace
