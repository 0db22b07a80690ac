/*
 * Maps a method and path to a handler. rota_tablosu lists the routes, the Yonlendirici constructor
 * splits their patterns once and gathers routes with the same pattern under one entry, and bul
 * matches a request path against those entries. The path is settled first and the method second,
 * so a known path with a wrong method is told apart from an unknown path. A match points into the
 * router's own route list, so the router must outlive it; yonlendirici_kur hands the router out as
 * a shared const object.
 */
#include "ajan/yonlendirici.hpp"

#include <algorithm>

#include "ajan/arayuz.hpp"
#include "ajan/belge_ucu.hpp"
#include "ajan/disa_aktar.hpp"
#include "ajan/durum_ucu.hpp"
#include "ajan/plan_ucu.hpp"
#include "baglama_ayar.hpp"
#include "firma.hpp"
#include "hesap_ayarlari.hpp"
#include "hesap_plani.hpp"
#include "kur_cetveli.hpp"
#include "kutuphane.hpp"
#include "onay_ayari.hpp"
#include "onay_ucu.hpp"
#include "sozluk.hpp"
#include "tarama.hpp"
#include "yedek.hpp"

namespace tolva::ajan {

// With no default label, compilers can warn when a new group is left out of the switch. The return
// after it covers a value outside the enumerators and equals the one for Ana.
std::size_t grup_siniri(RotaGrubu grup) {
    switch (grup) {
        case RotaGrubu::Ana: return 262'144;
        case RotaGrubu::Yukleme: return 20'971'520;
        case RotaGrubu::Entegrasyon: return 262'144;
        case RotaGrubu::Onay: return 65'536;
        case RotaGrubu::ParmakIzi: return 16'384;
        case RotaGrubu::Kontrol: return 262'144;
        case RotaGrubu::BordroMahsup: return 4'194'304;
    }
    return 262'144;
}

// Answers 501 without touching the state, so a listed path can be told from an unknown one.
Yanit hazir_degil(AjanDurumu&, const Istek&) { return hata_yaniti(501, "bu işlem henüz hazır değil"); }

// Several paths may share a handler, as /api/hesap and /api/hesap-plani do. Within one path the
// order also shows in the allowed-method list that bul builds, and for a repeated method and path
// the first entry wins.
std::vector<Rota> rota_tablosu() {
    using G = RotaGrubu;
    // Registration order matters (one entry per method and path). A route whose handler is not
    // written yet answers through hazir_degil; plugging a handler in is a one-line change of
    // its entry (the comment names the handler), plus the include of its module above.
    return {
        {"GET", "/", G::Ana, arayuz_ucu},
        {"GET", "/api/durum", G::Ana, durum_ucu},
        {"GET", "/api/belgeler", G::Ana, belgeleri_listele},
        {"GET", "/api/belge/{id}", G::Ana, belge_bilgisi},
        {"POST", "/api/tara", G::Ana, klasor_tara},
        {"POST", "/api/belgeler/yeniden-isle", G::Ana, yeniden_isle_ucu},
        {"POST", "/api/kalem", G::Ana, kalem_ogret_ucu},
        {"GET", "/api/kalemler", G::Ana, kalemleri_listele},
        {"GET", "/api/bekleyen-kalemler", G::Ana, bekleyen_kalemler_ucu},
        {"GET", "/api/belge/{id}/kalemler", G::Ana, belge_kalemleri},
        {"POST", "/api/belge/{id}/firma", G::Ana, belge_firmasi_ata},
        {"GET", "/api/firma", G::Ana, firmalar_ucu},
        {"POST", "/api/firma", G::Ana, firma_ekle_ucu},
        {"POST", "/api/kural-ayari", G::Ana, baglama_ayar::kural_ayari_kaydet_ucu},
        {"GET", "/api/kural-ayari/{firma}", G::Ana, baglama_ayar::kural_ayari_ucu},
        {"GET", "/api/kur-cetveli", G::Ana, kur_cetveli::cetvel_ucu},
        {"PUT", "/api/kur-cetveli", G::Ana, kur_cetveli::cetvel_guncelle_ucu},
        {"POST", "/api/kilit", G::Ana, kilit_al_ucu},
        {"GET", "/api/kilit/{firma}", G::Ana, kilit_durumu_ucu},
        {"DELETE", "/api/kilit/{firma}", G::Ana, kilit_birak_ucu},
        {"GET", "/api/gunluk", G::Ana, gunluk_ucu},
        {"GET", "/api/hesap", G::Ana, hesap_plani_ucu},
        {"POST", "/api/hesap", G::Ana, hesap_plani_yukle_ucu},
        {"GET", "/api/hesap-plani", G::Ana, hesap_plani_ucu},
        {"POST", "/api/hesap-plani", G::Ana, hesap_plani_yukle_ucu},
        {"POST", "/api/kutuphane/senkron", G::Ana, kutuphane_senkron_ucu},
        {"GET", "/api/tanilama", G::Ana, hazir_degil},  // destek::tanilama_ucu
        {"GET", "/api/destek/tani", G::Ana, hazir_degil},  // destek::tani_ucu
        {"POST", "/api/destek/duzelt", G::Ana, hazir_degil},  // destek::duzelt_ucu
        {"POST", "/api/destek/gonder", G::Ana, hazir_degil},  // destek::gonder_ucu
        {"GET", "/api/destek/yanit", G::Ana, hazir_degil},  // destek::yanit_ucu
        {"POST", "/api/bordro", G::Ana, hazir_degil},  // ajan::bordro_hesapla_ucu
        {"POST", "/api/eslesme", G::Ana, hazir_degil},  // ajan::eslesme_jetonu_ver
        {"GET", "/api/guncelleme", G::Ana, hazir_degil},  // ajan::guncelleme_ucu
        {"POST", "/api/oneri", G::Ana, oneri_gonder_ucu},
        {"POST", "/api/kalem/toplu", G::Ana, toplu_ogret_ucu},
        {"POST", "/api/yedek", G::Ana, yedek_ucu},
        {"POST", "/api/zirve/yazim-plani", G::Ana, yazim_plani_ucu},
        {"POST", "/api/zirve/yaz-onizle", G::Ana, hazir_degil},  // ajan::zirve_yaz_onizle_ucu
        {"POST", "/api/zirve/yaz", G::Ana, hazir_degil},  // ajan::zirve_yaz_ucu
        {"POST", "/api/zirve/gecmis-ogren", G::Ana, hazir_degil},  // ajan::zirve_gecmis_ogren_ucu
        {"GET", "/api/belge/{id}/plan", G::Ana, belge_plani_ucu},
        {"GET", "/api/belgeler/degerler", G::Ana, suzgec_degerleri},
        {"GET", "/api/fis-disa-aktar", G::Ana, fis_disa_aktar_ucu},
        {"POST", "/api/guncelleme/indir", G::Ana, hazir_degil},  // ajan::guncelleme_indir_ucu
        {"POST", "/api/guncelleme/kur", G::Ana, hazir_degil},  // ajan::guncelleme_kur_ucu
        {"POST", "/api/zirve/ayar", G::Ana, hazir_degil},  // ajan::zirve_ayar_ucu
        {"GET", "/api/hesap-ayarlari", G::Ana, hesap_ayarlari_ucu},
        {"POST", "/api/hesap-ayarlari", G::Ana, hesap_ayarlari_kaydet_ucu},
        {"POST", "/api/zirve/test", G::Ana, hazir_degil},  // ajan::zirve_test_ucu
        {"POST", "/api/zirve/veritabanlari", G::Ana, hazir_degil},  // ajan::zirve_veritabanlari_ucu
        {"POST", "/api/zirve/sema", G::Ana, hazir_degil},  // ajan::zirve_sema_ucu
        {"POST", "/api/zirve/kolonlar", G::Ana, hazir_degil},  // ajan::zirve_kolonlar_ucu
        {"POST", "/api/zirve/sorgu", G::Ana, hazir_degil},  // ajan::zirve_sorgu_ucu
        {"POST", "/api/yukle", G::Yukleme, hazir_degil},  // ajan::goruntu_yukle
        {"GET", "/api/entegrasyon", G::Entegrasyon, hazir_degil},  // entegrasyon::entegrasyonlari_listele
        {"GET", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, hazir_degil},  // entegrasyon::kimlik_durumu_ucu
        {"PUT", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, hazir_degil},  // entegrasyon::kimlik_kaydet_ucu
        {"DELETE", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, hazir_degil},  // entegrasyon::kimlik_sil_ucu
        {"POST", "/api/entegrasyon/entegrator/cek", G::Entegrasyon, hazir_degil},  // entegrasyon::cekim::cekimi_baslat
        {"POST", "/api/entegrasyon/erp/onizle", G::Entegrasyon, hazir_degil},  // entegrasyon::erp::onizle_ucu
        {"POST", "/api/entegrasyon/erp/gonder", G::Entegrasyon, hazir_degil},  // entegrasyon::erp::gonder_ucu
        {"POST", "/api/entegrasyon/erp/belirsizi-temizle", G::Entegrasyon, hazir_degil},  // entegrasyon::erp::belirsizi_temizle_ucu
        {"POST", "/api/masak/kontrol", G::Entegrasyon, hazir_degil},  // entegrasyon::masak::masak_kontrol_ucu
        {"POST", "/api/belge/{id}/onay", G::Onay, onay_akisi::onay_islemi_ucu},
        {"GET", "/api/belge/{id}/gecmis", G::Onay, onay_akisi::gecmis_ucu},
        {"POST", "/api/belgeler/toplu-onay", G::Onay, onay_akisi::toplu_onay_ucu},
        {"GET", "/api/onay-ayari", G::Onay, onay_akisi::onay_ayari_oku_ucu},
        {"PUT", "/api/onay-ayari", G::Onay, onay_akisi::onay_ayari_yaz_ucu},
        {"GET", "/api/zirve/parmak-izi", G::ParmakIzi, hazir_degil},  // zirve_parmak_izi::uclar::parmak_izi_getir
        {"POST", "/api/zirve/parmak-izi/onayla", G::ParmakIzi, hazir_degil},  // zirve_parmak_izi::uclar::parmak_izi_onayla
        {"GET", "/api/kontrol/rapor", G::Kontrol, hazir_degil},  // kontrol_uclari::rapor_getir_ucu
        {"POST", "/api/kontrol/rapor", G::Kontrol, hazir_degil},  // kontrol_uclari::rapor_olustur_ucu
        {"GET", "/api/kontrol/takvim", G::Kontrol, hazir_degil},  // kontrol_uclari::takvim_listele_ucu
        {"PUT", "/api/kontrol/takvim", G::Kontrol, hazir_degil},  // kontrol_uclari::takvim_guncelle_ucu
        {"POST", "/api/bordro/mahsup", G::BordroMahsup, hazir_degil},  // bordro_uclari::mahsup_ucu
    };
}

namespace {

// Splits on '/' after dropping the leading slash. "/api/durum" gives api and durum, "/" gives one
// empty part, and "/api/" gives api and an empty part, so a trailing slash changes the count. A
// path without a leading slash gives no parts at all.
std::vector<std::string> bol(std::string_view yol) {
    std::vector<std::string> parcalar;
    if (yol.empty() || yol.front() != '/') return parcalar;
    yol.remove_prefix(1);
    while (true) {
        auto n = yol.find('/');
        // At the last part n is npos, and substr then takes the rest.
        parcalar.emplace_back(yol.substr(0, n));
        if (n == std::string_view::npos) break;
        yol.remove_prefix(n + 1);
    }
    return parcalar;
}

// A pattern part is a parameter only when something stands between the braces; "{}" is plain text.
// bul relies on this when it strips the braces.
bool parametre_mi(const std::string& p) { return p.size() > 2 && p.front() == '{' && p.back() == '}'; }

}  // namespace

// Keeps rotalar_ in registration order and stores indexes into it, one YolKaydi per distinct
// pattern. Patterns are compared as text, so two that differ only in a parameter name become
// separate entries, while GET and DELETE of /api/kilit/{firma} share one.
Yonlendirici::Yonlendirici(std::vector<Rota> rotalar, AjanDurumu durum)
    : rotalar_(std::move(rotalar)), durum_(std::move(durum)) {
    for (std::size_t i = 0; i < rotalar_.size(); ++i) {
        auto it = std::find_if(yollar_.begin(), yollar_.end(),
                               [&](const YolKaydi& k) { return k.kalip == rotalar_[i].yol; });
        if (it == yollar_.end()) {
            // "/" is written out as one empty part, the same result bol gives for it, so a request
            // for "/" matches.
            yollar_.push_back({rotalar_[i].yol, rotalar_[i].yol == "/" ? std::vector<std::string>{""}
                                                                       : bol(rotalar_[i].yol),
                               {}});
            // push_back may move the entries, so the iterator is taken again before use.
            it = yollar_.end() - 1;
        }
        it->rotalar.push_back(i);
    }
}

// Finds the best pattern for the path, then the route for the method. No matching pattern returns
// the default RotaEslesmesi; a matching pattern without the method returns YontemYok and the
// allowed methods, even if a less specific pattern has that method. Parameters are returned as
// they stand in the path, not decoded here.
RotaEslesmesi Yonlendirici::bul(std::string_view yontem, std::string_view yol) const {
    auto parcalar = bol(yol);
    const YolKaydi* en_iyi = nullptr;
    for (const auto& k : yollar_) {
        if (k.parcalar.size() != parcalar.size()) continue;
        bool uyar = true;
        // A parameter takes any non-empty part, so "/api/belge/" does not match "/api/belge/{id}";
        // a fixed part must be equal byte for byte. Testing uyar ends the loop at the first
        // mismatch.
        for (std::size_t i = 0; uyar && i < parcalar.size(); ++i)
            uyar = parametre_mi(k.parcalar[i]) ? !parcalar[i].empty() : k.parcalar[i] == parcalar[i];
        if (!uyar) continue;
        if (!en_iyi) {
            en_iyi = &k;
            continue;
        }
        // A fixed segment wins over a parameter at the first position where the two differ.
        for (std::size_t i = 0; i < parcalar.size(); ++i) {
            // With patterns /a/{x} and /a/b, a request for /a/b fits both. Position 0 is fixed in
            // both and position 1 only in the second, so the second wins whichever was registered
            // first. If no position differs in kind, the earlier pattern stays.
            bool yeni_sabit = !parametre_mi(k.parcalar[i]), eski_sabit = !parametre_mi(en_iyi->parcalar[i]);
            if (yeni_sabit != eski_sabit) {
                if (yeni_sabit) en_iyi = &k;
                break;
            }
        }
    }
    RotaEslesmesi e;
    if (!en_iyi) return e;

    // HEAD is looked up as GET, so a GET route needs no second entry.
    std::string_view aranan = yontem == "HEAD" ? std::string_view("GET") : yontem;
    for (auto i : en_iyi->rotalar) {
        if (rotalar_[i].yontem != aranan) continue;
        e.tur = RotaEslesmesi::Tur::Bulundu;
        e.rota = &rotalar_[i];
        for (std::size_t j = 0; j < parcalar.size(); ++j) {
            if (!parametre_mi(en_iyi->parcalar[j])) continue;
            e.ham_parametreler.push_back(parcalar[j]);
            // Drops the braces: "{id}" has size 4, so two characters from index 1 give id.
            e.parametre_adlari.push_back(en_iyi->parcalar[j].substr(1, en_iyi->parcalar[j].size() - 2));
        }
        return e;
    }
    e.tur = RotaEslesmesi::Tur::YontemYok;
    // Lists methods in registration order, with HEAD added behind GET: /api/kilit/{firma} gives
    // GET,HEAD,DELETE.
    for (auto i : en_iyi->rotalar) {
        if (!e.izinli.empty()) e.izinli += ',';
        e.izinli += rotalar_[i].yontem;
        if (rotalar_[i].yontem == "GET") e.izinli += ",HEAD";
    }
    return e;
}

// Copies the state into the router; the copy shares the handles, so handlers see the same data as
// the caller.
std::shared_ptr<const Yonlendirici> yonlendirici_kur(const AjanDurumu& durum) {
    return std::make_shared<const Yonlendirici>(rota_tablosu(), durum);
}

}  // namespace tolva::ajan
