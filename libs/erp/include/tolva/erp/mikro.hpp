#pragma once
// The Mikro client: one call, MuhasebeFisKaydetV2, with the account data and the voucher
// lines in one JSON body. Mikro offers no lookup: only the send ledger guards a second send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolva/eentegrator/http.hpp"
#include "tolva/erp/ayar.hpp"
#include "tolva/erp/dogrulama.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/http_istemci/http_istemci.hpp"

namespace tolva::erp::mikro {

struct MikroKimligi {
    std::string taban_url;
    std::string api_anahtari;
    std::string calisma_yili;
    std::string firma_kodu;
    std::string kullanici_kodu;
    std::string sifre;
};

// Header numbers of the voucher lines: company, branch, voucher kind 11, voucher type 0.
struct MikroSabitleri {
    std::int64_t firma_no = 0;
    std::int64_t sube_no = 0;
    std::int64_t fmahsup_tipi = 11;
    std::int64_t tur = 0;
};

// calisma_yili, firma_kodu, kullanici_kodu not blank, sifre not empty.
Sonuc<void, ErpHatasi> kimligi_denetle(const MikroKimligi& k);
// The request body; the voucher's year must equal the trimmed working year. `sifre_tarihi` is
// the "YYYY-AA-GG" text of the password digest.
Sonuc<nlohmann::json, ErpHatasi> fis_govdesi(const DogrulanmisPlan& p, const MikroKimligi& k, const MikroSabitleri& s,
                                             std::string_view sifre_tarihi);

struct MikroIstemcisi {
    http_istemci::Istemci istemci;
    std::string taban;  // trimmed, without trailing "/"
    MikroKimligi kimlik;
    MikroSabitleri sabitler;
    ErpAyari ayar;
    eentegrator::Uyuyucu uyu;
};
Sonuc<MikroIstemcisi, ErpHatasi> istemci_kur(MikroKimligi k, MikroSabitleri s, const ErpAyari& ayar,
                                             eentegrator::Uyuyucu uyu = {});

struct MikroSonucu {
    std::optional<std::string> referans;
    std::uint32_t deneme_sayisi = 1;
};
// Builds the body, posts it once (never retried after it may have arrived), reads the reply: a
// booked voucher always comes with its reference; the outcome rule is ErpHatasi::belirsiz.
Sonuc<MikroSonucu, ErpHatasi> fisi_gonder(const MikroIstemcisi& i, const DogrulanmisPlan& p, std::string_view sifre_tarihi);
// Reads a final reply of status `durum` and text `govde`.
Sonuc<std::optional<std::string>, ErpHatasi> yaniti_oku(std::uint16_t durum, std::string_view govde);
ErpHatasi yanit_hatasi(std::uint16_t durum, std::string_view govde);

}  // namespace tolva::erp::mikro
