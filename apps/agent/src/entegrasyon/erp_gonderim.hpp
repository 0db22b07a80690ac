#pragma once
// The ERP side of the integrations: the voucher preparation, the send task and the three
// endpoints POST /api/entegrasyon/erp/{onizle,gonder,belirsizi-temizle}. The preparation and
// the task return their own errors; the endpoints turn them into replies.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "entegrasyon/defter.hpp"
#include "entegrasyon/erp_ortak.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon::erp {

struct HazirFis {
    ajan::FisPlani fis;
    std::size_t fis_sayisi = 0;
    std::vector<std::string> eski_anahtarlar;  // every voucher's legacy key by position, "" where it does not validate
};
// Why a document's voucher could not be prepared, with its text.
struct FisHazirlamaHatasi {
    enum class Tur : std::uint8_t {
        PlanYok,       // no plan (the plan's text)
        PlanGecersiz,  // the plan was refused (its text)
        SiraGecersiz,  // "bu belgede {} fiş var; fis sırası 0 ile {} arasında olmalı"
        Depo,          // the store could not be opened (its text)
    };
    Tur tur = Tur::Depo;
    std::string metin;
};

// The document's plan built on a connection of its own, and its voucher `n`.
Sonuc<HazirFis, FisHazirlamaHatasi> fisi_hazirla(const ajan::AjanDurumu& durum, const std::string& belge_id, std::uint64_t n);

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
// A send the ERP took, as the ledger now holds it ("basarili").
struct Gonderildi {
    std::string referans;  // the ERP's reference, "" when it gave none
    std::uint32_t deneme_sayisi = 0;
    bool zaten_var = false;  // the ERP already held the voucher
};

// A send that failed, or whose outcome the ledger could not take.
struct GonderimHatasi {
    enum class Tur : std::uint8_t {
        Erp,     // the check, the client or the ERP refused; the ledger holds `durum`
        Defter,  // the result write failed; `durum` and `referans` are what it was to hold
    };
    Tur tur = Tur::Erp;
    defter::GonderimDurumu durum = defter::GonderimDurumu::basarisiz;  // basarili, basarisiz or belirsiz
    std::string referans;
    std::optional<::tolva::erp::ErpHatasi> erp;  // the send's error, when it failed
    std::string defter_metni;                    // Defter: the ledger's text
};

// Builds the client, validates again, sends, writes the ledger, logs, records the transfer.
// Every claimed send ends in a result write.
Sonuc<Gonderildi, GonderimHatasi> gonderim_gorevi(const GonderimGirdisi& g);

ajan::Yanit onizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit gonder_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit belirsizi_temizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::entegrasyon::erp
