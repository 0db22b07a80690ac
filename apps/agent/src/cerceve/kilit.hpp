#pragma once
// A mutex-guarded value that becomes unusable (poisoned) when a holder leaves its critical
// section by an exception, so that later users answer "kilit" instead of seeing half-done state.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tolva::ajan {

template <class T>
class Kilitli {
public:
    Kilitli() = default;
    explicit Kilitli(T deger) : deger_(std::move(deger)) {}
    Kilitli(const Kilitli&) = delete;
    Kilitli& operator=(const Kilitli&) = delete;

    class Tutucu {
    public:
        Tutucu(Tutucu&& o) noexcept
            : k_(std::exchange(o.k_, nullptr)), istisna_(o.istisna_), kilit_(std::move(o.kilit_)) {}
        Tutucu(const Tutucu&) = delete;
        Tutucu& operator=(const Tutucu&) = delete;
        ~Tutucu() {
            // Leaving by an exception poisons the value for every later holder.
            if (k_ && std::uncaught_exceptions() > istisna_) k_->zehirli_.store(true);
        }
        T& operator*() const { return k_->deger_; }
        T* operator->() const { return &k_->deger_; }

    private:
        friend class Kilitli;
        Tutucu(Kilitli* k, std::unique_lock<std::mutex> l)
            : k_(k), istisna_(std::uncaught_exceptions()), kilit_(std::move(l)) {}
        Kilitli* k_;
        int istisna_;
        std::unique_lock<std::mutex> kilit_;
    };

    // Waits for the lock; none when the value is poisoned (the lock is released again).
    std::optional<Tutucu> kilitle() {
        std::unique_lock<std::mutex> l(m_);
        if (zehirli_.load()) return std::nullopt;
        return Tutucu(this, std::move(l));
    }
    // Without waiting: none when held by someone else or poisoned.
    std::optional<Tutucu> dene() {
        std::unique_lock<std::mutex> l(m_, std::try_to_lock);
        if (!l.owns_lock() || zehirli_.load()) return std::nullopt;
        return Tutucu(this, std::move(l));
    }

    bool zehirli() const { return zehirli_.load(); }
    void zehirle() { zehirli_.store(true); }  // tests

private:
    std::mutex m_;
    std::atomic<bool> zehirli_{false};
    T deger_{};
};

}  // namespace tolva::ajan
