#include "db/kalem.hpp"

#include <algorithm>
#include <mutex>

#include <sqlite3.h>

#include <fmt/format.h>

#include "db/belge.hpp"
#include "db/ekstre.hpp"
#include "db/hesap.hpp"
#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/plan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

DbSonuc kalem_ogret(Baglanti& b, std::string_view kalem, std::string_view hesap) {
    const std::string anahtar = domain::eslesme::kalem_normalle(kalem);
    if (anahtar.empty()) return hata(std::string("kalem metni boş"));
    auto kod = domain::hesap::kod_ayristir(hesap);
    if (!kod) return hata(domain::metin(kod.hata()));
    if (auto r = hesap_gosterimi_yaz(b, *kod); !r) return r;

    auto ekle = b.hazirla(
        "insert into kalem (kalem, hesap, sayi, guncelleme) values (?1, ?2, 1, ?3) "
        "on conflict(kalem) do update set hesap = excluded.hesap, sayi = kalem.sayi + 1, "
        "guncelleme = excluded.guncelleme");
    if (!ekle) return hata(std::move(ekle).hata());
    ekle->bagla(1, anahtar).bagla(2, kod->kod).bagla(3, zaman::simdi_rfc3339());
    if (auto r = ekle->calistir(); !r) return r;

    auto bekleyen =
        b.hazirla("update belge_kalem set hesap = ?2, kaynak = 'sozluk' where kalem = ?1 and hesap = '999'");
    if (!bekleyen) return hata(std::move(bekleyen).hata());
    bekleyen->bagla(1, anahtar).bagla(2, kod->kod);
    return bekleyen->calistir();
}

DbSonuc kalem_kkeg_yaz(Baglanti& b, std::string_view kalem, std::string_view kkeg) {
    auto k = b.hazirla("update kalem set kkeg_kural = ?2 where kalem = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, domain::eslesme::kalem_normalle(kalem)).bagla(2, kkeg);
    return k->calistir();
}

std::optional<std::string> kalem_kkeg_oku(Baglanti& b, std::string_view kalem) {
    auto k = b.hazirla("select kkeg_kural from kalem where kalem = ?1");
    if (!k) return std::nullopt;
    k->bagla(1, domain::eslesme::kalem_normalle(kalem));
    auto adim = k->adim();
    if (!adim || !*adim || !k->metin_mi(0)) return std::nullopt;
    return k->metin(0);
}

DbSonuc ogretim_sonrasi_yenile(Baglanti& b, const HazirEngeli& engel) {
    if (auto r = tedarikci_gecmisini_guncelle(b); !r) return r;
    if (auto r = eslesen_belgeleri_hazirla(b, engel); !r) return hata(std::move(r).hata());
    if (auto r = ekstre_durumlarini_yenile(b); !r) return hata(std::move(r).hata());
    return Tamam{};
}

Sonuc<BekleyenSayfasi, std::string> bekleyen_kalemler(Baglanti& b, const BekleyenSorgusu& sorgu) {
    const bool suzgec = !sorgu.arama.empty();
    const std::string kalip = "%" + sorgu.arama + "%";
    BekleyenSayfasi sayfa;

    auto say = b.hazirla(
        "select count(*) from (select kalem from belge_kalem where hesap = '999' and "
        "(?1 = 0 or lower(kalem) like ?2) group by kalem)");
    if (!say) return hata(std::move(say).hata());
    say->bagla(1, suzgec ? 1 : 0).bagla(2, kalip);
    auto r = say->adim();
    if (!r) return hata(std::move(r).hata());
    if (*r) sayfa.toplam = say->tam(0);

    // Only one of two fixed orders ever reaches the statement text.
    const char* sira = sorgu.kaleme_gore ? "kalem asc" : "adet desc, kalem asc";
    auto liste = b.hazirla(fmt::format(
        "select kalem, count(*) as adet from belge_kalem where hesap = '999' and "
        "(?1 = 0 or lower(kalem) like ?2) group by kalem order by {} limit ?3 offset ?4",
        sira));
    if (!liste) return hata(std::move(liste).hata());
    liste->bagla(1, suzgec ? 1 : 0).bagla(2, kalip).bagla(3, sorgu.boyut).bagla(4, sorgu.ofset);
    auto okundu = liste->satirlar([&] {
        sayfa.kayitlar.push_back({liste->metin(0), liste->tam(1)});
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return sayfa;
}

Sonuc<domain::KalemSozlugu, std::string> kalem_ara(Baglanti& b) {
    auto k = b.hazirla(
        "select kalem, hesap, sayi from kalem where lower(kalem) like ?1 order by sayi desc, kalem limit ?2");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, "%%").bagla(2, std::int64_t{100000});
    domain::KalemSozlugu sozluk;
    auto okundu = k->satirlar([&] {
        auto kod = domain::hesap::kod_ayristir(k->metin(1));
        if (!kod) return;
        const std::string anahtar = domain::eslesme::kalem_normalle(k->metin(0));
        if (anahtar.empty()) return;
        const std::int64_t tekrar = std::clamp<std::int64_t>(k->tam(2), 0, 5);
        for (std::int64_t i = 0; i < tekrar; ++i) {
            auto it = sozluk.find(anahtar);
            if (it == sozluk.end()) {
                sozluk.emplace(anahtar, domain::SozlukKaydi{*kod, domain::plan::kelimelere_ayir(anahtar), 1});
            } else if (it->second.hesap.kod == kod->kod) {
                ++it->second.sayi;
                if (kod->gosterim) it->second.hesap = *kod;
            } else {
                it->second.hesap = *kod;
                it->second.kelimeler = domain::plan::kelimelere_ayir(anahtar);
                it->second.sayi = 1;
            }
        }
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return sozluk;
}

Sonuc<std::int64_t, std::string> sozluk_nesli(Baglanti& b) {
    return tek_sayi_sorgula(b, "select nesil from sozluk_nesli where tek = 1");
}

namespace {

// One loaded dictionary per store file, for the stores this process has open.
struct SozlukKopyasi {
    std::string dosya;
    std::int64_t nesil = 0;
    std::shared_ptr<const DizinliSozluk> sozluk;
};

std::mutex kopya_kilidi;
std::vector<SozlukKopyasi> kopyalar;  // most recently loaded last
constexpr std::size_t kKopyaSiniri = 4;

}  // namespace

Sonuc<std::shared_ptr<const DizinliSozluk>, std::string> dizinli_sozluk_al(Baglanti& b) {
    const char* ad = sqlite3_db_filename(b.ham(), "main");
    const std::string dosya = ad ? ad : "";
    auto nesil = sozluk_nesli(b);
    if (!nesil) return hata(std::move(nesil).hata());
    if (!dosya.empty()) {
        std::lock_guard kilit(kopya_kilidi);
        for (const auto& k : kopyalar)
            if (k.dosya == dosya && k.nesil == *nesil) return k.sozluk;
    }
    auto yuklenen = kalem_ara(b);
    if (!yuklenen) return hata(std::move(yuklenen).hata());
    auto sozluk = std::make_shared<const DizinliSozluk>(std::move(yuklenen).deger());
    // Outside a transaction the load is several snapshots: keep it only when no write to the
    // dictionary committed meanwhile (each one gives a new generation).
    auto sonra = sozluk_nesli(b);
    if (dosya.empty() || !sonra || *sonra != *nesil) return sozluk;
    std::lock_guard kilit(kopya_kilidi);
    std::erase_if(kopyalar, [&](const SozlukKopyasi& k) { return k.dosya == dosya; });
    if (kopyalar.size() >= kKopyaSiniri) kopyalar.erase(kopyalar.begin());
    kopyalar.push_back({dosya, *nesil, sozluk});
    return sozluk;
}

}  // namespace tolva::db
