#pragma once
// ZirveYazmaHatasi: the one error type of every step of a Zirve write (the write request, the
// gates, the writer with its journal and read-back, the schema check), with the code, Turkish
// message, HTTP status and JSON body of each of its 29 kinds, and EngelKodu, the blocking
// reasons of a voucher plan.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/domain/hata.hpp"

namespace tolva::zirve_yaz {

// Blocking reasons, in this order.
enum class EngelKodu : std::uint8_t { Mukerrer, EDefter, Beyanname, Denge, Hesap, Doviz, Bos };

// "MUKERRER", "E-DEFTER", ...
std::string_view engel_kodu(EngelKodu e);
// "aynı belge daha önce yazılmış", ...
std::string_view engel_aciklamasi(EngelKodu e);

// The 29 kinds in their fixed order; the position is the kind's number.
enum class HataTuru : std::uint8_t {
    YazmaKapali,           // 0
    OnayYok,               // 1
    Plan,                  // 2  metin
    Fis,                   // 3  fis_hatasi
    Engel,                 // 4  engeller
    Anahtar,               // 5
    EvrakUzun,             // 6  sayilar[0] count, sayilar[1] limit
    VknUzun,               // 7  sayilar[0] count, sayilar[1] limit
    Ozkod,                 // 8
    HesapYok,              // 9  metin (account)
    HesapDetay,            // 10 metin (Kod)
    Mukerrer,              // 11 metin (what matched), fis_no optional
    DonemKaynak,           // 12 metin
    ZirveErisim,           // 13 metin
    ZirveSql,              // 14 metin
    FisnoKilit,            // 15 metin
    FisnoCakisma,          // 16 metin (voucher number)
    SatirSayisi,           // 17 sayilar: planned, read back, reported
    GeriOkuma,             // 18 fis_no, metin
    CommitBelirsiz,        // 19 fis_no, metin
    Dogrulanamadi,         // 20 fis_no, metin
    DogrulanamadiKayitli,  // 21 fis_no
    Kayit,                 // 22 metin
    YazildiKayitYok,       // 23 fis_no, metin
    OzetYok,               // 24
    OzetUyusmuyor,         // 25
    SemaOnayiYok,          // 26 metin (firm)
    SemaDegisti,           // 27 metin (firm), farklar
    Kapilar,               // 28 ic_hatalar
};

// One error: its kind and the details that kind carries (see HataTuru); the other fields stay
// empty. Build it with the named constructors below.
struct ZirveYazmaHatasi {
    HataTuru tur = HataTuru::Kayit;
    std::string metin;
    std::optional<std::string> fis_no;
    std::vector<std::size_t> sayilar;
    std::vector<EngelKodu> engeller;
    std::vector<std::string> farklar;
    std::vector<ZirveYazmaHatasi> ic_hatalar;
    domain::FisHatasi fis_hatasi = domain::FisHatasi::SatirYok;

    static ZirveYazmaHatasi yalin(HataTuru tur);  // kinds that carry nothing
    static ZirveYazmaHatasi metinli(HataTuru tur, std::string metin);
    static ZirveYazmaHatasi fis(domain::FisHatasi h);
    static ZirveYazmaHatasi engel(std::vector<EngelKodu> engeller);
    static ZirveYazmaHatasi uzun(HataTuru tur, std::size_t sayi, std::size_t sinir);  // EVRAK-/VKN-UZUN
    static ZirveYazmaHatasi mukerrer(std::string metin, std::optional<std::string> fis_no);
    static ZirveYazmaHatasi satir_sayisi(std::size_t beklenen, std::size_t okunan, std::size_t bildirilen);
    static ZirveYazmaHatasi fisli(HataTuru tur, std::string fis_no, std::string metin = {});
    static ZirveYazmaHatasi sema_degisti(std::string firma, std::vector<std::string> farklar);
    static ZirveYazmaHatasi kapilar(std::vector<ZirveYazmaHatasi> ic);

    // Same kind and equal contents; lists element by element, KAPILAR recursively.
    friend bool operator==(const ZirveYazmaHatasi& a, const ZirveYazmaHatasi& b);
};

// ZIRVE-SQL with the server's text.
ZirveYazmaHatasi sql_hatasi(std::string metin);

// "YAZMA-KAPALI", "ONAY-YOK", ...
std::string_view hata_kodu(HataTuru tur);
// The message (the display form).
std::string hata_metni(const ZirveYazmaHatasi& h);
// The flat list of codes: the blocking codes of ENGEL, the nested codes of KAPILAR (each by
// these same rules), else the kind's own code. Repeats stay.
std::vector<std::string> hata_kodlari(const ZirveYazmaHatasi& h);
// The HTTP status of the kind (KAPILAR: 409 when a directly nested error is SEMA-ONAYI-YOK or
// SEMA-DEGISTI, else 422).
std::uint16_t hata_durumu(const ZirveYazmaHatasi& h);

// The firm code, or "firmasız" when it holds no character but white space.
std::string firma_ya_da_firmasiz(std::string_view firma);

// Appends `h` unless an equal error is already in the list.
void engel_ekle(std::vector<ZirveYazmaHatasi>& liste, ZirveYazmaHatasi h);

// A failure of the agent's own store as KAYIT carrying its text.
ZirveYazmaHatasi kayit_hatasindan(std::string metin);
ZirveYazmaHatasi sqlite_hatasindan(std::string metin);

namespace istek {

// {kod, kodlar, mesaj} and, for SEMA-DEGISTI only, farklar (every difference).
nlohmann::json hata_json(const ZirveYazmaHatasi& h);

// The status and body of the write-error reply: the object of `hata_json` with `durum` "hata"
// and, for KAPILAR only, `bulgular` (the bodies of the nested errors). No `hata` key: it is
// not the shared error reply.
struct HataYaniti {
    std::uint16_t durum;
    nlohmann::json govde;
};
HataYaniti hata_yaniti(const ZirveYazmaHatasi& h);

}  // namespace istek

}  // namespace tolva::zirve_yaz
