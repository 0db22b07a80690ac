// The pre-write gates: plan stage, accounts, duplicates, closed periods, approved schema, and
// the blocking reasons last. Every problem becomes a finding; nothing is written anywhere.
#include <charconv>
#include <climits>
#include <set>

#include <fmt/format.h>

#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/unicode.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/degerler.hpp"
#include "zirve/parmak_izi_onay.hpp"
#include "zirve/parmak_izi_sorgu.hpp"
#include "zirve/sorgular.hpp"
#include "zirve/yaz.hpp"
#include "zirve/yaz_ic.hpp"

namespace tolva::zirve_yaz {
namespace {

using zirve::SqlDeger;

// The chart's codes are compared with their spaces removed, so the parameter must carry none: a
// Kod of "120 01" is found by "12001". A null Detay is read as an empty text and so counts as not
// being a detail account.
constexpr std::string_view kHesap = "SELECT TOP 1 Kod, ISNULL(Detay, '') FROM dbo.hesplan WHERE REPLACE(Kod, ' ', '') = @P1";

ZirveYazmaHatasi plan_hatasi(std::string metin) { return ZirveYazmaHatasi::metinli(HataTuru::Plan, std::move(metin)); }

// Nine characters at most always fit an int, since 999999999 is below its maximum. The whole text
// must be consumed, so "12a", "+5" and " 5" are all refused.
std::optional<int> sayi_oku(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    auto [son, h] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (h != std::errc() || son != s.data() + s.size()) return std::nullopt;
    return v;
}

// Line `i` of the plan with its amounts and simplified account: those of the planned lines when
// the plan carries them, else read from the hand-written texts.
Sonuc<YazimSatiri, ZirveYazmaHatasi> satir_oku(const YazimPlani& plan, std::size_t i) {
    const auto& s = plan.satirlar[i];
    // hesap keeps the plan's own spelling for messages until hesap_kapisi replaces it with the
    // chart's; hesap_sade, filled below, is the form used for comparing and looking up.
    YazimSatiri y{unicode::kirp(s.hesap), {}, elli_karaktere_kes(s.aciklama), 0, 0};
    if (!plan.planli_satirlar.empty()) {
        // The planned lines must be at least as many as the text lines; at() throws on a shorter
        // list instead of reading past its end.
        const domain::FisSatiri& p = plan.planli_satirlar.at(i);
        // A negative amount is refused as its text always was.
        for (Kurus t : {p.borc, p.alacak})
            if (t < 0) return hata(plan_hatasi(fmt::format("tutar biçimi geçersiz: {}", kurus_yaz(t))));
        y.hesap_sade = p.hesap.kod;
        y.borc = p.borc;
        y.alacak = p.alacak;
        return y;
    }
    auto b = tutar_coz(s.borc);
    if (!b) return hata(std::move(b).hata());
    auto a = tutar_coz(s.alacak);
    if (!a) return hata(std::move(a).hata());
    y.hesap_sade = kodu_sadelestir(s.hesap);
    y.borc = *b;
    y.alacak = *a;
    return y;
}

// The plan stage: the validated request, or none with its findings appended.
std::optional<YazimIstegi> plan_asamasi(const YazimPlani& plan, const YazimSecenekleri& sec,
                                        std::vector<ZirveYazmaHatasi>& bulgular) {
    // Header problems are collected so that one preview lists them together, while the first
    // unusable line ends the stage at once. The list must be empty on entry, because any finding
    // in it makes the stage return none.
    if (unicode::kirp(plan.belge_id).empty()) bulgular.push_back(plan_hatasi("belge_id yok"));
    const auto tarih = ic::tarih_coz(plan.tarih);
    if (!tarih) bulgular.push_back(plan_hatasi(fmt::format("tarih YYYY-AA-GG olmalı: {}", plan.tarih)));

    YazimIstegi istek;
    // Lengths are measured on these cleaned values, not on the raw ones. A document number of 16
    // characters passes and one of 17 is refused; an empty one is a finding of its own, while an
    // empty vkn passes.
    istek.evrak_no = bosluklari_sil(plan.evrak_no);
    istek.vkn = bosluklari_sil(plan.vkn);
    istek.ettn = unicode::kirp(plan.ettn);
    istek.ozkod = unicode::kirp(sec.ozkod);
    istek.aciklama = elli_karaktere_kes(plan.plan_aciklamasi);
    if (istek.evrak_no.empty()) bulgular.push_back(ZirveYazmaHatasi::yalin(HataTuru::Anahtar));
    else if (const auto n = unicode::karakter_sayisi(istek.evrak_no); n > 16)
        bulgular.push_back(ZirveYazmaHatasi::uzun(HataTuru::EvrakUzun, n, 16));
    if (const auto n = unicode::karakter_sayisi(istek.vkn); n > 11)
        bulgular.push_back(ZirveYazmaHatasi::uzun(HataTuru::VknUzun, n, 11));
    if (istek.ozkod.empty()) bulgular.push_back(ZirveYazmaHatasi::yalin(HataTuru::Ozkod));

    Kurus borc = 0, alacak = 0;
    for (std::size_t i = 0; i < plan.satirlar.size(); ++i) {
        auto satir = satir_oku(plan, i);
        // The comma expression appends the finding and then returns none. Without this line's
        // amounts the totals would mean nothing, so the later lines are not looked at.
        if (!satir) return bulgular.push_back(std::move(satir).hata()), std::nullopt;
        YazimSatiri y = std::move(satir).deger();
        if (y.hesap_sade.empty()) return bulgular.push_back(plan_hatasi("hesap kodu boş")), std::nullopt;
        // Signed overflow is undefined in C++, so the sum is made with the builtin, which reports
        // the overflow instead of leaving a wrong total behind.
        if (__builtin_add_overflow(borc, y.borc, &borc))
            return bulgular.push_back(plan_hatasi("borç toplamı taştı")), std::nullopt;
        if (__builtin_add_overflow(alacak, y.alacak, &alacak))
            return bulgular.push_back(plan_hatasi("alacak toplamı taştı")), std::nullopt;
        // This is a plain prefix test: "12001" and "320" are flagged, "12" and "121" are not.
        y.cari = y.hesap_sade.starts_with("120") || y.hesap_sade.starts_with("320");
        istek.satirlar.push_back(std::move(y));
    }
    // The simplified code is parsed into a domain code here, while the message still quotes the
    // spelling of the plan. fis_satirlari ends up parallel to satirlar and feeds the balance and
    // unknown-account checks.
    for (const auto& y : istek.satirlar) {
        auto kod = domain::hesap::kod_ayristir(y.hesap_sade);
        if (!kod)
            return bulgular.push_back(plan_hatasi(fmt::format("hesap kodu geçersiz ({}): {}", y.hesap, domain::metin(kod.hata())))),
                   std::nullopt;
        istek.fis_satirlari.push_back(domain::FisSatiri{std::move(kod).deger(), y.aciklama, y.borc, y.alacak});
    }
    // Only a line with both sides filled or both zero becomes a finding here. Other refusals are
    // passed over on purpose of order: yazim_kapilari tests emptiness and balance itself and
    // reports them as blocking reasons.
    if (auto d = domain::fis_yapisi::denge_denetle(istek.fis_satirlari);
        !d && (d.hata() == domain::FisHatasi::IkisiDolu || d.hata() == domain::FisHatasi::IkisiSifir))
        bulgular.push_back(ZirveYazmaHatasi::fis(d.hata()));
    // A missing date has already left its finding; testing it again guards the dereferences below.
    if (!tarih || !bulgular.empty()) return std::nullopt;
    istek.tarih = tarih->metin;
    istek.donem = tarih->donem;
    istek.borc_toplam = borc;
    istek.alacak_toplam = alacak;
    return istek;
}

// Accounts against Zirve's chart: true when the gate ran to its end.
bool hesap_kapisi(const ZirveErisimi& z, YazimIstegi& istek, std::vector<ZirveYazmaHatasi>& bulgular) {
    // Distinct codes in the order they first appear, so an account used on five lines is queried
    // and reported once. Code "999" is not looked up, and its lines keep their own spelling.
    std::vector<std::string> kodlar;
    for (const auto& s : istek.satirlar)
        if (s.hesap_sade != "999" && std::find(kodlar.begin(), kodlar.end(), s.hesap_sade) == kodlar.end())
            kodlar.push_back(s.hesap_sade);
    if (kodlar.empty()) return true;
    auto b = mssql::baglan(z.fabrika, z.ayarlar);
    // False means that the gate could not finish. The caller then leaves
    // zirve_kapilari_kontrol_edildi false, which alone keeps the plan from being writable.
    if (!b) return engel_ekle(bulgular, std::move(b).hata()), false;
    // Runs parallel to kodlar: an empty entry is a code the chart lacks, otherwise the chart's
    // spelling and whether it is a detail account.
    std::vector<std::optional<std::pair<std::string, bool>>> bulunan;
    for (const auto& kod : kodlar) {
        auto satir = mssql::ilk_satiri_oku(**b, kHesap, {SqlDeger::metin_(kod)});
        if (!satir) return engel_ekle(bulgular, std::move(satir).hata()), false;
        // A missing account is an answer and not a failed query, so the loop goes on and the user
        // learns of all missing accounts at once.
        if (!*satir) {
            bulunan.emplace_back();
            continue;
        }
        const std::string detay = mssql::metin_sutunu_oku(**satir, 1);
        bulunan.emplace_back(std::pair{mssql::metin_sutunu_oku(**satir, 0), detay == "E" || detay == "e"});
    }
    // Findings are added only after all queries have succeeded. A query that fails midway leaves
    // just its own error, not a partial list of accounts.
    for (std::size_t i = 0; i < kodlar.size(); ++i) {
        if (!bulunan[i]) engel_ekle(bulgular, ZirveYazmaHatasi::metinli(HataTuru::HesapYok, kodlar[i]));
        else if (!bulunan[i]->second) engel_ekle(bulgular, ZirveYazmaHatasi::metinli(HataTuru::HesapDetay, bulunan[i]->first));
    }
    // Lines take over the chart's spelling, so "12001" becomes "120 01" if the chart writes it so.
    // hesap_sade must stay as it is, because the duplicate comparison works on it.
    for (auto& s : istek.satirlar)
        for (std::size_t i = 0; i < kodlar.size(); ++i)
            if (kodlar[i] == s.hesap_sade && bulunan[i]) s.hesap = bulunan[i]->first;
    return true;
}

// Looks for a voucher already in Zirve with the same document number, tax number or ETTN. True
// means that the search ran, even if it found a conflict. `mevcut` is set only when the one
// voucher found has the same content as the plan.
bool mukerrer_kapisi(const ZirveErisimi& z, const YazimIstegi& istek, std::optional<std::string>& mevcut,
                     std::vector<ZirveYazmaHatasi>& bulgular) {
    auto b = mssql::baglan(z.fabrika, z.ayarlar);
    if (!b) return engel_ekle(bulgular, std::move(b).hata()), false;
    auto m = mssql::mukerrer_ara(**b, istek.evrak_no, istek.vkn, istek.ettn);
    // The search's connection is given up before the read-back, which gets the factory and
    // settings to connect by itself.
    b->reset();
    if (!m) return engel_ekle(bulgular, std::move(m).hata()), false;
    using T = mssql::ZirveMukerrer::Tur;
    switch (m->tur) {
        case T::Yok: break;
        case T::TekFis: {
            auto g = mssql::baglanip_geri_oku(z.fabrika, z.ayarlar, m->fisler.front());
            if (!g) return engel_ekle(bulgular, std::move(g).hata()), false;
            // Lines are compared first and the header totals only if the lines agree; an empty
            // `fark` after both means the same content.
            auto fark = satirlari_karsilastir(ic::planlanan_satirlar(istek), g->satirlar);
            if (!fark) fark = baslik_toplamlarini_denetle(istek.borc_toplam, istek.alacak_toplam, g->baslik_toplamlari);
            // An identical voucher is not a finding but an existing number. It still prevents a
            // second write, because yazim_sonucu_kur requires that no existing number is set.
            if (!fark) mevcut = m->fisler.front();
            else engel_ekle(bulgular, ZirveYazmaHatasi::mukerrer("aynı evrak no farklı içerikle mevcut", m->fisler.front()));
            break;
        }
        // Several vouchers share the number, so none is read back or compared; the finding names
        // the first of them.
        case T::CokFis:
            engel_ekle(bulgular, ZirveYazmaHatasi::mukerrer("aynı evrak no birden çok fişte", m->fisler.front()));
            break;
        case T::EttnMuhasebede:
            engel_ekle(bulgular, ZirveYazmaHatasi::mukerrer("ETTN Zirve'de muhasebeleşmiş", std::nullopt));
            break;
    }
    return true;
}

// The firm of the journal key's document; "" without a document table, column or row.
Sonuc<std::string, ZirveYazmaHatasi> belge_firmasi(KayitBaglantisi& kayit, std::string_view anahtar) {
    const std::string id = ic::belge_kimligi(anahtar);
    if (id.empty()) return std::string();
    // The journal stays locked for all queries below and is released on return, before sema_kapisi
    // goes on to read the live schema.
    auto t = yazim_kaydi_kilitle(kayit);
    if (!t) return hata(std::move(t).hata());
    db::Baglanti& b = **t;
    // Runs a query for one text value. No row and a NULL column both give an empty optional; only
    // a failing statement gives an error.
    auto sor = [&](std::string_view sql, std::optional<std::string_view> p) -> Sonuc<std::optional<std::string>, std::string> {
        auto k = b.hazirla(sql);
        if (!k) return hata(k.hata());
        if (p) k->bagla(1, *p);
        auto adim = k->adim();
        if (!adim) return hata(adim.hata());
        if (!*adim || k->bos_mu(0)) return std::optional<std::string>{};
        return std::optional<std::string>(k->metin(0));
    };
    auto tablo = ic::belge_tablosu_var(b);
    if (!tablo) return hata(sqlite_hatasindan(tablo.hata()));
    if (!*tablo) return std::string();
    // Selecting a column that does not exist would fail as a statement, so its presence is asked
    // first. The count comes back as text, hence the comparison with "0".
    auto kolon = sor("select count(*) from pragma_table_info('belge') where name = 'firma'", std::nullopt);
    if (!kolon) return hata(sqlite_hatasindan(kolon.hata()));
    if (!*kolon || **kolon == "0") return std::string();
    auto firma = sor("select firma from belge where id = ?1", id);
    if (!firma) return hata(sqlite_hatasindan(firma.hata()));
    return firma->value_or("");
}

// Compares the live schema with the last one approved for the document's firm. As in the other
// gates, a difference is a finding with a true result, and false is kept for a step that failed.
bool sema_kapisi(const ZirveErisimi& z, KayitBaglantisi& kayit, std::string_view anahtar,
                 std::vector<ZirveYazmaHatasi>& bulgular) {
    auto firma = belge_firmasi(kayit, anahtar);
    if (!firma) return engel_ekle(bulgular, std::move(firma).hata()), false;
    auto canli = zirve_parmak_izi::sorgu::sema_goruntusu_al(z.fabrika, z.ayarlar);
    if (!canli) return engel_ekle(bulgular, std::move(canli).hata()), false;
    Sonuc<std::optional<zirve_parmak_izi::OnayliSemaKaydi>, std::string> onayli = std::optional<zirve_parmak_izi::OnayliSemaKaydi>{};
    {
        // The inner block limits the lock to this one read; `onayli` is declared outside so that
        // its value outlives the lock.
        auto t = yazim_kaydi_kilitle(kayit);
        if (!t) return engel_ekle(bulgular, std::move(t).hata()), false;
        onayli = zirve_parmak_izi::son_onayli_izi_oku(**t, *firma);
    }
    if (!onayli) return engel_ekle(bulgular, kayit_hatasindan(onayli.hata())), false;
    const auto s = zirve_parmak_izi::hesap::onayli_ile_karsilastir(*onayli, *canli);
    // A missing approval and a changed schema each add a finding. Any other outcome of the
    // comparison adds none.
    if (std::holds_alternative<zirve_parmak_izi::OnayYok>(s)) {
        engel_ekle(bulgular, ZirveYazmaHatasi::metinli(HataTuru::SemaOnayiYok, *firma));
    } else if (const auto* d = std::get_if<zirve_parmak_izi::Degisti>(&s)) {
        std::vector<std::string> farklar;
        for (const auto& f : d->farklar) farklar.push_back(f.aciklama);
        engel_ekle(bulgular, ZirveYazmaHatasi::sema_degisti(*firma, std::move(farklar)));
    }
    return true;
}

}  // namespace

namespace ic {

// Needs exactly two hyphens but no padding: "2024-2-9" gives the date "2024-02-09" and the period
// "2024-02". The padded period matters, since yazim_kapilari looks it up as text among the closed
// periods.
std::optional<PlanTarihi> tarih_coz(std::string_view metin) {
    const std::string t = unicode::kirp(metin);
    const auto a = t.find('-');
    const auto b = a == std::string::npos ? a : t.find('-', a + 1);
    if (b == std::string::npos || t.find('-', b + 1) != std::string::npos) return std::nullopt;
    const auto y = sayi_oku(std::string_view(t).substr(0, a));
    const auto m = sayi_oku(std::string_view(t).substr(a + 1, b - a - 1));
    const auto d = sayi_oku(std::string_view(t).substr(b + 1));
    if (!y || !m || !d || *y < 1 || *y > 9999 || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
    static constexpr int kGunler[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian leap rule: 2024-02-29 and 2000-02-29 pass, 2023-02-29 and 1900-02-29 are
    // refused.
    const bool artik = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    if (*d > kGunler[*m - 1] + (*m == 2 && artik ? 1 : 0)) return std::nullopt;
    return PlanTarihi{fmt::format("{:04}-{:02}-{:02}", *y, *m, *d), fmt::format("{:04}-{:02}", *y, *m)};
}

Sonuc<bool, std::string> belge_tablosu_var(db::Baglanti& b) {
    // A row, whatever it holds, means that the table exists, so the result of the step is the
    // answer.
    auto k = b.hazirla("select 1 from sqlite_master where type = 'table' and name = 'belge'");
    if (!k) return hata(k.hata());
    auto var = k->adim();
    if (!var) return hata(var.hata());
    return *var;
}

// Without a '#' find gives npos and the whole key is kept. "42#1" and "42" both give "42".
std::string belge_kimligi(std::string_view anahtar) { return unicode::kirp(anahtar.substr(0, anahtar.find('#'))); }

// Takes the simplified codes, so a difference in spacing alone does not make an existing voucher
// look different.
std::vector<PlanlananSatir> planlanan_satirlar(const YazimIstegi& istek) {
    std::vector<PlanlananSatir> l;
    for (const auto& s : istek.satirlar) l.push_back({s.hesap_sade, s.borc, s.alacak});
    return l;
}

}  // namespace ic

// A number passed in wins over the one found by the duplicate gate. Line count and totals come
// from the plan, so they are filled even when the plan stage failed; only the period is then
// empty.
YazimOnizlemesi yazim_sonucu_kur(const KapiSonucu& k, const YazimPlani& plan, std::optional<std::string> fis_no) {
    YazimOnizlemesi o;
    o.bulgular = k.bulgular;
    o.donem = k.istek ? k.istek->donem : std::string();
    o.mevcut_fis_no = fis_no ? std::move(fis_no) : k.mevcut_fis_no;
    o.satir_sayisi = plan.satirlar.size();
    o.borc_toplam = plan.borc_toplam;
    o.alacak_toplam = plan.alacak_toplam;
    o.zirve_kapilari_kontrol_edildi = k.zirve_kapilari_kontrol_edildi;
    // All three conditions are needed: no existing voucher, no finding, and every Zirve gate run
    // to its end.
    o.yazilabilir = !o.mevcut_fis_no && o.bulgular.empty() && o.zirve_kapilari_kontrol_edildi;
    return o;
}

KapiSonucu yazim_kapilari(const ZirveErisimi& z, KayitBaglantisi& kayit, const YazimPlani& plan,
                          const YazimSecenekleri& sec) {
    KapiSonucu k;
    k.istek = plan_asamasi(plan, sec, k.bulgular);
    // The gates below query with the validated request, so without one they are skipped and only
    // the plan's findings are returned.
    if (!k.istek) return k;
    YazimIstegi& istek = *k.istek;

    // Each gate runs as its own statement and not inside one && chain, so a failing gate does not
    // hide the findings of the next. `istek` refers into `k`, so the chart spellings set here
    // reach the caller.
    const bool hesap = hesap_kapisi(z, istek, k.bulgular);
    const bool mukerrer = mukerrer_kapisi(z, istek, k.mevcut_fis_no, k.bulgular);
    bool donem = false, edefter_kapali = false, beyanname_verilmis = false;
    // An unset list is not an empty one: unset means the closed periods are unknown and blocks the
    // plan, while an empty set means that none is closed. When both lists are unset, only the
    // first is reported.
    if (!z.ayarlar.edefter_kapali) {
        engel_ekle(k.bulgular, ZirveYazmaHatasi::metinli(HataTuru::DonemKaynak,
                                                        donem_kaynak_mesaji("e-Defter kapalı ay listesi",
                                                                            "TOLVA_ZIRVE_EDEFTER_KAPALI")));
    } else if (!z.ayarlar.beyanname_verilmis) {
        engel_ekle(k.bulgular, ZirveYazmaHatasi::metinli(HataTuru::DonemKaynak,
                                                        donem_kaynak_mesaji("beyanname verilmiş dönem listesi",
                                                                            "TOLVA_ZIRVE_BEYANNAME_VERILMIS")));
    } else {
        donem = true;
        edefter_kapali = z.ayarlar.edefter_kapali->count(istek.donem) > 0;
        beyanname_verilmis = z.ayarlar.beyanname_verilmis->count(istek.donem) > 0;
    }
    const bool sema = sema_kapisi(z, kayit, plan.belge_id, k.bulgular);
    k.zirve_kapilari_kontrol_edildi = hesap && mukerrer && donem && sema;

    // The set orders the reasons by their enum value, so the resulting finding does not depend on
    // the order of the tests below.
    std::set<EngelKodu> engeller;
    if (istek.satirlar.empty()) engeller.insert(EngelKodu::Bos);
    if (domain::fis_yapisi::borc_toplami(istek.fis_satirlari) != domain::fis_yapisi::alacak_toplami(istek.fis_satirlari))
        engeller.insert(EngelKodu::Denge);
    if (domain::fis_yapisi::bilinmeyen_satir_sayisi(istek.fis_satirlari) > 0) engeller.insert(EngelKodu::Hesap);
    if (edefter_kapali) engeller.insert(EngelKodu::EDefter);
    // A submitted declaration can be overridden by the user's confirmation; a period closed in the
    // e-Defter list cannot.
    if (beyanname_verilmis && !sec.beyanname_onayi) engeller.insert(EngelKodu::Beyanname);
    if (sec.doviz) engeller.insert(EngelKodu::Doviz);
    // All reasons go into one finding, added after those of the gates.
    if (!engeller.empty()) k.bulgular.push_back(ZirveYazmaHatasi::engel({engeller.begin(), engeller.end()}));
    return k;
}

}  // namespace tolva::zirve_yaz
