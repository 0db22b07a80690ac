// The voucher export over HTTP on loopback against the agent's real store: selection, the
// transfer gate, the file and its headers, and when the export is (and is not) marked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <set>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cerceve/durum.hpp"
#include "db/baglanti.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

using namespace tolva;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Carries no query string, so tests append "?" and their own parameters, and the bare path
// exercises the defaults.
constexpr const char* kYol = "/api/fis-disa-aktar";
// C4 B1 are the UTF-8 bytes of the dotless ı. The value is already percent-encoded and must be
// joined to a query as it stands, not encoded again.
constexpr const char* kHazir = "Haz%C4%B1r";  // "Hazır" in a query

// Each test gets its own fixture, hence its own agent, store and client. Tests seed documents
// straight into the store with `belge`, `ekstre` or `sql`, export over HTTP, and then read the
// store back with `yazim`, `durum`, `aktarimlar` and `gunluk`, so a correct answer alone does not
// pass while the stored marks are wrong.
class DisaAktarUcu : public ::testing::Test {
protected:
    test::TestAjani ajan;
    // Must stay below `ajan`: members are initialised in declaration order, and this initialiser
    // calls into the agent.
    test::HttpIstemci istemci = ajan.istemci();

    // Plain `auto` returns by value, so a result stays usable after the call into the store has
    // ended.
    template <class F>
    auto depoda(F f) { return ajan.depoda(f); }
    void sql(const std::string& metin) { ajan.sql(metin); }
    // Each row becomes one string with its columns joined by "|", which is why expectations read
    // like "h1|disa-aktar:excel|belge|...".
    std::vector<std::string> satirlar(const std::string& metin) {
        return depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, metin); });
    }
    // A document whose computed voucher is 770 / 191 against 320 for 120.00 (`kalem_hesabi` "999"
    // puts the item on the placeholder account); `toplam` 0 leaves it without amounts.
    void belge(const std::string& id, const std::string& durum, const std::string& olusturma, const std::string& firma = "",
               const std::string& kalem_hesabi = "770", int toplam = 12000) {
        // The default amounts add up: 10000 + 2000 = 12000 kuruş, that is 100.00 net and 20.00 tax
        // against 120.00.
        depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = durum, .firma = firma, .dosya_adi = id + ".xml", .olusturma = olusturma});
            test::tutar_yaz(b, id, 10000, 2000, toplam);
            // Throwing stops the test at the seeding step; otherwise a failed write would show up
            // later as a puzzling difference in the exported file.
            if (auto s = db::evrak_vergi_no_yaz(b, id, "E-" + id, ""); !s) throw std::runtime_error(s.hata());
            test::kalem_yaz(b, id, "kalem", kalem_hesabi, 10000, 2000);
            return 0;
        });
    }
    // A statement of three inflows of 1,00 on 120 against 102; the movement at `bilinmeyen`
    // (0-based, -1 for none) matches no item and goes to "999".
    void ekstre(const std::string& id, const std::string& durum, int bilinmeyen) {
        // The amount total, 300, equals the three movements of 100 added below. No file name is
        // given, so messages about a statement show the helper's default, "x".
        depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = durum, .olusturma = "2024-01-01T00:00:00Z", .tur = "Banka ekstresi"});
            test::tutar_yaz(b, id, 0, 0, 300);
            test::kalem_yaz(b, id, "eft gelen", "120");
            return 0;
        });
        // Only the row whose index equals `bilinmeyen` gets the text without a match. With 1 that
        // is the second movement; -1 never equals an index, so all three match the item "eft
        // gelen" despite the difference in case.
        for (int i = 0; i < 3; ++i)
            sql("insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) values ('" + id + "', " +
                std::to_string(i) + ", '2024-04-01', '" + (i == bilinmeyen ? "BILINMEYEN" : "EFT GELEN") + "', 100, 1)");
    }
    // Empty text means not exported. The document needs a `belge_tutar` row, because `at(0)`
    // throws on an empty result.
    std::string yazim(const std::string& id) {
        return satirlar("select yazim_tarihi from belge_tutar where belge_id = '" + id + "'").at(0);
    }
    std::string durum(const std::string& id) { return satirlar("select durum from belge where id = '" + id + "'").at(0); }
    // Ordered by id, so tests can compare whole lists by position. Records that were taken back
    // are returned too, since `geri_alindi` is not filtered.
    std::vector<std::string> aktarimlar() {
        return satirlar("select belge_id, hedef, birim, referans from aktarim order by id");
    }
    std::vector<std::string> gunluk() { return satirlar("select tur, mesaj from gunluk order by id"); }
    // Only the date is checked for `id`; the transfer and log tables must be empty altogether. It
    // therefore fits only while nothing in the test has been exported or logged yet.
    void isaretsiz_mi(const std::string& id) {
        EXPECT_EQ(yazim(id), "") << id;
        EXPECT_TRUE(aktarimlar().empty());
        EXPECT_TRUE(gunluk().empty());
    }
    // `n` documents "Hazır" in one transaction, named `onek` and three digits.
    std::vector<std::string> belgeler(const std::string& onek, int n) {
        // For the prefix "t0" the eighth id is "t0007". Three digits keep the ids equal in length
        // up to 1000 documents.
        std::vector<std::string> idler;
        // `belge` writes through `depoda` between this statement and the commit, so the grouping
        // relies on both helpers reaching the same connection.
        sql("begin");
        for (int i = 0; i < n; ++i) {
            char ad[16];
            std::snprintf(ad, sizeof ad, "%03d", i);
            idler.push_back(onek + ad);
            belge(idler.back(), "Hazır", "2024-01-01T00:00:00Z");
        }
        sql("commit");
        return idler;
    }
    // Puts a whole new token in the slot, so the expiry and the count of failed tries of an
    // earlier one are gone. `slot` ends with the function, before the test sends its next request.
    void jeton_ver(const std::string& jeton) {
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{jeton, zaman::saat().simdi() + 30min};
    }
};

// Voucher numbers of a CSV file: the first field of each row after the header.
std::vector<std::string> csv_fisleri(const std::string& dosya) {
    // Splits on raw line ends and semicolons, so it suits files whose fields hold neither inside
    // quotes.
    std::vector<std::string> v;
    // `i` stands on the line end before the row to be read. In "H\r\nA;1\r\n" it starts at 1,
    // reads "A;1" from 3 up to 6, then stops at 6 because nothing follows the final line end. A
    // header alone gives an empty list.
    for (std::size_t i = dosya.find("\r\n"); i != std::string::npos && i + 2 < dosya.size();) {
        const std::size_t son = dosya.find("\r\n", i + 2);
        // If the last row has no line end, `son` is npos; `substr` then cuts at the end of the
        // text, and the loop ends on the next check.
        const std::string satir = dosya.substr(i + 2, son - i - 2);
        v.push_back(satir.substr(0, satir.find(';')));
        i = son;
    }
    return v;
}

// Voucher numbers in column A of the workbook, row by row.
std::vector<std::string> fis_sutunu(const std::string& kitap) {
    // A file that cannot be opened or parsed comes back as a single element holding the error, so
    // the caller's comparison fails and prints the reason.
    std::vector<std::string> a;
    auto zip = belge::xlsx::zip_ac(kitap);
    if (!zip) return {"zip: " + zip.hata()};
    auto kok = belge::xml::ayristir(zip->at("xl/worksheets/sheet1.xml"));
    if (!kok) return {"xml: " + kok.hata()};
    for (const auto* c : belge::xml::hepsini_topla(*kok, "c")) {
        const std::string r(*belge::xml::nitelik_oku(c->nitelikler, "r"));
        // Looking at the first letter is enough while the sheet stays below column AA. A1 is the
        // header and is left out.
        if (r.front() != 'A' || r == "A1") continue;
        const auto* t = belge::xml::dugum_ara(*c, "t");
        // A cell without text still adds an entry, so the number of rows is not hidden from the
        // comparison.
        a.push_back(t ? belge::xml::metin(*t) : "?");
    }
    return a;
}

// Of the five documents only h1 and o1 qualify: "eski" already carries an export date, "sifir" has
// no amounts and "okundu" has another status. None of these three counts as left out, so the
// skipped header stays 0.
TEST_F(DisaAktarUcu, VarsayilanExcelSecerIsaretlerVeBirDahaVermez) {
    belge("h1", "Hazır", "2024-01-02T00:00:00Z");
    belge("o1", "Onaylandı", "2024-01-01T00:00:00Z");
    belge("eski", "Hazır", "2024-01-01T00:00:00Z");
    // Sets the date without a transfer record; the date alone is enough to keep the document out
    // of a default export.
    sql("update belge_tutar set yazim_tarihi = '2024-01-01 10:00:00' where belge_id = 'eski'");
    belge("sifir", "Hazır", "2024-01-01T00:00:00Z", "", "770", 0);
    belge("okundu", "Okundu", "2024-01-01T00:00:00Z");

    auto y = istemci.get(kYol);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.baslik("content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    const std::string ad = y.baslik("content-disposition").value_or("");
    EXPECT_TRUE(std::regex_match(ad, std::regex(R"(attachment; filename="tolva-fis-\d{8}-\d{6}\.xlsx")"))) << ad;
    EXPECT_EQ(y.baslik("x-tolva-fis"), "2");
    EXPECT_EQ(y.baslik("x-tolva-atlanan"), "0");
    EXPECT_EQ(y.baslik("x-tolva-onay-bekleyen"), "0");
    EXPECT_EQ(y.baslik("x-tolva-isaretlenen"), "2");
    // "Hazır" first, although the approved document is older.
    const std::vector<std::string> fisler = {"TLV-H1", "TLV-H1", "TLV-H1", "TLV-O1", "TLV-O1", "TLV-O1"};
    EXPECT_EQ(fis_sutunu(y.govde), fisler);

    // Takes the text between the quotes: start one past the first quote, and drop two characters
    // for the pair. For f="ab" the size is 6 and the quote is at 2, giving two characters from 3,
    // "ab".
    const std::string dosya = ad.substr(ad.find('"') + 1, ad.size() - ad.find('"') - 2);
    EXPECT_TRUE(std::regex_match(yazim("h1"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << yazim("h1");
    // One export stamps all its documents with the same time.
    EXPECT_EQ(yazim("o1"), yazim("h1"));
    EXPECT_EQ(aktarimlar(), (std::vector<std::string>{"h1|disa-aktar:excel|belge|" + dosya,
                                                      "o1|disa-aktar:excel|belge|" + dosya}));
    EXPECT_EQ(gunluk(), std::vector<std::string>{"aktarim|2 fiş xlsx olarak aktarıldı"});
    // Marking does not move a "Hazır" document to another status; only the approved one becomes
    // "Aktarıldı".
    EXPECT_EQ(durum("h1"), "Hazır");
    EXPECT_EQ(durum("o1"), "Aktarıldı");

    auto tekrar = istemci.get(kYol);
    // Having nothing to export is not an error: the answer is 200 with a JSON body in place of a
    // file, so callers must look at the content type.
    ASSERT_EQ(tekrar.durum, 200);
    EXPECT_EQ(tekrar.json()["durum"], "yok");

    // Without approval required, an exported document may go again when asked for.
    auto yine = istemci.get(std::string(kYol) + "?yalniz_yeni=0&durum=" + kHazir + "&bicim=notr-csv");
    ASSERT_EQ(yine.durum, 200) << yine.govde;
    EXPECT_EQ(yine.baslik("x-tolva-fis"), "2");  // h1 and the earlier exported one
    // The two records of the first export plus one each for h1 and "eski". A repeated export adds
    // records and does not replace the old ones.
    EXPECT_EQ(aktarimlar().size(), 4u);
}

// Every request carries `isaretle=hayir`, so no row of the table uses up documents and each one
// selects from the same three.
TEST_F(DisaAktarUcu, SorguSecimVeBicim) {
    belge("a1", "Hazır", "2024-01-01T00:00:00Z", "ABC");
    belge("b1", "Hazır", "2024-01-02T00:00:00Z", "XYZ");
    belge("o1", "Onaylandı", "2024-01-03T00:00:00Z", "ABC");
    struct Durum {
        std::string sorgu;
        int durum;
        std::string tur;  // content type, or the `hata` text
        std::string fis;
    };
    const std::string csv = "text/csv; charset=utf-8";
    const std::string xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    // The rows pin down how each parameter is read: the firm ignores case and a blank one means no
    // filter, the format is trimmed and ignores case, the status must match exactly, unknown
    // parameters are ignored and a repeated one is refused.
    const Durum durumlar[] = {
        {"firma=abc", 200, xlsx, "2"},
        {"firma=%20", 200, xlsx, "3"},
        {"durum=" + std::string(kHazir), 200, xlsx, "2"},
        {"durum=Haz%C4%B1r%20", 200, "", ""},  // not trimmed: no such status
        {"firma=xyz&bicim=NOTR-CSV", 200, csv, "1"},
        {"bicim=%20Excel%20&firma=ABC&durum=Onayland%C4%B1", 200, xlsx, "1"},
        {"bicim=xlsx", 400,
         "biçim desteklenmiyor: xlsx. Kullanılabilir biçimler: excel, notr-csv. Satıcı biçimleri tahmindir ve "
         "kapalıdır.",
         ""},
        {"firma=a&firma=b", 400, "Failed to deserialize query string: duplicate field `firma`", ""},
        {"bilinmeyen=1&bicim=excel", 200, xlsx, "3"},
    };
    for (const auto& d : durumlar) {
        auto y = istemci.get(std::string(kYol) + "?isaretle=hayir&" + d.sorgu);
        // ASSERT ends the whole test at the first unexpected status, because the checks below
        // depend on which kind of body came back.
        ASSERT_EQ(y.durum, d.durum) << d.sorgu << "\n" << y.govde;
        if (d.durum != 200) {
            // The framework's own refusal is plain text.
            EXPECT_EQ(y.baslik("content-type") == "application/json" ? y.hata() : y.govde, d.tur) << d.sorgu;
        } else if (d.tur.empty()) {
            // An empty `tur` marks the rows that succeed without selecting anything, where JSON
            // comes in place of a file.
            EXPECT_EQ(y.json()["durum"], "yok") << d.sorgu;
        } else {
            EXPECT_EQ(y.baslik("content-type"), d.tur) << d.sorgu;
            EXPECT_EQ(y.baslik("x-tolva-fis"), d.fis) << d.sorgu;
        }
    }
    // Checks the date of a1 only, but the empty transfer and log tables cover the requests for all
    // three documents.
    isaretsiz_mi("a1");
}

// Another computer gets the file, and has it recorded, only with the pairing token; a wrong
// token counts like any other.
TEST_F(DisaAktarUcu, IsaretlemeIzni) {
    belge("h1", "Hazır", "2024-01-01T00:00:00Z");
    jeton_ver("123456");

    // HEAD runs the selection and reports its count, yet marks nothing, even from this computer
    // and without `isaretle=hayir`.
    auto bas = istemci.gonder({"HEAD", kYol});
    ASSERT_EQ(bas.durum, 200);
    EXPECT_EQ(bas.baslik("x-tolva-fis"), "1");
    EXPECT_EQ(bas.baslik("x-tolva-isaretlenen"), "0");
    EXPECT_TRUE(bas.govde.empty());
    isaretsiz_mi("h1");

    // From here on the agent sees requests as coming from another computer on the network.
    ajan.es_adresi("192.168.1.20");
    auto uzak = ajan.istemci();
    // The empty string means that no token header is sent at all; "654321" is sent and is wrong.
    for (const char* jeton : {"", "654321"}) {
        std::vector<std::pair<std::string, std::string>> basliklar;
        if (*jeton) basliklar.emplace_back("x-tolva-jeton", jeton);
        auto y = uzak.get(kYol, basliklar);
        ASSERT_EQ(y.durum, 401) << jeton;
        EXPECT_EQ(y.hata(), "bu bilgisayar dışından erişim için geçerli eşleştirme jetonu gerekir");
        // A refusal must not reveal how many vouchers are waiting.
        EXPECT_FALSE(y.baslik("x-tolva-fis"));
        isaretsiz_mi("h1");
    }
    // Two requests were refused, but only the one that carried a wrong token counts as a failed
    // try.
    EXPECT_EQ((**ajan.durum().eslesme->kilitle())->hatali_deneme, 1);

    {
        // Ends the token's life one second in the past. The inner block drops `slot` before the
        // next request, which needs to look at the same slot.
        auto slot = ajan.durum().eslesme->kilitle();
        (**slot)->bitis = zaman::saat().simdi() - 1s;
    }
    // The right value does not help once the time is over.
    EXPECT_EQ(uzak.get(kYol, {{"x-tolva-jeton", "123456"}}).durum, 401);
    isaretsiz_mi("h1");

    jeton_ver("123456");
    // With a valid token the remote export has the full effect, marking and record included.
    auto y = uzak.get(kYol, {{"x-tolva-jeton", "123456"}});
    ASSERT_EQ(y.durum, 200);
    EXPECT_NE(yazim("h1"), "");
    EXPECT_EQ(aktarimlar().size(), 1u);
}

// With approval required, "Hazır" documents are held back and counted as waiting, which is kept
// apart from `atlanan`, the count of those that cannot make a voucher.
TEST_F(DisaAktarUcu, OnayKapisiVePlansizBelgeler) {
    belge("h1", "Hazır", "2024-01-01T00:00:00Z");
    belge("h2", "Hazır", "2024-01-02T00:00:00Z");
    belge("o1", "Onaylandı", "2024-01-03T00:00:00Z");
    sql("insert into ayar (anahtar, deger) values ('onay_gerekli', '1')");

    // The filter leaves only h1 and h2, both held by the gate, so the answer is "yok" although
    // documents exist; o1 is outside the filter and is not marked here.
    auto yok = istemci.get(std::string(kYol) + "?durum=" + kHazir);
    ASSERT_EQ(yok.durum, 200);
    EXPECT_EQ(yok.json(), (json{{"atlanan", 0},
                                {"durum", "yok"},
                                {"mesaj",
                                 "Aktarılacak fiş yok. Belgeler 'Hazır' olmalı, tutarı okunmuş olmalı ve daha önce "
                                 "aktarılmamış olmalı. Onay isteyen firmalarda belge 'Onaylandı' olmalı."},
                                {"onay_bekleyen", 2}}));

    auto y = istemci.get(kYol);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.baslik("x-tolva-fis"), "1");
    // Waiting documents do not block the approved one; they are only reported beside it.
    EXPECT_EQ(y.baslik("x-tolva-onay-bekleyen"), "2");
    EXPECT_EQ(durum("o1"), "Aktarıldı");

    // Amounts that make no voucher: counted as left out, nothing else to send.
    sql("delete from ayar");
    // With the tax gone, 100.00 net no longer reaches the total of 120.00. Removing the setting
    // opens the gate first, so both documents get as far as this check and `onay_bekleyen` falls
    // to 0.
    sql("update belge_tutar set kdv_kurus = 0 where belge_id in ('h1', 'h2')");
    auto plansiz = istemci.get(kYol);
    ASSERT_EQ(plansiz.durum, 200);
    EXPECT_EQ(plansiz.json()["atlanan"], 2);
    EXPECT_EQ(plansiz.json()["onay_bekleyen"], 0);
}

// A document with a voucher the CSV file refuses is left out whole; everything else in the file
// is marked, so the next export holds only that document, and only once it is mended.
TEST_F(DisaAktarUcu, CsvBozukBelgeyiBirakirGerisiniIsaretler) {
    // c3 alone goes to "999". The creation dates run from 1 to 5 January.
    for (int i = 1; i <= 5; ++i)
        belge("c" + std::to_string(i), "Hazır", "2024-01-0" + std::to_string(i) + "T00:00:00Z", "",
              i == 3 ? "999" : "770");
    const std::string csv = std::string(kYol) + "?bicim=notr-csv";
    auto y = istemci.get(csv);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.baslik("content-type"), "text/csv; charset=utf-8");
    EXPECT_TRUE(std::regex_match(y.baslik("content-disposition").value_or(""),
                                 std::regex(R"(attachment; filename="tolva-fis-\d{8}-\d{6}\.csv")")));
    EXPECT_EQ(y.baslik("x-tolva-fis"), "4");
    EXPECT_EQ(y.baslik("x-tolva-atlanan"), "1");
    EXPECT_EQ(y.baslik("x-tolva-isaretlenen"), "4");
    EXPECT_EQ(y.govde.find("TLV-C3"), std::string::npos);
    // The row credits 320 with 120,00. Its date, 05.03.2024, is not the creation date of c5, and
    // the voucher number is in capitals while the document number keeps "E-c5".
    EXPECT_NE(y.govde.find("TLV-C5;05.03.2024;320;Satıcı;E-c5;;0,00;120,00\r\n"), std::string::npos) << y.govde;
    for (const char* id : {"c1", "c2", "c4", "c5"}) EXPECT_NE(yazim(id), "") << id;
    EXPECT_EQ(yazim("c3"), "");
    EXPECT_EQ(aktarimlar().size(), 4u);
    // The skipped document is logged before the success, with the same reason text that the
    // refusal below returns.
    EXPECT_EQ(gunluk(), (std::vector<std::string>{
                            "aktarim|dışa aktarımda 1 belge atlandı: c3 (TLV-C3 (c3.xml): 1. fişte bilinmeyen hesap (999) var)",
                            "aktarim|4 fiş csv olarak aktarıldı"}));

    // Only c3 is left, and it cannot go. That is 422 with the reason, unlike the 200 "yok" for an
    // empty selection.
    auto kalan = istemci.get(csv);
    EXPECT_EQ(kalan.durum, 422);
    EXPECT_EQ(kalan.hata(), "CSV üretilemedi, 1 fiş uygun değil. TLV-C3 (c3.xml): 1. fişte bilinmeyen hesap (999) var");
    EXPECT_EQ(yazim("c3"), "");
    EXPECT_EQ(aktarimlar().size(), 4u);

    // Correcting the item is enough, because the voucher is worked out again at export time and no
    // earlier refusal is remembered.
    sql("update belge_kalem set hesap = '770' where belge_id = 'c3'");
    auto duzelen = istemci.get(csv);
    ASSERT_EQ(duzelen.durum, 200) << duzelen.govde;
    EXPECT_EQ(duzelen.baslik("x-tolva-fis"), "1");
    EXPECT_EQ(duzelen.baslik("x-tolva-isaretlenen"), "1");
    EXPECT_NE(duzelen.govde.find("TLV-C3;"), std::string::npos);
    for (const char* no : {"TLV-C1", "TLV-C2", "TLV-C4", "TLV-C5"}) EXPECT_EQ(duzelen.govde.find(no), std::string::npos);
    EXPECT_EQ(istemci.get(csv).json()["durum"], "yok");
}

// A voucher with a "999" line leaves in neither format; the workbook does not apply the CSV
// file's own forms (here a nine-digit tax number).
TEST_F(DisaAktarUcu, DokuzYuzDokuzHicbirBicimdeCikmaz) {
    belge("r1", "Onaylandı", "2024-01-01T00:00:00Z", "", "999");
    belge("v1", "Hazır", "2024-01-02T00:00:00Z");
    // Replaces the empty tax number written by `belge`. CSV accepts an empty one, as other tests
    // show, but nine digits are not 10 or 11.
    depoda([](db::Baglanti& b) { return static_cast<bool>(db::evrak_vergi_no_yaz(b, "v1", "E-v1", "123456789")); });
    const std::string kayit_999 = "TLV-R1 (r1.xml): 1. fişte bilinmeyen hesap (999) var";

    auto csv = istemci.get(std::string(kYol) + "?bicim=notr-csv");
    EXPECT_EQ(csv.durum, 422);
    // The answer counts both vouchers but explains only the first, v1, since "Hazır" comes before
    // "Onaylandı"; the log names both.
    EXPECT_EQ(csv.hata(), "CSV üretilemedi, 2 fiş uygun değil. TLV-V1 (v1.xml): 1. fişin vergi numarası 10 veya 11 haneli olmalı");
    EXPECT_EQ(gunluk(), std::vector<std::string>{"aktarim|dışa aktarımda 2 belge atlandı: v1 (TLV-V1 (v1.xml): 1. fişin vergi "
                                                 "numarası 10 veya 11 haneli olmalı); r1 (" + kayit_999 + ")"});
    EXPECT_EQ(yazim("v1"), "");
    EXPECT_TRUE(aktarimlar().empty());
    // Empties the log so that the check after the workbook export compares its rows alone.
    sql("delete from gunluk");

    auto excel = istemci.get(kYol);
    ASSERT_EQ(excel.durum, 200) << excel.govde;
    EXPECT_EQ(fis_sutunu(excel.govde), (std::vector<std::string>{"TLV-V1", "TLV-V1", "TLV-V1"}));
    EXPECT_EQ(excel.baslik("x-tolva-fis"), "1");
    EXPECT_EQ(excel.baslik("x-tolva-atlanan"), "1");
    EXPECT_EQ(excel.baslik("x-tolva-isaretlenen"), "1");
    EXPECT_EQ(gunluk(), (std::vector<std::string>{"aktarim|dışa aktarımda 1 belge atlandı: r1 (" + kayit_999 + ")",
                                                  "aktarim|1 fiş xlsx olarak aktarıldı"}));
    EXPECT_EQ(yazim("r1"), "");
    EXPECT_EQ(durum("r1"), "Onaylandı");

    // v1 is marked by now, so r1 stands alone and the workbook is refused as well, under its own
    // name in the message.
    auto yalniz = istemci.get(kYol);
    EXPECT_EQ(yalniz.durum, 422);
    EXPECT_EQ(yalniz.hata(), "Excel üretilemedi, 1 fiş uygun değil. " + kayit_999);
    EXPECT_EQ(yazim("r1"), "");
    ASSERT_EQ(aktarimlar().size(), 1u);
    // Compares only the start, since the file name that follows contains the time. The size
    // assertion above guards the index.
    EXPECT_EQ(aktarimlar()[0].rfind("v1|disa-aktar:excel|belge|", 0), 0u) << aktarimlar()[0];
}

// One voucher on "999" keeps every voucher of its statement out of the file.
TEST_F(DisaAktarUcu, BozukFisBelgeninTumunuBirakir) {
    belge("h1", "Hazır", "2024-01-01T00:00:00Z");
    ekstre("e1", "Hazır", 1);
    auto y = istemci.get(kYol);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(fis_sutunu(y.govde), (std::vector<std::string>{"TLV-H1", "TLV-H1", "TLV-H1"}));
    // The header counts vouchers, so the statement adds 3, while the log line below counts it as 1
    // document.
    EXPECT_EQ(y.baslik("x-tolva-atlanan"), "3");
    EXPECT_EQ(y.baslik("x-tolva-isaretlenen"), "1");
    EXPECT_EQ(yazim("e1"), "");
    const auto kayitlar = gunluk();
    ASSERT_EQ(kayitlar.size(), 2u);
    // The pattern leaves the end of the voucher number open, as a statement's vouchers carry more
    // than the document id.
    EXPECT_TRUE(std::regex_match(kayitlar[0], std::regex(R"(aktarim\|dışa aktarımda 1 belge atlandı: e1 \(TLV-E1\S* \(x\): 1\. fişte bilinmeyen hesap \(999\) var\))")))
        << kayitlar[0];
}

// An exported document can always be taken back, and then rejected: approved with several
// vouchers (it stays "Onaylandı" after export), or "Hazır" exported while approval was off.
TEST_F(DisaAktarUcu, AktarilanBelgeGeriAlinirVeReddedilir) {
    ekstre("e1", "Onaylandı", -1);
    belge("h1", "Hazır", "2024-01-02T00:00:00Z");
    belge("h2", "Hazır", "2024-01-03T00:00:00Z");
    sql("update belge_tutar set yazim_tarihi = '2024-01-01 10:00:00' where belge_id = 'h2'");
    auto y = istemci.get(kYol);
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Counts documents: e1 and h1, however many vouchers e1 has.
    EXPECT_EQ(y.baslik("x-tolva-isaretlenen"), "2");
    EXPECT_EQ(durum("e1"), "Onaylandı");
    EXPECT_EQ(durum("h1"), "Hazır");

    auto onay = [&](const std::string& id, const std::string& govde) {
        return istemci.post_json("/api/belge/" + id + "/onay", govde);
    };
    const std::string geri_al = R"({"islem":"geri_al","neden":"yanlış dönem"})";
    const std::string reddet = R"({"islem":"reddet","neden":"başka firmanın"})";
    // Both rejections must fail first, each for its own reason: the approval blocks e1 and the
    // live transfer blocks h1.
    EXPECT_EQ(onay("e1", reddet).hata(), "'Onaylandı' durumundaki belge reddedilemez; onaylı belge önce geri alınmalı");
    EXPECT_EQ(onay("h1", reddet).hata(), "aktarılmış belge reddedilemez; önce aktarım geri alınmalı");

    // One call undoes both the transfer and the approval of e1.
    auto e1 = onay("e1", geri_al);
    ASSERT_EQ(e1.durum, 200) << e1.govde;
    EXPECT_EQ(e1.json()["durum"], "Hazır");
    auto h1 = onay("h1", geri_al);
    ASSERT_EQ(h1.durum, 200) << h1.govde;
    EXPECT_EQ(h1.json()["onceki"], "Hazır");
    EXPECT_EQ(h1.json()["durum"], "Hazır");
    // The status is "Hazır" before and after, so `degisti` is what tells the caller that the
    // transfer was taken back.
    EXPECT_EQ(h1.json()["degisti"], true);
    // A "Hazır" document without a live transfer has nothing to take back.
    EXPECT_EQ(onay("h2", geri_al).hata(), "'Hazır' durumundaki belge geri alınamaz");

    for (const char* id : {"e1", "h1"}) {
        EXPECT_EQ(yazim(id), "") << id;
        // Taking back keeps the record and flags it with the reason, so history must be read with
        // `geri_alindi` in mind. The single reason row also shows that e1 has one record for its
        // three vouchers.
        EXPECT_EQ(satirlar("select count(*) from aktarim where geri_alindi = 0 and belge_id = '" + std::string(id) + "'"),
                  std::vector<std::string>{"0"})
            << id;
        EXPECT_EQ(satirlar("select geri_alma_neden from aktarim where belge_id = '" + std::string(id) + "'"),
                  std::vector<std::string>{"yanlış dönem"})
            << id;
    }
    EXPECT_EQ(satirlar("select mesaj from gunluk where tur = 'onay' order by id"),
              (std::vector<std::string>{"e1 geri_al: Onaylandı -> Hazır",
                                        "h1 geri_al: aktarım geri alındı, durum Hazır kaldı (yanlış dönem)"}));

    // The same request that failed above now succeeds, as neither an approval nor a live transfer
    // is left.
    for (const char* id : {"e1", "h1"}) {
        auto r = onay(id, reddet);
        ASSERT_EQ(r.durum, 200) << id << " " << r.govde;
        EXPECT_EQ(durum(id), "Reddedildi");
    }
}

// Marking is one transaction: a failure at any step leaves no mark, record or status change,
// keeps a log row of the failure, and answers 500 instead of the file.
// Two exports started together, in either format: every document is in exactly one marked
// file, and each marked file holds exactly the documents recorded against its name.
TEST_F(DisaAktarUcu, AyniAndakiIkiAktarimAyniFisiIkiKezVermez) {
    const std::pair<const char*, const char*> ciftler[] = {{"excel", "notr-csv"}, {"notr-csv", "notr-csv"}};
    int tur = 0;
    for (const auto& [ilk, ikinci] : ciftler) {
        // Each round has its own prefix, so the query below does not pick up records of the round
        // before, whose documents are marked already.
        const std::string onek = "t" + std::to_string(tur++);
        const auto idler = belgeler(onek, 300);
        // Both threads wait here until the other has arrived, so the requests leave close
        // together.
        std::latch basla(2);
        test::HttpYaniti yanitlar[2];
        const char* bicimler[2] = {ilk, ikinci};
        std::vector<std::thread> isler;
        // `i` is captured by value because the loop goes on changing it. Each thread writes only
        // its own element of `yanitlar`, so no lock is needed.
        for (int i = 0; i < 2; ++i)
            isler.emplace_back([&, i] {
                auto c = ajan.istemci();
                basla.arrive_and_wait();
                yanitlar[i] = c.get(std::string(kYol) + "?bicim=" + bicimler[i]);
            });
        // The answers may be read only after both joins.
        for (auto& t : isler) t.join();

        const std::string baglam = std::string(ilk) + " + " + ikinci;
        std::map<std::string, std::set<std::string>> dosyalar;  // file name -> voucher numbers
        std::size_t isaretlenen = 0;
        for (int i = 0; i < 2; ++i) {
            const auto& y = yanitlar[i];
            ASSERT_EQ(y.durum, 200) << baglam << ": " << y.govde;
            // Whichever export comes late may find nothing left; that is a valid outcome, and the
            // totals below still have to add up.
            if (y.baslik("content-type").value_or("").find("json") != std::string::npos) {
                EXPECT_EQ(y.json()["durum"], "yok") << baglam;
                continue;
            }
            const std::string ad = y.baslik("content-disposition").value_or("");
            const std::string dosya = ad.substr(ad.find('"') + 1, ad.size() - ad.find('"') - 2);
            const auto fisler = std::string(bicimler[i]) == "excel" ? fis_sutunu(y.govde) : csv_fisleri(y.govde);
            // Sets reduce the repeated lines of a voucher to one entry. File names are only exact
            // to the second, so two CSV files may share a name; their vouchers then merge here,
            // and merge the same way in `kayitlar`.
            dosyalar[dosya].insert(fisler.begin(), fisler.end());
            isaretlenen += std::stoul(y.baslik("x-tolva-isaretlenen").value_or("0"));
        }
        // The two headers together must give 300, whether one file took everything or both took a
        // part.
        EXPECT_EQ(isaretlenen, idler.size()) << baglam;

        std::map<std::string, std::set<std::string>> kayitlar;  // file name -> voucher numbers marked
        std::set<std::string> isaretli;
        for (const auto& satir : satirlar("select belge_id, referans from aktarim where belge_id like '" + onek + "%'")) {
            const std::string id = satir.substr(0, satir.find('|'));
            // `insert` reports false for an id seen before, which would mean that both exports
            // marked it.
            EXPECT_TRUE(isaretli.insert(id).second) << baglam << ": " << id << " iki kez işaretlendi";
            // Records hold the document id, so the voucher number is rebuilt to match the files:
            // t0007 becomes TLV-T0007.
            kayitlar[satir.substr(satir.find('|') + 1)].insert("TLV-" + unicode::buyuk(id));
        }
        EXPECT_EQ(isaretli, std::set<std::string>(idler.begin(), idler.end())) << baglam;
        EXPECT_EQ(kayitlar, dosyalar) << baglam;
    }
}

// The triggers fail on o2 alone, so finding o1 untouched shows that one failing document undoes
// the whole export. Two trigger points cover the date update and the record insert.
TEST_F(DisaAktarUcu, IsaretlemeHatasiHepsiniGeriAlir) {
    belge("o1", "Onaylandı", "2024-01-01T00:00:00Z");
    belge("o2", "Onaylandı", "2024-01-02T00:00:00Z");
    const std::pair<const char*, const char*> tetikler[] = {
        {"before update of yazim_tarihi on belge_tutar when new.belge_id = 'o2'", "işaret yazılamadı"},
        {"before insert on aktarim when new.belge_id = 'o2'", "kayıt yazılamadı"},
    };
    for (const auto& [olay, mesaj] : tetikler) {
        // `raise(abort, ...)` makes the statement fail with the given text, which must reach both
        // the answer and the log unchanged.
        sql(std::string("create trigger bozuk ") + olay + " begin select raise(abort, '" + mesaj + "'); end");
        auto y = istemci.get(kYol);
        EXPECT_EQ(y.durum, 500) << olay;
        EXPECT_EQ(y.json(), (json{{"hata", mesaj}})) << olay;
        EXPECT_EQ(yazim("o1"), "") << olay;
        EXPECT_EQ(durum("o1"), "Onaylandı") << olay;
        EXPECT_TRUE(aktarimlar().empty()) << olay;
        // This row outlives the rollback, so it cannot belong to the transaction that was undone.
        EXPECT_EQ(gunluk(), std::vector<std::string>{std::string("aktarim|dışa aktarım işaretlenemedi: ") + mesaj});
        // The trigger name is reused and the log is compared as a whole, so both must be cleared
        // before the next round.
        sql("drop trigger bozuk");
        sql("delete from gunluk");
    }

    // Stays last: the request after it fails with "kilit", and nothing here reads the store again.
    ajan.durum().db->zehirle();
    auto y = istemci.get(kYol);
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.hata(), "kilit");
}

}  // namespace
