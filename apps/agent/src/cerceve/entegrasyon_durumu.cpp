/*
 * Reports fetch progress in two steps: cekim_durumu_kopyala takes a snapshot under cekim_kilidi,
 * then cekim_durumu_json formats it with no lock held. The snapshot keeps the stage, counts and
 * error of one moment together. The ERP switch stands apart and reads only the environment.
 */
#include "cerceve/entegrasyon_durumu.hpp"

#include "cerceve/durum.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::entegrasyon::cekim {

std::string_view evre_metni(CekimEvresi e) {
    switch (e) {
        case CekimEvresi::Bosta: return "bosta";
        case CekimEvresi::Listeleniyor: return "listeleniyor";
        case CekimEvresi::Indiriliyor: return "indiriliyor";
        case CekimEvresi::Isleniyor: return "isleniyor";
        case CekimEvresi::Bitti: return "bitti";
        case CekimEvresi::Hata: return "hata";
    }
    // Reached only by a value outside the enum, such as a cast 9.
    return "bosta";
}

CekimDurumu cekim_durumu_kopyala(const ajan::AjanDurumu& durum) {
    // Without a status handle the reply is a default record: "bosta" and zero counts.
    if (!durum.entegrasyon) return {};
    std::lock_guard<std::mutex> kilit(durum.entegrasyon->cekim_kilidi);
    return durum.entegrasyon->cekim;
}

nlohmann::json cekim_durumu_json(const CekimDurumu& c) {
    // Unset texts become null, so their keys stay in the object.
    auto secimli = [](const std::optional<std::string>& s) -> nlohmann::json {
        return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
    };
    nlohmann::json j = nlohmann::json::object();
    j["evre"] = std::string(evre_metni(c.evre));
    j["saglayici"] = c.saglayici;
    j["aralik"] = c.aralik;
    j["bulunan"] = c.bulunan;
    j["zaten_var"] = c.zaten_var;
    j["indirilen"] = c.indirilen;
    j["yeni"] = c.yeni;
    j["mukerrer"] = c.mukerrer;
    j["kontrol"] = c.kontrol;
    j["okunamayan"] = c.okunamayan;
    j["kalan"] = c.kalan;
    j["baslama"] = secimli(c.baslama);
    j["bitis"] = secimli(c.bitis);
    // Both arms are spelled as json because the conditional needs one common type.
    j["hata"] = c.hata ? nlohmann::json{{"mesaj", c.hata->mesaj}, {"tur", c.hata->tur}}
                       : nlohmann::json(nullptr);
    return j;
}

}  // namespace tolva::entegrasyon::cekim

namespace tolva::entegrasyon::erp {

bool gonderim_acik_mi() {
    auto d = ortam::oku("TOLVA_ERP_GONDERIM");
    // " 1 " turns sending on; "true" and "01" leave it off.
    return d && unicode::kirp(*d) == "1";
}

}  // namespace tolva::entegrasyon::erp
