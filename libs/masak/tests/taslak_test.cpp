/*
 * Checks how a suspicious-transaction draft is built from a check input and then written as
 * Markdown and JSON. Most cases change a minimal customer input, build the draft through one
 * helper and look at its sections and its list of missing items. That list is ordered, and many
 * checks pick an item by position, so adding or moving an item shifts the numbers used here. The
 * last case runs the whole path, from a JSON body through the rules to both writers, against
 * golden files.
 */
#include "tolva/masak/taslak.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolva::masak {
namespace {

// Reads in binary so that golden files compare byte for byte. A file that cannot be opened gives
// an empty string, not an error, and shows up as a mismatch in the caller.
std::string dosya(const std::string& ad) {
    std::ifstream f(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares with a golden file; TOLVA_ALTIN_GUNCELLE rewrites it after a deliberate change.
void altinla_karsilastir(const std::string& ad, const std::string& metin) {
    // Only the variable's presence counts, so an empty value rewrites too. The temporary stream
    // closes at the end of this statement, so the read below already sees the new bytes.
    if (std::getenv("TOLVA_ALTIN_GUNCELLE"))
        std::ofstream(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary) << metin;
    EXPECT_EQ(metin, dosya(ad)) << ad;
}

// The smallest starting point: a natural person with name and number but no transactions,
// categories or description. The expected missing-item strings below all build on it.
KontrolGirdisi gercek_kisi() {
    KontrolGirdisi g;
    g.musteri = {"Ali Veli", "10000000146", KisiTuru::Gercek, true, std::nullopt, {}};
    return g;
}

// The date and currency are taken as raw text, so a case can pass month 13 or " tl " and leave the
// handling to the draft builder.
IslemKaydi islem(const char* tarih, Kurus tutar, const char* para) {
    IslemKaydi i;
    i.tarih = tarih;
    i.tutar_kurus = tutar;
    i.para_birimi = para;
    return i;
}

// For inputs that must succeed; cases expecting an error call taslak_olustur directly. It uses
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value, and hands back
// an empty draft on failure.
SibTaslagi olustur(const KontrolGirdisi& g, std::optional<BildirimTuru> tur = std::nullopt,
                   std::optional<BildirimAciliyeti> aciliyet = std::nullopt) {
    auto t = taslak::taslak_olustur(g, tur, aciliyet, {});
    EXPECT_TRUE(t) << (t ? "" : hata_metni(t.hata()));
    return t ? std::move(t).deger() : SibTaslagi{};
}

// Only the leading section letters of the missing-information items.
std::string bolumler(const SibTaslagi& t) {
    // Each item starts with its one-byte section letter, so the string shows both count and order:
    // "AABBBCFG" is two A items, three B items and one each of C, F and G.
    std::string s;
    for (const auto& e : t.eksikler) s += e.substr(0, 1);
    return s;
}

TEST(MasakTaslak, YalnizGercekKisiEksikleri) {
    const auto t = olustur(gercek_kisi());
    EXPECT_EQ(bolumler(t), "AABBBCFG");
    EXPECT_EQ(t.eksikler.back(), "G: açıklama 0 karakter; asgari 300 karakter zorunludur (Rehber 4.2.7).");
    ASSERT_EQ(t.c_gercek_kisiler.size(), 1u);
    EXPECT_EQ(t.c_gercek_kisiler[0].ad_soyad, "Ali Veli");
    EXPECT_FALSE(t.c_gercek_kisiler[0].islem_ile_baglantisi);
    EXPECT_TRUE(t.d_tuzel_kisiler.empty());
    EXPECT_EQ(t.kontrol_listesi.size(), 11u);
    EXPECT_EQ(t.kontrol_listesi.back(), t.karar_sorumlulugu);
    EXPECT_EQ(t.b_bildirim.kategori, BildirimKategorisi::Yeni);

    // A complete obliged party and all choices made: A and B are satisfied.
    auto g = gercek_kisi();
    g.yukumlu = YukumluGirdisi{"Ayşe SMMM", " 1234567890 ", std::nullopt, std::nullopt};
    g.yukumlu_referans_no = "Y-1";
    // Blank text counts as no earlier reference, so the category stays Yeni; only a filled one
    // such as "Y-0" turns it into Ek.
    g.onceki_referans_no = "   ";
    EXPECT_EQ(bolumler(olustur(g, BildirimTuru::TerorizminFinansmani, BildirimAciliyeti::Normal)), "CFG");
    EXPECT_EQ(olustur(g).b_bildirim.kategori, BildirimKategorisi::Yeni);
    g.onceki_referans_no = "Y-0";
    EXPECT_EQ(olustur(g).b_bildirim.kategori, BildirimKategorisi::Ek);
}

TEST(MasakTaslak, TuzelKisiVeGercekFaydalanici) {
    auto g = gercek_kisi();
    g.musteri = {"  Örnek A.Ş. ", " ", KisiTuru::Tuzel, true, std::nullopt, {}};
    auto t = olustur(g);
    ASSERT_EQ(t.d_tuzel_kisiler.size(), 1u);
    EXPECT_EQ(t.d_tuzel_kisiler[0].unvan, "Örnek A.Ş.");
    EXPECT_EQ(t.d_tuzel_kisiler[0].vkn, "");  // present even when empty
    ASSERT_EQ(t.c_gercek_kisiler.size(), 1u);
    // A legal person still gets one entry among the natural persons, labelled as the beneficial
    // owner, even when nothing is known about that owner.
    EXPECT_EQ(t.c_gercek_kisiler[0].islem_ile_baglantisi, "Gerçek Faydalanıcı");
    EXPECT_FALSE(t.c_gercek_kisiler[0].ek_bilgi);
    EXPECT_EQ(bolumler(t), "AABBBDCFG");
    // "AABBBD" takes positions 0 to 5, so the C item is at 6.
    EXPECT_EQ(t.eksikler[6], "C: tüzel kişinin gerçek faydalanıcısı kayıtlı değil (Rehber 4.2.3).");

    // Free text is trimmed and kept as extra information but does not settle the C item: its
    // wording changes to ask for structured fields, and it stays at position 6.
    g.musteri.gercek_faydalanici_bilgisi = " Veli Yılmaz %60 ";
    t = olustur(g);
    EXPECT_EQ(t.c_gercek_kisiler[0].ek_bilgi, "Veli Yılmaz %60");
    EXPECT_EQ(t.eksikler[6],
              "C: gerçek faydalanıcının ad soyad ve kimlik bilgilerini serbest metinden ayırıp yapısal girin (Rehber "
              "4.2.3).");
}

TEST(MasakTaslak, IslemGruplari) {
    auto g = gercek_kisi();
    g.islemler = {islem("2026-01-05", 100, "TRY"), islem("2026-01-02", 250, " tl "), islem("2026-01-03", 7, "usd"),
                  islem("2026-13-01", -20, "TRY")};
    // Positions are zero-based. Records 0 and 1 share a group because " tl " is normalised to TRY;
    // record 2 forms the USD group.
    g.secilen_islem_indeksleri = {0, 2, 1};
    auto t = olustur(g);
    ASSERT_EQ(t.e_islemler.size(), 2u);
    const auto& tl = t.e_islemler[0];
    EXPECT_EQ(tl.para_birimi, "TRY");
    EXPECT_EQ(tl.islem_cesidi, "Çoklu İşlem");
    EXPECT_EQ(tl.islem_indeksleri, (std::vector<std::uint64_t>{0, 1}));
    // The start is the earliest date, not the first selected: record 1 (2 January) comes after
    // record 0 (5 January).
    EXPECT_EQ(tl.baslangic_tarihi, "2026-01-02");
    EXPECT_EQ(tl.bitis_tarihi, "2026-01-05");
    EXPECT_EQ(tl.tutar_kurus, 350);
    EXPECT_EQ(tl.tutar_tp_kurus, 350);
    const auto& usd = t.e_islemler[1];
    EXPECT_EQ(usd.para_birimi, "USD");
    EXPECT_EQ(usd.islem_cesidi, "Tek İşlem");
    // A foreign-currency group has no lira equivalent, which is kept as nullopt rather than 0 and
    // raises the E item checked below.
    EXPECT_EQ(usd.tutar_tp_kurus, std::nullopt);
    EXPECT_EQ(bolumler(t), "AABBBCEEEFG");
    EXPECT_EQ(t.eksikler[7],
              "E: USD cinsi işlemlerin TL karşılığı elle girilmeli (bildirim günü T.C. Merkez Bankası gişe alış "
              "kuru) (Rehber 4.2.5).");

    // An invalid date is still summed and counted; a position listed twice counts twice.
    g.secilen_islem_indeksleri = {3, 3};
    t = olustur(g);
    ASSERT_EQ(t.e_islemler.size(), 1u);
    EXPECT_EQ(t.e_islemler[0].islem_sayisi, 2u);
    EXPECT_EQ(t.e_islemler[0].tutar_kurus, -40);
    // With no valid date in the group, both ends stay empty.
    EXPECT_EQ(t.e_islemler[0].baslangic_tarihi, "");
    EXPECT_EQ(t.e_islemler[0].bitis_tarihi, "");
    EXPECT_EQ(t.eksikler[6], "E: 3 numaralı işlem kaydının tarihi geçersiz (YYYY-AA-GG beklenir).");
    EXPECT_EQ(t.eksikler[7], t.eksikler[6]);

    // Four records make 3 the last valid position. One bad position fails the whole draft instead
    // of being skipped.
    g.secilen_islem_indeksleri = {0, 4};
    auto hatali = taslak::taslak_olustur(g, std::nullopt, std::nullopt, {});
    ASSERT_FALSE(hatali);
    EXPECT_EQ(hata_metni(hatali.hata()), "seçilen işlem indeksi kayıt listesinde yok: 4");
}

TEST(MasakTaslak, KategorilerVeAciklamaUzunlugu) {
    auto g = gercek_kisi();
    // Four entries break the limit of three. The prefix is case-sensitive and needs a number after
    // it, while " SK-7 " passes once trimmed.
    g.suphe_kategorileri = {"SK-12", "sk-12", "SK-", " SK-7 "};
    auto t = olustur(g);
    std::vector<std::string> f;
    for (const auto& e : t.eksikler)
        if (e[0] == 'F') f.push_back(e);
    EXPECT_EQ(f, (std::vector<std::string>{
                     "F: en fazla üç şüphe kategorisi seçilebilir (Rehber 4.2.6).",
                     "F: 'sk-12' SK-sayı biçiminde değil; kod listesi: https://masak.hmb.gov.tr (Rehber 4.2.6).",
                     "F: 'SK-' SK-sayı biçiminde değil; kod listesi: https://masak.hmb.gov.tr (Rehber 4.2.6).",
                 }));

    // Writes into the shared g, so the last description stays there for the size check at the end.
    // It relies on the G item being last in the list; an empty result means the length was
    // accepted.
    auto g_maddesi = [&](std::string aciklama) {
        g.aciklama = std::move(aciklama);
        const auto t = olustur(g);
        return t.eksikler.back()[0] == 'G' ? t.eksikler.back() : std::string();
    };
    std::string ig;
    for (int i = 0; i < 299; ++i) ig += "ğ";  // two bytes each: characters are counted, not bytes
    EXPECT_EQ(g_maddesi("  " + ig + "\n"), "G: açıklama 299 karakter; asgari 300 karakter zorunludur (Rehber 4.2.7).");
    // Exactly 300 characters pass, as do exactly 50000 below: both limits are inclusive.
    EXPECT_EQ(g_maddesi(ig + "ş"), "");
    EXPECT_EQ(g_maddesi(std::string(50000, 'a')), "");
    EXPECT_EQ(g_maddesi(std::string(50001, 'a')),
              "G: açıklama 50001 karakter; azami 50000 karakter olabilir (Rehber 4.2.7).");
    EXPECT_EQ(olustur(g).g_aciklama.size(), 50001u);  // kept as given
}

TEST(MasakTaslak, BulguOzeti) {
    auto b = kurallar::bulgu_olustur("ISL-002", RiskSeviyesi::Orta, "Başlık", "Açıklama", tablolar::ic_kural("m"), {0});
    // The linked indicator code appears in square brackets in the summary line; the finding
    // without one gets no brackets.
    b = *kurallar::gosterge_bagla(b, tablolar::varsayilan().gostergeler, "T-018-2.17");
    const auto c = kurallar::tablo_eksik_bulgusu("X");
    auto t = taslak::taslak_olustur(gercek_kisi(), std::nullopt, std::nullopt, {b, c});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->bulgu_ozeti,
              (std::vector<std::string>{
                  "ISL-002 (Orta) [T-018-2.17]: Başlık — kaynak: TOLVA iç kural (mevzuat değildir) m",
                  "TBL-001 (Bilgi): Kural tablosunda gerekli kayıt yok — kaynak: TOLVA iç kural (mevzuat değildir) "
                  "kural tablosu bütünlük denetimi",
              }));
}

TEST(MasakTaslak, MetinYardimcilari) {
    EXPECT_EQ(taslak::dolu_metin("  a b "), "a b");
    EXPECT_EQ(taslak::dolu_metin(" \t"), std::nullopt);
    EXPECT_EQ(taslak::girilmedi_yaz(std::nullopt), "(girilmedi)");
    // Only an absent value is replaced; blank text comes back unchanged. dolu_metin is the helper
    // that turns blank into nullopt.
    EXPECT_EQ(taslak::girilmedi_yaz(std::string("  ")), "  ");
    EXPECT_EQ(hata_metni({MasakHatasi::Tur::Serilestirilemedi, "x"}), "taslak serileştirilemedi: x");
    EXPECT_EQ(hata_metni({MasakHatasi::Tur::CiktiDiziniYok, "/d"}), "çıktı dizini yok: /d");
    EXPECT_EQ(hata_metni({MasakHatasi::Tur::DosyaYazilamadi, "y"}), "dosya yazılamadı: y");
}

TEST(MasakTaslak, JsonYazariHatasi) {
    auto t = olustur(gercek_kisi());
    t.g_aciklama = "\xff";  // never from a parsed body, which is valid UTF-8
    // The byte 0xFF cannot occur in UTF-8, so the writer must report an error value here.
    auto j = taslak::json_yaz(t);
    ASSERT_FALSE(j);
    EXPECT_EQ(j.hata().tur, MasakHatasi::Tur::Serilestirilemedi);
    // Checks only the prefix, leaving the detail after it free to vary.
    EXPECT_EQ(hata_metni(j.hata()).rfind("taslak serileştirilemedi: ", 0), 0u);
}

TEST(MasakTaslak, BosBolumlerleMarkdown) {
    const auto m = taslak::markdown_yaz(olustur(gercek_kisi()));
    EXPECT_EQ(m.rfind("TASLAK - gonderilmedi\n\n# Şüpheli İşlem Bildirimi Taslağı\n\n", 0), 0u);
    // These fragments pin the blank lines too: an empty section keeps its heading, and an unset
    // field prints a placeholder.
    for (const char* baslik : {"\n## D. Tüzel kişiler\n\n\n## E. Şüpheli işlem bilgileri\n\n\n## F. Şüphe kategorisi\n\n\n## G. Açıklama\n\n\n\n## Otomatik",
                               "- Temsilci: (girilmedi)\n\n", "- Tür: (girilmedi)\n- Aciliyet: (girilmedi)\n\n"})
        EXPECT_NE(m.find(baslik), std::string::npos) << baslik;
}

// The console's sample body: a legal person and four transactions, all selected.
TEST(MasakTaslak, OrnekGirdiAltinDosyalar) {
    auto govde = json::kati_oku(dosya("ornek_girdi.json"));
    ASSERT_TRUE(govde) << govde.hata();
    auto g = girdi::girdi_oku(*govde);
    ASSERT_TRUE(g) << g.hata();
    const auto bulgular = kurallar::kurallari_calistir(*g, tablolar::varsayilan());
    std::vector<std::string> kodlar;
    for (const auto& b : bulgular) kodlar.push_back(b.kural_kodu);
    // The order is part of the check, and it is not sorted by code.
    EXPECT_EQ(kodlar, (std::vector<std::string>{"ISL-003", "KYC-004", "ISL-004"}));
    auto t = taslak::taslak_olustur(*g, *girdi::tur_coz(g->tur), *girdi::aciliyet_coz(g->aciliyet), bulgular);
    ASSERT_TRUE(t);
    altinla_karsilastir("ornek_taslak.md", taslak::markdown_yaz(*t));
    auto j = taslak::json_yaz(*t);
    ASSERT_TRUE(j);
    altinla_karsilastir("ornek_taslak.json.txt", *j);
    // The marker line stands before the opening brace, so the full output is not plain JSON; the
    // same text is repeated inside as the first key.
    EXPECT_EQ(j->rfind("TASLAK - gonderilmedi\n{\n  \"durum\": \"TASLAK - gonderilmedi\",\n  \"rehber\": {\n    \"ad\"", 0),
              0u);
}

}  // namespace
}  // namespace tolva::masak
