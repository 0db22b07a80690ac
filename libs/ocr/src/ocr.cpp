/*
 * Turns an image file into text with a confidence figure, through tesseract as a child process or
 * through the Windows engine. goruntu_oku takes a budget share and picks the engine; on the
 * tesseract path the image is decoded to grey, written as a PNG into a temporary folder, and given
 * to a child whose output files are read back. The search for the program, its language data and
 * the numeric settings reads environment variables at the time of the call, with defaults behind
 * them. Failures travel back as OcrHatasi values, and the folder counter is the only state kept
 * between calls.
 */
#include "tolva/ocr/ocr.hpp"

#include "tolva/ocr/butce.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/windows_ocr.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "ic.hpp"

namespace fs = std::filesystem;

namespace tolva::ocr {

namespace {

using Saat = std::chrono::steady_clock;

// Keeps two folder names apart even when the same process asks twice within one clock reading.
std::atomic<std::uint64_t> klasor_sayaci{0};

// Raw operating-system values (TESSDATA_PREFIX, LOCALAPPDATA, PATH).
std::optional<std::string> ham_ortam(const char* ad) {
    const char* d = std::getenv(ad);
    if (!d) return std::nullopt;
    return std::string(d);
}

// The error_code overload does not throw, so a path that is missing or cannot be examined just
// counts as no file.
bool dosya_mi(const fs::path& p) {
    std::error_code e;
    return fs::is_regular_file(p, e);
}

bool klasor_mu(const fs::path& p) {
    std::error_code e;
    return fs::is_directory(p, e);
}

// An unsigned decimal with one optional leading "+"; none for anything else or overflow.
template <class T>
std::optional<T> isaretsiz_oku(std::string_view s) {
    // from_chars accepts no plus sign itself. Just one is removed, so "+5" gives 5 while "++5" and
    // a lone "+" give none.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T deger{};
    auto [son, hata_kodu] = std::from_chars(s.data(), s.data() + s.size(), deger);
    // The whole text must be used up: "12a" stops at the letter and gives none, and "300" read as
    // a std::uint8_t fails with the range error.
    if (hata_kodu != std::errc{} || son != s.data() + s.size()) return std::nullopt;
    return deger;
}

#ifdef _WIN32
constexpr char yol_ayirici = ';';
#else
constexpr char yol_ayirici = ':';
#endif

Sonuc<OcrSonucu, OcrHatasi> tesseract_ile_oku(const fs::path& goruntu) {
    auto calistirilabilir = tesseract_bul();
    if (!calistirilabilir) return hata(OcrHatasi::motor_yok());

    auto ilk = gecici_klasor_ac("ocr-motor");
    if (!ilk) return hata(std::move(ilk).hata());
    // Owns the folder from here on, so each later return, failures included, removes it together
    // with the prepared image.
    GeciciKlasor motor_klasoru(*ilk);

    auto gri = goruntu_coz(goruntu);
    if (!gri) return hata(std::move(gri).hata());
    const fs::path hazir = motor_klasoru.yol() / "on-isleme.png";
    if (auto y = png_yaz(*gri, hazir); !y) return hata(std::move(y).hata());
    gri->p = {};

    // The clock starts after decoding and PNG writing, so sure_ms covers the engine run and the
    // reading of its files but not the preparation.
    const auto baslangic = Saat::now();
    std::vector<OcrSozcugu> sozcukler;
    auto metin = ic::tesseract_metni(*calistirilabilir, hazir, ocr_dili(), psm_degeri(), &sozcukler);
    if (!metin) return hata(std::move(metin).hata());
    OcrSonucu s;
    s.sozcukler = std::move(sozcukler);
    // The score has to be taken before the next line moves the text away.
    s.guven = metin_guveni(*metin);
    s.metin = std::move(*metin);
    s.motor = calistirilabilir->string();
    s.sure_ms = ic::gecen_ms(baslangic);
    return s;
}

}  // namespace

namespace ic {

std::optional<fs::path> yolda_bul(std::string_view ad) {
    auto yol = ham_ortam("PATH");
    if (!yol) return std::nullopt;
    std::string_view kalan = *yol;
    while (true) {
        auto ayrac = kalan.find(yol_ayirici);
        // With no separator left, ayrac is npos and substr takes the whole rest, so the last
        // folder is still tried before the loop ends.
        std::string_view klasor = kalan.substr(0, ayrac);
        // An empty entry joined with the name would give a bare relative path, which means the
        // working folder.
        if (!klasor.empty()) {
            fs::path aday = fs::path(klasor) / ad;
            if (dosya_mi(aday)) return aday;
        }
        if (ayrac == std::string_view::npos) return std::nullopt;
        kalan.remove_prefix(ayrac + 1);
    }
}

Sonuc<std::string, OcrHatasi> tesseract_metni(const fs::path& calistirilabilir, const fs::path& hazir,
                                              const std::string& dil, std::uint8_t psm,
                                              std::vector<OcrSozcugu>* sozcukler) {
    auto acilan = gecici_klasor_ac("ocr-motor-metin");
    if (!acilan) return hata(std::move(acilan).hata());
    GeciciKlasor metin_klasoru(*acilan);
    // Tesseract adds the extension to this base name itself, which is why the names read back
    // below end in .txt and .tsv.
    const fs::path cikti_tabani = metin_klasoru.yol() / "tesseract-cikti";

    surec::Istek komut = tessdata_bul(calistirilabilir);
    komut.argumanlar = {hazir.string(), cikti_tabani.string(), "-l", dil, "--psm", std::to_string(psm)};
    // Text and word table from one recognition; set as variables, so that no configuration
    // file of the language data is needed.
    if (sozcukler)
        komut.argumanlar.insert(komut.argumanlar.end(),
                                {"-c", "tessedit_create_txt=1", "-c", "tessedit_create_tsv=1"});
    // Only exit code 0 gets past this line, so output left by a failed run is not read.
    if (auto r = sureci_calistir(std::move(komut), zaman_asimi_sn()); !r) return hata(std::move(r).hata());

    // Reads one output file whole, in binary mode so that no line ending is changed; `ne` is the
    // noun used in the error message.
    auto oku = [&](const char* ad, const char* ne) -> Sonuc<std::string, OcrHatasi> {
        std::ifstream f(metin_klasoru.yol() / ad, std::ios::binary);
        if (!f) return hata(OcrHatasi::motor(fmt::format("{} okunamadı: {}", ne, std::strerror(errno))));
        std::string bayt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (f.bad()) return hata(OcrHatasi::motor(fmt::format("{} okunamadı: {}", ne, std::strerror(errno))));
        return bayt;
    };
    auto bayt = oku("tesseract-cikti.txt", "metin");
    if (!bayt) return hata(std::move(bayt).hata());
    std::string metin = temiz_kirp(*bayt);
    // Counting letters and digits instead of bytes makes a page of stray marks count as no text.
    // The test comes before the table is read, so `sozcukler` is untouched on this error.
    if (harf_rakam_sayisi(metin) < 8) return hata(OcrHatasi::metin_yok());
    if (sozcukler) {
        auto tsv = oku("tesseract-cikti.tsv", "sözcük tablosu");
        if (!tsv) return hata(std::move(tsv).hata());
        *sozcukler = tsv_sozcukleri(*tsv);
    }
    return metin;
}

}  // namespace ic

std::string ocr_hatasi_yaz(const OcrHatasi& h) {
    switch (h.tur) {
        case OcrHatasi::Tur::Bicim: return "görüntü biçimi: " + h.ayrinti;
        case OcrHatasi::Tur::MotorYok: return "OCR motoru bulunamadı (tesseract)";
        case OcrHatasi::Tur::Motor: return "OCR motoru hata verdi: " + h.ayrinti;
        case OcrHatasi::Tur::MetinYok: return "OCR metin üretmedi";
    }
    // The switch has no default label, so a compiler can warn when a new Tur is left out; this
    // line serves values outside the listed ones.
    return h.ayrinti;
}

std::string OcrHatasi::metin() const { return ocr_hatasi_yaz(*this); }

MotorTuru motor_secimi() {
#ifdef _WIN32
    constexpr MotorTuru varsayilan = MotorTuru::Windows;
#else
    constexpr MotorTuru varsayilan = MotorTuru::Tesseract;
#endif
    auto deger = ortam::oku("TOLVA_OCR_MOTOR");
    if (!deger) return varsayilan;
    std::string s = unicode::kucuk(unicode::kirp(*deger));
    if (s.empty()) return varsayilan;
    // Only the exact word selects tesseract, after trimming and lowering. Another non-empty value,
    // such as "tesseract5", selects the Windows engine on each platform.
    return s == "tesseract" ? MotorTuru::Tesseract : MotorTuru::Windows;
}

Sonuc<OcrSonucu, OcrHatasi> goruntu_oku(const fs::path& goruntu) {
    // Kept in a local until return, so that the share spans the decoding and the engine run of
    // either branch.
    const auto pay = ocr_payi_al(goruntu);
    if (motor_secimi() == MotorTuru::Tesseract) return tesseract_ile_oku(goruntu);
    return windows_ocr_oku(goruntu);
}

std::optional<fs::path> yerel_klasor() {
    auto d = ham_ortam("LOCALAPPDATA");
    // An empty variable would turn the result into the relative path "tolva".
    if (!d || d->empty()) return std::nullopt;
    return fs::path(*d) / "tolva";
}

// The order is the preference, as tesseract_bul takes the first that exists: the user's own copy,
// then the two machine-wide ones.
std::vector<fs::path> tesseract_adaylari() {
    std::vector<fs::path> adaylar;
    if (auto y = yerel_klasor()) adaylar.push_back(*y / "tesseract" / "tesseract.exe");
    adaylar.emplace_back("C:\\Program Files\\Tesseract-OCR\\tesseract.exe");
    adaylar.emplace_back("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe");
    return adaylar;
}

std::optional<fs::path> tesseract_bul() {
    // A path set by hand wins only if it is a file; otherwise the search goes on without an error.
    if (auto t = ortam::oku("TOLVA_TESSERACT"); t && !t->empty() && dosya_mi(*t)) return fs::path(*t);
    // yolda_bul adds no extension, so both spellings are tried, the first through all PATH folders
    // before the second.
    for (const char* ad : {"tesseract", "tesseract.exe"})
        if (auto aday = ic::yolda_bul(ad)) return aday;
    // On POSIX a path that begins with "C:" is relative, so the test for absolute paths keeps it
    // from matching something in the working folder.
    for (const auto& aday : tesseract_adaylari())
        if (aday.is_absolute() && dosya_mi(aday)) return aday;
    return std::nullopt;
}

// Fills in the program and its environment only; the caller adds the arguments.
surec::Istek tessdata_bul(const fs::path& calistirilabilir) {
    surec::Istek komut;
    komut.program = calistirilabilir.string();
    // One thread per child: tesseract's own threads slow it several times on a busy machine.
    komut.ek_ortam.emplace_back("OMP_THREAD_LIMIT", "1");
    // A prefix already present in this process, even an empty one, takes precedence over the
    // search below.
    if (std::getenv("TESSDATA_PREFIX")) return komut;
    if (auto t = ortam::oku("TOLVA_TESSDATA"); t && !t->empty() && klasor_mu(*t)) {
        komut.ek_ortam.emplace_back("TESSDATA_PREFIX", *t);
        return komut;
    }
    const fs::path e = calistirilabilir.parent_path();
    // A bare program name has no folder to look beside.
    if (e.empty()) return komut;
    std::vector<fs::path> adaylar = {e / "tessdata", e / ".." / "tessdata", e / ".." / "share" / "tessdata",
                                     e / ".." / ".." / "share" / "tessdata"};
    if (auto y = yerel_klasor()) adaylar.push_back(*y / "tessdata");
    int en_iyi = 0;
    const fs::path* secilen = nullptr;
    for (const auto& a : adaylar) {
        int dil = int(dosya_mi(a / "tur.traineddata")) + int(dosya_mi(a / "eng.traineddata"));
        if (dil == 0) continue;
        // Languages weigh double: both without the tsv configuration give 4, one language with it
        // gives 3.
        int puan = 2 * dil + int(dosya_mi(a / "configs" / "tsv"));
        // Strictly greater, so on a tie the earlier candidate stays and the folders near the
        // program go before the local one.
        if (puan > en_iyi) {
            en_iyi = puan;
            secilen = &a;
        }
    }
    if (secilen) komut.ek_ortam.emplace_back("TESSDATA_PREFIX", secilen->string());
    return komut;
}

std::string ocr_dili() { return ortam::oku("TOLVA_OCR_DIL").value_or("tur+eng"); }

std::uint8_t psm_degeri() {
    auto d = ortam::oku("TOLVA_OCR_PSM");
    if (!d) return 6;
    auto n = isaretsiz_oku<std::uint8_t>(unicode::kirp(*d));
    // "3" gives 3; "0", "14" and "300", which does not fit the byte, all give 6.
    return n && *n >= 1 && *n <= 13 ? *n : 6;
}

std::uint64_t zaman_asimi_sn() {
    auto d = ortam::oku("TOLVA_OCR_SN");
    if (!d) return 120;
    auto n = isaretsiz_oku<std::uint64_t>(*d);
    // "30" gives 30, while "0" and "30s" give 120, so a limit of zero is never returned.
    return n && *n > 0 ? *n : 120;
}

fs::path gecici_kok() {
    // Not checked here: `gecici_klasor_ac` creates a missing one.
    const char* t = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return t && *t ? fs::path(t) : fs::path("/tmp");
}

// Only builds a name. The process id separates processes, the time separates runs that reuse an
// id, and the counter separates calls within one clock reading.
fs::path gecici_klasor_yolu(std::string_view amac) {
    const fs::path kok = gecici_kok();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Relaxed order is enough because the number only has to be unique and guards no other data.
    std::uint64_t sayac = klasor_sayaci.fetch_add(1, std::memory_order_relaxed);
    return kok / fmt::format("tolva-{}-{}-{}-{}", amac, static_cast<long long>(::getpid()),
                             ns < 0 ? 0 : static_cast<std::uint64_t>(ns), sayac);
}

Sonuc<fs::path, OcrHatasi> gecici_klasor_ac(std::string_view amac) {
    fs::path yol = gecici_klasor_yolu(amac);
    std::error_code e;
    fs::create_directories(yol.parent_path(), e);
    if (e) return hata(OcrHatasi::motor("geçici klasör oluşturulamadı: " + e.message()));
    // mkdir fails when the name already exists, unlike create_directories, so success means a new
    // folder; 0700 limits it to its owner.
    if (::mkdir(yol.c_str(), 0700) != 0)
        return hata(OcrHatasi::motor(std::string("geçici klasör oluşturulamadı: ") + std::strerror(errno)));
    return yol;
}

// Errors are dropped on purpose of the error_code: a folder that cannot be removed does not change
// the OCR result.
void gecici_klasoru_sil(const fs::path& klasor) {
    std::error_code e;
    fs::remove_all(klasor, e);
}

Sonuc<surec::SurecSonucu, OcrHatasi> sure_sinirli_bekle(surec::Istek istek, std::uint64_t sn) {
    // Up to about 31 years: far beyond any run, and the clock's nanoseconds cannot overflow.
    const std::uint64_t sinir = std::min<std::uint64_t>(sn, 1'000'000'000);
    istek.sure_siniri = std::chrono::milliseconds(static_cast<std::int64_t>(sinir) * 1000);
    istek.yoklama = std::chrono::milliseconds(25);
    istek.girdi.reset();
    auto r = surec::calistir(istek);
    if (r) return std::move(r).deger();
    // A timeout gets its own message, which shows the seconds asked for and not the capped value.
    if (r.hata().tur == surec::SurecHatasiTuru::zaman_asimi)
        return hata(OcrHatasi::motor(fmt::format("OCR {} saniyede bitmedi", sn)));
    return hata(OcrHatasi::motor(r.hata().metin()));
}

Sonuc<void, OcrHatasi> sureci_calistir(surec::Istek komut, std::uint64_t sn) {
    // The text arrives in files, so standard output is dropped, while standard error is kept for
    // the message below.
    komut.cikti = surec::Akis::bos;
    komut.hata_cikti = surec::Akis::yakala;
    auto r = sure_sinirli_bekle(std::move(komut), sn);
    if (!r) return hata(std::move(r).hata());
    // A run that ended without an exit code is treated as -1, and so as a failure.
    int kod = r->cikis_kodu.value_or(-1);
    if (kod == 0) return Tamam{};
    return hata(OcrHatasi::motor(fmt::format("tesseract çıkış kodu {}: {}", kod, ic::temiz_kirp(r->hata_cikti))));
}

std::vector<OcrSozcugu> tsv_sozcukleri(std::string_view tsv) {
    std::vector<OcrSozcugu> h;
    std::optional<std::array<std::string_view, 4>> onceki;  // page, block, paragraph, line
    std::uint32_t satir = 0;
    while (!tsv.empty()) {
        const auto lf = tsv.find('\n');
        std::string_view kayit = tsv.substr(0, lf);
        // The row is cut off before it is examined, so each `continue` below still moves forward.
        tsv = lf == std::string_view::npos ? std::string_view() : tsv.substr(lf + 1);
        if (kayit.ends_with('\r')) kayit.remove_suffix(1);
        std::vector<std::string_view> s;
        // Empty fields are kept, because the columns are picked by position.
        for (std::size_t bas = 0;;) {
            const auto sekme = kayit.find('\t', bas);
            s.push_back(kayit.substr(bas, sekme == std::string_view::npos ? std::string_view::npos : sekme - bas));
            if (sekme == std::string_view::npos) break;
            bas = sekme + 1;
        }
        // Level 5 marks a word in tesseract's table; the heading and the page, block, paragraph
        // and line rows drop out here.
        if (s.size() < 12 || s[0] != "5") continue;
        // "95.556320"; -1 marks a row that is no word.
        std::string_view g = s[10];
        if (g.empty() || g.front() == '-') continue;
        // Only the whole part is used, so 95.556320 becomes 95 without rounding.
        const std::string_view tam = g.substr(0, g.find('.'));
        auto deger = isaretsiz_oku<std::uint32_t>(tam);
        const std::string metin = ic::temiz_kirp(s[11]);
        if (!deger || metin.empty()) continue;
        // Line numbers start again in each paragraph, so a line is known only by all four values
        // together.
        const std::array<std::string_view, 4> yer{s[1], s[2], s[3], s[4]};
        if (onceki && *onceki != yer) ++satir;
        onceki = yer;
        h.push_back({metin, static_cast<std::uint8_t>(std::min<std::uint32_t>(*deger, 100)), satir});
    }
    return h;
}

std::size_t harf_rakam_sayisi(std::string_view metin) {
    std::size_t n = 0;
    // sonraki moves i past one code point, so a letter of several bytes counts once.
    for (std::size_t i = 0; i < metin.size();)
        if (unicode::harf_rakam_mi(unicode::sonraki(metin, i))) ++n;
    return n;
}

// Judges the text by its characters alone. With 200 code points of which 190 are expected ones,
// oran is 95 and puan 85; six ASCII digits raise it to 95, which is also the cap. Without them 90
// is the highest, and empty text gives 0.
std::uint8_t metin_guveni(std::string_view metin) {
    constexpr std::u32string_view isaretler = U",.:;%/-()";
    std::uint64_t n = 0, d = 0, ascii_rakam = 0;
    for (std::size_t i = 0; i < metin.size();) {
        char32_t c = unicode::sonraki(metin, i);
        ++n;
        if (unicode::harf_rakam_mi(c) || unicode::bosluk_mu(c) || isaretler.find(c) != std::u32string_view::npos)
            ++d;
        if (c >= U'0' && c <= U'9') ++ascii_rakam;
    }
    std::uint64_t oran = 100 * d / std::max<std::uint64_t>(n, 1);
    // The values are unsigned, so subtracting 10 from a smaller share would wrap around.
    std::uint64_t puan = oran > 10 ? oran - 10 : 0;
    if (ascii_rakam >= 6) puan += 10;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(puan, 95));
}

}  // namespace tolva::ocr
