/*
 * Turns payroll amounts into accounting rows: it parses law and cost-centre kinds, finds a
 * person's account for a row role, validates the account code and sums the rows. Roles are small
 * numbers shared by kRolTablosu, the name list in rol_adi and the switch in tesvik_hesabi_sec, so
 * renumbering one means changing all three. rol_satiri_ekle produces single rows with a role and a
 * direction; satir_ekle then folds such rows into a branch, one row per account and direction.
 * Failures come back as Sonuc values, while lookups that find nothing return null or empty text.
 */
#include "tolva/bordro/mahsup.hpp"

#include <limits>

#include <fmt/format.h>

#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::bordro::mahsup {

const std::array<const char*, 16> kKartAnahtarlari = {
    "mek1", "mek2",  "mek3",  "mek4",  "mek5",  "mek6",  "mek7",  "mek8",
    "mek9", "mek10", "mek11", "mek12", "mek13", "mek14", "damga_vergisi_hesap", "damga_vergisi_karsit_hesap"};

// Each entry ties a key and a Turkish label to a pointer to the matching PersonelGirdisi member,
// so a loop can read every amount without naming the fields. Key, label and pointer must stay
// aligned within an entry.
const std::array<TutarAlani, 13> kTutarAlanlari = {{
    {"brut", "brüt", &PersonelGirdisi::brut},
    {"isci_sgk", "işçi SGK", &PersonelGirdisi::isci_sgk},
    {"isci_issizlik", "işçi işsizlik", &PersonelGirdisi::isci_issizlik},
    {"isveren_sgk", "işveren SGK", &PersonelGirdisi::isveren_sgk},
    {"isveren_issizlik", "işveren işsizlik", &PersonelGirdisi::isveren_issizlik},
    {"gelir_vergisi", "gelir vergisi", &PersonelGirdisi::gelir_vergisi},
    {"asgari_ucret_istisnasi", "asgari ücret istisnası", &PersonelGirdisi::asgari_ucret_istisnasi},
    {"damga_vergisi", "damga vergisi", &PersonelGirdisi::damga_vergisi},
    {"net", "net", &PersonelGirdisi::net},
    {"gv_tesviki", "GV teşviki", &PersonelGirdisi::gv_tesviki},
    {"dv_tesviki", "DV teşviki", &PersonelGirdisi::dv_tesviki},
    {"sgk_tesviki_teknokent", "SGK teşviki teknokent", &PersonelGirdisi::sgk_tesviki_teknokent},
    {"sgk_tesviki_5510", "SGK teşviki 5510", &PersonelGirdisi::sgk_tesviki_5510},
}};

// Trimming and lowercasing come first, so " ARGE " and "arge" give the same result. The text
// "5746_4691" is one accepted spelling, not a list that gets split.
Sonuc<KanunTuru, std::string> kanun_turu_oku(std::string_view metin) {
    const auto k = unicode::kucuk(unicode::kirp(metin));
    if (k == "5746" || k == "4691" || k == "5746_4691" || k == "arge") return KanunTuru::Arge;
    if (k == "5510") return KanunTuru::K5510;
    // Blank text counts as the general law here, unlike in gider_yeri_turu_oku, where blank text
    // is an error.
    if (k.empty() || k == "0000") return KanunTuru::Genel;
    return hata("kanun türü bilinmiyor: " + k);
}

// Accepts exactly four spellings after trimming and lowercasing; there is no default, so blank
// input ends in the error too.
Sonuc<GiderYeriTuru, std::string> gider_yeri_turu_oku(std::string_view metin) {
    const auto k = unicode::kucuk(unicode::kirp(metin));
    if (k == "arge4691") return GiderYeriTuru::Arge4691;
    if (k == "arge5746") return GiderYeriTuru::Arge5746;
    if (k == "genel770") return GiderYeriTuru::Genel770;
    if (k == "maliyet740") return GiderYeriTuru::Maliyet740;
    return hata("gider yeri türü bilinmiyor: " + k);
}

// The numbers are the role, then the card slot, then the side. Rows follow slot order 0 to 15, not
// role order: role 6, net pay, reads slot 3 and is a credit. Lookups compare the role field, so a
// row's position carries no meaning. Each role from 0 to 15 appears once; role 16 has no row.
const std::array<RolBilgisi, 16> kRolTablosu = {{
    {"BR-006 BR-011", "750 18 01 01 / 740 01 01 / 770 01 01 / 770 01 05", 0, 0, Borc},
    {"BR-006 BR-011", "750 18 01 02", 1, 1, Borc},
    {"BR-006 BR-011", "750 18 01 03", 2, 2, Borc},
    {"BR-006 BR-011", "335 / 331 A01 / 331 S01", 6, 3, Alacak},
    {"BR-006 BR-011", "360 02 002", 8, 4, Alacak},
    {"BR-006 BR-011", "360 02 001", 7, 5, Alacak},
    {"BR-006 BR-011", "361 01", 9, 6, Alacak},
    {"BR-006 BR-011", "361 02", 10, 7, Alacak},
    {"BR-006 BR-011 BR-017", "196 01 001", 11, 8, Alacak},
    {"BR-006", "Mek1 ile aynı", 15, 9, Borc},
    {"BR-006 BR-011", "360 02 001", 3, 10, Borc},
    {"BR-006 BR-011 BR-066", "602 07 002", 12, 11, Alacak},
    {"BR-006 BR-011", "361 01", 5, 12, Borc},
    {"BR-006 BR-011 BR-066", "602 07 001 / 602 03", 14, 13, Alacak},
    {"BR-006 BR-011", "360 02 002", 4, 14, Borc},
    {"BR-006 BR-011 BR-066", "602 07 003", 13, 15, Alacak},
}};

// Returns a pointer into the constant table, so it stays valid for the program's life. Null is a
// normal answer, for instance for role 16, and callers must handle it.
const RolBilgisi* rol_bilgisi(BordroSatirRolu rol) {
    for (const auto& r : kRolTablosu)
        if (r.rol == rol) return &r;
    return nullptr;
}

// The array is indexed directly by role number, so a new name has to go at its role's position. It
// has 17 entries, one more than kRolTablosu, because role 16 has a name but no card slot.
std::string_view rol_adi(BordroSatirRolu rol) {
    static constexpr std::array<std::string_view, 17> adlar = {
        "brüt ücret",          "SGK işveren payı",   "işsizlik işveren payı", "GV teşviki (borç)",
        "DV teşviki (borç)",   "SGK teşviki (borç)", "net ücret",             "gelir vergisi",
        "damga vergisi",       "SGK primi",          "işsizlik primi",        "kesinti",
        "GV teşviki (alacak)", "DV teşviki (alacak)", "SGK teşviki (alacak)", "ek ödeme gideri",
        "küsurat"};
    return rol < adlar.size() ? adlar[rol] : std::string_view{};
}

// The result refers into the given card, or to a static empty string for a role without a table
// row, so it must not outlive the card. Nothing is trimmed or validated here; hesap_kodu_denetle
// does that.
const std::string& kart_hesabi(const KartGirdisi& kart, BordroSatirRolu rol) {
    static const std::string bos;
    const auto* r = rol_bilgisi(rol);
    return r ? kart.hesaplar[r->kart_yuvasi] : bos;
}

std::string kisi_etiketi(const Personel& p) {
    return unicode::kirp(p.ad_soyad) + " (" + unicode::kirp(p.personel_no) + ")";
}

BordroHatasi negatif_tutar_hatasi(const Personel& p, std::string_view etiket) {
    return {BordroHatasiTuru::NegatifTutar, fmt::format("{}: {} tutarı negatif", kisi_etiketi(p), etiket)};
}

// Tells two failures apart: a code that is blank after trimming gives HesapBos, and one that
// kod_ayristir rejects gives HesapGecersiz. On success the caller gets the parser's code, not the
// raw card text, and that is the form stored in rows.
Sonuc<std::string, BordroHatasi> hesap_kodu_denetle(const Personel& p, BordroSatirRolu rol,
                                                    std::string_view hesap) {
    const auto kirpik = unicode::kirp(hesap);
    if (kirpik.empty())
        return hata(BordroHatasi{BordroHatasiTuru::HesapBos,
                                 fmt::format("{}: {} için personel kartında hesap kodu boş (BR-020)",
                                             kisi_etiketi(p), rol_adi(rol))});
    auto kod = domain::hesap::kod_ayristir(kirpik);
    if (!kod)
        return hata(BordroHatasi{BordroHatasiTuru::HesapGecersiz,
                                 fmt::format("{}: {} hesap kodu geçersiz: {}", kisi_etiketi(p), rol_adi(rol),
                                             kirpik)});
    return std::move(kod->kod);
}

// Appends at most one row, and leaves the vector untouched on failure.
Sonuc<void, BordroHatasi> rol_satiri_ekle(std::vector<BordroSatiri>& satirlar, const Personel& p,
                                          BordroSatirRolu rol, std::string_view hesap, Kurus tutar) {
    // This test has to come before the account check: a person whose card has no account for an
    // unused role must not fail because of it.
    if (tutar == 0) return Tamam{};
    auto kod = hesap_kodu_denetle(p, rol, hesap);
    if (!kod) return hata(std::move(kod).hata());
    const auto* r = rol_bilgisi(rol);
    // A role without a table row, such as 16, is booked as a debit.
    satirlar.push_back({std::move(*kod), tutar, r ? r->yon : Borc, rol});
    return Tamam{};
}

// Applies the ban on 750 accounts to K5510 staff and passes everyone else without looking at the
// account. For K5510 staff a blank or malformed code fails here as well, because the prefix is
// tested on the parsed code.
Sonuc<void, BordroHatasi> arge_750_denetle(const Personel& p, BordroSatirRolu rol, std::string_view hesap) {
    if (p.kanun != KanunTuru::K5510) return Tamam{};
    auto kod = hesap_kodu_denetle(p, rol, hesap);
    if (!kod) return hata(std::move(kod).hata());
    if (kod->starts_with("750"))
        return hata(BordroHatasi{BordroHatasiTuru::Arge750,
                                 fmt::format("{}: 5510 personeli 750 hesabına ({}) yazılamaz (BR-045)",
                                             kisi_etiketi(p), *kod)});
    return Tamam{};
}

// Chooses the credit account for incentive roles 12 to 14: the person's own incentive accounts win
// when present, with the teknokent flag picking one of each pair. Other roles, or a person without
// such accounts, get the card account with no warning.
std::string tesvik_hesabi_sec(const Personel& p, BordroSatirRolu rol, bool teknokent,
                              std::vector<std::string>& uyarilar) {
    const std::string& kart = kart_hesabi(p.kart, rol);
    if (!p.tesvik_hesaplari) return kart;
    const auto& t = *p.tesvik_hesaplari;
    const std::string* secilen = nullptr;
    switch (rol) {
        case 12: secilen = teknokent ? &t.gv_teknokent : &t.gv_diger; break;
        case 13: secilen = teknokent ? &t.dv_teknokent : &t.dv_diger; break;
        case 14: secilen = teknokent ? &t.sgk_teknokent : &t.sgk_diger; break;
        default: return kart;
    }
    // A blank incentive account is not an error at this point: the card account stands in and a
    // warning is added. If the card account is blank too, hesap_kodu_denetle reports it once a
    // nonzero row is built.
    if (!unicode::kirp(*secilen).empty()) return *secilen;
    uyarilar.push_back(fmt::format("{}: {} {} 602 hesabı tanımlı değil, kart hesabı {} kullanıldı (BR-066)",
                                   kisi_etiketi(p), rol_adi(rol), teknokent ? "teknokent" : "4691 dışı", kart));
    return kart;
}

// Merges a row into the branch. The index maps account and side to a position in satirlar, so rows
// may be appended but not removed or reordered without rebuilding it.
Sonuc<void, BordroHatasi> satir_ekle(SubeSatirlari& sube, const BordroSatiri& s) {
    // The side is part of the key, so income tax credited to 360 02 001 (role 7) and the incentive
    // debited to the same account (role 3) stay two rows instead of netting off. The current size
    // is the position the new row is about to take.
    auto [it, yeni] = sube.dizin.try_emplace({s.hesap, s.yon}, sube.satirlar.size());
    if (yeni) {
        sube.satirlar.push_back({s.hesap, {s.rol}, s.tutar, s.yon, s.rol});
        return Tamam{};
    }
    auto& m = sube.satirlar[it->second];
    Kurus toplam;
    // The sum goes into a temporary, so an overflow leaves the stored amount and its source list
    // as they were.
    if (__builtin_add_overflow(m.tutar, s.tutar, &toplam)) return hata(tutar_tasti());
    m.tutar = toplam;
    // Each source role is listed once, in order of first arrival, however many people contribute
    // to the row.
    bool var = false;
    for (auto r : m.kaynaklar) var = var || r == s.rol;
    if (!var) m.kaynaklar.push_back(s.rol);
    return Tamam{};
}

// Unlike the voucher totals further down, an overflow here is returned as an error.
Sonuc<Kurus, BordroHatasi> yon_toplami(std::span<const MahsupSatiri> satirlar, Yon yon) {
    Kurus toplam = 0;
    // The side is tested first, so rows of the other side never enter the sum.
    for (const auto& s : satirlar)
        if (s.yon == yon && __builtin_add_overflow(toplam, s.tutar, &toplam)) return hata(tutar_tasti());
    return toplam;
}

namespace {
// Clamps to the limits of Kurus instead of failing, which lets the voucher totals return a plain
// number.
Kurus doygun_topla(Kurus a, Kurus b) {
    Kurus s;
    if (!__builtin_add_overflow(a, b, &s)) return s;
    // Addition can overflow only when both operands have the same sign, so the sign of b alone
    // tells which limit was crossed.
    return b > 0 ? std::numeric_limits<Kurus>::max() : std::numeric_limits<Kurus>::min();
}
}  // namespace

Kurus borc_toplami(std::span<const BordroFisSatiri> satirlar) {
    Kurus t = 0;
    for (const auto& s : satirlar) t = doygun_topla(t, s.borc);
    return t;
}

Kurus alacak_toplami(std::span<const BordroFisSatiri> satirlar) {
    Kurus t = 0;
    for (const auto& s : satirlar) t = doygun_topla(t, s.alacak);
    return t;
}

bool fis_dengeli_mi(std::span<const BordroFisSatiri> satirlar) {
    return borc_toplami(satirlar) == alacak_toplami(satirlar);
}

namespace {
BordroHatasi ay_hatasi(std::uint32_t ay) { return {BordroHatasiTuru::AyGecersiz, fmt::format("ay geçersiz: {}", ay)}; }
}  // namespace

Sonuc<std::string, BordroHatasi> ay_adi(std::uint32_t ay) {
    static constexpr std::array<const char*, 12> adlar = {"OCAK",   "ŞUBAT",  "MART",    "NİSAN",
                                                          "MAYIS",  "HAZİRAN", "TEMMUZ", "AĞUSTOS",
                                                          "EYLÜL",  "EKİM",   "KASIM",   "ARALIK"};
    // The check must precede the lookup: month 0 would wrap around in ay - 1 and index far outside
    // the array.
    if (ay < 1 || ay > 12) return hata(ay_hatasi(ay));
    return std::string(adlar[ay - 1]);
}

Sonuc<std::uint8_t, BordroHatasi> ay_gun_sayisi(std::int32_t yil, std::uint32_t ay) {
    switch (ay) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return std::uint8_t{31};
        case 4: case 6: case 9: case 11: return std::uint8_t{30};
        case 2: {
            // Century years are leap years only when divisible by 400: 2000 gives 29 days, 1900
            // gives 28 and 2024 gives 29.
            const bool artik = yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0);
            return std::uint8_t(artik ? 29 : 28);
        }
        default: return hata(ay_hatasi(ay));
    }
}

// Returns the first branch with this number as a pointer into the caller's span, or null when
// there is none; it must not outlive that data.
const SubeGirdisi* sube_bul(std::span<const SubeGirdisi> subeler, std::uint32_t no) {
    for (const auto& s : subeler)
        if (s.no == no) return &s;
    return nullptr;
}

}  // namespace tolva::bordro::mahsup
