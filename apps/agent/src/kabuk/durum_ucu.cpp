#include "kabuk/durum_ucu.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bakim/guncelleme.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "cerceve/surum.hpp"
#include "db/db.hpp"
#include "db/yedek.hpp"
#include "cerceve/entegrasyon_durumu.hpp"
#include "kabuk/donguler.hpp"
#include "bakim/yedek_ucu.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

namespace {

constexpr std::int64_t GUNLUK_SINIRI = 100;
constexpr std::uint64_t VARSAYILAN_GUNCELLEME_SN = 21600;

// A folder's reading, reused while the folder is unchanged: the same inode with the same change
// and modification times, those times more than two seconds older than the reading (a change in
// the same clock tick as the reading could leave them as they were), and the reading less than a
// second old (a clock set back, or a linked file changed elsewhere, is seen within that second).
// Status polls then cost a stat instead of a listing; one entry, for the last folder asked. T{}
// is the reading of a missing folder.
template <class T>
class KlasorOkumasi {
public:
    template <class F>
    T al(const fs::path& klasor, F&& oku) {
        struct stat st {};
        if (::stat(klasor.c_str(), &st) != 0) return T{};  // what cannot be stat'ed cannot be listed
        const auto simdi = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> l(m_);
            if (deger_ && yol_ == klasor && ayni(st) && simdi - okuma_ < std::chrono::seconds(1)) return *deger_;
        }
        timespec saat{};
        ::clock_gettime(CLOCK_REALTIME, &saat);
        T d = oku();
        std::lock_guard<std::mutex> l(m_);
        if (std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + 2 < saat.tv_sec) {
            yol_ = klasor;
            st_ = st;
            okuma_ = simdi;
            deger_ = d;
        } else {
            deger_.reset();
        }
        return d;
    }

private:
    bool ayni(const struct stat& st) const {
        return st.st_dev == st_.st_dev && st.st_ino == st_.st_ino && st.st_mtim.tv_sec == st_.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == st_.st_mtim.tv_nsec && st.st_ctim.tv_sec == st_.st_ctim.tv_sec &&
               st.st_ctim.tv_nsec == st_.st_ctim.tv_nsec;
    }

    std::mutex m_;
    fs::path yol_;
    struct stat st_ {};
    std::chrono::steady_clock::time_point okuma_{};
    std::optional<T> deger_;
};

KlasorOkumasi<std::optional<fs::path>>& son_yedek_okumasi() {
    static auto* o = new KlasorOkumasi<std::optional<fs::path>>();
    return *o;
}

KlasorOkumasi<std::optional<std::string>>& hazir_surum_okumasi() {
    static auto* o = new KlasorOkumasi<std::optional<std::string>>();
    return *o;
}

// The counts through the read-only connection; none when it is not open or the read fails
// (e.g. busy: that connection never waits).
std::optional<db::Sayimlar> okuyucudan(const AjanDurumu& durum) {
    if (!durum.sayim_okuyucu) return std::nullopt;
    auto o = durum.sayim_okuyucu->kilitle();  // held by status reads only, for one short read
    if (!o || !(*o)->acik()) return std::nullopt;
    auto s = db::sayimlar(**o);
    if (!s) return std::nullopt;
    return *s;
}

// The status reply. `bekle` false (on an I/O thread): the counts come only from the read-only
// connection, and none comes back when that does not work or a lock is poisoned, for the caller
// to answer from the blocking pool instead. The small locks are held by their writers for a copy
// only, so they are waited for in both cases.
std::optional<Yanit> durum_yaniti(const AjanDurumu& durum, bool bekle) {
    auto kilitsiz = [bekle]() -> std::optional<Yanit> {
        if (bekle) return ic_hata_yaniti("kilit");
        return std::nullopt;
    };
    ZirveAyar zirve;
    {
        auto z = durum.zirve->kilitle();
        if (!z) return kilitsiz();
        zirve = **z;
    }
    std::optional<fs::path> klasor;
    {
        auto k = durum.klasor->kilitle();
        if (!k) return kilitsiz();
        klasor = **k;
    }
    // A poisoned store answers "kilit" even when the counts could be read beside it.
    if (durum.db->zehirli()) return kilitsiz();
    db::Sayimlar sayim;
    if (auto s = okuyucudan(durum)) {
        sayim = *s;
    } else if (!bekle) {
        return std::nullopt;
    } else {
        // Only the counts need the store; the folder checks below run without its lock.
        auto baglanti = durum.db->kilitle();
        if (!baglanti) return kilitsiz();
        sayim = db::sayimlar(**baglanti).deger_veya(db::Sayimlar{});
    }

    nlohmann::json yedek = nullptr;
    nlohmann::json hazir = nullptr;
    // A store path without a folder (empty or a root) has neither backups nor updates beside it.
    if (durum.db_yolu.has_relative_path()) {
        const fs::path ust = durum.db_yolu.parent_path();
        const fs::path yedekler = yedek_klasoru(durum.db_yolu);
        if (auto son = son_yedek_okumasi().al(yedekler, [&] { return db::son_yedek_yolu(yedekler); })) {
            auto bilgi = db::yedek_bilgisi(*son);  // the size is read each time: a copy may be growing
            yedek = {{"boyut", bilgi.boyut}, {"son", bilgi.ad}};
        }
        const fs::path guncellemeler = ust / "guncelleme";
        if (auto surum = hazir_surum_okumasi().al(guncellemeler, [&] { return guncelleme::hazir_surum(guncellemeler); }))
            hazir = *surum;
    }

    nlohmann::json j = {
        {"entegrasyon",
         {{"cekim", entegrasyon::cekim::cekim_durumu_json(entegrasyon::cekim::cekim_durumu_kopyala(durum))},
          {"erp_gonderim_acik", entegrasyon::erp::gonderim_acik_mi()}}},
        {"guncelleme", {{"hazir", hazir}, {"kontrol_sn", periyot_oku("TOLVA_GUNCELLEME_SN", VARSAYILAN_GUNCELLEME_SN)}}},
        {"isleniyor", durum.isleniyor->load()},
        {"klasor", klasor ? nlohmann::json(unicode::gecerli_metin(klasor->string())) : nlohmann::json(nullptr)},
        {"sayim", {{"belge", sayim.belge}, {"kalem", sayim.kalem}, {"kontrol", sayim.kontrol}, {"yazildi", sayim.yazildi}}},
        {"surum", std::string(SURUM)},
        {"yedek", std::move(yedek)},
        {"zaman", zaman::simdi_rfc3339()},
        {"zirve",
         {{"kullanici", zirve.kullanici},
          {"parola_var", !zirve.parola.empty()},
          {"sunucu", zirve.sunucu},
          {"veritabani", zirve.veritabani}}},
    };
    return Yanit::json(200, j);
}

}  // namespace

Yanit durum_ucu(AjanDurumu& durum, const Istek&) { return *durum_yaniti(durum, true); }

std::optional<Yanit> durum_hemen(const AjanDurumu& durum, const Istek&) { return durum_yaniti(durum, false); }

Yanit gunluk_ucu(AjanDurumu& durum, const Istek&) {
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    auto satirlar = db::gunluk_son_kayitlar(**baglanti, GUNLUK_SINIRI);
    if (!satirlar) return ic_hata_yaniti(std::move(satirlar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& s : *satirlar) kayitlar.push_back({{"mesaj", s.mesaj}, {"tur", s.tur}, {"zaman", s.zaman}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

}  // namespace tolva::ajan
