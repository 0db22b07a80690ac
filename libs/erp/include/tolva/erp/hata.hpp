#pragma once
// The error of every ERP operation, its texts, and the small converters the request bodies and
// the canonical texts share.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::erp {

enum class ErpHataTuru : std::uint8_t {
    PlanSatirsiz = 0,
    BilinmeyenHesap = 1,
    Dengesiz = 2,              // borc, alacak
    ToplamUyusmuyor = 3,
    TarihGecersiz = 4,         // metin
    SatirGecersiz = 5,         // sira, sorun
    CalismaYiliUyusmuyor = 6,  // yil (a), metin
    KimlikAlaniEksik = 7,      // metin: the field
    AnahtarGecersiz = 8,       // metin: the key
    BelgeKimligiGecersiz = 9,
    IstemciKurulamadi = 10,    // metin
    BaglantiKurulamadi = 11,   // deneme, metin
    ZamanAsimi = 12,           // deneme
    BaglantiKesildi = 13,      // metin
    Http = 14,                 // kod, metin
    Yetkisiz = 15,             // metin
    ErpReddetti = 16,          // kod, metin
    KismiBasarisizlik = 17,    // a: rows booked, metinler
    YanitCozulemedi = 18,      // metin
    BelirsizYanit = 19,        // kod, metin: a reply that does not say whether the voucher was booked
    SorguBasarisiz = 20,       // metin: the look-up after a voucher request failed (its error's text)
};

enum class SatirSorunu : std::uint8_t { HesapBicimi = 0, TutarBicimi = 1, IkisiDolu = 2, IkisiBos = 3 };

struct ErpHatasi {
    ErpHataTuru tur = ErpHataTuru::YanitCozulemedi;
    std::string metin;
    std::int64_t a = 0;  // debit sum, year, rows booked
    std::int64_t b = 0;  // credit sum
    std::uint64_t kod = 0;  // HTTP status or the ERP's row status
    std::uint32_t deneme = 0;
    std::uint64_t sira = 0;
    SatirSorunu sorun = SatirSorunu::HesapBicimi;
    std::vector<std::string> metinler;
    // Set by the clients: a voucher request may have reached the ERP and nothing since (a
    // look-up) has shown that it was not booked.
    bool gonderim_sonrasi = false;

    static ErpHatasi yap(ErpHataTuru t, std::string m = {}) {
        ErpHatasi h;
        h.tur = t;
        h.metin = std::move(m);
        return h;
    }
    // The ERP may have booked the voucher: the send ledger records "belirsiz". One rule for
    // every client: before any voucher request was sent a failure is certain; after one, only a
    // refusal with a 4xx status other than 408 and 429 (the ERP's own row status included) is
    // certain, and a time-out, a cut connection, 408, 429, any 5xx, a 2xx without a readable
    // reference or a failed look-up is uncertain.
    bool belirsiz() const;
    friend bool operator==(const ErpHatasi&, const ErpHatasi&) = default;
};

// 408, 429 and every 5xx: a reply to a voucher request that leaves its booking open.
bool belirsiz_durum_mu(std::uint64_t kod);
// The error of such a reply, `metin` its trimmed body.
ErpHatasi belirsiz_yanit_hatasi(std::uint64_t kod, std::string metin);
// `h` as the outcome of a voucher request after which a post may have reached the ERP (`gitti`).
ErpHatasi gonderimden_sonra(ErpHatasi h, bool gitti = true);

std::string satir_sorunu_metni(SatirSorunu s);
std::string gonderim_hatasi_metni(const ErpHatasi& h);

struct ErpTarihi {
    std::uint16_t yil = 1;
    std::uint8_t ay = 1;
    std::uint8_t gun = 1;
    friend bool operator==(const ErpTarihi&, const ErpTarihi&) = default;
};

std::string tarihi_tireli_yaz(const ErpTarihi& t);   // "YYYY-AA-GG"
std::string tarihi_noktali_yaz(const ErpTarihi& t);  // "GG.AA.YYYY"
// Kuruş as lira: an integer when whole, else the shortest double that reads back the same.
nlohmann::json tutari_json_yap(std::int64_t kurus);
// The base followed directly by the path.
std::string adres_kur(std::string_view taban, std::string_view yol);

}  // namespace tolva::erp
