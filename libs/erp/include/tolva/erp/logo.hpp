#pragma once
// The Logo client: a token (password grant, client credentials in Basic form), a lookup of the
// voucher by its document number (the voucher key) and the post to GLSlips. A voucher Logo
// already holds is never posted again; a failed send is uncertain or not by the one rule of
// ErpHatasi::belirsiz. Every call blocks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolva/eentegrator/http.hpp"
#include "tolva/erp/ayar.hpp"
#include "tolva/erp/dogrulama.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/http_istemci/http_istemci.hpp"

namespace tolva::erp::logo {

struct LogoKimligi {
    std::string taban_url;
    std::string istemci_kimligi;
    std::string istemci_sirri;
    std::string kullanici;
    std::string sifre;
    std::string firma_no;
};

struct LogoFisBasligi {
    std::string numara = "~";
    std::int64_t tur = 1;
};
LogoFisBasligi fis_basligi_varsayilan();

// The token of one send, behind its own lock.
class TokenOnbellegi {
public:
    std::optional<std::string> oku() const {
        std::lock_guard<std::mutex> k(m_);
        return t_;
    }
    void sakla(std::optional<std::string> t) {
        std::lock_guard<std::mutex> k(m_);
        t_ = std::move(t);
    }

private:
    mutable std::mutex m_;
    std::optional<std::string> t_;
};

struct LogoIstemcisi {
    http_istemci::Istemci istemci;
    std::string taban;  // trimmed, without trailing "/"
    LogoKimligi kimlik;
    LogoFisBasligi baslik;
    ErpAyari ayar;
    eentegrator::Uyuyucu uyu;
    std::shared_ptr<TokenOnbellegi> token = std::make_shared<TokenOnbellegi>();
};
Sonuc<LogoIstemcisi, ErpHatasi> istemci_kur(LogoKimligi k, const ErpAyari& ayar, eentegrator::Uyuyucu uyu = {});

Sonuc<std::string, ErpHatasi> token_al(const LogoIstemcisi& i);
Sonuc<std::string, ErpHatasi> token_getir(const LogoIstemcisi& i);

nlohmann::json fis_govdesi(const DogrulanmisPlan& p, const LogoFisBasligi& b);

struct LogoSonucu {
    bool zaten_var = false;             // the lookup found it: nothing posted
    std::optional<std::string> referans;
    std::uint32_t deneme_sayisi = 0;    // attempts of the post; 0 when found
};
Sonuc<LogoSonucu, ErpHatasi> fisi_gonder(const LogoIstemcisi& i, const DogrulanmisPlan& p);

ErpHatasi yanit_hatasi(std::uint16_t durum, std::string_view govde);
std::optional<std::string> ic_referansi_oku(const nlohmann::json& j);
// The message of a Logo error reply, with the ModelState texts; none when there is neither.
std::optional<std::string> hata_mesaji_cikar(std::string_view govde);
std::optional<std::string> json_metin_alani(const nlohmann::json& j, const char* ad);

}  // namespace tolva::erp::logo
