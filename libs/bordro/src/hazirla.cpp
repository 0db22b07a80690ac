/*
 * Builds the payroll vouchers of a month, one per branch, together with the JSON answer that shows
 * them. Amount texts become numbers, then each person is checked, split over cost centres and
 * turned into role lines, which are merged into the person's branch by account and side. Each
 * branch then gets a rounding line if needed, is sorted and becomes a domain voucher with its
 * preview. The steps depend on this order: later ones rely on the non-negative amounts and the
 * known branch that the person checks establish. Unreadable texts come back as an error, broken
 * payroll rules as a successful result that carries a refusal and no vouchers.
 */
#include "tolva/bordro/hazirla.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "tolva/bordro/bolme.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/kontrol/girdi_metni.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::bordro {

using domain::Kurus;
using namespace mahsup;

nlohmann::json gecersiz_yaniti(std::string_view mesaj) {
    return nlohmann::json{{"durum", "gecersiz"}, {"mesaj", std::string(mesaj)}};
}

std::string kurus_metni(Kurus tutar) { return domain::fis_yapisi::kurus_yazi(tutar); }

std::string fis_no_olustur(std::int32_t yil, std::uint32_t ay, std::uint32_t sube_no) {
    // The widths are minimums: March 2026 and branch 7 give BRD-202603-S007, while branch 1234
    // gives S1234. The same month and branch lead to the same number on each run.
    return fmt::format("BRD-{:04}{:02}-S{:03}", yil, ay, sube_no);
}

Sonuc<Kurus, std::string> tutar_alani_oku(std::string_view etiket, std::string_view metin) {
    return kontrol::girdi::adli_tutar_coz(etiket, metin);
}

Sonuc<std::vector<Personel>, std::string> personelleri_oku(const MahsupGirdisi& girdi) {
    // Checked before any parsing, so an oversized request costs no work per person.
    if (girdi.personeller.size() > kEnCokPersonel)
        return hata(fmt::format("tek istekte en çok {} personel işlenebilir", kEnCokPersonel));
    std::vector<Personel> kisiler;
    kisiler.reserve(girdi.personeller.size());
    for (const auto& g : girdi.personeller) {
        Personel p;
        // Deductions, cost centres and the law are read before the amounts, so their errors are
        // reported first when a person has several.
        for (const auto& k : g.kesintiler) {
            auto t = tutar_alani_oku("kesinti", k.tutar);
            if (!t) return hata(std::move(t).hata());
            p.kesintiler.push_back({k.ad, k.hesap, *t});
        }
        for (const auto& y : g.gider_yerleri) {
            auto tur = gider_yeri_turu_oku(y.tur);
            if (!tur) return hata(std::move(tur).hata());
            p.gider_yerleri.push_back({y.etiket, y.hesaplar, y.gun, *tur});
        }
        auto kanun = kanun_turu_oku(g.kanun);
        if (!kanun) return hata(std::move(kanun).hata());
        p.kanun = *kanun;
        // Has to stay in the order of `kTutarAlanlari`, since the loop below pairs the two by
        // index. A swapped entry would still compile and would put one amount into another's
        // field.
        Kurus* hedefler[] = {&p.brut,          &p.isci_sgk,      &p.isci_issizlik,  &p.isveren_sgk,
                             &p.isveren_issizlik, &p.gelir_vergisi, &p.asgari_ucret_istisnasi,
                             &p.damga_vergisi, &p.net,           &p.gv_tesviki,     &p.dv_tesviki,
                             &p.sgk_tesviki_teknokent, &p.sgk_tesviki_5510};
        for (std::size_t i = 0; i < kTutarAlanlari.size(); ++i) {
            auto t = tutar_alani_oku(kTutarAlanlari[i].etiket, g.*kTutarAlanlari[i].uye);
            if (!t) return hata(std::move(t).hata());
            *hedefler[i] = *t;
        }
        p.personel_no = g.personel_no;
        p.ad_soyad = g.ad_soyad;
        p.sube_no = g.sube_no;
        p.kart = g.kart;
        p.arge_gunu = g.arge_gunu;
        p.prim_gunu = g.prim_gunu;
        p.tesvik_hesaplari = g.tesvik_hesaplari;
        kisiler.push_back(std::move(p));
    }
    return kisiler;
}

namespace {

// One cost-centre share to be booked.
struct GiderPayi {
    std::string etiket;
    // Points into the person's own cost centres, so the share must not outlive that person.
    const GiderHesaplariGirdisi* hesaplar;  // null: the card's mek1-mek3
    Kurus brut, sgk, issizlik;
};

// An i128 in decimal (fmt's support for it depends on the build).
std::string ondalik(__int128 d) {
    // The digit loop yields nothing for 0, hence the separate case.
    if (d == 0) return "0";
    const bool eksi = d < 0;
    // Negated as unsigned, because the smallest 128-bit value has no positive counterpart in the
    // signed type.
    unsigned __int128 u = eksi ? -static_cast<unsigned __int128>(d) : static_cast<unsigned __int128>(d);
    std::string s;
    while (u) {
        s.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    if (eksi) s.push_back('-');
    return {s.rbegin(), s.rend()};
}

Sonuc<Kurus, BordroHatasi> topla(Kurus a, Kurus b) {
    Kurus s;
    if (__builtin_add_overflow(a, b, &s)) return hata(tutar_tasti());
    return s;
}

BordroHatasi kisi_hatasi(BordroHatasiTuru tur, const Personel& p, std::string metin) {
    return {tur, kisi_etiketi(p) + ": " + metin};
}

// Returns the step's error from the enclosing function and drops the value on success. Wrapped as
// one statement, it can follow an `if` without braces.
#define TOLVA_DENE(ifade)                                  \
    do {                                                   \
        if (auto _s = (ifade); !_s) return hata(std::move(_s).hata()); \
    } while (0)

// Steps a-e: the checks of one person and its cost-centre shares.
Sonuc<std::vector<GiderPayi>, BordroHatasi> kisi_denetle(const Personel& p, const MahsupGirdisi& g) {
    // Booking relies on this: the branch's voucher later dereferences the result of the same
    // lookup without testing it.
    if (!sube_bul(g.subeler, p.sube_no))
        return hata(kisi_hatasi(BordroHatasiTuru::SubeYok, p,
                                fmt::format("şube {} firma şube listesinde yok", p.sube_no)));
    const std::pair<std::int64_t, const char*> degerler[] = {
        {p.brut, "brüt ücret"},
        {p.isci_sgk, "işçi SGK"},
        {p.isci_issizlik, "işçi işsizlik"},
        {p.isveren_sgk, "SGK işveren payı"},
        {p.isveren_issizlik, "işsizlik işveren payı"},
        {p.gelir_vergisi, "gelir vergisi"},
        {p.asgari_ucret_istisnasi, "asgari ücret istisnası"},
        {p.damga_vergisi, "damga vergisi"},
        {p.net, "net ücret"},
        {p.gv_tesviki, "GV teşviki"},
        {p.dv_tesviki, "DV teşviki"},
        {p.sgk_tesviki_teknokent, "4691 SGK teşviki"},
        {p.sgk_tesviki_5510, "5510 SGK teşviki"},
        {p.arge_gunu, "muafiyet günü"},
    };
    // The first negative value in table order is reported. The later steps build on amounts being
    // 0 or more, for the day split as well as for the tests against 0.
    for (const auto& [d, ad] : degerler)
        if (d < 0) return hata(negatif_tutar_hatasi(p, ad));
    for (const auto& k : p.kesintiler)
        if (k.tutar < 0) return hata(negatif_tutar_hatasi(p, k.ad));
    // The tax line is booked as tax less exemption, so the difference must not be negative either.
    if (p.gelir_vergisi < p.asgari_ucret_istisnasi)
        return hata(negatif_tutar_hatasi(p, "gelir vergisi - asgari ücret istisnası"));

    // The exemption days are already known to be 0 or more, so whoever passes this test has no
    // negative `prim_gunu`.
    if (p.arge_gunu > p.prim_gunu)
        return hata(kisi_hatasi(BordroHatasiTuru::MuafiyetGunuAsiyor, p,
                                fmt::format("4691 muafiyet günü {} prim gününü {} aşıyor (BR-084)", p.arge_gunu,
                                            p.prim_gunu)));

    Kurus kesinti_toplami = 0;
    for (const auto& k : p.kesintiler) {
        auto t = topla(kesinti_toplami, k.tutar);
        if (!t) return hata(std::move(t).hata());
        kesinti_toplami = *t;
    }
    // The first operand is widened, which carries the whole chain in 128 bits, so it cannot
    // overflow. The employer's shares are left out because they are not part of the gross. A
    // deviation of 100 kuruş either way passes, 101 is refused.
    const __int128 sapma = static_cast<__int128>(p.brut) - p.isci_sgk - p.isci_issizlik -
                           (static_cast<__int128>(p.gelir_vergisi) - p.asgari_ucret_istisnasi) - p.damga_vergisi -
                           p.net - kesinti_toplami;
    if (sapma > 100 || sapma < -100)
        return hata(kisi_hatasi(BordroHatasiTuru::DenklemSapiyor, p,
                                "brüt = net + kesintiler denklemi " + ondalik(sapma) + " kuruş sapıyor (BR-005)"));

    const auto gun_hatasi = [&] {
        return hata(kisi_hatasi(BordroHatasiTuru::GunGecersiz, p,
                                "gün sayıları geçersiz (negatif ya da prim günü sıfır)"));
    };
    std::vector<const GiderYeri*> kalan;
    for (const auto& y : p.gider_yerleri) {
        if (y.gun < 0) return gun_hatasi();
        // Centres with 0 days are dropped, since the day split refuses counts below 1.
        if (y.gun > 0) kalan.push_back(&y);
    }
    std::vector<GiderPayi> paylar;
    // Without a centre that has days, the full amounts go into one share with null accounts, which
    // stands for the card's own. This path comes before the `prim_gunu` test, so 0 premium days
    // are accepted here.
    if (kalan.empty()) {
        paylar.push_back({"", nullptr, p.brut, p.isveren_sgk, p.isveren_issizlik});
        return paylar;
    }
    if (p.prim_gunu < 1) return gun_hatasi();
    std::int64_t gun_toplami = 0;
    std::vector<std::int64_t> gunler;
    for (const auto* y : kalan) {
        if (__builtin_add_overflow(gun_toplami, y->gun, &gun_toplami)) return hata(tutar_tasti());
        gunler.push_back(y->gun);
    }
    // The days must match exactly: centres of 10 and 20 days need 30 premium days.
    if (gun_toplami != p.prim_gunu)
        return hata(kisi_hatasi(BordroHatasiTuru::GunToplamiTutmuyor, p,
                                fmt::format("gider yeri günleri toplamı {}, prim günü {} (BR-039)", gun_toplami,
                                            p.prim_gunu)));
    // Refuses by the kind of the centre, whatever its accounts are; the account codes themselves
    // are tested when the lines are made.
    if (p.kanun == KanunTuru::K5510)
        for (const auto* y : kalan)
            if (y->tur == GiderYeriTuru::Arge4691 || y->tur == GiderYeriTuru::Arge5746)
                return hata(kisi_hatasi(BordroHatasiTuru::Arge750, p,
                                        fmt::format("5510 personeli 750 hesabına ({}) yazılamaz (BR-045)",
                                                    y->hesaplar.brut)));
    // The three amounts are split separately, each adding up to its own total, so the split brings
    // no new difference into the voucher. `gunler` and `kalan` share their order, which lets the
    // shares be matched by index.
    auto bol = [&](Kurus tutar) { return bolme::gune_bol(tutar, gunler); };
    auto brut = bol(p.brut);
    if (!brut) return hata(std::move(brut).hata());
    auto sgk = bol(p.isveren_sgk);
    if (!sgk) return hata(std::move(sgk).hata());
    auto issizlik = bol(p.isveren_issizlik);
    if (!issizlik) return hata(std::move(issizlik).hata());
    for (std::size_t i = 0; i < kalan.size(); ++i)
        paylar.push_back({kalan[i]->etiket, &kalan[i]->hesaplar, (*brut)[i], (*sgk)[i], (*issizlik)[i]});
    return paylar;
}

// Step f: the person's role lines in their fixed order.
Sonuc<void, BordroHatasi> kisi_satirlari(const Personel& p, const std::vector<GiderPayi>& paylar,
                                         std::vector<BordroSatiri>& satirlar, std::vector<std::string>& uyarilar) {
    for (const auto& pay : paylar) {
        const std::string& brut_h = pay.hesaplar ? pay.hesaplar->brut : kart_hesabi(p.kart, 0);
        const std::string& sgk_h = pay.hesaplar ? pay.hesaplar->sgk_isveren : kart_hesabi(p.kart, 1);
        const std::string& iss_h = pay.hesaplar ? pay.hesaplar->issizlik_isveren : kart_hesabi(p.kart, 2);
        // Tested for non-zero shares alone: a share of 0 adds no line, so its account may be
        // anything, even blank.
        if (pay.brut > 0) TOLVA_DENE(arge_750_denetle(p, 0, brut_h));
        if (pay.sgk > 0) TOLVA_DENE(arge_750_denetle(p, 1, sgk_h));
        if (pay.issizlik > 0) TOLVA_DENE(arge_750_denetle(p, 2, iss_h));
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 0, brut_h, pay.brut));
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 1, sgk_h, pay.sgk));
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 2, iss_h, pay.issizlik));
    }
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 3, kart_hesabi(p.kart, 3), p.gv_tesviki));
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 4, kart_hesabi(p.kart, 4), p.dv_tesviki));
    // Role 5 carries both SGK incentives in one amount, while role 14 books them one by one below
    // because their accounts can differ.
    auto sgk_tesvik = topla(p.sgk_tesviki_teknokent, p.sgk_tesviki_5510);
    if (!sgk_tesvik) return hata(std::move(sgk_tesvik).hata());
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 5, kart_hesabi(p.kart, 5), *sgk_tesvik));

    // Decides the account group for the income and stamp tax incentives. The SGK incentives don't
    // use it, as each of their two amounts belongs to a fixed group.
    const bool teknokent = p.arge_gunu > 0;
    // Zero amounts are stopped here rather than in rol_satiri_ekle, because choosing the account
    // can already add a warning for a line that would never exist.
    if (p.gv_tesviki > 0)
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 12, tesvik_hesabi_sec(p, 12, teknokent, uyarilar), p.gv_tesviki));
    if (p.dv_tesviki > 0)
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 13, tesvik_hesabi_sec(p, 13, teknokent, uyarilar), p.dv_tesviki));
    if (p.sgk_tesviki_teknokent > 0)
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 14, tesvik_hesabi_sec(p, 14, true, uyarilar),
                                   p.sgk_tesviki_teknokent));
    if (p.sgk_tesviki_5510 > 0)
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 14, tesvik_hesabi_sec(p, 14, false, uyarilar),
                                   p.sgk_tesviki_5510));

    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 6, kart_hesabi(p.kart, 6), p.net));
    // Cannot be negative: kisi_denetle has refused a tax smaller than its exemption.
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 7, kart_hesabi(p.kart, 7), p.gelir_vergisi - p.asgari_ucret_istisnasi));
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 8, kart_hesabi(p.kart, 8), p.damga_vergisi));
    // Employee and employer shares go out as one line; the employer part is the same amount that
    // was split over the cost centres under role 1.
    auto sgk = topla(p.isci_sgk, p.isveren_sgk);
    if (!sgk) return hata(std::move(sgk).hata());
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 9, kart_hesabi(p.kart, 9), *sgk));
    auto issizlik = topla(p.isci_issizlik, p.isveren_issizlik);
    if (!issizlik) return hata(std::move(issizlik).hata());
    TOLVA_DENE(rol_satiri_ekle(satirlar, p, 10, kart_hesabi(p.kart, 10), *issizlik));

    for (const auto& k : p.kesintiler) {
        // Skipped before the account is looked up, so a deduction of 0 without any account is no
        // error.
        if (k.tutar == 0) continue;
        const std::string* hesap = nullptr;
        // The deduction's own account wins over the card's. Trimming serves the blank test alone;
        // the text is passed on as given.
        if (!unicode::kirp(k.hesap).empty()) hesap = &k.hesap;
        else if (!unicode::kirp(kart_hesabi(p.kart, 11)).empty()) hesap = &kart_hesabi(p.kart, 11);
        else
            return hata(kisi_hatasi(BordroHatasiTuru::KesintiHesabiYok, p,
                                    fmt::format("'{}' kesintisinin hesabı bulunamadı (BR-017)", k.ad)));
        TOLVA_DENE(rol_satiri_ekle(satirlar, p, 11, *hesap, k.tutar));
    }
    return Tamam{};
}

// One branch's voucher before its preview.
struct SubeFisi {
    // Points into the request's branch list, so the request has to outlive the voucher.
    const SubeGirdisi* sube;
    std::string aciklama;
    std::vector<BordroFisSatiri> satirlar;
};

// Step 5 for one branch: rounding line, order, header.
Sonuc<SubeFisi, BordroHatasi> sube_fisi(std::uint32_t no, SubeSatirlari& sube, const MahsupGirdisi& g,
                                        const std::string& ay_adi_metni, const std::string& satir_metni) {
    auto borc = yon_toplami(sube.satirlar, Borc);
    if (!borc) return hata(std::move(borc).hata());
    auto alacak = yon_toplami(sube.satirlar, Alacak);
    if (!alacak) return hata(std::move(alacak).hata());
    // Both sums are made of non-negative amounts, so their difference stays within 64 bits.
    const Kurus fark = *borc - *alacak;
    // The limit holds for the branch as a whole: two persons who are each 60 kuruş off in the same
    // direction pass their own checks, but together make 120 and the request is refused.
    if (fark > 100 || fark < -100)
        return hata(BordroHatasi{BordroHatasiTuru::KusuratEsigi,
                                 fmt::format("şube {}: fiş {} kuruş dengesiz, küsurat eşiği aşıldı (BR-012)", no, fark)});
    if (fark != 0) {
        const std::string* hesap = nullptr;
        // Debits of 100050 against credits of 100000 leave 50, credited to `gelir_679`; a
        // difference of -30 is debited to `gider_689` as 30.
        if (g.kusurat) hesap = fark > 0 ? &g.kusurat->gelir_679 : &g.kusurat->gider_689;
        // A missing pair of accounts is turned into the error for a blank code, so missing, blank
        // and unparsable accounts end in the same message.
        auto kod = hesap ? domain::hesap::kod_ayristir(unicode::kirp(*hesap))
                         : Sonuc<domain::HesapKodu, domain::HesapKoduHatasi>(domain::HesapKoduHatasi::Bos);
        if (!kod)
            return hata(BordroHatasi{
                BordroHatasiTuru::KusuratHesabiYok,
                fmt::format("şube {}: {} kuruş küsurat var ama küsurat hesabı tanımlı değil (BR-012)", no, fark)});
        // May join an existing line of the same account and side, which then gains role 16 as a
        // further source. It has to come before the sort, because the branch's index stores line
        // positions.
        TOLVA_DENE(satir_ekle(sube, {kod->kod, fark > 0 ? fark : -fark, fark > 0 ? Alacak : Borc, kKusuratRolu}));
    }
    auto& satirlar = sube.satirlar;
    // Debits first, then by the role that opened the line, which puts a separate rounding line
    // last on its side. Being stable, the sort keeps lines of equal role in order of appearance.
    // The index no longer matches afterwards, so no line may be added from here on.
    std::stable_sort(satirlar.begin(), satirlar.end(), [](const MahsupSatiri& a, const MahsupSatiri& b) {
        return std::pair(a.yon, a.ilk_rol) < std::pair(b.yon, b.ilk_rol);
    });
    SubeFisi f;
    f.sube = sube_bul(g.subeler, no);
    f.aciklama = fmt::format("{} {}  {} e ait Ücret Bordroları", ay_adi_metni, g.yil, f.sube->ad);
    f.satirlar.reserve(satirlar.size());
    // Moves the texts out of the merged lines, leaving the branch's collection spent. Each voucher
    // line gets its amount in one column and 0 in the other.
    for (auto& m : satirlar)
        f.satirlar.push_back({std::move(m.hesap), std::move(m.kaynaklar), satir_metni,
                              m.yon == Borc ? m.tutar : 0, m.yon == Alacak ? m.tutar : 0});
    return f;
}

std::string kural_metni(BordroSatirRolu rol) {
    // The rounding role has no row in the role table, so its rule is named here.
    if (rol == kKusuratRolu) return "BR-012";
    const auto* r = rol_bilgisi(rol);
    return r ? r->kural_idleri : "";
}

}  // namespace

Sonuc<MahsupSonucu, std::string> mahsup_hazirla(const MahsupGirdisi& g) {
    auto kisiler = personelleri_oku(g);
    if (!kisiler) return hata(std::move(kisiler).hata());
    // Turns a broken rule into a successful result with an empty voucher list, so the caller must
    // look at the answer's `durum` and not just at success.
    auto gecersiz = [](const BordroHatasi& h) { return MahsupSonucu{{}, gecersiz_yaniti(h.mesaj)}; };

    auto ay_adi_metni = ay_adi(g.ay);
    if (!ay_adi_metni) return gecersiz(ay_adi_metni.hata());
    // A given text replaces the default even when it is empty. The default for January 2026 reads
    // "OCAK 2026  ÜCRET TAHAKKUK".
    const std::string satir_metni =
        g.satir_aciklamasi ? *g.satir_aciklamasi : fmt::format("{} {}  ÜCRET TAHAKKUK", *ay_adi_metni, g.yil);
    auto son_gun = ay_gun_sayisi(g.yil, g.ay);
    if (!son_gun) return gecersiz(son_gun.hata());

    // An ordered map, so vouchers come out by ascending branch number whatever the order of the
    // persons.
    std::map<std::uint32_t, SubeSatirlari> subeler;
    std::vector<std::string> uyarilar;
    std::vector<BordroSatiri> satirlar;
    for (const auto& p : *kisiler) {
        auto paylar = kisi_denetle(p, g);
        if (!paylar) return gecersiz(paylar.hata());
        // The buffer is shared by all persons; without clearing it, earlier persons' lines would
        // be booked again.
        satirlar.clear();
        if (auto r = kisi_satirlari(p, *paylar, satirlar, uyarilar); !r) return gecersiz(r.hata());
        // Comes before the map access, which would otherwise create an empty branch for a person
        // whose amounts are all 0.
        if (satirlar.empty()) continue;
        auto& sube = subeler[p.sube_no];
        for (const auto& s : satirlar)
            if (auto r = satir_ekle(sube, s); !r) return gecersiz(r.hata());
    }

    std::vector<SubeFisi> fisler;
    for (auto& [no, sube] : subeler) {
        if (sube.satirlar.empty()) continue;
        auto f = sube_fisi(no, sube, g, *ay_adi_metni, satir_metni);
        if (!f) return gecersiz(f.hata());
        fisler.push_back(std::move(*f));
    }
    // Also reached when there are persons but none of them produced a line.
    if (fisler.empty())
        return MahsupSonucu{{}, nlohmann::json{{"durum", "yok"}, {"mesaj", "Fiş üretilmedi: personel listesi boş."}}};

    // Vouchers are dated the last day of the month, such as 2026-01-31.
    const std::string tarih = fmt::format("{:04}-{:02}-{:02}", g.yil, g.ay, *son_gun);
    MahsupSonucu sonuc;
    auto fis_jsonlari = nlohmann::json::array();
    auto ust_satirlar = nlohmann::json::array();
    auto kalemler = nlohmann::json::array();
    Kurus borc_toplam = 0, alacak_toplam = 0;
    bool bilinmeyen = false;
    // Limits the flat line and item lists alone. With 130 vouchers those cover the first 100,
    // while `fisler` and the result still hold 130 and `kisaltildi` is true.
    const std::size_t gosterilen = std::min<std::size_t>(fisler.size(), 100);
    for (std::size_t i = 0; i < fisler.size(); ++i) {
        const auto& f = fisler[i];
        const auto no = f.sube->no;
        // The fixed `dengeli` of the voucher's JSON below rests on this test.
        if (!fis_dengeli_mi(f.satirlar))
            return MahsupSonucu{{}, gecersiz_yaniti(fmt::format("Şube {} fişi dengesiz: üretim durduruldu.", no))};
        auto kurulamadi = [&](const std::string& neden) {
            return MahsupSonucu{{}, gecersiz_yaniti(fmt::format("Şube {} fişi kurulamadı: {}", no, neden))};
        };
        std::vector<domain::FisSatiri> fis_satirlari;
        fis_satirlari.reserve(f.satirlar.size());
        for (const auto& s : f.satirlar) {
            auto kod = domain::hesap::kod_ayristir(s.hesap);
            if (!kod) return kurulamadi(domain::metin(kod.hata()));
            // A line has one non-zero column, so whatever is not a debit is a credit.
            if (s.borc > 0) {
                fis_satirlari.push_back(domain::fis_yapisi::borc_satiri(std::move(*kod), s.borc, s.aciklama));
            } else {
                auto a = domain::fis_yapisi::alacak_satiri(std::move(*kod), s.alacak, s.aciklama);
                if (!a) return kurulamadi(domain::metin(a.hata()));
                fis_satirlari.push_back(std::move(*a));
            }
        }
        auto onizleme = domain::fis_yapisi::onizleme_olustur(fis_satirlari, tarih, f.aciklama);
        if (!onizleme) return kurulamadi(domain::metin(onizleme.hata()));

        // One voucher may fit 64 bits while the total over all branches does not; such an overflow
        // refuses the whole request.
        auto b = topla(borc_toplam, borc_toplami(f.satirlar));
        auto a = topla(alacak_toplam, alacak_toplami(f.satirlar));
        if (!b || !a) return gecersiz(tutar_tasti());
        borc_toplam = *b;
        alacak_toplam = *a;
        bilinmeyen = bilinmeyen || onizleme->bilinmeyen_hesap;

        auto satir_jsonlari = nlohmann::json::array();
        for (std::size_t k = 0; k < f.satirlar.size(); ++k) {
            // Paired by position, which requires the preview to keep one line per voucher line in
            // the same order.
            const auto& os = onizleme->satirlar[k];
            auto kurallar = nlohmann::json::array();
            for (auto rol : f.satirlar[k].kaynaklar) {
                // A merged line names its roles once each, but different roles can carry the same
                // rule text, hence the search before adding.
                auto metin = kural_metni(rol);
                if (std::find(kurallar.begin(), kurallar.end(), metin) == kurallar.end()) kurallar.push_back(metin);
            }
            satir_jsonlari.push_back({{"hesap", os.hesap},
                                      {"borc", os.borc},
                                      {"alacak", os.alacak},
                                      {"aciklama", os.aciklama},
                                      {"kural_idleri", std::move(kurallar)}});
        }
        std::string fis_no = fis_no_olustur(g.yil, g.ay, no);
        if (i < gosterilen) {
            // Copied here, because the array is moved into the voucher's own JSON further down.
            for (const auto& sj : satir_jsonlari) ust_satirlar.push_back(sj);
            for (const auto& s : f.satirlar) {
                auto kod = domain::hesap::kod_ayristir(s.hesap);
                const auto hesap = kod ? domain::hesap::kod_gruplu_yaz(*kod) : s.hesap;
                // Gives one item per role, so a line merged from two roles appears twice with the
                // same account.
                for (auto rol : s.kaynaklar)
                    kalemler.push_back({{"kalem", std::string(rol_adi(rol))}, {"hesap", hesap}, {"kaynak", "kural:" + kural_metni(rol)}});
            }
        }
        fis_jsonlari.push_back({{"sube_no", no},
                                {"sube_adi", f.sube->ad},
                                {"tarih", onizleme->tarih},
                                {"aciklama", f.aciklama},
                                {"fis_no", fis_no},
                                {"fis_turu", 3},
                                {"belge_turu", g.belge_turu},
                                {"borc_toplam", onizleme->borc_toplam},
                                {"alacak_toplam", onizleme->alacak_toplam},
                                {"dengeli", true},
                                {"satirlar", std::move(satir_jsonlari)}});
        // Has to be last in the loop body: it moves the number, preview and lines that the JSON
        // above still reads.
        sonuc.fisler.push_back({std::move(fis_no), std::move(*onizleme), std::move(fis_satirlari)});
    }
    sonuc.yanit = {{"durum", "hazir"},
                   {"fis_sayisi", fisler.size()},
                   {"kisaltildi", fisler.size() > 100},
                   {"gosterilen_fis", gosterilen},
                   {"tarih", tarih},
                   {"karsi_hesap", ""},
                   {"evrak_no", ""},
                   {"bilinmeyen_hesap", bilinmeyen},
                   {"borc_toplam", kurus_metni(borc_toplam)},
                   {"alacak_toplam", kurus_metni(alacak_toplam)},
                   {"dengeli", borc_toplam == alacak_toplam},
                   {"satirlar", std::move(ust_satirlar)},
                   {"kalemler", std::move(kalemler)},
                   {"fisler", std::move(fis_jsonlari)},
                   {"uyarilar", uyarilar}};
    return sonuc;
}

}  // namespace tolva::bordro
