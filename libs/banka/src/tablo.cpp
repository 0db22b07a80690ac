#include "tolva/banka/tablo.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "ic.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::banka {

namespace {

namespace xml = belge::xml;

// Highest column index of a worksheet (XFD).
constexpr std::size_t kSonSutun = 16383;

// One row. Workbook rows are sparse: `sutunlar` holds each cell's column, ascending. Delimited
// rows are dense and leave `sutunlar` empty. A column without a cell reads as "".
struct Satir {
    std::vector<std::size_t> sutunlar;
    std::vector<std::string> hucreler;

    std::size_t genislik() const { return sutunlar.empty() ? hucreler.size() : sutunlar.back() + 1; }

    std::string hucre(std::optional<std::size_t> sutun) const {
        if (!sutun || sutunlar.empty()) return belge::hucre_metni(hucreler, sutun);
        const auto k = std::ranges::lower_bound(sutunlar, *sutun);
        if (k == sutunlar.end() || *k != *sutun) return {};
        return belge::hucre_metni(hucreler, static_cast<std::size_t>(k - sutunlar.begin()));
    }
};

// Two of these in one row make it the header row.
constexpr std::array<std::string_view, 8> kBaslikSozcukleri = {"tarih", "date", "tutar", "amount",
                                                               "aciklama", "description", "borc", "alacak"};

const std::vector<std::string> kTarihAdlari = {"tarih", "date", "islem tarihi", "valor"};
const std::vector<std::string> kAciklamaAdlari = {"aciklama", "description", "islem", "detay"};
const std::vector<std::string> kTutarAdlari = {"tutar", "amount", "meblag"};
const std::vector<std::string> kBorcAdlari = {"borc", "debit", "cikan"};
const std::vector<std::string> kAlacakAdlari = {"alacak", "credit", "giren"};

// A spreadsheet serial day between 20000 and 80000 as "DD.MM.YYYY"; none for any other text.
std::optional<std::string> seri_gun(std::string_view t) {
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
        std::ranges::count(t, '.') >= 2)
        return std::nullopt;
    const auto nokta = t.find('.');
    std::string_view tam = t.substr(0, nokta);
    const std::string_view kesir = nokta == std::string_view::npos ? std::string_view() : t.substr(nokta + 1);
    if (tam.empty() && kesir.empty()) return std::nullopt;
    tam.remove_prefix(std::min(tam.find_first_not_of('0'), tam.size()));
    if (tam.size() > 5) return std::nullopt;
    long gun = 0;
    std::from_chars(tam.data(), tam.data() + tam.size(), gun);
    const bool kesir_var = kesir.find_first_not_of('0') != std::string_view::npos;
    if (gun < 20000 || gun > 80000 || (gun == 80000 && kesir_var)) return std::nullopt;
    using namespace std::chrono;
    const year_month_day g{sys_days{year{1899} / December / 30} + days{gun}};
    return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(g.day()), static_cast<unsigned>(g.month()),
                       static_cast<int>(g.year()));
}

// A row in which two of the header keywords occur, each counted once, in any cell.
bool baslik_satiri_mi(const std::vector<std::string>& normal_hucreler) {
    std::array<bool, kBaslikSozcukleri.size()> bulunan{};
    for (const auto& h : normal_hucreler)
        for (std::size_t i = 0; i < kBaslikSozcukleri.size(); ++i)
            if (h.find(kBaslikSozcukleri[i]) != std::string::npos) bulunan[i] = true;
    return std::ranges::count(bulunan, true) >= 2;
}

std::vector<std::string> normal_hucreler(const std::vector<std::string>& hucreler) {
    std::vector<std::string> normal;
    normal.reserve(hucreler.size());
    for (const auto& h : hucreler) normal.push_back(belge::baslik_normali(h));
    return normal;
}

std::optional<Kurus> kurus_oku(std::string_view metin) {
    auto k = domain::tutar::tutar_ayristir(metin);
    if (!k) return std::nullopt;
    return *k;
}

// Labels that name a statement's currency, in title rows and in the header.
constexpr std::array<std::string_view, 3> kParaEtiketleri = {"doviz cinsi", "para birimi", "currency"};

// Where the text after the first currency label of a cell begins (a byte offset of the cell);
// none when the cell holds no label. The header normal form maps one character to one.
std::optional<std::size_t> para_etiketi_sonu(std::string_view hucre) {
    std::string normal;
    std::vector<std::size_t> sonlar;  // per byte of `normal`: where its character ends in `hucre`
    for (std::size_t i = 0; i < hucre.size();) {
        const std::size_t bas = i;
        unicode::sonraki(hucre, i);
        normal += belge::baslik_normali(hucre.substr(bas, i - bas));
        sonlar.resize(normal.size(), i);
    }
    std::optional<std::size_t> ilk;
    std::size_t son = 0;
    for (const auto etiket : kParaEtiketleri)
        if (const auto k = normal.find(etiket); k != std::string::npos && (!ilk || k < *ilk)) {
            ilk = k;
            son = sonlar[k + etiket.size() - 1];
        }
    if (!ilk) return std::nullopt;
    return son;
}

// The first word of a currency value: blanks, ":" and "=" skipped, up to a blank, ",", ";",
// "(" or ")".
std::string para_sozcugu(std::string_view metin) {
    std::size_t i = 0;
    while (i < metin.size()) {
        if (const auto n = ic::bosluk_boyu(metin, i)) i += n;
        else if (metin[i] == ':' || metin[i] == '=') ++i;
        else break;
    }
    std::size_t son = i;
    while (son < metin.size() && ic::bosluk_boyu(metin, son) == 0 &&
           std::string_view(",;()").find(metin[son]) == std::string_view::npos)
        ++son;
    return std::string(metin.substr(i, son - i));
}

// A named currency as a movement's statement carries it: three letters upper-cased ("TL" is
// "TRY"), anything else kept as written and unreadable.
HareketKaynagi para_kaynagi(std::string_view deger) {
    std::string kod = ic::para_kodu(deger);
    if (ic::uc_harf_mi(kod)) return {"", std::move(kod), false};
    return {"", std::string(deger), true};
}

// A header of money: an amount, debit, credit or balance column.
bool para_sutunu_mu(std::string_view normal) {
    for (const auto* adlar : {&kTutarAdlari, &kBorcAdlari, &kAlacakAdlari})
        for (const auto& ad : *adlar)
            if (normal.find(ad) != std::string_view::npos) return true;
    return normal.find("bakiye") != std::string_view::npos || normal.find("balance") != std::string_view::npos;
}

// "(XXX)" in a money header: three ASCII letters, or "TL", in parentheses ("(USD)", "(TL)");
// none for other parentheses.
std::optional<std::string> parantezli_para(std::string_view hucre) {
    for (std::size_t k = hucre.find('('); k != std::string_view::npos; k = hucre.find('(', k + 1)) {
        const auto kapa = hucre.find(')', k + 1);
        if (kapa == std::string_view::npos) return std::nullopt;
        const std::string ic_metin(ic::kirp(hucre.substr(k + 1, kapa - k - 1)));
        const std::string kod = ic::ascii_buyuk(ic_metin);
        if (ic::uc_harf_mi(kod) || kod == "TL") return ic_metin;
    }
    return std::nullopt;
}

// The direction a debit/credit mark gives: "B"/"Borç" money out, "A"/"Alacak" money in (header
// normal form); none for anything else.
std::optional<bool> isaret_giris_mi(std::string_view metin) {
    std::string normal = belge::baslik_normali(ic::kirp(metin));
    if (normal == "b" || normal == "borc") return false;
    if (normal == "a" || normal == "alacak") return true;
    return std::nullopt;
}

// A debit/credit mark after an amount ("750,25 B", "1.500,00A", "10,00 Alacak"): its direction,
// the mark taken off the text (before any digit repair, which would read "B" as "8"). Other
// trailing letters ("TL") stay.
std::optional<bool> isaret_harfini_ayir(std::string& tutar) {
    const std::string_view t = ic::kirp(tutar);
    std::size_t bas = t.size();
    while (bas > 0) {
        std::size_t onceki = bas - 1;
        while (onceki > 0 && (static_cast<unsigned char>(t[onceki]) & 0xC0) == 0x80) --onceki;
        std::size_t j = onceki;
        const char32_t c = unicode::sonraki(t, j);
        if (!unicode::harf_rakam_mi(c) || (c >= U'0' && c <= U'9')) break;
        bas = onceki;
    }
    const auto yon = bas < t.size() ? isaret_giris_mi(t.substr(bas)) : std::nullopt;
    if (yon) tutar = std::string(ic::kirp(t.substr(0, bas)));
    return yon;
}

// The sign column: a header "B/A" or "BA", or one naming both debit and credit ("Borç/Alacak").
bool isaret_basligi_mi(std::string_view normal) {
    std::string bosluksuz;
    for (const char c : normal)
        if (c != ' ') bosluksuz.push_back(c);
    return bosluksuz == "b/a" || bosluksuz == "ba" ||
           (normal.find("borc") != std::string_view::npos && normal.find("alacak") != std::string_view::npos);
}

// The header search, the column roles and the data rows, one row at a time.
class SatirOkuyucu {
public:
    void satir(const Satir& s) {
        if (!baslik_bulundu_) return baslik_mi(s);
        veri_satiri(s);
    }
    Ekstre sonuc() && {
        ekstre_.tablo = true;
        // The sheet's own currency: the first one its title rows or header name other than
        // lira, else the first named; a currency column names each row's.
        std::optional<HareketKaynagi> sayfa;
        for (const auto& p : adlanan_paralar_) {
            auto k = para_kaynagi(p);
            const bool lira = !k.para_okunamadi && k.para_birimi == "TRY";
            if (!sayfa || (!lira && !sayfa->para_okunamadi && sayfa->para_birimi == "TRY")) sayfa = std::move(k);
        }
        if (sayfa && !sayfa->para_okunamadi) ekstre_.para_birimi = sayfa->para_birimi;
        if (sayfa || para_) {
            ekstre_.kaynaklar.reserve(ekstre_.hareketler.size());
            for (const auto& p : satir_paralari_)
                ekstre_.kaynaklar.push_back(!p.empty() ? para_kaynagi(p) : sayfa.value_or(HareketKaynagi{}));
        }
        return std::move(ekstre_);
    }

private:
    void baslik_mi(const Satir& s) {
        std::vector<std::string> normal = normal_hucreler(s.hucreler);
        if (!baslik_satiri_mi(normal)) return baslik_ustu(s);
        baslik_bulundu_ = true;
        // The header as a dense row, column by column.
        std::vector<std::string> baslik(s.genislik());
        for (std::size_t i = 0; i < normal.size(); ++i) {
            if (para_sutunu_mu(normal[i]))
                if (auto p = parantezli_para(s.hucreler[i])) adlanan_paralar_.push_back(std::move(*p));
            baslik[s.sutunlar.empty() ? i : s.sutunlar[i]] = std::move(normal[i]);
        }
        for (std::size_t i = 0; i < baslik.size() && !para_; ++i)
            for (const auto etiket : kParaEtiketleri)
                if (baslik[i].find(etiket) != std::string::npos) para_ = i;
        tarih_ = belge::sutun_bul(baslik, kTarihAdlari);
        // The date column is never also the description ("İşlem Tarihi" holds "islem").
        std::string tarih_basligi;
        if (tarih_) std::swap(tarih_basligi, baslik[*tarih_]);
        aciklama_ = belge::sutun_bul(baslik, kAciklamaAdlari);
        if (tarih_) std::swap(tarih_basligi, baslik[*tarih_]);
        // A balance column holds no movement's amount; the sign column holds no amount at all.
        for (std::size_t i = 0; i < baslik.size(); ++i) {
            if (!isaret_ && isaret_basligi_mi(baslik[i])) isaret_ = i;
            if (isaret_ == i || baslik[i].find("bakiye") != std::string::npos ||
                baslik[i].find("balance") != std::string::npos)
                baslik[i].clear();
        }
        tutar_ = belge::sutun_bul(baslik, kTutarAdlari);
        borc_ = belge::sutun_bul(baslik, kBorcAdlari);
        alacak_ = belge::sutun_bul(baslik, kAlacakAdlari);
    }

    // A row above the header: a currency named there ("Para Birimi: USD", or the label and the
    // value in the next cell) is the sheet's.
    void baslik_ustu(const Satir& s) {
        for (std::size_t i = 0; i < s.hucreler.size(); ++i) {
            const auto son = para_etiketi_sonu(s.hucreler[i]);
            if (!son) continue;
            std::string deger = para_sozcugu(std::string_view(s.hucreler[i]).substr(*son));
            for (std::size_t j = i + 1; deger.empty() && j < s.hucreler.size(); ++j) deger = para_sozcugu(s.hucreler[j]);
            adlanan_paralar_.push_back(std::move(deger));
        }
    }

    void atla() { ++ekstre_.atlanan; }

    void veri_satiri(const Satir& s) {
        std::string tarih = s.hucre(tarih_);
        if (auto g = seri_gun(tarih)) tarih = std::move(*g);
        std::string aciklama = s.hucre(aciklama_);

        std::optional<Kurus> tutar;
        bool giris = false;
        if (borc_ && alacak_) {
            auto oku = [&](std::optional<std::size_t> sutun) {
                return kurus_oku(belge::rakam_onar(belge::ondalik_duzelt(s.hucre(sutun))));
            };
            if (const auto b = oku(borc_); b && *b >= 1) tutar = b;
            else if (const auto a = oku(alacak_); a && *a >= 1) tutar = a, giris = true;
        } else if (tutar_) {
            // "B"/"A" after the amount or in the sign column gives the direction as the
            // debit/credit columns do; a mark that contradicts another, or a minus against an
            // inflow mark, leaves the row to a person.
            std::string hucre = s.hucre(tutar_);
            std::optional<bool> yon = isaret_harfini_ayir(hucre);
            if (isaret_) {
                const auto sutun = isaret_giris_mi(s.hucre(isaret_));
                if (!sutun || (yon && *yon != *sutun)) return atla();
                yon = sutun;
            }
            const std::string m = belge::rakam_onar(belge::ondalik_duzelt(hucre));
            const bool eksi = m.find('-') != std::string::npos || m.starts_with('(');
            if (yon && *yon && eksi) return atla();
            giris = yon ? *yon : !eksi;
            std::string sayi;
            for (char c : m)
                if ((c >= '0' && c <= '9') || c == ',' || c == '.') sayi.push_back(c);
            if (const auto k = kurus_oku(sayi); k && *k > 0) tutar = k;
        }
        if (!tutar || (tarih.empty() && aciklama.empty())) return atla();
        Kurus& toplam = giris ? ekstre_.giris_toplami : ekstre_.cikis_toplami;
        if (Kurus yeni; !__builtin_add_overflow(toplam, *tutar, &yeni)) toplam = yeni;
        ekstre_.hareketler.push_back({std::move(tarih), std::move(aciklama), *tutar, giris});
        satir_paralari_.push_back(para_ ? para_sozcugu(s.hucre(para_)) : std::string());
    }

    Ekstre ekstre_;
    bool baslik_bulundu_ = false;
    std::optional<std::size_t> tarih_, aciklama_, tutar_, borc_, alacak_, isaret_, para_;
    std::vector<std::string> adlanan_paralar_;  // named in title rows and the header, in order
    std::vector<std::string> satir_paralari_;   // per movement: its currency cell's word, "" for none
};

// The column of a cell reference: up to four letters in base 26 (A = 1), minus one.
std::size_t sutun_no(std::string_view r) {
    std::size_t n = 0;
    for (const char c : belge::xlsx::sutun_harfleri(r, 4)) n = n * 26 + static_cast<std::size_t>((c | 0x20) - 'a' + 1);
    return n == 0 ? 0 : std::min(n - 1, kSonSutun);
}

std::vector<std::string> paylasilan_metinler(const belge::xlsx::ZipIcerigi& zip) {
    std::vector<std::string> metinler;
    const auto g = zip.find("xl/sharedStrings.xml");
    if (g == zip.end()) return metinler;
    const auto kok = xml::ayristir(g->second);
    if (!kok) return metinler;
    for (const auto* si : xml::hepsini_topla(*kok, "si")) {
        std::string m;
        for (const auto* t : xml::hepsini_topla(*si, "t")) m += xml::metin(*t);
        metinler.push_back(std::move(m));
    }
    return metinler;
}

Sonuc<Ekstre, std::string> calisma_kitabi_oku(std::string_view bayt) {
    auto zip = belge::xlsx::zip_ac(bayt);
    if (!zip) return hata(std::move(zip).hata());
    const auto sayfa = zip->lower_bound("xl/worksheets/sheet");
    if (sayfa == zip->end() || !sayfa->first.starts_with("xl/worksheets/sheet"))
        return hata(std::string("çalışma sayfası yok"));
    const std::vector<std::string> ortak = paylasilan_metinler(*zip);
    const auto kok = xml::ayristir(sayfa->second);
    if (!kok) return hata(fmt::format("sayfa XML: {}", kok.hata()));

    SatirOkuyucu okuyucu;
    struct Hucre {
        std::size_t sutun;
        std::string metin;
    };
    std::vector<Hucre> hucreler;
    Satir satir;
    for (const auto* row : xml::hepsini_topla(*kok, "row")) {
        hucreler.clear();
        for (const auto* c : xml::hepsini_topla(*row, "c")) {
            const auto r = xml::nitelik_oku(c->nitelikler, "r");
            const xml::XmlDugumu* v = xml::dugum_ara(*c, "v");
            if (!v) v = xml::dugum_ara(*c, "t");
            std::string deger = v ? xml::metin(*v) : std::string();
            if (xml::nitelik_oku(c->nitelikler, "t") == "s") {
                std::size_t k = 0;
                const auto [son, hk] = std::from_chars(deger.data(), deger.data() + deger.size(), k);
                const bool gecerli = !deger.empty() && hk == std::errc() && son == deger.data() + deger.size();
                deger = gecerli && k < ortak.size() ? ortak[k] : std::string();
            }
            hucreler.push_back({sutun_no(r.value_or("A1")), std::move(deger)});
        }
        if (hucreler.empty()) continue;
        // A later cell of the same column replaces the earlier one.
        std::ranges::stable_sort(hucreler, {}, &Hucre::sutun);
        satir.sutunlar.clear();
        satir.hucreler.clear();
        for (std::size_t i = 0; i < hucreler.size(); ++i) {
            if (i + 1 < hucreler.size() && hucreler[i + 1].sutun == hucreler[i].sutun) continue;
            satir.sutunlar.push_back(hucreler[i].sutun);
            satir.hucreler.push_back(std::move(hucreler[i].metin));
        }
        okuyucu.satir(satir);
    }
    return std::move(okuyucu).sonuc();
}

// ";" when the line holds more ";" than ",", else ",".
char ayrac_say(std::string_view satir) {
    return std::ranges::count(satir, ';') > std::ranges::count(satir, ',') ? ';' : ',';
}

// The separator, counted on the first line that is a header row split at either separator:
// bank exports put their name, the account and the period above the header. Without such a
// line, counted on the first line.
char ayrac_sec(std::string_view metin) {
    std::size_t bas = 0;
    while (bas < metin.size()) {
        const std::size_t son = std::min(metin.find('\n', bas), metin.size());
        const std::string_view satir = metin.substr(bas, son - bas);
        for (const char ayrac : {';', ','})
            if (auto hucreler = belge::ayrac_satiri_ayir(satir, ayrac).sonraki();
                hucreler && baslik_satiri_mi(normal_hucreler(*hucreler)))
                return ayrac_say(satir);
        bas = son + 1;
    }
    return ayrac_say(metin.substr(0, metin.find('\n')));
}

Ekstre ayracli_oku(std::string_view bayt) {
    const std::string metin = kodlama::metne_cevir(bayt);
    const char ayrac = ayrac_sec(metin);
    SatirOkuyucu okuyucu;
    auto satirlar = belge::ayrac_satiri_ayir(metin, ayrac);
    Satir satir;
    while (auto h = satirlar.sonraki()) {
        satir.hucreler = std::move(*h);
        okuyucu.satir(satir);
    }
    return std::move(okuyucu).sonuc();
}

}  // namespace

Sonuc<Ekstre, std::string> tablo_oku(std::string_view bayt, std::string_view uzanti) {
    if (uzanti == "xlsx") return calisma_kitabi_oku(bayt);
    if (uzanti == "csv" || uzanti == "txt") return ayracli_oku(bayt);
    return hata(fmt::format("desteklenmeyen ekstre biçimi: {}", uzanti));
}

}  // namespace tolva::banka
