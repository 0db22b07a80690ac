/*
 * Finds out how the agent is doing and turns that into findings and a support package.
 * durum_goruntusu_al gathers one DestekDurumu from the store, the disk and shared counters; the
 * check functions take only that snapshot, and bulgulari_topla runs them and sorts the findings.
 * paket_olustur reduces both to JSON, which paket_denetle can test for forbidden names and long
 * numbers, while metin_temizle cleans and tests plain text. The folder functions find, measure and
 * remove leftover OCR work folders, and the snapshot uses the same search for its figures.
 */
#include "bakim/destek.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "bakim/guncelleme.hpp"
#include "bakim/yedek_ucu.hpp"
#include "cerceve/periyot.hpp"
#include "cerceve/surum.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "db/kutuphane.hpp"
#include "db/yedek.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "kimlik/koruma.hpp"
#include "muhasebe/kutuphane.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;

namespace tolva::destek {

// The three metin overloads turn enumerators into the words used in JSON. The return after each
// switch is reached only for a value outside the enumerators listed.
std::string_view metin(OcrMotoru m) {
    switch (m) {
        case OcrMotoru::yok: return "yok";
        case OcrMotoru::tesseract: return "tesseract";
        case OcrMotoru::windows_ocr: return "windows-ocr";
    }
    return "yok";
}

std::string_view metin(BulguSiddeti s) {
    switch (s) {
        case BulguSiddeti::kritik: return "kritik";
        case BulguSiddeti::uyari: return "uyari";
        case BulguSiddeti::bilgi: return "bilgi";
    }
    return "bilgi";
}

std::string_view metin(DuzeltmeTuru d) {
    switch (d) {
        case DuzeltmeTuru::butunluk_kontrol: return "butunluk_kontrol";
        case DuzeltmeTuru::yedek_al: return "yedek_al";
        case DuzeltmeTuru::yeniden_oku: return "yeniden_oku";
        case DuzeltmeTuru::gecici_temizle: return "gecici_temizle";
    }
    return "";
}

nlohmann::json bulgu_json(const Bulgu& b) {
    return {{"baslik", b.baslik},
            {"cozum_adimlari", b.cozum_adimlari},
            {"duzeltme", b.duzeltme ? nlohmann::json(std::string(metin(*b.duzeltme))) : nlohmann::json(nullptr)},
            {"kod", b.kod},
            {"otomatik_duzeltilebilir", b.otomatik_duzeltilebilir},
            {"siddet", std::string(metin(b.siddet))}};
}

std::string merkez_adresi() { return kutuphane::merkez_adresi(); }

// ---- Folders ---------------------------------------------------------------------------------

namespace {

bool kucuk_harfler_mi(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Accepts tolva-, then at least one part of lowercase letters, then exactly three parts of digits.
// tolva-ocr-12-34-56 splits into ocr, 12, 34 and 56 and passes; tolva-12-34-56 has only three
// parts and fails. This pattern decides what gecici_temizle may delete, so widening it widens the
// deletion.
bool gecici_ad_mi(std::string_view ad) {
    if (!ad.starts_with("tolva-")) return false;
    ad.remove_prefix(6);
    std::vector<std::string_view> parcalar;
    for (;;) {
        const auto i = ad.find('-');
        parcalar.push_back(ad.substr(0, i));
        if (i == std::string_view::npos) break;
        ad.remove_prefix(i + 1);
    }
    if (parcalar.size() < 4) return false;
    for (std::size_t i = 0; i < parcalar.size(); ++i)
        if (i + 3 >= parcalar.size() ? !unicode::ascii_rakamlar_mi(parcalar[i]) : !kucuk_harfler_mi(parcalar[i])) return false;
    return true;
}

std::int64_t ns(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Removes the entry `ad` of the open folder `ust` and, for a real folder, everything in it,
// opening each level with O_NOFOLLOW so that no link is ever followed. True when it is gone.
bool agaci_sil(int ust, const std::string& ad) {
    // O_DIRECTORY together with O_NOFOLLOW makes the open fail for files and links alike, which
    // the errno test below sorts out; any other error leaves the entry in place.
    const int fd = ::openat(ust, ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link or a file: removed itself, its target untouched.
        if (errno == ENOTDIR || errno == ELOOP) return ::unlinkat(ust, ad.c_str(), 0) == 0;
        return false;
    }
    DIR* d = ::fdopendir(fd);
    // On success d owns fd and closedir closes it; on failure fd must still be closed here.
    if (!d) {
        ::close(fd);
        return false;
    }
    // Names are read in full first, because changing a folder while readdir walks it leaves
    // unspecified which entries appear.
    std::vector<std::string> adlar;
    while (dirent* e = ::readdir(d)) {
        const std::string_view a = e->d_name;
        if (a != "." && a != "..") adlar.emplace_back(a);
    }
    bool tamam = true;
    // The recursive call stands left of && so that it runs for each name even after an earlier
    // failure; the folder itself goes only when all its entries went. Each level keeps its folder
    // open meanwhile, so depth costs descriptors.
    for (const auto& a : adlar) tamam = agaci_sil(::dirfd(d), a) && tamam;
    ::closedir(d);
    return tamam && ::unlinkat(ust, ad.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

// Returns the direct children of klasor that have a work-folder name, are real folders by lstat,
// belong to the effective user and were last written at least an hour ago. A folder that cannot be
// opened gives an empty list, and a read error midway ends the list with what was found.
std::vector<fs::path> gecici_klasorleri_listele(const fs::path& klasor, zaman::SistemAni simdi) {
    std::vector<fs::path> bulunan;
    std::error_code ec;
    fs::directory_iterator it(klasor, ec);
    if (ec) return bulunan;
    const std::int64_t simdi_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(simdi.time_since_epoch()).count();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& yol = it->path();
        if (!gecici_ad_mi(unicode::gecerli_metin(yol.filename().native()))) continue;
        struct stat st {};
        if (::lstat(yol.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const std::int64_t yazma = ns(st.st_mtim);
        // Age is compared in steps of 100 ns. Exactly 3,600 s is 36,000,000,000 steps and is
        // listed; one step less is 35,999,999,999 and is skipped. A write time in the future is
        // skipped first, which also keeps the difference from being negative.
        if (yazma > simdi_ns || (simdi_ns - yazma) / 100 <= 35'999'999'999) continue;
        bulunan.push_back(yol);
    }
    return bulunan;
}

// Adds up file lengths, not disk blocks. Called with derinlik 0 it counts levels 0 to 4, so
// anything deeper is missing from the sum. Because of lstat a link found inside adds only its own
// length and is not followed. Entries that cannot be read count as 0.
std::uint64_t klasor_boyutu(const fs::path& klasor, int derinlik) {
    if (derinlik > 4) return 0;
    std::error_code ec;
    fs::directory_iterator it(klasor, ec);
    if (ec) return 0;
    std::uint64_t toplam = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) toplam += klasor_boyutu(it->path(), derinlik + 1);
        else toplam += static_cast<std::uint64_t>(st.st_size);
    }
    return toplam;
}

// Deletes through the open folder ust, so names are resolved against the same folder even if its
// path is changed meanwhile. Only folders removed completely are counted; if part of a tree stays,
// what was freed is not in bayt.
Temizlik gecici_temizle(const fs::path& klasor) {
    Temizlik t;
    const int ust = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ust < 0) return t;
    for (const auto& yol : gecici_klasorleri_listele(klasor, zaman::saat().simdi())) {
        const std::string ad = yol.filename().native();
        // Checked again on the open folder: still a real folder of this user.
        const int fd = ::openat(ust, ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool bizim = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
        ::close(fd);
        if (!bizim) continue;
        // Measured before the removal, since nothing is left to measure afterwards.
        const std::uint64_t boy = klasor_boyutu(yol, 0);
        if (!agaci_sil(ust, ad)) continue;
        ++t.adet;
        t.bayt += boy;
    }
    ::close(ust);
    return t;
}

// Opens a connection of its own, so it does not need the shared store lock. The result is text in
// each case, either the check's answer or an error; db_butunluk_denetimi takes anything but "ok"
// as a finding.
std::string veritabani_denetle(const fs::path& db_yolu) {
    auto b = db::baglan(db_yolu);
    if (!b) return fmt::format("açılamadı: {}", b.hata());
    auto d = db::hizli_denetim(*b);
    return d ? *d : d.hata();
}

// ---- The snapshot ----------------------------------------------------------------------------

namespace {

// Days from the date in "ajan-YYYYMMDD…" to today's local date, at least 0.
std::optional<std::int64_t> yedek_yasi(const std::string& ad, zaman::SistemAni simdi) {
    // "ajan-" is 5 characters and the date 8, so 13 is the shortest name that can be read; what
    // follows is ignored. A name that does not fit gives no age rather than 0.
    if (!ad.starts_with("ajan-") || ad.size() < 13) return std::nullopt;
    const std::string_view g = std::string_view(ad).substr(5, 8);
    if (!unicode::ascii_rakamlar_mi(g)) return std::nullopt;
    int yil = 0, ay = 0, gun = 0;
    std::from_chars(g.data(), g.data() + 4, yil);
    std::from_chars(g.data() + 4, g.data() + 6, ay);
    std::from_chars(g.data() + 6, g.data() + 8, gun);
    const std::chrono::year_month_day tarih{std::chrono::year(yil), std::chrono::month(static_cast<unsigned>(ay)),
                                            std::chrono::day(static_cast<unsigned>(gun))};
    // Digits alone are not enough: month 13 or day 32 is refused here.
    if (!tarih.ok()) return std::nullopt;
    const std::string bugun_metni = zaman::yerel_tarih(simdi);  // "YYYY-AA-GG"
    int by = 0, ba = 0, bg = 0;
    std::from_chars(bugun_metni.data(), bugun_metni.data() + 4, by);
    std::from_chars(bugun_metni.data() + 5, bugun_metni.data() + 7, ba);
    std::from_chars(bugun_metni.data() + 8, bugun_metni.data() + 10, bg);
    const std::chrono::year_month_day bugun{std::chrono::year(by), std::chrono::month(static_cast<unsigned>(ba)),
                                            std::chrono::day(static_cast<unsigned>(bg))};
    // sys_days counts whole days, so month and year ends need no special care. A backup named for
    // a later day than today gives a negative difference, which becomes 0.
    const auto fark = (std::chrono::sys_days(bugun) - std::chrono::sys_days(tarih)).count();
    return std::max<std::int64_t>(0, fark);
}

}  // namespace

// Fills the snapshot for the checks. Only a poisoned Zirve or store lock fails the call; other
// failures leave a default or empty value and the rest is still gathered. The argument is a copy,
// but its handles are shared, so the live state is read.
Sonuc<DestekDurumu, std::string> durum_goruntusu_al(ajan::AjanDurumu durum) {
    DestekDurumu d;
    std::string zirve_sunucu;
    {
        auto z = durum.zirve->kilitle();
        if (!z) return hata(std::string("kilit"));
        zirve_sunucu = (*z)->sunucu;
    }
    const fs::path klasor = durum.db_yolu.parent_path();
    // Run before the store lock is taken, so the check itself does not keep other requests from
    // the store.
    d.db_denetim = veritabani_denetle(durum.db_yolu);

    auto b = durum.db->kilitle();
    if (!b) return hata(std::string("kilit"));
    db::Baglanti& bag = **b;
    if (auto s = db::sayimlar(bag)) {
        d.belge_toplam = s->belge;
        d.belge_kontrol = s->kontrol;
    }
    const auto simdi = zaman::saat().simdi();
    // Empty both when there is no backup and when its name carries no readable date.
    if (auto son = db::son_yedek(ajan::yedek_klasoru(durum.db_yolu))) d.yedek_gun = yedek_yasi(son->ad, simdi);
    // Where OCR makes its work folders, not the standard library's idea of a temporary folder.
    for (const auto& k : gecici_klasorleri_listele(ocr::gecici_kok(), simdi)) {
        ++d.gecici_adet;
        d.gecici_bayt += klasor_boyutu(k, 0);
    }
    // A failed query counts as 0, which kutuphane_bos_denetimi and hesap_plani_denetimi read as
    // nothing loaded.
    d.kutuphane_sayisi = db::kutuphane_sayisi(bag).deger_veya(0);
    d.hesap_sayisi = db::hesap_sayisi(bag).deger_veya(0);
    d.gunluk_kayitlari = db::gunluk_son_kayitlar(bag, 200).deger_veya(std::vector<db::GunlukSatiri>{});
    d.guncelleme_kontrol_sn = ajan::periyot_oku("TOLVA_GUNCELLEME_SN", 21600);
    d.guncelleme_hazir = guncelleme::hazir_surum(guncelleme::guncelleme_klasoru(durum.db_yolu));
    // No Windows engine here: without tesseract nothing can read images.
    d.ocr_motoru = ocr::tesseract_bul() ? OcrMotoru::tesseract : OcrMotoru::yok;
    d.koruma_host = koruma::REDDEDILEN_HOST.load();
    d.koruma_orijin = koruma::REDDEDILEN_KAYNAK.load();
    d.koruma_site = koruma::REDDEDILEN_SITE.load();
    d.koruma_jeton = koruma::REDDEDILEN_JETON.load();
    // The folder lock is taken while the store lock is held. Code that holds the folder lock must
    // therefore not wait for the store lock, or the two could block each other. A poisoned folder
    // lock leaves klasor_secili at its default.
    if (auto k = durum.klasor->kilitle()) d.klasor_secili = (*k)->has_value();
    d.surum = std::string(ajan::kSurum);
    d.platform = "linux";
    d.mimari = "x86_64";
    struct statvfs vfs {};
    // A bare file name has an empty parent, hence ".". f_bavail counts units of f_frsize and
    // leaves out blocks reserved for privileged users. If the call fails, the value is not set.
    if (::statvfs((klasor.empty() ? fs::path(".") : klasor).c_str(), &vfs) == 0)
        d.disk_bos_bayt = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    std::error_code ec;
    const auto boy = fs::file_size(durum.db_yolu, ec);
    // file_size returns the largest possible value on error, which must not get into the package.
    d.db_boyut_bayt = ec ? 0 : boy;
    if (auto k = bag.hazirla("select count(*) from belge where durum = ?1")) {
        k->bagla(1, "Yüklendi");
        if (auto adim = k->adim(); adim && *adim)
            if (auto s = k->satir<std::int64_t>()) d.belge_yarim = std::get<0>(*s);
    }
    d.isleniyor = durum.isleniyor->load();
    d.zirve_ayarli = !unicode::kirp(zirve_sunucu).empty();
    return d;
}

// ---- The checks ------------------------------------------------------------------------------

Bulgu bulgu_olustur(std::string kod, BulguSiddeti siddet, std::string baslik, std::vector<std::string> adimlar,
                    std::optional<DuzeltmeTuru> duzeltme) {
    // The flag is derived from duzeltme, so the two agree in each finding made here.
    return Bulgu{std::move(kod), siddet, std::move(baslik), std::move(adimlar), duzeltme.has_value(), duzeltme};
}

// Severity comes first, by enumerator value, then the code. Reordering BulguSiddeti would reorder
// the list.
bool bulgu_karsilastir(const Bulgu& a, const Bulgu& b) {
    if (a.siddet != b.siddet) return a.siddet < b.siddet;
    return a.kod < b.kod;
}

std::size_t siddete_gore_say(const std::vector<Bulgu>& bulgular, BulguSiddeti siddet) {
    return static_cast<std::size_t>(
        std::count_if(bulgular.begin(), bulgular.end(), [&](const Bulgu& b) { return b.siddet == siddet; }));
}

namespace {
constexpr std::uint64_t MB = 1'048'576;
using S = BulguSiddeti;
using D = DuzeltmeTuru;
}  // namespace

std::optional<Bulgu> ocr_motoru_denetimi(const DestekDurumu& d) {
    if (d.ocr_motoru != OcrMotoru::yok) return std::nullopt;
    return bulgu_olustur(
        "OCR_MOTORU_YOK", S::kritik, "Fotoğraf ve taranmış belgeler okunamıyor",
        {"Windows 10 veya 11 kullanıyorsanız Ayarlar, Zaman ve dil, Dil bölümünden Türkçe dil paketini kurun.",
         "Daha doğru okuma için isteğe bağlı OCR motorunu kurun: indirdiğiniz paketin klasöründe PowerShell açıp "
         "powershell -ExecutionPolicy Bypass -File kur.ps1 -OcrMotoru komutunu çalıştırın (internet gerekir, "
         "indirilen dosyaların SHA-256 özeti doğrulanır).",
         fmt::format("Adımların ayrıntısı {}/kurulum sayfasında ve paketteki OKU.txt dosyasında yazılıdır. Motoru "
                     "kaldırmak için aynı komutu -OcrMotoruKaldir ile çalıştırın.",
                     kUreticiSitesi),
         "Windows dışında Tesseract kurun ve TOLVA_TESSERACT ortam değişkenine tesseract dosyasının yolunu yazın.",
         "Ajanı kapatıp yeniden açın."},
        std::nullopt);
}

// The limit is one byte below 2,048 MB, so exactly 2,048 MB free gives no finding, and neither
// does an unknown value. Below 524,288,000 bytes, which is 500 MB, the finding is kritik:
// 524,287,999 shows as 499 MB because the division rounds down, while 524,288,000 is uyari and
// shows as 500.
std::optional<Bulgu> disk_az_denetimi(const DestekDurumu& d) {
    if (!d.disk_bos_bayt || *d.disk_bos_bayt > 2'147'483'647) return std::nullopt;
    return bulgu_olustur("DISK_AZ", *d.disk_bos_bayt < 524'288'000 ? S::kritik : S::uyari,
                         fmt::format("Diskte yalnızca {} MB boş yer var", *d.disk_bos_bayt / MB),
                         {"Gereksiz dosyaları silin ya da boş yeri olan bir diske geçin.",
                          "Otomatik düzelt, ajanın bıraktığı geçici OCR klasörlerini temizler.",
                          "Yer açıldıktan sonra Yedek bölümünden elle yedek alın."},
                         D::gecici_temizle);
}

std::optional<Bulgu> db_butunluk_denetimi(const DestekDurumu& d) {
    if (d.db_denetim == "ok") return std::nullopt;
    return bulgu_olustur("DB_BUTUNLUK", S::kritik, "Yerel veritabanı denetimi hata verdi",
                         {"Otomatik düzelt denetimi yeniden çalıştırır; geçici bir kilit varsa sonuç düzelir.",
                          "Hata sürerse ajanı kapatın ve yedek klasöründeki en son yedeği ajan.db yerine koyun.",
                          "Yedek yoksa destek talebi gönderin; paket gerekli bilgiyi kendiliğinden içerir."},
                         D::butunluk_kontrol);
}

std::optional<Bulgu> kontrol_belge_denetimi(const DestekDurumu& d) {
    if (d.belge_kontrol <= 0) return std::nullopt;
    // 24 waiting documents are bilgi, 25 are uyari.
    return bulgu_olustur("KONTROL_BELGE", d.belge_kontrol < 25 ? S::bilgi : S::uyari,
                         fmt::format("{} belge kontrol bekliyor", d.belge_kontrol),
                         {"Belgeler sekmesinde durum süzgecinden Kontrol gerekli seçeneğini seçip belgelere tek tek bakın.",
                          "Okuma motoru ya da kural kütüphanesi sonradan düzeldiyse Otomatik düzelt belgeleri yeniden "
                          "okutur."},
                         D::yeniden_oku);
}

std::optional<Bulgu> yarim_okuma_denetimi(const DestekDurumu& d) {
    // While isleniyor is not 0, these documents may simply be in progress, so nothing is reported.
    if (d.belge_yarim <= 0 || d.isleniyor != 0) return std::nullopt;
    return bulgu_olustur("YARIM_OKUMA", S::uyari, fmt::format("{} belgenin okuması yarım kalmış", d.belge_yarim),
                         {"Ajan okuma sırasında kapanmış olabilir.", "Otomatik düzelt bu belgeleri baştan okutur."},
                         D::yeniden_oku);
}

std::optional<Bulgu> guncelleme_hazir_denetimi(const DestekDurumu& d) {
    if (!d.guncelleme_hazir) return std::nullopt;
    return bulgu_olustur("GUNCELLEME_HAZIR", S::bilgi, fmt::format("Yeni sürüm indirildi: {}", *d.guncelleme_hazir),
                         {"Tanılama sekmesinde Kur ve yeniden başlat düğmesine basın.",
                          "Kurulum ajanı kapatır; eski sürüm geri dönüş için saklanır."},
                         std::nullopt);
}

std::optional<Bulgu> guncelleme_kapali_denetimi(const DestekDurumu& d) {
    if (d.guncelleme_kontrol_sn != 0) return std::nullopt;
    return bulgu_olustur("GUNCELLEME_KAPALI", S::uyari, "Otomatik güncelleme kapalı",
                         {"TOLVA_GUNCELLEME_SN ortam değişkeni 0 olarak ayarlanmış.",
                          "Değişkeni silin ya da 21600 yapın ve ajanı yeniden başlatın.",
                          "Güncellemeleri elle denetlemek için Tanılama sekmesindeki Kontrol et düğmesini kullanın."},
                         std::nullopt);
}

std::optional<Bulgu> koruma_adres_denetimi(const DestekDurumu& d) {
    // Sums the three address counters; koruma_jeton has its own check because its remedy is a new
    // token.
    const std::uint64_t toplam = d.koruma_host + d.koruma_orijin + d.koruma_site;
    if (toplam == 0) return std::nullopt;
    return bulgu_olustur("KORUMA_ADRES", S::uyari,
                         fmt::format("Tarayıcıdan gelen {} istek adres kuralı nedeniyle reddedildi", toplam),
                         {"Adres çubuğuna http://127.0.0.1:8770 yazarak arayüzü açın.",
                          "Ajana başka bir bilgisayar adıyla erişiyorsanız o adı TOLVA_IZINLI_HOST değişkenine ekleyin.",
                          "Arayüzü başka bir sitenin içinden açmayın."},
                         std::nullopt);
}

std::optional<Bulgu> koruma_jeton_denetimi(const DestekDurumu& d) {
    if (d.koruma_jeton == 0) return std::nullopt;
    return bulgu_olustur(
        "KORUMA_JETON", S::bilgi,
        fmt::format("Telefondan gelen {} istek eşleşme jetonu olmadığı için reddedildi", d.koruma_jeton),
        {"Tanılama sekmesinde Jeton üret düğmesine basın.",
         "Telefon uygulamasında bu jetonu girin; jeton 30 dakika geçerlidir."},
        std::nullopt);
}

std::optional<Bulgu> klasor_yok_denetimi(const DestekDurumu& d) {
    // Both conditions are needed: once documents exist, a missing folder is no longer reported.
    if (d.klasor_secili || d.belge_toplam != 0) return std::nullopt;
    return bulgu_olustur("KLASOR_YOK", S::bilgi, "Belge klasörü seçilmemiş",
                         {"Belgeler sekmesinde belgelerinizin bulunduğu klasörün yolunu yazın.",
                          "Tara düğmesine basın; aynı belge ikinci kez eklenmez."},
                         std::nullopt);
}

std::optional<Bulgu> hesap_plani_denetimi(const DestekDurumu& d) {
    if (d.hesap_sayisi >= 1) return std::nullopt;
    return bulgu_olustur("HESAP_PLANI_YOK", S::bilgi, "Hesap planı yüklenmemiş",
                         {"Zirve sekmesinden hesap planını Zirve'den çekin ya da dosyadan yükleyin.",
                          "Hesap planı olmadan fişlerdeki hesap kodları doğrulanamaz."},
                         std::nullopt);
}

std::optional<Bulgu> kutuphane_bos_denetimi(const DestekDurumu& d) {
    if (d.kutuphane_sayisi >= 1) return std::nullopt;
    const std::string host = koruma::host_ana_makinesi(
        koruma::origin_ana_makinesi(kutuphane::kVarsayilanMerkez).value_or(std::string(kutuphane::kVarsayilanMerkez)));
    return bulgu_olustur(
        "KUTUPHANE_BOS", S::bilgi, "Kalem kütüphanesi henüz alınmamış",
        {"Ajan kütüphaneyi 15 dakikada bir kendiliğinden alır; internet bağlantınızı kontrol edin.",
         fmt::format("Bir güvenlik duvarı {} adresine giden bağlantıları engelliyor olabilir.", host)},
        std::nullopt);
}

std::optional<Bulgu> yedek_eski_denetimi(const DestekDurumu& d) {
    // With a known age, 3 days gives no finding and 4 does. Without one, the finding depends on
    // documents, so an agent that holds none is not reported.
    const bool eski = d.yedek_gun ? *d.yedek_gun >= 4 : d.belge_toplam > 0;
    if (!eski) return std::nullopt;
    return bulgu_olustur("YEDEK_ESKI", S::uyari,
                         d.yedek_gun ? fmt::format("Son yedek {} gün önce alınmış", *d.yedek_gun)
                                     : std::string("Henüz yedek alınmamış"),
                         {"Otomatik düzelt şimdi bir yedek alır.",
                          "Ajan günde bir yedek alır; bilgisayar gece kapalıysa yedek atlanır."},
                         D::yedek_al);
}

std::optional<Bulgu> gecici_klasor_denetimi(const DestekDurumu& d) {
    // Either limit is enough: more than 256 MB (256 x 1,048,576 = 268,435,456) or more than 100
    // folders. The figures cover only what gecici_klasorleri_listele returns, so younger folders
    // do not count.
    if (d.gecici_bayt <= 268'435'456 && d.gecici_adet <= 100) return std::nullopt;
    return bulgu_olustur("GECICI_KLASOR", S::bilgi,
                         fmt::format("Geçici okuma klasörleri {} MB yer tutuyor", d.gecici_bayt / MB),
                         {"Otomatik düzelt bir saatten eski geçici okuma klasörlerini siler.",
                          "Belgeleriniz ve veritabanınız bu temizlikten etkilenmez."},
                         D::gecici_temizle);
}

std::optional<Bulgu> zirve_ayar_denetimi(const DestekDurumu& d) {
    // A server name of blanks counts as not set, because the snapshot trims it first.
    if (d.zirve_ayarli || d.belge_toplam == 0) return std::nullopt;
    return bulgu_olustur("ZIRVE_AYAR_YOK", S::bilgi, "Zirve bağlantısı ayarlanmamış",
                         {"Fişleri Excel dosyasına aktarabilirsiniz; Belgeler sekmesinde Excel'e aktar düğmesini "
                          "kullanın.",
                          "Doğrudan Zirve'ye yazmak için Zirve sekmesinde sunucu bilgilerini girin."},
                         std::nullopt);
}

// Runs each check in the table and keeps the findings returned. A new check runs only once it is
// added there. Its position has no effect on the result as long as its code is unique, because
// severity and code decide the order.
std::vector<Bulgu> bulgulari_topla(const DestekDurumu& d) {
    using Denetim = std::optional<Bulgu> (*)(const DestekDurumu&);
    static constexpr Denetim kTablo[] = {
        ocr_motoru_denetimi,       disk_az_denetimi,        db_butunluk_denetimi,  kontrol_belge_denetimi,
        yarim_okuma_denetimi,      guncelleme_hazir_denetimi, guncelleme_kapali_denetimi, koruma_adres_denetimi,
        koruma_jeton_denetimi,     klasor_yok_denetimi,     hesap_plani_denetimi,  kutuphane_bos_denetimi,
        yedek_eski_denetimi,       gecici_klasor_denetimi,  zirve_ayar_denetimi,
    };
    std::vector<Bulgu> bulgular;
    for (auto denetim : kTablo)
        if (auto b = denetim(d)) bulgular.push_back(std::move(*b));
    std::stable_sort(bulgular.begin(), bulgular.end(), bulgu_karsilastir);
    return bulgular;
}

// ---- The package -----------------------------------------------------------------------------

const std::array<std::string_view, 32> kYasakAlanlar = {
    "dosya", "dosya_adi", "yol", "klasor", "firma", "musteri", "unvan", "vergi_no",
    "vkn", "tckn", "tutar", "net", "kdv", "fatura_no", "evrak_no", "mesaj",
    "cari", "iban", "parola", "token", kimlik_deposu::kMerkezAnahtariAyari, "sunucu", "kullanici", "veritabani",
    "eposta", "telefon", "ad", "belge_adi", "sifre", "api_anahtari", "istemci_sirri", "kimlik",
};

namespace {

// Compares exactly against lowercase names, so callers must pass the key already lowercased, as
// paket_denetle does.
bool yasak_mi(std::string_view anahtar) {
    return std::find(kYasakAlanlar.begin(), kYasakAlanlar.end(), anahtar) != kYasakAlanlar.end();
}

// A log kind as a package key: lowercase letters and "-", at most 24, not forbidden.
std::string guvenli_tur(const std::string& tur) {
    // The kind becomes an object key in the package, so a value from the log must not bring in a
    // forbidden name, a number or long text. firma, an empty kind and one with a digit all end up
    // under diger.
    const bool uygun = !tur.empty() && tur.size() <= 24 &&
                       std::all_of(tur.begin(), tur.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }) &&
                       !yasak_mi(tur);
    return uygun ? tur : "diger";
}

nlohmann::json ya_da_bos(const std::optional<std::int64_t>& d) { return d ? nlohmann::json(*d) : nlohmann::json(nullptr); }

}  // namespace

// Reduces the snapshot and findings to codes, counts and flags. Log messages, finding titles and
// the database error text stay out; of the log only the number of rows per kind goes in. Free
// space is given in MB, which keeps it short: 50 GB is 53,687,091,200 bytes, eleven digits that
// paket_denetle would refuse, but 51,200 MB passes. db_boyut_bayt stays in bytes and is exempt
// there.
nlohmann::json paket_olustur(const DestekDurumu& d, const std::vector<Bulgu>& bulgular) {
    std::map<std::string, std::uint64_t> ozet;
    for (const auto& k : d.gunluk_kayitlari) ++ozet[guvenli_tur(k.tur)];
    nlohmann::json kodlar = nlohmann::json::array();
    for (const auto& b : bulgular) kodlar.push_back({{"kod", b.kod}, {"siddet", std::string(metin(b.siddet))}});
    return {
        {"surum", d.surum},
        {"platform", d.platform},
        {"mimari", d.mimari},
        {"db_boyut_bayt", d.db_boyut_bayt},
        {"db_butunluk", d.db_denetim == "ok" ? "ok" : "hata"},
        {"belge", {{"toplam", d.belge_toplam}, {"kontrol", d.belge_kontrol}, {"yarim", d.belge_yarim}}},
        {"isleniyor", d.isleniyor},
        {"ocr_motoru", std::string(metin(d.ocr_motoru))},
        {"disk_bos_mb", d.disk_bos_bayt ? nlohmann::json(*d.disk_bos_bayt / MB) : nlohmann::json(nullptr)},
        {"koruma", {{"host", d.koruma_host}, {"orijin", d.koruma_orijin}, {"site", d.koruma_site}, {"jeton", d.koruma_jeton}}},
        {"guncelleme", {{"hazir", d.guncelleme_hazir.has_value()}, {"kontrol_sn", d.guncelleme_kontrol_sn}}},
        {"yedek_gun", ya_da_bos(d.yedek_gun)},
        {"gecici", {{"adet", d.gecici_adet}, {"mb", d.gecici_bayt / MB}}},
        {"zirve_ayarli", d.zirve_ayarli},
        {"gunluk_ozet", ozet},
        {"bulgular", kodlar},
    };
}

// True when at least ten digits follow one another, where a single blank or hyphen between two
// digits does not break the run. "123 456-7890" counts to ten and is caught; two blanks in a row
// start the count again, as the first is not followed by a digit. Dates are taken out beforehand.
bool uzun_sayi_var_mi(std::string_view metin) {
    // Code points, so that a date next to a multi-byte letter is still seen whole.
    std::u32string k;
    for (std::size_t i = 0; i < metin.size();) k.push_back(unicode::sonraki(metin, i));
    auto rakam = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    std::u32string t;
    for (std::size_t i = 0; i < k.size();) {
        // A date is ten code points of the form dddd-dd-dd with no digit touching it on either
        // side; month and day values are not checked. The length test must come first because
        // later terms index up to i + 9.
        const bool tarih = i + 10 <= k.size() && (i == 0 || !rakam(k[i - 1])) && (i + 10 == k.size() || !rakam(k[i + 10])) &&
                           rakam(k[i]) && rakam(k[i + 1]) && rakam(k[i + 2]) && rakam(k[i + 3]) && k[i + 4] == U'-' &&
                           rakam(k[i + 5]) && rakam(k[i + 6]) && k[i + 7] == U'-' && rakam(k[i + 8]) && rakam(k[i + 9]);
        if (tarih) {
            // One letter replaces the date and breaks the run. Otherwise its eight digits plus a
            // two-digit hour after a blank would already make ten.
            t.push_back(U'x');
            i += 10;
        } else {
            t.push_back(k[i++]);
        }
    }
    int seri = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (rakam(t[i])) {
            if (++seri >= 10) return true;
        } else if ((t[i] == U'-' || t[i] == U' ') && seri > 0 && i + 1 < t.size() && rakam(t[i + 1])) {
            // one separator between two digits keeps the sequence
        } else {
            seri = 0;
        }
    }
    return false;
}

// Returns the cleaned text or a message that names the field by ad. The order matters: control
// characters go first, then the ends are trimmed, and length and digits are judged on what is
// left, so the checks see the text that is returned. alt and ust count characters, not bytes, and
// are themselves allowed.
Sonuc<std::string, std::string> metin_temizle(std::string_view metin, std::size_t alt, std::size_t ust,
                                              std::string_view ad, bool satir_sonu) {
    std::string temiz;
    for (std::size_t i = 0; i < metin.size();) {
        const std::size_t bas = i;
        const char32_t c = unicode::sonraki(metin, i);
        const bool kontrol = c <= 31 || (c >= 127 && c <= 159);
        // Dropped characters leave no gap: 12345, a tab and 67890 become ten digits in a row,
        // which the check below refuses. A newline is kept only if satir_sonu is set.
        if (kontrol && !(satir_sonu && c == U'\n')) continue;
        // Writes the replacement character itself and not the source bytes that led to it.
        if (c == 0xFFFD) unicode::ekle(temiz, c);
        else temiz.append(metin.substr(bas, i - bas));
    }
    temiz = unicode::kirp(temiz);
    const std::size_t n = unicode::karakter_sayisi(temiz);
    if (n < alt || n > ust) return hata(fmt::format("{} {}-{} karakter olmalı", ad, alt, ust));
    if (uzun_sayi_var_mi(temiz))
        return hata(fmt::format(
            "{} içinde vergi numarası, kimlik numarası ya da IBAN gibi uzun bir sayı var; çıkarıp tekrar gönderin", ad));
    return temiz;
}

// Walks the value depth first and returns the first reason to refuse it, or nothing if it passes.
// true, false and null pass without a test. anahtar is the lowercased name the value stands under,
// and a list hands its own on to its elements.
std::optional<std::string> paket_denetle(const nlohmann::json& deger, const std::optional<std::string>& anahtar,
                                         int derinlik) {
    // Each list or object adds one level; counted from 0, level 8 is still read and level 9
    // refused, which also bounds the recursion.
    if (derinlik > 8) return std::string("paket çok derin");
    if (deger.is_number()) {
        // A file size in bytes can well reach ten digits, so this one name skips the number test.
        if (anahtar == "db_boyut_bayt") return std::nullopt;
        if (uzun_sayi_var_mi(deger.dump())) return std::string("pakette uzun sayı var");
        return std::nullopt;
    }
    if (deger.is_string()) {
        const auto& s = deger.get_ref<const std::string&>();
        if (unicode::karakter_sayisi(s) > 200) return std::string("paket metni çok uzun");
        if (uzun_sayi_var_mi(s)) return std::string("pakette uzun sayı var");
        return std::nullopt;
    }
    if (deger.is_array()) {
        if (deger.size() > 200) return std::string("paket listesi çok uzun");
        for (const auto& e : deger)
            if (auto r = paket_denetle(e, anahtar, derinlik + 1)) return r;
        return std::nullopt;
    }
    if (deger.is_object()) {
        for (const auto& [k, v] : deger.items()) {  // keys in ascending order
            // Lowercased so that Firma is refused like firma, while the message shows the name as
            // written. The lowercase form is also what the nested call gets as anahtar.
            const std::string kucuk = unicode::kucuk(k);
            if (yasak_mi(kucuk)) return fmt::format("yasak alan: {}", k);
            if (uzun_sayi_var_mi(k)) return std::string("alan adında uzun sayı var");
            if (auto r = paket_denetle(v, kucuk, derinlik + 1)) return r;
        }
    }
    return std::nullopt;
}

}  // namespace tolva::destek
