/*
 * Runs queued work on detached threads that share one mutex, one queue and two counters. gonder
 * queues a task and wakes or starts a worker; calis takes tasks until it has idled too long or the
 * pool closes.
 */
#include "cerceve/havuz.hpp"

#include <malloc.h>

#include <thread>

namespace tolva::ajan {

EngelleyenHavuz::EngelleyenHavuz(std::size_t en_cok, std::chrono::milliseconds bosta_suresi)
    : en_cok_(en_cok == 0 ? 1 : en_cok), bosta_suresi_(bosta_suresi) {}

EngelleyenHavuz::~EngelleyenHavuz() {
    std::unique_lock<std::mutex> l(m_);
    kapaniyor_ = true;
    cv_.notify_all();
    // Workers look at kapaniyor_ only once the queue is empty, so queued tasks still run before
    // the count reaches zero.
    bitti_cv_.wait(l, [&] { return sayi_ == 0; });
}

void EngelleyenHavuz::gonder(std::function<void()> is) {
    std::lock_guard<std::mutex> l(m_);
    kuyruk_.push_back(std::move(is));
    // A woken worker stays counted as idle until it retakes the lock, hence the comparison with
    // the queue length: one idle and two queued starts another thread.
    if (bosta_ >= kuyruk_.size() || sayi_ >= en_cok_) {
        cv_.notify_one();
        return;
    }
    ++sayi_;
    std::thread([this] { calis(); }).detach();
}

void EngelleyenHavuz::calis() {
    std::unique_lock<std::mutex> l(m_);
    bool bosta_bitti = false;
    while (true) {
        if (kuyruk_.empty()) {
            if (kapaniyor_) break;
            ++bosta_;
            bool var = cv_.wait_for(l, bosta_suresi_, [&] { return !kuyruk_.empty() || kapaniyor_; });
            --bosta_;
            if (!var) {  // idle long enough
                bosta_bitti = true;
                break;
            }
            continue;
        }
        auto is = std::move(kuyruk_.front());
        kuyruk_.pop_front();
        l.unlock();
        // Runs unlocked, so a task may itself call gonder.
        is();
        is = nullptr;
        l.lock();
    }
    --sayi_;
    if (sayi_ == 0) bitti_cv_.notify_all();
    l.unlock();
    // A shrinking pool gives the memory freed after load back to the system.
    if (bosta_bitti) malloc_trim(0);
}

EngelleyenHavuz& engelleyen_havuz() {
    static auto* havuz = new EngelleyenHavuz();  // never destroyed: detached work may still run
    return *havuz;
}

}  // namespace tolva::ajan
