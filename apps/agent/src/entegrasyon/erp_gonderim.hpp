#pragma once
// The ERP side of the integrations: the voucher preparation, the send task and the three
// endpoints POST /api/entegrasyon/erp/{onizle,gonder,belirsizi-temizle}.
#include <cstdint>
#include <string>
#include <variant>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "entegrasyon/erp_ortak.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon::erp {

struct HazirFis {
    ajan::FisPlani fis;
    std::size_t fis_sayisi = 0;
};
// The document's plan built on a connection of its own, and its voucher `n`: 404 no plan, 422
// plan refused, 400 position out of range, 500 store.
Sonuc<HazirFis, ajan::Yanit> fisi_hazirla(const ajan::AjanDurumu& durum, const std::string& belge_id, std::uint64_t n);

struct GonderimGirdisi {
    ajan::AjanDurumu durum;
    domain::FisOnizleme onizleme;
    std::string fis_kimligi;
    std::string anahtar;
    std::string belge_id;
    AlanHaritasi kimlik;
    std::uint64_t fis = 0;
    ErpSistemi sistem = ErpSistemi::Mikro;
    std::int64_t deneme = 0;  // the claim this send writes its outcome under
};
// Builds the client, validates again, sends, writes the ledger, logs, records the transfer;
// gives the reply of the send. Every claimed send ends in a result write.
ajan::Yanit gonderim_gorevi(GonderimGirdisi g);

ajan::Yanit onizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit gonder_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit belirsizi_temizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::entegrasyon::erp
