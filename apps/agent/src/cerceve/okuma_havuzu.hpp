#pragma once
// Read-only store connections for the routes that only read. Each such request borrows one
// for its whole handler, so reads run side by side instead of queueing for the writer's lock,
// and never see a transaction the writer has not committed. Writes keep the one writer.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cerceve/http.hpp"
#include "cerceve/kilit.hpp"
#include "db/baglanti.hpp"

namespace tolva::ajan {

class OkumaHavuzu : public std::enable_shared_from_this<OkumaHavuzu> {
public:
    // Connections to the store file `yol`, opened when first needed, at most `en_cok` at once.
    OkumaHavuzu(std::filesystem::path yol, std::size_t en_cok);
    OkumaHavuzu(const OkumaHavuzu&) = delete;
    OkumaHavuzu& operator=(const OkumaHavuzu&) = delete;

    // A borrowed connection, handed back when destroyed. One whose lock a holder poisoned is
    // closed instead, and a new one is opened in its place when next needed.
    class Odunc {
    public:
        Odunc(Odunc&& o) noexcept = default;
        Odunc& operator=(Odunc&&) = delete;
        Odunc(const Odunc&) = delete;
        Odunc& operator=(const Odunc&) = delete;
        ~Odunc();
        const std::shared_ptr<Kilitli<db::Baglanti>>& baglanti() const { return b_; }

    private:
        friend class OkumaHavuzu;
        Odunc(std::shared_ptr<OkumaHavuzu> h, std::shared_ptr<Kilitli<db::Baglanti>> b)
            : h_(std::move(h)), b_(std::move(b)) {}
        std::shared_ptr<OkumaHavuzu> h_;
        std::shared_ptr<Kilitli<db::Baglanti>> b_;
    };

    // A free connection, a new one while fewer than the ceiling are open, or else the next one
    // handed back (waits). None when a new one cannot be opened.
    std::optional<Odunc> al();

    std::size_t acik_sayisi() const;  // connections open, lent or free

private:
    void geri_ver(std::shared_ptr<Kilitli<db::Baglanti>> b);

    const std::filesystem::path yol_;
    const std::size_t en_cok_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Kilitli<db::Baglanti>>> bos_;
    std::size_t acik_ = 0;
};

// The handler `asil` on a borrowed read-only connection: while it runs, the state it is given
// has that connection as `db`. A request whose client has already gone gets a bare
// kIstemciGitti and borrows nothing. When the writer is poisoned, or no connection can be had, it
// runs on the writer as any other route (so its replies stay the same). A handler run this way
// must not write to the store.
Isleyici salt_okunur_isleyici(Isleyici asil);

}  // namespace tolva::ajan
