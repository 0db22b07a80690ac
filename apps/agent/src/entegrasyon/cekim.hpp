#pragma once
// The e-invoice fetch run: list the range at the integrator, drop what the store knows,
// download at most 200 new invoices into entegrator/gelen and hand them to the document
// pipeline as "e-Fatura" documents of the firm, keeping CekimDurumu current throughout. The
// run blocks its own thread from the blocking pool, never a server worker.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/durum.hpp"
#include "entegrasyon/kimlik_kaydi.hpp"
#include "tolva/eentegrator/elpo.hpp"
#include "tolva/eentegrator/izibiz.hpp"
#include "tolva/eentegrator/tipler.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon::cekim {

using eentegrator::EntegratorTarihi;
using eentegrator::FaturaOzeti;

inline constexpr std::size_t kBelgeSiniri = 200;

// The run's inputs, handed over by the fetch endpoint.
struct CekimGirdisi {
    ajan::AjanDurumu durum;
    AlanHaritasi alanlar;  // the record's fields, only to mask messages
    EntegratorTarihi baslangic;
    EntegratorTarihi bitis;
    std::uint32_t sayfa_siniri = 20;
    std::string firma;  // trimmed, upper-cased; empty: no firm
    std::filesystem::path klasor;
    std::uint64_t indirme_arasi_ms = 150;
};

// Owns the one-fetch flag from the moment the endpoint took it: its release runs exactly once,
// whichever way the run ends (or never starts).
class GorevBekcisi {
public:
    explicit GorevBekcisi(ajan::AjanDurumu durum) : durum_(std::move(durum)) {}
    ~GorevBekcisi();
    GorevBekcisi(const GorevBekcisi&) = delete;
    GorevBekcisi& operator=(const GorevBekcisi&) = delete;

private:
    ajan::AjanDurumu durum_;
};

// An active phase becomes "hata" "beklenmeyen-kesinti"; the flag is cleared in every case.
void gorev_bekcisini_birak(const ajan::AjanDurumu& durum);

struct Ayiklama {
    std::vector<FaturaOzeti> yeniler;
    std::uint64_t bilinen = 0;
};
// Drops summaries whose "E:{ettn}" key a document holds (a failed lookup keeps the summary).
// Opens its own connection; its error is the store's text.
Sonuc<Ayiklama, std::string> yeni_faturalari_ayikla(const std::filesystem::path& db_yolu,
                                                    std::vector<FaturaOzeti> ozetler);
void belge_sinirina_kirp(std::vector<FaturaOzeti>& ozetler);
// Trimmed; of the first 64 characters ASCII letters, digits and "-" kept, others "_";
// empty: "belgesiz".
std::string guvenli_ad_uret(std::string_view metin);
// 36 characters, "-" at the 9th, 14th, 19th and 24th, hexadecimal digits elsewhere.
bool ettn_bicimi_mi(std::string_view ettn);

// Where a download is written: "ettn-{ad}.xml", unless a document points to that file, then
// the first "ettn-{ad}-{n}.xml" (n from 2) that no document points to. A file nobody points to
// may be replaced. Without a store connection an existing file is never replaced.
Sonuc<std::filesystem::path, std::string> indirme_yolu(db::Baglanti* b, const std::filesystem::path& klasor,
                                                       std::string_view guvenli_ad);

struct IslemeSayilari {
    std::uint64_t yeni = 0;
    std::uint64_t mukerrer = 0;
    std::uint64_t kontrol = 0;
    std::uint64_t okunamayan = 0;
};
// Registers and reads the saved files; writes the "entegrator" activity-log row. Opens its own
// connection; its error is the store's text.
Sonuc<IslemeSayilari, std::string> indirilenleri_isle(const ajan::AjanDurumu& durum,
                                                      const std::vector<std::filesystem::path>& dosyalar,
                                                      std::string_view firma);

// The task body for one connector type; every outcome ends in CekimDurumu.
template <class B>
void cekim_gorevi(B baglayici, CekimGirdisi girdi);

extern template void cekim_gorevi<eentegrator::elpo::ElpoIstemcisi>(eentegrator::elpo::ElpoIstemcisi, CekimGirdisi);
extern template void cekim_gorevi<eentegrator::izibiz::IzibizIstemcisi>(eentegrator::izibiz::IzibizIstemcisi,
                                                                         CekimGirdisi);

}  // namespace tolva::entegrasyon::cekim
