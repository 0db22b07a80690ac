/*
 * Supplies the built-in rule data: thresholds by date, indicator texts and the settings of the
 * near-threshold scan. varsayilan builds a fresh, independent copy on each call, and the rules
 * find rows in it by code. Small helpers attach a source to each threshold and setting, with a
 * status that separates regulation and guide from in-house defaults.
 */
#include "tolva/masak/tablolar.hpp"

namespace tolva::masak {

// The texts repeat the enumerator names and reach the JSON output through bulgu_json, so renaming
// one is visible to its readers.
std::string_view kaynak_durumu_metni(KaynakDurumu d) {
    switch (d) {
        case KaynakDurumu::BirincilKaynakOkundu: return "BirincilKaynakOkundu";
        case KaynakDurumu::IkincilKaynaklaDogrulandi: return "IkincilKaynaklaDogrulandi";
        case KaynakDurumu::RehberAtfiylaBelirtilmis: return "RehberAtfiylaBelirtilmis";
        case KaynakDurumu::TolvaVarsayilaniMevzuatDegil: break;
    }
    return "TolvaVarsayilaniMevzuatDegil";
}

namespace tablolar {

namespace {

constexpr std::string_view kRehberAdi =
    "Şüpheli İşlem Bildirim Rehberi (Bir İşverene Bağlı Olmaksızın Çalışan SM, SMMM ve YMM) "
    "MSK-RHB-ŞİB-018";
constexpr std::string_view kRehberSurumu = "Sürüm 1.0 / 16.06.2025";

KuralKaynagi esik_kaynagi() {
    return {"Suç Gelirlerinin Aklanmasının ve Terörün Finansmanının Önlenmesine Dair Tedbirler Hakkında "
            "Yönetmelik (11845 sayılı Karar ile değişik)",
            "md. 5/1-b (genel kimlik tespiti parasal eşiği)", std::string(kAdresler.resmi_gazete),
            "RG 07.10.2026 / 33393", KaynakDurumu::IkincilKaynaklaDogrulandi};
}

// Each setting gets the same date and an in-house source, so it is marked as a default and not as
// a legal value.
YapilandirmaKaydi ayar(std::string_view kod, std::int64_t deger, std::string_view aciklama) {
    return {std::string(kod), std::string(aciklama), "2026-12-11", deger,
            ic_kural("yakın-eşik yapılandırma parametresi; rehber sayısal değer vermez")};
}

}  // namespace

RehberAtfi rehber() {
    return {std::string(kRehberAdi), std::string(kRehberSurumu), std::string(kAdresler.rehber)};
}

KuralKaynagi rehber_kaynagi(std::string_view madde, KaynakDurumu durum) {
    // The first four values are all texts, so swapping two of them would still compile; the order
    // has to match the structure.
    return {std::string(kRehberAdi), std::string(madde), std::string(kAdresler.rehber), std::string(kRehberSurumu),
            durum};
}

KuralKaynagi ic_kural(std::string_view madde) {
    return {std::string(kIcKuralBelgesi), std::string(madde), "", "", KaynakDurumu::TolvaVarsayilaniMevzuatDegil};
}

KuralTablolari varsayilan() {
    KuralTablolari t;
    // The periods meet without gap or overlap because both ends are inclusive: 2026-10-06 takes
    // the first row, 2026-10-07 the second. Amounts are in kuruş, so 18'500'000 is 185,000 lira
    // and 37'000'000 is 370,000 lira.
    t.esikler = {
        {std::nullopt, "2026-10-06", std::string(kGenelEsikKodu),
         "İşlem tutarı veya birbiriyle bağlantılı birden fazla işlemin toplam tutarı için genel kimlik tespiti "
         "eşiği (önceki tutar)",
         "TRY", 18'500'000, esik_kaynagi()},
        {"2026-10-07", std::nullopt, std::string(kGenelEsikKodu),
         "İşlem tutarı veya birbiriyle bağlantılı birden fazla işlemin toplam tutarı için genel kimlik tespiti "
         "eşiği",
         "TRY", 37'000'000, esik_kaynagi()},
    };
    // Rules look these codes up by exact text. If a code they use is changed here, the finding
    // remains but loses its indicator and a TBL-001 is added.
    t.gostergeler = {
        {"T-018-2.3", "sektor",
         "Mutad uygulamalarda toplu yapılması gereken işlemlerin, tespit ve bildirimlerden kaçınmak amacıyla, "
         "mantıklı bir gerekçesi olmaksızın bölünmesi."},
        {"T-018-2.11", "sektor",
         "İşlemde gerçek faydalanıcının kimliğinin gizlenmesi veya tarafların gerçek sahipliği saklamaya "
         "çalışması."},
        {"T-018-2.17", "sektor",
         "Yüksek değerli alım satım işlemlerine ilişkin ödemelerin, bankacılık sistemi kullanılmaksızın nakit "
         "ödeme şeklinde gerçekleştirilmesinde ısrarcı olunması."},
        {"T-018-3.2", "riskli_ulke",
         "Riskli ülkelere ve/veya bu ülkelerden fonların gönderilmesi ya da alınması, bu ülkelerde bulunan mali "
         "kurumlarda hesap açılması veya bu ülkelerdeki bankaların çıkardığı kredi kartlarının kullanılması."},
    };
    // bolunmus_islemler needs all four rows and accepts a percentage of 1 to 99, a minimum count
    // of at least 2 and a window of at least 1 day; otherwise it reports TBL-001 and skips its
    // scan.
    t.yapilandirma = {
        ayar(kYakinEsikOrani, 80, "Eşiğin bu yüzdesi ile eşik arasındaki tutarlar yakın-eşik sayılır"),
        ayar(kMinIslemAdedi, 3, "Bölünme bulgusu için pencere içindeki asgari yakın-eşik işlem adedi"),
        ayar(kYuksekSiddetAdedi, 5, "Bölünme bulgusunun yüksek şiddet alacağı işlem adedi"),
        ayar(kPencereGun, 30, "Bölünme taramasında kullanılan kayan pencere uzunluğu (gün)"),
    };
    return t;
}

}  // namespace tablolar
}  // namespace tolva::masak
