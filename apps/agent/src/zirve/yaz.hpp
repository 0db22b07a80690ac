#pragma once
// Writing one planned voucher into Zirve: the write plan, the pre-write gates (plan stage,
// accounts, duplicates, closed periods, approved schema) and the guarded writer (journal
// claim, numbering lock, header and lines in one transaction, read-back before and after the
// commit, up to four attempts). The writer is the only code that changes Zirve's data. Every
// call blocks on Zirve and the store: run it on the blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cerceve/sql.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/uyuyucu.hpp"
#include "zirve/yazim_kaydi.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_yaz {

using domain::Kurus;

// The write plan of one voucher: built on the server from the stored document, or, for a
// preview only, from hand-written lines.
struct YazimPlani {
    std::string tarih;
    std::string plan_aciklamasi;
    std::vector<domain::OnizlemeSatiri> satirlar;
    std::string borc_toplam;
    std::string alacak_toplam;
    bool bilinmeyen_hesap = false;
    std::string belge_id;  // the journal key: the document id, then "#" and the index above 0
    std::string evrak_no;
    std::string vkn;
    std::string ettn;
    std::optional<std::string> doviz;
    std::uint64_t fis = 0;
    bool onay = false;
    bool beyanname_onayi = false;
    bool sunucu_plani = false;
    // A server plan's lines as planned (account codes, kuruş), one per line of `satirlar`: the
    // gates read these; a hand-written plan has none and its texts are read instead.
    std::vector<domain::FisSatiri> planli_satirlar;
};

// The switches of one request.
struct YazimSecenekleri {
    std::string ozkod;                 // TOLVA_ZIRVE_OZKOD
    std::optional<std::string> doviz;  // the plan's
    bool onizleme = false;
    bool yazma_acik = false;           // TOLVA_ZIRVE_YAZMA trimmed is "1"
    bool onay = false;
    bool beyanname_onayi = false;
};

// One validated line.
struct YazimSatiri {
    std::string hesap;       // after the account gate: Zirve's own Kod text
    std::string hesap_sade;  // letters and digits, Turkish upper case
    std::string aciklama;    // at most 50 characters
    Kurus borc = 0;
    Kurus alacak = 0;
    bool cari = false;       // a 120 or 320 account: carries the tax number
};

struct YazimIstegi {
    std::string tarih;  // "YYYY-AA-GG"
    std::string donem;  // "YYYY-AA"
    std::string aciklama;
    std::string evrak_no;
    std::string vkn;
    std::string ettn;
    std::string ozkod;
    std::vector<YazimSatiri> satirlar;
    std::vector<domain::FisSatiri> fis_satirlari;
    Kurus borc_toplam = 0;
    Kurus alacak_toplam = 0;
};

struct KapiSonucu {
    std::vector<ZirveYazmaHatasi> bulgular;
    std::optional<YazimIstegi> istek;           // absent when the plan stage found anything
    std::optional<std::string> mevcut_fis_no;   // an identical voucher already in Zirve
    bool zirve_kapilari_kontrol_edildi = false;  // every Zirve gate ran to its end
};

struct YazimSonucu {
    std::string fis_no;
    std::int64_t satir_sayisi = 0;
    bool tekrar = false;
    bool kurtarildi = false;
    std::vector<std::string> uyarilar;
    int deneme = 0;
};

struct YazimOnizlemesi {
    std::vector<ZirveYazmaHatasi> bulgular;
    std::string donem;
    std::optional<std::string> mevcut_fis_no;
    std::size_t satir_sayisi = 0;
    std::string borc_toplam;
    std::string alacak_toplam;
    bool zirve_kapilari_kontrol_edildi = false;
    bool yazilabilir = false;
};

// The preview record: `mevcut_fis_no` is the given number, else the gates'; writable only with
// no finding, no existing voucher and every gate run.
YazimOnizlemesi yazim_sonucu_kur(const KapiSonucu& kapilar, const YazimPlani& plan,
                                 std::optional<std::string> fis_no);

// The Zirve connections of one write: the agent's factory and the settings record.
struct ZirveErisimi {
    zirve::SqlFabrikasi& fabrika;
    const YazmaAyarlari& ayarlar;
};

// Every gate; findings are collected, none is raised. Reads only.
KapiSonucu yazim_kapilari(const ZirveErisimi& zirve, KayitBaglantisi& kayit, const YazimPlani& plan,
                          const YazimSecenekleri& secenekler);

// The refusal of a journal row "yazildi" for another plan (or one recorded without a digest).
inline constexpr std::string_view kBaskaPlanla =
    "bu belge için fiş daha önce başka bir planla yazılmış; Zirve'deki fiş orada ele alınmadan yeniden yazılmaz";

using YazimCiktisi = std::variant<YazimSonucu, YazimOnizlemesi>;

// Writes (or previews) the plan. `plan_ozeti` is the plan's digest: a journal row "yazildi"
// answers `tekrar` only for the same digest.
Sonuc<YazimCiktisi, ZirveYazmaHatasi> zirveye_yaz(const ZirveErisimi& zirve, KayitBaglantisi& kayit,
                                                   const YazimPlani& plan, std::string_view plan_ozeti,
                                                   const YazimSecenekleri& secenekler,
                                                   const Uyuyucu& uyu = gercekten_uyu);

}  // namespace tolva::zirve_yaz
