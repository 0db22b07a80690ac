#pragma once
// HTTP settings of the ERP clients; fixed at start-up, copied by each send. Header-only: the
// agent's shared state holds one instance.
#include <chrono>
#include <cstdint>

namespace tolva::erp {

struct ErpAyari {
    std::chrono::nanoseconds bekleme_tabani = std::chrono::milliseconds(250);
    std::chrono::nanoseconds bekleme_ust_siniri = std::chrono::seconds(4);
    std::uint32_t deneme_sayisi = 3;
    std::chrono::nanoseconds zaman_asimi = std::chrono::seconds(15);
};

}  // namespace tolva::erp
