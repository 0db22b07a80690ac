/*
 * Creates the two handles whose types the header only declares, and publishes one process-wide
 * copy of the state.
 */
#include "cerceve/durum.hpp"

#include "cerceve/entegrasyon_durumu.hpp"
#include "db/sayim.hpp"

namespace tolva::ajan {

AjanDurumu::AjanDurumu()
    : sayim_kopyasi(std::make_shared<db::SayimKopyasi>()),
      entegrasyon(std::make_shared<entegrasyon::EntegrasyonDurumu>()) {}

namespace {
std::atomic<const AjanDurumu*> ortak{nullptr};
}

bool ortak_durum_ayarla(const AjanDurumu& durum) {
    auto* yeni = new AjanDurumu(durum);  // lives as long as the process
    const AjanDurumu* bos = nullptr;
    // The swap succeeds only from null, so one of two racing callers wins; release and acquire
    // ordering shows readers a fully built copy.
    if (ortak.compare_exchange_strong(bos, yeni, std::memory_order_acq_rel)) return true;
    delete yeni;
    return false;
}

const AjanDurumu* ortak_durum() { return ortak.load(std::memory_order_acquire); }

}  // namespace tolva::ajan
