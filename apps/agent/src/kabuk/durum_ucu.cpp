#include "kabuk/durum_ucu.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bakim/guncelleme.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "cerceve/surum.hpp"
#include "db/db.hpp"
#include "db/sayim.hpp"
#include "db/yedek.hpp"
#include "cerceve/entegrasyon_durumu.hpp"
#include "kabuk/donguler.hpp"
#include "bakim/yedek_ucu.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

namespace {

constexpr std::int64_t kGunlukSiniri = 100;
constexpr std::uint64_t kVarsayilanGuncellemeSn = 21600;

// The backup and update folders' state as the reply shows it.
struct KlasorDurumu {
    std::optional<db::SonYedek> yedek;  // its size as read then
    std::optional<std::string> hazir;
};

KlasorDurumu klasorleri_oku(const fs::path& db_yolu) {
    KlasorDurumu d;
    // A store path without a folder (empty or a root) has neither backups nor updates beside it.
    if (!db_yolu.has_relative_path()) return d;
    d.yedek = db::son_yedek(yedek_klasoru(db_yolu));
    d.hazir = guncelleme::hazir_surum(guncelleme::guncelleme_klasoru(db_yolu));
    return d;
}

// The folders' state, read again when this process has changed them since (a backup written or
// cleared, an update downloaded: their counters moved) and otherwise at most once a second, so
// that a change made from outside shows within that second. One reading, for the last store
// asked. Each thread keeps the reading it last took and looks at the shared one only when that
// is newer or due, so a poll reads three counters and the clock.
class KlasorOkumasi {
public:
    std::shared_ptr<const KlasorDurumu> al(const fs::path& db_yolu) {
        using namespace std::chrono;
        const auto simdi = steady_clock::now();
        const Sayaclar sayac{db::yedek_sayaci(), guncelleme::indirme_sayaci()};
        thread_local Yerel yerel;
        if (yerel.surum == surum_.load(std::memory_order_acquire) && yerel.okuma.gecerli(db_yolu, sayac, simdi))
            return yerel.okuma.durum;
        std::lock_guard<std::mutex> l(m_);
        if (!son_.gecerli(db_yolu, sayac, simdi)) {
            son_ = {db_yolu.native(), sayac, simdi, std::make_shared<const KlasorDurumu>(klasorleri_oku(db_yolu))};
            surum_.fetch_add(1, std::memory_order_release);
        }
        yerel = {surum_.load(std::memory_order_relaxed), son_};
        return son_.durum;
    }

private:
    struct Sayaclar {
        std::uint64_t yedek = 0, indirme = 0;
        bool operator==(const Sayaclar&) const = default;
    };
    struct Okuma {
        std::string db_yolu;
        Sayaclar sayac;
        std::chrono::steady_clock::time_point an{};
        std::shared_ptr<const KlasorDurumu> durum;  // none before the first reading

        bool gecerli(const fs::path& yol, const Sayaclar& s, std::chrono::steady_clock::time_point simdi) const {
            return durum && sayac == s && simdi >= an && simdi - an < std::chrono::seconds(1) && db_yolu == yol.native();
        }
    };
    struct Yerel {
        std::uint64_t surum = 0;  // of the shared reading copied
        Okuma okuma;
    };

    std::mutex m_;
    Okuma son_;                          // under m_
    std::atomic<std::uint64_t> surum_{0};  // moves with each new reading
};

KlasorOkumasi& klasor_okumasi() {
    static auto* o = new KlasorOkumasi();
    return *o;
}

// The counts: the kept reading while no commit moved them, else read again through the
// read-only connection (once for all the threads waiting for it); none when that is not open or
// the read fails (e.g. busy: that connection never waits).
std::optional<db::Sayimlar> okuyucudan(const AjanDurumu& durum) {
    const auto simdi = std::chrono::steady_clock::now();
    if (auto s = durum.sayim_kopyasi->taze(simdi)) return s;
    if (!durum.sayim_okuyucu) return std::nullopt;
    auto o = durum.sayim_okuyucu->kilitle();  // held by status reads only, for one short read
    if (!o || !(*o)->acik()) return std::nullopt;
    if (auto s = durum.sayim_kopyasi->taze(simdi)) return s;  // read by another thread meanwhile
    auto s = durum.sayim_kopyasi->oku(**o, simdi);
    if (!s) return std::nullopt;
    return *s;
}

// Appends `s` as a JSON string the way the JSON library writes it.
void metin_ekle(std::string& o, std::string_view s) {
    if (!unicode::gecerli_utf8(s)) {
        o += tolva::json::yaz(nlohmann::json(std::string(s)));  // the library's own replacement
        return;
    }
    o.push_back('"');
    std::size_t bas = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        o.append(s.data() + bas, i - bas);
        bas = i + 1;
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\b': o += "\\b"; break;
            case '\f': o += "\\f"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default: {
                constexpr char kOnaltilik[] = "0123456789abcdef";
                const char kacis[] = {'\\', 'u', '0', '0', kOnaltilik[c >> 4], kOnaltilik[c & 0xF]};
                o.append(kacis, sizeof kacis);
            }
        }
    }
    o.append(s.data() + bas, s.size() - bas);
    o.push_back('"');
}

void secimli_metin_ekle(std::string& o, const std::optional<std::string>& s) {
    if (s)
        metin_ekle(o, *s);
    else
        o += "null";
}

template <class T>
void sayi_ekle(std::string& o, T n) {
    char b[24];
    const auto [son, _] = std::to_chars(b, b + sizeof b, n);
    o.append(b, son);
}

void mantik_ekle(std::string& o, bool d) { o += d ? "true" : "false"; }

// The fetch status, as entegrasyon::cekim::cekim_durumu_json has it.
void cekim_ekle(std::string& o, const entegrasyon::cekim::CekimDurumu& c) {
    o += R"({"aralik":)";
    metin_ekle(o, c.aralik);
    o += R"(,"baslama":)";
    secimli_metin_ekle(o, c.baslama);
    o += R"(,"bitis":)";
    secimli_metin_ekle(o, c.bitis);
    o += R"(,"bulunan":)";
    sayi_ekle(o, c.bulunan);
    o += R"(,"evre":)";
    metin_ekle(o, entegrasyon::cekim::evre_metni(c.evre));
    o += R"(,"hata":)";
    if (c.hata) {
        o += R"({"mesaj":)";
        metin_ekle(o, c.hata->mesaj);
        o += R"(,"tur":)";
        metin_ekle(o, c.hata->tur);
        o += '}';
    } else {
        o += "null";
    }
    o += R"(,"indirilen":)";
    sayi_ekle(o, c.indirilen);
    o += R"(,"kalan":)";
    sayi_ekle(o, c.kalan);
    o += R"(,"kontrol":)";
    sayi_ekle(o, c.kontrol);
    o += R"(,"mukerrer":)";
    sayi_ekle(o, c.mukerrer);
    o += R"(,"okunamayan":)";
    sayi_ekle(o, c.okunamayan);
    o += R"(,"saglayici":)";
    metin_ekle(o, c.saglayici);
    o += R"(,"yeni":)";
    sayi_ekle(o, c.yeni);
    o += R"(,"zaten_var":)";
    sayi_ekle(o, c.zaten_var);
    o += '}';
}

// The status reply. `bekle` false (on an I/O thread): the counts come only from the read-only
// connection, and none comes back when that does not work or a lock is poisoned, for the caller
// to answer from the blocking pool instead. The small locks are held by their writers for a copy
// only, so they are waited for in both cases. The summary and the body are kept per thread and
// reused, so that a poll allocates next to nothing.
std::optional<Yanit> durum_yaniti(const AjanDurumu& durum, bool bekle) {
    auto kilitsiz = [bekle]() -> std::optional<Yanit> {
        if (bekle) return ic_hata_yaniti("kilit");
        return std::nullopt;
    };
    thread_local DurumOzeti o;
    thread_local std::string govde;
    {
        auto z = durum.zirve->kilitle();
        if (!z) return kilitsiz();
        o.zirve_kullanici = (*z)->kullanici;
        o.zirve_parola_var = !(*z)->parola.empty();
        o.zirve_sunucu = (*z)->sunucu;
        o.zirve_veritabani = (*z)->veritabani;
    }
    {
        auto k = durum.klasor->kilitle();
        if (!k) return kilitsiz();
        if (!**k)
            o.klasor.reset();
        else if (const std::string& yol = (**k)->native(); unicode::gecerli_utf8(yol))
            o.klasor = yol;
        else
            o.klasor = unicode::gecerli_metin(yol);
    }
    // A poisoned store answers "kilit" even when the counts could be read beside it.
    if (durum.db->zehirli()) return kilitsiz();
    if (auto s = okuyucudan(durum)) {
        o.sayim = *s;
    } else if (!bekle) {
        return std::nullopt;
    } else {
        // Only the counts need the store; the folders are read without its lock.
        auto baglanti = durum.db->kilitle();
        if (!baglanti) return kilitsiz();
        o.sayim = durum.sayim_kopyasi->oku(**baglanti, std::chrono::steady_clock::now()).deger_veya(db::Sayimlar{});
    }

    const auto klasorler = klasor_okumasi().al(durum.db_yolu);
    o.yedek = klasorler->yedek;
    o.hazir = klasorler->hazir;

    o.cekim = entegrasyon::cekim::cekim_durumu_kopyala(durum);
    o.erp_gonderim_acik = entegrasyon::erp::gonderim_acik_mi();
    o.kontrol_sn = periyot_oku("TOLVA_GUNCELLEME_SN", kVarsayilanGuncellemeSn);
    o.isleniyor = durum.isleniyor->load();
    o.zaman = zaman::simdi_rfc3339();
    durum_govdesi_yaz(o, govde);
    Yanit y;
    y.govde = govde;
    return y;
}

}  // namespace

void durum_govdesi_yaz(const DurumOzeti& ozet, std::string& o) {
    o.clear();
    o += R"({"entegrasyon":{"cekim":)";
    cekim_ekle(o, ozet.cekim);
    o += R"(,"erp_gonderim_acik":)";
    mantik_ekle(o, ozet.erp_gonderim_acik);
    o += R"(},"guncelleme":{"hazir":)";
    secimli_metin_ekle(o, ozet.hazir);
    o += R"(,"kontrol_sn":)";
    sayi_ekle(o, ozet.kontrol_sn);
    o += R"(},"isleniyor":)";
    sayi_ekle(o, ozet.isleniyor);
    o += R"(,"klasor":)";
    secimli_metin_ekle(o, ozet.klasor);
    o += R"(,"sayim":{"belge":)";
    sayi_ekle(o, ozet.sayim.belge);
    o += R"(,"kalem":)";
    sayi_ekle(o, ozet.sayim.kalem);
    o += R"(,"kontrol":)";
    sayi_ekle(o, ozet.sayim.kontrol);
    o += R"(,"yazildi":)";
    sayi_ekle(o, ozet.sayim.yazildi);
    o += R"(},"surum":)";
    metin_ekle(o, kSurum);
    o += R"(,"yedek":)";
    if (ozet.yedek) {
        o += R"({"boyut":)";
        sayi_ekle(o, ozet.yedek->boyut);
        o += R"(,"son":)";
        metin_ekle(o, ozet.yedek->ad);
        o += '}';
    } else {
        o += "null";
    }
    o += R"(,"zaman":)";
    metin_ekle(o, ozet.zaman);
    o += R"(,"zirve":{"kullanici":)";
    metin_ekle(o, ozet.zirve_kullanici);
    o += R"(,"parola_var":)";
    mantik_ekle(o, ozet.zirve_parola_var);
    o += R"(,"sunucu":)";
    metin_ekle(o, ozet.zirve_sunucu);
    o += R"(,"veritabani":)";
    metin_ekle(o, ozet.zirve_veritabani);
    o += "}}";
}

Yanit durum_ucu(AjanDurumu& durum, const Istek&) { return *durum_yaniti(durum, true); }

std::optional<Yanit> durum_hemen(const AjanDurumu& durum, const Istek&) { return durum_yaniti(durum, false); }

Yanit gunluk_ucu(AjanDurumu& durum, const Istek&) {
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    auto satirlar = db::gunluk_son_kayitlar(**baglanti, kGunlukSiniri);
    if (!satirlar) return ic_hata_yaniti(std::move(satirlar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& s : *satirlar) kayitlar.push_back({{"mesaj", s.mesaj}, {"tur", s.tur}, {"zaman", s.zaman}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

}  // namespace tolva::ajan
