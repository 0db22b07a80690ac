/*
 * Lists and downloads e-invoices through a SOAP service. kur checks the settings and oturum_ac
 * logs in for a session id. Requests are XML fragments wrapped by zarfla and sent through
 * soap_gonder; in the parsed reply, soap_hatasi_oku looks for an error element before the payload
 * is read. One query returns the headers for a direction and date range, so sayfa_getir cuts its
 * pages out of that list locally and keeps the list, under a mutex, for later pages. indir fetches
 * a single invoice and passes its content to icerik.
 */
#include "tolva/eentegrator/izibiz.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "tolva/domain/tutar.hpp"
#include "tolva/eentegrator/icerik.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::eentegrator::izibiz {

namespace {

using belge::xml::XmlDugumu;

EntegratorHatasi anlasilamadi(std::string m) { return EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, std::move(m)); }

// A blank attribute counts as missing, so callers need one test for both cases.
std::optional<std::string> nitelik(const XmlDugumu& d, std::string_view ad) {
    auto v = belge::xml::nitelik_oku(d.nitelikler, ad);
    if (!v) return std::nullopt;
    std::string k = unicode::kirp(*v);
    if (k.empty()) return std::nullopt;
    return k;
}

// Fails at the first missing or unreadable field, and fatura_listesi_al then gives up the whole
// list instead of returning part of it. UUID and ID are attributes of the invoice element; the
// other fields are children of HEADER.
EntegratorSonucu<FaturaOzeti> ozet_oku(const XmlDugumu& fatura, FaturaYonu yon) {
    FaturaOzeti o;
    auto ettn = nitelik(fatura, "UUID");
    if (!ettn) return hata(anlasilamadi("INVOICE UUID niteliği yok"));
    auto no = nitelik(fatura, "ID");
    if (!no) return hata(anlasilamadi("INVOICE ID niteliği yok"));
    const XmlDugumu* baslik = belge::xml::cocuk_bul(fatura.cocuklar, "HEADER");
    if (!baslik) return hata(anlasilamadi("INVOICE HEADER yok"));
    auto tarih_metni = oge_metni(*baslik, "ISSUE_DATE");
    if (!tarih_metni) return hata(anlasilamadi("ISSUE_DATE yok"));
    auto tarih = tipler::tarih_ayristir(*tarih_metni);
    if (!tarih) return hata(anlasilamadi("ISSUE_DATE okunamadı: " + *tarih_metni));
    // The counterparty is the sender of an incoming invoice and the receiver of an outgoing one.
    const char* karsi_adi = yon == FaturaYonu::Gelen ? "SENDER" : "RECEIVER";
    auto karsi = oge_metni(*baslik, karsi_adi);
    if (!karsi) return hata(anlasilamadi(std::string(karsi_adi) + " yok"));
    auto tutar_metni = oge_metni(*baslik, "PAYABLE_AMOUNT");
    if (!tutar_metni) return hata(anlasilamadi("PAYABLE_AMOUNT yok"));
    auto tutar = domain::tutar::tutar_ayristir(*tutar_metni);
    if (!tutar || *tutar < 0) return hata(anlasilamadi("PAYABLE_AMOUNT okunamadı: " + *tutar_metni));
    o.ettn = std::move(*ettn);
    o.fatura_no = std::move(*no);
    o.tarih = *tarih;
    o.karsi_taraf = std::move(*karsi);
    o.tutar = *tutar;
    return o;
}

}  // namespace

// Each input character is replaced once, so the ampersand of an entity written here is not escaped
// again.
std::string xml_kacis(std::string_view deger) {
    std::string o;
    o.reserve(deger.size());
    for (char c : deger) {
        switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case '\'': o += "&apos;"; break;
            default: o.push_back(c);
        }
    }
    return o;
}

// islem goes in as it is, so values inside it must have passed xml_kacis already. Braces in it
// stay literal, since fmt interprets only the format string.
std::string zarfla(std::string_view islem) {
    return fmt::format(
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:wsdl=\"{}\">"
        "<soapenv:Header/><soapenv:Body>{}</soapenv:Body></soapenv:Envelope>",
        kWsdlAdAlani, islem);
}

// A readable body is returned whatever its status, even HTTP 500, because SOAP faults arrive with
// that status and soap_hatasi_oku needs their text. A body that is not XML becomes a server error
// from 500 up and an unreadable reply below that.
EntegratorSonucu<XmlDugumu> soap_yanitini_ayristir(std::string_view govde, int durum) {
    if (!unicode::gecerli_utf8(govde)) return hata(anlasilamadi("SOAP yanıtı UTF-8 değil"));
    auto kok = belge::xml::ayristir(govde);
    if (!kok) {
        if (durum >= 500) return hata(EntegratorHatasi::sunucu(static_cast<std::uint16_t>(durum), "SOAP hatası okunamadı"));
        return hata(anlasilamadi("SOAP yanıtı XML değil: " + kok.hata()));
    }
    return std::move(kok).deger();
}

// Recognises two shapes, a SOAP Fault first and then an ERROR_TYPE element. hizmet is true for the
// second, which oturum_ac reports as rejected credentials; a Fault during login is classified by
// its wording instead.
std::optional<SoapHatasi> soap_hatasi_oku(const XmlDugumu& kok) {
    if (const XmlDugumu* f = belge::xml::dugum_ara(kok, "Fault"))
        return SoapHatasi{false, alt_oge_metni(*f, "faultcode"), alt_oge_metni(*f, "faultstring"), {}};
    if (const XmlDugumu* e = belge::xml::dugum_ara(kok, "ERROR_TYPE"))
        return SoapHatasi{true, alt_oge_metni(*e, "ERROR_CODE"), alt_oge_metni(*e, "ERROR_SHORT_DES"),
                          alt_oge_metni(*e, "ERROR_LONG_DES")};
    return std::nullopt;
}

// An expired session is recognised by wording alone: session or oturum anywhere in the lower-cased
// texts. The space between the parts keeps a match from forming across them. Other errors keep the
// HTTP status, which may be 200, and carry kod and metin cut to 300 characters.
EntegratorHatasi soap_hatasini_siniflandir(const SoapHatasi& h, int durum) {
    const std::string birlesik = unicode::kucuk(h.metin + " " + h.uzun_metin);
    if (birlesik.find("session") != std::string::npos || birlesik.find("oturum") != std::string::npos)
        return EntegratorHatasi::yap(HataTuru::OturumSuresiDoldu);
    return EntegratorHatasi::sunucu(static_cast<std::uint16_t>(durum), http::karakterle_kes(h.kod + ": " + h.metin, 300));
}

// Looks among the direct children only and treats an empty element as missing.
std::optional<std::string> oge_metni(const XmlDugumu& d, std::string_view ad) {
    const XmlDugumu* c = belge::xml::cocuk_bul(d.cocuklar, ad);
    if (!c) return std::nullopt;
    std::string m = belge::xml::metin(*c);
    if (m.empty()) return std::nullopt;
    return m;
}

// Unlike oge_metni, this searches deeper through dugum_ara and gives empty text for a missing
// element as well as an empty one.
std::string alt_oge_metni(const XmlDugumu& d, std::string_view ad) {
    const XmlDugumu* c = belge::xml::dugum_ara(d, ad);
    return c ? belge::xml::metin(*c) : std::string();
}

// Checks addresses and limits before a client is built. baslik_siniri bounds the whole list query,
// sayfa_boyutu the slice that sayfa_getir cuts from it.
EntegratorSonucu<IzibizIstemcisi> IzibizIstemcisi::kur(IzibizAyari ayar) {
    if (auto d = http::adresi_denetle(ayar.kimlik_adresi); !d) return hata(std::move(d).hata());
    if (auto d = http::adresi_denetle(ayar.fatura_adresi); !d) return hata(std::move(d).hata());
    if (ayar.sayfa_boyutu < 1 || ayar.sayfa_boyutu > 1000)
        return hata(EntegratorHatasi::yap(HataTuru::GecersizGirdi, "sayfa boyutu 1 ile 1000 arasında olmalı"));
    if (ayar.baslik_siniri < 1 || ayar.baslik_siniri > 25000)
        return hata(EntegratorHatasi::yap(HataTuru::GecersizGirdi, "başlık sınırı 1 ile 25000 arasında olmalı"));
    auto istemci = http::istemci_kur(ayar.ayar);
    if (!istemci) return hata(std::move(istemci).hata());
    return IzibizIstemcisi(std::move(ayar), std::move(istemci).deger());
}

// yeniden decides about retries: oturum_ac passes false, so a login is tried once, while
// fatura_sorgula passes true.
EntegratorSonucu<http::HamYanit> IzibizIstemcisi::soap_gonder(const std::string& adres, std::string zarf, bool yeniden) {
    http::GonderimIstegi istek{adres,
                               {{"content-type", "text/xml; charset=utf-8"}, {"soapaction", "\"\""}},
                               std::move(zarf)};
    return http::denemeli_gonder(istemci_, istek, yeniden, ayar_.ayar);
}

EntegratorSonucu<std::string> IzibizIstemcisi::oturum_ac() {
    const std::string islem = fmt::format(
        "<wsdl:LoginRequest><REQUEST_HEADER><APPLICATION_NAME>{}</APPLICATION_NAME></REQUEST_HEADER>"
        "<USER_NAME>{}</USER_NAME><PASSWORD>{}</PASSWORD></wsdl:LoginRequest>",
        xml_kacis(ayar_.ayar.kullanici_araci), xml_kacis(ayar_.kullanici), xml_kacis(ayar_.parola));
    auto y = soap_gonder(ayar_.kimlik_adresi, zarfla(islem), false);
    if (!y) return hata(std::move(y).hata());
    auto kok = soap_yanitini_ayristir(y->govde, y->durum);
    if (!kok) return hata(std::move(kok).hata());
    if (auto f = soap_hatasi_oku(*kok)) {
        if (f->hizmet) return hata(EntegratorHatasi::yap(HataTuru::KimlikReddedildi, f->metin));
        return hata(soap_hatasini_siniflandir(*f, y->durum));
    }
    std::string oturum = alt_oge_metni(*kok, "SESSION_ID");
    if (oturum.empty()) return hata(anlasilamadi("LoginResponse içinde SESSION_ID yok"));
    return oturum;
}

// Has three outcomes: an error, an empty optional when nothing matched, or the parsed reply.
// Callers must test both levels, and node pointers taken from the reply are valid only while it
// lives.
EntegratorSonucu<std::optional<XmlDugumu>> IzibizIstemcisi::fatura_sorgula(const std::string& oturum,
                                                                          const FaturaSorgusu& s) {
    std::string anahtar = fmt::format("<LIMIT>{}</LIMIT>", s.sinir);
    // The UUID and the date range are added only if set: downloads use the first, lists the
    // second.
    if (s.ettn) anahtar += fmt::format("<UUID>{}</UUID>", xml_kacis(*s.ettn));
    if (s.tarihler)
        anahtar += fmt::format("<DATE_TYPE>ISSUE</DATE_TYPE><START_DATE>{}</START_DATE><END_DATE>{}</END_DATE>",
                               tipler::tarih_yaz(s.tarihler->first), tipler::tarih_yaz(s.tarihler->second));
    anahtar += fmt::format("<READ_INCLUDED>true</READ_INCLUDED><DIRECTION>{}</DIRECTION>",
                           s.yon == FaturaYonu::Gelen ? "IN" : "OUT");
    const std::string islem = fmt::format(
        "<wsdl:GetInvoiceRequest><REQUEST_HEADER><SESSION_ID>{}</SESSION_ID><APPLICATION_NAME>{}</APPLICATION_NAME>"
        "<COMPRESSED>{}</COMPRESSED></REQUEST_HEADER><INVOICE_SEARCH_KEY>{}</INVOICE_SEARCH_KEY>"
        "<HEADER_ONLY>{}</HEADER_ONLY></wsdl:GetInvoiceRequest>",
        xml_kacis(oturum), xml_kacis(ayar_.ayar.kullanici_araci), s.sikistirilmis ? "Y" : "N", anahtar,
        s.yalniz_baslik ? "Y" : "N");
    auto y = soap_gonder(ayar_.fatura_adresi, zarfla(islem), true);
    if (!y) return hata(std::move(y).hata());
    auto kok = soap_yanitini_ayristir(y->govde, y->durum);
    if (!kok) return hata(std::move(kok).hata());
    if (auto f = soap_hatasi_oku(*kok)) {
        // Tested before classification, so this code leads to an empty list or to Bulunamadi
        // instead of a server error.
        if (f->kod == "10013") return std::optional<XmlDugumu>();
        return hata(soap_hatasini_siniflandir(*f, y->durum));
    }
    // Without this test an unrelated XML reply would look like a list with no invoices.
    if (!belge::xml::dugum_ara(*kok, "GetInvoiceResponse")) return hata(anlasilamadi("GetInvoiceResponse yok"));
    return std::optional<XmlDugumu>(std::move(kok).deger());
}

EntegratorSonucu<std::vector<FaturaOzeti>> IzibizIstemcisi::fatura_listesi_al(const std::string& oturum, FaturaYonu yon,
                                                                             const EntegratorTarihi& bas,
                                                                             const EntegratorTarihi& bit) {
    FaturaSorgusu s;
    s.sinir = ayar_.baslik_siniri;
    s.tarihler = std::pair{bas, bit};
    s.yon = yon;
    s.yalniz_baslik = true;
    s.sikistirilmis = false;
    auto kok = fatura_sorgula(oturum, s);
    if (!kok) return hata(std::move(kok).hata());
    std::vector<FaturaOzeti> liste;
    if (!*kok) return liste;
    // The pointers refer into **kok, which lives until the method returns.
    const auto faturalar = belge::xml::hepsini_topla(**kok, "INVOICE");
    // A full count may mean that the list was cut at the limit, so it is an error and not a
    // silently short result: with a limit of 100, 100 invoices fail and 99 pass.
    if (faturalar.size() >= ayar_.baslik_siniri) return hata(EntegratorHatasi::sayfa_siniri(ayar_.baslik_siniri));
    for (const XmlDugumu* f : faturalar) {
        auto o = ozet_oku(*f, yon);
        if (!o) return hata(std::move(o).hata());
        liste.push_back(std::move(o).deger());
    }
    // Pages need a repeatable order; entries that compare equal keep the order of the reply.
    std::stable_sort(liste.begin(), liste.end(), tipler::fatura_karsilastir);
    return liste;
}

// Page 1 fetches a fresh list; later pages reuse the kept one if direction and both dates match,
// and fetch again if not.
EntegratorSonucu<FaturaSayfasi> IzibizIstemcisi::sayfa_getir(std::uint32_t sayfa, FaturaYonu yon,
                                                            const EntegratorTarihi& bas, const EntegratorTarihi& bit) {
    if (sayfa == 0) return hata(baglayici::sifirinci_sayfa());
    std::optional<std::vector<FaturaOzeti>> liste;
    if (sayfa > 1) {
        // The list is copied under the lock, which ends with this block, so the mutex is not held
        // during the network call below. Concurrent callers may therefore both fetch, and the last
        // to store its list wins.
        std::lock_guard<std::mutex> k(liste_->m);
        if (liste_->liste && liste_->liste->yon == yon && liste_->liste->bas == bas && liste_->liste->bit == bit)
            liste = liste_->liste->ozetler;
    }
    if (!liste) {
        auto yeni = baglayici::oturumla(*this, [&](const std::string& o) { return fatura_listesi_al(o, yon, bas, bit); });
        if (!yeni) return hata(std::move(yeni).hata());
        liste = std::move(yeni).deger();
        std::lock_guard<std::mutex> k(liste_->m);
        liste_->liste = Liste{yon, bas, bit, *liste};
    }
    // The floor of 1 keeps the page count below from dividing by zero.
    const std::uint64_t n = std::max<std::uint32_t>(ayar_.sayfa_boyutu, 1);
    const std::uint64_t bas_i = n * (sayfa - 1), bit_i = n * sayfa;  // no overflow in 64 bits
    FaturaSayfasi s;
    // With 250 invoices and pages of 100, page 3 copies indexes 200 to 249. Page 4 copies nothing
    // but still carries the totals.
    for (std::uint64_t i = bas_i; i < bit_i && i < liste->size(); ++i) s.ozetler.push_back((*liste)[i]);
    s.toplam = liste->size();
    // Rounds up: (250 + 99) / 100 is 3. An empty list gives 0 pages, and devami_var is then false.
    s.sayfa_sayisi = static_cast<std::uint32_t>((liste->size() + n - 1) / n);
    s.sayfa = sayfa;
    s.devami_var = sayfa < *s.sayfa_sayisi;
    return s;
}

// Asks for one full record by its UUID. No match, no CONTENT and empty CONTENT are all reported as
// Bulunamadi, while text that is not base64 counts as an unreadable reply.
EntegratorSonucu<std::string> IzibizIstemcisi::indir(const std::string& oturum, std::string_view ettn, FaturaYonu yon) {
    FaturaSorgusu s;
    s.sinir = 1;
    s.ettn = std::string(ettn);
    s.yon = yon;
    s.yalniz_baslik = false;
    s.sikistirilmis = ayar_.sikistirma;
    auto kok = fatura_sorgula(oturum, s);
    if (!kok) return hata(std::move(kok).hata());
    const auto bulunamadi = EntegratorHatasi::yap(HataTuru::Bulunamadi, "ETTN " + std::string(ettn));
    if (!*kok) return hata(bulunamadi);
    const XmlDugumu* icerik = nullptr;
    // Stops at the first INVOICE with a CONTENT child. An invoice without one sets icerik back to
    // null, so the test after the loop holds.
    for (const XmlDugumu* f : belge::xml::hepsini_topla(**kok, "INVOICE"))
        if ((icerik = belge::xml::cocuk_bul(f->cocuklar, "CONTENT"))) break;
    if (!icerik) return hata(bulunamadi);
    const std::string metin = belge::xml::metin(*icerik);
    if (metin.empty()) return hata(bulunamadi);
    // The local pointer icerik does not hide the namespace here, because name lookup before ::
    // ignores variables.
    auto bayt = icerik::base64_coz(metin);
    if (!bayt) return hata(anlasilamadi("CONTENT base64 değil"));
    return icerik::icerigi_coz(std::move(*bayt));
}

}  // namespace tolva::eentegrator::izibiz
