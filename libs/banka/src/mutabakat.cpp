/*
 * Checks the sums and dates of bank statements and how the balance passes from one statement of an
 * account to the next, and returns findings without changing its input. mutabakat_denetle examines
 * each new statement alone, then builds chains over the whole set so that a new statement can be
 * linked to an older one. Dates are compared as day numbers from gun_sayisi, which gives nothing
 * for an invalid date. Arithmetic that overflows becomes a finding or a saturated value.
 */
#include "tolva/banka/mutabakat.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "tolva/banka/mukerrer.hpp"

namespace tolva::banka::mutabakat {

namespace {

// Days from civil date (H. Hinnant's algorithm); exact for every year the date check lets in.
std::int64_t gunden(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // the shifted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: year -1 gives -400 /
    // 400 = -1 rather than 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the shifted year, starting at 0 on 1 March: month 3, day 1 gives 2 / 5 + 1 - 1 = 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. The last term makes 1970-01-01 day 0: 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Subtracts with saturation. Overflow with a negative b can only go upward, otherwise only
// downward.
std::int64_t doygun_cikar(std::int64_t a, std::int64_t b) {
    std::int64_t s = 0;
    if (!__builtin_sub_overflow(a, b, &s)) return s;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The header period when it can be used for the movement rules.
bool donem_kullanilir(const Donem& d) {
    const auto bas = gun_sayisi(d.baslangic), son = gun_sayisi(d.bitis);
    // Both dates must be valid and in order, and lie at most 400 days apart. A period of a single
    // day has difference 0 and is accepted.
    return bas && son && *son >= *bas && *son - *bas <= 400;
}

// One statement in the chain of an account: its first and last day where known, and its index in
// the set.
struct Halka {
    std::optional<std::int64_t> bas, son;
    std::size_t ekstre = 0;
};

std::optional<std::int64_t> uc_gunu(const std::optional<Bakiye>& bakiye, const std::optional<Donem>& donem,
                                    bool baslangic) {
    // The date of the balance itself wins over the period. If that date is present but invalid the
    // result is empty; the period is not tried instead.
    if (bakiye && bakiye->tarih) return gun_sayisi(*bakiye->tarih);
    if (donem) return gun_sayisi(baslangic ? donem->baslangic : donem->bitis);
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> gun_sayisi(std::string_view metin) {
    const auto t = iso_tarih_coz(metin);
    if (!t) return std::nullopt;
    // The fields are read at the fixed positions of YYYY-MM-DD. They are dereferenced unchecked
    // because iso_tarih_coz has accepted the text before.
    const auto y = rakam_alani(*t, 0, 4), m = rakam_alani(*t, 5, 2), d = rakam_alani(*t, 8, 2);
    return gunden(*y, *m, *d);
}

DonemTesti donem_icinde_mi(std::int64_t gun, const Donem& donem) {
    const auto bas = gun_sayisi(donem.baslangic), son = gun_sayisi(donem.bitis);
    if (!bas || !son) return DonemTesti::Kullanilamaz;
    // Both ends belong to the period.
    return *bas <= gun && gun <= *son ? DonemTesti::Icinde : DonemTesti::Disinda;
}

MutabakatBulgusu bulgu_olustur(std::size_t ekstre, std::string_view hesap_no, BulguTuru tur, std::string_view kural,
                               std::uint8_t onem, std::string mesaj) {
    return {ekstre, std::string(hesap_no), tur, std::string(kural), onem, std::move(mesaj)};
}

// Runs all checks instead of stopping at the first finding, so one statement can yield several.
// Findings about the balance come first, then skipped lines, the period and the movements.
std::vector<MutabakatBulgusu> ekstre_denetle(const EkstreOzeti& e, std::size_t ekstre) {
    using enum BulguTuru;
    std::vector<MutabakatBulgusu> b;
    const auto ekle = [&](BulguTuru tur, std::string_view kural, std::uint8_t onem, std::string mesaj) {
        b.push_back(bulgu_olustur(ekstre, e.hesap_no, tur, kural, onem, std::move(mesaj)));
    };

    // A missing balance on either side makes the comparison impossible, so the movements are not
    // summed at all.
    if (!e.acilis || !e.kapanis) {
        ekle(BakiyeYok, "B-083", 0, "açılış veya kapanış bakiyesi yok; mutabakat ölçülemedi, rakam uydurulmaz");
    } else {
        // Incoming amounts are added and outgoing ones subtracted: opening 10000, in 2500 and out
        // 4000 must close at 8500. After an overflow net holds no usable value, so tasti is tested
        // before net is used.
        Kurus net = 0;
        bool tasti = false;
        for (const auto& h : e.hareketler)
            if (h.giris ? __builtin_add_overflow(net, h.kurus, &net) : __builtin_sub_overflow(net, h.kurus, &net)) {
                tasti = true;
                break;
            }
        Kurus hesaplanan = 0;
        if (tasti)
            ekle(NetTasma, "B-013", 2, "net hareket toplamı taştı");
        else if (__builtin_add_overflow(e.acilis->kurus, net, &hesaplanan))
            ekle(AcilisTasma, "B-013", 2, "açılış ile net hareket toplamı taştı");
        else if (hesaplanan != e.kapanis->kurus)
            ekle(BakiyeFarki, "B-013", 1,
                 fmt::format("açılış + net hareket = {} kuruş, ekstre kapanışı {} kuruş; fark aktarımı engellemez",
                             hesaplanan, e.kapanis->kurus));
    }
    if (e.atlanan > 0)
        ekle(AtlananSatir, "B-122", 1,
             fmt::format("{} satır okunamadığı için atlandı; bakiye farkı bundan kaynaklanabilir", e.atlanan));

    // Works on a copy, so the input keeps its period. Once an unusable period is reset, no
    // movement is tested against it.
    std::optional<Donem> donem = e.donem;
    if (donem && !donem_kullanilir(*donem)) {
        ekle(DonemKullanilamaz, "B-123", 1,
             fmt::format("başlık dönemi {} - {} kullanılamaz; hareket tarihlerinden dönem çıkarılır", donem->baslangic,
                         donem->bitis));
        donem.reset();
    }

    // Holds views into the dates of e, which outlives this list.
    std::vector<std::string_view> disarida;
    for (const auto& h : e.hareketler) {
        // A zero amount does not end the checks for the movement; its date is still examined.
        if (h.kurus == 0) ekle(SifirTutar, "B-114", 0, "tutarı 0 olan hareket fişe girmez, mükerrer aranmaz");
        const auto gun = gun_sayisi(h.tarih);
        if (!gun)
            ekle(GecersizTarih, "B-123", 2, fmt::format("hareket tarihi geçersiz: {}", h.tarih));
        else if (donem && donem_icinde_mi(*gun, *donem) == DonemTesti::Disinda)
            disarida.push_back(h.tarih);
    }
    // Strictly more than half, in whole numbers: 3 of 5 gives 6 > 5 and is reported, 2 of 4 gives
    // 4 > 4 and is not. The findings for the single movements are added all the same.
    if (!e.hareketler.empty() && 2 * disarida.size() > e.hareketler.size())
        ekle(BaslikYanlis, "B-123", 1,
             fmt::format("hareketlerin yarısından fazlası ({}/{}) başlık dönemi dışında; başlık yanlış okunmuş sayılır",
                         disarida.size(), e.hareketler.size()));
    for (const auto t : disarida)
        ekle(DonemDisi, "B-123", 1, fmt::format("hareket {} ekstre dönemi dışında; fişe girer, uyarı taşır", t));
    return b;
}

std::vector<MutabakatBulgusu> devir_zinciri(const std::vector<EkstreOzeti>& set, std::size_t yeni_bas,
                                            const std::vector<bool>& iki_kez) {
    using enum BulguTuru;
    std::vector<MutabakatBulgusu> hesapsiz, ciftler;
    // Groups keep the order in which accounts first appear, and the map only finds their index.
    // Iterating over the map instead would order the findings by key.
    std::vector<std::pair<std::string, std::vector<Halka>>> gruplar;
    std::map<std::string, std::size_t, std::less<>> grup_yeri;
    // Covers the older statements too, since one of them may be the predecessor of a new one.
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& e = set[i];
        std::string anahtar = mukerrer::anahtar_normalle(e.hesap_no);
        if (anahtar.empty()) {
            hesapsiz.push_back(bulgu_olustur(i, e.hesap_no, HesapNoYok, "B-045", 0,
                                             "hesap numarası yok; devir zinciri kurulamadı"));
            continue;
        }
        // The index is taken before the group is appended, so it is the place the new group will
        // get. The key is copied into the map here, which leaves it free to be moved into the
        // group.
        auto [yer, yeni] = grup_yeri.try_emplace(anahtar, gruplar.size());
        if (yeni) gruplar.emplace_back(std::move(anahtar), std::vector<Halka>{});
        gruplar[yer->second].second.push_back(
            {uc_gunu(e.acilis, e.donem, true), uc_gunu(e.kapanis, e.donem, false), i});
    }

    for (auto& [anahtar, halkalar] : gruplar) {
        // Statements with a known start come first by date, those without one go last, and equal
        // starts keep the order of the set.
        std::stable_sort(halkalar.begin(), halkalar.end(), [](const Halka& a, const Halka& b) {
            if (a.bas.has_value() != b.bas.has_value()) return a.bas.has_value();
            if (a.bas && *a.bas != *b.bas) return *a.bas < *b.bas;
            return a.ekstre < b.ekstre;
        });
        // Only neighbours are compared, so an account with a single statement gives no finding.
        for (std::size_t j = 1; j < halkalar.size(); ++j) {
            const Halka& onceki = halkalar[j - 1];
            const Halka& sonraki = halkalar[j];
            const auto& oe = set[onceki.ekstre];
            const auto& se = set[sonraki.ekstre];
            const auto ekle = [&](BulguTuru tur, std::string_view kural, std::uint8_t onem, std::string mesaj) {
                ciftler.push_back(bulgu_olustur(sonraki.ekstre, se.hesap_no, tur, kural, onem, std::move(mesaj)));
            };
            if (!onceki.son || !sonraki.bas) {
                ekle(TarihEksik, "B-109", 0, "ardışık ekstrelerin tarihi eksik; devir zinciri ölçülemedi");
                continue;
            }
            // The next statement may start on the last day of the previous one or on the day
            // after. With e = 100, starts 100 and 101 go on to the balance check, 103 is a gap of
            // 2 days and 98 an overlap of 2. In the overlap case iki_kez may be shorter than the
            // set; a missing entry counts as false.
            const std::int64_t e = *onceki.son, s = *sonraki.bas;
            if (s > e + 1)
                ekle(Bosluk, "B-007", 1,
                     fmt::format("ardışık ekstreler arasında {} günlük boşluk var; ara dönem ekstresi eksik olabilir",
                                 s - e - 1));
            else if (e > s)
                ekle(Cakisma, "B-045", 0,
                     sonraki.ekstre < iki_kez.size() && iki_kez[sonraki.ekstre]
                         ? fmt::format("ekstre dönemleri {} gün çakışıyor", e - s)
                         : fmt::format("ekstre dönemleri {} gün çakışıyor; aynı hareketler tek kez alınır", e - s));
            else if (!oe.kapanis || !se.acilis)
                ekle(DevirBakiyesiEksik, "B-109", 0, "devir bakiyesi eksik; zincir ölçülemedi");
            else if (oe.kapanis->kurus != se.acilis->kurus)
                ekle(DevirFarki, "B-013", 1,
                     fmt::format("önceki kapanış {} kuruş, sonraki açılış {} kuruş; devir farkı {} kuruş (aktarımı "
                                 "engellemez)",
                                 oe.kapanis->kurus, se.acilis->kurus, doygun_cikar(se.acilis->kurus, oe.kapanis->kurus)));
        }
    }

    // A pair's finding belongs to its later statement. Those attached to statements before
    // yeni_bas are dropped here, after the old ones have served as links.
    std::vector<MutabakatBulgusu> kalan;
    for (auto* liste : {&hesapsiz, &ciftler})
        for (auto& b : *liste)
            if (b.ekstre >= yeni_bas) kalan.push_back(std::move(b));
    return kalan;
}

// Findings of the single statements come first, in set order, followed by those of the chains.
// With yeni_bas at or past the end of the set the result is empty.
std::vector<MutabakatBulgusu> mutabakat_denetle(const std::vector<EkstreOzeti>& set, std::size_t yeni_bas,
                                                const std::vector<bool>& iki_kez) {
    std::vector<MutabakatBulgusu> b;
    for (std::size_t i = yeni_bas; i < set.size(); ++i) {
        auto d = ekstre_denetle(set[i], i);
        b.insert(b.end(), std::make_move_iterator(d.begin()), std::make_move_iterator(d.end()));
    }
    auto z = devir_zinciri(set, yeni_bas, iki_kez);
    b.insert(b.end(), std::make_move_iterator(z.begin()), std::make_move_iterator(z.end()));
    return b;
}

}  // namespace tolva::banka::mutabakat
