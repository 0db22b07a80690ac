#pragma once
// An in-memory stand-in of Zirve's SQL Server database for tests, behind the agent's SQL
// connection interface: the tables dbo.fisbil, dbo.yevmiye, dbo.hesplan and
// ExpressAktarim.Fatura with their catalogue (columns, triggers with definitions, unique
// indexes). It answers the fixed statements of the Zirve paths by their exact text (the read
// endpoints, the duplicate search and read-back, the schema reader, the account lookup, the
// ledger learning query, the console's column list and read transaction, and the voucher
// writer's statements) and statements a test registers with a canned result; any other text
// fails the running test. Faults are switched on by setting the members of `ariza`. The
// numbering lock (sp_getapplock) is held by one connection's transaction at a time; another
// connection waits for it up to its time-out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cerceve/sql.hpp"

namespace tolva::test {

// Catalogue records of one watched table.
struct BenzerKolon {
    std::string ad, tur;
    std::int32_t uzunluk = 0, kesinlik = 0, olcek = 0;
    bool bos_olabilir = true;
};
struct BenzerTetik {
    std::string ad;
    std::string olaylar;               // "INSERT,UPDATE"
    bool kapali = false, instead_of = false;
    std::optional<std::string> tanim;  // none: encrypted
    std::string degisme = "2024-01-02 03:04:05.678";
};
struct BenzerIndeks {
    std::string ad;
    bool birincil = false, kapali = false;
    std::string kolonlar;  // key columns joined by ","
};
struct BenzerTablo {
    bool var = true;
    std::vector<BenzerKolon> kolonlar;
    std::vector<BenzerTetik> tetikler;
    std::vector<BenzerIndeks> indeksler;
};

// Rows of Zirve's tables; amounts as decimal(19,2) (kuruş), none for NULL.
struct FisbilSatiri {
    std::int64_t refno = 0;
    std::string fisno, fistar, ekaciklama, ozkod, fis_guid;
    std::optional<std::int64_t> btop, atop;
};
struct YevmiyeSatiri {
    std::int64_t refno = 0;
    std::int32_t refno2 = 0;
    std::string tip, gmkod, fistar, fisno, aciklama, evrakno, vergino;
    std::optional<std::int64_t> borclu, alacakli;
};
struct HesplanSatiri {
    std::string kod;
    std::optional<std::string> detay;
};
struct FaturaSatiri {
    std::string ettn;
    int muhasebelestirildi = 0;
};

// Faults on request.
struct ZirveArizasi {
    std::optional<zirve::BaglantiHatasi> baglanti;  // every connection attempt fails so
    int baglanti_sayisi_sonra = -1;  // with baglanti: fail only after this many successes
    std::optional<std::int64_t> kilit_sonucu;        // sp_getapplock answers this (e.g. -1)
    bool kilit_bos = false;                          // sp_getapplock gives no row
    int numara_kapilsin = 0;   // this many attempts find their new number taken by another writer
    bool commit_kayip = false; // the commit is applied but its answer is lost
    std::int64_t eksik_bildirim = 0;  // inserted line rows are reported this many short
    bool geri_okuma_farki = false;    // read-backs show the first line's debit one kuruş more
    bool para_kolonlari = false;      // Borclu, Alacakli, Btop, Atop arrive as money
    std::optional<std::string> sql_hatasi;  // every statement fails with this text
};

class ZirveBenzeri : public zirve::SqlFabrikasi {
public:
    ZirveBenzeri();  // the four tables with Zirve's usual catalogue, empty, database "ZIRVE2024"

    Sonuc<std::unique_ptr<zirve::SqlBaglantisi>, zirve::BaglantiHatasi> baglan(
        const zirve::BaglantiIstegi& istek) override;

    // A statement not known by its text answers this (registered per exact text).
    void kaydet(std::string sql, zirve::SqlYaniti yanit);
    void kaydet(std::string sql, zirve::SqlHatasi hata);

    // Data and state; take `kilit()` when touching them while connections may run.
    std::mutex& kilit() { return m_; }
    std::string surum = "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)\n\tStandard Edition";
    std::string veritabani = "ZIRVE2024";
    std::vector<std::string> veritabanlari = {"ZIRVE2023", "ZIRVE2024"};
    std::map<std::string, BenzerTablo> katalog;  // by watched name, "dbo.fisbil", ...
    std::vector<FisbilSatiri> fisbil;
    std::vector<YevmiyeSatiri> yevmiye;
    std::vector<HesplanSatiri> hesplan;
    std::vector<FaturaSatiri> fatura;
    ZirveArizasi ariza;
    // Runs first for every statement the tables answer, under `kilit()`: it may change the
    // tables or the agent's store (another session acting between two statements) but must not
    // call the stand-in.
    std::function<void(const std::string& sql)> ifade_oncesi;

    // What arrived: every connection request and every statement text with its parameters.
    std::vector<zirve::BaglantiIstegi> istekler() const;
    std::vector<std::pair<std::string, std::vector<zirve::SqlDeger>>> ifadeler() const;
    // Every command time-out set on a connection, in order.
    std::vector<std::chrono::seconds> komut_sureleri() const;

private:
    friend class BenzerBaglanti;
    Sonuc<zirve::SqlYaniti, zirve::SqlHatasi> calistir(const std::string& sql, const std::vector<zirve::SqlDeger>& p);

    mutable std::mutex m_;
    std::map<std::string, Sonuc<zirve::SqlYaniti, zirve::SqlHatasi>> kayitli_;
    std::vector<zirve::BaglantiIstegi> istekler_;
    std::vector<std::pair<std::string, std::vector<zirve::SqlDeger>>> ifadeler_;
    std::vector<std::chrono::seconds> komut_sureleri_;
    int basarili_baglanti_ = 0;
    int kapilan_numara_ = 0;
    std::int64_t sonraki_refno_ = 1;
    // The state at BEGIN TRANSACTION, restored by a rollback.
    struct Anlik {
        std::vector<FisbilSatiri> fisbil;
        std::vector<YevmiyeSatiri> yevmiye;
    };
    std::optional<Anlik> anlik_;
    // The connection whose transaction holds the numbering lock; the snapshot is its own then.
    const void* kilit_sahibi_ = nullptr;
    std::condition_variable kilit_cv_;
};

}  // namespace tolva::test
