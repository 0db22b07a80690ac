/*
 * Turns stored calendar rows into effective due dates, tracking states and findings.
 * takvim_satiri_coz takes the row's own due date or the legal one, shifts it with the holiday map
 * and splits the stored state into flags. takvim_degerlendir builds the JSON view of a row on top
 * of it, and beyanname_bolumu assembles the section. The latter builds the holiday map once, sets
 * unreadable rows aside as findings and then goes over the readable ones in separate passes, one
 * for each group of rules.
 */
#include "tolva/kontrol/takvim.hpp"

#include <array>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::kontrol::takvim {
namespace {

using S = KontrolSiddeti;
using tarih_donem::tarih_metni;

constexpr std::string_view kAlan = "beyanname";
constexpr std::string_view kBaslik = "Beyanname takibi";

// The position is the value of SaklananTakipDurumu, because saklanan_durum_coz casts the index to
// it. A new state must be added at the same place in both.
constexpr std::array<std::string_view, 6> kDurumlar{"bekliyor",    "beyanname_var", "tahakkuk_var",
                                                    "tamam",       "beklenmiyor",   "okunamadi"};

TakipDurumu takip(const TakvimSatiri& s, const KontrolTarihi& bugun) {
    return takip_durumu(s.bekleniyor, s.beyanname_var, s.tahakkuk_var, s.etkin_son_gun, bugun);
}

}  // namespace

// The text must match exactly, with no trimming or change of case. Unknown text gives nullopt,
// which takvim_satiri_coz turns into an error.
std::optional<SaklananTakipDurumu> saklanan_durum_coz(std::string_view metin) {
    for (std::size_t i = 0; i < kDurumlar.size(); ++i)
        if (metin == kDurumlar[i]) return static_cast<SaklananTakipDurumu>(i);
    return std::nullopt;
}

// Gives the date before any shift for holidays, which takvim_satiri_coz applies afterwards. For
// Gecici, d.ay is the quarter and not a month.
Sonuc<KontrolTarihi, KontrolHatasi> yasal_son_gun(BeyannameTuru tur, const tarih_donem::Donem& d) {
    switch (tur) {
        case BeyannameTuru::Kdv1: return son_gun_hesapla(d.yil, d.ay, 28);
        case BeyannameTuru::Kdv2: return son_gun_hesapla(d.yil, d.ay, 25);
        case BeyannameTuru::Damga:
        case BeyannameTuru::Muhsgk: return son_gun_hesapla(d.yil, d.ay, 26);
        case BeyannameTuru::Gecici: {
            // The fourth quarter is declared only from 2025 on.
            if (d.ay == 4 && d.yil < 2025)
                return hata(KontrolHatasi::donem_gecersiz(fmt::format("geçici vergi dönemi {} ({})", d.ay, d.yil)));
            // Quarter times 3 is the quarter's last month, and the due month comes two months
            // later. Quarter 1 gives month 3 and so 17 May, while quarter 4 of 2025 gives month 12
            // and so 17 February 2026.
            const YilAy ay = ay_ekle(d.yil, static_cast<std::uint8_t>(d.ay * 3), 2);
            return tarih_olustur(ay.yil, ay.ay, 17);
        }
        // Due on 30 April of the following year, so 2024 gives 30 April 2025. The year is widened
        // first so that the addition is done in 64 bits.
        case BeyannameTuru::Kurumlar: return tarih_olustur(std::int64_t{d.yil} + 1, 4, 30);
    }
    // Reached only by a value outside the cases above, since they all return.
    return hata(KontrolHatasi::tarih_gecersiz());
}

// The mapped value is true for a half-day holiday, and any other tur text gives false. A row whose
// date cannot be read is left out, and when a date appears twice the later row wins.
TatilHaritasi tatil_haritasi(const std::vector<TatilSatiri>& tatiller) {
    TatilHaritasi h;
    for (const auto& t : tatiller)
        if (auto tarih = tarih_donem::tarih_coz(t.tarih)) h.insert_or_assign(*tarih, t.tur == "yarim");
    return h;
}

// Reports the first failure in the order type, period, due date, shift, state. Errors that arrive
// as KontrolHatasi go through hata_yaz, because this function returns its error as text.
Sonuc<TakvimSatiri, std::string> takvim_satiri_coz(const HamTakvimSatiri& ham, const TatilHaritasi& tatiller) {
    auto tur = tarih_donem::beyanname_turu_coz(ham.tur);
    if (!tur) return hata(std::move(tur).hata());
    auto donem = tarih_donem::beyanname_donemi_coz(*tur, ham.donem);
    if (!donem) return hata(std::move(donem).hata());
    // Set only when the row has its own due date. It becomes son_gun in the result, which lets
    // takvim_degerlendir tell a stored date from a legal one.
    std::optional<KontrolTarihi> kendi;
    KontrolTarihi son_gun = [&] {
        // Placeholder until the real due date is known; every path below sets it or returns.
        return *tarih_olustur(1, 1, 1);
    }();
    if (!unicode::kirp(ham.son_gun).empty()) {
        auto t = tarih_donem::tarih_coz(ham.son_gun);
        if (!t) return hata(std::move(t).hata());
        kendi = *t;
        son_gun = *t;
    } else {
        auto t = yasal_son_gun(*tur, *donem);
        if (!t) return hata(hata_yaz(t.hata()));
        son_gun = *t;
    }
    auto etkin = is_gunune_kaydir(son_gun, tatiller);
    if (!etkin) return hata(hata_yaz(etkin.hata()));
    const auto durum = saklanan_durum_coz(ham.durum);
    if (!durum) return hata(fmt::format("durum bilinmiyor: {}", ham.durum));

    TakvimSatiri s{.firma = ham.firma, .tur = *tur, .donem = *donem, .son_gun = kendi, .etkin_son_gun = *etkin};
    using D = SaklananTakipDurumu;
    // Tamam sets both document flags, while BeyannameVar and TahakkukVar set one each. An
    // Okunamadi row still counts as expected and has neither document, so its own flag is needed
    // to tell it from a row that is waiting.
    s.bekleniyor = *durum != D::Beklenmiyor;
    s.beyanname_var = *durum == D::BeyannameVar || *durum == D::Tamam;
    s.tahakkuk_var = *durum == D::TahakkukVar || *durum == D::Tamam;
    s.okunamadi = *durum == D::Okunamadi;
    return s;
}

// A row that cannot be read does not fail the call: it gets the same keys, with the reason in hata
// and takip set to "okunamadi".
json::Json takvim_degerlendir(const HamTakvimSatiri& ham, const TatilHaritasi& tatiller, const KontrolTarihi& bugun) {
    json::Json j{{"firma", ham.firma}, {"donem", ham.donem}, {"son_gun", ham.son_gun}, {"durum", ham.durum}};
    auto s = takvim_satiri_coz(ham, tatiller);
    if (!s) {
        j["tur"] = ham.tur;
        j["etkin_son_gun"] = "";
        j["kaydirildi"] = false;
        j["takip"] = "okunamadi";
        j["hata"] = s.hata();
        return j;
    }
    j["tur"] = tarih_donem::beyanname_turu_metni(s->tur);
    if (s->son_gun) j["son_gun"] = tarih_metni(*s->son_gun);  // also a row stored as typed ("2025-3-5")
    j["etkin_son_gun"] = tarih_metni(s->etkin_son_gun);
    // True only for a stored due date that moved, for example 2025-03-15 becoming 2025-03-17.
    // Without a stored date it is false.
    j["kaydirildi"] = s->son_gun && *s->son_gun != s->etkin_son_gun;
    j["takip"] = s->okunamadi ? std::string_view("okunamadi") : takip_metni(takip(*s, bugun));
    j["hata"] = nullptr;
    return j;
}

// baska_satir_var affects nothing but the wording for an empty list. bugun and saat come from the
// caller, so the result does not depend on the system clock here.
rapor::RaporBolumu beyanname_bolumu(const std::vector<HamTakvimSatiri>& satirlar,
                                    const std::vector<TatilSatiri>& tatiller, const KontrolTarihi& bugun,
                                    std::uint8_t saat, bool baska_satir_var) {
    if (satirlar.empty())
        return rapor::girdi_yok_bolumu(kAlan, kBaslik,
                                       baska_satir_var
                                           ? "Bu firma ve dönem için takvim satırı yok. Takvim sekmesinden beyanname "
                                             "satırı ekleyin."
                                           : "Takvim tablosunda satır yok. Takvim sekmesinden beyanname satırı ekleyin.");
    const TatilHaritasi harita = tatil_haritasi(tatiller);
    json::Json liste = json::Json::array();
    std::vector<KontrolBulgusu> okunamayan;
    std::vector<TakvimSatiri> okunan;
    for (const auto& ham : satirlar) {
        liste.push_back(takvim_degerlendir(ham, harita, bugun));
        // Parsed a second time because takvim_degerlendir returns JSON alone. The list thus has an
        // entry for unreadable rows too, while the rule passes below see only the parsed ones.
        auto s = takvim_satiri_coz(ham, harita);
        if (!s) {
            auto b = bulgu_olustur_mesajla("AJ-BY-01", S::KontrolEdilemedi,
                                           fmt::format("Takvim satırı okunamadı: {}", s.hata()));
            kanit_metin_ekle(b, "firma", ham.firma);
            kanit_metin_ekle(b, "beyanname", ham.tur);
            kanit_metin_ekle(b, "donem", ham.donem);
            okunamayan.push_back(std::move(b));
            continue;
        }
        okunan.push_back(std::move(s).deger());
    }

    std::vector<KontrolBulgusu> bulgular = std::move(okunamayan);
    // The returned pointer leads into bulgular and is valid only until the next push.
    auto by030 = [&](const TakvimSatiri& s, S siddet, std::string_view mesaj) {
        bulgular.push_back(by030_bulgusu(s.firma, s.tur, s.donem.yil, s.donem.ay, s.etkin_son_gun, siddet, mesaj));
        return &bulgular.back();
    };
    for (const auto& s : okunan) {
        // Tested ahead of the Damga exception, so an unreadable Damga row is still reported. The
        // continue keeps it from getting a second finding in this pass.
        if (s.okunamadi) {
            by030(s, S::KontrolEdilemedi, "Belge okunamadı");
            continue;
        }
        if (s.tur == BeyannameTuru::Damga) continue;
        const auto d = takip(s, bugun);
        if (d == TakipDurumu::Yarim) by030(s, S::Uyari, "YARIM: beyanname ve tahakkuktan yalnız biri var");
        else if (d == TakipDurumu::Eksik) by030(s, S::Uyari, "EKSİK: son gün geçti, belge yok");
    }
    // The reminder for a due date of today starts at 10: a saat of 9 skips this pass.
    if (saat >= 10) {
        for (const auto& s : okunan) {
            if (s.tur == BeyannameTuru::Damga || !s.bekleniyor || s.okunamadi || s.beyanname_var ||
                s.etkin_son_gun != bugun)
                continue;
            auto* b = by030(s, S::Uyari, "Son gün bugün ve beyanname henüz verilmedi");
            // The finding is built like a BY-030 one and then given its own rule code.
            // bolum_olustur sorts by that code, so it has to be set before the section is made.
            b->kural_id = "BY-062";
            kanit_metin_ekle(*b, "tahakkuk_var", s.tahakkuk_var ? "true" : "false");
        }
    }
    const YilAy onceki_ay = ay_ekle(bugun.yil(), bugun.ay(), -1);
    for (const auto& s : okunan) {
        if (s.tur != BeyannameTuru::Muhsgk || !s.bekleniyor || s.beyanname_var) continue;
        // Days left until the effective due date, negative once it has passed. 0 to 3 gives the
        // reminder below, and more than 3 gives nothing.
        const std::int64_t fark = gun_sayisi(s.etkin_son_gun) - gun_sayisi(bugun);
        if (fark < 0) {
            const bool gecen_ay = onceki_ay == YilAy{s.donem.yil, s.donem.ay};
            // Up to 10 days late is a warning, and so is any delay for last month's period. At 11
            // days late an older period drops to information.
            auto b = bulgu_olustur("MS-141", -fark <= 10 || gecen_ay ? S::Uyari : S::Bilgi,
                                   "Son gün geçti; klasörde beyanname ya da dilekçe yok");
            kanit_metin_ekle(b, "firma", s.firma);
            kanit_ekle(b, "son_gun", tarih_yaz(s.etkin_son_gun));
            kanit_ekle(b, "gecen_gun", std::to_string(-fark));
            bulgular.push_back(std::move(b));
        } else if (fark <= 3) {
            auto b = bulgu_olustur("MS-141", S::Bilgi, "Son güne az kaldı; klasörde beyanname yok");
            kanit_metin_ekle(b, "firma", s.firma);
            kanit_ekle(b, "son_gun", tarih_yaz(s.etkin_son_gun));
            kanit_ekle(b, "kalan_gun", std::to_string(fark));
            bulgular.push_back(std::move(b));
        }
    }
    // Both counts refer to the input as given: unreadable calendar rows and holiday rows left out
    // of the map are included.
    return rapor::bolum_olustur(kAlan, kBaslik, "takvim", fmt::format("{} takvim satırı değerlendirildi.", satirlar.size()),
                                std::move(bulgular), json::Json{{"takip", std::move(liste)}, {"tatil_sayisi", tatiller.size()}});
}

}  // namespace tolva::kontrol::takvim
