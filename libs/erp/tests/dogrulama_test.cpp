/*
 * Checks plan validation, the amount and date converters, the retry rules, and the request bodies
 * and reply readers for Mikro and Logo, all without a network. onizleme() supplies a valid
 * two-line preview; tests either damage one part of it and expect a refusal, or let plani_dogrula
 * turn it into a plan and pass that to the body builders. Larger sets of cases are tables walked
 * by a loop. Many errors are compared through gonderim_hatasi_metni, so a change to the Turkish
 * wording breaks these tests as well.
 */
#include "tolva/erp/dogrulama.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "tolva/erp/http.hpp"
#include "tolva/erp/logo.hpp"
#include "tolva/erp/mikro.hpp"
#include "tolva/ortak/ozet.hpp"

namespace tolva::erp {
namespace {

using namespace std::chrono_literals;

// Must stay valid and balanced, 100.50 on each side, because the refusal cases change one thing
// and expect that one to be reported. The first account is written with blanks to show the change
// to dots.
domain::FisOnizleme onizleme() {
    domain::FisOnizleme o;
    o.tarih = "2024-03-05";
    o.baslik = "Alış faturası";
    o.satirlar = {{"770 08 001", "100.50", "0.00", "Kırtasiye"}, {"320", "0.00", "100.50", "Satıcı"}};
    o.borc_toplam = o.alacak_toplam = "100.50";
    return o;
}

// Amounts become whole kuruş. A single decimal counts as tens, so "12.5" is 1250 and not 1205.
TEST(Dogrulama, Tutar) {
    EXPECT_EQ(dogrulama::tutar_metni_ayristir("12"), 1200);
    EXPECT_EQ(dogrulama::tutar_metni_ayristir("12.5"), 1250);
    EXPECT_EQ(dogrulama::tutar_metni_ayristir("12.05"), 1205);
    // A dot needs digits on both sides, signs and thousands separators are refused, and the last
    // value is too large for 64 bits.
    for (const char* k : {"12.", ".5", "-3.00", "1.234,56", "1 2", "1.2.3", "", "99999999999999999999"})
        EXPECT_FALSE(dogrulama::tutar_metni_ayristir(k)) << k;
}

// The plan carries two keys: anahtar covers the document id, eski_anahtar leaves it out. The same
// content under another id must therefore change the first and keep the second.
TEST(Dogrulama, PlanVeAnahtarlar) {
    // The blanks around the id are dropped before it is stored and hashed.
    auto p = dogrulama::plani_dogrula(onizleme(), "  b1#0 ");
    ASSERT_TRUE(p) << gonderim_hatasi_metni(p.hata());
    EXPECT_EQ(p->satirlar[0], (ErpSatiri{"770.08.001", "Kırtasiye", 10050, Yon::Borc}));
    EXPECT_EQ(p->satirlar[1].yon, Yon::Alacak);
    EXPECT_EQ(p->toplam, 10050);
    EXPECT_EQ(p->fis_kimligi, "b1#0");
    // FNV-1a of the canonical texts, spelled out.
    const std::string us = "\x1f";
    // Each line is account, side letter with kuruş, and description, led by the separator. The
    // separator is a string of its own because a hex escape would swallow hex digits written right
    // after it.
    const std::string satirlar = us + "770.08.001|B10050|Kırtasiye" + us + "320|A10050|Satıcı";
    // Padded to 16 hex digits, so a hash with leading zeros keeps its length.
    EXPECT_EQ(p->anahtar, fmt::format("{:016x}", dogrulama::ozet_hesapla("v2" + us + "b1#0" + us + "2024-03-05" + us +
                                                                         "Alış faturası" + satirlar)));
    EXPECT_EQ(p->eski_anahtar, fmt::format("{:016x}", dogrulama::ozet_hesapla("2024-03-05" + us + "Alış faturası" + satirlar)));
    EXPECT_EQ(dogrulama::ozet_hesapla(""), 0xcbf29ce484222325ull);
    EXPECT_NE(dogrulama::plani_dogrula(onizleme(), "b2#0")->anahtar, p->anahtar);
    EXPECT_EQ(dogrulama::plani_dogrula(onizleme(), "b2#0")->eski_anahtar, p->eski_anahtar);
    // One added character in the title is enough to change the key.
    auto degisik = onizleme();
    degisik.baslik += ".";
    EXPECT_NE(dogrulama::plani_dogrula(degisik, "b1#0")->anahtar, p->anahtar);
}

TEST(Dogrulama, Redler) {
    using T = ErpHataTuru;
    // boz damages a fresh preview, kimlik is the document id passed along, and metin is the
    // expected message.
    struct Durum { const char* ad; std::function<void(domain::FisOnizleme&)> boz; std::string kimlik; std::string metin; };
    // The table also fixes the order of checks: the unknown-account flag with no lines reports the
    // account, not the missing lines. Line numbers in messages start at 1, so satirlar[1] is
    // "satır 2". In the totals case "100.5" still equals 10050 kuruş, and the credit total of
    // 100.00 causes the refusal.
    const Durum durumlar[] = {
        {"kimlik boş", [](auto&) {}, "   ", "belge kimliği boş ya da çok uzun"},
        {"kimlik 201", [](auto&) {}, std::string(201, 'x'), "belge kimliği boş ya da çok uzun"},
        {"bilinmeyen", [](auto& o) { o.bilinmeyen_hesap = true; o.satirlar.clear(); }, "b#0",
         "yazım planında bilinmeyen hesap var; gönderim reddedildi"},
        {"satırsız", [](auto& o) { o.satirlar.clear(); }, "b#0", "yazım planında satır yok"},
        {"tarih", [](auto& o) { o.tarih = "2023-02-29"; }, "b#0", "tarih geçersiz: 2023-02-29"},
        {"tarih 13", [](auto& o) { o.tarih = "2024-13-01"; }, "b#0", "tarih geçersiz: 2024-13-01"},
        {"tarih tek hane", [](auto& o) { o.tarih = "2024-2-05"; }, "b#0", "tarih geçersiz: 2024-2-05"},
        {"hesap harf", [](auto& o) { o.satirlar[0].hesap = "77A"; }, "b#0", "satır 1 geçersiz: hesap kodu biçimi geçersiz"},
        {"iki boşluk", [](auto& o) { o.satirlar[1].hesap = "320  01"; }, "b#0", "satır 2 geçersiz: hesap kodu biçimi geçersiz"},
        {"999", [](auto& o) { o.satirlar[0].hesap = "999"; }, "b#0", "yazım planında bilinmeyen hesap var; gönderim reddedildi"},
        {"ikisi boş", [](auto& o) { o.satirlar[0].borc = "0.00"; }, "b#0", "satır 1 geçersiz: satırda borç ve alacak boş"},
        {"ikisi dolu", [](auto& o) { o.satirlar[0].alacak = "1.00"; }, "b#0", "satır 1 geçersiz: satırda hem borç hem alacak dolu"},
        {"dengesiz", [](auto& o) { o.satirlar[1].alacak = "100.00"; }, "b#0",
         "yazım planı dengesiz: borç 10050 kuruş, alacak 10000 kuruş"},
        {"toplam", [](auto& o) { o.borc_toplam = "100.5"; o.alacak_toplam = "100.00"; }, "b#0",
         "plandaki toplamlar satır toplamlarıyla uyuşmuyor"},
    };
    for (const auto& d : durumlar) {
        // A new copy for each case keeps the damage from adding up.
        auto o = onizleme();
        d.boz(o);
        auto r = dogrulama::plani_dogrula(o, d.kimlik);
        ASSERT_FALSE(r) << d.ad;
        // The totals case is compared by error kind, the others by their full text.
        if (std::string(d.ad) == "toplam") EXPECT_EQ(r.hata().tur, T::ToplamUyusmuyor);
        else EXPECT_EQ(gonderim_hatasi_metni(r.hata()), d.metin) << d.ad;
    }
    // The accepted side of the limits: an id of 200 characters passes where 201 fails, and a
    // leading zero in an account is kept.
    auto o = onizleme();
    o.satirlar[0].hesap = "0770";
    EXPECT_EQ(dogrulama::plani_dogrula(o, std::string(200, 'x'))->satirlar[0].hesap, "0770");
}

// Whole amounts are written without decimals and trailing zeros are dropped: -100 gives -1 and
// -250 gives -2.5.
TEST(Donusturuculer, TutarVeTarih) {
    EXPECT_EQ(tutari_json_yap(0).dump(), "0");
    EXPECT_EQ(tutari_json_yap(1).dump(), "0.01");
    EXPECT_EQ(tutari_json_yap(-100).dump(), "-1");
    EXPECT_EQ(tutari_json_yap(199).dump(), "1.99");
    EXPECT_EQ(tutari_json_yap(-250).dump(), "-2.5");
    EXPECT_EQ(tarihi_noktali_yaz({2024, 3, 5}), "05.03.2024");
    EXPECT_EQ(tarihi_tireli_yaz({2024, 3, 5}), "2024-03-05");
    ErpHatasi k = ErpHatasi::yap(ErpHataTuru::KismiBasarisizlik);
    // a is the number of successes; the failures are counted from metinler.
    k.a = 1;
    k.metinler = {"x", "y"};
    EXPECT_EQ(gonderim_hatasi_metni(k), "kısmi başarısızlık: 1 başarılı, 2 hatalı: x; y");
    EXPECT_FALSE(k.belirsiz());  // no voucher request had left
    // The kind alone does not make an error uncertain; the mark set after sending does.
    k.gonderim_sonrasi = true;
    EXPECT_TRUE(k.belirsiz());
}

TEST(Bekleme, SureVeTavan) {
    const ErpAyari a;
    // The random input includes both extremes, so the wait must stay within its range at either
    // end; the range doubles from the first attempt to the second.
    for (std::uint64_t r : {0ull, 1ull, 123456ull, ~0ull}) {
        auto s1 = http::bekleme_suresi(a, 1, std::nullopt, r), s2 = http::bekleme_suresi(a, 2, std::nullopt, r);
        EXPECT_GE(s1, 125ms);
        EXPECT_LE(s1, 250ms);
        EXPECT_GE(s2, 250ms);
        EXPECT_LE(s2, 500ms);
    }
    // A wait asked for by the server is a lower bound, but the ceiling wins: 60 seconds become 4.
    EXPECT_GE(http::bekleme_suresi(a, 1, 2, 0), 2s);
    EXPECT_EQ(http::bekleme_suresi(a, 1, 60, 0), 4s);
    EXPECT_EQ(http::metni_kirp(std::string(600, 'x')).size(), 512u);
    EXPECT_EQ(http::metni_kirp("  ab  "), "ab");
}

TEST(Bekleme, HangiSonucYinelenir) {
    struct Durum { http::DenemeSonucu sonuc; bool guvenli, yinelenir503, beklenen; };
    const http::ErpYaniti y429{429, std::nullopt, ""}, y503{503, std::nullopt, ""}, y500{500, std::nullopt, ""};
    const http::IletimHatasi kurulamadi{http::IletimSinifi::Kurulamadi, ""}, zaman{http::IletimSinifi::ZamanAsimi, ""};
    // 429 and a failed connection are repeated even for a request that is not safe to repeat. 503
    // follows its own flag, a time-out needs guvenli because the request may have arrived, and 500
    // is not repeated even with both flags set.
    const Durum durumlar[] = {
        {y429, false, false, true}, {y503, false, true, true},  {y503, false, false, false}, {y500, true, true, false},
        {kurulamadi, false, false, true}, {zaman, false, true, false}, {zaman, true, false, true},
    };
    int n = 0;
    for (const auto& d : durumlar)
        EXPECT_EQ(http::yeniden_denenmeli_mi(d.sonuc, d.guvenli, d.yinelenir503), d.beklenen) << n++;
}

TEST(Govdeler, MikroVeLogo) {
    auto p = *dogrulama::plani_dogrula(onizleme(), "b1#0");
    // The blanks around year and company code show that both are trimmed in the body.
    mikro::MikroKimligi k{"http://x", "anahtar", " 2024 ", " F1 ", "K1", "s3cr"};
    auto g = mikro::fis_govdesi(p, k, {12, 3, 11, 0}, "2024-03-05");
    ASSERT_TRUE(g) << gonderim_hatasi_metni(g.hata());
    const auto& m = (*g)["Mikro"];
    EXPECT_EQ(m["CalismaYili"], "2024");
    EXPECT_EQ(m["FirmaKodu"], "F1");
    EXPECT_EQ(m["Sifre"], ozet::md5_onaltilik("2024-03-05 s3cr"));
    const auto& s = m["evraklar"][0]["satirlar"];
    EXPECT_EQ(s[0]["fis_hesap_kod"], "770.08.001");
    EXPECT_EQ(s[0]["fis_meblag0"], 100.5);
    EXPECT_EQ(s[1]["fis_meblag0"], -100.5);
    // A code of digits alone becomes a number, while the dotted one above stays text.
    EXPECT_EQ(s[1]["fis_hesap_kod"], 320);
    EXPECT_EQ(s[0]["fis_firmano"], 12);
    EXPECT_EQ(s[0]["fis_tarih"], "05.03.2024");
    // Empty constants will do here, since the year check fails before they are read.
    k.calisma_yili = "2023";
    EXPECT_EQ(gonderim_hatasi_metni(mikro::fis_govdesi(p, k, {}, "x").hata()), "plan yılı 2024, kimlikteki çalışma yılı 2023");
    // The year is still wrong, so this also shows that missing credentials are reported before a
    // year mismatch.
    k.kullanici_kodu = "  ";
    EXPECT_EQ(gonderim_hatasi_metni(mikro::fis_govdesi(p, k, {}, "x").hata()), "kimlik alanı eksik: kullanici_kodu");

    auto l = logo::fis_govdesi(p, logo::fis_basligi_varsayilan());
    // The plan key travels as the document number, which ties the Logo voucher to its plan.
    EXPECT_EQ(l["DOC_NUMBER"], p.anahtar);
    EXPECT_EQ(l["NUMBER"], "~");
    EXPECT_EQ(l["TRANSACTIONS"]["items"][0]["DEBIT"], 100.5);
    EXPECT_EQ(l["TRANSACTIONS"]["items"][0]["CREDIT"], 0);
    EXPECT_EQ(l["TRANSACTIONS"]["items"][1]["SIGN"], 1);
}

TEST(Yanitlar, MikroVeLogo) {
    using T = ErpHataTuru;
    // With ref set, success is expected and tur is ignored; without it, tur names the expected
    // error.
    struct Durum { std::uint16_t durum; const char* govde; std::optional<std::string> ref; T tur; };
    // The blank reference passes at this level. The last row repeats a key inside one object,
    // which the strict JSON reader refuses.
    const Durum durumlar[] = {
        {200, R"({"result":[{"StatusCode":200,"Data":123}]})", "123", {}},
        {200, R"({"result":[{"StatusCode":200,"Data":"  "}]})", "  ", {}},
        {200, R"({"result":[{"StatusCode":200,"Data":null}]})", "", {}},
        {200, R"({"result":[[200,7,null,false]]})", "7", {}},
        {200, R"({"result":[]})", std::nullopt, T::YanitCozulemedi},
        {500, R"({"result":[]})", std::nullopt, T::Http},
        {200, R"({"result":[{"StatusCode":200},{"IsError":true,"ErrorMessage":"x"}]})", std::nullopt, T::KismiBasarisizlik},
        {200, R"({"result":[{"StatusCode":401,"ErrorMessage":"yetki"}]})", std::nullopt, T::Yetkisiz},
        {200, R"({"result":[{"IsError":true}]})", std::nullopt, T::ErpReddetti},
        {200, R"({"result":[{"Data":1}]})", std::nullopt, T::YanitCozulemedi},
        {200, R"({"result":[{"StatusCode":-1}]})", std::nullopt, T::YanitCozulemedi},
        {200, R"({"result":[{"StatusCode":200,"StatusCode":200}]})", std::nullopt, T::YanitCozulemedi},
    };
    for (const auto& d : durumlar) {
        auto r = mikro::yaniti_oku(d.durum, d.govde);
        if (d.ref) {
            ASSERT_TRUE(r) << d.govde << ": " << gonderim_hatasi_metni(r.hata());
            // A missing reference is folded into "", which is how the table writes success without
            // one.
            EXPECT_EQ(r->value_or(""), *d.ref) << d.govde;
        } else {
            ASSERT_FALSE(r) << d.govde;
            EXPECT_EQ(r.hata().tur, d.tur) << d.govde << ": " << gonderim_hatasi_metni(r.hata());
        }
    }
    // Neither row has a StatusCode, so the code is the HTTP 200; the first message is trimmed and
    // the second replaced by the fixed text.
    auto reddetti = mikro::yaniti_oku(200, R"({"result":[{"IsError":true,"ErrorMessage":" a "},{"IsError":true}]})");
    EXPECT_EQ(gonderim_hatasi_metni(reddetti.hata()), "erp hatası 200: a; erp hata mesajı vermedi");

    // Field messages follow in key order, "a" before "b", from a string or a list; the number
    // under "c" is left out.
    auto h = logo::yanit_hatasi(422, R"({"Message":"geçersiz","ModelState":{"b":["iki"],"a":"bir","c":5}})");
    EXPECT_EQ(gonderim_hatasi_metni(h), "erp hatası 422: geçersiz: bir; iki");
    EXPECT_EQ(logo::yanit_hatasi(404, "").tur, T::Http);
    EXPECT_EQ(logo::yanit_hatasi(429, R"({"Message":"yavaş"})").tur, T::Http);
    // A body that is not JSON becomes the message itself.
    EXPECT_EQ(logo::yanit_hatasi(403, "düz").metin, "düz");
    // A numeric reference is returned as text, and an empty one counts as none.
    EXPECT_EQ(logo::ic_referansi_oku(nlohmann::json::parse(R"({"INTERNAL_REFERENCE":815})")), "815");
    EXPECT_EQ(logo::ic_referansi_oku(nlohmann::json::parse(R"({"INTERNAL_REFERENCE":""})")), std::nullopt);
}

}  // namespace
}  // namespace tolva::erp
