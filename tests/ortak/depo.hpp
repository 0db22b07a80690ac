#pragma once
// A fresh store for module tests, and builders that write test documents, header amounts and
// items as the intake leaves them: the document row with the scan's own kind "e-Fatura" and
// bound values, amounts and items through the store's own writers.
//
//   test::TazeDepo d;
//   test::belge_yaz(d.b(), {.id = "a", .durum = "Hazır", .firma = "ACME"});
//   test::tutar_yaz(d.b(), "a", 10000, 2000, 12000);
//   test::kalem_yaz(d.b(), "a", "kalem", "770", 10000, 2000);
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "ortak/gecici_klasor.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::test {

// The raw openings of a file, without the store's settings or schema: for legacy layouts made
// by hand and for copies (backups) that must stay as they are, not switched to write-ahead
// logging.
struct HamAcici {
    // Read-write, creating the file.
    static Sonuc<db::Baglanti, std::string> ac(const std::filesystem::path& yol) {
        return db::Baglanti::ac(yol.string());
    }
    // Read-only; fails when the file is missing.
    static Sonuc<db::Baglanti, std::string> salt_okunur_ac(const std::filesystem::path& yol) {
        return db::Baglanti::salt_okunur_ac(yol.string());
    }
};

inline Sonuc<db::Baglanti, std::string> ham_ac(const std::filesystem::path& yol) { return HamAcici::ac(yol); }
inline Sonuc<db::Baglanti, std::string> ham_salt_okunur_ac(const std::filesystem::path& yol) {
    return HamAcici::salt_okunur_ac(yol);
}

// A store file opened as start-up opens it, in a fresh temporary folder removed afterwards.
class TazeDepo {
public:
    TazeDepo() {
        auto b = db::ac(klasor_.yol() / "ajan.db");
        if (!b) throw std::runtime_error(b.hata());
        b_ = std::move(b).deger();
    }
    TazeDepo(const TazeDepo&) = delete;
    TazeDepo& operator=(const TazeDepo&) = delete;

    db::Baglanti& b() { return b_; }
    const std::filesystem::path& klasor() const { return klasor_.yol(); }
    // Runs SQL; throws on failure.
    void sql(const std::string& metin) {
        if (auto s = b_.calistir(metin); !s) throw std::runtime_error(metin + ": " + s.hata());
    }

private:
    GeciciKlasor klasor_;  // first: removed after the connection is closed
    db::Baglanti b_;
};

// A document row. Registration gives a random id, tests need fixed ones: the row is written
// here, with `id` also as its content hash.
struct TestBelgesi {
    std::string id;
    std::string durum = "Yüklendi";
    std::string firma;
    std::string ozet;
    std::string dosya_adi = "x";
    std::string dosya = "x";
    std::string olusturma = "2024-01-01T00:00:00Z";
    std::string tur = "e-Fatura";
    std::string ozet_hash;  // empty: the id
};

inline void belge_yaz(db::Baglanti& b, const TestBelgesi& t) {
    auto k = b.hazirla(
        "insert into belge (id, dosya, dosya_adi, tur, firma, ozet, durum, ozet_hash, olusturma) "
        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!k) throw std::runtime_error(k.hata());
    k->bagla(1, t.id).bagla(2, t.dosya).bagla(3, t.dosya_adi).bagla(4, t.tur).bagla(5, t.firma).bagla(6, t.ozet);
    k->bagla(7, t.durum).bagla(8, t.ozet_hash.empty() ? t.id : t.ozet_hash).bagla(9, t.olusturma);
    if (auto s = k->calistir(); !s) throw std::runtime_error("belge yazılamadı: " + s.hata());
}

// The header amounts (belge_tutar) through the store's writer.
inline void tutar_yaz(db::Baglanti& b, std::string_view id, domain::Kurus matrah, domain::Kurus kdv,
                      domain::Kurus toplam, std::string_view tarih = "2024-03-05", std::string_view satici = "Satıcı") {
    if (auto s = db::belge_tutari_yaz(b, id, matrah, kdv, toplam, tarih, satici); !s)
        throw std::runtime_error("tutar yazılamadı: " + s.hata());
}

// An item with its account and source, then its amounts, through the store's writers.
inline void kalem_yaz(db::Baglanti& b, std::string_view id, std::string_view kalem, std::string_view hesap,
                      domain::Kurus net = 0, domain::Kurus kdv = 0, std::string_view kaynak = "sozluk") {
    if (auto s = db::belge_kalemi_yaz(b, id, kalem, hesap, kaynak); !s)
        throw std::runtime_error("kalem yazılamadı: " + s.hata());
    if (auto s = db::kalem_tutari_yaz(b, id, kalem, net, kdv); !s)
        throw std::runtime_error("kalem tutarı yazılamadı: " + s.hata());
}

}  // namespace tolva::test
