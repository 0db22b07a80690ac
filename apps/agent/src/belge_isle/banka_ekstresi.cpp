#include "belge_isle/banka_ekstresi.hpp"

#include <algorithm>
#include <map>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/oneri.hpp"
#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "db/kutuphane.hpp"
#include "muhasebe/baglama_banka.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/banka/mukerrer.hpp"
#include "tolva/banka/siniflandirma.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/plan.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::baglama_banka {

namespace {

using belge_isle::BaglamaBulgusu;
using belge_isle::Onem;
using db::BelgeDurumu;
namespace mk = banka::mukerrer;

IslemeSonucu basarisiz(std::string mesaj) { return {std::move(mesaj), {}, BelgeDurumu::KontrolGerekli}; }

// ---- Items ----------------------------------------------------------------------------------

struct Virman {
    std::string kural;
    friend bool operator==(const Virman&, const Virman&) = default;
};
struct HesapYok {
    friend bool operator==(const HesapYok&, const HesapYok&) = default;
};
struct HesapKarari {
    std::string hesap, kural;
    banka::siniflandirma::Karar karar = banka::siniflandirma::Karar::Uygulandi;
    friend bool operator==(const HesapKarari&, const HesapKarari&) = default;
};
using Karar = std::variant<Virman, HesapYok, HesapKarari>;

Karar karar_ver(std::string_view aciklama, domain::Kurus kurus, bool giris) {
    auto s = banka::siniflandirma::siniflandir(aciklama, kurus, giris);
    if (s.kategori == banka::siniflandirma::Kategori::Virman) return Virman{std::move(s.kural)};
    if (s.karar == banka::siniflandirma::Karar::HesapYok) return HesapYok{};
    const std::string& banka = giris ? s.borc_hesap : s.alacak_hesap;
    std::string& karsi = giris ? s.alacak_hesap : s.borc_hesap;
    if (banka != "102" || karsi == "102") return HesapYok{};
    return HesapKarari{std::move(karsi), std::move(s.kural), s.karar};
}

struct Aciklama {
    std::string metin;
    std::vector<std::pair<domain::Kurus, bool>> hareketler;
};

// Descriptions in order of first occurrence, each with its movements' (kurus, giris).
std::vector<Aciklama> aciklamalara_ayir(const std::vector<db::KayitliHareket>& hareketler) {
    std::vector<Aciklama> liste;
    std::map<std::string, std::size_t, std::less<>> yer;
    for (const auto& h : hareketler) {
        std::string metin = db::hareket_aciklamasi(h.aciklama);
        auto [y, yeni] = yer.try_emplace(metin, liste.size());
        if (yeni) liste.push_back({std::move(metin), {}});
        liste[y->second].hareketler.emplace_back(h.kurus, h.giris);
    }
    return liste;
}

struct KalemAdimi {
    std::vector<std::pair<std::string, std::string>> eslesenler;
    std::vector<BaglamaBulgusu> bulgular;
};

Sonuc<KalemAdimi, std::string> kalemleri_yaz(db::Baglanti& b, std::string_view belge_id, std::string_view firma,
                                             const domain::eslesme::SozlukDizini& dizin, const domain::HesapPlani& plan,
                                             const std::vector<db::KayitliHareket>& hareketler) {
    KalemAdimi adim;
    // Thousands of descriptions against one dictionary: matched through its kept word index.
    for (const auto& a : aciklamalara_ayir(hareketler)) {
        const auto eslesme = dizin.esle(a.metin);
        auto oneri = belge_isle::kalem_hesabi_oner(b, eslesme, plan, a.metin, firma, std::nullopt);
        const bool sozlukte = eslesme.tur != 2;
        const auto kutuphane = db::kutuphane_eslesmeleri(b, domain::eslesme::kalem_normalle(a.metin));
        const bool kutuphanede = kutuphane && *kutuphane;
        if (!sozlukte && !kutuphanede && oneri.hesap == "999") {
            std::optional<Karar> ortak;
            bool oybirligi = true;
            for (const auto& [kurus, giris] : a.hareketler) {
                Karar k = karar_ver(a.metin, kurus, giris);
                if (!ortak) ortak = std::move(k);
                else if (!(*ortak == k)) {
                    oybirligi = false;
                    break;
                }
            }
            if (oybirligi && ortak) {
                if (const auto* v = std::get_if<Virman>(&*ortak)) {
                    adim.bulgular.push_back(belge_isle::bulgu_olustur(
                        "siniflandirma", v->kural, Onem::Uyari, true,
                        fmt::format("'{}' virman adayı, hesap kullanıcı kararı", a.metin)));
                } else if (const auto* h = std::get_if<HesapKarari>(&*ortak)) {
                    if (auto kod = domain::hesap::kod_ayristir(h->hesap)) {
                        const auto denetim = domain::plan::hesap_oner(plan, *kod, a.metin);
                        if (denetim.hesap) {
                            oneri = {denetim.hesap->kod, kural_kaynagi(h->kural)};
                            if (h->karar == banka::siniflandirma::Karar::OnayBekler)
                                adim.bulgular.push_back(belge_isle::bulgu_olustur(
                                    "siniflandirma", h->kural, Onem::Uyari, true,
                                    fmt::format("'{}' için kural önerisi {} onay bekliyor", a.metin, h->kural)));
                        }
                    }
                }
            }
        }
        if (oneri.hesap != "999") adim.eslesenler.emplace_back(a.metin, oneri.hesap);
        if (auto r = db::belge_kalemi_yaz(b, belge_id, a.metin, oneri.hesap, oneri.kaynak); !r)
            return hata(fmt::format("Kalem yazılamadı: {}", r.hata()));
    }
    return adim;
}

// ---- Statements and checks --------------------------------------------------------------------

void tarihleri_normalle(banka::EkstreOzeti& e) {
    for (auto& h : e.hareketler)
        if (auto t = belge::tarih_normallestir(h.tarih)) h.tarih = std::move(*t);
}

// The new statements as they are compared with stored ones, whose texts were cut on storing.
std::vector<banka::EkstreOzeti> yeni_ekstreler(const banka::Ekstre& ekstre, const std::vector<banka::EkstreOzeti>& ozetler) {
    std::vector<banka::EkstreOzeti> set = ozetler;
    if (set.empty()) {
        banka::EkstreOzeti e;
        e.hareketler = ekstre.hareketler;
        e.atlanan = ekstre.atlanan;
        set.push_back(std::move(e));
    }
    for (auto& e : set) {
        tarihleri_normalle(e);
        for (auto& h : e.hareketler) belge_isle::saklanacak_bicime_kes(h.aciklama);
    }
    return set;
}

// The statement set: earlier statements first, each with its document, then the new ones,
// each with whether its movements were stored here (false: dropped by identity).
struct EkstreSeti {
    std::vector<banka::EkstreOzeti> ekstreler;
    std::vector<std::string> onceki_belgeler;       // document of each earlier statement
    std::vector<std::vector<bool>> kayitli;         // per new statement and movement
    std::vector<std::vector<bool>> ikizli;          // per new statement and movement: has a twin stored elsewhere
};

// The firm's earlier statements with their documents; an earlier document's movements go with
// its first row when all of its rows name one and the same account.
EkstreSeti onceki_ekstreler(db::Baglanti& b, std::string_view firma, std::string_view belge_id) {
    std::vector<std::pair<std::string, banka::EkstreOzeti>> satirlar;
    for (const auto& s : db::onceki_ekstre_ozetleri(b, firma, belge_id)) satirlar.push_back(ekstre_ozeti_esle(s));
    struct Belge {
        std::size_t ilk = 0;
        bool tek_hesap = true;
    };
    std::map<std::string, Belge, std::less<>> belgeler;
    for (std::size_t i = 0; i < satirlar.size(); ++i) {
        auto [y, yeni] = belgeler.try_emplace(satirlar[i].first, Belge{i, true});
        const auto& hesap = satirlar[i].second.hesap_no;
        if (hesap.empty() || hesap != satirlar[y->second.ilk].second.hesap_no) y->second.tek_hesap = false;
    }
    for (const auto& [id, belge] : belgeler) {
        if (!belge.tek_hesap) continue;
        auto& hedef = satirlar[belge.ilk].second.hareketler;
        for (auto& h : db::ekstre_hareketleri_oku(b, id))
            hedef.push_back({std::move(h.tarih), std::move(h.aciklama), h.kurus, h.giris});
    }
    EkstreSeti set;
    set.ekstreler.reserve(satirlar.size());
    for (auto& s : satirlar) {
        set.onceki_belgeler.push_back(std::move(s.first));
        set.ekstreler.push_back(std::move(s.second));
    }
    return set;
}

// Which movements of each new statement were stored, from the file's own flags: the statements
// partition the file's movements in order. When they do not, none counts as stored.
std::vector<std::vector<bool>> kayitli_hareketler(const std::vector<banka::EkstreOzeti>& yeniler,
                                                  const std::vector<bool>& kaydedildi) {
    std::vector<std::vector<bool>> kayitli;
    std::size_t toplam = 0;
    for (const auto& e : yeniler) toplam += e.hareketler.size();
    std::size_t i = 0;
    for (const auto& e : yeniler) {
        auto& k = kayitli.emplace_back(e.hareketler.size(), false);
        if (toplam != kaydedildi.size()) continue;
        for (std::size_t j = 0; j < k.size(); ++j) k[j] = kaydedildi[i++];
    }
    return kayitli;
}

std::string iki_belgede_metni(std::string_view belge) {
    return fmt::format("aynı hareket '{}' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli", belge);
}

// The scan's findings. A movement stored here that pairs with one of an earlier statement is
// for the lookup of the same movements in other documents to judge: the pairs it makes it
// reports itself; any other is a movement of its own and only similar.
std::vector<BaglamaBulgusu> tarama_bulgulari(const EkstreSeti& set_) {
    using mk::EslesmeTuru;
    const auto& set = set_.ekstreler;
    const std::size_t onceki = set_.onceki_belgeler.size();
    const auto durum = mk::tara(set);
    std::vector<BaglamaBulgusu> bulgular;
    for (const auto& e : durum.eslesmeler) {
        if (e.ilk.ekstre < onceki && e.ikinci.ekstre < onceki) continue;
        std::string metin = "benzer hareket";
        Onem onem = Onem::Bilgi;
        bool engeller = false;
        if (e.guclu) {
            onem = Onem::Uyari;
            if (e.tur == EslesmeTuru::IkiEkstredeAyni) {
                metin = "iki ekstrede aynı hareket (kimlik ile elendi), inceleme";
                const auto& yeni = e.ilk.ekstre < onceki ? e.ikinci : e.ilk;
                const std::size_t eski = std::min(e.ilk.ekstre, e.ikinci.ekstre);
                if (eski < onceki && set_.kayitli[yeni.ekstre - onceki][yeni.sira]) {
                    if (set_.ikizli[yeni.ekstre - onceki][yeni.sira]) continue;
                    metin = "benzer hareket";
                    onem = Onem::Bilgi;
                }
            } else if (e.tur == EslesmeTuru::Virman) {
                metin = "virman adayı çifti, otomatik birleştirilmez, inceleme gerekli";
                engeller = true;
            } else {
                metin = "belirsiz virman adayı, otomatik birleştirilmez, inceleme gerekli";
                engeller = true;
            }
        }
        bulgular.push_back(belge_isle::bulgu_olustur(
            "mukerrer", e.kural, onem, engeller,
            fmt::format("{}: {} <> {}", metin, hareket_tarifi(set, e.ilk.ekstre, e.ilk.sira),
                        hareket_tarifi(set, e.ikinci.ekstre, e.ikinci.sira))));
    }
    if (durum.sinira_ulasti)
        bulgular.push_back(belge_isle::bulgu_olustur("mukerrer", "B-011", Onem::Uyari, false,
                                                     "mükerrer/virman taraması sınıra ulaştı, sonuç eksik olabilir"));
    return bulgular;
}

db::EkstreOzetSatiri ozet_satiri(const banka::EkstreOzeti& e) {
    db::EkstreOzetSatiri s;
    s.hesap_no = e.hesap_no;
    if (e.acilis) {
        s.acilis_kurus = e.acilis->kurus;
        s.acilis_tarih = e.acilis->tarih;
    }
    if (e.kapanis) {
        s.kapanis_kurus = e.kapanis->kurus;
        s.kapanis_tarih = e.kapanis->tarih;
    }
    if (e.donem) {
        s.donem_baslangic = e.donem->baslangic;
        s.donem_bitis = e.donem->bitis;
    }
    return s;
}

// Per account, in order of first appearance, the currencies other than lira the movements'
// statements name ("TR…: EUR, USD; GBP", GBP named without an account), and those whose
// currency is named but cannot be read ("TR…; 'Türk'"). The file's currency counts too.
struct YabanciParalar {
    std::vector<std::pair<std::string, std::vector<std::string>>> dovizli, okunamayan;
};

std::string hesaplariyla(const std::vector<std::pair<std::string, std::vector<std::string>>>& hesaplar) {
    std::string metin;
    for (const auto& [hesap, paralar] : hesaplar) {
        std::string parca = fmt::format("{}", fmt::join(paralar, ", "));
        if (!hesap.empty()) parca = parca.empty() ? hesap : hesap + ": " + parca;
        if (parca.empty()) continue;
        if (!metin.empty()) metin += "; ";
        metin += parca;
    }
    return metin;
}

YabanciParalar yabanci_paralar(const banka::Ekstre& e) {
    YabanciParalar y;
    using Liste = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const auto listeye = [](Liste& liste, std::string_view hesap, std::string p) {
        auto h = std::ranges::find(liste, hesap, &Liste::value_type::first);
        if (h == liste.end()) h = liste.insert(liste.end(), {std::string(hesap), {}});
        if (!p.empty() && std::ranges::find(h->second, p) == h->second.end()) h->second.push_back(std::move(p));
    };
    const auto ekle = [&](std::string_view hesap, std::string_view para, bool okunamadi, bool yoksa) {
        if (okunamadi) {
            const std::string yazilan = unicode::kirp(para);
            return listeye(y.okunamayan, hesap, yazilan.empty() ? std::string() : fmt::format("'{}'", yazilan));
        }
        std::string p = unicode::buyuk(unicode::kirp(para));
        if (p.empty() || p == "TRY" || p == "TL") return;
        if (yoksa)
            for (const auto& [_, paralar] : y.dovizli)
                if (std::ranges::find(paralar, p) != paralar.end()) return;
        listeye(y.dovizli, hesap, std::move(p));
    };
    if (e.kaynaklar.size() == e.hareketler.size())
        for (const auto& k : e.kaynaklar) ekle(k.hesap_no, k.para_birimi, k.para_okunamadi, false);
    ekle("", e.para_birimi, false, true);
    return y;
}

// ---- The same movement in other documents ---------------------------------------------------

// One movement of the document as read.
struct OkunanHareket {
    const db::KayitliHareket* hareket;  // date as posted, text as stored, account as its identity names it
    bool kaydedildi = true;             // false: dropped, its identity held by `sahip`
    std::string sahip;
};

// Whether a document has left already and can no longer be held back: a person took it past
// the statuses a reading gives, or it went out as it was (an export or a send of a "Hazır"
// document leaves its status).
bool ayrildi(std::string_view durum, bool gitti) {
    using db::BelgeDurumu;
    for (const auto d : {BelgeDurumu::Yuklendi, BelgeDurumu::Okundu, BelgeDurumu::Hazir, BelgeDurumu::KontrolGerekli})
        if (durum == db::durum_adi(d)) return gitti;
    return true;
}

// Whether this document is the one held back rather than the other: the one registered later,
// unless it has left and the other has not.
bool bu_bekler(bool oteki_once, bool bu_ayrildi, bool oteki_ayrildi) {
    return oteki_once ? !bu_ayrildi || oteki_ayrildi : oteki_ayrildi;
}

std::string tarif(const banka::EkstreHareketi& h) {
    const std::string metin = unicode::kirp(h.aciklama);
    std::string kisa;
    std::size_t i = 0;
    for (int n = 0; n < 40 && i < metin.size(); ++n) unicode::ekle(kisa, unicode::sonraki(metin, i));
    return fmt::format("{} {} {} {}", h.tarih, domain::tutar::tutar_yazi(h.kurus), h.giris ? "giriş" : "çıkış",
                       unicode::kirp(kisa));
}

std::string tarif(const db::KayitliHareket& h) { return tarif(banka::EkstreHareketi{h.tarih, h.aciklama, h.kurus, h.giris}); }

// The movements paired with those of one other document.
struct IkizBelge {
    std::string belge_id;
    bool ayrildi = false;
    bool onceki = false;
    std::size_t adet = 0;
    std::size_t ilk = 0;                 // the first pair: this document's movement ...
    const db::KayitliHareket* oteki = nullptr;  // ... and the other's
};

struct IkizDurumu {
    std::vector<bool> ikizli;   // per movement as read: stored here, and another document holds it too
    std::vector<bool> iki_kez;  // of those, the ones that hold this document back
};

// The same movement in two documents would be booked twice. Movements are paired one to one by
// account (when both name one), date, amount and direction: a movement dropped by identity
// pairs with its identity's holder first, a stored one with the earliest document left. The
// document registered later is held back by a finding naming the other, in the held
// document's "ikiz:" group for the other one; when the later document has left already and
// the earlier one has not, the earlier one is held back instead. Findings this document wrote
// on others before are replaced, and those documents' status derived again.
Sonuc<IkizDurumu, std::string> ayni_hareketleri_denetle(db::Baglanti& b, std::string_view firma,
                                                        std::string_view belge_id,
                                                        const std::vector<OkunanHareket>& okunanlar) {
    IkizDurumu durum{std::vector<bool>(okunanlar.size()), std::vector<bool>(okunanlar.size())};
    std::map<db::HareketAnahtari, std::vector<std::size_t>> gruplar;
    for (std::size_t i = 0; i < okunanlar.size(); ++i)
        if (const auto& h = *okunanlar[i].hareket; h.kurus >= 1 && !h.tarih.empty())
            gruplar[{h.tarih, h.kurus, h.giris}].push_back(i);
    std::vector<db::HareketAnahtari> anahtarlar;
    for (const auto& [a, _] : gruplar) anahtarlar.push_back(a);
    auto adaylar = db::ayni_hareketler(b, firma, belge_id, anahtarlar);
    if (!adaylar) return hata(std::move(adaylar).hata());
    // A document being read holds a reading's status; only a transfer can have taken it out.
    bool bu_ayrildi = false;
    if (std::ranges::any_of(*adaylar, [](const auto& a) { return !a.empty(); })) {
        auto gitti = db::belge_gitti_mi(b, belge_id);
        if (!gitti) return hata(std::move(gitti).hata());
        bu_ayrildi = *gitti;
    }

    // Movements stored before accounts were kept take their document's one account.
    std::map<std::string, std::string, std::less<>> belge_hesaplari;
    const auto hesap = [&](const db::AyniHareket& a) -> std::string {
        if (!a.hareket.hesap.empty()) return a.hareket.hesap;
        auto [y, yeni] = belge_hesaplari.try_emplace(a.belge_id);
        if (yeni)
            if (auto h = db::belge_tek_hesabi(b, a.belge_id)) y->second = banka::kimlik_hesabi(*h);
        return y->second;
    };
    std::vector<IkizBelge> belgeler;
    std::size_t k = 0;
    for (const auto& [_, sira] : gruplar) {
        const auto& aday = (*adaylar)[k++];
        std::vector<bool> kullanildi(aday.size());
        const auto esle = [&](const OkunanHareket& o, bool sahibinden) -> std::optional<std::size_t> {
            for (std::size_t j = 0; j < aday.size(); ++j) {
                if (kullanildi[j] || (sahibinden && aday[j].belge_id != o.sahip)) continue;
                const std::string h = hesap(aday[j]);
                if (!o.hareket->hesap.empty() && !h.empty() && o.hareket->hesap != h) continue;
                kullanildi[j] = true;
                return j;
            }
            return std::nullopt;
        };
        for (const std::size_t i : sira)
            if (!okunanlar[i].kaydedildi) (void)esle(okunanlar[i], true);
        for (const std::size_t i : sira) {
            if (!okunanlar[i].kaydedildi) continue;
            const auto j = esle(okunanlar[i], false);
            if (!j) continue;
            const auto& a = aday[*j];
            durum.ikizli[i] = true;
            auto belge = std::ranges::find(belgeler, a.belge_id, &IkizBelge::belge_id);
            if (belge == belgeler.end())
                belge = belgeler.insert(belgeler.end(),
                                        {a.belge_id, ayrildi(a.durum, a.gitti), a.onceki, 0, i, &a.hareket});
            ++belge->adet;
            durum.iki_kez[i] = bu_bekler(a.onceki, bu_ayrildi, belge->ayrildi);
        }
    }

    const std::string bu_ad = db::belge_adi(b, belge_id);
    const auto bulgu = [&](const IkizBelge& o, std::string_view ad, bool bu_once) {
        const std::string bu = tarif(*okunanlar[o.ilk].hareket), oteki = tarif(*o.oteki);
        std::string metin = o.adet == 1 ? fmt::format("{}: {} <> {}", iki_belgede_metni(ad), bu_once ? bu : oteki,
                                                      bu_once ? oteki : bu)
                                        : fmt::format("{} hareket: {}", o.adet, iki_belgede_metni(ad));
        return std::vector<BaglamaBulgusu>{
            belge_isle::bulgu_olustur("mukerrer", "B-045", Onem::Uyari, true, std::move(metin))};
    };
    const auto grup = [](std::string_view id) { return std::string(db::kIkizBulguOneki) + std::string(id); };

    if (auto r = db::ikiz_bulgularini_sil(b, belge_id); !r) return hata(std::move(r).hata());
    auto onceki_yazilanlar = db::ikiz_bulgusu_olanlar(b, belge_id);
    if (!onceki_yazilanlar) return hata(std::move(onceki_yazilanlar).hata());
    std::vector<std::string> yenilenecek = std::move(onceki_yazilanlar).deger();
    for (const auto& id : yenilenecek)
        if (auto r = db::bulgulari_yaz(b, id, grup(belge_id), {}); !r) return hata(std::move(r).hata());
    for (const auto& o : belgeler) {
        const bool bu_sonra = bu_bekler(o.onceki, bu_ayrildi, o.ayrildi);
        auto r = bu_sonra
                     ? db::bulgulari_yaz(b, belge_id, grup(o.belge_id), bulgu(o, db::belge_adi(b, o.belge_id), !o.onceki))
                     : db::bulgulari_yaz(b, o.belge_id, grup(belge_id), bulgu(o, bu_ad, true));
        if (!r) return hata(std::move(r).hata());
        if (!bu_sonra && std::ranges::find(yenilenecek, o.belge_id) == yenilenecek.end()) yenilenecek.push_back(o.belge_id);
    }
    for (const auto& id : yenilenecek)
        if (auto r = db::ekstre_durumunu_yenile(b, id, ajan::hazir_engeli); !r) return hata(std::move(r).hata());
    return durum;
}

}  // namespace

std::string hareket_tarifi(const std::vector<banka::EkstreOzeti>& set, std::size_t ekstre, std::size_t sira) {
    if (ekstre >= set.size() || sira >= set[ekstre].hareketler.size()) return "hareket";
    return tarif(set[ekstre].hareketler[sira]);
}

BaglamaBulgusu mutabakat_bulgusu(const banka::mutabakat::MutabakatBulgusu& m) {
    const auto onem = static_cast<Onem>(m.onem > 2 ? 2 : m.onem);
    // Rows the reader refused are movements the statement lost: it is not ready without them.
    const bool engeller = onem == Onem::Yuksek || m.tur == banka::mutabakat::BulguTuru::AtlananSatir;
    return belge_isle::bulgu_olustur("mutabakat", m.kural, onem, engeller, m.mesaj);
}

std::pair<std::string, banka::EkstreOzeti> ekstre_ozeti_esle(const db::EkstreOzetSatiri& s) {
    banka::EkstreOzeti e;
    e.hesap_no = s.hesap_no;
    if (s.acilis_kurus) e.acilis = banka::Bakiye{s.acilis_tarih, *s.acilis_kurus};
    if (s.kapanis_kurus) e.kapanis = banka::Bakiye{s.kapanis_tarih, *s.kapanis_kurus};
    if (s.donem_baslangic && s.donem_bitis) e.donem = banka::Donem{*s.donem_baslangic, *s.donem_bitis};
    return {s.belge_id, std::move(e)};
}

IslemeSonucu banka_ekstresi_bagla(db::Baglanti& b, std::string_view belge_id, const std::filesystem::path& yol,
                                  const banka::Ekstre& ekstre,
                                  const std::optional<std::vector<banka::HareketKimligi>>& kimlikler,
                                  const std::vector<banka::EkstreOzeti>& ozetler) {
    // 1. Context.
    const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
    const domain::HesapPlani plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    auto sozluk = db::dizinli_sozluk_al(b);
    if (!sozluk) return basarisiz(fmt::format("Sözlük okunamadı: {}", sozluk.hata()));

    // 2. Working movements, each with the account its identity names.
    std::vector<db::KayitliHareket> hareketler;
    hareketler.reserve(ekstre.hareketler.size());
    std::size_t kesilen = 0;
    auto hesaplar = banka::kimlik_hesaplari(ekstre);
    for (std::size_t i = 0; i < ekstre.hareketler.size(); ++i) {
        const auto& h = ekstre.hareketler[i];
        hareketler.push_back({0, belge_isle::tarih_duzelt(h.tarih), h.aciklama, h.kurus, h.giris, std::move(hesaplar[i])});
        if (belge_isle::saklanacak_bicime_kes(hareketler.back().aciklama)) ++kesilen;
    }
    auto okuma = belge_isle::kesme_bulgulari(kesilen, "hareketin açıklaması");
    // Entries the bank has not booked yet are no lost rows: they come with a later statement.
    if (ekstre.bekleyen > 0)
        okuma.push_back(belge_isle::bulgu_olustur(
            "okuma", "", Onem::Bilgi, false,
            ekstre.bekleyen == 1 ? std::string("bekleyen hareket, fişe girmez")
                                 : fmt::format("{} bekleyen hareket, fişe girmez", ekstre.bekleyen)));

    // 3./4. Storage.
    std::size_t atlanan = 0;
    domain::Kurus toplam = 0;
    std::vector<bool> kaydedildi(hareketler.size(), true);
    std::vector<std::string> sahipler(hareketler.size());
    if (kimlikler) {
        if (auto r = db::belge_kalemlerini_sil(b, belge_id); !r)
            return basarisiz(fmt::format("Kalemler temizlenemedi: {}", r.hata()));
        // Movements stored under the key of the whole file's account list are found by it too.
        auto kayit = db::kimlikli_hareketleri_kaydet(b, firma, belge_id, hareketler, *kimlikler,
                                                     banka::dosya_hesapli_kimlikler(ekstre), ekstre.tablo);
        if (!kayit) return basarisiz(fmt::format("Hareketler kaydedilemedi: {}", kayit.hata()));
        atlanan = kayit->atlanan;
        kaydedildi = std::move(kayit->kaydedildi);
        sahipler = std::move(kayit->baska_belgede);
    } else {
        if (auto r = db::hareketleri_kaydet(b, belge_id, hareketler); !r)
            return basarisiz(fmt::format("Hareketler kaydedilemedi: {}", r.hata()));
    }
    // The same movements in other documents, across formats. The pointers are into
    // `hareketler` as read, and used up before it is read back from the store below.
    std::vector<OkunanHareket> okunanlar;
    okunanlar.reserve(hareketler.size());
    for (std::size_t i = 0; i < hareketler.size(); ++i)
        okunanlar.push_back({&hareketler[i], kaydedildi[i], sahipler[i]});
    auto ikizler = ayni_hareketleri_denetle(b, firma, belge_id, okunanlar);
    if (!ikizler) return basarisiz(fmt::format("Banka kontrolleri kaydedilemedi: {}", ikizler.hata()));
    if (kimlikler) {
        if (atlanan == hareketler.size())
            return {fmt::format("Mükerrer ekstre: {} hareketin tümü daha önce alınmış, yeni hareket yok", atlanan),
                    {},
                    BelgeDurumu::Mukerrer};
        hareketler = db::ekstre_hareketleri_oku(b, belge_id);
        for (const auto& h : hareketler) toplam = domain::tutar::doygun_topla(toplam, h.kurus);
    } else {
        toplam = domain::tutar::doygun_topla(ekstre.giris_toplami, ekstre.cikis_toplami);
    }

    // 5./6. Items; a statement in a foreign currency, or in one that cannot be read, gets none,
    // only the finding that holds it.
    const auto paralar = yabanci_paralar(ekstre);
    const bool doviz = !paralar.dovizli.empty() || !paralar.okunamayan.empty();
    KalemAdimi kalemler;
    std::vector<BaglamaBulgusu> doviz_bulgusu;
    if (!paralar.dovizli.empty())
        doviz_bulgusu.push_back(belge_isle::bulgu_olustur(
            db::kDovizBulguGrubu, "", Onem::Yuksek, true,
            fmt::format("dövizli ekstre ({}): hareketler TL karşılığı olmadan kaydedilmez",
                        hesaplariyla(paralar.dovizli))));
    if (!paralar.okunamayan.empty()) {
        const std::string neler = hesaplariyla(paralar.okunamayan);
        doviz_bulgusu.push_back(belge_isle::bulgu_olustur(
            db::kDovizBulguGrubu, "", Onem::Yuksek, true,
            fmt::format("ekstrenin para birimi okunamadı{}: hareketler TL olduğu bilinmeden kaydedilmez",
                        neler.empty() ? std::string() : fmt::format(" ({})", neler))));
    }
    if (doviz) {
        if (auto r = db::belge_kalemlerini_sil(b, belge_id); !r)
            return basarisiz(fmt::format("Kalemler temizlenemedi: {}", r.hata()));
    } else {
        auto k = kalemleri_yaz(b, belge_id, firma, (*sozluk)->dizin, plan, hareketler);
        if (!k) return basarisiz(std::move(k).hata());
        kalemler = std::move(k).deger();
    }
    for (const auto& [grup, liste] : {std::pair{std::string_view("siniflandirma"), &kalemler.bulgular},
                                      std::pair{db::kDovizBulguGrubu, &doviz_bulgusu},
                                      std::pair{std::string_view("okuma"), &okuma}})
        if (auto r = db::bulgulari_yaz(b, belge_id, grup, *liste); !r)
            return basarisiz(fmt::format("Banka kontrolleri kaydedilemedi: {}", r.hata()));

    // 7./8. Statements and checks.
    const auto yeniler = yeni_ekstreler(ekstre, ozetler);
    EkstreSeti set = onceki_ekstreler(b, firma, belge_id);
    const std::size_t onceki = set.ekstreler.size();
    set.ekstreler.insert(set.ekstreler.end(), yeniler.begin(), yeniler.end());
    set.kayitli = kayitli_hareketler(yeniler, kaydedildi);
    set.ikizli = kayitli_hareketler(yeniler, ikizler->ikizli);
    // A statement that kept a movement another document holds did not take the same movements once.
    std::vector<bool> iki_kez(onceki, false);
    for (const auto& e : kayitli_hareketler(yeniler, ikizler->iki_kez))
        iki_kez.push_back(std::ranges::find(e, true) != e.end());
    std::vector<BaglamaBulgusu> mutabakat;
    for (const auto& m : banka::mutabakat::mutabakat_denetle(set.ekstreler, onceki, iki_kez))
        mutabakat.push_back(mutabakat_bulgusu(m));
    auto mukerrer = tarama_bulgulari(set);

    // 9. Findings and summary rows.
    std::vector<db::EkstreOzetSatiri> satirlar;
    for (const auto& e : yeniler) satirlar.push_back(ozet_satiri(e));
    if (auto r = db::bulgulari_yaz(b, belge_id, "mutabakat", mutabakat); !r)
        return basarisiz(fmt::format("Banka kontrolleri kaydedilemedi: {}", r.hata()));
    if (auto r = db::bulgulari_yaz(b, belge_id, "mukerrer", mukerrer); !r)
        return basarisiz(fmt::format("Banka kontrolleri kaydedilemedi: {}", r.hata()));
    if (auto r = db::ekstre_ozetlerini_yaz(b, belge_id, firma, satirlar); !r)
        return basarisiz(fmt::format("Banka kontrolleri kaydedilemedi: {}", r.hata()));

    // 10. Totals: none in lira for a foreign currency.
    if (!doviz)
        if (auto r = db::belge_tutari_yaz(b, belge_id, toplam, 0, toplam, hareketler.empty() ? "" : hareketler.front().tarih,
                                          "Banka ekstresi");
            !r)
            return basarisiz(fmt::format("Tutar yazılamadı: {}", r.hata()));

    // 11./12. Status and summary line.
    const auto durum = db::ekstre_durumunu_hesapla(b, belge_id);
    std::string atlanan_metni = atlanan > 0 ? fmt::format(" · {} hareket daha önce alınmış, atlandı", atlanan) : "";
    return {fmt::format("{} · {} hareket · giriş {} · çıkış {} · {}{}", belge_isle::dosya_adi(yol),
                        ekstre.hareketler.size(), domain::tutar::tutar_yazi(ekstre.giris_toplami),
                        domain::tutar::tutar_yazi(ekstre.cikis_toplami), durum.ozet, atlanan_metni),
            std::move(kalemler.eslesenler),
            durum.durum == "Hazır" ? BelgeDurumu::Hazir : BelgeDurumu::KontrolGerekli};
}

}  // namespace tolva::baglama_banka
