#include "belge_isle/tarama.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "cerceve/ajan_adi.hpp"
#include "cerceve/havuz.hpp"
#include "cerceve/kayit.hpp"
#include "db/belge.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace fs = std::filesystem;

namespace {


// Documents some reader of this process is reading right now: two readers never work on one
// document at the same time.
class Okunanlar {
public:
    bool dene(const std::string& id) {
        std::lock_guard<std::mutex> l(m_);
        return ids_.insert(id).second;
    }
    void bekleyerek_al(const std::string& id) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return !ids_.contains(id); });
        ids_.insert(id);
    }
    void birak(const std::string& id) {
        {
            std::lock_guard<std::mutex> l(m_);
            ids_.erase(id);
        }
        cv_.notify_all();
    }
    bool var_mi(const std::string& id) {
        std::lock_guard<std::mutex> l(m_);
        return ids_.contains(id);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::set<std::string> ids_;
};

Okunanlar& okunanlar() {
    static Okunanlar o;
    return o;
}

// Documents in a background reader's list that it has not taken yet; one document may be in
// several lists.
class Siradakiler {
public:
    void ekle(const std::vector<OkunacakBelge>& liste) {
        std::lock_guard<std::mutex> l(m_);
        for (const auto& o : liste) ids_.insert(o.belge_id);
    }
    void cikar(const std::string& id) {
        std::lock_guard<std::mutex> l(m_);
        if (auto it = ids_.find(id); it != ids_.end()) ids_.erase(it);
    }
    bool var_mi(const std::string& id) {
        std::lock_guard<std::mutex> l(m_);
        return ids_.contains(id);
    }

private:
    std::mutex m_;
    std::multiset<std::string> ids_;
};

Siradakiler& siradakiler() {
    static Siradakiler s;
    return s;
}

class Sahiplik {
public:
    explicit Sahiplik(std::string id) : id_(std::move(id)) {}
    ~Sahiplik() { okunanlar().birak(id_); }
    Sahiplik(const Sahiplik&) = delete;
    Sahiplik& operator=(const Sahiplik&) = delete;

private:
    std::string id_;
};

// States that only the approval flow leaves; reading such a document again would overwrite
// what was approved.
bool onay_durumu_mu(std::string_view durum) {
    using db::BelgeDurumu;
    for (auto d : {BelgeDurumu::Onaylandi, BelgeDurumu::Reddedildi, BelgeDurumu::Aktarildi})
        if (durum == db::durum_adi(d)) return true;
    return false;
}

// Whether the document is still there and may be read now (a status that cannot be read does
// not stop the reading: the pipeline reports its own store errors).
bool okunabilir(db::Baglanti& b, const std::string& id) {
    auto durum = db::belge_durum_metni(b, id);
    if (!durum) return true;
    return *durum && !onay_durumu_mu(**durum);
}

void beklenmeyen_hata(const OkunacakBelge& o, const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& h) {
        olay().error("belge okunurken beklenmeyen hata belge={} hata={}", o.belge_id, h.what());
    } catch (...) {
        olay().error("belge okunurken beklenmeyen hata belge={}", o.belge_id);
    }
}

void belge_oku(db::Baglanti& b, const OkunacakBelge& o) {
    try {
        (void)belge_isle::belgeyi_isle(b, o.belge_id, o.dosya);
    } catch (...) {
        beklenmeyen_hata(o, std::current_exception());
    }
}

// A reading job's own connection; when it cannot be opened, the job's documents leave the
// queue and its count, and the failure is logged.
std::optional<db::Baglanti> okuyucu_baglan(const fs::path& db_yolu, const std::vector<OkunacakBelge>& liste,
                                           const Sayac& sayac, std::uint64_t eklenen, std::string_view acilamadi) {
    auto b = db::baglan(db_yolu);
    if (b) return std::move(b).deger();
    olay().error("{} hata={}", acilamadi, b.hata());
    for (const auto& o : liste) siradakiler().cikar(o.belge_id);
    sayac->fetch_sub(eklenen);
    return std::nullopt;
}

// The re-read job: one commit per document, in order.
void yeniden_okuma(const fs::path& db_yolu, const std::vector<OkunacakBelge>& liste, const Sayac& sayac,
                   std::uint64_t eklenen) {
    auto b = okuyucu_baglan(db_yolu, liste, sayac, eklenen, "yeniden okuma veritabanını açamadı");
    if (!b) return;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        const auto& o = liste[i];
        const bool alindi = okumaya_al(o.belge_id);
        siradakiler().cikar(o.belge_id);  // now being read, or read by another reader
        if (alindi) {
            Sahiplik sahip(o.belge_id);
            if (okunabilir(*b, o.belge_id)) belge_oku(*b, o);
        }
        if (i + 1 < liste.size()) sayac->fetch_sub(1);
    }
    db::gunluk_ekle(*b, "yeniden-okuma", "yeniden okuma bitti");
    // The last one only now: nothing in progress means the closing log row is written too.
    if (!liste.empty()) sayac->fetch_sub(1);
}

// Documents the writer stores before it wakes the waiting workers again; less than the window.
constexpr std::size_t kPencereAdimi = 16;

// One document of the scan reader: what a preparing worker made of its file (or the fault it
// hit), kept until the group that stored it is committed.
struct Hazirlanan {
    std::optional<belge_isle::OkumaKaydi> kaydet;
    std::exception_ptr ariza;
    bool hazir = false;
};

// The scan reader. Workers prepare the documents (file, parsing, OCR) ahead of the writer, in
// a window of bounded width; the writer stores them in list order on its own connection, each
// in a savepoint of a group transaction that is committed every kTopluYazimBelgesi documents
// or kTopluYazimSuresi, and whenever the next document is not prepared by then. A document
// being stored stays taken from other readers until its group is committed.
class TaramaOkumasi {
public:
    TaramaOkumasi(db::Baglanti& b, const std::vector<OkunacakBelge>& liste, const Sayac& sayac, std::size_t isci)
        : b_(b), liste_(liste), sayac_(sayac), hazirlanan_(liste.size()),
          pencere_(std::max<std::size_t>(1, isci) * 4 + kTopluYazimBelgesi + kPencereAdimi) {
        const std::size_t n = std::min(std::max<std::size_t>(1, isci), liste.size());
        try {
            for (std::size_t i = 0; i < n; ++i) iscilar_.emplace_back([this] { hazirla(); });
        } catch (...) {
            // The workers already started must not wait for a window that never moves.
            durdur();
            throw;
        }
    }
    ~TaramaOkumasi() { durdur(); }

    // Stores every document; the count of the last one is left to the caller.
    void yaz() {
        for (std::size_t i = 0; i < liste_.size(); ++i) {
            bekle(i);
            yaz_bir(i);
            ++bekleyen_;
            {
                std::lock_guard l(m_);
                yazilan_ = i + 1;
            }
            // The window moves on in steps: fewer wake-ups than one per document.
            if ((i + 1) % kPencereAdimi == 0) isci_cv_.notify_all();
            if (!grup_ || kaydedilen_.size() >= kTopluYazimBelgesi || Saat::now() >= grup_basi_ + kTopluYazimSuresi)
                grubu_kapat();
        }
        grubu_kapat();
    }

private:
    using Saat = std::chrono::steady_clock;

    void durdur() {
        {
            std::lock_guard l(m_);
            bitti_ = true;
        }
        isci_cv_.notify_all();
    }

    void hazirla() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock l(m_);
                isci_cv_.wait(l, [&] { return bitti_ || siradaki_ >= liste_.size() || siradaki_ < yazilan_ + pencere_; });
                if (bitti_ || siradaki_ >= liste_.size()) return;
                i = siradaki_++;
            }
            Hazirlanan h;
            try {
                h.kaydet = belge_isle::belgeyi_hazirla(liste_[i].dosya);
            } catch (...) {
                h.ariza = std::current_exception();
            }
            h.hazir = true;
            bool beklenen = false;
            {
                std::lock_guard l(m_);
                hazirlanan_[i] = std::move(h);
                beklenen = i == bekledigi_;
            }
            if (beklenen) yazici_cv_.notify_one();
        }
    }

    // Waits for document i; an open group is committed rather than held while waiting.
    void bekle(std::size_t i) {
        std::unique_lock l(m_);
        auto hazir = [&] { return hazirlanan_[i].hazir; };
        if (hazir()) return;
        bekledigi_ = i;
        if (grup_ && !yazici_cv_.wait_until(l, grup_basi_ + kTopluYazimSuresi, hazir)) {
            l.unlock();
            grubu_kapat();
            l.lock();
        }
        yazici_cv_.wait(l, hazir);
        bekledigi_ = SIZE_MAX;
    }

    void yaz_bir(std::size_t i) {
        const OkunacakBelge& o = liste_[i];
        // A document twice in the list is read twice, the second time after the first is stored.
        if (std::find(sahipler_.begin(), sahipler_.end(), o.belge_id) != sahipler_.end()) grubu_kapat();
        const bool alindi = okumaya_al(o.belge_id);
        siradakiler().cikar(o.belge_id);  // now being read, or read by another reader
        // A document not stored here gives back what was prepared for it at once.
        if (!alindi) return hazirlanan_[i].kaydet.reset();
        sahipler_.push_back(o.belge_id);
        if (!grup_) grubu_ac();
        if (!okunabilir(b_, o.belge_id)) return hazirlanan_[i].kaydet.reset();
        kaydedilen_.push_back(i);
        kaydet(i);
    }

    void kaydet(std::size_t i) {
        const OkunacakBelge& o = liste_[i];
        Hazirlanan& h = hazirlanan_[i];
        if (h.ariza) return beklenmeyen_hata(o, h.ariza);
        try {
            (void)belge_isle::hazirlanani_kaydet(b_, o.belge_id, o.dosya, *h.kaydet);
        } catch (...) {
            beklenmeyen_hata(o, std::current_exception());
        }
    }

    // A group that cannot be started (the store stayed busy) leaves the document to a
    // transaction of its own, as a reading outside the scan.
    void grubu_ac() {
        auto g = db::Islem::baslat(b_);
        if (!g) return;
        grup_.emplace(std::move(g).deger());
        grup_basi_ = Saat::now();
    }

    void grubu_kapat() {
        if (grup_) {
            auto s = grup_->bitir();
            grup_.reset();
            if (!s) {
                // Nothing of the group is kept: each document is stored again on its own.
                olay().error("tarama okuması toplu kaydı yazamadı hata={}; belgeler tek tek yazılıyor", s.hata());
                for (std::size_t i : kaydedilen_)
                    if (okunabilir(b_, liste_[i].belge_id)) kaydet(i);
            }
        }
        for (std::size_t i : kaydedilen_) hazirlanan_[i].kaydet.reset();
        kaydedilen_.clear();
        for (const auto& id : sahipler_) okumadan_birak(id);
        sahipler_.clear();
        // The list's last document is counted by the caller, after its closing log row.
        const std::uint64_t sayilacak = yazilan_ == liste_.size() && bekleyen_ > 0 ? bekleyen_ - 1 : bekleyen_;
        sayac_->fetch_sub(sayilacak);
        bekleyen_ -= sayilacak;
    }

    db::Baglanti& b_;
    const std::vector<OkunacakBelge>& liste_;
    const Sayac& sayac_;

    std::mutex m_;
    std::condition_variable isci_cv_;    // a place in the window opened
    std::condition_variable yazici_cv_;  // the document the writer waits for is prepared
    std::vector<Hazirlanan> hazirlanan_;
    std::size_t bekledigi_ = SIZE_MAX;  // the document the writer waits for
    std::size_t siradaki_ = 0;  // next document for a worker
    std::size_t yazilan_ = 0;   // documents the writer is done with
    const std::size_t pencere_;
    bool bitti_ = false;

    std::optional<db::Islem> grup_;
    Saat::time_point grup_basi_;
    std::vector<std::size_t> kaydedilen_;  // documents stored since the last commit
    std::vector<std::string> sahipler_;   // documents taken until the group is committed
    std::uint64_t bekleyen_ = 0;          // documents done but not yet counted
    std::vector<std::jthread> iscilar_;   // last: joined first on destruction
};

}  // namespace

bool okumaya_al(const std::string& belge_id) { return okunanlar().dene(belge_id); }
void okumadan_birak(const std::string& belge_id) { okunanlar().birak(belge_id); }

namespace {

void gorevi_baslat(void (*gorev)(const fs::path&, std::vector<OkunacakBelge>, Sayac, std::uint64_t),
                   const fs::path& db_yolu, std::vector<OkunacakBelge> liste, const Sayac& sayac) {
    const std::uint64_t n = liste.size();
    sayac->fetch_add(n);
    siradakiler().ekle(liste);
    engelleyen_havuz().gonder(
        [gorev, db_yolu, liste = std::move(liste), sayac, n]() mutable { gorev(db_yolu, std::move(liste), sayac, n); });
}

bool ag_yolu_mu(std::string_view klasor) {
    return klasor.starts_with("\\") || klasor.starts_with("//");
}

// A file's digest; none when its bytes cannot be read (such a file is not registered).
std::optional<std::string> ozet_al(const fs::path& yol) {
    auto ozet = db::dosya_sha256(yol);
    if (!ozet) return std::nullopt;
    return std::move(ozet).deger();
}

struct DosyaOzeti {
    std::optional<std::string> ozet;
    std::string tur;  // as registered: a statement saved as .xml is "Ekstre"
};

// Digest and kind of each file, read on several threads.
std::vector<DosyaOzeti> ozetleri_al(std::span<const fs::path> dosyalar) {
    std::vector<DosyaOzeti> ozetler(dosyalar.size());
    std::atomic<std::size_t> siradaki{0};
    auto calis = [&] {
        for (std::size_t i; (i = siradaki.fetch_add(1)) < dosyalar.size();) {
            auto& o = ozetler[i];
            o.ozet = ozet_al(dosyalar[i]);
            if (!o.ozet) continue;
            o.tur = belge_isle::belge_turu_bul(dosyalar[i]).value_or(std::string());
            if (o.tur == "e-Fatura" && belge_isle::camt_mi(dosyalar[i])) o.tur = "Ekstre";
        }
    };
    {
        std::vector<std::jthread> yardimcilar;
        for (std::size_t i = 1; i < std::min(hazirlayici_sayisi(), dosyalar.size()); ++i) yardimcilar.emplace_back(calis);
        calis();
    }
    return ozetler;
}

Yanit hata_cevabi(const TaramaHatasi& h) { return hata_yaniti(h.http_durumu(), h.metin()); }

}  // namespace

std::string TaramaHatasi::metin() const {
    switch (tur) {
        case Tur::AgYolu: return "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1";
        case Tur::KlasorYok: return "klasör bulunamadı";
        case Tur::GecersizDurum: return "geçersiz durum listesi";
        case Tur::FirmaGecersiz:
        case Tur::FirmaYok: return db::FirmaKoduHatasi{tur == Tur::FirmaYok ? db::FirmaKoduHatasi::Tur::Yok
                                                                            : db::FirmaKoduHatasi::Tur::Gecersiz,
                                                       ayrinti}
                                       .metin();
        case Tur::Kilit: return "kilit";
        case Tur::FirmaKilidi:
        case Tur::Kayit: return ayrinti;
    }
    return ayrinti;
}

int TaramaHatasi::http_durumu() const {
    switch (tur) {
        case Tur::AgYolu:
        case Tur::KlasorYok:
        case Tur::GecersizDurum:
        case Tur::FirmaGecersiz: return 400;
        case Tur::FirmaYok: return 404;
        case Tur::FirmaKilidi: return 409;
        case Tur::Kilit:
        case Tur::Kayit: return 500;
    }
    return 500;
}

std::vector<fs::path> desteklenen_dosyalari_topla(const fs::path& klasor, int derinlik) {
    std::vector<fs::path> dosyalar;
    std::error_code ec;
    if (derinlik <= 0 || !fs::is_directory(klasor, ec)) return dosyalar;
    fs::directory_iterator it(klasor, ec);
    if (ec) return dosyalar;
    for (const fs::directory_iterator son; it != son; it.increment(ec)) {
        if (ec) break;
        const fs::path yol = it->path();
        std::error_code tur_ec;
        if (fs::is_directory(yol, tur_ec)) {
            auto alt = desteklenen_dosyalari_topla(yol, derinlik - 1);
            dosyalar.insert(dosyalar.end(), std::make_move_iterator(alt.begin()), std::make_move_iterator(alt.end()));
        } else if (belge_isle::belge_turu_bul(yol)) {
            dosyalar.push_back(yol);
        }
    }
    std::sort(dosyalar.begin(), dosyalar.end());
    return dosyalar;
}

std::size_t hazirlayici_sayisi() {
    const std::size_t cekirdek = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cekirdek > 1 ? cekirdek - 1 : 1, 1, kEnCokHazirlayici);
}

void tarama_okumasi(const fs::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac, std::uint64_t eklenen,
                    std::size_t hazirlayici) {
    auto b = okuyucu_baglan(db_yolu, liste, sayac, eklenen, "arka plan okuyucusu veritabanını açamadı");
    if (!b) return;
    // The pages every document reads (indexes, the dictionary, charts) stay in the connection.
    (void)b->calistir("pragma cache_size = -32768");
    TaramaOkumasi(*b, liste, sayac, hazirlayici).yaz();
    db::gunluk_ekle(*b, "tarama", "arka plan okuması bitti");
    // The last one only now: nothing in progress means the closing log row is written too.
    if (!liste.empty()) sayac->fetch_sub(1);
}

void arka_plan_okuma_gorevi(const fs::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                            std::uint64_t eklenen) {
    tarama_okumasi(db_yolu, std::move(liste), std::move(sayac), eklenen, hazirlayici_sayisi());
}

void yeniden_okuma_gorevi(const fs::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                          std::uint64_t eklenen) {
    yeniden_okuma(db_yolu, liste, sayac, eklenen);
}

Sonuc<belge_isle::IslemeSonucu, std::string> yukleme_okuma_gorevi(const fs::path& db_yolu, std::string_view belge_id,
                                                                  const fs::path& dosya) {
    auto b = db::baglan(db_yolu);
    if (!b) return hata(std::move(b).hata());
    const std::string id(belge_id);
    okunanlar().bekleyerek_al(id);
    Sahiplik sahip(id);
    return belge_isle::belgeyi_isle(*b, id, dosya);
}

Sonuc<TaramaSonucu, TaramaHatasi> klasoru_tara(AjanDurumu& durum, std::string_view klasor_metni,
                                               const std::optional<std::string>& firma_metni) {
    using T = TaramaHatasi::Tur;
    const std::string girilen = unicode::kirp(klasor_metni);
    if (ag_yolu_mu(girilen) && ortam::oku("TOLVA_UNC_IZIN") != "1") return hata(TaramaHatasi{T::AgYolu, {}});
    // The system sees a path only up to a NUL, so such a text names another folder.
    if (girilen.empty() || girilen.find('\0') != std::string::npos) return hata(TaramaHatasi{T::KlasorYok, {}});
    std::error_code ec;
    // Absolute (lexically normal, links kept), so stored paths outlive the working folder.
    std::string klasor = fs::absolute(girilen, ec).lexically_normal().string();
    if (ec) return hata(TaramaHatasi{T::KlasorYok, {}});
    while (klasor.size() > 1 && klasor.back() == '/') klasor.pop_back();
    if (!fs::is_directory(klasor, ec)) return hata(TaramaHatasi{T::KlasorYok, {}});

    const auto dosyalar = desteklenen_dosyalari_topla(klasor, kTaramaDerinligi);
    TaramaSonucu sonuc;
    sonuc.toplam = dosyalar.size();
    std::string firma;
    if (firma_metni && !unicode::kirp(*firma_metni).empty()) {
        auto b = durum.db->kilitle();
        if (!b) return hata(TaramaHatasi{T::Kilit, {}});
        // No document is filed under a firm nobody sees ("DENİZ" for the firm "DENIZ").
        auto kod = db::bilinen_firma_kodu(**b, *firma_metni);
        if (!kod) {
            using K = db::FirmaKoduHatasi::Tur;
            switch (kod.hata().tur) {
                case K::Gecersiz: return hata(TaramaHatasi{T::FirmaGecersiz, {}});
                case K::Yok: return hata(TaramaHatasi{T::FirmaYok, kod.hata().ayrinti});
                case K::Depo: return hata(TaramaHatasi{T::Kayit, kod.hata().ayrinti});
            }
        }
        firma = std::move(kod).deger();
        if (auto k = db::firma_kilitle(**b, firma, ajan_adi(), kTaramaKilitDakikasi); !k)
            return hata(TaramaHatasi{T::FirmaKilidi, k.hata()});
    }

    std::vector<OkunacakBelge> okunacak;
    for (std::size_t bas = 0; bas < dosyalar.size(); bas += kTaramaPartisi) {
        const std::size_t son = std::min(dosyalar.size(), bas + kTaramaPartisi);
        // Files are read and hashed without the store lock; only registering takes it.
        const auto ozetler = ozetleri_al(std::span(dosyalar).subspan(bas, son - bas));
        auto b = durum.db->kilitle();
        if (!b) return hata(TaramaHatasi{T::Kilit, {}});
        if (auto s = db::islem_baslat(**b); !s) return hata(TaramaHatasi{T::Kayit, s.hata()});
        for (std::size_t i = bas; i < son; ++i) {
            const auto& [ozet, tur] = ozetler[i - bas];
            if (!ozet) {
                ++sonuc.ayni;
                continue;
            }
            const fs::path& yol = dosyalar[i];
            auto id = db::belge_ekle(**b, yol, tur, *ozet);
            if (!id || !*id) {
                ++sonuc.ayni;
                continue;
            }
            ++sonuc.yeni;
            if (!firma.empty()) (void)db::belge_firmasi_yaz(**b, **id, firma);
            okunacak.push_back({**id, yol});
        }
        if (auto s = db::islem_bitir(**b); !s) {
            db::islem_geri_al(**b);
            return hata(TaramaHatasi{T::Kayit, s.hata()});
        }
    }
    sonuc.islenecek = okunacak.size();

    if (auto b = durum.db->kilitle())
        db::gunluk_ekle(**b, "tarama",
                        fmt::format("{} yeni, {} aynı, {} kuyruğa alındı", sonuc.yeni, sonuc.ayni, sonuc.yeni));
    if (!okunacak.empty()) gorevi_baslat(&arka_plan_okuma_gorevi, durum.db_yolu, std::move(okunacak), durum.isleniyor);
    {
        auto k = durum.klasor->kilitle();
        if (!k) return hata(TaramaHatasi{T::Kilit, {}});
        **k = fs::path(klasor);
    }
    if (auto b = durum.db->kilitle()) (void)db::ayar_yaz(**b, "klasor", klasor);
    return sonuc;
}

Sonuc<YenidenIsleSonucu, TaramaHatasi> yeniden_isle(AjanDurumu& durum,
                                                    const std::optional<std::vector<std::string>>& durumlar_girdi,
                                                    const std::optional<std::string>& firma_girdi,
                                                    bool siradakileri_atla) {
    using T = TaramaHatasi::Tur;
    using db::BelgeDurumu;
    const std::vector<std::string> durumlar =
        durumlar_girdi.value_or(std::vector<std::string>{db::durum_adi(BelgeDurumu::KontrolGerekli)});
    if (durumlar.empty()) return hata(TaramaHatasi{T::GecersizDurum, {}});
    for (const auto& d : durumlar) {
        const auto kod = db::durum_coz(d);
        if (!kod || (*kod != BelgeDurumu::KontrolGerekli && *kod != BelgeDurumu::Okundu &&
                     *kod != BelgeDurumu::Yuklendi && *kod != BelgeDurumu::Hazir))
            return hata(TaramaHatasi{T::GecersizDurum, {}});
    }

    std::vector<db::YenidenOkunacak> satirlar;
    {
        auto b = durum.db->kilitle();
        if (!b) return hata(TaramaHatasi{T::Kilit, {}});
        std::optional<std::string> firma;
        if (firma_girdi) {
            if (std::string f = db::firma_kodu_duzelt(*firma_girdi); !f.empty()) firma = std::move(f);
        }
        auto r = db::belgeleri_sirala(**b, firma);
        if (!r) return hata(TaramaHatasi{T::Kayit, std::move(r).hata()});
        satirlar = std::move(r).deger();
    }

    YenidenIsleSonucu sonuc;
    std::vector<OkunacakBelge> okunacak;
    for (auto& s : satirlar) {
        if (std::find(durumlar.begin(), durumlar.end(), s.durum) == durumlar.end()) continue;
        if (siradakileri_atla && (siradakiler().var_mi(s.id) || okunanlar().var_mi(s.id))) continue;
        std::error_code ec;
        if (fs::is_regular_file(s.dosya, ec))
            okunacak.push_back({std::move(s.id), fs::path(s.dosya)});
        else
            ++sonuc.dosyasi_yok;
    }
    sonuc.islenecek = okunacak.size();
    if (!okunacak.empty()) gorevi_baslat(&yeniden_okuma_gorevi, durum.db_yolu, std::move(okunacak), durum.isleniyor);
    return sonuc;
}

Sonuc<std::size_t, std::string> yuklenenleri_kuyruga_al(AjanDurumu& durum) {
    std::vector<OkunacakBelge> okunacak;
    {
        auto b = durum.db->kilitle();
        if (!b) return hata(std::string("kilit"));
        auto r = db::durumdaki_belgeler(**b, db::durum_adi(db::BelgeDurumu::Yuklendi));
        if (!r) return hata(std::move(r).hata());
        for (auto& s : *r) okunacak.push_back({std::move(s.id), fs::path(s.dosya)});
    }
    const std::size_t n = okunacak.size();
    if (n > 0) gorevi_baslat(&arka_plan_okuma_gorevi, durum.db_yolu, std::move(okunacak), durum.isleniyor);
    return n;
}

Yanit klasor_tara(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto klasor = json::metin_alani(*govde, "klasor");
    if (!klasor) return govde_tur_hatasi(klasor.hata());
    auto firma = json::secimli_metin(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());
    // It reads any folder this computer can: never for another computer, token or not.
    if (auto g = koruma::yalniz_yerel_denetle(istek); !g) return std::move(g).hata();

    auto r = klasoru_tara(durum, *klasor, *firma);
    if (!r) return hata_cevabi(r.hata());
    return Yanit::json(200, {{"yeni", r->yeni}, {"ayni", r->ayni}, {"toplam", r->toplam}, {"islenecek", r->islenecek}});
}

Yanit yeniden_isle_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma = json::secimli_metin(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());
    auto durumlar = json::secimli_metin_listesi(*govde, "durumlar");
    if (!durumlar) return govde_tur_hatasi(durumlar.hata());

    auto r = yeniden_isle(durum, *durumlar, *firma);
    if (!r) return hata_cevabi(r.hata());
    return Yanit::json(200, {{"islenecek", r->islenecek}, {"dosyasi_yok", r->dosyasi_yok}});
}

}  // namespace tolva::ajan
