/*
 * Fetches incoming invoices from an integrator and takes them into the store. `cekim_gorevi` runs
 * the job in order: list, drop the known ones, cut to the limit, download to files, register and
 * process, then record the ending. A listing or download failure is held in `hatasi` and skips the
 * steps after it except the intake, so files already on disk still get registered. Progress is
 * shared through `durum.entegrasyon->cekim`, written under its mutex. A guard object turns a job
 * that stopped without recording a result into an error and clears the running flag.
 */
#include "entegrasyon/cekim.hpp"

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "belge_isle/isle.hpp"
#include "cerceve/entegrasyon_durumu.hpp"
#include "db/belge.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "kimlik/sir_maske.hpp"
#include "tolva/eentegrator/baglayici.hpp"
#include "tolva/eentegrator/icerik.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::entegrasyon::cekim {

namespace fs = std::filesystem;
using eentegrator::EntegratorHatasi;
using eentegrator::FaturaYonu;
using eentegrator::HataTuru;

namespace {

// Runs `f` on the shared progress under the lock. `f` must not call `guncelle` again, since the
// mutex is not recursive, and should stay short because readers wait on it.
template <class F>
void guncelle(const ajan::AjanDurumu& durum, F&& f) {
    std::lock_guard<std::mutex> k(durum.entegrasyon->cekim_kilidi);
    f(durum.entegrasyon->cekim);
}

bool etkin_evre(CekimEvresi e) {
    return e == CekimEvresi::Listeleniyor || e == CekimEvresi::Indiriliyor || e == CekimEvresi::Isleniyor;
}

// A set `uyuyucu` replaces the real sleep, so the pause between downloads can be driven from
// outside.
void bekle(const ajan::AjanDurumu& durum, std::chrono::nanoseconds sure) {
    if (durum.entegrasyon->uyuyucu) durum.entegrasyon->uyuyucu(sure);
    else std::this_thread::sleep_for(sure);
}

// Wraps a local failure in the integrator's error type so that it travels through `hatasi` like a
// remote one; the run then reports this kind's code with the local text.
EntegratorHatasi yerel(std::string m) { return EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, std::move(m)); }

// Failures that concern one document only; any other kind ends the downloads.
bool belgeye_ozgu(HataTuru t) {
    return t == HataTuru::YanitAnlasilamadi || t == HataTuru::GecersizGirdi || t == HataTuru::SikistirmaHatasi ||
           t == HataTuru::Bulunamadi;
}

// Writes the whole text through a temporary file, so a failed write leaves no half file.
bool dosya_yaz(const fs::path& yol, const std::string& metin) {
    fs::path gecici = yol;
    gecici += ".tmp";
    {
        std::ofstream o(gecici, std::ios::binary | std::ios::trunc);
        if (!o) return false;
        o.write(metin.data(), static_cast<std::streamsize>(metin.size()));
        // Flushing before the test makes a full disk show in the stream state; bytes left in the
        // buffer would otherwise fail in the destructor, which reports nothing.
        o.flush();
        if (!o) {
            o.close();
            std::error_code ec;
            fs::remove(gecici, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(gecici, yol, ec);
    if (ec) fs::remove(gecici, ec);
    return !ec;
}

}  // namespace

GorevBekcisi::~GorevBekcisi() { gorev_bekcisini_birak(durum_); }

void gorev_bekcisini_birak(const ajan::AjanDurumu& durum) {
    guncelle(durum, [](CekimDurumu& c) {
        // A finished run has already stored its own ending, which must not be overwritten; only a
        // phase still in progress means the job broke off.
        if (!etkin_evre(c.evre)) return;
        c.evre = CekimEvresi::Hata;
        c.hata = CekimHatasi{"beklenmeyen-kesinti", "çekim görevi beklenmedik biçimde sonlandı"};
        c.bitis = zaman::simdi_rfc3339();
    });
    // Cleared after the phase is settled, so whoever sees the flag down does not find this run
    // still marked as active.
    durum.entegrasyon->cekim_suruyor.store(false);
}

Sonuc<Ayiklama, std::string> yeni_faturalari_ayikla(const fs::path& db_yolu, std::vector<FaturaOzeti> ozetler) {
    auto b = db::baglan(db_yolu);
    if (!b) return hata(std::move(b).hata());
    Ayiklama a;
    for (auto& o : ozetler) {
        // The key is "E:" plus the trimmed ETTN. A failed lookup counts as not found, so the
        // invoice is downloaded and the intake decides whether it is a duplicate.
        auto bulunan = db::belge_anahtari_bul(*b, "E:" + unicode::kirp(o.ettn), "");
        if (bulunan && *bulunan) ++a.bilinen;
        else a.yeniler.push_back(std::move(o));
    }
    return a;
}

void belge_sinirina_kirp(std::vector<FaturaOzeti>& ozetler) {
    if (ozetler.size() > kBelgeSiniri) ozetler.resize(kBelgeSiniri);
}

std::string guvenli_ad_uret(std::string_view metin) {
    const std::string k = unicode::kirp(metin);
    std::string ad;
    std::size_t i = 0;
    // At most 64 code points are read and each gives one ASCII byte: "ab/ç 1" becomes "ab___1".
    // Dots and separators turn into underscores, so the result stays a single path component.
    for (int n = 0; n < 64 && i < k.size(); ++n) {
        const char32_t c = unicode::sonraki(k, i);
        const bool uygun = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        ad.push_back(uygun ? static_cast<char>(c) : '_');
    }
    return ad.empty() ? std::string("belgesiz") : ad;
}

bool ettn_bicimi_mi(std::string_view e) {
    if (e.size() != 36) return false;
    for (std::size_t i = 0; i < e.size(); ++i) {
        // The 8-4-4-4-12 form: four hyphens and 32 hexadecimal digits make the 36 characters.
        const bool tire = i == 8 || i == 13 || i == 18 || i == 23;
        if (tire ? e[i] != '-' : !eentegrator::http::onaltilik_mi(static_cast<unsigned char>(e[i]))) return false;
    }
    return true;
}

Sonuc<fs::path, std::string> indirme_yolu(db::Baglanti* b, const fs::path& klasor, std::string_view guvenli_ad) {
    // Whether writing `yol` would replace the file of a registered document.
    auto bagli = [&](const fs::path& yol) {
        std::error_code ec;
        // A path whose existence cannot be determined is treated as occupied, not as free.
        if (!fs::exists(yol, ec) && !ec) return false;
        if (!b) return true;
        auto id = db::dosyanin_belgesi(*b, unicode::gecerli_metin(yol.string()));
        // An unregistered leftover file may be overwritten; a failed query counts as registered,
        // so a document's file is not replaced on a guess.
        return !id || id->has_value();
    };
    fs::path yol = klasor / fmt::format("ettn-{}.xml", guvenli_ad);
    // Tries "ettn-X.xml", then "ettn-X-2.xml" up to "ettn-X-1000.xml": 1000 names before giving
    // up.
    for (int n = 2; bagli(yol); ++n) {
        if (n > 1000) return hata(std::string("indirme dosyası için boş ad bulunamadı"));
        yol = klasor / fmt::format("ettn-{}-{}.xml", guvenli_ad, n);
    }
    return yol;
}

Sonuc<IslemeSayilari, std::string> indirilenleri_isle(const ajan::AjanDurumu& durum,
                                                      const std::vector<fs::path>& dosyalar, std::string_view firma) {
    auto b = db::baglan(durum.db_yolu);
    if (!b) return hata(std::move(b).hata());
    IslemeSayilari s;
    for (const auto& dosya : dosyalar) {
        durum.isleniyor->fetch_add(1);
        // The destructor lowers the in-progress counter on each way out of the iteration,
        // including `continue` and exceptions.
        struct Azalt {
            const ajan::AjanDurumu& d;
            ~Azalt() { d.isleniyor->fetch_sub(1); }
        } azalt{durum};
        auto id = db::belge_dosyasi_ekle(*b, dosya, "e-Fatura");
        if (!id) {
            ++s.okunamayan;
            continue;
        }
        // Success with an empty optional means the file was not added as a new document, which is
        // counted as a duplicate.
        if (!*id) {
            ++s.mukerrer;
            continue;
        }
        // The result is dropped on purpose: a firm that cannot be stored does not stop the
        // document from being processed.
        if (!firma.empty()) (void)db::belge_firmasi_yaz(*b, **id, firma);
        auto sonuc = belge_isle::belgeyi_isle(*b, **id, dosya);
        if (!sonuc) ++s.okunamayan;
        else if (sonuc->durum == db::BelgeDurumu::KontrolGerekli) ++s.yeni, ++s.kontrol;
        else if (sonuc->durum == db::BelgeDurumu::Mukerrer) ++s.mukerrer;
        else ++s.yeni;
    }
    db::gunluk_ekle(*b, "entegrator",
                    fmt::format("{} fatura indirildi, {} yeni belge, {} mükerrer", dosyalar.size(), s.yeni, s.mukerrer));
    return s;
}

template <class B>
void cekim_gorevi(B baglayici, CekimGirdisi g) {
    const auto& durum = g.durum;
    std::optional<EntegratorHatasi> hatasi;
    std::vector<fs::path> dosyalar;

    // 1. Listing.
    std::vector<FaturaOzeti> liste;
    if (auto l = eentegrator::baglayici::faturalari_listele(baglayici, FaturaYonu::Gelen, g.baslangic, g.bitis,
                                                            g.sayfa_siniri))
        liste = std::move(l).deger();
    else
        hatasi = std::move(l).hata();

    // 2. Local check, 3. limit, 4. folder.
    std::vector<FaturaOzeti> yeniler;
    if (!hatasi) {
        // Taken before the list is moved into the check below.
        const std::uint64_t bulunan = liste.size();
        // Stays empty when the check throws, which keeps that case apart from an error it returns.
        std::optional<Sonuc<Ayiklama, std::string>> a;
        try {
            a = yeni_faturalari_ayikla(durum.db_yolu, std::move(liste));
        } catch (...) {
        }
        if (!a) hatasi = yerel("yerel kontrol görevi bitmedi");
        else if (!*a) hatasi = yerel("yerel veritabanı: " + a->hata());
        else {
            yeniler = std::move((*a)->yeniler);
            // Must be computed before the cut: five over the limit gives 5. The comparison keeps
            // the unsigned subtraction from wrapping when there are fewer.
            const std::uint64_t kalan = yeniler.size() > kBelgeSiniri ? yeniler.size() - kBelgeSiniri : 0;
            belge_sinirina_kirp(yeniler);
            guncelle(durum, [&](CekimDurumu& c) {
                c.evre = CekimEvresi::Indiriliyor;
                c.bulunan = bulunan;
                c.zaten_var = (*a)->bilinen;
                c.kalan = kalan;
            });
            std::error_code ec;
            fs::create_directories(g.klasor, ec);
            if (ec || !fs::is_directory(g.klasor, ec)) hatasi = yerel("indirme klasörü oluşturulamadı");
        }
    }

    // 5. Downloads, one after the other.
    if (!hatasi && !yeniler.empty()) {
        // Downloads go on without a connection; `indirme_yolu` then treats every existing file as
        // taken and picks a fresh name.
        auto kayit = db::baglan(durum.db_yolu);
        db::Baglanti* b = kayit ? &*kayit : nullptr;
        auto okunamadi = [&] { guncelle(durum, [](CekimDurumu& c) { ++c.okunamayan; }); };
        for (const auto& o : yeniler) {
            if (g.indirme_arasi_ms) bekle(durum, std::chrono::milliseconds(g.indirme_arasi_ms));
            const std::string ettn = unicode::kirp(o.ettn);
            // Checked before the request, so a malformed ETTN is counted as unreadable without
            // asking the integrator.
            if (!ettn_bicimi_mi(ettn)) {
                okunamadi();
                continue;
            }
            auto xml = eentegrator::baglayici::belge_indir_oturumla(baglayici, ettn, FaturaYonu::Gelen);
            if (!xml) {
                if (belgeye_ozgu(xml.hata().tur)) {
                    okunamadi();
                    continue;
                }
                // Other kinds would likely hit the next document as well, so the loop ends; files
                // saved so far stay in `dosyalar` for the intake.
                hatasi = std::move(xml).hata();
                break;
            }
            if (xml->empty() || xml->size() > eentegrator::icerik::kAzamiBelge) {
                okunamadi();
                continue;
            }
            auto yol = indirme_yolu(b, g.klasor, guvenli_ad_uret(ettn));
            if (!yol || !dosya_yaz(*yol, *xml)) {
                okunamadi();
                continue;
            }
            dosyalar.push_back(*yol);
            guncelle(durum, [](CekimDurumu& c) { ++c.indirilen; });
        }
    }

    // 6. Intake, always.
    guncelle(durum, [](CekimDurumu& c) { c.evre = CekimEvresi::Isleniyor; });
    std::optional<CekimHatasi> alim_hatasi;
    try {
        auto s = indirilenleri_isle(durum, dosyalar, g.firma);
        if (s)
            guncelle(durum, [&](CekimDurumu& c) {
                c.yeni = s->yeni;
                c.mukerrer = s->mukerrer;
                c.kontrol = s->kontrol;
                // Added, not assigned, because the downloads have already counted here: two
                // refused there and one unreadable now make 3.
                c.okunamayan += s->okunamayan;
            });
        else
            alim_hatasi = CekimHatasi{"yerel-veritabani", s.hata()};
    } catch (...) {
        alim_hatasi = CekimHatasi{"yerel-veritabani", "belge işleme görevi bitmedi"};
    }

    // 7. End.
    std::optional<CekimHatasi> son;
    // A listing or download failure takes precedence; an intake error is reported only when there
    // was none.
    if (hatasi) {
        // The integrator's text may repeat credentials, so the values in `g.alanlar` are masked
        // before the message reaches the shared state.
        std::string mesaj = kimlik_deposu::sirlari_maskele(hatasi->goster(), g.alanlar);
        if (hatasi->tur == HataTuru::SayfaSiniriAsildi) mesaj += ". Hiçbir fatura indirilmedi: aralığı daraltıp yeniden çekin";
        son = CekimHatasi{std::string(hatasi->kod()), std::move(mesaj)};
    } else {
        son = alim_hatasi;
    }
    // Phase, error and end time change under one lock, so a reader does not see a finished phase
    // without its error.
    guncelle(durum, [&](CekimDurumu& c) {
        c.evre = son ? CekimEvresi::Hata : CekimEvresi::Bitti;
        c.hata = son;
        c.bitis = zaman::simdi_rfc3339();
    });
}

// The template's body lives in this source file, so each connector type used elsewhere needs its
// own instantiation here or linking fails.
template void cekim_gorevi<eentegrator::elpo::ElpoIstemcisi>(eentegrator::elpo::ElpoIstemcisi, CekimGirdisi);
template void cekim_gorevi<eentegrator::izibiz::IzibizIstemcisi>(eentegrator::izibiz::IzibizIstemcisi, CekimGirdisi);

}  // namespace tolva::entegrasyon::cekim
