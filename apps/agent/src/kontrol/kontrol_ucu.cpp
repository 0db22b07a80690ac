/*
 * Turns HTTP requests for the compliance report and the declaration calendar into typed input,
 * passes it with the database path to the job functions, and wraps their JSON in a 200 reply. Each
 * step hands back either a value or a ready error, and a handler returns on the first error, so
 * later steps can rely on the values before them. The two handlers that take a body parse it, read
 * its shape, then run the koruma check, and only then start work that touches the tables. The
 * activity log is written last, after the work has succeeded.
 */
#include "kontrol/kontrol_ucu.hpp"

#include "db/db.hpp"
#include "kontrol/takvim.hpp"
#include "kimlik/koruma.hpp"

namespace tolva::kontrol_uclari {
namespace {

using ajan::Istek;
using ajan::Yanit;

// An unsigned 8-bit query number: digits with an optional leading "+".
Sonuc<std::uint8_t, Yanit> saat_oku(std::string_view d) {
    // A single leading plus is dropped, so "+7" reads as 7, while "+" alone leaves an empty text
    // and is refused.
    std::string_view s = d;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    unsigned v = 0;
    // At most three characters keep v at 999 or below, so the sum cannot overflow; the price is
    // that "0007" is refused although its value is small.
    bool gecerli = !s.empty() && s.size() <= 3;
    for (char c : s) {
        if (c < '0' || c > '9') gecerli = false;
        else v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // Only the 8-bit range is checked here: "256" stops here, but "24" passes and is refused later
    // by rapor_parametreleri_coz, which owns the 0 to 23 rule.
    if (!gecerli || v > 255)
        return hata(ajan::sorgu_hatasi("saat: invalid digit found in string"));
    return static_cast<std::uint8_t>(v);
}

// Best effort: when the shared connection cannot be locked the entry is dropped, and the caller's
// reply stays the same.
void gunluge_yaz(ajan::AjanDurumu& durum, std::string_view mesaj) {
    auto b = durum.db->kilitle();
    if (b) db::gunluk_ekle(**b, "kontrol", mesaj);
}

}  // namespace

Yanit hata_yaniti(const KontrolUcuHatasi& h) {
    if (h.tur == KontrolUcuHatasi::Tur::Girdi) return ajan::hata_yaniti(400, h.mesaj);
    return ajan::ic_hata_yaniti(h.mesaj);
}

Yanit rapor_getir_ucu(ajan::AjanDurumu& durum, const Istek& istek) {
    auto alanlar = ajan::sorgu_alanlari(istek, {"firma", "donem", "bugun", "saat"});
    if (!alanlar) return std::move(alanlar).hata();
    kontrol::girdi::RaporGirdisi g;
    if (auto it = alanlar->find("firma"); it != alanlar->end()) g.firma = it->second;
    if (auto it = alanlar->find("donem"); it != alanlar->end()) g.donem = it->second;
    // An absent "bugun" or "saat" stays unset, which later means the local date or hour of the
    // clock.
    if (auto it = alanlar->find("bugun"); it != alanlar->end()) g.bugun = it->second;
    if (auto it = alanlar->find("saat"); it != alanlar->end()) {
        auto s = saat_oku(it->second);
        if (!s) return std::move(s).hata();
        g.saat = *s;
    }
    auto rapor = rapor_hazirla(durum.db_yolu, g);
    if (!rapor) return hata_yaniti(rapor.hata());
    return Yanit::json(200, *rapor);
}

Yanit rapor_olustur_ucu(ajan::AjanDurumu& durum, const Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto g = kontrol::girdi::rapor_girdisi_oku(*govde);
    if (!g) return ajan::govde_tur_hatasi(g.hata());
    if (auto y = koruma::yalniz_yerel_denetle(istek); !y) return y.hata();
    // The log entry names the firm as the client wrote it, not the trimmed and upper-cased key
    // that the report uses.
    const std::string gelen_firma = g->firma;
    auto rapor = rapor_hazirla(durum.db_yolu, *g);
    if (!rapor) return hata_yaniti(rapor.hata());
    if (g->kaydet) gunluge_yaz(durum, gelen_firma + " kontrol girdisi kaydedildi");
    return Yanit::json(200, *rapor);
}

Yanit takvim_listele_ucu(ajan::AjanDurumu& durum, const Istek& istek) {
    auto alanlar = ajan::sorgu_alanlari(istek, {"firma", "arama", "sirala", "yon", "sayfa", "boyut", "bugun"});
    if (!alanlar) return std::move(alanlar).hata();
    TakvimSorgusu s;
    // An absent field reads as empty text, and downstream that has a meaning: no firm filter, no
    // search, order by donem, ascending.
    auto metin = [&](const char* ad) -> std::string {
        auto it = alanlar->find(ad);
        return it == alanlar->end() ? std::string() : it->second;
    };
    s.firma = metin("firma");
    s.arama = metin("arama");
    s.sirala = metin("sirala");
    s.yon = metin("yon");
    if (auto it = alanlar->find("bugun"); it != alanlar->end()) s.bugun = it->second;
    if (auto it = alanlar->find("sayfa"); it != alanlar->end()) {
        auto t = ajan::sorgu_tam(it->second);
        if (!t) return std::move(t).hata();
        // Pages count from 1; 0 and negative numbers become 1, so the offset worked out from sayfa
        // - 1 cannot be negative.
        s.sayfa = std::max<std::int64_t>(*t, 1);
    }
    if (auto it = alanlar->find("boyut"); it != alanlar->end()) {
        auto t = ajan::sorgu_tam(it->second);
        if (!t) return std::move(t).hata();
        // Out-of-range sizes are pulled in, not refused: 0 gives 1 and 1000 gives 200.
        s.boyut = std::clamp<std::int64_t>(*t, 1, 200);
    }
    auto liste = takvim_listele(durum.db_yolu, s);
    if (!liste) return hata_yaniti(liste.hata());
    return Yanit::json(200, *liste);
}

Yanit takvim_guncelle_ucu(ajan::AjanDurumu& durum, const Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto ham = kontrol::girdi::takvim_degisikligi_oku(*govde);
    if (!ham) return ajan::govde_tur_hatasi(ham.hata());
    if (auto y = koruma::yalniz_yerel_denetle(istek); !y) return y.hata();
    // From here only the normalized copy is used. takvim_kaydet dereferences the optional durum
    // and tur, which this step fills in.
    auto d = takvim_degisikligi_dogrula(*ham);
    if (!d) return ajan::hata_yaniti(400, d.hata());
    auto kayit = takvim_kaydet(durum.db_yolu, *d);
    if (!kayit) return ajan::ic_hata_yaniti(std::move(kayit).hata());
    gunluge_yaz(durum, "beyanname takvimi güncellendi");
    // The silinen counts are rows really removed; the yazilan counts are the rows sent, whether
    // they were new or replaced an old one.
    return Yanit::json(200, {{"durum", "kaydedildi"},
                             {"silinen_takvim", kayit->silinen_takvim},
                             {"silinen_tatil", kayit->silinen_tatil},
                             {"yazilan_takvim", kayit->yazilan_takvim},
                             {"yazilan_tatil", kayit->yazilan_tatil}});
}

}  // namespace tolva::kontrol_uclari
