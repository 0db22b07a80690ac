/*
 * Turns each failure of a Zirve write into one value and renders that value for the caller. The
 * named constructors set the kind and fill just the fields it uses; `hata_metni`, `hata_kodlari`
 * and `hata_durumu` later switch on the kind to give the message, the code list and the HTTP
 * status, and `istek::hata_yaniti` joins the three into a reply. Two constant tables, indexed by
 * enum value, supply the codes and statuses. An ENGEL error holds a list of blocking codes, while
 * a KAPILAR error holds whole errors, so the message and the code list are built recursively.
 */
#include "zirve/yazma_hatasi.hpp"

#include <array>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve_yaz {
namespace {

struct EngelBilgisi {
    std::string_view kod;
    std::string_view aciklama;
};
// Indexed by the numeric value of `EngelKodu`, so the rows must stay in the order of the enum:
// `EngelKodu::Denge` is 3 and picks {"DENGE", ...}. A row moved here without moving its enumerator
// gives a wrong code with no compile error, and a missing row would leave an empty entry at the
// end.
constexpr std::array<EngelBilgisi, 7> kEngeller = {{
    {"MUKERRER", "aynı belge daha önce yazılmış"},
    {"E-DEFTER", "e-Defter beratı verilmiş aya yazılamaz"},
    {"BEYANNAME", "beyannamesi verilmiş dönem, onay olmadan yazılamaz"},
    {"DENGE", "borç ve alacak eşit değil"},
    {"HESAP", "hesap kodu bilinmiyor (999), önce öğretilmeli"},
    {"DOVIZ", "dövizli belge ayrı işlem gerektirir"},
    {"BOS", "fişte satır yok"},
}};

struct TurBilgisi {
    std::string_view kod;
    std::uint16_t durum;
};
// Indexed by the numeric value of `HataTuru`: `HataTuru::Kayit` is 22 and picks {"KAYIT", 500}. A
// new kind needs its row at the same position, a larger array size and a case in `hata_metni`. The
// KAPILAR status here is not what replies use, since `hata_durumu` works it out from the nested
// errors.
constexpr std::array<TurBilgisi, 29> kTurler = {{
    {"YAZMA-KAPALI", 403},
    {"ONAY-YOK", 403},
    {"PLAN", 422},
    {"FIS", 422},
    {"ENGEL", 422},
    {"ANAHTAR", 422},
    {"EVRAK-UZUN", 422},
    {"VKN-UZUN", 422},
    {"OZKOD", 422},
    {"HESAP-YOK", 422},
    {"HESAP-DETAY", 422},
    {"MUKERRER", 422},
    {"DONEM-KAYNAK", 422},
    {"ZIRVE-ERISIM", 502},
    {"ZIRVE-SQL", 502},
    {"FISNO-KILIT", 422},
    {"FISNO-CAKISMA", 422},
    {"SATIR-SAYISI", 422},
    {"GERI-OKUMA", 422},
    {"COMMIT-BELIRSIZ", 409},
    {"DOGRULANAMADI", 409},
    {"DOGRULANAMADI-KAYITLI", 409},
    {"KAYIT", 500},
    {"YAZILDI-KAYIT-YOK", 409},
    {"OZET-YOK", 400},
    {"OZET-UYUSMUYOR", 409},
    {"SEMA-ONAYI-YOK", 409},
    {"SEMA-DEGISTI", 409},
    {"KAPILAR", 422},
}};

// The index is not range checked, so `t` must be one of the declared enumerators.
const TurBilgisi& bilgi(HataTuru t) { return kTurler[static_cast<std::size_t>(t)]; }

// A position that was not filled reads as 0, so a message that expects counts can still be
// formatted for an error built without them.
std::size_t sayi(const ZirveYazmaHatasi& h, std::size_t i) { return i < h.sayilar.size() ? h.sayilar[i] : 0; }
std::string fis(const ZirveYazmaHatasi& h) { return h.fis_no.value_or(""); }

}  // namespace

std::string_view engel_kodu(EngelKodu e) { return kEngeller[static_cast<std::size_t>(e)].kod; }
std::string_view engel_aciklamasi(EngelKodu e) { return kEngeller[static_cast<std::size_t>(e)].aciklama; }

// The base of the other constructors: it replaces the default kind and leaves the remaining fields
// empty, which keeps two errors built the same way equal for `engel_ekle`.
ZirveYazmaHatasi ZirveYazmaHatasi::yalin(HataTuru tur) {
    ZirveYazmaHatasi h;
    h.tur = tur;
    return h;
}
ZirveYazmaHatasi ZirveYazmaHatasi::metinli(HataTuru tur, std::string metin) {
    ZirveYazmaHatasi h = yalin(tur);
    h.metin = std::move(metin);
    return h;
}

ZirveYazmaHatasi sql_hatasi(std::string metin) { return ZirveYazmaHatasi::metinli(HataTuru::ZirveSql, std::move(metin)); }
ZirveYazmaHatasi ZirveYazmaHatasi::fis(domain::FisHatasi f) {
    ZirveYazmaHatasi h = yalin(HataTuru::Fis);
    h.fis_hatasi = f;
    return h;
}
ZirveYazmaHatasi ZirveYazmaHatasi::engel(std::vector<EngelKodu> engeller) {
    ZirveYazmaHatasi h = yalin(HataTuru::Engel);
    h.engeller = std::move(engeller);
    return h;
}
// The order of the two numbers matters, as `hata_metni` reads them by position:
// `uzun(HataTuru::EvrakUzun, 20, 16)` gives "evrak no 20 karakter, sınır 16".
ZirveYazmaHatasi ZirveYazmaHatasi::uzun(HataTuru tur, std::size_t sayi, std::size_t sinir) {
    ZirveYazmaHatasi h = yalin(tur);
    h.sayilar = {sayi, sinir};
    return h;
}
// `fis_no` may be none here, and the message then leaves out the "(fiş ...)" part.
ZirveYazmaHatasi ZirveYazmaHatasi::mukerrer(std::string metin, std::optional<std::string> fis_no) {
    ZirveYazmaHatasi h = metinli(HataTuru::Mukerrer, std::move(metin));
    h.fis_no = std::move(fis_no);
    return h;
}
ZirveYazmaHatasi ZirveYazmaHatasi::satir_sayisi(std::size_t beklenen, std::size_t okunan,
                                                std::size_t bildirilen) {
    ZirveYazmaHatasi h = yalin(HataTuru::SatirSayisi);
    h.sayilar = {beklenen, okunan, bildirilen};
    return h;
}
// `fis_no` is set even when the given number is empty. An empty number and none therefore compare
// as different, though the helper `fis` prints both as "".
ZirveYazmaHatasi ZirveYazmaHatasi::fisli(HataTuru tur, std::string fis_no, std::string metin) {
    ZirveYazmaHatasi h = metinli(tur, std::move(metin));
    h.fis_no = std::move(fis_no);
    return h;
}
// The firm travels in `metin`, where `hata_metni` looks for it; `farklar` keeps the full list,
// uncut.
ZirveYazmaHatasi ZirveYazmaHatasi::sema_degisti(std::string firma, std::vector<std::string> farklar) {
    ZirveYazmaHatasi h = metinli(HataTuru::SemaDegisti, std::move(firma));
    h.farklar = std::move(farklar);
    return h;
}
ZirveYazmaHatasi ZirveYazmaHatasi::kapilar(std::vector<ZirveYazmaHatasi> ic) {
    ZirveYazmaHatasi h = yalin(HataTuru::Kapilar);
    h.ic_hatalar = std::move(ic);
    return h;
}

// For FIS the kind and `fis_hatasi` decide alone. For the other kinds `fis_hatasi` is left out,
// because there it just holds its default. Comparing `ic_hatalar` calls this operator again for
// each nested pair, so a new field must be added here or `engel_ekle` will drop errors that differ
// only in it.
bool operator==(const ZirveYazmaHatasi& a, const ZirveYazmaHatasi& b) {
    if (a.tur != b.tur) return false;
    if (a.tur == HataTuru::Fis) return a.fis_hatasi == b.fis_hatasi;
    return a.metin == b.metin && a.fis_no == b.fis_no && a.sayilar == b.sayilar &&
           a.engeller == b.engeller && a.farklar == b.farklar && a.ic_hatalar == b.ic_hatalar;
}

std::string_view hata_kodu(HataTuru tur) { return bilgi(tur).kod; }

// Trimming serves the blank test alone: " 01 " comes back with its spaces, while "" and "  "
// become "firmasız".
std::string firma_ya_da_firmasiz(std::string_view firma) {
    return unicode::kirp(firma).empty() ? std::string("firmasız") : std::string(firma);
}

// The switch has no default and each kind returns from its own case; the empty string at the end
// is reached only by a value outside the enum.
std::string hata_metni(const ZirveYazmaHatasi& h) {
    switch (h.tur) {
        case HataTuru::YazmaKapali: return "Zirve yazma kapalı (TOLVA_ZIRVE_YAZMA=1 gerekli)";
        case HataTuru::OnayYok: return "Zirve yazma için istekte açık onay yok";
        case HataTuru::Plan: return fmt::format("yazım planı geçersiz: {}", h.metin);
        case HataTuru::Fis: return fmt::format("fiş geçersiz: {}", domain::metin(h.fis_hatasi));
        case HataTuru::Engel: {
            std::string s;
            for (std::size_t i = 0; i < h.engeller.size(); ++i) {
                if (i) s += "; ";
                s += fmt::format("{}: {}", engel_kodu(h.engeller[i]), engel_aciklamasi(h.engeller[i]));
            }
            return fmt::format("kapı engeli: {}", s);
        }
        case HataTuru::Anahtar: return "evrak numarası yok; mükerrer koruması kurulamaz";
        case HataTuru::EvrakUzun: return fmt::format("evrak no {} karakter, sınır {}", sayi(h, 0), sayi(h, 1));
        case HataTuru::VknUzun: return fmt::format("VKN {} karakter, sınır {}", sayi(h, 0), sayi(h, 1));
        case HataTuru::Ozkod: return "fişi yazan Zirve kullanıcısı (TOLVA_ZIRVE_OZKOD) tanımlı değil";
        case HataTuru::HesapYok: return fmt::format("hesap Zirve hesap planında yok: {}", h.metin);
        case HataTuru::HesapDetay: return fmt::format("hesap detay hesap değil (Detay<>'E'): {}", h.metin);
        case HataTuru::Mukerrer:
            // This tests whether a number is present, not whether it has text, so an empty number
            // still prints its brackets.
            return h.fis_no ? fmt::format("mükerrer: {} (fiş {})", h.metin, *h.fis_no)
                            : fmt::format("mükerrer: {}", h.metin);
        case HataTuru::DonemKaynak: return fmt::format("dönem bilgisi okunamıyor, kaynak doğrulanmadı: {}", h.metin);
        case HataTuru::ZirveErisim: return fmt::format("Zirve'ye erişilemedi: {}", h.metin);
        case HataTuru::ZirveSql: return fmt::format("Zirve SQL hatası: {}", h.metin);
        case HataTuru::FisnoKilit: return fmt::format("fiş no kilidi alınamadı: {}", h.metin);
        case HataTuru::FisnoCakisma: return fmt::format("fiş no çakıştı: {}", h.metin);
        case HataTuru::SatirSayisi:
            return fmt::format("satır sayısı tutmuyor: beklenen {}, geri okunan {}, bildirilen {}", sayi(h, 0),
                               sayi(h, 1), sayi(h, 2));
        case HataTuru::GeriOkuma: return fmt::format("geri okuma farkı (fiş {}): {}", fis(h), h.metin);
        case HataTuru::CommitBelirsiz: return fmt::format("commit sonucu belirsiz (fiş {}): {}", fis(h), h.metin);
        case HataTuru::Dogrulanamadi:
            return fmt::format("fiş {} yazıldı ama geri okumada doğrulanamadı: {}", fis(h), h.metin);
        case HataTuru::DogrulanamadiKayitli:
            return fmt::format("bu belge için fiş {} yazılmış ve doğrulanamamış; elle kontrol gerekli", fis(h));
        case HataTuru::Kayit: return fmt::format("yerel kayıt hatası: {}", h.metin);
        case HataTuru::YazildiKayitYok:
            return fmt::format("fiş {} Zirve'ye yazıldı fakat yerel kayıt yapılamadı: {}", fis(h), h.metin);
        case HataTuru::OzetYok:
            return "plan_ozeti gerekli; önce önizleme alın ve dönen plan_ozeti değerini gönderin";
        case HataTuru::OzetUyusmuyor:
            return "plan önizlemeden sonra değişti; önizlemeyi yenileyip kontrol ettikten sonra yeniden gönderin";
        case HataTuru::SemaOnayiYok:
            return fmt::format(
                "Zirve şeması için onaylı parmak izi yok (firma: {}); Zirve sekmesinden mevcut şema "
                "incelenip onaylanmadan yazılmaz",
                firma_ya_da_firmasiz(h.metin));
        case HataTuru::SemaDegisti: {
            std::string s;
            // The message shows at most eight differences and counts the rest: with 11, the first
            // 8 are listed and "; (+3 fark daha)" follows. With exactly 8 there is no suffix.
            const std::size_t gosterilen = std::min<std::size_t>(h.farklar.size(), 8);
            for (std::size_t i = 0; i < gosterilen; ++i) {
                if (i) s += "; ";
                s += h.farklar[i];
            }
            if (h.farklar.size() > 8) s += fmt::format("; (+{} fark daha)", h.farklar.size() - 8);
            return fmt::format("Zirve şeması onaylandığından beri değişmiş (firma: {}), yazma durduruldu: {}",
                               firma_ya_da_firmasiz(h.metin), s);
        }
        // Nested messages are joined with " | " because an ENGEL or SEMA-DEGISTI message already
        // uses "; " inside, so the borders between errors stay visible.
        case HataTuru::Kapilar: {
            std::string s;
            for (std::size_t i = 0; i < h.ic_hatalar.size(); ++i) {
                if (i) s += " | ";
                s += hata_metni(h.ic_hatalar[i]);
            }
            return fmt::format("yazma kapıları geçilemedi: {}", s);
        }
    }
    return {};
}

// The group's own code is left out for ENGEL and KAPILAR. A KAPILAR error holding ANAHTAR and an
// ENGEL with Denge and Bos gives ANAHTAR, DENGE, BOS. An ENGEL or KAPILAR with an empty list gives
// an empty result.
std::vector<std::string> hata_kodlari(const ZirveYazmaHatasi& h) {
    std::vector<std::string> kodlar;
    if (h.tur == HataTuru::Engel) {
        for (auto e : h.engeller) kodlar.emplace_back(engel_kodu(e));
    } else if (h.tur == HataTuru::Kapilar) {
        for (const auto& ic : h.ic_hatalar)
            for (auto& k : hata_kodlari(ic)) kodlar.push_back(std::move(k));
    } else {
        kodlar.emplace_back(hata_kodu(h.tur));
    }
    return kodlar;
}

std::uint16_t hata_durumu(const ZirveYazmaHatasi& h) {
    if (h.tur == HataTuru::Kapilar) {
        // The search goes one level deep and looks at the kind, not at its status: a nested
        // ZIRVE-ERISIM, 502 on its own, still yields 422 here, and so does an empty list.
        for (const auto& ic : h.ic_hatalar)
            if (ic.tur == HataTuru::SemaOnayiYok || ic.tur == HataTuru::SemaDegisti) return 409;
        return 422;
    }
    return bilgi(h.tur).durum;
}

// Keeps the first of equal errors and the order in which they were found, which is also the order
// of the joined message and of `bulgular`. Errors of one kind with different details both stay,
// for example HESAP-YOK for two accounts.
void engel_ekle(std::vector<ZirveYazmaHatasi>& liste, ZirveYazmaHatasi h) {
    for (const auto& v : liste)
        if (v == h) return;
    liste.push_back(std::move(h));
}

ZirveYazmaHatasi kayit_hatasindan(std::string metin) {
    return ZirveYazmaHatasi::metinli(HataTuru::Kayit, std::move(metin));
}
ZirveYazmaHatasi sqlite_hatasindan(std::string metin) { return kayit_hatasindan(std::move(metin)); }

namespace istek {

// `kod` names the kind itself, so an ENGEL error has `kod` "ENGEL" while `kodlar` holds the
// blocking reasons.
nlohmann::json hata_json(const ZirveYazmaHatasi& h) {
    nlohmann::json j = {{"kod", hata_kodu(h.tur)}, {"kodlar", hata_kodlari(h)}, {"mesaj", hata_metni(h)}};
    // Sends the whole list, including the differences that the message only counts.
    if (h.tur == HataTuru::SemaDegisti) j["farklar"] = h.farklar;
    return j;
}

HataYaniti hata_yaniti(const ZirveYazmaHatasi& h) {
    nlohmann::json j = hata_json(h);
    j["durum"] = "hata";
    if (h.tur == HataTuru::Kapilar) {
        nlohmann::json bulgular = nlohmann::json::array();
        // Uses `hata_json`, not `hata_yaniti`, so a finding carries neither `durum` nor `bulgular`
        // of its own.
        for (const auto& ic : h.ic_hatalar) bulgular.push_back(hata_json(ic));
        j["bulgular"] = std::move(bulgular);
    }
    return {hata_durumu(h), std::move(j)};
}

}  // namespace istek
}  // namespace tolva::zirve_yaz
