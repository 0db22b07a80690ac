/*
 * Lends read-only store connections to request handlers, with one mutex guarding both the free
 * list and the count of open ones. A borrower gets a free connection, opens one below the ceiling,
 * or waits; destroying the Odunc returns it through geri_ver, which wakes a waiter. The pool must
 * be owned by a shared_ptr, because al() calls shared_from_this.
 */
#include "cerceve/okuma_havuzu.hpp"

#include <utility>

#include "cerceve/durum.hpp"
#include "db/ac.hpp"

namespace tolva::ajan {

// A ceiling of 0 becomes 1, or al() would wait forever.
OkumaHavuzu::OkumaHavuzu(std::filesystem::path yol, std::size_t en_cok)
    : yol_(std::move(yol)), en_cok_(en_cok == 0 ? 1 : en_cok) {}

OkumaHavuzu::Odunc::~Odunc() {
    // A moved-from Odunc has a null h_, so a connection is handed back once.
    if (h_) h_->geri_ver(std::move(b_));
}

std::optional<OkumaHavuzu::Odunc> OkumaHavuzu::al() {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return !bos_.empty() || acik_ < en_cok_; });
    if (!bos_.empty()) {
        auto b = std::move(bos_.back());
        bos_.pop_back();
        return Odunc(shared_from_this(), std::move(b));
    }
    // The slot is counted before unlocking, so callers arriving during the slow open cannot exceed
    // the ceiling.
    ++acik_;
    l.unlock();
    auto b = db::salt_okunur_baglan(yol_);
    if (!b) {
        l.lock();
        --acik_;
        cv_.notify_one();
        return std::nullopt;
    }
    return Odunc(shared_from_this(), std::make_shared<Kilitli<db::Baglanti>>(std::move(b).deger()));
}

void OkumaHavuzu::geri_ver(std::shared_ptr<Kilitli<db::Baglanti>> b) {
    std::lock_guard<std::mutex> l(m_);
    if (b && !b->zehirli())
        bos_.push_back(std::move(b));
    else
        --acik_;
    // Either branch helps one waiter: a free connection or a free slot.
    cv_.notify_one();
}

std::size_t OkumaHavuzu::acik_sayisi() const {
    std::lock_guard<std::mutex> l(m_);
    return acik_;
}

Isleyici salt_okunur_isleyici(Isleyici asil) {
    return [asil = std::move(asil)](AjanDurumu& durum, const Istek& istek) -> Yanit {
        // A client that left while this waited for the pool takes no connection from the rest.
        if (istek.gitti_mi()) return Yanit::bos(kIstemciGitti);
        if (!durum.okuma_havuzu || !durum.db || durum.db->zehirli()) return asil(durum, istek);
        auto odunc = durum.okuma_havuzu->al();
        if (!odunc) return asil(durum, istek);
        // The writer goes back into the state before the connection goes back to the pool,
        // also when the handler throws.
        struct Yerine {
            AjanDurumu& d;
            std::shared_ptr<Kilitli<db::Baglanti>> yazici;
            ~Yerine() { d.db = std::move(yazici); }
        } yerine{durum, std::exchange(durum.db, odunc->baglanti())};
        return asil(durum, istek);
    };
}

}  // namespace tolva::ajan
