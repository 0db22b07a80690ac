// Teaching one item and loading the dictionary on a large store: 50,000 documents with three
// items each (one of them pending) and a 100,000-entry dictionary; then teaching one item on a
// store of 1,000 statement documents of 500 movements each, whose status every teaching
// derives again. Prints the figures.
//
// The teaching ratio: each teaching beside the minimal SQL of the same teaching (the same writes
// alone: the dictionary row and the pending items, the history rows of the marked groups, each
// changed document by its id) run on a byte copy of the store in the same process, each on a
// fresh connection where the teaching follows a start. The two stores are compared at the end.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "olcum.hpp"
#include "db/ekstre.hpp"
#include "db/kalem.hpp"
#include "muhasebe/sozluk.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/ortak/sonuc.hpp"

using namespace tolva;
using bench::Saat;
using bench::ms;
using bench::zorunlu;

namespace {

void doldur(db::Baglanti& b, int belge_sayisi, int sozluk_boyu) {
    zorunlu(b.calistir("begin"), "begin");
    auto belge = b.hazirla(
        "insert into belge (id, dosya, dosya_adi, tur, ozet, durum, ozet_hash, olusturma) "
        "values (?1, ?2, ?1, 'e-Fatura', ?3, ?4, ?1, '2024-01-01T00:00:00+00:00')");
    auto tutar = b.hazirla("insert into belge_tutar (belge_id, vergi_no) values (?1, ?2)");
    auto kalem = b.hazirla("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values (?1, ?2, ?3, 'sozluk')");
    auto sozluk = b.hazirla("insert into kalem (kalem, hesap, sayi, guncelleme) values (?1, ?2, ?3, '')");
    if (!belge || !tutar || !kalem || !sozluk) std::exit(1);
    for (int i = 0; i < belge_sayisi; ++i) {
        const std::string id = fmt::format("belge-{:06}", i);
        const bool kontrol = i % 10 == 0;
        belge->sifirla();
        belge->bagla(1, id).bagla(2, "/veri/" + id).bagla(3, kontrol ? "hesap planı boş ya da eşleşme yok" : "")
            .bagla(4, kontrol ? "Kontrol gerekli" : "Hazır");
        zorunlu(belge->calistir(), "belge");
        tutar->sifirla();
        tutar->bagla(1, id).bagla(2, fmt::format("{:010}", 1000000000 + i % 3000));
        zorunlu(tutar->calistir(), "tutar");
        for (int k = 0; k < 3; ++k) {
            kalem->sifirla();
            const bool bekleyen = k == 0;
            kalem->bagla(1, id)
                .bagla(2, bekleyen ? fmt::format("bekleyen kalem {}", i % 2000) : fmt::format("urun {} {}", i % 5000, k))
                .bagla(3, bekleyen ? "999" : (k == 1 ? "7700101" : "15301"));
            zorunlu(kalem->calistir(), "kalem");
        }
    }
    for (int i = 0; i < sozluk_boyu; ++i) {
        sozluk->sifirla();
        sozluk->bagla(1, fmt::format("sozluk kalemi {} paket {}", i, i % 97))
            .bagla(2, i % 3 ? "770 01 01" : "153 01")
            .bagla(3, std::int64_t{1 + i % 7});
        zorunlu(sozluk->calistir(), "sozluk");
    }
    zorunlu(b.calistir("commit"), "commit");
}

// 1,000 statement documents of 500 movements with 50 descriptions each; one description of
// every document waits on "999".
void ekstrelerle_doldur(db::Baglanti& b) {
    zorunlu(b.calistir("begin"), "begin");
    auto belge = b.hazirla(
        "insert into belge (id, dosya, dosya_adi, tur, ozet, durum, ozet_hash, olusturma) "
        "values (?1, ?2, ?1, 'Ekstre', '', 'Kontrol gerekli', ?1, '2024-01-01T00:00:00+00:00')");
    auto hareket = b.hazirla(
        "insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) values (?1, ?2, '2024-03-01', ?3, ?4, ?5)");
    auto kalem = b.hazirla("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values (?1, ?2, ?3, 'sozluk')");
    if (!belge || !hareket || !kalem) std::exit(1);
    for (int i = 0; i < 1000; ++i) {
        const std::string id = fmt::format("ekstre-{:04}", i);
        belge->sifirla();
        belge->bagla(1, id).bagla(2, "/veri/" + id);
        zorunlu(belge->calistir(), "belge");
        for (int k = 0; k < 50; ++k) {
            kalem->sifirla();
            kalem->bagla(1, id)
                .bagla(2, k == 0 ? fmt::format("bekleyen havale {}", i % 100) : fmt::format("banka aciklamasi {}", k))
                .bagla(3, k == 0 ? "999" : "770");
            zorunlu(kalem->calistir(), "kalem");
        }
        for (int s = 0; s < 500; ++s) {
            hareket->sifirla();
            const int k = s % 50;
            hareket->bagla(1, id)
                .bagla(2, std::int64_t{s})
                .bagla(3, k == 0 ? fmt::format("BEKLEYEN HAVALE {}", i % 100) : fmt::format("BANKA ACIKLAMASI {}", k))
                .bagla(4, std::int64_t{100 + s})
                .bagla(5, s % 2);
            zorunlu(hareket->calistir(), "hareket");
        }
    }
    zorunlu(b.calistir("commit"), "commit");
}

// (id, status, summary) of every document, by id.
struct BelgeSatiri {
    std::string id, durum, ozet;
    bool operator==(const BelgeSatiri&) const = default;
};

std::vector<BelgeSatiri> belge_satirlari(db::Baglanti& b) {
    std::vector<BelgeSatiri> satirlar;
    auto k = b.hazirla("select id, durum, ozet from belge order by id");
    if (!k) std::exit(1);
    zorunlu(k->satirlar([&] { satirlar.push_back({k->metin(0), k->metin(1), k->metin(2)}); }), "belgeler");
    return satirlar;
}

// The documents whose row the teaching on `asil` changed, as it left them; `kopya` is the store
// before that teaching.
std::vector<BelgeSatiri> degisen_belgeler(db::Baglanti& asil, db::Baglanti& kopya) {
    const auto sonra = belge_satirlari(asil);
    const auto once = belge_satirlari(kopya);
    if (sonra.size() != once.size()) std::exit(1);
    std::vector<BelgeSatiri> degisen;
    for (std::size_t i = 0; i < sonra.size(); ++i)
        if (!(sonra[i] == once[i])) degisen.push_back(sonra[i]);
    return degisen;
}

double ogret(db::Baglanti& b, const std::string& kalem) {
    const auto t = Saat::now();
    auto r = sozluk::tek_ogret(b, kalem, "770 08 001", std::nullopt);
    const double sure = ms(Saat::now() - t);
    if (!r) {
        std::fprintf(stderr, "öğretme: %s\n", r.hata().c_str());
        std::exit(1);
    }
    return sure;
}

// The same writes as that teaching, without looking for them: the dictionary row and the item's
// pending rows (keyed writes), the history rows of the groups the triggers marked, and each
// document the teaching changed written by its id.
double en_az_sql(db::Baglanti& b, const std::string& kalem, const std::vector<BelgeSatiri>& degisen) {
    const auto t = Saat::now();
    {
        auto islem = db::Islem::baslat(b);
        if (!islem) std::exit(1);
        zorunlu(db::kalem_ogret(b, kalem, "770 08 001"), "kalem");
        zorunlu(db::tedarikci_gecmisini_guncelle(b), "geçmiş");
        auto yaz = b.hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1");
        if (!yaz) std::exit(1);
        for (const auto& d : degisen) {
            yaz->sifirla();
            yaz->bagla(1, d.id).bagla(2, d.durum).bagla(3, d.ozet);
            zorunlu(yaz->calistir(), "belge");
        }
        zorunlu(islem->bitir(), "commit");
    }
    return ms(Saat::now() - t);
}

// What the teachings wrote, read from either store.
std::vector<std::string> icerik(db::Baglanti& b) {
    std::vector<std::string> satirlar;
    for (const char* sql :
         {"select id || '|' || durum || '|' || ozet from belge order by id",
          "select belge_id || '|' || kalem || '|' || hesap || '|' || kaynak from belge_kalem order by belge_id, kalem",
          "select kalem || '|' || hesap || '|' || sayi from kalem order by kalem",
          "select firma || '|' || vkn || '|' || hesap || '|' || adet || '|' || kaynak from tedarikci_gecmis "
          "order by firma, vkn, hesap, kaynak",
          "select belge_id || '|' || eski || '|' || yeni from durum_gecmisi order by id",
          "select count(*) from gecmis_kirli"}) {
        auto k = b.hazirla(sql);
        if (!k) std::exit(1);
        for (auto& m : db::metin_kolonu_oku(*k)) satirlar.push_back(std::move(m));
    }
    return satirlar;
}

struct Depolar {
    db::Baglanti asil, kopya;
};

// As after a start: fresh connections (no cached statements or pages).
Depolar ac(const std::filesystem::path& klasor) {
    auto asil = db::ac(klasor / "ajan.db");
    auto kopya = db::ac(klasor / "kopya" / "ajan.db");
    if (!asil || !kopya) std::exit(1);
    return {std::move(asil).deger(), std::move(kopya).deger()};
}

// One teaching on the store and its minimal SQL on the copy: (teaching ms, minimal ms).
std::pair<double, double> olc(Depolar& d, const std::string& kalem) {
    const double o = ogret(d.asil, kalem);
    const auto degisen = degisen_belgeler(d.asil, d.kopya);
    return {o, en_az_sql(d.kopya, kalem, degisen)};
}

void oran_yaz(const char* ne, std::pair<double, double> s) {
    std::printf("%s: öğretme %.1f ms, en az SQL %.1f ms, oran %.2f×\n", ne, s.first, s.second, s.first / s.second);
}

double ortanca(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The items of one invoice: entries of the dictionary by their exact text, by most of their words,
// and items it does not hold.
std::vector<std::string> fatura_kalemleri(int sozluk_boyu, int tur) {
    std::vector<std::string> kalemler;
    for (int k = 0; k < 5; ++k) {
        const int i = (tur * 7919 + k * 104729) % sozluk_boyu;
        kalemler.push_back(fmt::format("Sözlük Kalemi {} Paket {}", i, i % 97));
    }
    for (int k = 0; k < 3; ++k) kalemler.push_back(fmt::format("sozluk kalemi {} paket", (tur * 31 + k * 65537) % sozluk_boyu));
    for (int k = 0; k < 2; ++k) kalemler.push_back(fmt::format("Bilinmeyen Ürün {}", tur * 10 + k));
    return kalemler;
}

// Matching an invoice's items through the kept dictionary, and its minimal SQL: each item's
// dictionary row read by its key.
double esle(db::Baglanti& b, const std::vector<std::string>& kalemler) {
    const auto t = Saat::now();
    auto d = db::dizinli_sozluk_al(b);
    if (!d) std::exit(1);
    int eslesen = 0;
    for (const auto& k : kalemler) eslesen += (*d)->dizin.esle(k).tur != 2;
    const double sure = ms(Saat::now() - t);
    if (eslesen != 8) {
        std::fprintf(stderr, "eşleşme: %d kalem eşleşti, 8 bekleniyordu\n", eslesen);
        std::exit(1);
    }
    return sure;
}

double esle_en_az_sql(db::Baglanti& b, const std::vector<std::string>& kalemler) {
    const auto t = Saat::now();
    auto k = b.hazirla("select hesap, sayi from kalem where kalem = ?1");
    if (!k) std::exit(1);
    for (const auto& kalem : kalemler) {
        k->sifirla();
        k->bagla(1, domain::eslesme::kalem_normalle(kalem));
        if (!k->adim()) std::exit(1);
    }
    return ms(Saat::now() - t);
}

// The teachings beside their minimal SQL, the dictionary's load and an invoice's matching, on a
// store of 50,000 documents and a dictionary of `sozluk_boyu` entries.
void sozluk_olc(const std::filesystem::path& kok, int sozluk_boyu) {
    const auto klasor = kok / std::to_string(sozluk_boyu);
    {
        auto acilan = db::ac(klasor / "ajan.db");
        if (!acilan) {
            std::fprintf(stderr, "%s\n", acilan.hata().c_str());
            std::exit(1);
        }
        auto t0 = Saat::now();
        doldur(*acilan, 50000, sozluk_boyu);
        std::printf("doldurma (50000 belge, 150000 belge kalemi, %d sözlük kaydı): %.0f ms\n", sozluk_boyu,
                    ms(Saat::now() - t0));
    }  // closed: the file alone holds the store
    std::filesystem::create_directories(klasor / "kopya");
    std::filesystem::copy_file(klasor / "ajan.db", klasor / "kopya" / "ajan.db");

    std::printf("öğretme oranı (öğretme / aynı yazımların en az SQL'i, aynı deponun kopyasında; hedef ≤ 1.5×):\n");
    {
        Depolar d = ac(klasor);
        oran_yaz("  başlangıçtan sonra ilk öğretme (doldurmanın 3000 tedarikçi grubu ve 5000 bekleyen belgesi)",
                 olc(d, "Bekleyen Kalem 1990"));
    }
    Depolar d = ac(klasor);
    oran_yaz("  yeniden başlangıçtan sonra ilk öğretme", olc(d, "Bekleyen Kalem 1991"));
    std::vector<double> ogretme, en_az, oranlar;
    for (int i = 0; i < 7; ++i) {
        const auto [o, e] = olc(d, fmt::format("Bekleyen Kalem {}", i));
        ogretme.push_back(o);
        en_az.push_back(e);
        oranlar.push_back(o / e);
    }
    std::printf("  bir kalem öğretme (25 bekleyen belge, 7 kez): öğretme ortanca %.1f ms (en kısa %.1f, en uzun %.1f), "
                "en az SQL ortanca %.1f ms, oran ortanca %.2f×\n",
                ortanca(ogretme), *std::min_element(ogretme.begin(), ogretme.end()),
                *std::max_element(ogretme.begin(), ogretme.end()), ortanca(en_az), ortanca(oranlar));
    std::printf("  iki depo öğretmelerden sonra aynı: %s\n", icerik(d.asil) == icerik(d.kopya) ? "evet" : "HAYIR");

    auto t0 = Saat::now();
    zorunlu(db::tedarikci_gecmisini_yenile(d.asil), "tam yenileme");
    std::printf("tedarikçi geçmişinin tam yeniden kurulması (karşılaştırma için): %.1f ms\n", ms(Saat::now() - t0));
    auto& b = d.asil;

    std::vector<double> yukleme;
    std::size_t boy = 0;
    for (int i = 0; i < 5; ++i) {
        auto t = Saat::now();
        auto s = db::kalem_ara(b);
        yukleme.push_back(ms(Saat::now() - t));
        if (!s) std::exit(1);
        boy = s->size();
    }
    std::sort(yukleme.begin(), yukleme.end());
    std::printf("sözlük yükleme (tamamı, %zu kayıt): ortanca %.1f ms, en kısa %.1f ms\n", boy,
                yukleme[yukleme.size() / 2], yukleme.front());

    // The first invoice after a start loads the whole dictionary and indexes it; one read after a
    // teaching meets a dictionary changed since then, the next one meets it unchanged.
    const double ilk_fatura = esle(b, fatura_kalemleri(sozluk_boyu, 99));
    std::vector<double> ilk, sonraki, ilk_oran, sonraki_oran;
    for (int i = 0; i < 7; ++i) {
        if (auto r = sozluk::tek_ogret(b, fmt::format("Yeni Öğretilen Kalem {}", i), "770 08 001", std::nullopt); !r) {
            std::fprintf(stderr, "öğretme: %s\n", r.hata().c_str());
            std::exit(1);
        }
        const auto kalemler = fatura_kalemleri(sozluk_boyu, i);
        const double en_az_ilk = esle_en_az_sql(b, kalemler);
        ilk.push_back(esle(b, kalemler));
        ilk_oran.push_back(ilk.back() / en_az_ilk);
        const double en_az_sonraki = esle_en_az_sql(b, kalemler);
        sonraki.push_back(esle(b, kalemler));
        sonraki_oran.push_back(sonraki.back() / en_az_sonraki);
    }
    std::printf("bir faturanın 10 kalemi (5 tam, 3 kelimeyle, 2 bilinmeyen; en az SQL: her kalemin sözlük satırı "
                "anahtarıyla; hedef ≤ 1.5×):\n");
    std::printf("  başlangıçtan sonra ilk fatura (sözlük yüklenir ve dizinlenir; karşılaştırma için): %.1f ms\n",
                ilk_fatura);
    std::printf("  öğretmeden sonraki ilk fatura: ortanca %.2f ms (en uzun %.2f), oran ortanca %.2f×\n", ortanca(ilk),
                *std::max_element(ilk.begin(), ilk.end()), ortanca(ilk_oran));
    std::printf("  sözlük değişmeden: ortanca %.2f ms (en uzun %.2f), oran ortanca %.2f×\n", ortanca(sonraki),
                *std::max_element(sonraki.begin(), sonraki.end()), ortanca(sonraki_oran));
}

}  // namespace

int main() {
    const auto klasor = std::filesystem::temp_directory_path() / fmt::format("tolva-sozluk-bench-{}", ::getpid());
    std::filesystem::remove_all(klasor);
    for (int boy : {100000, 200000}) {
        sozluk_olc(klasor, boy);
        std::printf("\n");
    }

    // Statement documents: every teaching derives their status again under the store lock.
    const auto ekstre_klasoru = klasor / "ekstre";
    auto ekstre_acilan = db::ac(ekstre_klasoru / "ajan.db");
    if (!ekstre_acilan) return 1;
    auto e = std::move(ekstre_acilan).deger();
    auto t0 = Saat::now();
    ekstrelerle_doldur(e);
    std::printf("doldurma (1000 ekstre belgesi, 500000 banka hareketi): %.0f ms\n", ms(Saat::now() - t0));
    std::vector<double> ekstre_ogretme;
    for (int i = 0; i < 5; ++i) {
        auto t = Saat::now();
        auto r = sozluk::tek_ogret(e, fmt::format("BEKLEYEN HAVALE {}", i), "120", std::nullopt);
        ekstre_ogretme.push_back(ms(Saat::now() - t));
        if (!r) {
            std::fprintf(stderr, "öğretme: %s\n", r.hata().c_str());
            return 1;
        }
    }
    std::sort(ekstre_ogretme.begin(), ekstre_ogretme.end());
    auto t = Saat::now();
    if (auto r = db::ekstre_durumlarini_yenile(e); !r) return 1;
    const double yenileme = ms(Saat::now() - t);
    std::printf("bir kalem öğretme (10 ekstre hazır olur, 1000 ekstrenin durumu yeniden hesaplanır): ortanca %.1f ms, "
                "en kısa %.1f ms, en uzun %.1f ms\n",
                ekstre_ogretme[ekstre_ogretme.size() / 2], ekstre_ogretme.front(), ekstre_ogretme.back());
    std::printf("bunun içinde ekstre durumlarının yeniden hesabı: %.1f ms\n", yenileme);

    std::filesystem::remove_all(klasor);
    return 0;
}
