/*
 * Builds a draft suspicious-transaction report from a customer, transaction and obliged-party
 * record, and renders it as Markdown or JSON text. taslak_olustur first rejects selected positions
 * that don't exist, then passes one SibTaslagi through the section functions. Each of them fills
 * its own lettered part and appends what a person still has to supply to the shared eksikler list,
 * so the call order is also the order of those lines in the output. markdown_yaz and json_yaz only
 * read the finished draft. Failures travel as MasakHatasi values, which hata_metni turns into a
 * message.
 */
#include "tolva/masak/taslak.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolva/ortak/unicode.hpp"

namespace tolva::masak {

// DosyaYazilamadi leaves the switch by break and shares the final return, so every path returns a
// text, even for a value outside the listed ones. With no default label, compilers that warn about
// unhandled enumerators can point at a newly added error kind.
std::string hata_metni(const MasakHatasi& h) {
    switch (h.tur) {
        case MasakHatasi::Tur::SecilenIndeksYok: return "seçilen işlem indeksi kayıt listesinde yok: " + h.ayrinti;
        case MasakHatasi::Tur::Serilestirilemedi: return "taslak serileştirilemedi: " + h.ayrinti;
        case MasakHatasi::Tur::CiktiDiziniYok: return "çıktı dizini yok: " + h.ayrinti;
        case MasakHatasi::Tur::DosyaYazilamadi: break;
    }
    return "dosya yazılamadı: " + h.ayrinti;
}

namespace taslak {
namespace {

// Stored in each draft, so both renderers state that the result is a listing for manual entry and
// not an importable XML file.
constexpr std::string_view kXmlSemasiDurumu =
    "MASAK XML şeması edinilemedi: XML kılavuzu kamuya açık sayfalarda yayımlanmıyor (banka rehberi duyurusu XML "
    "kılavuzunun sektör temsilcileriyle paylaşıldığını belirtir). Bu taslak MASAK XML dosyası değildir; MASAK "
    "Online'da elle giriş için hazırlanmış bir döküm ve kontrol listesidir.";
// Used twice: as the draft's own responsibility field and as the last item of the checklist. An
// edit here changes both.
constexpr std::string_view kKararSorumlulugu =
    "Şüpheli işlem bildirimi kararı yükümlü mali müşavirindir. TOLVA bildirim göndermez ve karar vermez; yalnızca "
    "taslak ve kontrol listesi hazırlar.";
// Both limits are inclusive: texts of exactly 300 or 50000 characters raise no entry. The
// checklist repeats the two numbers as literal text, so a change here has to be made there as
// well.
constexpr std::size_t kAciklamaEnAz = 300;
constexpr std::size_t kAciklamaEnCok = 50000;

// Takes no input, so each draft carries the same list; only the addresses come from the tables.
// Adjacent string literals join into one item, so between two plain literals the comma alone
// separates entries, and dropping it merges them without a compile error.
std::vector<std::string> kontrol_listesi() {
    const auto& a = tablolar::kAdresler;
    return {
        fmt::format("Gönderim yalnızca yükümlünün kendi aktif MASAK Online hesabıyla {} üzerinden yapılır; TOLVA "
                    "hiçbir bildirimi göndermez.",
                    a.masak_online),
        fmt::format("MASAK Online hesabı için başvuru ve taahhüt formu süreci tamamlanmış olmalıdır (MASAK Online "
                    "Başvuru Kılavuzu; {}).",
                    a.rehberler_sayfasi),
        "Kimlik tespiti, şüpheli işlem bildirimini gerektiren durumlarda tutar gözetmeksizin yapılır (Rehber 4.2.3, "
        "Tedbirler Yönetmeliği md. 5/1-d atfı).",
        "Aynı konuyla ilgili birden çok gerçek ve/veya tüzel kişi hakkında tek bir ŞİB formu düzenlenir (Rehber "
        "4.1).",
        "Bildirim türü olarak yalnızca biri seçilir; terörizmin finansmanı için yeterli şüphe yoksa suç gelirlerinin "
        "aklanması seçilir (Rehber 4.2.2).",
        "Aciliyet: ivedi ve çok ivedi yalnızca gerekli hâllerde; işlemin ertelenmesi talebi için salt şüpheden öte "
        "belge veya ciddi emare gerekir ve erteleme yedi iş gününü geçemez (Rehber 3.2 ve 4.2.2).",
        "Şüphe kategorisi en az bir, en fazla üç adet seçilir (Rehber 4.2.6).",
        "Açıklama alanı en az 300, en fazla 50.000 karakter olmalı, her bildirim için özgün yazılmalı ve ek "
        "dokümanda değil doğrudan formda verilmelidir (Rehber 4.2.7).",
        "Adı geçen kişi, tüzel kişi ve parasal işlemler açıklamada serbest metin olarak bırakılmaz; formun ilgili "
        "bölümlerinde yapısal girilir (Rehber 4.2.7).",
        "Dövizli işlemlerde TL karşılık, bildirimin düzenlendiği gün T.C. Merkez Bankası gişe alış kuruyla "
        "hesaplanır (Rehber 4.2.5).",
        std::string(kKararSorumlulugu),
    };
}

// Trims before testing, so a field holding only blanks counts as empty.
bool bos_mu(std::string_view s) { return unicode::kirp(s).empty(); }

// "SK-" and one or more ASCII digits, case-sensitive, after trimming.
bool kategori_kodu_mu(std::string_view s) {
    const std::string k = unicode::kirp(s);
    // The length test is what rejects a bare "SK-": hepsi_rakam_mi returns true for an empty
    // remainder. "SK-1" has four characters and passes, while "sk-1" fails the prefix comparison.
    return k.size() > 3 && k.compare(0, 3, "SK-") == 0 && kurallar::hepsi_rakam_mi(std::string_view(k).substr(3));
}

// The checks read t.a_yukumlu rather than g, so they also cover the case where no obliged party
// was given and the section keeps its default values.
void yukumlu_bolumu(const KontrolGirdisi& g, SibTaslagi& t) {
    if (g.yukumlu)
        t.a_yukumlu = {g.yukumlu->ad_unvan, g.yukumlu->kimlik_no, g.yukumlu->temsilci_ad_soyad,
                       g.yukumlu->temsilci_kimlik_no};
    if (bos_mu(t.a_yukumlu.ad_unvan)) t.eksikler.push_back("A: yükümlünün ad soyad veya unvanı boş (Rehber 4.2.1).");
    // Either kind of number is accepted, so "1234567890" passes as a VKN and "10000000146" as a
    // TCKN. A number that fails is reported but stays in the draft as entered.
    if (kurallar::kimlik_no_turu(t.a_yukumlu.kimlik_no) == kurallar::KimlikNoTuru::Gecersiz)
        t.eksikler.push_back(
            "A: yükümlünün TCKN/VKN bilgisi boş veya sağlama kontrolünden geçmiyor; Yabancı Kimlik No "
            "kullanılıyorsa elle denetleyin (Rehber 4.2.1).");
}

// The type and urgency arrive already resolved from the caller, because the input record holds the
// type only as raw text. An unset value stays empty in the draft and adds an entry instead of
// being given a default.
void bildirim_bolumu(const KontrolGirdisi& g, std::optional<BildirimTuru> tur, std::optional<BildirimAciliyeti> aciliyet,
                     SibTaslagi& t) {
    // The braces fill the fields by position, so this order must follow the declaration.
    // girdi::kategori derives the category from the previous reference alone: a blank one means a
    // new report, "R-9" a supplementary one.
    t.b_bildirim = {g.yukumlu_referans_no, girdi::kategori(g), g.onceki_referans_no, tur, aciliyet};
    if (!kurallar::dolu_mu(g.yukumlu_referans_no))
        t.eksikler.push_back(
            "B: yükümlü referans numarası verilmedi; her bildirim için tekrarlanmayan yerel numara gerekir (Rehber "
            "4.2.2).");
    if (!tur)
        t.eksikler.push_back(
            "B: bildirim türü seçilmedi (aklama, terörizmin finansmanı veya kitle imha silahlarının yayılmasının "
            "finansmanı) (Rehber 4.2.2).");
    if (!aciliyet) t.eksikler.push_back("B: bildirimin aciliyeti seçilmedi (Rehber 4.2.2).");
}

// Section C receives one entry in either case: the customer when natural, otherwise the beneficial
// owner of the company that goes into section D.
void kisi_bolumleri(const MusteriKaydi& m, SibTaslagi& t) {
    if (m.tur == KisiTuru::Gercek) {
        GercekKisi k;
        // dolu_metin turns a blank name into an absent one, so the output says "(girilmedi)" or
        // null instead of showing an empty text.
        k.ad_soyad = dolu_metin(m.ad);
        k.tckn_vkn = dolu_metin(m.vkn_tckn);
        t.c_gercek_kisiler.push_back(std::move(k));
        t.eksikler.push_back(
            "C: işlem ile bağlantısı, kimlik belgesi, uyruk, anne/baba adı, adres, doğum tarihi ve yeri, iletişim ve "
            "meslek bilgileri TOLVA kaydında yok; rehberdeki alanlara göre elle tamamlayın (Rehber 4.2.3).");
        // Without this return a natural person would also be entered as a company and be asked for
        // a beneficial owner.
        return;
    }
    TuzelKisi tk;
    tk.unvan = unicode::kirp(m.ad);
    tk.vkn = unicode::kirp(m.vkn_tckn);
    t.d_tuzel_kisiler.push_back(std::move(tk));
    t.eksikler.push_back(
        "D: işlem ile bağlantısı, kuruluş nev'i, sicil numarası, kuruluş yeri ve tarihi, adres ve faaliyet konusu "
        "TOLVA kaydında yok; rehberdeki alanlara göre elle tamamlayın (Rehber 4.2.4).");
    // The owner's row is added even when nothing is recorded about them, so that section C shows a
    // line to complete. The name and number stay unset because the record holds only free text,
    // which is not split here.
    GercekKisi faydalanici;
    faydalanici.islem_ile_baglantisi = "Gerçek Faydalanıcı";
    if (m.gercek_faydalanici_bilgisi) faydalanici.ek_bilgi = dolu_metin(*m.gercek_faydalanici_bilgisi);
    // Tests the trimmed copy and not the customer field, so a text of blanks is reported as no
    // registered owner, whereas "Veli" asks for the text to be split into the structured fields.
    t.eksikler.push_back(faydalanici.ek_bilgi
                             ? "C: gerçek faydalanıcının ad soyad ve kimlik bilgilerini serbest metinden ayırıp "
                               "yapısal girin (Rehber 4.2.3)."
                             : "C: tüzel kişinin gerçek faydalanıcısı kayıtlı değil (Rehber 4.2.3).");
    t.c_gercek_kisiler.push_back(std::move(faydalanici));
}

// Works in two passes: it groups the selected positions by currency, then writes one summary per
// group, since amounts in different currencies cannot be added. Selecting records in "TRY", "USD"
// and "tl" gives a TRY group of two and a USD group of one. It indexes g.islemler without a check
// and so relies on taslak_olustur having refused positions past the end. An empty selection adds
// neither summaries nor missing items.
void islem_bolumu(const KontrolGirdisi& g, SibTaslagi& t) {
    // Brings spellings of one currency to one key: whatever tl_mi accepts, such as "tl" or " TRY
    // ", becomes "TRY", and other codes are trimmed and upper-cased. Without this one currency
    // could split into several groups.
    auto doviz_kodu = [&](std::uint64_t konum) {
        const auto& p = g.islemler[konum].para_birimi;
        return kurallar::tl_mi(p) ? std::string("TRY") : unicode::buyuk(unicode::kirp(p));
    };
    // Groups in the order each currency first appears among the selected positions.
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> gruplar;
    for (const auto konum : g.secilen_islem_indeksleri) {
        std::string kod = doviz_kodu(konum);
        // A linear search over a vector keeps the order of first appearance, which a sorted map
        // would lose.
        auto it = std::find_if(gruplar.begin(), gruplar.end(), [&](const auto& gr) { return gr.first == kod; });
        if (it == gruplar.end()) {
            gruplar.push_back({std::move(kod), {}});
            // push_back can invalidate iterators, and the search had returned end(), so the
            // iterator is taken again before the position is added to the new group.
            it = std::prev(gruplar.end());
        }
        it->second.push_back(konum);
    }
    for (auto& [kod, konumlar] : gruplar) {
        // Both stay unset when no date in the group can be read; the summary then carries two
        // empty strings.
        std::optional<MasakTarihi> ilk, son;
        Kurus toplam = 0;
        for (const auto konum : konumlar) {
            const auto& islem = g.islemler[konum];
            // An unreadable date only drops out of the range; the record still counts in the
            // number and the total. Dates "2026-05-03", "x" and "2026-05-01" give the range
            // 2026-05-01 to 2026-05-03 with a count of three, plus one entry naming the zero-based
            // position of the bad record.
            if (const auto tarih = tarih::tarih_coz(islem.tarih)) {
                if (!ilk || *tarih < *ilk) ilk = tarih;
                if (!son || *tarih > *son) son = tarih;
            } else {
                t.eksikler.push_back(
                    fmt::format("E: {} numaralı işlem kaydının tarihi geçersiz (YYYY-AA-GG beklenir).", konum));
            }
            toplam = domain::tutar::doygun_topla(toplam, islem.tutar_kurus);
        }
        SupheliIslemOzeti o;
        // Judged per currency group: one lira and one dollar record selected together give two
        // summaries, each "Tek İşlem".
        o.islem_cesidi = konumlar.size() == 1 ? "Tek İşlem" : "Çoklu İşlem";
        o.baslangic_tarihi = ilk ? tarih::tarih_yaz(*ilk) : "";
        o.bitis_tarihi = son ? tarih::tarih_yaz(*son) : "";
        o.para_birimi = kod;
        o.islem_sayisi = konumlar.size();
        o.tutar_kurus = toplam;
        // A lira total is its own lira equivalent. Other currencies stay unset, because no
        // exchange rate is available here, and the entry below asks for the amount.
        if (kod == "TRY") o.tutar_tp_kurus = toplam;
        o.islem_indeksleri = konumlar;
        t.e_islemler.push_back(std::move(o));
        if (kod != "TRY")
            t.eksikler.push_back(fmt::format(
                "E: {} cinsi işlemlerin TL karşılığı elle girilmeli (bildirim günü T.C. Merkez Bankası gişe alış "
                "kuru) (Rehber 4.2.5).",
                kod));
        // The if above governs only the exchange-rate entry. This one is added for each group,
        // lira included, because the transaction's status and place are not filled in by this
        // function.
        t.eksikler.push_back(
            "E: işlem durumu (gerçekleşmiş veya teşebbüs) ve işlemin yapıldığı yer (ülke, il, ilçe) elle girilmeli "
            "(Rehber 4.2.5).");
    }
}

// Copies the codes as given and only reports problems, so nothing the user chose disappears from
// the draft. Count and form are checked independently: "SK-1", "sk-2", "x" and "SK-4" give one
// entry for too many codes and two for wrong form. Whether a well-formed code exists in the
// published list is not checked.
void kategori_bolumu(const KontrolGirdisi& g, SibTaslagi& t) {
    t.f_suphe_kategorileri = g.suphe_kategorileri;
    if (g.suphe_kategorileri.empty())
        t.eksikler.push_back("F: en az bir şüphe kategorisi (SK-xx) seçilmelidir (Rehber 4.2.6).");
    if (g.suphe_kategorileri.size() >= 4)
        t.eksikler.push_back("F: en fazla üç şüphe kategorisi seçilebilir (Rehber 4.2.6).");
    for (const auto& k : g.suphe_kategorileri)
        if (!kategori_kodu_mu(k))
            t.eksikler.push_back(fmt::format("F: '{}' SK-sayı biçiminde değil; kod listesi: {} (Rehber 4.2.6).", k,
                                             tablolar::kAdresler.kategori_kodlari));
}

// Stores the text untouched but measures it trimmed, so padding cannot reach the minimum: 299
// letters and ten blanks count as 299. It counts characters because size() would count UTF-8
// bytes, where a letter such as "ş" takes two.
void aciklama_bolumu(const KontrolGirdisi& g, SibTaslagi& t) {
    t.g_aciklama = g.aciklama;
    const std::size_t uzunluk = unicode::karakter_sayisi(unicode::kirp(g.aciklama));
    if (uzunluk < kAciklamaEnAz)
        t.eksikler.push_back(fmt::format("G: açıklama {} karakter; asgari {} karakter zorunludur (Rehber 4.2.7).",
                                         uzunluk, kAciklamaEnAz));
    else if (uzunluk > kAciklamaEnCok)
        t.eksikler.push_back(fmt::format("G: açıklama {} karakter; azami {} karakter olabilir (Rehber 4.2.7).",
                                         uzunluk, kAciklamaEnCok));
}

// The indicator part carries its own leading space, so a finding without a code leaves no gap or
// empty brackets before the colon.
std::string bulgu_satiri(const MasakBulgusu& b) {
    const std::string gosterge = b.gosterge_kodu ? fmt::format(" [{}]", *b.gosterge_kodu) : "";
    return fmt::format("{} ({}){}: {} — kaynak: {} {}", b.kural_kodu, siddet_metni(b.siddet), gosterge, b.baslik,
                       b.kaynak.belge, b.kaynak.madde);
}

// JSON of the draft records: declared key order, absent values as null.
using SiraliJson = nlohmann::ordered_json;

// Both branches build a SiraliJson because the conditional operator needs a common type. The null
// keeps the key in the object, so a reader can tell an unfilled field from one that doesn't exist.
SiraliJson secimli(const std::optional<std::string>& s) { return s ? SiraliJson(*s) : SiraliJson(nullptr); }

// Works for any enum that has an etiket overload, and writes that label so that the JSON does not
// depend on the enumerators' numeric values.
template <class T>
SiraliJson etiketli(const std::optional<T>& d) {
    return d ? SiraliJson(std::string(etiket(*d))) : SiraliJson(nullptr);
}

SiraliJson gercek_kisi_json(const GercekKisi& k) {
    // nlohmann reads a braced list as an object only if each item is a pair that starts with a
    // string; a single item of another shape turns the whole result into an array. kisi_bolumleri
    // assigns only the connection, name, number and extra information; the other keys show which
    // fields remain to be filled by hand.
    return {{"islem_ile_baglantisi", secimli(k.islem_ile_baglantisi)},
            {"ad_soyad", secimli(k.ad_soyad)},
            {"tckn_vkn", secimli(k.tckn_vkn)},
            {"uyruk", secimli(k.uyruk)},
            {"anne_adi", secimli(k.anne_adi)},
            {"baba_adi", secimli(k.baba_adi)},
            {"adres", secimli(k.adres)},
            {"dogum_tarihi", secimli(k.dogum_tarihi)},
            {"dogum_yeri", secimli(k.dogum_yeri)},
            {"telefon", secimli(k.telefon)},
            {"eposta", secimli(k.eposta)},
            {"is_meslek", secimli(k.is_meslek)},
            {"ek_bilgi", secimli(k.ek_bilgi)}};
}

SiraliJson tuzel_kisi_json(const TuzelKisi& k) {
    return {{"islem_ile_baglantisi", secimli(k.islem_ile_baglantisi)},
            {"kurulus_nevi", secimli(k.kurulus_nevi)},
            {"unvan", secimli(k.unvan)},
            {"vkn", secimli(k.vkn)},
            {"sicil_no", secimli(k.sicil_no)},
            {"kuruldugu_ulke", secimli(k.kuruldugu_ulke)},
            {"kuruldugu_yer", secimli(k.kuruldugu_yer)},
            {"kurulus_tarihi", secimli(k.kurulus_tarihi)},
            {"adres", secimli(k.adres)},
            {"faaliyet_konusu", secimli(k.faaliyet_konusu)},
            {"telefon", secimli(k.telefon)},
            {"eposta", secimli(k.eposta)},
            {"ek_bilgi", secimli(k.ek_bilgi)}};
}

SiraliJson islem_ozeti_json(const SupheliIslemOzeti& o) {
    // Amounts are written as whole kuruş, without a decimal point. A date that could not be
    // determined appears as an empty string here, not as null like the optional fields.
    return {{"islem_cesidi", o.islem_cesidi},
            {"islem_durumu", secimli(o.islem_durumu)},
            {"baslangic_tarihi", o.baslangic_tarihi},
            {"bitis_tarihi", o.bitis_tarihi},
            {"para_birimi", o.para_birimi},
            {"islem_sayisi", o.islem_sayisi},
            {"tutar_kurus", o.tutar_kurus},
            {"tutar_tp_kurus", o.tutar_tp_kurus ? SiraliJson(*o.tutar_tp_kurus) : SiraliJson(nullptr)},
            {"islem_yeri", secimli(o.islem_yeri)},
            {"islem_indeksleri", o.islem_indeksleri}};
}

template <class T, class F>
SiraliJson dizi(const std::vector<T>& ogeler, F donustur) {
    // Starting from an explicit array makes an empty vector come out as []; a default-constructed
    // value would stay null when nothing is pushed.
    SiraliJson d = SiraliJson::array();
    for (const auto& o : ogeler) d.push_back(donustur(o));
    return d;
}

// Assembles the document in the order of the form, general fields first and then sections A to G.
// Vectors of records go through dizi with their own converter, while lists of strings convert
// directly.
SiraliJson taslak_json(const SibTaslagi& t) {
    const auto& a = t.a_yukumlu;
    const auto& b = t.b_bildirim;
    return {
        {"durum", t.durum},
        {"rehber", {{"ad", t.rehber.ad}, {"surum", t.rehber.surum}, {"url", t.rehber.url}}},
        {"xml_semasi_durumu", t.xml_semasi_durumu},
        {"karar_sorumlulugu", t.karar_sorumlulugu},
        {"a_yukumlu",
         {{"ad_unvan", a.ad_unvan},
          {"kimlik_no", a.kimlik_no},
          {"temsilci_ad_soyad", secimli(a.temsilci_ad_soyad)},
          {"temsilci_kimlik_no", secimli(a.temsilci_kimlik_no)}}},
        {"b_bildirim",
         {{"yukumlu_referans_no", secimli(b.yukumlu_referans_no)},
          {"kategori", std::string(etiket(b.kategori))},
          {"onceki_referans_no", secimli(b.onceki_referans_no)},
          {"tur", etiketli(b.tur)},
          {"aciliyet", etiketli(b.aciliyet)}}},
        {"c_gercek_kisiler", dizi(t.c_gercek_kisiler, gercek_kisi_json)},
        {"d_tuzel_kisiler", dizi(t.d_tuzel_kisiler, tuzel_kisi_json)},
        {"e_islemler", dizi(t.e_islemler, islem_ozeti_json)},
        {"f_suphe_kategorileri", t.f_suphe_kategorileri},
        {"g_aciklama", t.g_aciklama},
        {"bulgu_ozeti", t.bulgu_ozeti},
        {"eksikler", t.eksikler},
        {"kontrol_listesi", t.kontrol_listesi},
    };
}

}  // namespace

// Maps "  " to no value and " x " to "x". The section builders use it so that both renderers
// recognise a missing text by the empty optional alone.
std::optional<std::string> dolu_metin(std::string_view metin) {
    std::string k = unicode::kirp(metin);
    if (k.empty()) return std::nullopt;
    return k;
}

std::string girilmedi_yaz(const std::optional<std::string>& metin) { return metin ? *metin : "(girilmedi)"; }

// A position that doesn't exist is the only error. Any other gap becomes an entry in eksikler and
// the draft is still returned, so an incomplete input yields a usable list of what to add.
Sonuc<SibTaslagi, MasakHatasi> taslak_olustur(const KontrolGirdisi& girdi, std::optional<BildirimTuru> tur,
                                              std::optional<BildirimAciliyeti> aciliyet,
                                              const std::vector<MasakBulgusu>& bulgular) {
    // Has to run before the sections are built, since islem_bolumu indexes the records unchecked.
    // With three records the valid positions are 0 to 2; a selected 3 ends here with "3" as the
    // detail.
    for (const auto konum : girdi.secilen_islem_indeksleri)
        if (konum >= girdi.islemler.size())
            return hata(MasakHatasi{MasakHatasi::Tur::SecilenIndeksYok, std::to_string(konum)});
    SibTaslagi t;
    t.durum = std::string(kTaslakDurumu);
    t.rehber = tablolar::rehber();
    t.xml_semasi_durumu = std::string(kXmlSemasiDurumu);
    t.karar_sorumlulugu = std::string(kKararSorumlulugu);
    yukumlu_bolumu(girdi, t);
    bildirim_bolumu(girdi, tur, aciliyet, t);
    kisi_bolumleri(girdi.musteri, t);
    islem_bolumu(girdi, t);
    kategori_bolumu(girdi, t);
    aciklama_bolumu(girdi, t);
    // Findings keep the order in which the caller passed them, and do not add to the missing
    // items.
    for (const auto& b : bulgular) t.bulgu_ozeti.push_back(bulgu_satiri(b));
    t.kontrol_listesi = kontrol_listesi();
    return t;
}

// Carries fewer fields than the JSON; companies, for instance, show only their title and VKN.
// Headings are written even when their section has no entries, so the layout stays the same for
// each draft.
std::string markdown_yaz(const SibTaslagi& t) {
    auto gy = [](const std::optional<std::string>& s) { return girilmedi_yaz(s); };
    // Generic so that one lambda serves both the type and the urgency, which are optionals of
    // different enums.
    auto etiket_yaz = [](const auto& d) { return d ? std::string(etiket(*d)) : std::string("(girilmedi)"); };
    std::string m;
    auto yaz = [&m](std::string_view s) { m += s; };
    yaz(t.durum);
    yaz("\n\n# Şüpheli İşlem Bildirimi Taslağı\n\n");
    yaz(fmt::format("Rehber: {} {} ({})\n\n", t.rehber.ad, t.rehber.surum, t.rehber.url));
    yaz(fmt::format("XML durumu: {}\n\n", t.xml_semasi_durumu));
    yaz(fmt::format("Sorumluluk: {}\n\n", t.karar_sorumlulugu));

    const auto& a = t.a_yukumlu;
    yaz("## A. Formu düzenleyen yükümlü\n\n");
    yaz(fmt::format("- Ad soyad / unvan: {}\n- TCKN/VKN: {}\n- Temsilci: {}\n\n", a.ad_unvan, a.kimlik_no,
                    gy(a.temsilci_ad_soyad)));

    const auto& b = t.b_bildirim;
    yaz("## B. Bildirime ilişkin bilgiler\n\n");
    yaz(fmt::format("- Yükümlü referans no: {}\n- Kategori: {}\n- Önceki referans no: {}\n- Tür: {}\n- Aciliyet: {}\n\n",
                    gy(b.yukumlu_referans_no), etiket(b.kategori), gy(b.onceki_referans_no), etiket_yaz(b.tur),
                    etiket_yaz(b.aciliyet)));

    yaz("## C. Gerçek kişiler\n\n");
    for (const auto& k : t.c_gercek_kisiler)
        yaz(fmt::format("- {} | ad soyad: {} | TCKN/VKN: {} | ek bilgi: {}\n", gy(k.islem_ile_baglantisi),
                        gy(k.ad_soyad), gy(k.tckn_vkn), gy(k.ek_bilgi)));
    yaz("\n## D. Tüzel kişiler\n\n");
    for (const auto& k : t.d_tuzel_kisiler) yaz(fmt::format("- unvan: {} | VKN: {}\n", gy(k.unvan), gy(k.vkn)));
    yaz("\n## E. Şüpheli işlem bilgileri\n\n");
    // Amounts print as whole kuruş: 18500000 in the TRY group appears as "TRY 18500000 kuruş",
    // which is 185,000 lira.
    for (const auto& o : t.e_islemler)
        yaz(fmt::format("- {} | {} - {} | {} {} kuruş | {} işlem | TL karşılığı (kuruş): {}\n", o.islem_cesidi,
                        o.baslangic_tarihi, o.bitis_tarihi, o.para_birimi, o.tutar_kurus, o.islem_sayisi,
                        o.tutar_tp_kurus ? std::to_string(*o.tutar_tp_kurus) : "(girilmedi)"));
    yaz("\n## F. Şüphe kategorisi\n\n");
    for (const auto& k : t.f_suphe_kategorileri) yaz(fmt::format("- {}\n", k));
    yaz("\n## G. Açıklama\n\n");
    yaz(t.g_aciklama);
    // The description is written without a line break of its own, hence the two leading newlines
    // that set off this heading.
    yaz("\n\n## Otomatik bulgu özeti (açıklamaya taşınacak gerçekler için)\n\n");
    for (const auto& s : t.bulgu_ozeti) yaz(fmt::format("- {}\n", s));
    yaz("\n## Eksikler\n\n");
    // Missing items and the checklist become unticked task boxes to work through, whereas the
    // findings above are plain bullets because they only inform.
    for (const auto& s : t.eksikler) yaz(fmt::format("- [ ] {}\n", s));
    yaz("\n## Kontrol listesi\n\n");
    for (const auto& s : t.kontrol_listesi) yaz(fmt::format("- [ ] {}\n", s));
    return m;
}

// The status text and a newline come before the JSON, so a program reading the result has to skip
// them before parsing. The same status is also inside the document under "durum".
Sonuc<std::string, MasakHatasi> json_yaz(const SibTaslagi& t) {
    // dump throws when a string is not valid UTF-8, which free text from the input could contain.
    // The catch turns that into an error value, so callers have only the returned result to check.
    try {
        return std::string(kTaslakDurumu) + "\n" + taslak_json(t).dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        return hata(MasakHatasi{MasakHatasi::Tur::Serilestirilemedi, e.what()});
    }
}

}  // namespace taslak
}  // namespace tolva::masak
