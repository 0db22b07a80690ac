/*
 * Turns the read figures of a POS slip or a Z report into voucher lines and settles the document's
 * status; an X report is only marked and books nothing. The flow for the first two is: drop what
 * an earlier reading stored, write this reading's findings, check the figures, look for a holder
 * of the duplicate key, store the lines, register the key, write the status. The POS path returns
 * through one closing lambda and gathers doubts into a note, so a doubtful slip can keep its
 * lines. The Z path refuses instead, and books inside a transaction that also moves the firm's Z
 * counter. Checks come before writes, and a rollback comes before the status that explains it.
 */
#include "belge_isle/gun_sonu.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/fis_satirlari.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "db/hesap.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/plan.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

namespace {

using belge::okc::OkcFisi;
using belge::okc::PosGunSonu;
using db::BelgeDurumu;
using domain::Kurus;
using domain::tutar::tutar_yazi;

// Absolute difference. In 128 bits the distance between two 64-bit amounts cannot overflow, not
// even between INT64_MIN and INT64_MAX.
__int128 fark(__int128 a, __int128 b) { return a > b ? a - b : b - a; }

// To be asked before a 128-bit result is narrowed to Kurus; the cast would otherwise change an
// out-of-range value silently.
bool kurusa_sigar(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

// Shortens a document id for messages. An id of fewer than eight characters comes back whole,
// since substr stops at the end.
std::string ilk_sekiz(std::string_view id) { return std::string(id.substr(0, 8)); }

// ---- POS ----------------------------------------------------------------------------------------

// The first failing amount check of the slip.
std::optional<std::string> pos_denetle(const PosGunSonu& p, Kurus toplam) {
    // Runs only when both figures were read. A net without a commission passes here and is caught
    // later, in pos_gun_sonunu_kaydet, where the missing commission counts as 0.
    if (p.komisyon && p.net) {
        const __int128 d = static_cast<__int128>(toplam) - *p.komisyon;
        // A commission above the total gives a negative net. The range test that follows matters
        // for a negative commission, which makes the difference grow beyond the total.
        if (d < 0) return belge::okc::tutar_hatasi(false);
        if (!kurusa_sigar(d)) return belge::okc::tutar_hatasi(true);
        // Up to 2 kuruş of difference is tolerated. With toplam 10000 and komisyon 150, d is 9850:
        // a net of 9848 passes, 9847 is reported.
        if (fark(*p.net, d) >= 3)
            return fmt::format("net {} ≠ toplam − komisyon {}", tutar_yazi(*p.net), tutar_yazi(static_cast<Kurus>(d)));
    }
    if (p.nakit && p.kart) {
        const __int128 c = static_cast<__int128>(*p.nakit) + *p.kart;
        if (!kurusa_sigar(c)) return belge::okc::tutar_hatasi(true);
        if (fark(toplam, c) >= 3)
            return fmt::format("nakit+kart {} ≠ toplam {}", tutar_yazi(static_cast<Kurus>(c)), tutar_yazi(toplam));
    }
    return std::nullopt;
}

// Ends a POS reading on each path. The log row goes in before the status, unlike z_bitir, which
// logs only after the status write has succeeded.
Sonuc<IslemeSonucu, std::string> pos_bitir(db::Baglanti& b, std::string_view belge_id,
                                           const std::filesystem::path& dosya, BelgeDurumu durum, std::string ozet,
                                           std::int64_t ocr_ms) {
    db::gunluk_ekle(b, "ocr", fmt::format("{} · POS · {} ms", dosya_adi(dosya), ocr_ms));
    return durum_ve_ozet_yaz(b, belge_id, durum, std::move(ozet));
}

// ---- Z report -----------------------------------------------------------------------------------

// The Z report's lines, or the message of its first failing check.
Sonuc<std::vector<PlanSatiri>, std::string> z_satirlari(db::Baglanti& b, const OkcFisi& fis) {
    if (auto m = belge::okc::fisi_denetle(fis)) return hata(std::move(*m));
    // The dereference has no test of its own: it relies on fisi_denetle above having turned away a
    // record without a total.
    const Kurus toplam = *fis.toplam;
    __int128 v = 0;
    for (const auto& k : fis.kdv_satirlari) v += k.kdv;
    // Keeps the sales credit below, toplam − v, from going negative.
    if (toplam < v) return hata(std::string("Z raporu KDV tutarı geçersiz"));

    // A side that was not read is derived from the total: toplam 10000 and nakit 3000 give kart
    // 7000. With neither side read there is nothing to split by, and the report is refused.
    __int128 nakit, kart;
    if (fis.nakit) {
        nakit = *fis.nakit;
        kart = fis.kart ? static_cast<__int128>(*fis.kart) : toplam - nakit;
    } else if (fis.kart) {
        kart = *fis.kart;
        nakit = toplam - kart;
    } else {
        return hata(std::string("Z raporunda nakit/kart dağılımı okunamadı"));
    }
    // A derived side adds up exactly, so the 3 kuruş limit matters only when both sides were read.
    // The sign tests catch the derived case: nakit 12000 of toplam 10000 would leave kart at
    // −2000.
    if (nakit < 0 || kart < 0 || fark(toplam, nakit + kart) >= 3)
        return hata(std::string("Z raporu: nakit + kart toplamla tutmuyor"));

    const auto h = ajan::varsayilan_hesaplar_oku(b);
    const std::string d = fmt::format("Z {} satış", fis.z_no.value_or(""));
    std::vector<PlanSatiri> satirlar;
    // A side of zero gets no line, so a cash-only day has no POS debit.
    if (nakit >= 1) satirlar.push_back(borc_satiri(h.hesap_kasa, static_cast<Kurus>(nakit), d));
    // Posts the remainder of the total, not the card figure as read, so that the two debits add up
    // to toplam. With toplam 10000, nakit 4000 and kart read as 5999, the gap of 1 is tolerated
    // and 6000 is posted.
    if (kart >= 1) satirlar.push_back(borc_satiri(h.hesap_pos, static_cast<Kurus>(toplam - nakit), d));
    // Sales are credited without the VAT: toplam 12000 with v 2000 gives 10000 here and 2000 on
    // the VAT line. Together the credits equal toplam.
    satirlar.push_back(alacak_satiri(h.hesap_satis, static_cast<Kurus>(toplam - v), d));
    if (v != 0) satirlar.push_back(alacak_satiri(h.hesap_hesaplanan_kdv, static_cast<Kurus>(v), "Hesaplanan KDV"));
    return satirlar;
}

// Whether the firm's counter refuses the Z number; the message when it does. Read inside the
// caller's transaction, so that two workers cannot both pass with one number. `onceki_evrak` is
// the document number an earlier reading of the document stored.
std::optional<std::string> z_sirasi_denetle(db::Baglanti& b, std::string_view onceki_evrak, std::string_view firma,
                                            std::string_view z_metni, std::int64_t z) {
    // An earlier reading of this same report stored "Z{n}": reading it again is no step back.
    if (onceki_evrak == fmt::format("Z{}", z_metni)) return std::nullopt;
    auto son = db::son_z_oku(b, firma);
    if (!son || !*son) return std::nullopt;  // no row, or a failed read: nothing to compare
    // An equal number is refused as well, while gaps are accepted: after 41, both 40 and 41 fail,
    // and 42 or 50 pass.
    if (z <= **son) return fmt::format("Z no sırası bozuk: {} → {}", **son, z);
    return std::nullopt;
}

// Accepts ASCII digits only: an empty text, a sign, a space or a value above INT64_MAX gives
// nullopt. Leading zeros are dropped, so "0042" gives 42.
std::optional<std::int64_t> z_sayisi(std::string_view metin) {
    if (metin.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : metin) {
        if (c < '0' || c > '9') return std::nullopt;
        // Builds the number digit by digit ("123" goes 1, 12, 123). Both steps are tested for
        // overflow, so a long run of misread digits is rejected and does not wrap into a plausible
        // number.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return std::nullopt;
    }
    return v;
}

// Ends a Z reading outside the booking transaction. Callers holding an open `islem` roll it back
// first, or this status would be undone together with the lines.
Sonuc<IslemeSonucu, std::string> z_bitir(db::Baglanti& b, std::string_view belge_id,
                                         const std::filesystem::path& dosya, BelgeDurumu durum, std::string ozet,
                                         std::int64_t ocr_ms) {
    auto s = durum_ve_ozet_yaz(b, belge_id, durum, std::move(ozet));
    if (s) db::gunluk_ekle(b, "ocr", fmt::format("{} · Z raporu · {} ms", dosya_adi(dosya), ocr_ms));
    return s;
}

// Like z_bitir, but for refusals over the firm or the Z number: the reason is logged under "zno",
// with the whole summary in place of the OCR time.
Sonuc<IslemeSonucu, std::string> z_sirasi_bozuk(db::Baglanti& b, std::string_view belge_id,
                                                const std::filesystem::path& dosya, std::string_view mesaj) {
    std::string ozet = fmt::format("Z no kontrolü: {}", mesaj);
    auto s = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, ozet);
    if (s) db::gunluk_ekle(b, "zno", fmt::format("{} · {}", dosya_adi(dosya), ozet));
    return s;
}

}  // namespace

// Names the group account itself, so the slip's lines can still be built and stored. The blocking
// finding then keeps pos_gun_sonunu_kaydet from ending in Hazir.
OdemeHesabi pos_komisyon_bulgusu(std::string_view mesaj) {
    return {"760",
            {bulgu_olustur("pos", "PS-024", Onem::Uyari, true, fmt::format("POS komisyon hesabı: {}", mesaj))},
            std::string("PS-024")};
}

OdemeHesabi pos_komisyon_hesabi(db::Baglanti& b, std::string_view firma) {
    // An explicit setting wins over the chart search, and other rule sets never start it. In both
    // cases no rule is named and there is no finding.
    if (baglama_ayar::kural_seti_oku(b, firma) != baglama_ayar::KuralSeti::Nuvar ||
        baglama_ayar::ayar_degeri_oku(b, "hesap_komisyon"))
        return {ajan::varsayilan_hesaplar_oku(b).hesap_komisyon, {}, std::nullopt};

    // A failed read of the chart counts as an empty one. It ends in the finding that the firm has
    // no 760 group, not in an error.
    const domain::HesapPlani plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    std::size_t alt = 0;
    std::vector<domain::HesapKaydi> pos_adli;
    for (auto& h : domain::plan::alt_hesaplar(plan, "760")) {
        if (domain::hesap::ana_hesap(h.hesap) != "760") continue;
        // Counted before the name is looked at, so that a missing 760 group and a group without a
        // POS account give different messages.
        ++alt;
        // Whole words are compared: "pos" inside a longer word such as "deposit" does not count.
        const auto kelimeler = domain::plan::kelimelere_ayir(h.ad);
        if (std::find(kelimeler.begin(), kelimeler.end(), "pos") != kelimeler.end()) pos_adli.push_back(std::move(h));
    }
    if (alt == 0) return pos_komisyon_bulgusu("firma planında 760 grubu yok, onay gerekli");
    if (pos_adli.empty()) return pos_komisyon_bulgusu("760 altında POS adlı hesap yok, açılmalı");
    if (pos_adli.size() > 1) return pos_komisyon_bulgusu("760 altında birden çok POS hesabı var, seçim gerekli");
    // Exactly one candidate is left here. With none or several, a person has to choose, since the
    // commission would otherwise land on a guessed account.
    return {pos_adli.front().hesap.kod, {}, std::string("PS-024")};
}

// Besides the outright failures there is a softer outcome: doubts collected in `not_` let the
// lines and the key be stored and only turn the final status to KontrolGerekli. A new check must
// pick one of the two, depending on whether the figures can still be booked.
Sonuc<IslemeSonucu, std::string> pos_gun_sonunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                       const std::filesystem::path& dosya, std::string_view firma,
                                                       const PosGunSonu& pos, std::int64_t ocr_ms, std::int64_t guven,
                                                       const std::vector<std::string>& okuma) {
    auto bitir = [&](BelgeDurumu durum, std::string ozet) {
        return pos_bitir(b, belge_id, dosya, durum, std::move(ozet), ocr_ms);
    };
    auto tutmuyor = [&](std::string_view mesaj) {
        return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu okundu ama tutmuyor: {} · güven {}", mesaj, guven));
    };
    // What an earlier reading stored (a Z report's lines and key, a receipt's counter account)
    // and its findings are replaced by this reading's, whatever the outcome.
    if (auto s = onceki_okumayi_sil(b, belge_id); !s)
        return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu · kayıt yazılamadı: {}", s.hata()));
    if (auto s = okuma_bulgularini_yaz(b, belge_id, okuma); !s)
        return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu · kayıt yazılamadı: {}", s.hata()));
    if (!pos.toplam) return tutmuyor("fişte toplam tutar yok");
    const Kurus toplam = *pos.toplam;
    if (auto m = pos_denetle(pos, toplam)) return tutmuyor(*m);

    const std::string tarih = pos.tarih ? tarih_duzelt(*pos.tarih) : std::string();
    const std::string terminal = unicode::kirp(pos.terminal.value_or(""));
    // The key needs both the terminal and the date; with either one empty it stays unset, and both
    // the lookup and the registration are skipped. The total goes in as plain kuruş: terminal
    // "AB12" and toplam 10000 give "P:AB12|{date}|10000".
    std::optional<std::string> anahtar;
    if (!terminal.empty() && !unicode::kirp(tarih).empty())
        anahtar = fmt::format("P:{}|{}|{}", terminal, unicode::kirp(tarih), toplam);
    auto mukerrer = [&](std::string_view sahip) {
        return bitir(BelgeDurumu::Mukerrer, fmt::format("Mükerrer POS gün sonu ({})", ilk_sekiz(sahip)));
    };
    auto yazilamadi = [&](std::string_view hata_metni) {
        return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu · kayıt yazılamadı: {}", hata_metni));
    };
    // Looked up before any line is built, so a known duplicate stores no voucher.
    if (anahtar) {
        auto sahip = db::belge_anahtari_bul(b, *anahtar, belge_id);
        if (!sahip) return yazilamadi(sahip.hata());
        if (*sahip) return mukerrer(**sahip);
    }
    // Slips were keyed by the terminal's digits alone before: two banks' terminals may share
    // them, so such a holder is shown, never taken for this slip. A slip without its terminal
    // has no key at all: its copies would pass unseen, as a receipt's without its number.
    std::vector<BaglamaBulgusu> benzer;
    if (terminal.empty())
        benzer.push_back(bulgu_olustur("mukerrer", "", Onem::Yuksek, true, "terminal okunamadı; mükerrer denetimi yapılamadı"));
    // Only for a terminal that mixes digits with other characters: "AB12" is also looked up as
    // "12". For a terminal of digits alone, this key would be the one already looked up above.
    if (anahtar && rakamlar(terminal) != terminal && !rakamlar(terminal).empty()) {
        auto sahip = db::belge_anahtari_bul(
            b, fmt::format("P:{}|{}|{}", rakamlar(terminal), unicode::kirp(tarih), toplam), belge_id);
        if (!sahip) return yazilamadi(sahip.hata());
        if (*sahip)
            benzer.push_back(bulgu_olustur(
                "mukerrer", "", Onem::Yuksek, true,
                fmt::format("aynı terminal rakamları, tarih ve toplamla başka POS gün sonu var ({})", ilk_sekiz(**sahip))));
    }

    const OdemeHesabi komisyon = pos_komisyon_hesabi(b, firma);
    auto kurulamadi = [&](std::string_view mesaj) {
        return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu · fiş kurulamadı: {}", mesaj));
    };
    const Kurus kom = pos.komisyon.value_or(0);
    // A commission above the total would make the bank debit negative.
    if (kom > toplam) return kurulamadi("POS komisyon tutarı geçersiz");
    // Repeats the net check with a missing commission taken as 0. Toplam 10000 with net 9800 and
    // no commission passes pos_denetle, but differs by 200 here and is refused.
    if (pos.net && fark(static_cast<__int128>(toplam) - kom, *pos.net) >= 3)
        return kurulamadi("POS: net, toplam − komisyon ile tutmuyor");

    const auto h = ajan::varsayilan_hesaplar_oku(b);
    const std::string d = unicode::kirp(fmt::format("POS gün sonu {}", terminal));
    // The bank gets toplam − kom, not the net as read, so the entry balances even when the net is
    // a kuruş or two off. Toplam 10000 and komisyon 150 give debits of 9850 and 150 against a
    // credit of 10000.
    std::vector<PlanSatiri> satirlar{borc_satiri(h.banka_hesabi, toplam - kom, d)};
    // Filled in step with the debit lines: nothing for the bank, then the rule that chose the
    // commission account. A line inserted between them needs its own entry here, or the rule
    // shifts to another line.
    std::vector<std::optional<std::string>> kurallar{std::nullopt};
    if (pos.komisyon) {
        satirlar.push_back(borc_satiri(komisyon.hesap, kom, "POS komisyonu"));
        kurallar.push_back(komisyon.kural);
    }
    satirlar.push_back(alacak_satiri(h.hesap_pos, toplam, d));
    if (auto s = fis_satirlarini_kaydet(b, belge_id, satirlar, tarih, "POS gün sonu", terminal, kurallar); !s)
        return kurulamadi(s.hata());
    if (auto s = db::bulgulari_yaz(b, belge_id, "pos", komisyon.bulgular); !s) return kurulamadi(s.hata());
    if (auto s = db::bulgulari_yaz(b, belge_id, "mukerrer", benzer); !s) return kurulamadi(s.hata());

    // Collects the reasons for a person to look, joined by " | ": first the reading's findings,
    // then the commission account, then the duplicate doubts, then a missing net. If it stays
    // empty the slip is Hazir.
    std::optional<std::string> not_;
    if (!okuma.empty()) not_ = fmt::format("{}", fmt::join(okuma, " | "));
    if (engelleyen_var_mi(komisyon.bulgular)) {
        const auto m = bulgulari_birlestir(komisyon.bulgular);
        // Joins when both texts exist, otherwise keeps whichever one there is.
        not_ = not_ && m ? fmt::format("{} | {}", *not_, *m) : not_ ? not_ : m;
    }
    // `benzer` holds at most one finding, so front() is all of it: the digits lookup needs a key,
    // and a slip without its terminal has none.
    if (!benzer.empty()) not_ = not_ ? fmt::format("{} | {}", *not_, benzer.front().mesaj) : benzer.front().mesaj;
    // Only the net checks the total and the commission: without it the bank's share is a
    // figure nobody read, and a misread total would be posted as it was read.
    if (pos.komisyon && !pos.net) {
        constexpr std::string_view kNetYok = "net tutar okunamadı; toplam ve komisyon doğrulanamadı";
        not_ = not_ ? fmt::format("{} | {}", *not_, kNetYok) : std::string(kNetYok);
    }

    // Asked a second time because another document may have taken the key since the lookup;
    // registration reports such a holder, and this slip becomes the duplicate.
    if (anahtar) {
        auto sahip = db::belge_anahtari_kaydet(b, *anahtar, belge_id);
        if (!sahip) return yazilamadi(sahip.hata());
        if (*sahip) return mukerrer(**sahip);
    }
    const std::string tanim = belge::okc::pos_satiri_yaz(pos);
    if (not_) return bitir(BelgeDurumu::KontrolGerekli, fmt::format("POS gün sonu · {} · kontrol: {}", tanim, *not_));
    return bitir(BelgeDurumu::Hazir, fmt::format("POS gün sonu · {} · OCR {} ms güven {}", tanim, ocr_ms, guven));
}

// Refusals up to the start of `islem` have nothing of this reading's booking to undo. From there
// on, each refusal calls geri_al before it writes its status, so that the reason outlives the
// rollback.
Sonuc<IslemeSonucu, std::string> z_raporunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::string_view firma,
                                                   const OkcFisi& fis, std::int64_t ocr_ms, std::int64_t guven,
                                                   const std::vector<std::string>& okuma) {
    auto sira_reddi = [&](std::string_view m) { return z_sirasi_bozuk(b, belge_id, dosya, m); };
    auto z_reddi = [&](std::string_view ozet) {
        return z_bitir(b, belge_id, dosya, BelgeDurumu::KontrolGerekli, std::string(ozet), ocr_ms);
    };

    // Nothing an earlier reading stored outlives this one: a refused or duplicate report books
    // nothing and holds no key of its own. The firm's counter stays where that reading moved it.
    // The number it stored first, since it tells a report read again from a step back.
    const std::string onceki_evrak = db::evrak_vergi_no_oku(b, belge_id).first;
    if (auto s = onceki_okumayi_sil(b, belge_id); !s) return z_reddi(fmt::format("Z raporu kaydedilemedi: {}", s.hata()));
    // The reading's own findings replace an earlier reading's, whatever the outcome; a report
    // whose findings cannot be stored is not booked.
    if (auto s = okuma_bulgularini_yaz(b, belge_id, okuma); !s)
        return z_reddi(fmt::format("Z raporu kaydedilemedi: {}", s.hata()));
    // The corrected code, not the `firma` argument, is used for the tax number, the key and the
    // counter, so they all refer to the same firm.
    const std::string firma_kodu = db::firma_kodu_duzelt(firma);
    if (firma_kodu.empty()) return sira_reddi("firma yok: Z sırası denetlenemedi");
    if (fis.vkn) {
        // Compared only when both numbers are known; a firm without a stored tax number lets the
        // report through.
        const auto firma_vkn = baglama_ayar::firma_vkn_oku(b, firma_kodu);
        if (firma_vkn && *firma_vkn != *fis.vkn)
            return z_reddi(fmt::format("Z raporu başka bir işletmenin (VKN {})", *fis.vkn));
    }
    // A Z number or date OCR was unsure of would move the counter and name the key: the report
    // waits for a person with nothing booked.
    if (!okuma.empty())
        return z_reddi(
            fmt::format("Z raporu · {} · kontrol: {}", belge::okc::fis_ozeti_yaz(fis), fmt::join(okuma, " | ")));
    const std::optional<std::int64_t> z = fis.z_no ? z_sayisi(*fis.z_no) : std::nullopt;
    if (!z) return sira_reddi("Z no sayı değil");

    const std::string tarih = fis.tarih ? tarih_duzelt(*fis.tarih) : std::string();
    // Uses the parsed number, so "041" and "41" give the same key. A missing date leaves the last
    // part empty but the key is still formed, unlike the POS key.
    const std::string anahtar = fmt::format("Z:{}|{}|{}", firma_kodu, *z, tarih);
    auto mukerrer = [&](std::string_view sahip) {
        return durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Mukerrer, fmt::format("Mükerrer Z raporu ({})", ilk_sekiz(sahip)));
    };
    // Comes before the counter check on purpose: a copy of report 41, with the counter at 41,
    // would otherwise be refused as a break in the sequence and not named as a duplicate.
    if (auto sahip = db::belge_anahtari_bul(b, anahtar, belge_id, db::AnahtarKapsami::Firma); !sahip)
        return z_bitir(b, belge_id, dosya, BelgeDurumu::KontrolGerekli,
                       fmt::format("Z raporu kaydedilemedi: {}", sahip.hata()), ocr_ms);
    else if (*sahip)
        return mukerrer(**sahip);

    // Built before the transaction, but its error is looked at only after the counter check: a
    // report that fails both is reported for its number.
    auto satirlar = z_satirlari(b, fis);
    // The lines, the counter, the key and the status in one transaction: a failure anywhere
    // leaves no key and the counter where it was.
    auto islem = db::Islem::baslat(b);
    if (!islem)
        return z_bitir(b, belge_id, dosya, BelgeDurumu::KontrolGerekli,
                       fmt::format("Z raporu kaydedilemedi: {}", islem.hata()), ocr_ms);
    if (auto m = z_sirasi_denetle(b, onceki_evrak, firma_kodu, *fis.z_no, *z)) {
        islem->geri_al();
        return z_sirasi_bozuk(b, belge_id, dosya, *m);
    }
    // For failures after the counter check: undoes lines, counter and key together, then writes
    // the reason outside the transaction.
    auto vazgec = [&](std::string ozet) {
        islem->geri_al();
        return z_bitir(b, belge_id, dosya, BelgeDurumu::KontrolGerekli, std::move(ozet), ocr_ms);
    };
    if (!satirlar)
        return vazgec(fmt::format("Z raporu okundu ama fiş kurulamadı: {} · güven {}", satirlar.hata(), guven));
    const std::string z_metni = *fis.z_no;
    // The last argument, "Z" plus the number as read, is the text z_sirasi_denetle compares when
    // this document is read again. Changing its form here alone would make each repeated reading
    // look like a step back.
    if (auto s = fis_satirlarini_kaydet(b, belge_id, *satirlar, tarih, fmt::format("Z raporu {}", z_metni),
                                        fmt::format("Z{}", z_metni));
        !s)
        return vazgec(fmt::format("Z raporu kaydedilemedi: {}", s.hata()));
    if (auto s = db::son_z_yaz(b, firma_kodu, *z); !s) return vazgec(fmt::format("Z raporu kaydedilemedi: {}", s.hata()));
    // Another document may have registered the key since the lookup. The lines and the counter are
    // already written by now, so a holder found here means rolling both back before the report is
    // marked Mukerrer.
    if (auto sahip = db::belge_anahtari_kaydet(b, anahtar, belge_id, db::AnahtarKapsami::Firma); !sahip) {
        return vazgec(fmt::format("Z raporu kaydedilemedi: {}", sahip.hata()));
    } else if (*sahip) {
        islem->geri_al();
        return mukerrer(**sahip);
    }
    std::string ozet = fmt::format("Z raporu · {} · satış fişi hazır · OCR {} ms güven {}",
                                   belge::okc::fis_ozeti_yaz(fis), ocr_ms, guven);
    auto yazildi = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Hazir, std::move(ozet));
    if (!yazildi) return yazildi;  // the transaction rolls back with `islem`
    // Only the commit makes the booking final. The log row follows it, so a report whose commit
    // failed is not logged as read.
    if (auto s = islem->bitir(); !s) return hata(std::move(s).hata());
    db::gunluk_ekle(b, "ocr", fmt::format("{} · Z raporu · {} ms", dosya_adi(dosya), ocr_ms));
    return yazildi;
}

// Takes no firm and no figures, because nothing is checked or booked. The removal matters when the
// document was first read as a Z report or a slip: its old lines would otherwise stay behind.
Sonuc<IslemeSonucu, std::string> x_raporunu_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::int64_t ocr_ms) {
    // The report is "Kontrol gerekli" whether or not the removal succeeds.
    (void)onceki_okumayi_sil(b, belge_id);
    db::gunluk_ekle(b, "ocr", fmt::format("{} · X raporu · {} ms", dosya_adi(dosya), ocr_ms));
    return durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, "X raporu: mali değeri yok, fişe girmez");
}

}  // namespace tolva::belge_isle
