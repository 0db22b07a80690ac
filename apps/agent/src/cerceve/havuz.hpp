#pragma once
// The blocking pool: threads for work that may block (handlers, store work, child processes,
// long jobs). Threads are started on demand up to a ceiling and end after a while idle.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tolva::ajan {

class EngelleyenHavuz {
public:
    explicit EngelleyenHavuz(std::size_t en_cok = 512,
                             std::chrono::milliseconds bosta_suresi = std::chrono::seconds(10));
    ~EngelleyenHavuz();  // waits for the queued work
    EngelleyenHavuz(const EngelleyenHavuz&) = delete;
    EngelleyenHavuz& operator=(const EngelleyenHavuz&) = delete;

    // Queues `is`; when every thread is busy and the ceiling allows, starts another one.
    // The work must not throw (an escaping exception ends the process).
    void gonder(std::function<void()> is);

private:
    void calis();

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable bitti_cv_;
    std::deque<std::function<void()>> kuyruk_;
    std::size_t en_cok_;
    std::chrono::milliseconds bosta_suresi_;
    std::size_t sayi_ = 0;
    std::size_t bosta_ = 0;
    bool kapaniyor_ = false;
};

// The process-wide blocking pool (created on first use, never torn down).
EngelleyenHavuz& engelleyen_havuz();

}  // namespace tolva::ajan
