#pragma once
// Result values: what input or a peer can cause comes back as Sonuc<T, E>.
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolva {

// Wraps an error so that Sonuc<T, E> can be built from it even when T and E are one type.
template <class E>
struct Hata {
    E deger;
};
template <class E>
Hata<std::decay_t<E>> hata(E&& e) {
    return Hata<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Sonuc {
public:
    using deger_turu = T;
    using hata_turu = E;

    // A T itself is always a value, even when it also converts to E (nlohmann::json does).
    template <class U = T,
              std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                   !std::is_same_v<std::decay_t<U>, Sonuc> &&
                                   (std::is_same_v<std::decay_t<U>, T> ||
                                    !(std::is_constructible_v<E, U&&> && !std::is_same_v<T, E>)),
                               int> = 0>
    Sonuc(U&& d) : v_(std::in_place_index<0>, std::forward<U>(d)) {}
    // A bare error converts implicitly when it cannot be mistaken for a value.
    template <class U = E,
              std::enable_if_t<!std::is_same_v<T, E> && std::is_same_v<std::decay_t<U>, E> &&
                                   !std::is_constructible_v<T, U&&>,
                               int> = 0>
    Sonuc(U&& e) : v_(std::in_place_index<1>, std::forward<U>(e)) {}
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Sonuc(Hata<F> h) : v_(std::in_place_index<1>, std::move(h.deger)) {}

    bool tamam() const { return v_.index() == 0; }
    explicit operator bool() const { return tamam(); }

    T& deger() & { assert(tamam()); return std::get<0>(v_); }
    const T& deger() const& { assert(tamam()); return std::get<0>(v_); }
    T&& deger() && { assert(tamam()); return std::get<0>(std::move(v_)); }
    const E& hata() const& { assert(!tamam()); return std::get<1>(v_); }
    E&& hata() && { assert(!tamam()); return std::get<1>(std::move(v_)); }

    T& operator*() & { return deger(); }
    const T& operator*() const& { return deger(); }
    T&& operator*() && { return std::move(*this).deger(); }
    T* operator->() { return &deger(); }
    const T* operator->() const { return &deger(); }

    template <class U>
    T deger_veya(U&& yedek) const& { return tamam() ? deger() : static_cast<T>(std::forward<U>(yedek)); }

    friend bool operator==(const Sonuc& a, const Sonuc& b) { return a.v_ == b.v_; }

private:
    std::variant<T, E> v_;
};

// Success without a value.
struct Tamam {
    friend bool operator==(Tamam, Tamam) { return true; }
};

template <class E>
class [[nodiscard]] Sonuc<void, E> {
public:
    using hata_turu = E;
    Sonuc() = default;
    Sonuc(Tamam) {}
    template <class U = E, std::enable_if_t<std::is_same_v<std::decay_t<U>, E>, int> = 0>
    Sonuc(U&& e) : h_(std::forward<U>(e)), hatali_(true) {}
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Sonuc(Hata<F> h) : h_(std::move(h.deger)), hatali_(true) {}

    bool tamam() const { return !hatali_; }
    explicit operator bool() const { return tamam(); }
    const E& hata() const& { assert(hatali_); return h_; }
    E&& hata() && { assert(hatali_); return std::move(h_); }

    friend bool operator==(const Sonuc& a, const Sonuc& b) {
        return a.hatali_ == b.hatali_ && (!a.hatali_ || a.h_ == b.h_);
    }

private:
    E h_{};
    bool hatali_ = false;
};

}  // namespace tolva
