/*
 * Answers the console's document requests as JSON. Each handler that reads a query or a body
 * checks it first and returns the error answer at once, so a malformed request does not wait for
 * the store. The store is then taken through `kilit_al`, and its holder `b` lives to the end of
 * the handler, so building the answer happens under it too. Store failures go out through
 * `ic_hata_yaniti`.
 */
#include "belge_isle/belge_ucu.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "cerceve/liste.hpp"
#include "db/belge.hpp"
#include "db/belge_sorgu.hpp"
#include "db/firma.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace {

// Stands for the empty firm in both directions: `suzgec_degerleri` shows it in the menu and
// `belgeleri_listele` turns it back into the empty string. Both must use this one text, or the
// menu entry would match nothing.
constexpr std::string_view kFirmasiz = "(firmasız)";

// A comma-separated list: items trimmed, empty ones dropped.
std::vector<std::string> virgulle_bol(const std::optional<std::string>& metin) {
    std::vector<std::string> parcalar;
    if (!metin) return parcalar;
    std::string_view kalan = *metin;
    // For "a, ,b" the passes give "a", a blank that is trimmed away and dropped, and "b". The last
    // piece has no comma after it, so `substr` runs to the end of the text.
    for (;;) {
        const auto virgul = kalan.find(',');
        std::string parca = unicode::kirp(kalan.substr(0, virgul));
        if (!parca.empty()) parcalar.push_back(std::move(parca));
        // The loop must end before the next line: `npos + 1` wraps to 0, so nothing would be
        // removed and the same piece would be read for ever.
        if (virgul == std::string_view::npos) break;
        kalan.remove_prefix(virgul + 1);
    }
    return parcalar;
}

}  // namespace

Yanit belgeleri_listele(AjanDurumu& durum, const Istek& istek) {
    auto sorgu = liste_sorgusu_al(istek);
    if (!sorgu) return std::move(sorgu).hata();
    const Sayfalama sayfa = sayfalama(*sorgu);

    db::BelgeFiltresi filtre;
    filtre.durumlar = virgulle_bol(sorgu->durum);
    filtre.turler = virgulle_bol(sorgu->tur);
    // "(firmasız),X" filters for the empty firm and for "X". An empty item in the query cannot ask
    // for the empty firm, because `virgulle_bol` has already dropped it.
    for (auto& f : virgulle_bol(sorgu->firma)) filtre.firmalar.push_back(f == kFirmasiz ? std::string() : std::move(f));
    filtre.arama = sorgu->arama;
    filtre.sirala = sorgu->sirala;
    // Anything but "artan" sorts descending, the same default that `kalemleri_listele` gets by
    // testing for the word directly.
    filtre.azalan = sorgu->yon != "artan";
    filtre.limit = sayfa.boyut;
    filtre.ofset = sayfa.ofset;

    // A client that has gone while this waited for the store gets nothing: a deep page costs
    // every request behind it.
    if (istek.gitti_mi()) return Yanit::bos(kIstemciGitti);
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // Asked a second time because the wait for the store may have been long: the first test saves
    // joining the queue, this one saves the query.
    if (istek.gitti_mi()) return Yanit::bos(kIstemciGitti);
    auto liste = db::belge_listele(**b, filtre);
    if (!liste) return ic_hata_yaniti(std::move(liste).hata());
    auto kayitlar = nlohmann::json::array();
    for (const auto& k : liste->kayitlar)
        kayitlar.push_back({{"id", k.id},
                            {"dosya", k.dosya},
                            {"dosya_adi", k.dosya_adi},
                            {"tur", k.tur},
                            {"ozet", k.ozet},
                            {"durum", k.durum},
                            {"olusturma", k.olusturma},
                            {"firma", k.firma}});
    // The page and size sent back are those `sayfalama` worked out and the filter used, so the
    // console can page on from them.
    return Yanit::json(200,
                       {{"kayitlar", kayitlar}, {"toplam", liste->toplam}, {"sayfa", sayfa.sayfa}, {"boyut", sayfa.boyut}});
}

Yanit suzgec_degerleri(AjanDurumu& durum, const Istek& istek) {
    auto alanlar = sorgu_alanlari(istek, {"alan"});
    if (!alanlar) return std::move(alanlar).hata();
    const auto alan = alanlar->find("alan");
    if (alan == alanlar->end()) return sorgu_hatasi("missing field `alan`");
    // Just these three names go on to `alan_degerleri`; every other one is refused before the
    // store is taken.
    if (alan->second != "durum" && alan->second != "tur" && alan->second != "firma")
        return hata_yaniti(400, "alan desteklenmiyor");

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto degerler = db::alan_degerleri(**b, alan->second);
    if (!degerler) return ic_hata_yaniti(std::move(degerler).hata());
    auto liste = nlohmann::json::array();
    for (const auto& d : *degerler)
        liste.push_back({{"deger", d.deger.empty() ? std::string(kFirmasiz) : d.deger}, {"adet", d.adet}});
    return Yanit::json(200, {{"degerler", liste}});
}

Yanit kalemleri_listele(AjanDurumu& durum, const Istek& istek) {
    auto sorgu = liste_sorgusu_al(istek);
    if (!sorgu) return std::move(sorgu).hata();
    const Sayfalama sayfa = sayfalama(*sorgu);
    db::KalemFiltresi filtre;
    // An absent search and one made of blanks both become the empty string, whereas
    // `belgeleri_listele` hands its search on as it came.
    filtre.arama = unicode::kirp(sorgu->arama.value_or(std::string()));
    filtre.sirala = sorgu->sirala;
    filtre.artan = sorgu->yon == "artan";
    filtre.limit = sayfa.boyut;
    filtre.ofset = sayfa.ofset;

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto liste = db::kalem_listele(**b, filtre);
    if (!liste) return ic_hata_yaniti(std::move(liste).hata());
    auto kayitlar = nlohmann::json::array();
    for (const auto& k : liste->kayitlar)
        kayitlar.push_back(
            {{"kalem", k.kalem}, {"hesap", k.hesap}, {"hesap_gosterim", hesap_kodu_duzelt(k.hesap)}, {"sayi", k.sayi}});
    return Yanit::json(200,
                       {{"kayitlar", kayitlar}, {"toplam", liste->toplam}, {"sayfa", sayfa.sayfa}, {"boyut", sayfa.boyut}});
}

Yanit belge_bilgisi(AjanDurumu& durum, const Istek& istek) {
    const std::string id = istek.parametre();
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // The result has two layers: the outer one fails on a store error (500-style answer), the
    // inner one is empty when the id has no document (404). Hence the double dereference below.
    auto dosya = db::belge_dosyasi_oku(**b, id);
    if (!dosya) return ic_hata_yaniti(std::move(dosya).hata());
    if (!*dosya) return hata_yaniti(404, "belge yok");
    std::error_code ec;
    // The `error_code` form does not throw: a file that was moved or deleted after its intake is
    // reported with size 0 and the rest of the record is still answered.
    std::uintmax_t boyut = std::filesystem::file_size(**dosya, ec);
    if (ec) boyut = 0;
    const std::string neden = belge_isle::bulgulari_birlestir(db::bulgulari_oku(**b, id)).value_or(std::string());
    return Yanit::json(200, {{"dosya", **dosya}, {"boyut", boyut}, {"salt_okuma", true}, {"kontrol_nedeni", neden}});
}

Yanit belge_kalemleri(AjanDurumu& durum, const Istek& istek) {
    const std::string id = istek.parametre();
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto kalemler = db::belge_kalem_listesi(**b, id);
    if (!kalemler) return ic_hata_yaniti(std::move(kalemler).hata());
    auto kayitlar = nlohmann::json::array();
    for (const auto& [kalem, hesap] : *kalemler) kayitlar.push_back({{"kalem", kalem}, {"hesap", hesap}});
    return Yanit::json(200, {{"kayitlar", kayitlar}});
}

Yanit belge_firmasi_ata(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma = json::metin_alani(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());
    const std::string id = istek.parametre();

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // Read before the write for two reasons: it tells an unknown id from a known one, and it keeps
    // the old firm for the audit row, which the write would otherwise have replaced.
    auto onceki = db::belge_firmasi_bul(**b, id);
    if (!onceki) return ic_hata_yaniti(std::move(onceki).hata());
    if (!*onceki) return hata_yaniti(404, "belge yok");
    // `bilinen_firma` fails with a finished answer, so it is returned as it is. From here on its
    // code is used, not the text of the body, both for the write and for the reply.
    auto kod = bilinen_firma(**b, *firma);
    if (!kod) return std::move(kod).hata();
    if (auto s = db::belge_firmasi_yaz(**b, id, *kod); !s) return ic_hata_yaniti(std::move(s).hata());
    const std::string& yeni = *kod;
    // Assigning the firm the document already has leaves no audit row. The result of the insert is
    // dropped, so the reply does not depend on it.
    if (**onceki != yeni)
        (void)db::duzeltme_ekle(**b, id, onay_akisi::onaylayan_adi(**b), "firma", **onceki, yeni, "");
    return Yanit::json(200, {{"durum", "atandi"}, {"firma", yeni}});
}

}  // namespace tolva::ajan
