#include "belge_isle/yukleme_ucu.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "belge_isle/tarama.hpp"
#include "belge_isle/tur.hpp"
#include "belge_isle/yukleme.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/belge.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "db/yedek.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

namespace {

constexpr const char* kJetonGecersiz = "eşleşme jetonu geçersiz veya süresi dolmuş";

// Writes the whole picture, readable by the owner only; a failed write leaves no partial file.
// The system's text otherwise.
std::optional<std::string> dosyaya_yaz(const fs::path& yol, const std::string& bayt) {
    const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int kod = errno;
        ::close(fd);
        ::unlink(yol.c_str());
        return std::string(std::strerror(kod));
    }
    bool tamam = std::fwrite(bayt.data(), 1, bayt.size(), f) == bayt.size();
    int kod = tamam ? 0 : errno;
    if (std::fclose(f) != 0 && tamam) {
        tamam = false;
        kod = errno;
    }
    if (tamam) return std::nullopt;
    std::error_code e;
    fs::remove(yol, e);
    return std::string(std::strerror(kod));
}

Yanit mukerrer_yaniti() {
    return Yanit::json(200, {{"durum", "mukerrer"}, {"mesaj", "aynı görüntü daha önce alınmış"}});
}

Yanit okundu_yaniti(const std::string& id, const belge_isle::IslemeSonucu& sonuc) {
    return Yanit::json(200, {{"durum", "alindi"},
                             {"belge_id", id},
                             {"islem", db::durum_adi(sonuc.durum)},
                             {"ozet", sonuc.ozet}});
}

// The states a registration that was never read may be in; the reader decides.
bool okunmamis_olabilir(std::string_view durum) {
    return durum == db::durum_adi(db::BelgeDurumu::Yuklendi) || durum == db::durum_adi(db::BelgeDurumu::KontrolGerekli);
}

}  // namespace

Yanit eslesme_jetonu_ver(AjanDurumu& durum, const Istek& istek) {
    if (!koruma::yerel_es_mi(istek.es_adresi))
        return hata_yaniti(403, "eşleşme jetonu yalnız bu bilgisayardan alınabilir");
    DinlemeUcu dinleme{"127.0.0.1", 8770};
    if (durum.dinleme) {
        auto d = kilit_al(*durum.dinleme);
        if (!d) return std::move(d).hata();
        if (**d) dinleme = ***d;
    }
    const auto adres = eslesme_adresi(ortam::oku("TOLVA_DIS_ADRES"), dinleme, ag_arayuzleri());
    EslesmeJetonu j = yeni_jeton(zaman::saat().simdi());
    nlohmann::json yanit = {
        {"jeton", j.jeton},
        {"bitis", zaman::rfc3339(j.bitis)},
        {"adres", adres.adres},
        {"kural", "Telefon aynı ağda olmalı; jeton 30 dakika geçerli."},
    };
    if (adres.uyari) yanit["uyari"] = *adres.uyari;
    {
        auto slot = kilit_al(*durum.eslesme);
        if (!slot) return std::move(slot).hata();
        **slot = std::move(j);
    }
    return Yanit::json(200, yanit);
}

std::optional<Yanit> yukleme_oncesi(const AjanDurumu& durum, const Istek&) {
    auto slot = kilit_al(*durum.eslesme);
    if (!slot) return std::move(slot).hata();
    if (!jeton_yasiyor_mu(**slot, zaman::saat().simdi())) return hata_yaniti(401, kJetonGecersiz);
    return std::nullopt;
}

Yanit goruntu_yukle(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto jeton = json::metin_alani(*govde, "jeton");
    if (!jeton) return govde_tur_hatasi(jeton.hata());
    auto dosya_adi = json::metin_alani(*govde, "dosya_adi");
    if (!dosya_adi) return govde_tur_hatasi(dosya_adi.hata());
    auto veri = json::metin_alani(*govde, "veri");
    if (!veri) return govde_tur_hatasi(veri.hata());

    {
        // A use is spent here, before the picture is looked at.
        auto slot = kilit_al(*durum.eslesme);
        if (!slot) return std::move(slot).hata();
        if (!jetonla_yukle(**slot, *jeton, zaman::saat().simdi())) return hata_yaniti(401, kJetonGecersiz);
    }

    auto resim = base64::coz(unicode::kirp(*veri));
    veri->clear();
    // Nothing decoded is no picture either.
    if (!resim || resim->empty()) return hata_yaniti(400, "görüntü çözülemedi (base64)");
    if (resim->size() > kEnBuyukGoruntu) return hata_yaniti(413, "görüntü 12 MB sınırını aşıyor");

    // The registration's digest, from the bytes in hand rather than the file read back.
    const std::string icerik_ozeti = ozet::sha256_onaltilik(*resim);
    const fs::path klasor = yukleme_klasoru(durum.db_yolu.parent_path());
    // The upload folder below its existing parents; a folder made here is owner-only.
    if (auto s = db::klasor_hazirla(klasor); !s) return ic_hata_yaniti(std::move(s).hata());
    std::error_code e;
    const fs::path yol = klasor / yukleme_adi(*dosya_adi, zaman::saat().simdi(), ozet::uuid_v4().substr(0, 8));
    if (auto neden = dosyaya_yaz(yol, *resim)) return ic_hata_yaniti(*neden);
    resim->clear();

    std::string id;
    std::optional<std::string> okunmamis;  // the earlier registration of the same bytes, not read yet
    {
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        // The stored name ends in a picture's extension: the kind the scan gives it, or else
        // that of the reader that reads it.
        auto yeni = db::belge_ekle(**b, yol, belge_isle::belge_turu_bul(yol).value_or(
                                                 std::string(belge_isle::okuyan_tur(yol))),
                                   icerik_ozeti);
        if (!yeni) return ic_hata_yaniti(std::move(yeni).hata());
        if (!*yeni) {
            fs::remove(yol, e);
            // A picture whose reading found the store busy is sent again as that reply asks:
            // its registration is read now rather than answered as a duplicate.
            auto kayitli = db::icerigin_belgesi(**b, icerik_ozeti);
            if (!kayitli) return ic_hata_yaniti(std::move(kayitli).hata());
            if (!*kayitli || !okunmamis_olabilir((*kayitli)->durum)) return mukerrer_yaniti();
            okunmamis = (*kayitli)->id;
        } else {
            id = **yeni;
        }
    }
    // Handlers run on the blocking pool: the reading runs here, with no lock held.
    if (okunmamis) {
        auto sonuc = okunmamis_yuklemeyi_oku(durum.db_yolu, *okunmamis);
        if (!sonuc) return ic_hata_yaniti(std::move(sonuc).hata());
        if (!*sonuc) return mukerrer_yaniti();
        return okundu_yaniti(*okunmamis, **sonuc);
    }
    auto sonuc = yukleme_okuma_gorevi(durum.db_yolu, id, yol);
    if (!sonuc) return ic_hata_yaniti(std::move(sonuc).hata());
    return okundu_yaniti(id, *sonuc);
}

}  // namespace tolva::ajan
