/*
 * Takes the agent from a signed manifest to a replaced executable in stages that hand over through
 * files in the update folder. manifest_al fetches a token, belirteci_dogrula turns it into a
 * manifest, and indirme_istegi carries that manifest to paket_indir. The download leaves a package
 * with its token and digest beside it; paketi_kur finds them through hazir_paket_bul and checks
 * them again from disk, so installing may happen in a later run of the process. The last step
 * belongs to a PowerShell script that swaps the executable after this process has ended. The
 * stages share the replaceable hooks of araclar() and a counter of ended downloads.
 */
#include "bakim/guncelleme.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <system_error>

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve/cikis.hpp"
#include "cerceve/surum.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "tolva/http_istemci/http_istemci.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::guncelleme {

namespace {


// All digits and fitting in 64 bits.
std::optional<std::uint64_t> sayi_oku(std::string_view s) {
    if (s.empty() || !unicode::ascii_rakamlar_mi(s)) return std::nullopt;
    std::uint64_t n = 0;
    // Overflow comes back as an error code: 18446744073709551615 is read, one more gives none.
    // Leading zeros are accepted, so "007" is 7.
    const auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (hata != std::errc() || son != s.data() + s.size()) return std::nullopt;
    return n;
}

// Hands each piece to `her_parca` in order, empty ones included: "1..2" gives "1", "" and "2", and
// an empty text gives one empty piece. The callback cannot stop the walk.
template <typename F>
void bol(std::string_view s, char ayrac, F&& her_parca) {
    for (;;) {
        const auto i = s.find(ayrac);
        // With no separator left, `i` is npos and substr yields the whole rest, so the last piece
        // is delivered before the return.
        her_parca(s.substr(0, i));
        if (i == std::string_view::npos) return;
        s.remove_prefix(i + 1);
    }
}

// Three dot-separated groups of digits, each fitting in 64 bits.
bool uc_parcali_surum_mu(std::string_view s) {
    int grup = 0;
    bool gecerli = true;
    bol(s, '.', [&](std::string_view p) {
        ++grup;
        gecerli = gecerli && sayi_oku(p).has_value();
    });
    return gecerli && grup == 3;
}

// The first "-"-separated piece of the stem that is a three-part version.
std::optional<std::string> addaki_surum(std::string_view govde) {
    std::optional<std::string> bulunan;
    bol(govde, '-', [&](std::string_view p) {
        // The `!bulunan` test keeps the leftmost match, because bol goes on to the end.
        // "tolva-ajan-0.5.0-rc1" is cut into "tolva", "ajan", "0.5.0" and "rc1" and gives "0.5.0".
        if (!bulunan && uc_parcali_surum_mu(p)) bulunan = std::string(p);
    });
    return bulunan;
}

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
// Symbolic links are followed here, unlike in the deletions below.
bool duzenli_dosya_mi(const fs::path& yol) {
    std::error_code hata;
    return fs::is_regular_file(yol, hata);
}

// An empty text passes, so callers test for the length of 64 themselves.
bool onaltilik_mi(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Strict base64url without padding; none on "=", foreign characters or stray bits.
std::optional<std::string> b64url_coz(std::string_view s) {
    if (s.find('=') != std::string_view::npos) return std::nullopt;
    return base64::url_coz(s);
}

// An empty file gives an empty string; none means that it could not be opened or that reading
// failed.
std::optional<std::string> dosya_oku(const fs::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    if (!f) return std::nullopt;
    std::string icerik((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return std::nullopt;
    return icerik;
}

// Writes `icerik` to `yol` (replacing it); the system's text on failure, a partial file removed.
Sonuc<void, std::string> dosya_yaz(const fs::path& yol, std::string_view icerik) {
    std::ofstream f(yol, std::ios::binary | std::ios::trunc);
    if (!f) return hata(std::string(std::strerror(errno)));
    f.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
    // Closed before the state is tested, because buffered bytes may reach the disk only now and a
    // full disk would otherwise go unnoticed.
    f.close();
    if (!f) {
        std::error_code ec;
        // symlink_status looks at the path itself, so a link or a device at `yol` is left in
        // place.
        if (fs::is_regular_file(fs::symlink_status(yol, ec))) fs::remove(yol, ec);
        return hata(std::string("yazma başarısız"));
    }
    return {};
}

// SHA-256 of a file read in pieces.
Sonuc<std::string, std::string> dosya_ozeti(const fs::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    if (!f) return hata(std::string(std::strerror(errno)));
    ozet::Sha256 o;
    std::vector<char> tampon(1 << 16);
    while (f) {
        f.read(tampon.data(), static_cast<std::streamsize>(tampon.size()));
        // The last read normally comes up short and sets the fail state, yet its bytes still
        // count. A file of 100000 bytes is hashed as 65536 and then 34464.
        if (f.gcount() > 0) o.ekle(std::string_view(tampon.data(), static_cast<std::size_t>(f.gcount())));
    }
    // Reaching the end also sets the eof and fail bits, so bad() is what tells a real read error
    // from a normal end.
    if (f.bad()) return hata(std::string("okuma başarısız"));
    return o.onaltilik();
}

// `sure` bounds the whole request; manifest_al passes 12 seconds and paket_indir 180.
http_istemci::Ayar istemci_ayari(std::chrono::milliseconds sure) {
    http_istemci::Ayar a;
    a.toplam_sure = sure;
    a.ek_ca_dosyasi = araclar().ek_ca_dosyasi;
    return a;
}

// The key is looked up at each check and not kept here. An unset variable and an unusable key give
// different texts, and either one stops the verification before the token is looked at.
Sonuc<std::string, std::string> acik_anahtar() {
    auto deger = ortam::oku("TOLVA_ACIK_ANAHTAR");
    if (!deger) return hata(std::string("TOLVA_ACIK_ANAHTAR tanımlı değil"));
    auto ham = b64url_coz(unicode::kirp(*deger));
    if (!ham || !ozet::ed25519_anahtar_gecerli(*ham)) return hata(std::string("TOLVA_ACIK_ANAHTAR geçersiz"));
    return std::move(*ham);
}

// The six members of the payload, typed; none when one is missing or of another type.
std::optional<GuncellemeManifesti> yuku_oku(std::string_view yuk) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(yuk);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!j.is_object()) return std::nullopt;
    GuncellemeManifesti m;
    // Pairs each member name with the field it fills. The first missing or non-string member ends
    // the reading, and the partly filled manifest is dropped.
    for (auto [ad, hedef] : {std::pair{"surum", &m.surum}, std::pair{"platform", &m.platform},
                             std::pair{"url", &m.url}, std::pair{"sha256", &m.sha256}}) {
        auto it = j.find(ad);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        *hedef = it->get<std::string>();
    }
    auto boyut = j.find("boyut");
    // The JSON library stores non-negative integers as unsigned, so this refuses a negative size
    // as well as a fractional one such as 12.0.
    if (boyut == j.end() || !boyut->is_number_unsigned()) return std::nullopt;
    m.boyut = boyut->get<std::uint64_t>();
    auto yayin = j.find("yayin");
    if (yayin == j.end() || !yayin->is_number_integer()) return std::nullopt;
    // A value above the signed maximum, such as 9223372036854775808, would turn negative in the
    // conversion below, and a negative time skips the publication check in belirteci_dogrula.
    if (yayin->is_number_unsigned() &&
        yayin->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    m.yayin = yayin->get<std::int64_t>();
    return m;
}

std::int64_t simdi_unix() {
    return std::chrono::duration_cast<std::chrono::seconds>(zaman::saat().simdi().time_since_epoch()).count();
}

}  // namespace

Araclar& araclar() {
    // Built on first use, with the values in the order Araclar declares its members. The reference
    // is mutable and has no lock, so replace a member before other threads use it.
    static Araclar a{std::nullopt, kPaketSiniri, surec::beklemeden_baslat, ajan::gecikmeli_cikis};
    return a;
}

std::string manifest_adresi() {
    auto a = ortam::oku("TOLVA_GUNCELLEME_URL");
    return a ? *a : std::string(kVarsayilanManifestAdresi);
}

Sonuc<GuncellemeManifesti, std::string> belirteci_dogrula(std::string_view belirtec) {
    auto anahtar = acik_anahtar();
    if (!anahtar) return hata(std::move(anahtar).hata());
    // The first dot splits the token. A dot is not in the base64url alphabet, so a second one ends
    // up in the signature part and makes it undecodable.
    const auto nokta = belirtec.find('.');
    if (nokta == std::string_view::npos) return hata(std::string(kBozukBelirtec));
    auto yuk = b64url_coz(belirtec.substr(0, nokta));
    auto imza = b64url_coz(belirtec.substr(nokta + 1));
    if (!yuk || !imza || imza->size() != 64) return hata(std::string(kBozukBelirtec));
    // The signature covers the decoded payload bytes, not their base64url text. It is checked
    // before the JSON is parsed, so no member of an unsigned payload is ever read.
    if (!ozet::ed25519_dogrula(*anahtar, *yuk, *imza)) return hata(std::string(kImzaDogrulanamadi));

    auto m = yuku_oku(*yuk);
    // Trimming serves the emptiness test alone; the version is kept as it was sent.
    if (!m || unicode::kirp(m->surum).empty() || m->sha256.size() != 64 || m->url.empty())
        return hata(std::string(kBozukBelirtec));
    if (!onaltilik_mi(m->sha256)) return hata(std::string("manifestteki sha256 geçersiz"));
    if (!m->url.starts_with("https://")) return hata(std::string("paket adresi https olmalı"));
    // A platform that is empty after trimming is accepted as "none named".
    const std::string platform = unicode::kirp(m->platform);
    if (!platform.empty() && platform != kPlatform)
        return hata(fmt::format("manifest platformu farklı: {} (bu cihaz {})", platform, kPlatform));
    // The allowance is taken from the positive publication time, which cannot overflow. With the
    // clock at 1000000, a time of 1604800 passes and 1604801 is refused.
    if (m->yayin > 0 && m->yayin - kEnCokIleriYayinSn > simdi_unix())
        return hata(std::string("manifest yayın zamanı gelecekte"));
    // An equal version passes, so a manifest naming the running version is valid and
    // guncelleme_durumu can report that nothing is newer.
    if (surum_karsilastir(m->surum, ajan::kSurum) == std::strong_ordering::less)
        return hata(fmt::format("manifest sürümü geriye dönük: {} < {}", m->surum, ajan::kSurum));
    // The exact token text travels on with the manifest, because paket_indir stores it and
    // imzali_mi verifies it again before installation.
    m->belirtec = std::string(belirtec);
    return std::move(*m);
}

Sonuc<GuncellemeManifesti, std::string> manifest_al(const std::string& adres) {
    auto istemci = http_istemci::Istemci::kur(istemci_ayari(std::chrono::seconds(12)));
    if (!istemci) return hata(istemci.hata().metin());
    auto yanit = istemci->gonder(http_istemci::Istek::al(adres));
    if (!yanit) {
        const auto& h = yanit.hata();
        // An oversized answer did come from the server, so it keeps its own text instead of being
        // reported as unreachable.
        if (h.tur == http_istemci::HataTuru::CokBuyuk) return hata(h.metin());
        return hata(fmt::format("güncelleme sunucusuna ulaşılamadı: {}", h.metin()));
    }
    if (!yanit->basarili())
        return hata(fmt::format("güncelleme sunucusu {} döndü", http_istemci::durum_metni(yanit->durum)));
    const std::string govde = unicode::kirp(unicode::gecerli_metin(yanit->govde));
    std::string belirtec = govde;
    // Parsing without exceptions marks a body that is not JSON as discarded, and that body is then
    // taken as the bare token. Once it does parse, it must be an object with a string `token`;
    // there is no way back to the bare form.
    nlohmann::json j = nlohmann::json::parse(govde, nullptr, false);
    if (!j.is_discarded()) {
        auto it = j.is_object() ? j.find("token") : j.end();
        if (it == j.end() || !it->is_string()) return hata(std::string("yanıtta 'token' yok"));
        belirtec = it->get<std::string>();
    }
    return belirteci_dogrula(belirtec);
}

// Reads more leniently than surum_parcala: "v1.2.0" gives 1, 2, 0 here but 0, 2, 0 there. The
// suffix counts too: "1.2.3+7" gives 1, 2, 3, 7 and so ranks above "1.2.3".
std::vector<std::uint32_t> surum_ayristir(std::string_view surum) {
    while (surum.starts_with('v')) surum.remove_prefix(1);
    std::vector<std::uint32_t> parcalar;
    for (;;) {
        const auto i = surum.find_first_of(".-+");
        const auto p = surum.substr(0, i);
        std::size_t n = 0;
        while (n < p.size() && p[n] >= '0' && p[n] <= '9') ++n;
        std::uint32_t deger = 0;
        const auto [son, hk] = std::from_chars(p.data(), p.data() + n, deger);
        // Each piece adds a number even when it has no usable one, which keeps later positions
        // aligned: "0.5.0-rc2" gives 0, 5, 0, 0, and "12a" gives 12.
        parcalar.push_back(n > 0 && hk == std::errc() ? deger : 0);
        (void)son;
        if (i == std::string_view::npos) break;
        surum.remove_prefix(i + 1);
    }
    return parcalar;
}

GuncellemeDurumu guncelleme_durumu(const GuncellemeManifesti& manifest) {
    GuncellemeDurumu d;
    d.mevcut = std::string(ajan::kSurum);
    const auto yeni = surum_ayristir(manifest.surum), eski = surum_ayristir(ajan::kSurum);
    bool daha_yeni = false;
    for (std::size_t i = 0; i < std::max(yeni.size(), eski.size()); ++i) {
        // A missing position counts as 0, so "1.2" equals "1.2.0". The first difference decides:
        // 0.10.0 is newer than 0.9.9 because 10 exceeds 9.
        const std::uint32_t a = i < yeni.size() ? yeni[i] : 0, b = i < eski.size() ? eski[i] : 0;
        if (a != b) {
            daha_yeni = a > b;
            break;
        }
    }
    // Otherwise the optional fields stay unset, which is how a caller sees that there is no
    // update.
    if (daha_yeni) {
        d.yeni = manifest.surum;
        d.url = manifest.url;
        d.sha256 = manifest.sha256;
        d.boyut = manifest.boyut;
    }
    return d;
}

// A piece must be a number as a whole, so "1.2.0-rc1" gives 1, 2, 0 because "0-rc1" does not parse
// and counts as 0. One leading plus is dropped: "+5" is 5, while "++5" is 0.
std::vector<std::uint64_t> surum_parcala(std::string_view surum) {
    std::vector<std::uint64_t> parcalar;
    bol(surum, '.', [&](std::string_view p) {
        if (p.starts_with('+')) p.remove_prefix(1);
        parcalar.push_back(sayi_oku(p).value_or(0));
    });
    return parcalar;
}

// Numbers are compared, not text, so "0.10.0" is greater than "0.9.12". Both the refusal of older
// manifests and the choice of the ready package rest on this order.
std::strong_ordering surum_karsilastir(std::string_view a, std::string_view b) {
    const auto pa = surum_parcala(a), pb = surum_parcala(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

std::optional<HazirPaket> hazir_paket_bul(const fs::path& klasor) {
    std::error_code hata;
    fs::directory_iterator it(klasor, hata);
    if (hata) return std::nullopt;
    std::optional<HazirPaket> en_yeni;
    for (; it != fs::directory_iterator(); it.increment(hata)) {
        // A listing error ends the walk without throwing, and the best package found up to then is
        // still returned.
        if (hata) break;
        const fs::path& yol = it->path();
        // A download in progress ends in ".zip.part", so its extension is ".part" and it is passed
        // over.
        if (yol.extension() != ".zip" || !duzenli_dosya_mi(yol)) continue;
        // Installation needs both the side file and the signed token kept at download.
        if (!duzenli_dosya_mi(fs::path(yol.native() + ".sha256"))) continue;
        if (!duzenli_dosya_mi(fs::path(yol.native() + ".token"))) continue;
        auto surum = addaki_surum(yol.stem().native());
        // Packages equal to or older than the running version are skipped, so a package left over
        // after its installation is not offered again.
        if (!surum || surum_karsilastir(*surum, ajan::kSurum) != std::strong_ordering::greater) continue;
        if (en_yeni && surum_karsilastir(*surum, en_yeni->surum) != std::strong_ordering::greater) continue;
        en_yeni = HazirPaket{yol, std::move(*surum)};
    }
    return en_yeni;
}

std::optional<std::string> hazir_surum(const fs::path& klasor) {
    auto paket = hazir_paket_bul(klasor);
    if (!paket) return std::nullopt;
    return unicode::gecerli_metin(paket->yol.stem().native());
}

// A bare "ajan.db" has an empty parent, which gives the relative folder "guncelleme".
fs::path guncelleme_klasoru(const fs::path& db_yolu) { return db_yolu.parent_path() / "guncelleme"; }

// Dropping slashes and backslashes keeps a manifest's version from leading the file name into
// another folder: "0.5.0/../x" becomes "0.5.0..x". Bytes of non-ASCII characters are dropped as
// well, and the limit of 40 counts kept characters.
std::string guvenli_surum(std::string_view surum) {
    std::string g;
    for (char c : surum) {
        if (g.size() == 40) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')
            g += c;
    }
    return g;
}

// Download and installation must build the name the same way, because imzali_mi compares the
// file's name with the one made from the signed version.
std::string paket_adi(std::string_view surum) { return "tolva-ajan-" + guvenli_surum(surum) + ".zip"; }

std::string ozet_hesapla(std::string_view bayt) { return ozet::sha256_onaltilik(bayt); }

namespace {

std::atomic<std::uint64_t> indirmeler{0};

}  // namespace

// The acquire load pairs with the release increment at the end of paket_indir, so a reader that
// sees the new count also sees what that download wrote in memory before it.
std::uint64_t indirme_sayaci() { return indirmeler.load(std::memory_order_acquire); }

Sonuc<IndirmeSonucu, std::string> paket_indir(const IndirmeIstegi& istek) {
    // Moved when this returns, the folder as it leaves it.
    struct Sayac {
        // A destructor covers every way out, early refusals and exceptions included. Being
        // declared first, the object is destroyed after the function's other locals.
        ~Sayac() { indirmeler.fetch_add(1, std::memory_order_release); }
    } const sayac;
    if (istek.sha256.size() != 64 || !onaltilik_mi(istek.sha256))
        return hata(std::string("manifestteki sha256 geçersiz"));
    const std::string ad = paket_adi(istek.surum);
    // A name without a three-part version is never found ready: it would be fetched again at
    // every check and never installed.
    if (!addaki_surum(fs::path(ad).stem().native()))
        return hata(fmt::format("paket sürümü X.Y.Z biçiminde olmalı: {}", istek.surum));
    std::error_code ec;
    fs::create_directories(istek.klasor, ec);
    if (ec) return hata(fmt::format("klasör oluşturulamadı: {}", ec.message()));

    auto istemci = http_istemci::Istemci::kur(istemci_ayari(std::chrono::seconds(180)));
    if (!istemci) return hata(istemci.hata().metin());
    const fs::path paket = istek.klasor / ad;
    // The suffixes are appended to the full name, giving "tolva-ajan-0.5.0.zip.part", and the file
    // stays in the package's folder so that the later rename remains a move within it.
    const fs::path gecici = fs::path(paket.native() + ".part");
    const fs::path belirtec_dosyasi = fs::path(paket.native() + ".token");
    const fs::path yan_dosya = fs::path(paket.native() + ".sha256");
    // Deletion is best effort: errors are ignored, and anything but a regular file, a link for
    // instance, stays.
    auto sil = [](const fs::path& yol) {
        std::error_code e;
        if (fs::is_regular_file(fs::symlink_status(yol, e))) fs::remove(yol, e);
    };
    // The way out for failures from the transfer up to the rename: it removes the partial file and
    // passes the text on.
    auto gecici_ile = [&](std::string metin) -> Sonuc<IndirmeSonucu, std::string> {
        sil(gecici);
        return hata(std::move(metin));
    };

    ozet::Sha256 akan;
    const std::uint64_t sinir = araclar().paket_siniri;
    // The digest is fed from the pieces as they arrive, so the file need not be read a second
    // time.
    auto yanit = istemci->indir(http_istemci::Istek::al(istek.url), gecici, sinir,
                                [&](std::string_view parca) { akan.ekle(parca); });
    if (!yanit) {
        const auto& h = yanit.hata();
        if (h.tur == http_istemci::HataTuru::CokBuyuk)
            return gecici_ile(fmt::format("paket çok büyük: {} bayt (sınır {})", h.asan_boy, sinir));
        // This prefix must match the client's own wording. If that changes, a write failure is
        // reported through the general download message below.
        constexpr std::string_view kYazilamadi = "dosya yazılamadı: ";
        if (h.tur == http_istemci::HataTuru::Diger && h.metin().starts_with(kYazilamadi))
            return gecici_ile(fmt::format("paket yazılamadı: {}", h.metin().substr(kYazilamadi.size())));
        return gecici_ile(fmt::format("paket indirilemedi: {}", h.metin()));
    }
    if (!yanit->basarili())
        return gecici_ile(fmt::format("paket sunucusu {} döndü", http_istemci::durum_metni(yanit->durum)));
    // An early comparison with the announced length. A missing or unreadable header is ignored,
    // since the received size is compared next; an expected size of 0 skips both.
    if (auto u = yanit->baslik("content-length"); u && istek.boyut != 0) {
        std::uint64_t baslik = 0;
        const auto [son, hk] = std::from_chars(u->data(), u->data() + u->size(), baslik);
        if (hk == std::errc() && son == u->data() + u->size() && baslik != istek.boyut)
            return gecici_ile(fmt::format("boyut uyuşmuyor: başlık {}, beklenen {}", baslik, istek.boyut));
    }
    const std::uint64_t gelen = yanit->govde_boyu;
    if (istek.boyut != 0 && gelen != istek.boyut)
        return gecici_ile(fmt::format("boyut uyuşmuyor: beklenen {}, gelen {}", istek.boyut, gelen));
    const std::string hesaplanan = akan.onaltilik();
    // The manifest may spell its digest in capitals, while the computed one is lower case.
    if (unicode::ascii_kucuk(istek.sha256) != hesaplanan)
        return gecici_ile(fmt::format("sha256 uyuşmuyor: beklenen {}, hesaplanan {}", istek.sha256, hesaplanan));

    // Only a fully checked file takes the package name, replacing an earlier package of that name.
    fs::rename(gecici, paket, ec);
    if (ec) return gecici_ile(fmt::format("paket taşınamadı: {}", ec.message()));
    // The token first: a side file makes the package ready, and a ready package without its
    // token is refused at installation.
    auto hazirlanamadi = [&](const std::string& neden) -> Sonuc<IndirmeSonucu, std::string> {
        // Undoes the preparation starting with the side file, since its presence is what makes a
        // package count as ready.
        sil(yan_dosya);
        sil(belirtec_dosyasi);
        sil(paket);
        return hata(fmt::format("paket hazırlanamadı: {}", neden));
    };
    if (auto y = dosya_yaz(belirtec_dosyasi, istek.belirtec); !y) return hazirlanamadi(y.hata());
    const std::string tam_yol = fs::absolute(paket, ec).string();
    // Digest, two spaces and a path, as sha256sum prints them. yan_dosya_ozeti reads just the
    // first word, so the path is informative.
    if (auto y = dosya_yaz(yan_dosya, fmt::format("{}  {}\n", hesaplanan, tam_yol)); !y) return hazirlanamadi(y.hata());
    return IndirmeSonucu{paket, istek.surum, hesaplanan, gelen};
}

// The values follow the member order of IndirmeIstegi. `belirtec` is filled by belirteci_dogrula;
// a manifest built in another way would carry an empty token, and its package would be refused at
// installation.
IndirmeIstegi indirme_istegi(const GuncellemeManifesti& m, const fs::path& db_yolu) {
    return IndirmeIstegi{m.surum, m.url, m.sha256, m.boyut, guncelleme_klasoru(db_yolu), m.belirtec};
}

// The script waits up to 120 seconds for the agent to end and goes on even if that times out. It
// hashes the package again, unpacks it into a scratch folder and renames the old executable to
// ".eski", moving it back if the new one cannot take its place. Exit code 2 means a bad digest,
// archive or content, and 3 a failed swap. Progress goes to "guncelleme-kayit.txt" beside the
// executable.
std::string_view kurulum_betigi() {
    // Keep this text ASCII: it is written without a byte order mark, and Windows PowerShell then
    // decodes a script by the system code page.
    static constexpr std::string_view kBetik = R"PS(param(
    [Parameter(Mandatory = $true)][int]$BeklePid,
    [Parameter(Mandatory = $true)][string]$Zip,
    [Parameter(Mandatory = $true)][string]$HedefExe,
    [string]$Baslat = '1',
    [Parameter(Mandatory = $true)][string]$Ozet
)
$ErrorActionPreference = 'Stop'
$hedefKlasor = Split-Path -Parent $HedefExe
$kayit = Join-Path $hedefKlasor 'guncelleme-kayit.txt'
$acma = Join-Path $hedefKlasor '.guncelleme-ac'
$yedek = $HedefExe + '.eski'

function Yaz([string]$mesaj) {
    Add-Content -LiteralPath $kayit -Value ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $mesaj)
}

Yaz ('bekleme basliyor pid=' + $BeklePid)
try { Wait-Process -Id $BeklePid -Timeout 120 -ErrorAction Stop } catch { }
Start-Sleep -Milliseconds 500

if (Test-Path -LiteralPath $acma) { Remove-Item -LiteralPath $acma -Recurse -Force }
New-Item -ItemType Directory -Path $acma | Out-Null

# The digest the agent verified against the signed manifest; a package swapped since then
# is not unpacked.
$hesaplanan = (Get-FileHash -LiteralPath $Zip -Algorithm SHA256).Hash.ToLowerInvariant()
if ($hesaplanan -ne $Ozet.ToLowerInvariant()) {
    Yaz 'HATA: paket ozeti uyusmuyor'
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 2
}

Yaz ('aciliyor ' + $Zip + ' -> ' + $acma)
try {
    Expand-Archive -LiteralPath $Zip -DestinationPath $acma -Force
} catch {
    Yaz ('HATA: arsiv acilamadi: ' + $_.Exception.Message)
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 2
}

$yeni = Get-ChildItem -LiteralPath $acma -Recurse -File -Filter 'tolva-agent.exe' | Select-Object -First 1
if (-not $yeni) {
    Yaz 'HATA: arsivde tolva-agent.exe yok'
    Remove-Item -LiteralPath $acma -Recurse -Force
    exit 2
}

try {
    if (Test-Path -LiteralPath $yedek) { Remove-Item -LiteralPath $yedek -Force }
    Move-Item -LiteralPath $HedefExe -Destination $yedek
    Move-Item -LiteralPath $yeni.FullName -Destination $HedefExe
} catch {
    Yaz ('HATA: degistirme basarisiz: ' + $_.Exception.Message)
    if ((Test-Path -LiteralPath $yedek) -and -not (Test-Path -LiteralPath $HedefExe)) {
        Move-Item -LiteralPath $yedek -Destination $HedefExe
    }
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 3
}

Get-ChildItem -LiteralPath $acma -Recurse -File -Filter '*.ps1' | ForEach-Object {
    Copy-Item -LiteralPath $_.FullName -Destination (Join-Path $hedefKlasor $_.Name) -Force
}

Remove-Item -LiteralPath $acma -Recurse -Force
Remove-Item -LiteralPath $Zip -Force
Remove-Item -LiteralPath ($Zip + '.sha256') -Force -ErrorAction SilentlyContinue
Remove-Item -LiteralPath ($Zip + '.token') -Force -ErrorAction SilentlyContinue

if ($Baslat -eq '1') {
    Yaz 'yeni surum baslatiliyor'
    Start-Process -FilePath $HedefExe
}
Yaz 'bitti'
exit 0
)PS";
    return kBetik;
}

namespace {

// The first white-space-separated word of the side file, lower-cased; none unless it is
// 64 hexadecimal digits.
std::optional<std::string> yan_dosya_ozeti(const fs::path& yol) {
    auto metin = dosya_oku(yol);
    if (!metin || !unicode::gecerli_utf8(*metin)) return std::nullopt;
    std::string kelime;
    for (std::size_t i = 0; i < metin->size();) {
        const std::size_t bas = i;
        // Moves `i` past one whole character, so `bas` to `i` spans its bytes. Leading white space
        // is skipped, and the first white space after the word ends the loop.
        const char32_t c = unicode::sonraki(*metin, i);
        if (unicode::bosluk_mu(c)) {
            if (!kelime.empty()) break;
            continue;
        }
        kelime.append(*metin, bas, i - bas);
    }
    kelime = unicode::ascii_kucuk(kelime);
    if (kelime.size() != 64 || !onaltilik_mi(kelime)) return std::nullopt;
    return kelime;
}

// The kept token verifies now and names this package and digest.
bool imzali_mi(const fs::path& paket, const std::string& ozet) {
    auto belirtec = dosya_oku(fs::path(paket.native() + ".token"));
    if (!belirtec) return false;
    // The full verification runs again, so a token is refused here if its version has since fallen
    // behind the running one or the key has changed.
    auto m = belirteci_dogrula(*belirtec);
    // `ozet` must be lower case. The digest ties the token to the package's bytes, the name to its
    // version.
    return m && unicode::ascii_kucuk(m->sha256) == ozet && paket.filename().native() == paket_adi(m->surum);
}

Kurulum sonuc(Kurulum::Tur tur, std::string mesaj, fs::path paket = {}) {
    return Kurulum{tur, std::move(mesaj), std::move(paket)};
}

}  // namespace

Kurulum paketi_kur(const fs::path& db_yolu) {
    using T = Kurulum::Tur;
    auto hazir = hazir_paket_bul(guncelleme_klasoru(db_yolu));
    if (!hazir) return sonuc(T::yok, "kurulacak guncel paket bulunamadi");
    std::error_code ec;
    // Made absolute because the path is handed to another process.
    const fs::path paket = fs::absolute(hazir->yol, ec);
    auto beklenen = yan_dosya_ozeti(fs::path(paket.native() + ".sha256"));
    if (!beklenen) return sonuc(T::hata, "paket ozeti bulunamadi; yeniden indirin");
    // The digest is computed from the package itself; the side file merely supplies the value to
    // compare with. This result then goes to the token check and on to the script.
    auto hesaplanan = dosya_ozeti(paket);
    if (!hesaplanan) return sonuc(T::hata, fmt::format("paket okunamadi: {}", hesaplanan.hata()));
    if (*hesaplanan != *beklenen) return sonuc(T::hata, "paket ozeti uyusmuyor; yeniden indirin");
    if (!imzali_mi(paket, *hesaplanan)) return sonuc(T::hata, "paket imzası doğrulanamadı; yeniden indirin");

    // The link names the running executable, which is the file the script will replace.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return sonuc(T::ic_hata, ec.message());
    const fs::path betik = fs::absolute(db_yolu.parent_path() / "guncelle.ps1", ec);
    if (auto y = dosya_yaz(betik, kurulum_betigi()); !y)
        return sonuc(T::hata, fmt::format("guncelle.ps1 yazilamadi: {}", y.hata()));

    surec::Istek i;
    i.program = kimlik_deposu::powershell_yolu();
    // Never through the search path: a path that is not absolute here is refused.
    if (!fs::path(i.program).is_absolute())
        return sonuc(T::hata, fmt::format("guncelleme baslatilamadi: powershell yolu mutlak değil: {}", i.program));
    // The script waits for this process id and compares the package with this digest once more,
    // which covers changes made between the check above and the unpacking. "-Baslat" is left out,
    // so its default of '1' starts the new version.
    i.argumanlar = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", betik.string(),
                    "-BeklePid", std::to_string(::getpid()), "-Zip", paket.string(),
                    "-HedefExe", exe.string(), "-Ozet", *hesaplanan};
    i.cikti = surec::Akis::bos;
    i.hata_cikti = surec::Akis::bos;
    // Calling an empty std::function would throw, so an unset hook falls back to the normal start.
    auto baslat = araclar().baslat ? araclar().baslat : surec::beklemeden_baslat;
    if (auto p = baslat(i); !p) return sonuc(T::hata, fmt::format("guncelleme baslatilamadi: {}", p.hata().metin()));
    // Begun after the installer has started, so a failed start leaves the agent running. The exit
    // is delayed, which lets the result below still reach the caller.
    if (araclar().cikis) araclar().cikis();
    return sonuc(T::kuruluyor, "Ajan kapaniyor, yeni surum birkac saniye icinde acilacak.", paket);
}

}  // namespace tolva::guncelleme
