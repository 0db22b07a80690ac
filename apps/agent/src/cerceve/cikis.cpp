/*
 * Gives up this agent's firm locks, either when called directly or from a delayed exit that finds
 * the state through ortak_durum().
 */
#include "cerceve/cikis.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cerceve/ajan_adi.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/kayit.hpp"
#include "db/firma.hpp"

namespace tolva::ajan {

void kendi_kilitlerini_birak(const AjanDurumu& durum) {
    auto b = durum.db->kilitle();
    if (!b) {
        olay().warn("firma kilitleri birakilamadi hata=kilit");
        return;
    }
    if (auto s = db::sahibin_kilitlerini_birak(**b, ajan_adi()); !s)
        olay().warn("firma kilitleri birakilamadi hata={}", s.hata());
}

void gecikmeli_cikis() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Null until start-up publishes the state; the exit then skips the release.
        if (const AjanDurumu* d = ortak_durum()) kendi_kilitlerini_birak(*d);
        // _Exit runs no destructors or atexit handlers, so buffered log lines must be flushed
        // here.
        olay().flush();
        std::_Exit(0);
    }).detach();
}

}  // namespace tolva::ajan
