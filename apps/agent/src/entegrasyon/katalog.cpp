/*
 * Builds the integration catalogue reply from a fixed table of rows and live state held by the
 * agent. katalog_json walks the table in order and asks the credential store about each row that
 * names a credential key. It then adds what holds for the agent as a whole: the store's protection
 * kind, the ERP send switch, a copy of the fetch progress and the MASAK note. Status codes in the
 * table become display text through durum_etiketi, so the table and that function have to stay in
 * step.
 */
#include "entegrasyon/katalog.hpp"

#include <array>

#include "cerceve/entegrasyon_durumu.hpp"
#include "kimlik/kimlik_deposu.hpp"

namespace tolva::entegrasyon {

namespace {

// Shared by the Mikro and Logo rows, so an edit here changes both descriptions.
constexpr std::string_view kErpAciklamasi =
    "Önizleme her zaman açık. Gönderim varsayılan kapalı: TOLVA_ERP_GONDERIM=1 ve her istekte onay gerekir.";

// The row order is the order of the reply. The size is written out: a twelfth row does not compile
// until 11 is raised, while a removed row would leave an empty entry at the end. A row's
// kimlik_alani has to equal a text from entegrasyon_turu_metni, the key under which records are
// saved.
constexpr std::array<EntegrasyonTanimi, 11> kKatalog = {{
    {"elpo", "e-Fatura çekme: Elpo (REST)", "sahte-sunucuyla-dogrulandi",
     "Mali müşavirin Elpo hesabı: kullanıcı adı ve parola",
     "Gelen faturaları tarih aralığına göre çeker, XML olarak belge listesine alır. ETTN aynıysa ikinci kez "
     "alınmaz. Gerçek hesapla denenmedi.",
     "entegrator"},
    {"izibiz", "e-Fatura çekme: İzibiz (SOAP)", "sahte-sunucuyla-dogrulandi",
     "Mali müşavirin İzibiz hesabı: kullanıcı adı ve parola",
     "Aynı çekme akışı. Yanıt örneği yayımlanmadığı için testler şemadan üretilmiştir. Gerçek hesapla denenmedi.",
     "entegrator"},
    {"mikro", "Mikro (MikroAPI REST)", "sahte-sunucuyla-dogrulandi",
     "Lisanslı Mikro, API başvurusu, API anahtarı ve kullanıcı bilgileri", kErpAciklamasi, "mikro"},
    {"logo", "Logo (Tiger/Go REST)", "sahte-sunucuyla-dogrulandi",
     "Lisanslı Logo kurulumu, REST servisi adresi ve istemci bilgileri", kErpAciklamasi, "logo"},
    {"notr-csv", "Fiş dosyası: nötr CSV", "calisir-dosya", "Yok",
     "Fişler UTF-8 CSV olarak indirilir. Hangi sisteme aktarılacağı kullanıcıya bağlıdır.", std::nullopt},
    {"zirve-excel", "Fiş dosyası: Excel (Zirve Excel'den fiş al)", "calisir-dosya", "Yok",
     "Varsayılan çıktı. Zirve'ye karşı aktarım denenmedi.", std::nullopt},
    {"banka-dosya", "Banka ekstresi dosyası", "calisir-dosya", "MT940, CAMT.053, OFX/QFX, XLSX veya CSV ekstre dosyası",
     "Dosyadan okunur; bankaya canlı bağlantı yok.", std::nullopt},
    {"masak", "MASAK kural kontrolü ve taslak", "calisir-dosya",
     "Müşteri kaydı ve işlem listesi; gönderimi mali müşavir kendisi yapar",
     "Kural motoru ve taslak üretir. Gönderim kodu yoktur.", std::nullopt},
    {"vendor-bicimleri", "Mikro CSV, Logo XML, Netsis TXT biçimleri", "tahmini-kapali", "Satıcının gerçek örnek dosyası",
     "Biçimler tahmindir; varsayılan kayıt defterinde değildir ve kapalıdır.", std::nullopt},
    {"gib", "GİB e-Fatura / e-Arşiv doğrudan erişim", "kapsam-disi",
     "Yok; üçüncü taraf için doğrudan API yok, entegratör hesabı kullanılır", "Doğrudan bağlayıcı yoktur.",
     std::nullopt},
    {"e-devlet", "E-Devlet", "kapsam-disi", "Yok; resmi API açılırsa değerlendirilir", "Bağlayıcı yoktur.",
     std::nullopt},
}};

std::string s(std::string_view v) { return std::string(v); }

}  // namespace

// The span points into a constant with static storage, so callers may keep it.
std::span<const EntegrasyonTanimi> katalog() { return kKatalog; }

// A new status code in the table needs a branch here, or its row is labelled "Bilinmiyor".
std::string_view durum_etiketi(std::string_view durum) {
    if (durum == "calisir-dosya") return "Dosya ile çalışır";
    if (durum == "sahte-sunucuyla-dogrulandi") return "Sahte sunucuyla doğrulandı, canlı doğrulanmadı";
    if (durum == "tahmini-kapali") return "Tahmini biçim, kapalı";
    if (durum == "kapsam-disi") return "Kapsam dışı";
    return "Bilinmiyor";
}

nlohmann::json katalog_json(const ajan::AjanDurumu& durum) {
    auto satirlar = nlohmann::json::array();
    for (const auto& t : kKatalog) {
        // Stays null for a row without a credential key, which sets it apart from an object with
        // kayitli false, where a key exists but no record was found or the read failed.
        nlohmann::json kimlik = nullptr;
        if (t.kimlik_alani) {
            // The elpo and izibiz rows both name "entegrator", so they show the state of one
            // shared record.
            auto k = durum.kimlik->kayit_var_mi(*t.kimlik_alani);
            if (k)
                kimlik = {{"kayitli", k->var},
                          {"son_kullanim", k->son_kullanim ? nlohmann::json(*k->son_kullanim) : nlohmann::json(nullptr)}};
            else
                kimlik = {{"kayitli", false}, {"son_kullanim", nullptr}, {"hata", k.hata().metin()}};
        }
        // Both branches of a conditional are spelled as json values because the operator needs one
        // common type for text and null.
        satirlar.push_back({{"kod", s(t.kod)},
                            {"ad", s(t.ad)},
                            {"durum", s(t.durum)},
                            {"durum_etiketi", s(durum_etiketi(t.durum))},
                            {"canli_dogrulandi", t.canli_dogrulandi},
                            {"gereken_girdi", s(t.gereken_girdi)},
                            {"aciklama", s(t.aciklama)},
                            {"kimlik_alani", t.kimlik_alani ? nlohmann::json(s(*t.kimlik_alani)) : nlohmann::json(nullptr)},
                            {"kimlik", kimlik}});
    }
    return {{"baglayicilar", satirlar},
            {"koruma", s(kimlik_deposu::koruma_turu_metni(durum.kimlik->koruyucu().tur()))},
            {"erp_gonderim_acik", erp::gonderim_acik_mi()},
            {"cekim", cekim::cekim_durumu_json(cekim::cekim_durumu_kopyala(durum))},
            {"masak_notu", s(kMasakNotu)}};
}

}  // namespace tolva::entegrasyon
