#include "db/kalem.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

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

Sonuc<std::int64_t, std::string> sozluk_nesli(Baglanti& b) {
    return tek_sayi_sorgula(b, "select nesil from sozluk_nesli where tek = 1");
}

namespace {

// What one row of kalem adds to its key's entry, rows taken most taught first, then by text; the
// key, or none for a row that adds nothing (an account that no longer parses, a text without
// letters or digits, a count of 0 or less).
std::optional<std::string> satiri_uygula(domain::KalemSozlugu& sozluk, const std::string& kalem,
                                         const std::string& hesap, std::int64_t sayi) {
    auto kod = domain::hesap::kod_ayristir(hesap);
    if (!kod) return std::nullopt;
    std::string anahtar = domain::eslesme::kalem_normalle(kalem);
    if (anahtar.empty()) return std::nullopt;
    const auto tekrar = static_cast<std::uint32_t>(std::clamp<std::int64_t>(sayi, 0, 5));
    if (tekrar == 0) return std::nullopt;
    // The row counts `tekrar` times: the same account adds to the entry (its display text, when
    // the row has one, replacing the entry's), another account starts it again.
    auto [it, yeni] = sozluk.try_emplace(anahtar);
    auto& kayit = it->second;
    if (!yeni && kayit.hesap.kod == kod->kod) {
        kayit.sayi += tekrar;
        if (kod->gosterim) kayit.hesap = *kod;
    } else {
        kayit.hesap = *kod;
        if (yeni) kayit.kelimeler = domain::plan::kelimelere_ayir(anahtar);
        kayit.sayi = tekrar;
    }
    return anahtar;
}

// Every row in that order. `karisik`, when given, receives the keys whose entry more than one
// row, or a row whose text is not the key itself, made: only there does an entry depend on rows
// other than the one its key names.
DbSonuc sozlugu_yukle(Baglanti& b, domain::KalemSozlugu& sozluk, std::unordered_set<std::string>* karisik) {
    auto k = b.hazirla("select kalem, hesap, sayi from kalem where lower(kalem) like ?1 order by sayi desc, kalem");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, "%%");
    return k->satirlar([&] {
        const std::string kalem = k->metin(0);
        const std::size_t once = sozluk.size();
        auto anahtar = satiri_uygula(sozluk, kalem, k->metin(1), k->tam(2));
        if (karisik && anahtar && (sozluk.size() == once || *anahtar != kalem)) karisik->insert(*anahtar);
    });
}

// One store file's dictionary as loaded or brought up to date in this process.
struct SozlukKopyasi {
    std::string dosya;
    std::int64_t nesil = 0;
    std::shared_ptr<const DizinliSozluk> sozluk;
    std::shared_ptr<const std::unordered_set<std::string>> karisik;  // as sozlugu_yukle gives
};

// A teaching's write: the generation before and after it, the key and what its entry became.
struct Ogretim {
    std::string dosya;
    std::int64_t once = 0;
    std::int64_t sonra = 0;
    std::string anahtar;
    std::optional<domain::SozlukKaydi> kayit;  // none: the row adds nothing
};

std::mutex kopya_kilidi;
std::vector<SozlukKopyasi> kopyalar;  // most recently loaded last
std::vector<Ogretim> ogretimler;      // in the order written; rolled-back ones are never reached
constexpr std::size_t kKopyaSiniri = 4;
constexpr std::size_t kOgretimSiniri = 4096;
// Changed keys over a loaded index before the next full load.
constexpr std::size_t kDegisiklikSiniri = 1024;

std::string dosya_adi(Baglanti& b) {
    const char* ad = sqlite3_db_filename(b.ham(), "main");
    return ad ? ad : "";
}

void ogretimi_kaydet(Baglanti& b, std::int64_t once, std::int64_t sonra, const std::string& anahtar,
                     const std::string& hesap, std::int64_t sayi) {
    std::string dosya = dosya_adi(b);
    if (dosya.empty()) return;
    domain::KalemSozlugu tek;
    Ogretim o{std::move(dosya), once, sonra, anahtar, std::nullopt};
    if (satiri_uygula(tek, anahtar, hesap, sayi)) o.kayit = std::move(tek.begin()->second);
    std::lock_guard kilit(kopya_kilidi);
    if (ogretimler.size() >= kOgretimSiniri)
        ogretimler.erase(ogretimler.begin(), ogretimler.begin() + static_cast<std::ptrdiff_t>(kOgretimSiniri / 2));
    ogretimler.push_back(std::move(o));
}

// The copy at generation `nesil`, made from `k` by the teachings that lead from its generation
// there; none when they are not all known or one of their keys depends on other rows. Under
// kopya_kilidi.
std::shared_ptr<const DizinliSozluk> ogretimlerle_guncelle(const SozlukKopyasi& k, std::int64_t nesil) {
    std::vector<const Ogretim*> zincir;
    for (std::int64_t n = nesil; n != k.nesil;) {
        const Ogretim* o = nullptr;
        for (auto it = ogretimler.rbegin(); it != ogretimler.rend() && !o; ++it)
            if (it->sonra == n && it->dosya == k.dosya) o = &*it;
        if (!o || zincir.size() >= ogretimler.size() || k.karisik->contains(o->anahtar)) return nullptr;
        zincir.push_back(o);
        n = o->once;
    }
    domain::eslesme::SozlukDegisiklikleri degisiklikler;
    for (auto it = zincir.rbegin(); it != zincir.rend(); ++it) degisiklikler.insert_or_assign((*it)->anahtar, (*it)->kayit);
    if (k.sozluk->dizin.degisiklik_sayisi() + degisiklikler.size() > kDegisiklikSiniri) return nullptr;
    return std::make_shared<const DizinliSozluk>(domain::eslesme::SozlukDizini(k.sozluk->dizin, degisiklikler));
}

}  // namespace

DbSonuc kalem_ogret(Baglanti& b, std::string_view kalem, std::string_view hesap) {
    const std::string anahtar = domain::eslesme::kalem_normalle(kalem);
    if (anahtar.empty()) return hata(std::string("kalem metni boş"));
    auto kod = domain::hesap::kod_ayristir(hesap);
    if (!kod) return hata(domain::metin(kod.hata()));
    if (auto r = hesap_gosterimi_yaz(b, *kod); !r) return r;

    // The generations around the write let the kept dictionary follow it by this key alone.
    const auto once = sozluk_nesli(b);
    auto ekle = b.hazirla(
        "insert into kalem (kalem, hesap, sayi, guncelleme) values (?1, ?2, 1, ?3) "
        "on conflict(kalem) do update set hesap = excluded.hesap, sayi = kalem.sayi + 1, "
        "guncelleme = excluded.guncelleme returning hesap, sayi");
    if (!ekle) return hata(std::move(ekle).hata());
    ekle->bagla(1, anahtar).bagla(2, kod->kod).bagla(3, zaman::simdi_rfc3339());
    auto satir = ekle->adim();
    if (!satir) return hata(std::move(satir).hata());
    std::optional<std::pair<std::string, std::int64_t>> yazilan;
    if (*satir) yazilan.emplace(ekle->metin(0), ekle->tam(1));
    if (auto r = ekle->calistir(); !r) return r;
    if (const auto sonra = sozluk_nesli(b); once && sonra && yazilan)
        ogretimi_kaydet(b, *once, *sonra, anahtar, yazilan->first, yazilan->second);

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
    if (auto r = ekstre_durumlarini_yenile(b, engel); !r) return hata(std::move(r).hata());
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
    domain::KalemSozlugu sozluk;
    if (auto r = sozlugu_yukle(b, sozluk, nullptr); !r) return hata(std::move(r).hata());
    return sozluk;
}

Sonuc<std::shared_ptr<const DizinliSozluk>, std::string> dizinli_sozluk_al(Baglanti& b) {
    const std::string dosya = dosya_adi(b);
    auto nesil = sozluk_nesli(b);
    if (!nesil) return hata(std::move(nesil).hata());
    if (!dosya.empty()) {
        std::lock_guard kilit(kopya_kilidi);
        for (auto& k : kopyalar) {
            if (k.dosya != dosya) continue;
            if (k.nesil == *nesil) return k.sozluk;
            if (auto guncel = ogretimlerle_guncelle(k, *nesil)) {
                k.nesil = *nesil;
                k.sozluk = guncel;
                return guncel;
            }
        }
    }
    domain::KalemSozlugu yuklenen;
    auto karisik = std::make_shared<std::unordered_set<std::string>>();
    if (auto r = sozlugu_yukle(b, yuklenen, karisik.get()); !r) return hata(std::move(r).hata());
    auto sozluk = std::make_shared<const DizinliSozluk>(domain::eslesme::SozlukDizini(std::move(yuklenen)));
    // Outside a transaction the load is several snapshots: keep it only when no write to the
    // dictionary committed meanwhile (each one gives a new generation).
    auto sonra = sozluk_nesli(b);
    if (dosya.empty() || !sonra || *sonra != *nesil) return sozluk;
    std::lock_guard kilit(kopya_kilidi);
    std::erase_if(kopyalar, [&](const SozlukKopyasi& k) { return k.dosya == dosya; });
    if (kopyalar.size() >= kKopyaSiniri) kopyalar.erase(kopyalar.begin());
    kopyalar.push_back({dosya, *nesil, sozluk, std::move(karisik)});
    return sozluk;
}

}  // namespace tolva::db
