/*
 * Takes documents in and hands them to the background readers, for a folder scan, a re-read
 * request and start-up alike. A scan lists the folder, checks and locks the firm, registers the
 * files batch by batch while worker threads hash ahead, and queues only the documents that were
 * new. The three ways in share one launcher, which raises the in-progress counter and the queue
 * register before the job is submitted. The shared store connection is locked for short stretches
 * and released before any wait for file hashing. The two HTTP handlers parse the body, call the
 * matching function and turn its error into a status and text; the readings go on after the
 * answer.
 */
#include "belge_isle/tarama.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "cerceve/ajan_adi.hpp"
#include "cerceve/havuz.hpp"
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

// Launches either reading job, the scan reader or the re-read, since both have this signature. The
// job gets its own copies of the path and the counter because it can outlive the request that
// started it.
void gorevi_baslat(void (*gorev)(const fs::path&, std::vector<OkunacakBelge>, Sayac, std::uint64_t),
                   const fs::path& db_yolu, std::vector<OkunacakBelge> liste, const Sayac& sayac) {
    // Taken before the list is moved into the job, and passed along so that a job that cannot open
    // the store can take its whole share off the counter again.
    const std::uint64_t n = liste.size();
    // Counter and queue register come before the submit. A fast job could otherwise subtract first
    // and wrap the unsigned counter, or take a document off the register before it was put on,
    // leaving it listed as queued.
    sayac->fetch_add(n);
    siraya_ekle(liste);
    engelleyen_havuz().gonder(
        [gorev, db_yolu, liste = std::move(liste), sayac, n]() mutable { gorev(db_yolu, std::move(liste), sayac, n); });
}

// Looks at the text as typed, so the caller trims it first and asks before making it absolute:
// "//srv/x" is a network path, "/srv/x" is not. A single leading backslash is enough to count as
// one.
bool ag_yolu_mu(std::string_view klasor) {
    return klasor.starts_with("\\") || klasor.starts_with("//");
}

// A file's digest; none when its bytes cannot be read (such a file is not registered).
std::optional<std::string> ozet_al(const fs::path& yol) {
    auto ozet = db::dosya_sha256(yol);
    if (!ozet) return std::nullopt;
    return std::move(ozet).deger();
}

// What a worker found out about one file. Without a digest the kind stays empty too, and the scan
// skips the file.
struct DosyaOzeti {
    std::optional<std::string> ozet;
    std::string tur;  // as registered: a statement saved as .xml is "Ekstre"
};

// Digests and kinds of a scan's files, read in list order on several threads that start once
// and run ahead of the registration; `bekle` waits until every file before `son` is read.
class OzetOkuyucu {
public:
    explicit OzetOkuyucu(std::span<const fs::path> dosyalar)
        : dosyalar_(dosyalar), ozetler_(dosyalar.size()), okundu_(dosyalar.size(), 0) {
        // Never more threads than files; an empty list starts none.
        const std::size_t n = std::min(hazirlayici_sayisi(), dosyalar.size());
        try {
            for (std::size_t i = 0; i < n; ++i) iscilar_.emplace_back([this] { calis(); });
        } catch (...) {
            // The destructor does not run when a constructor throws, so the stop flag is set here;
            // the threads already started are then joined after their current file instead of
            // hashing the whole list.
            dur_ = true;
            throw;
        }
    }
    // Threads still reading stop at their next file (a run failed and the scan answers early).
    ~OzetOkuyucu() { dur_ = true; }
    OzetOkuyucu(const OzetOkuyucu&) = delete;
    OzetOkuyucu& operator=(const OzetOkuyucu&) = delete;

    // Must return before `operator[]` is used for an index below `son`. The workers publish under
    // the same mutex, which is what makes the later reads without a lock see finished entries.
    void bekle(std::size_t son) {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return onek_ >= son; });
    }
    const DosyaOzeti& operator[](std::size_t i) const { return ozetler_[i]; }

private:
    void calis() {
        // The shared index gives each file to exactly one worker, so workers write different
        // elements of `ozetler_` without a lock; the vector is never resized.
        for (std::size_t i; !dur_ && (i = siradaki_.fetch_add(1)) < dosyalar_.size();) {
            auto& o = ozetler_[i];
            o.ozet = ozet_al(dosyalar_[i]);
            if (o.ozet) {
                o.tur = belge_isle::belge_turu_bul(dosyalar_[i]).value_or(std::string());
                // The content is looked into only for a file first taken as an e-Fatura, which
                // spares the other kinds a second read.
                if (o.tur == "e-Fatura" && belge_isle::camt_mi(dosyalar_[i])) o.tur = "Ekstre";
            }
            std::lock_guard l(m_);
            okundu_[i] = 1;
            // Files finish out of order, so the finished prefix moves only when its gap closes. If
            // files 0, 2, 1 finish in that order, `onek_` goes 1, 1, 3 and the waiter is woken
            // twice. One wake-up is enough because only the scanning thread waits.
            const std::size_t once = onek_;
            while (onek_ < okundu_.size() && okundu_[onek_]) ++onek_;
            if (onek_ != once) cv_.notify_one();
        }
    }

    // Only a view: the caller's list must outlive this object and stay unchanged.
    std::span<const fs::path> dosyalar_;
    std::vector<DosyaOzeti> ozetler_;
    std::vector<char> okundu_;  // under m_
    std::size_t onek_ = 0;      // under m_: the files before it are all read
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<std::size_t> siradaki_{0};
    std::atomic<bool> dur_{false};
    std::vector<std::jthread> iscilar_;  // last: joined first on destruction
};

// Path order component by component, each by its bytes: on the text a separator counts below
// every other byte. The paths come from a folder listing, so no separator is doubled.
bool yol_oncemi(const fs::path& a, const fs::path& b) {
    const std::string& x = a.native();
    const std::string& y = b.native();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        // By plain bytes "a-b" would sort before "a/b", as '-' is below '/'. Here the component
        // "a" ends first, so "a/b" comes first and a folder's contents stay together.
        if (x[i] == '/') return true;
        if (y[i] == '/') return false;
        // Compared unsigned, so that the bytes of non-ASCII letters sort after ASCII ones whether
        // or not `char` is signed.
        return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
    }
    // One path is the beginning of the other: the shorter goes first, and equal paths give false,
    // as `std::sort` requires.
    return x.size() < y.size();
}

Yanit hata_cevabi(const TaramaHatasi& h) { return hata_yaniti(h.http_durumu(), h.metin()); }

}  // namespace

std::string TaramaHatasi::metin() const {
    switch (tur) {
        case Tur::AgYolu: return "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1";
        case Tur::KlasorYok: return "klasör bulunamadı";
        case Tur::GecersizDurum: return "geçersiz durum listesi";
        // Both firm errors borrow the store's own wording, so the scan and other users of that
        // error type read alike.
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
    // The depth limit also ends the walk when a followed link leads back to a folder above.
    if (derinlik <= 0 || !fs::is_directory(klasor, ec)) return dosyalar;
    fs::directory_iterator it(klasor, ec);
    if (ec) return dosyalar;
    for (const fs::directory_iterator son; it != son; it.increment(ec)) {
        if (ec) break;
        const fs::path yol = it->path();
        // An entry's own error code, apart from the iterator's: an entry that cannot be examined
        // does not end the listing of its folder.
        std::error_code tur_ec;
        // Folders are tested first, so one whose name looks like a supported file is walked, not
        // registered.
        if (fs::is_directory(yol, tur_ec)) {
            auto alt = desteklenen_dosyalari_topla(yol, derinlik - 1);
            dosyalar.insert(dosyalar.end(), std::make_move_iterator(alt.begin()), std::make_move_iterator(alt.end()));
        } else if (belge_isle::belge_turu_bul(yol)) {
            dosyalar.push_back(yol);
        }
    }
    // Directory order is unspecified; sorting makes the registration order repeatable. Each level
    // sorts its own part, and the outermost call orders the whole.
    std::sort(dosyalar.begin(), dosyalar.end(), yol_oncemi);
    return dosyalar;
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
    // A blank firm counts as none: `firma` stays empty and no firm lock is taken.
    if (firma_metni && !unicode::kirp(*firma_metni).empty()) {
        auto b = durum.db->kilitle();
        if (!b) return hata(TaramaHatasi{T::Kilit, {}});
        // No document is filed under a firm nobody sees ("DENİZ" for the firm "DENIZ").
        auto kod = db::bilinen_firma_kodu(**b, *firma_metni);
        // An unknown or malformed code is the caller's mistake (404 or 400), while a store failure
        // keeps the store's text and answers 500.
        if (!kod) {
            using K = db::FirmaKoduHatasi::Tur;
            switch (kod.hata().tur) {
                case K::Gecersiz: return hata(TaramaHatasi{T::FirmaGecersiz, {}});
                case K::Yok: return hata(TaramaHatasi{T::FirmaYok, kod.hata().ayrinti});
                case K::Depo: return hata(TaramaHatasi{T::Kayit, kod.hata().ayrinti});
            }
        }
        firma = std::move(kod).deger();
        // Taken before the first file is registered, so a refused lock ends the scan with 409 and
        // nothing stored. The connection's lock is released at the end of this block, before
        // hashing starts.
        if (auto k = db::firma_kilitle(**b, firma, ajan_adi(), kTaramaKilitDakikasi); !k)
            return hata(TaramaHatasi{T::FirmaKilidi, k.hata()});
    }

    std::vector<OkunacakBelge> okunacak;
    // Files are read and hashed without the store lock, the next runs while one is registered.
    OzetOkuyucu ozetler(dosyalar);
    // With batches of 200, 450 files go in as [0,200), [200,400) and [400,450). Waiting for the
    // digests comes before locking the store, so other users of the connection are not held up by
    // disk reads.
    for (std::size_t bas = 0; bas < dosyalar.size(); bas += kTaramaPartisi) {
        const std::size_t son = std::min(dosyalar.size(), bas + kTaramaPartisi);
        ozetler.bekle(son);
        auto b = durum.db->kilitle();
        if (!b) return hata(TaramaHatasi{T::Kilit, {}});
        if (auto s = db::islem_baslat(**b); !s) return hata(TaramaHatasi{T::Kayit, s.hata()});
        for (std::size_t i = bas; i < son; ++i) {
            const auto& [ozet, tur] = ozetler[i];
            // Each file raises exactly one of the two counts, so after a full scan `yeni` + `ayni`
            // equals `toplam`.
            if (!ozet) {
                ++sonuc.ayni;
                continue;
            }
            const fs::path& yol = dosyalar[i];
            auto id = db::belge_ekle(**b, yol, tur, *ozet, firma);
            // Both a failed insert and one that gives no id land here; neither is queued, and the
            // batch carries on.
            if (!id || !*id) {
                ++sonuc.ayni;
                continue;
            }
            ++sonuc.yeni;
            okunacak.push_back({**id, yol});
        }
        if (auto s = db::islem_bitir(**b); !s) {
            // Ends the transaction before the shared connection is unlocked for its next user.
            // Batches committed earlier stay.
            db::islem_geri_al(**b);
            return hata(TaramaHatasi{T::Kayit, s.hata()});
        }
    }
    // Read before the list is moved into the job below.
    sonuc.islenecek = okunacak.size();

    // A log row is not worth failing the scan for: without the lock it is left out. The lock lasts
    // only for this statement, so the job is launched without it.
    if (auto b = durum.db->kilitle())
        db::gunluk_ekle(**b, "tarama",
                        fmt::format("{} yeni, {} aynı, {} kuyruğa alındı", sonuc.yeni, sonuc.ayni, sonuc.yeni));
    if (!okunacak.empty()) gorevi_baslat(&arka_plan_okuma_gorevi, durum.db_yolu, std::move(okunacak), durum.isleniyor);
    {
        // This lock is released before the store's is taken below, so the two are never held
        // together here. The state is updated even if saving the setting then fails.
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
    // The default stands in only for an absent list; an empty one is refused just below.
    const std::vector<std::string> durumlar =
        durumlar_girdi.value_or(std::vector<std::string>{db::durum_adi(BelgeDurumu::KontrolGerekli)});
    if (durumlar.empty()) return hata(TaramaHatasi{T::GecersizDurum, {}});
    // The whole list is checked before any document is looked at, so one bad entry queues nothing.
    // Approved, rejected and transferred documents cannot be asked for, since a new reading would
    // overwrite what was decided.
    for (const auto& d : durumlar) {
        const auto kod = db::durum_coz(d);
        if (!kod || (*kod != BelgeDurumu::KontrolGerekli && *kod != BelgeDurumu::Okundu &&
                     *kod != BelgeDurumu::Yuklendi && *kod != BelgeDurumu::Hazir))
            return hata(TaramaHatasi{T::GecersizDurum, {}});
    }

    // The rows are copied out under the lock; the file checks further down touch the disk and run
    // without it.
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
        // Must stay ahead of the push below, which moves the id out of the row.
        if (siradakileri_atla && okumada_mi(s.id)) continue;
        std::error_code ec;
        // Also false when the path cannot be examined or is no regular file; such documents are
        // counted as missing too.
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
        // The files are not checked for existence here; one that has gone is left for the reader
        // to deal with.
        for (auto& s : *r) okunacak.push_back({std::move(s.id), fs::path(s.dosya)});
    }
    const std::size_t n = okunacak.size();
    // Goes to the scan reader, which stores in groups, rather than to the re-read job with its
    // commit per document.
    if (n > 0) gorevi_baslat(&arka_plan_okuma_gorevi, durum.db_yolu, std::move(okunacak), durum.isleniyor);
    return n;
}

Yanit klasor_tara(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto klasor = json::metin_alani(*govde, "klasor");
    if (!klasor) return govde_tur_hatasi(klasor.hata());
    auto firma = json::secimli_metin(*govde, "firma");
    // An absent firm is valid; only a value of the wrong type ends up here.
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

    // Queued documents are not left out here, so one may be in several lists at once. The queue
    // register counts each listing, and a reader skips a document that another is reading at that
    // moment.
    auto r = yeniden_isle(durum, *durumlar, *firma);
    if (!r) return hata_cevabi(r.hata());
    return Yanit::json(200, {{"islenecek", r->islenecek}, {"dosyasi_yok", r->dosyasi_yok}});
}

}  // namespace tolva::ajan
