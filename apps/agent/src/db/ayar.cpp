/*
 * Reads and writes settings, appends log rows and wraps transactions. An Islem starts a
 * transaction, or a savepoint inside an open one; bitir() commits it, and destruction without
 * bitir() rolls it back. The Baglanti must outlive its Islem, which keeps a plain pointer to it.
 */
#include "db/db.hpp"

#include <utility>

#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

std::optional<std::string> ayar_oku(Baglanti& b, std::string_view anahtar) {
    auto k = b.hazirla("select deger from ayar where anahtar = ?1");
    if (!k) return std::nullopt;
    k->bagla(1, anahtar);
    auto satir = k->adim();
    // A failed read, a missing key and a NULL value all look the same to the caller.
    if (!satir || !*satir || k->bos_mu(0)) return std::nullopt;
    return k->metin(0);
}

DbSonuc ayar_yaz(Baglanti& b, std::string_view anahtar, std::string_view deger) {
    auto k = b.hazirla(
        "insert into ayar (anahtar, deger) values (?1, ?2) "
        "on conflict(anahtar) do update set deger = excluded.deger");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, anahtar).bagla(2, deger);
    return k->calistir();
}

void gunluk_ekle(Baglanti& b, std::string_view tur, std::string_view mesaj) {
    auto k = b.hazirla("insert into gunluk (zaman, tur, mesaj) values (?1, ?2, ?3)");
    if (!k) return;
    k->bagla(1, zaman::simdi_rfc3339()).bagla(2, tur).bagla(3, mesaj);
    (void)k->calistir();  // a lost log row must not undo the change it describes
}

// Takes the write lock at the start, so a busy store shows up here and not at the first write.
DbSonuc islem_baslat(Baglanti& b) { return b.calistir("begin immediate"); }

DbSonuc islem_bitir(Baglanti& b) { return b.calistir("commit"); }

void islem_geri_al(Baglanti& b) { (void)b.calistir("rollback"); }

Sonuc<Islem, std::string> Islem::baslat(Baglanti& b) {
    // Inside an open transaction (a document's reading holds one) a savepoint stands in, so
    // that this part still commits or rolls back as a whole within the outer one.
    const bool ic = b.islem_icinde();
    // Nested parts can share one savepoint name, since SQLite matches the most recent one.
    if (auto s = ic ? b.calistir("savepoint islem_ic") : islem_baslat(b); !s) return hata(std::move(s).hata());
    return Islem(b, ic);
}

DbSonuc Islem::bitir() {
    if (!b_) return hata(std::string("işlem zaten bitmiş"));
    // Clearing b_ first makes the destructor's geri_al() do nothing, whatever the outcome below.
    Baglanti* b = std::exchange(b_, nullptr);
    if (ic_) {
        auto s = b->calistir("release islem_ic");
        // "rollback to" undoes the changes but keeps the savepoint open, so a release must follow
        // to remove it.
        if (!s) {
            (void)b->calistir("rollback to islem_ic");
            (void)b->calistir("release islem_ic");
        }
        return s;
    }
    auto s = islem_bitir(*b);
    // A failed commit, on a busy store for example, can leave the transaction open, so it is ended
    // here.
    if (!s) islem_geri_al(*b);
    return s;
}

void Islem::geri_al() {
    Baglanti* b = std::exchange(b_, nullptr);
    if (!b) return;
    if (!ic_) return islem_geri_al(*b);
    (void)b->calistir("rollback to islem_ic");
    (void)b->calistir("release islem_ic");
}

Islem::Islem(Islem&& o) noexcept : b_(std::exchange(o.b_, nullptr)), ic_(o.ic_) {}

Islem::~Islem() { geri_al(); }

}  // namespace tolva::db
