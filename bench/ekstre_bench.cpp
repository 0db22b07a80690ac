// Posting one bank statement of 10,000 movements with 3,000 distinct descriptions against a
// 100,000-entry dictionary (1,000 entries share words with the descriptions), then the same
// document read again. Prints the figures.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "belge_isle/banka_ekstresi.hpp"
#include "db/db.hpp"
#include "olcum.hpp"
#include "tolva/banka/dosya.hpp"

using namespace tolva;
using bench::ms;
using bench::Saat;
using bench::zorunlu;

// Builds everything in a scratch database under the temp directory. The filling, the building of
// the statement and the posting are separate stages, and the clock runs only over the first and
// the last.
int main() {
    const auto klasor = std::filesystem::temp_directory_path() / fmt::format("tolva-ekstre-bench-{}", ::getpid());
    // A process id can come round again, so a folder left under the same name is cleared first;
    // old rows would otherwise clash with the fixed id 'e1' or enlarge the dictionary.
    std::filesystem::remove_all(klasor);
    auto acilan = db::ac(klasor / "ajan.db");
    if (!acilan) return 1;
    auto b = std::move(acilan).deger();

    auto t0 = Saat::now();
    // One transaction spans all the inserts, so the fill doesn't pay for a commit per row.
    zorunlu(b.calistir("begin"), "begin");
    auto sozluk = b.hazirla("insert into kalem (kalem, hesap, sayi, guncelleme) values (?1, ?2, ?3, '')");
    if (!sozluk) return 1;
    for (int i = 0; i < 100000; ++i) {
        sozluk->sifirla();
        // One entry in a hundred shares words with the statement's descriptions.
        sozluk->bagla(1, i % 100 ? fmt::format("sozluk kalemi {} paket {}", i, i % 97) : fmt::format("odeme musteri {}", i))
            .bagla(2, "770")
            .bagla(3, std::int64_t{1});
        zorunlu(sozluk->calistir(), "sozluk");
    }
    // The document row has to exist before posting: 'e1' is the id handed to banka_ekstresi_bagla
    // below.
    zorunlu(b.calistir("insert into belge (id, dosya, dosya_adi, tur, ozet, durum, ozet_hash, olusturma) values "
                       "('e1', '/veri/e1.sta', 'e1.sta', 'Ekstre', '', 'Okundu', 'e1', '2024-01-01T00:00:00+00:00')"),
            "belge");
    zorunlu(b.calistir("commit"), "commit");
    std::printf("doldurma (100000 sözlük kaydı): %.0f ms\n", ms(Saat::now() - t0));

    banka::Ekstre ekstre;
    ekstre.hesap_nolari = {"TR330006100519786457841326"};
    ekstre.para_birimi = "TRY";
    for (int i = 0; i < 10000; ++i) {
        const bool giris = i % 3 == 0;
        // Example: i = 3001 gives 2024-02-06, "ODEME 1 MUSTERI 1", 3101 kurus, outgoing. Days stop
        // at 28, so every month is valid. Date, description and amount together repeat only after
        // 105,000 steps, so no two of the 10,000 movements are identical.
        banka::EkstreHareketi h{fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28),
                                fmt::format("ODEME {} MUSTERI {}", i % 3000, i % 3000 % 7), 100 + i % 5000, giris};
        (giris ? ekstre.giris_toplami : ekstre.cikis_toplami) += h.kurus;
        ekstre.hareketler.push_back(std::move(h));
    }
    banka::EkstreOzeti ozet;
    ozet.hesap_no = "TR330006100519786457841326";
    ozet.hareketler = ekstre.hareketler;
    // Computed once, outside the timing, so both rounds post the same identities.
    const auto kimlikler = banka::hareket_kimlikleri(ekstre);

    for (int tur = 0; tur < 2; ++tur) {
        // The clock covers begin and commit too, so the cost of committing is part of the figure.
        auto t = Saat::now();
        zorunlu(db::islem_baslat(b), "begin");
        const auto s = baglama_banka::banka_ekstresi_bagla(b, "e1", "/veri/e1.sta", ekstre, kimlikler, {ozet});
        zorunlu(db::islem_bitir(b), "commit");
        std::printf("%s (10000 hareket, 3000 farklı açıklama): %.0f ms — %s\n",
                    tur == 0 ? "ekstre kaydı" : "aynı belge yeniden", ms(Saat::now() - t), s.ozet.c_str());
    }
    std::filesystem::remove_all(klasor);
    return 0;
}
