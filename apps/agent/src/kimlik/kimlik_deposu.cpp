/*
 * Keeps credential records in one JSON file, each record's fields encrypted or encoded by a
 * Koruyucu and stored as base64, and encodes the access token kept in the database settings the
 * same way. A save turns the fields into JSON, protects them, then reads the whole file, changes
 * one entry and writes the whole file back through a temporary file and a rename. Reading runs the
 * reverse path. Methods that change the file hold the guard from kilitle() from before their read
 * until after their write; plain reads take no guard and rely on the rename to show them a
 * complete file.
 */
#include "kimlik/kimlik_deposu.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "db/db.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/surec.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::kimlik_deposu {

namespace fs = std::filesystem;

namespace {

// Used when TOLVA_KIMLIK_ENTROPI is not set; records protected with it unprotect only with it.
constexpr std::string_view kVarsayilanEntropi = "morel-suzgec-dora-v3";
// A different value makes existing DPAPI records unreadable, since the same entropy is needed to
// protect and to unprotect.
constexpr const char* kEntropiOrtami = "TOLVA_KIMLIK_ENTROPI";
// A protected record is a few kilobytes of base64; anything near this is not DPAPI's answer.
constexpr std::size_t kDpapiCiktiSiniri = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kDpapiYoklama{40};
// Marks a setting value as protected; merkez_anahtari_coz() takes a value without it as no token.
constexpr std::string_view kKorumaliOneki = "korumali:";

// This and the next two helpers fix the error kind, so a caller can tell a protection failure from
// a failure to read or to write the store.
EntegrasyonHatasi korunamadi(std::string ayrinti) {
    return {EntegrasyonHatasiTuru::korunamadi, std::move(ayrinti)};
}
EntegrasyonHatasi okunamadi(std::string ayrinti) {
    return {EntegrasyonHatasiTuru::depo_okunamadi, std::move(ayrinti)};
}
EntegrasyonHatasi yazilamadi(std::string ayrinti) {
    return {EntegrasyonHatasiTuru::depo_yazilamadi, std::move(ayrinti)};
}
std::string sistem_hatasi(int no) { return std::strerror(no); }

// ---- file helpers --------------------------------------------------------------------------

// Makes the folder and any missing folders above it, each new one owner-only.
bool klasorleri_olustur(const fs::path& klasor, int& hata_no) {
    // Grows the path one component at a time, for "/a/b" through "/", "/a" and "/a/b". Folders
    // that already exist keep their permissions.
    fs::path birikim;
    for (const auto& parca : klasor) {
        birikim /= parca;
        if (::mkdir(birikim.c_str(), 0700) != 0 && errno != EEXIST) {
            hata_no = errno;
            return false;
        }
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so the last component
    // still has to be checked to be a folder.
    struct stat st {};
    if (::stat(klasor.c_str(), &st) != 0) {
        hata_no = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        hata_no = ENOTDIR;
        return false;
    }
    return true;
}

// A single write may take only part of the data, so the loop drops what was written and goes on
// with the rest. An interrupted call is repeated rather than reported.
bool hepsini_yaz(int fd, std::string_view veri, int& hata_no) {
    while (!veri.empty()) {
        ssize_t n = ::write(fd, veri.data(), veri.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            hata_no = errno;
            return false;
        }
        veri.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Appends to metin without clearing it, and after a failure metin may hold part of the file; use
// it only when the result is true.
bool hepsini_oku(const fs::path& yol, std::string& metin, int& hata_no) {
    int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        hata_no = errno;
        return false;
    }
    char tampon[16384];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR) continue;
            hata_no = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        metin.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Best effort: makes the rename itself durable. The new file is already in place, so a
// failure here is no reason to report the save as failed.
void klasoru_diske_yaz(const fs::path& klasor) {
    int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The text is written to the file as its "koruma" member, so changing a name here changes the file
// format.
std::string_view koruma_turu_metni(KorumaTuru tur) {
    switch (tur) {
        case KorumaTuru::dpapi_kullanici: return "dpapi-kullanici";
        case KorumaTuru::zayif_dosya_0600: return "zayif-dosya-0600";
        case KorumaTuru::test: return "test";
    }
    return {};
}

// ---- PowerShell data protection ------------------------------------------------------------

std::string powershell_yolu() {
    // An absolute path keeps the program from being looked up through PATH. An empty SystemRoot is
    // treated like a missing one.
    auto kok = ortam::oku("SystemRoot");
    std::string yol = (kok && !kok->empty()) ? *kok : std::string("C:\\Windows");
    return yol + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

// A variable that is set but unusable, the empty string included, is an error instead of a reason
// to use the default: records would otherwise be protected with an entropy nobody asked for. Only
// printable ASCII without the single quote passes, because dpapi_betigi() puts the value between
// single quotes. Bytes above 0x7f fail whether char is signed or not, through the lower bound or
// the upper one.
KimlikSonucu<std::string> kimlik_entropisi() {
    auto deger = ortam::oku(kEntropiOrtami);
    if (!deger) return std::string(kVarsayilanEntropi);
    bool uygun = !deger->empty() && std::all_of(deger->begin(), deger->end(), [](char c) {
        return c >= 0x20 && c <= 0x7e && c != '\'';
    });
    if (!uygun) return hata(korunamadi("TOLVA_KIMLIK_ENTROPI geçersiz"));
    return *deger;
}

// Expects an entropy that kimlik_entropisi() has accepted, as it is inserted without escaping. The
// script reads base64 from standard input and writes base64 to standard output, so binary data
// survives the console's text encoding. With the Stop preference a failing step ends the script
// with a nonzero exit code, which dpapi_calistir() checks.
std::string dpapi_betigi(std::string_view entropi, DpapiIslemi islem) {
    std::string b = "$ErrorActionPreference='Stop'; Add-Type -AssemblyName System.Security; "
                    "$entropi=[System.Text.Encoding]::UTF8.GetBytes('";
    b += entropi;
    b += "'); $giris=[Console]::In.ReadToEnd().Trim(); $ham=[Convert]::FromBase64String($giris); "
         "$sonuc=[System.Security.Cryptography.ProtectedData]::";
    b += islem == DpapiIslemi::koru ? "Protect" : "Unprotect";
    b += "($ham,$entropi,[System.Security.Cryptography.DataProtectionScope]::CurrentUser); "
         "[Console]::Out.Write([Convert]::ToBase64String($sonuc))";
    return b;
}

// Serves both directions; only the method named in the script differs. The data travels through
// standard input and so does not show up in the process's argument list. An empty result counts as
// a failure, which means that unprotecting a blob made from empty data reports an error too.
KimlikSonucu<std::string> dpapi_calistir(DpapiIslemi islem, std::string_view bayt, const PowershellAyari& ayar) {
    auto entropi = kimlik_entropisi();
    if (!entropi) return hata(std::move(entropi).hata());

    surec::Istek istek;
    istek.program = ayar.yurutulebilir.empty() ? powershell_yolu() : ayar.yurutulebilir;
    istek.argumanlar = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                        dpapi_betigi(*entropi, islem)};
    istek.girdi = base64::kodla(bayt);
    istek.cikti = surec::Akis::yakala;
    istek.hata_cikti = surec::Akis::bos;
    istek.sure_siniri = ayar.sure_siniri;
    istek.yoklama = kDpapiYoklama;
    istek.cikti_siniri = kDpapiCiktiSiniri;

    auto sonuc = surec::calistir(istek);
    if (!sonuc) {
        const auto& h = sonuc.hata();
        // Each failure to run the child gets its own text, but all share the korunamadi kind,
        // including those that occur while unprotecting.
        switch (h.tur) {
            case surec::SurecHatasiTuru::baslatilamadi:
                return hata(korunamadi("powershell başlatılamadı: " + h.ayrinti));
            case surec::SurecHatasiTuru::girdi_yazilamadi: return hata(korunamadi("powershell girişi yazılamadı"));
            case surec::SurecHatasiTuru::beklenemedi:
                return hata(korunamadi("powershell beklenemedi: " + h.ayrinti));
            case surec::SurecHatasiTuru::zaman_asimi: return hata(korunamadi("powershell zaman aşımı"));
            case surec::SurecHatasiTuru::cikti_siniri: return hata(korunamadi("powershell çıktısı sınırı aştı"));
        }
    }
    if (sonuc->cikis_kodu != 0) return hata(korunamadi("powershell hata koduyla bitti"));
    // Output that is not UTF-8, or no output at all, is no answer of the script: an empty
    // blob must not pass for protected (or unprotected) data.
    const std::string& cikti = sonuc->cikti;
    std::optional<std::string> cozulen;
    if (unicode::gecerli_utf8(cikti)) cozulen = base64::coz(unicode::kirp(cikti));
    if (!cozulen || cozulen->empty()) return hata(korunamadi("dpapi çıktısı çözülemedi"));
    return std::move(*cozulen);
}

KimlikSonucu<std::string> DpapiKoruyucu::koru(std::string_view duz) const {
    return dpapi_calistir(DpapiIslemi::koru, duz, ayar_);
}
KimlikSonucu<std::string> DpapiKoruyucu::coz(std::string_view korunmus) const {
    return dpapi_calistir(DpapiIslemi::coz, korunmus, ayar_);
}

namespace {
constexpr std::string_view kTestOneki = "test:";
}

// Reversible without any system service: "abc" becomes "test:cba", and coz() strips the prefix and
// reverses the rest. When bozuk_ is set both directions fail, which lets a test follow the error
// paths.
KimlikSonucu<std::string> TestKoruyucu::koru(std::string_view duz) const {
    if (bozuk_) return hata(korunamadi("test koruyucusu bozuk"));
    std::string s(kTestOneki);
    s.append(duz.rbegin(), duz.rend());
    return s;
}
KimlikSonucu<std::string> TestKoruyucu::coz(std::string_view korunmus) const {
    if (bozuk_ || !korunmus.starts_with(kTestOneki)) return hata(korunamadi("test koruyucusu çözemedi"));
    korunmus.remove_prefix(kTestOneki.size());
    return std::string(korunmus.rbegin(), korunmus.rend());
}

// DPAPI exists only on Windows, so the choice is made at compile time. The protector's kind is
// recorded in the file with each save.
std::shared_ptr<const Koruyucu> varsayilan_koruyucu() {
#ifdef _WIN32
    return std::make_shared<DpapiKoruyucu>();
#else
    return std::make_shared<ZayifDosyaKoruyucu>();
#endif
}

// ---- the file format -----------------------------------------------------------------------

std::string depo_metni(const DepoDosyasi& depo) {
    // The ordered variant writes members in the order they are assigned here, so the same store
    // gives the same text.
    nlohmann::ordered_json kayitlar = nlohmann::ordered_json::object();
    for (const auto& [anahtar, k] : depo.kayitlar) {  // std::map: ascending byte order
        nlohmann::ordered_json satir = nlohmann::ordered_json::object();
        satir["blob"] = k.blob;
        satir["kayit"] = k.kayit;
        // An unset time is written as null; depo_ayristir() reads null and a missing member alike.
        satir["son_kullanim"] = k.son_kullanim ? nlohmann::ordered_json(*k.son_kullanim) : nlohmann::ordered_json();
        kayitlar[anahtar] = std::move(satir);
    }
    nlohmann::ordered_json kok = nlohmann::ordered_json::object();
    kok["surum"] = depo.surum;
    kok["koruma"] = depo.koruma;
    kok["kayitlar"] = std::move(kayitlar);
    // Invalid UTF-8 is replaced by U+FFFD here, where the default handler would throw.
    return kok.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One malformed row rejects the whole file. Because the methods that change the store stop when
// reading fails, a damaged file is left as it is and not overwritten with the rows that could be
// read. Members it does not know are ignored, and the next save drops them.
KimlikSonucu<DepoDosyasi> depo_ayristir(std::string_view metin) {
    const auto bozuk = [] { return hata(okunamadi("dosya biçimi bozuk")); };
    auto okunan = json::kati_oku(metin);
    if (!okunan) return bozuk();
    const json::Json& kok = *okunan;
    if (!kok.is_object()) return bozuk();

    auto surum = kok.find("surum");
    auto koruma = kok.find("koruma");
    auto kayitlar = kok.find("kayitlar");
    if (surum == kok.end() || koruma == kok.end() || kayitlar == kok.end()) return bozuk();
    if (!surum->is_number_integer() || !koruma->is_string() || !kayitlar->is_object()) return bozuk();
    // The version must fit 32 bits before the cast below: 4294967295 passes, while 4294967296 and
    // -1 are refused. The two branches are needed because the JSON library keeps signed and
    // unsigned integers apart, and comparing a negative one as unsigned would misread it.
    if (surum->is_number_unsigned() ? surum->get<std::uint64_t>() > 0xFFFFFFFFull : surum->get<std::int64_t>() < 0)
        return bozuk();

    DepoDosyasi depo;
    depo.surum = static_cast<std::uint32_t>(surum->get<std::uint64_t>());
    depo.koruma = koruma->get<std::string>();
    for (const auto& [anahtar, satir] : kayitlar->items()) {
        if (!satir.is_object()) return bozuk();
        auto blob = satir.find("blob");
        auto kayit = satir.find("kayit");
        if (blob == satir.end() || kayit == satir.end() || !blob->is_string() || !kayit->is_string()) return bozuk();
        KayitSatiri k{blob->get<std::string>(), kayit->get<std::string>(), std::nullopt};
        auto son = satir.find("son_kullanim");
        if (son != satir.end() && !son->is_null()) {
            if (!son->is_string()) return bozuk();
            k.son_kullanim = son->get<std::string>();
        }
        depo.kayitlar.emplace(anahtar, std::move(k));
    }
    return depo;
}

// ---- the store -----------------------------------------------------------------------------

std::shared_ptr<KimlikDeposu> KimlikDeposu::varsayilan(const fs::path& ajan_klasoru) {
    return std::make_shared<KimlikDeposu>(ajan_klasoru / "kimlik" / "kimlik.json", varsayilan_koruyucu());
}

// With no file yet, the result is an empty store labelled with the current protector, so the first
// save needs no separate setup step. A file that exists but cannot be read or parsed is an error.
KimlikSonucu<DepoDosyasi> KimlikDeposu::dosyayi_oku() const {
    std::error_code ec;
    auto durum = fs::status(dosya_, ec);
    if (ec || !fs::is_regular_file(durum)) {
        DepoDosyasi yeni;
        yeni.koruma = std::string(koruma_turu_metni(koruyucu_->tur()));
        return yeni;
    }
    std::string metin;
    int hata_no = 0;
    if (!hepsini_oku(dosya_, metin, hata_no)) return hata(okunamadi(sistem_hatasi(hata_no)));
    if (!unicode::gecerli_utf8(metin)) return hata(okunamadi("dosya geçerli UTF-8 değil"));
    return depo_ayristir(metin);
}

// The order is what keeps the old file intact until the new one is complete: write to a temporary
// file, fsync it, close it, then rename it over the old one. Renaming before the fsync could leave
// a truncated file under the real name after a power loss. Any failure up to the rename removes
// the temporary file and leaves the old store in place.
KimlikSonucu<void> KimlikDeposu::dosyayi_yaz(const DepoDosyasi& depo) const {
    const fs::path klasor = dosya_.parent_path();
    if (klasor.empty()) return hata(yazilamadi("klasör yok"));
    int hata_no = 0;
    if (!klasorleri_olustur(klasor, hata_no)) return hata(yazilamadi(sistem_hatasi(hata_no)));

    const std::string metin = depo_metni(depo);
    fs::path gecici = dosya_;
    // For "kimlik.json" this gives "kimlik.json.tmp". It lies in the same folder, and so on the
    // same file system, which rename needs.
    gecici.replace_extension("json.tmp");
    // Left over from a save that died before its rename.
    if (::unlink(gecici.c_str()) != 0 && errno != ENOENT) return hata(yazilamadi(sistem_hatasi(errno)));

    // O_EXCL insists on a newly created file; the 0600 mode applies only at creation, so an
    // existing file would keep its own permissions.
    int fd = ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return hata(yazilamadi(sistem_hatasi(errno)));
    auto vazgec = [&](int no) {
        ::unlink(gecici.c_str());
        return hata(yazilamadi(sistem_hatasi(no)));
    };
    if (!hepsini_yaz(fd, metin, hata_no)) {
        ::close(fd);
        return vazgec(hata_no);
    }
    if (::fsync(fd) != 0) {
        // Saved first because close() may overwrite errno.
        int no = errno;
        ::close(fd);
        return vazgec(no);
    }
    if (::close(fd) != 0) return vazgec(errno);
    if (::rename(gecici.c_str(), dosya_.c_str()) != 0) return vazgec(errno);
    klasoru_diske_yaz(klasor);
    return Tamam{};
}

// Three outcomes: an error, success with an empty optional when the key is absent, and success
// with the fields. A record with a single non-string field is refused as a whole, not returned in
// part.
KimlikSonucu<std::optional<AlanHaritasi>> KimlikDeposu::oku(std::string_view anahtar) const {
    auto depo = dosyayi_oku();
    if (!depo) return hata(std::move(depo).hata());
    auto it = depo->kayitlar.find(std::string(anahtar));
    if (it == depo->kayitlar.end()) return std::optional<AlanHaritasi>{};

    auto korunmus = base64::coz(unicode::kirp(it->second.blob));
    if (!korunmus) return hata(okunamadi("kayıt bozuk"));
    auto duz = koruyucu_->coz(*korunmus);
    if (!duz) return hata(std::move(duz).hata());

    const auto cozulemedi = [] { return hata(okunamadi("kayıt çözülemedi")); };
    auto j = json::gevsek_oku(*duz);
    if (!j || !j->is_object()) return cozulemedi();
    AlanHaritasi alanlar;
    for (const auto& [ad, deger] : j->items()) {
        if (!deger.is_string()) return cozulemedi();
        alanlar[ad] = deger.get<std::string>();
    }
    return std::optional<AlanHaritasi>(std::move(alanlar));
}

// Looks only at the file and never calls the protector, so a record reported as present may still
// fail to open in oku().
KimlikSonucu<KayitDurumu> KimlikDeposu::kayit_var_mi(std::string_view anahtar) const {
    auto depo = dosyayi_oku();
    if (!depo) return hata(std::move(depo).hata());
    auto it = depo->kayitlar.find(std::string(anahtar));
    if (it == depo->kayitlar.end()) return KayitDurumu{};
    return KayitDurumu{true, it->second.son_kullanim};
}

KimlikSonucu<void> KimlikDeposu::son_kullanimi_yaz(std::string_view anahtar) const {
    auto kilit = kilitle();
    auto depo = dosyayi_oku();
    if (!depo) return hata(std::move(depo).hata());
    auto it = depo->kayitlar.find(std::string(anahtar));
    // A record that has been deleted in the meantime is no error, and the file is not rewritten.
    if (it == depo->kayitlar.end()) return Tamam{};
    it->second.son_kullanim = zaman::simdi_rfc3339();
    return dosyayi_yaz(*depo);
}

KimlikSonucu<void> KimlikDeposu::kaydet(std::string_view anahtar, const AlanHaritasi& alanlar) const {
    std::string duz;
    try {
        duz = nlohmann::json(alanlar).dump();  // std::map: members in ascending byte order
    } catch (const nlohmann::json::exception&) {
        return hata(korunamadi("kayıt JSON metnine çevrilemedi"));  // a value that is not UTF-8
    }
    // Protecting comes before taking the guard, since it may start a child process and wait for
    // it; other writers are not held up meanwhile.
    auto korunmus = koruyucu_->koru(duz);
    if (!korunmus) return hata(std::move(korunmus).hata());

    // From here the read, the change and the write belong together. Without the guard, a second
    // save between the read and the write would be lost when this one writes its older copy back.
    auto kilit = kilitle();
    auto depo = dosyayi_oku();
    if (!depo) return hata(std::move(depo).hata());
    depo->koruma = std::string(koruma_turu_metni(koruyucu_->tur()));
    // Replaces an existing record completely: fields not in alanlar are gone, the save time is new
    // and the last-used time starts unset again.
    depo->kayitlar[std::string(anahtar)] = KayitSatiri{base64::kodla(*korunmus), zaman::simdi_rfc3339(), std::nullopt};
    return dosyayi_yaz(*depo);
}

KimlikSonucu<bool> KimlikDeposu::sil(std::string_view anahtar) const {
    auto kilit = kilitle();
    auto depo = dosyayi_oku();
    if (!depo) return hata(std::move(depo).hata());
    // An absent key returns false without touching the file; true means the file without the
    // record has been written.
    if (depo->kayitlar.erase(std::string(anahtar)) == 0) return false;
    auto yazim = dosyayi_yaz(*depo);
    if (!yazim) return hata(std::move(yazim).hata());
    return true;
}

// ---- the maker's access token --------------------------------------------------------------

KimlikSonucu<std::string> merkez_anahtari_kodla(const Koruyucu& koruyucu, std::string_view anahtar) {
    auto korunmus = koruyucu.koru(anahtar);
    if (!korunmus) return hata(std::move(korunmus).hata());
    return std::string(kKorumaliOneki) + base64::kodla(*korunmus);
}

// Every failure, from a missing prefix to an empty token, gives the same empty result, so a caller
// cannot tell a damaged value from an absent one.
std::optional<std::string> merkez_anahtari_coz(const Koruyucu& koruyucu, std::string_view saklanan) {
    if (!saklanan.starts_with(kKorumaliOneki)) return std::nullopt;
    auto korunmus = base64::coz(saklanan.substr(kKorumaliOneki.size()));
    if (!korunmus) return std::nullopt;
    auto duz = koruyucu.coz(*korunmus);
    if (!duz || duz->empty()) return std::nullopt;
    return std::move(*duz);
}

// Returns true only when the setting was written, and false when the variable is unset or already
// agrees with the stored token.
Sonuc<bool, std::string> merkez_anahtari_ice_al(db::Baglanti& baglanti, const Koruyucu& koruyucu) {
    auto ortamdaki = ortam::oku(kMerkezAnahtariOrtami);
    if (!ortamdaki) return false;
    auto saklanan = db::ayar_oku(baglanti, kMerkezAnahtariAyari);
    std::optional<std::string> simdiki = saklanan ? merkez_anahtari_coz(koruyucu, *saklanan) : std::nullopt;
    // An empty variable asks for no token; one is only written when the effective token changes.
    std::optional<std::string> istenen = ortamdaki->empty() ? std::nullopt : ortamdaki;
    // Compares decoded tokens, because protecting the same token twice need not give the same
    // bytes. If a token is stored and the variable is empty, the two differ and the protected
    // empty string is written. On the next run that decodes to no token, both sides are empty, and
    // nothing is written. A stored value that cannot be decoded also counts as no token, so a
    // non-empty variable replaces it.
    if (simdiki == istenen) return false;
    auto kodlu = merkez_anahtari_kodla(koruyucu, *ortamdaki);
    if (!kodlu) return hata(kodlu.hata().metin());
    auto yazim = db::ayar_yaz(baglanti, kMerkezAnahtariAyari, *kodlu);
    if (!yazim) return hata(std::string(yazim.hata()));
    return true;
}

}  // namespace tolva::kimlik_deposu
