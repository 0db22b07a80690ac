#include "tolva/ocr/butce.hpp"

#include <algorithm>
#include <thread>

#include "tolva/ocr/goruntu.hpp"

namespace tolva::ocr {

OcrButcesi::OcrButcesi(std::uint64_t bayt, std::size_t en_cok_is)
    : toplam_(bayt), en_cok_is_(std::max<std::size_t>(1, en_cok_is)) {}

OcrButcesi::Pay::~Pay() {
    if (butce_) butce_->ver(bayt_);
}

OcrButcesi::Pay OcrButcesi::al(std::uint64_t bayt) {
    std::unique_lock<std::mutex> l(m_);
    const std::uint64_t bilet = sonraki_bilet_++;
    cv_.wait(l, [&] {
        if (bilet != siradaki_ || calisan_ >= en_cok_is_) return false;
        // A job larger than the whole budget waits until nothing else runs.
        return calisan_ == 0 || tutulan_ + bayt <= toplam_;
    });
    ++siradaki_;
    ++calisan_;
    tutulan_ += bayt;
    l.unlock();
    cv_.notify_all();  // the next in line may fit as well
    return Pay(this, bayt);
}

void OcrButcesi::ver(std::uint64_t bayt) {
    {
        std::lock_guard<std::mutex> l(m_);
        --calisan_;
        tutulan_ -= bayt;
    }
    cv_.notify_all();
}

void OcrButcesi::ayarla(std::uint64_t bayt, std::size_t en_cok_is) {
    {
        std::lock_guard<std::mutex> l(m_);
        toplam_ = bayt;
        en_cok_is_ = std::max<std::size_t>(1, en_cok_is);
    }
    cv_.notify_all();
}

namespace {
constexpr std::uint64_t kSurecButcesi = 2ull << 30;
// A job near the pixel cap must run alone, as the header promises.
static_assert(ocr_maliyeti(99'800'000) > kSurecButcesi);
}  // namespace

OcrButcesi& ocr_butcesi() {
    static OcrButcesi b(kSurecButcesi, std::max(1u, std::thread::hardware_concurrency()));
    return b;
}

OcrButcesi::Pay ocr_payi_al(const std::filesystem::path& goruntu) {
    auto piksel = beyan_edilen_piksel(goruntu);
    return ocr_butcesi().al(piksel && *piksel <= en_cok_piksel ? ocr_maliyeti(*piksel) : 0);
}

}  // namespace tolva::ocr
