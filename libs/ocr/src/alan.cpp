// Field OCR: the settings, the engines' second reading of an invoice image and the Windows
// engine's word positions turned into lines.
#include "tolva/ocr/alan.hpp"

#include "tolva/ocr/butce.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "tolva/ocr/windows_ocr.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "ic.hpp"

namespace fs = std::filesystem;

namespace tolva::ocr {

namespace {

// The words of a list variable: split at ",", "+" and space, empty pieces left out.
std::vector<std::string> sozcukler(std::string_view s) {
    std::vector<std::string> v;
    std::string parca;
    for (char c : s) {
        if (c == ',' || c == '+' || c == ' ') {
            if (!parca.empty()) v.push_back(std::move(parca));
            // A moved-from string holds an unspecified value, so the clear is what guarantees that
            // the next piece starts empty.
            parca.clear();
        } else {
            parca.push_back(c);
        }
    }
    if (!parca.empty()) v.push_back(std::move(parca));
    return v;
}

std::string kucuk_kirp(std::string_view s) { return unicode::kucuk(unicode::kirp(s)); }

// The order of the words is kept, since `alanlari_oku` runs the engines in this order:
// "tesseract+windows+tesseract" gives Tesseract, then Windows. Unknown words are dropped, and when
// no known one is left the platform's default list applies, so the result is never empty.
std::vector<MotorTuru> motorlari_oku() {
#ifdef _WIN32
    const std::vector<MotorTuru> varsayilan = {MotorTuru::Windows, MotorTuru::Tesseract};
#else
    const std::vector<MotorTuru> varsayilan = {MotorTuru::Tesseract};
#endif
    auto d = ortam::oku("TOLVA_OCR_ALAN_MOTORLARI");
    if (!d) return varsayilan;
    std::vector<MotorTuru> v;
    for (const std::string& p : sozcukler(*d)) {
        const std::string s = kucuk_kirp(p);
        std::optional<MotorTuru> m;
        if (s == "windows") m = MotorTuru::Windows;
        else if (s == "tesseract") m = MotorTuru::Tesseract;
        // A repeated engine is skipped, otherwise it would run twice on the same image and hand
        // the reconciling step the same reading twice.
        if (m && std::find(v.begin(), v.end(), *m) == v.end()) v.push_back(*m);
    }
    return v.empty() ? varsayilan : v;
}

// Each word changes one field and leaves the others at the struct's defaults: "kontrast+x1"
// stretches the contrast and turns scaling off, with no skew correction and no threshold. When two
// words set the same field the later one wins, so "otsu,uyarlamali" ends with the adaptive
// threshold. Unknown words are ignored.
onisleme::OnIslemeAyari onislemi_oku() {
    using namespace onisleme;
    OnIslemeAyari a;
    auto d = ortam::oku("TOLVA_OCR_ONISLEM");
    if (!d) return a;
    // The lowered text is a temporary that is gone once the loop starts; this holds because
    // `sozcukler` returns copies, not views into it.
    for (const std::string& s : sozcukler(kucuk_kirp(*d))) {
        if (s == "kontrast") a.kontrast = true;
        else if (s == "egim") a.egim = true;
        else if (s == "otsu") a.esikleme = Esikleme::Otsu;
        else if (s == "uyarlamali") a.esikleme = Esikleme::Uyarlamali;
        else if (s == "icerik") a.olcek = Olcek::Icerik;
        else if (s == "x1") a.olcek = Olcek::Yok;
    }
    return a;
}

// Unset or blank keeps the struct's defaults. Any other value is a complete list that starts from
// everything off: "vkn,oy" leaves `tutar` and `fatura` off, and a value with no known word turns
// all four off.
DuzeltmeAyari duzeltmeyi_oku() {
    auto d = ortam::oku("TOLVA_OCR_DUZELT");
    if (!d) return {};
    const std::string s = kucuk_kirp(*d);
    if (s.empty()) return {};
    DuzeltmeAyari a{false, false, false, false};
    for (const std::string& k : sozcukler(s)) {
        if (k == "vkn") a.vkn = true;
        else if (k == "tutar") a.tutar = true;
        else if (k == "fatura") a.fatura = true;
        else if (k == "oy") a.oy = true;
    }
    return a;
}

// A missing field or one that is not a JSON number counts as 0, so one bad coordinate doesn't
// discard the word or the whole output.
float sayi(const nlohmann::json& o, const char* ad) {
    auto i = o.find(ad);
    return i != o.end() && i->is_number() ? i->get<float>() : 0.0f;
}

// Prepares the image, runs the script on it and rebuilds lines from the word positions. The
// prepared image and the script both lie in `klasor`, which therefore has to stay open until the
// child has finished. The `true` passed to `powershell_calistir` asks for the JSON form that
// `konumlu_kelimeler` parses; plain text would fail there.
Sonuc<std::string, OcrHatasi> windows_alanlari(const fs::path& goruntu, const onisleme::OnIslemeAyari& ayar) {
    // Without PowerShell there is no engine to run: nothing is prepared for it.
    if (!ic::yolda_bul("powershell")) return hata(OcrHatasi::motor("powershell bulunamadı"));
    auto acilan = gecici_klasor_ac("ocr-wkonum");
    if (!acilan) return hata(std::move(acilan).hata());
    GeciciKlasor klasor(*acilan);
    auto hazir = onisleme::goruntuyu_hazirla(goruntu, ayar, klasor.yol());
    if (!hazir) return hata(std::move(hazir).hata());
    auto betik = ic::betik_yaz(klasor.yol());
    if (!betik) return hata(std::move(betik).hata());
    auto cikti = powershell_calistir(*betik, *hazir, true, zaman_asimi_sn());
    if (!cikti) return hata(std::move(cikti).hata());
    auto kelimeler = konumlu_kelimeler(*cikti);
    if (!kelimeler) return hata(std::move(kelimeler).hata());
    return satirlari_kur(std::move(*kelimeler));
}

// Takes the whole settings object, unlike the Windows path, because language and page segmentation
// mode are passed on to Tesseract here.
Sonuc<std::string, OcrHatasi> tesseract_alanlari(const fs::path& goruntu, const AlanOcrAyarlari& ayar) {
    auto acilan = gecici_klasor_ac("ocr-ham");
    if (!acilan) return hata(std::move(acilan).hata());
    GeciciKlasor klasor(*acilan);
    auto calistirilabilir = tesseract_bul();
    if (!calistirilabilir) return hata(OcrHatasi::motor_yok());
    // Tesseract reads small print better unscaled than after the standard enlargement.
    onisleme::OnIslemeAyari on = ayar.onisleme;
    // Only the standard scaling is replaced; a choice of scaling by content still reaches
    // Tesseract.
    if (on.olcek == onisleme::Olcek::Standart) on.olcek = onisleme::Olcek::Yok;
    auto hazir = onisleme::goruntuyu_hazirla(goruntu, on, klasor.yol());
    if (!hazir) return hata(std::move(hazir).hata());
    // A language that is unset or only white space falls back to `ocr_dili`, so Tesseract isn't
    // given an empty language name.
    std::string dil = ayar.dil ? unicode::kirp(*ayar.dil) : std::string();
    if (dil.empty()) dil = ocr_dili();
    return ic::tesseract_metni(*calistirilabilir, *hazir, dil, ayar.psm);
}

}  // namespace

// Reads the environment anew on each call and keeps nothing between calls. `dil` is stored as it
// was set; `tesseract_alanlari` trims it.
AlanOcrAyarlari alan_ayarlarini_oku() {
    AlanOcrAyarlari a;
    a.motorlar = motorlari_oku();
    a.dil = ortam::oku("TOLVA_OCR_DIL");
    a.onisleme = onislemi_oku();
    a.duzelt = duzeltmeyi_oku();
    a.psm = psm_degeri();
    return a;
}

// Raw control characters are illegal in JSON and would fail the parse, so they become spaces
// first; tab, LF and CR stay because they are legal between tokens. Entries of an unexpected shape
// are skipped one by one, while text that isn't JSON at all is a Bicim error.
Sonuc<std::vector<KonumluKelime>, OcrHatasi> konumlu_kelimeler(std::string_view cikti) {
    std::string temiz(cikti);
    for (char& c : temiz)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(temiz);
    } catch (const nlohmann::json::exception& e) {
        return hata(OcrHatasi::bicim(e.what()));
    }
    // A single line arrives as a bare object; wrapping it lets the loop below handle one shape
    // only.
    if (j.is_object()) j = nlohmann::json::array({std::move(j)});
    if (!j.is_array()) return hata(OcrHatasi::bicim("beklenmeyen JSON"));
    std::vector<KonumluKelime> v;
    for (const auto& satir : j) {
        if (!satir.is_object()) continue;
        auto k = satir.find("kelimeler");
        if (k == satir.end() || !k->is_array()) continue;
        for (const auto& o : *k) {
            if (!o.is_object()) continue;
            auto m = o.find("m");
            std::string metin = m != o.end() && m->is_string() ? unicode::kirp(m->get_ref<const std::string&>()) : "";
            if (metin.empty()) continue;
            v.push_back({std::move(metin), sayi(o, "x"), sayi(o, "y"), sayi(o, "g"), sayi(o, "y2")});
        }
    }
    // Valid JSON without a usable word, such as "[]", ends here, so a successful result holds at
    // least one word.
    if (v.empty()) return hata(OcrHatasi::metin_yok());
    return v;
}

// Groups words into lines by their vertical centres, then orders each line from left to right.
// With heights 20, 20 and 30 the median is 20 and the tolerance 12: centres 100 and 108 share a
// line whose mean becomes 104, and a centre at 125 is 21 away and opens the next one.
std::string satirlari_kur(std::vector<KonumluKelime> kelimeler) {
    if (kelimeler.empty()) return {};
    std::vector<float> boylar;
    for (const auto& k : kelimeler) boylar.push_back(k.y2);
    std::sort(boylar.begin(), boylar.end());
    // The median keeps a few very tall or flat words from setting the tolerance. The floor of 1
    // still groups words whose heights are missing and were read as 0.
    const float tolerans = std::max(0.6f * boylar[boylar.size() / 2], 1.0f);
    auto merkez = [](const KonumluKelime& k) { return k.y + 0.5f * k.y2; };
    // The grouping below compares a word with the last line only, which works because the centres
    // arrive in ascending order.
    std::stable_sort(kelimeler.begin(), kelimeler.end(),
                     [&](const KonumluKelime& a, const KonumluKelime& b) { return merkez(a) < merkez(b); });

    struct Satir {
        std::vector<KonumluKelime> kelimeler;
        float toplam = 0, merkez = 0;
    };
    std::vector<Satir> satirlar;
    for (auto& k : kelimeler) {
        const float c = merkez(k);
        if (satirlar.empty() || std::abs(c - satirlar.back().merkez) > tolerans) satirlar.emplace_back();
        Satir& s = satirlar.back();
        s.kelimeler.push_back(std::move(k));
        s.toplam += c;
        // The running mean lets a line follow a slight slope, where comparing with its first word
        // alone would split it sooner.
        s.merkez = s.toplam / static_cast<float>(s.kelimeler.size());
    }
    std::string metin;
    for (auto& s : satirlar) {
        std::stable_sort(s.kelimeler.begin(), s.kelimeler.end(),
                         [](const KonumluKelime& a, const KonumluKelime& b) { return a.x < b.x; });
        if (!metin.empty()) metin.push_back('\n');
        for (std::size_t i = 0; i < s.kelimeler.size(); ++i) {
            if (i) metin.push_back(' ');
            metin += s.kelimeler[i].m;
        }
    }
    return metin;
}

// Runs the engines one after another and reconciles whatever texts they gave. One failing engine
// doesn't fail the call; its error is returned only when no engine succeeded, and then it is the
// first one.
Sonuc<AlanOcrSonucu, OcrHatasi> alanlari_oku(const fs::path& goruntu, const AlanOcrAyarlari& ayar) {
    // Held until return, so a single share of the budget covers all engine runs for this image.
    // Waits here while other jobs fill the budget.
    const auto pay = ocr_payi_al(goruntu);
    std::vector<std::string> metinler;
    std::optional<OcrHatasi> ilk_hata;
    for (MotorTuru m : ayar.motorlar) {
        auto r = m == MotorTuru::Windows ? windows_alanlari(goruntu, ayar.onisleme) : tesseract_alanlari(goruntu, ayar);
        if (r) metinler.push_back(std::move(*r));
        else if (!ilk_hata) ilk_hata = std::move(r).hata();
    }
    // With an empty engine list there is no recorded error, and the answer is `motor_yok`.
    if (metinler.empty()) return hata(ilk_hata.value_or(OcrHatasi::motor_yok()));
    return alanlari_uzlastir(metinler, ayar.duzelt);
}

}  // namespace tolva::ocr
