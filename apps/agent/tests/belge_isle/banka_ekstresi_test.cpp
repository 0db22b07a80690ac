// Posting of one statement on a real store: which descriptions the bank rules classify, the
// findings they raise, the statement rows written and the status derived from the store.
#include "belge_isle/banka_ekstresi.hpp"

#include <gtest/gtest.h>

#include "db/ekstre.hpp"
#include "db/kalem.hpp"
#include "ortak/gecici_ajan.hpp"
#include "ortak/yardimci.hpp"

namespace {

using tolva::banka::Ekstre;
using tolva::banka::EkstreHareketi;
using tolva::db::BelgeDurumu;

// Each test gets its own store. The helpers take the lock for one step at a time, so direct
// statements through the agent can come between them.
class Kayit : public ::testing::Test {
protected:
    tolva::test::GeciciAjan ajan;

    // Runs the function under the store's lock and gives the lock back on return. The plain auto
    // return type makes a copy, so no reference into the guard gets out. The first dereference
    // opens the result of locking, the second reaches the connection.
    template <class F>
    auto depoda(F f) {
        auto b = ajan.durum.db->kilitle();
        return f(**b);
    }
    // The rows of the query, each followed by a line end.
    std::string tek(const std::string& sql) {
        std::string s;
        for (const auto& satir : depoda([&](tolva::db::Baglanti& b) { return tolva::test::sorgu_satirlari(b, sql); }))
            s += satir + "\n";
        return s;
    }
    // Registers the document as a statement that has been read; the later checks of status and
    // summary go through this row.
    void belge(const std::string& id) {
        ajan.sql("insert into belge (id, dosya, dosya_adi, tur, ozet, durum, ozet_hash, olusturma) values ('" + id +
                 "', '/x/" + id + "', '" + id + "', 'Ekstre', '', 'Okundu', '" + id + "', '2024-01-01T00:00:00Z')");
    }
    // Adds up the incoming and outgoing totals from the movements, as the summary line prints
    // them, and then posts the statement without identities.
    tolva::belge_isle::IslemeSonucu bagla(const std::string& id, const std::vector<EkstreHareketi>& h) {
        Ekstre e;
        for (const auto& x : h) {
            e.hareketler.push_back(x);
            (x.giris ? e.giris_toplami : e.cikis_toplami) += x.kurus;
        }
        return depoda([&](tolva::db::Baglanti& b) {
            return tolva::baglama_banka::banka_ekstresi_bagla(b, id, "/x/" + id + ".csv", e, std::nullopt, {});
        });
    }
};

TEST_F(Kayit, KuralSiniflandirmasiVeBulgular) {
    belge("d1");
    // Taught before posting, because the dictionary is consulted while the movements are stored.
    ASSERT_TRUE(depoda([](auto& b) { return tolva::db::kalem_ogret(b, "KIRA ODEMESI", "770"); }));
    // Eight movements but six distinct items: VIRMAN and MEVDUAT FAIZI occur twice each, and the
    // blank description is stored under a substitute text.
    const auto s = bagla("d1", {
                                   {"2024-03-01", "VIRMAN", 50000, false},
                                   {"2024-03-02", "VIRMAN", 70000, true},
                                   {"2024-03-03", "VERGI DAIRESI ODEMESI", 1234500, false},
                                   {"2024-03-04", "MEVDUAT FAIZI", 100, true},
                                   {"2024-03-05", "MEVDUAT FAIZI", 100, false},
                                   {"2024-03-06", "KIRA ODEMESI", 900000, false},
                                   {"2024-03-07", "KIRA ODEMESI MART", 900000, false},
                                   {"2024-03-08", "  ", 100, false},
                               });
    // Two reasons hold it back: movements still on "999" and findings that block.
    EXPECT_EQ(s.durum, BelgeDurumu::KontrolGerekli);
    // Virman: one finding for the description; a proposal sets the account and still blocks;
    // mixed verdicts (interest in and out) keep "999"; dictionary matches, also by words, are
    // not classified.
    EXPECT_EQ(tek("select kalem, hesap, kaynak from belge_kalem where belge_id = 'd1' order by kalem"),
              "banka hareketi aciklamasiz|999|yok\n"
              "kira odemesi|770|sozluk\n"
              "kira odemesi mart|770|sozluk\n"
              "mevduat faizi|999|yok\n"
              "vergi dairesi odemesi|360|kural:B-025\n"
              "virman|999|yok\n");
    // Two findings for eight movements: VIRMAN is reported once in spite of its two rows, and the
    // mixed interest rows bring none.
    EXPECT_EQ(tek("select kural, onem, engeller, mesaj from baglama_bulgu where belge_id = 'd1' and tur = "
                  "'siniflandirma' order by sira"),
              "B-012|uyari|1|'VIRMAN' virman adayı, hesap kullanıcı kararı\n"
              "B-025|uyari|1|'VERGI DAIRESI ODEMESI' için kural önerisi B-025 onay bekliyor\n");
    // The tax payment is listed as matched because the rule gave it an account, even though the
    // proposal still waits for approval.
    const std::vector<std::pair<std::string, std::string>> eslesen{
        {"VERGI DAIRESI ODEMESI", "360"}, {"KIRA ODEMESI", "770"}, {"KIRA ODEMESI MART", "770"}};
    EXPECT_EQ(s.eslesenler, eslesen);
    // Incoming is 700,00 + 1,00 and outgoing 500,00 + 12.345,00 + 1,00 + 9.000,00 twice + 1,00.
    // Matches are counted by movement: two transfers, two interest rows and the blank one make the
    // 5 that wait.
    EXPECT_EQ(s.ozet,
              "d1.csv · 8 hareket · giriş 701,00 · çıkış 30.847,00 · 8 banka hareketi · 3 eşleşti, 5 hesap bekliyor");
    // Posted without identities: none stored, one statement row without account or balances.
    EXPECT_EQ(tek("select count(*) from ekstre_kimlik"), "0\n");
    EXPECT_EQ(tek("select sira, hesap_no, acilis_kurus is null from baglama_ekstre_ozet where belge_id = 'd1'"),
              "0||1\n");
    // Base and total are both the sum of the two directions, 70,100 + 3,084,700 kurus, and the
    // date is that of the first movement.
    EXPECT_EQ(tek("select matrah_kurus, toplam_kurus, tarih, satici from belge_tutar where belge_id = 'd1'"),
              "3154800|3154800|2024-03-01|Banka ekstresi\n");
}

TEST_F(Kayit, DurumTablosu) {
    belge("d2");
    const auto hesapla = [&] { return depoda([](auto& b) { return tolva::db::ekstre_durumunu_hesapla(b, "d2"); }); };
    // A statement without movements is not ready: nothing matched does not pass for everything
    // matched.
    EXPECT_EQ(hesapla(), (tolva::db::EkstreDurumu{"Kontrol gerekli", "0 banka hareketi · 0 eşleşti, 0 hesap bekliyor"}));

    std::vector<EkstreHareketi> h;
    // The remainder spreads the twelve movements evenly over three descriptions, four each, so
    // each item stands for four movements in the counts below.
    for (int i = 0; i < 12; ++i) h.push_back({"2024-03-01", i % 3 == 0 ? "A KALEM" : i % 3 == 1 ? "B KALEM" : "C KALEM", 100 + i, true});
    for (const char* k : {"A KALEM", "B KALEM", "C KALEM"})
        ASSERT_TRUE(depoda([&](auto& b) { return tolva::db::kalem_ogret(b, k, "120"); }));
    EXPECT_EQ(bagla("d2", h).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(hesapla(), (tolva::db::EkstreDurumu{"Hazır", "12 banka hareketi · tümü eşleşti"}));

    // One item moved to "999" makes four of the twelve movements wait. The item is stored under
    // its normalised name, hence the small letters.
    ajan.sql("update belge_kalem set hesap = '999' where belge_id = 'd2' and kalem = 'c kalem'");
    EXPECT_EQ(hesapla(), (tolva::db::EkstreDurumu{"Kontrol gerekli", "12 banka hareketi · 8 eşleşti, 4 hesap bekliyor"}));
    ajan.sql("update belge_kalem set hesap = '120' where belge_id = 'd2'");

    // A warning that does not block leaves it ready; a blocking one names itself.
    ajan.sql("insert into baglama_bulgu values ('d2', 'mukerrer', 0, 'B-148', 'uyari', 0, 'benzer')");
    EXPECT_EQ(hesapla().durum, "Hazır");
    ajan.sql("insert into baglama_bulgu values ('d2', 'mukerrer', 1, 'B-012', 'uyari', 1, 'virman adayı'), "
             "('d2', 'mukerrer', 2, 'B-011', 'bilgi', 0, 'bilgi notu')");
    // Once something blocks, the summary lists the warnings, including the one that does not block
    // by itself, while the note of level "bilgi" is left out.
    EXPECT_EQ(hesapla(), (tolva::db::EkstreDurumu{"Kontrol gerekli",
                                                  "12 banka hareketi · tümü eşleşti · kontrol: [B-148] benzer | [B-012] "
                                                  "virman adayı"}));

    // The re-derivation counts changes and leaves final states alone.
    belge("d3");
    bagla("d3", h);
    // d3 has nothing against it and would be derived as ready, so its staying "Mükerrer" shows
    // that this state is not touched.
    ajan.sql("update belge set durum = 'Mükerrer' where id = 'd3'");
    // Puts d2 into a state that contradicts its blocking finding, which gives the re-derivation
    // exactly one row to correct.
    ajan.sql("update belge set durum = 'Hazır' where id = 'd2'");
    // A failed call would give -1 here and so cannot be taken for a count of changes.
    EXPECT_EQ(depoda([](auto& b) { return tolva::db::ekstre_durumlarini_yenile(b); }).deger_veya(-1), 1);
    EXPECT_EQ(tek("select id, durum from belge order by id"), "d2|Kontrol gerekli\nd3|Mükerrer\n");

    // After a teaching the plan builder has the last word: a "Hazır" it refuses waits with its reason.
    ajan.sql("delete from baglama_bulgu where belge_id = 'd2'");
    // Returns the reason for refusing a document, or nothing when there is no objection.
    const tolva::db::HazirEngeli engel = [](tolva::db::Baglanti&, std::string_view id) -> std::optional<std::string> {
        if (id == "d2") return std::string("kalem hesabı belirsiz (999)");
        return std::nullopt;
    };
    // Zero, because d2 was waiting already and goes on waiting: a new summary alone is not counted
    // as a change.
    EXPECT_EQ(depoda([&](auto& b) { return tolva::db::ekstre_durumlarini_yenile(b, engel); }).deger_veya(-1), 0);
    EXPECT_EQ(tek("select durum, ozet from belge where id = 'd2'"),
              "Kontrol gerekli|12 banka hareketi · tümü eşleşti · kalem hesabı belirsiz (999)\n");
    // The same call without the objection turns d2 ready, so it was the objection alone that held
    // it back.
    EXPECT_EQ(depoda([](auto& b) { return tolva::db::ekstre_durumlarini_yenile(b); }).deger_veya(-1), 1);
    EXPECT_EQ(tek("select durum from belge where id = 'd2'"), "Hazır\n");
}

}  // namespace
