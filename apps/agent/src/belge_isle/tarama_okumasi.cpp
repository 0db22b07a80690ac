#include "belge_isle/tarama_okumasi.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "belge_isle/isle.hpp"
#include "cerceve/kayit.hpp"
#include "db/ac.hpp"
#include "db/belge.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "muhasebe/fis_plani.hpp"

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

// A reading job's own connection, a background writer's; when it cannot be opened, the job's
// documents leave the queue and its count, and the failure is logged.
std::optional<db::Baglanti> okuyucu_baglan(const fs::path& db_yolu, const std::vector<OkunacakBelge>& liste,
                                           const Sayac& sayac, std::uint64_t eklenen, std::string_view acilamadi) {
    auto b = db::baglan(db_yolu);
    if (b) {
        // Its waits do not cut another background writer's group short.
        b->arka_plan_yazicisi();
        return std::move(b).deger();
    }
    olay().error("{} hata={}", acilamadi, b.hata());
    for (const auto& o : liste) siradakiler().cikar(o.belge_id);
    sayac->fetch_sub(eklenen);
    return std::nullopt;
}

// How long a reader holds its next transaction back for a connection that waits for the lock.
constexpr std::chrono::milliseconds kYolVermeSuresi{250};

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
        db::bekleyenlere_yol_ver(kYolVermeSuresi);
    }
    db::gunluk_ekle(*b, "yeniden-okuma", "yeniden okuma bitti");
    // The last one only now: nothing in progress means the closing log row is written too.
    if (!liste.empty()) sayac->fetch_sub(1);
}

// Documents the writer stores before it wakes the waiting workers again; less than the window.
// Each wake-up reaches every waiting worker, so it comes once per many documents.
constexpr std::size_t kPencereAdimi = 128;

// One document of the scan reader: what a preparing worker made of its file (or the fault it
// hit), kept until the group that stored it is committed.
struct Hazirlanan {
    std::optional<belge_isle::OkumaKaydi> kaydet;
    std::exception_ptr ariza;
    bool hazir = false;
};

// The bytes charged for a document: its file's size, 0 when that cannot be read (the reading
// then fails at once).
std::uint64_t dosya_boyu(const fs::path& dosya) {
    std::error_code ec;
    const auto boy = fs::file_size(dosya, ec);
    return ec ? 0 : static_cast<std::uint64_t>(boy);
}

// The scan reader, as the header describes it.
class TaramaOkumasi {
public:
    TaramaOkumasi(const fs::path& db_yolu, db::Baglanti& b, const std::vector<OkunacakBelge>& liste,
                  const Sayac& sayac, const TaramaOkumaAyari& ayar)
        : db_yolu_(db_yolu), b_(b), liste_(liste), sayac_(sayac), ayar_(ayar), ortak_planlar_(ayar.plan_izle),
          hazirlanan_(liste.size()), yuklenen_(liste.size(), 0),
          pencere_(std::max<std::size_t>(1, ayar.hazirlayici) * 4 + kTopluYazimBelgesi + kPencereAdimi) {
        const std::size_t n = std::min(std::max<std::size_t>(1, ayar.hazirlayici), liste.size());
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
            bool bellek_bekleniyor = false;
            {
                std::lock_guard l(m_);
                yazilan_ = i + 1;
                bellek_bekleniyor = bellek_bekleyen_;
            }
            // The window moves on in steps: fewer wake-ups than one per document.
            if ((i + 1) % kPencereAdimi == 0) isci_cv_.notify_all();
            if (!grup_ || kaydedilen_.size() >= kTopluYazimBelgesi || Saat::now() >= grup_basi_ + kTopluYazimSuresi ||
                bellek_bekleniyor || db::yazma_bekleyen_var())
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
        bellek_cv_.notify_all();
    }

    // Under m_.
    void yuk_degisti() {
        if (ayar_.yuk_izle) ayar_.yuk_izle(yuk_);
    }

    // Takes the next document of the window, charges its bytes in list order within the bound
    // (a larger document only when nothing else is charged), then prepares it.
    void hazirla() {
        // Opened at the worker's first document; without it the writer reads for itself.
        std::optional<db::Baglanti> okuma;
        bool acildi = false;
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock l(m_);
                isci_cv_.wait(l, [&] { return bitti_ || siradaki_ >= liste_.size() || siradaki_ < yazilan_ + pencere_; });
                if (bitti_ || siradaki_ >= liste_.size()) return;
                i = siradaki_++;
            }
            const std::uint64_t boy = dosya_boyu(liste_[i].dosya);
            {
                std::unique_lock l(m_);
                auto sigar = [&] { return yuk_ == 0 || yuk_ + boy <= ayar_.bayt_siniri; };
                while (!bitti_ && !(yuklenecek_ == i && sigar())) {
                    // Its turn but no room: what the writer holds uncommitted is the room.
                    if (yuklenecek_ == i && !bellek_bekleyen_) {
                        bellek_bekleyen_ = true;
                        yazici_cv_.notify_one();
                    }
                    ++sira_bekleyen_;
                    bellek_cv_.wait(l);
                    --sira_bekleyen_;
                }
                if (bitti_) return;
                yuklenen_[i] = boy;
                yuk_ += boy;
                ++yuklenecek_;
                bellek_bekleyen_ = false;
                yuk_degisti();
                // The next one's turn to charge.
                if (sira_bekleyen_ > 0) bellek_cv_.notify_all();
            }
            if (!std::exchange(acildi, true))
                if (auto o = db::salt_okunur_baglan(db_yolu_)) okuma.emplace(std::move(o).deger());
            Hazirlanan h;
            try {
                std::optional<belge_isle::OnOkuyucu> on;
                if (okuma) on.emplace(belge_isle::OnOkuyucu{*okuma, liste_[i].belge_id, &ortak_planlar_});
                h.kaydet = belge_isle::belgeyi_hazirla(liste_[i].dosya, on ? &*on : nullptr);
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

    // Waits for document i; an open group is committed rather than held while waiting, and at
    // once when a worker waits for the memory it holds.
    void bekle(std::size_t i) {
        std::unique_lock l(m_);
        auto hazir = [&] { return hazirlanan_[i].hazir; };
        if (hazir()) return;
        bekledigi_ = i;
        if (grup_) {
            yazici_cv_.wait_until(l, grup_basi_ + kTopluYazimSuresi, [&] { return hazir() || bellek_bekleyen_; });
            if (!hazir()) {
                l.unlock();
                grubu_kapat();
                l.lock();
            }
        }
        yazici_cv_.wait(l, hazir);
        bekledigi_ = SIZE_MAX;
    }

    // Drops what was prepared for the documents and gives their bytes back.
    void birak(std::span<const std::size_t> belgeler) {
        if (belgeler.empty()) return;
        for (std::size_t i : belgeler) hazirlanan_[i].kaydet.reset();
        std::lock_guard l(m_);
        for (std::size_t i : belgeler) yuk_ -= std::exchange(yuklenen_[i], 0);
        yuk_degisti();
        if (sira_bekleyen_ > 0) bellek_cv_.notify_all();
    }

    void yaz_bir(std::size_t i) {
        const OkunacakBelge& o = liste_[i];
        // A document twice in the list is read twice, the second time after the first is stored.
        if (sahipler_.contains(o.belge_id)) grubu_kapat();
        const bool alindi = okumaya_al(o.belge_id);
        siradakiler().cikar(o.belge_id);  // now being read, or read by another reader
        // A document not stored here gives back what was prepared for it at once.
        if (!alindi) return birak({&i, 1});
        sahipler_.insert(o.belge_id);
        if (!grup_) grubu_ac();
        if (!okunabilir(b_, o.belge_id)) return birak({&i, 1});
        kaydedilen_.push_back(i);
        kaydet(i);
    }

    void kaydet(std::size_t i) {
        const OkunacakBelge& o = liste_[i];
        Hazirlanan& h = hazirlanan_[i];
        if (h.ariza) return beklenmeyen_hata(o, h.ariza);
        try {
            (void)belge_isle::hazirlanani_kaydet(b_, o.belge_id, o.dosya, *h.kaydet, planlar_ ? &*planlar_ : nullptr);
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
        planlar_.emplace();
    }

    void grubu_kapat() {
        if (grup_) {
            auto s = grup_->bitir();
            grup_.reset();
            planlar_.reset();
            if (!s) {
                // Nothing of the group is kept: each document is stored again on its own.
                olay().error("tarama okuması toplu kaydı yazamadı hata={}; belgeler tek tek yazılıyor", s.hata());
                for (std::size_t i : kaydedilen_)
                    if (okunabilir(b_, liste_[i].belge_id)) kaydet(i);
            }
        }
        birak(kaydedilen_);
        kaydedilen_.clear();
        for (const auto& id : sahipler_) okumadan_birak(id);
        sahipler_.clear();
        // The list's last document is counted by the caller, after its closing log row.
        const std::uint64_t sayilacak = yazilan_ == liste_.size() && bekleyen_ > 0 ? bekleyen_ - 1 : bekleyen_;
        sayac_->fetch_sub(sayilacak);
        bekleyen_ -= sayilacak;
        // A write waiting for the lock, a handler's or another background writer's, goes before
        // the next group.
        db::bekleyenlere_yol_ver(kYolVermeSuresi);
    }

    const fs::path& db_yolu_;
    db::Baglanti& b_;
    const std::vector<OkunacakBelge>& liste_;
    const Sayac& sayac_;
    const TaramaOkumaAyari& ayar_;
    belge_isle::OrtakPlanlar ortak_planlar_;  // the workers' charts

    std::mutex m_;
    std::condition_variable isci_cv_;    // a place in the window opened
    std::condition_variable bellek_cv_;  // a document was charged, or bytes were given back
    std::condition_variable yazici_cv_;  // the document the writer waits for is prepared, or memory is short
    std::vector<Hazirlanan> hazirlanan_;
    std::vector<std::uint64_t> yuklenen_;  // bytes charged per document
    std::uint64_t yuk_ = 0;                // bytes charged in all
    std::size_t yuklenecek_ = 0;           // the next document to be charged
    bool bellek_bekleyen_ = false;         // that document waits for room
    std::size_t sira_bekleyen_ = 0;        // workers waiting to charge
    std::size_t bekledigi_ = SIZE_MAX;  // the document the writer waits for
    std::size_t siradaki_ = 0;  // next document for a worker
    std::size_t yazilan_ = 0;   // documents the writer is done with
    const std::size_t pencere_;
    bool bitti_ = false;

    std::optional<db::Islem> grup_;
    Saat::time_point grup_basi_;
    // The firms' charts, kept while the group's transaction holds the write lock: no one else
    // can change them meanwhile, and no document's storing does.
    std::optional<FirmaPlanlari> planlar_;
    std::vector<std::size_t> kaydedilen_;  // documents stored since the last commit
    std::unordered_set<std::string> sahipler_;  // documents taken until the group is committed
    std::uint64_t bekleyen_ = 0;          // documents done but not yet counted
    std::vector<std::jthread> iscilar_;   // last: joined first on destruction
};

}  // namespace

bool okumaya_al(const std::string& belge_id) { return okunanlar().dene(belge_id); }
void okumadan_birak(const std::string& belge_id) { okunanlar().birak(belge_id); }

void siraya_ekle(const std::vector<OkunacakBelge>& liste) { siradakiler().ekle(liste); }
bool okumada_mi(const std::string& belge_id) {
    return siradakiler().var_mi(belge_id) || okunanlar().var_mi(belge_id);
}

std::size_t hazirlayici_sayisi() {
    const std::size_t cekirdek = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cekirdek > 1 ? cekirdek - 1 : 1, 1, kEnCokHazirlayici);
}

void tarama_okumasi(const fs::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac, std::uint64_t eklenen,
                    const TaramaOkumaAyari& ayar) {
    auto b = okuyucu_baglan(db_yolu, liste, sayac, eklenen, "arka plan okuyucusu veritabanını açamadı");
    if (!b) return;
    // The pages every document reads (indexes, the dictionary, charts) stay in the connection.
    (void)b->calistir(db::kYaziciOnbellegi);
    if (ayar.baglanti_izle) ayar.baglanti_izle(*b);
    TaramaOkumasi(db_yolu, *b, liste, sayac, ayar).yaz();
    db::gunluk_ekle(*b, "tarama", "arka plan okuması bitti");
    // The last one only now: nothing in progress means the closing log row is written too.
    if (!liste.empty()) sayac->fetch_sub(1);
}

void arka_plan_okuma_gorevi(const fs::path& db_yolu, std::vector<OkunacakBelge> liste, Sayac sayac,
                            std::uint64_t eklenen) {
    tarama_okumasi(db_yolu, std::move(liste), std::move(sayac), eklenen);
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

Sonuc<std::optional<belge_isle::IslemeSonucu>, std::string> okunmamis_yuklemeyi_oku(const fs::path& db_yolu,
                                                                                   std::string_view belge_id) {
    using Sonucu = std::optional<belge_isle::IslemeSonucu>;
    auto b = db::baglan(db_yolu);
    if (!b) return hata(std::move(b).hata());
    const std::string id(belge_id);
    okunanlar().bekleyerek_al(id);
    Sahiplik sahip(id);
    auto dosya = db::belge_dosyasi_oku(*b, id);
    if (!dosya) return hata(std::move(dosya).hata());
    auto durum = db::belge_durum_metni(*b, id);
    if (!durum) return hata(std::move(durum).hata());
    auto ozet = db::belge_ozeti_oku(*b, id);
    if (!ozet) return hata(std::move(ozet).hata());
    if (!*dosya || !*durum || !*ozet) return Sonucu{};
    const bool okunmadi =
        **durum == db::durum_adi(db::BelgeDurumu::Yuklendi) ||
        (**durum == db::durum_adi(db::BelgeDurumu::KontrolGerekli) && belge_isle::mesgul_okuma_hatasi_mi(**ozet, **dosya));
    if (!okunmadi) return Sonucu{};
    auto sonuc = belge_isle::belgeyi_isle(*b, id, **dosya);
    if (!sonuc) return hata(std::move(sonuc).hata());
    return Sonucu{std::move(sonuc).deger()};
}


}  // namespace tolva::ajan
