// The interval loops under a clock that the test moves by hand: no test waits for real time.
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "kabuk/donguler.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"

namespace ajan = tolva::ajan;
using namespace std::chrono_literals;
using An = ajan::DonguSaati::An;

namespace {

// A clock that moves only through ilerle. One mutex guards the time, the pending deadlines and the
// stop flag. One condition variable serves both sides: loops sleep on it until they are due, and
// the test sleeps on it until the loops have settled.
class SahteSaat final : public ajan::DonguSaati {
public:
    An simdi() override {
        std::lock_guard<std::mutex> l(m_);
        return simdi_;
    }
    bool bekle(An an) override {
        std::unique_lock<std::mutex> l(m_);
        // The deadline is registered before the sleep so that durulana_kadar can count this loop.
        // It is erased by iterator, which leaves an equal deadline of another loop in place.
        auto it = bekleyenler_.insert(an);
        cv_.notify_all();
        cv_.wait(l, [&] { return bitti_ || simdi_ >= an; });
        bekleyenler_.erase(it);
        cv_.notify_all();
        return !bitti_;
    }
    void ilerle(std::chrono::seconds s) {
        std::lock_guard<std::mutex> l(m_);
        simdi_ += s;
        cv_.notify_all();
    }
    // Until `n` loops wait for a time still to come (every run due so far has ended).
    void durulana_kadar(std::size_t n) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] {
            // The count alone would return too early: after ilerle a due loop may not have woken
            // yet and is still registered, but with a deadline that is no longer ahead. The n == 0
            // test keeps begin() of an empty set from being read.
            return bekleyenler_.size() == n && (n == 0 || *bekleyenler_.begin() > simdi_);
        });
    }
    // Returns once the waiters have left bekle. The flag stays set, so a later bekle returns false
    // at once.
    void bitir() {
        std::unique_lock<std::mutex> l(m_);
        bitti_ = true;
        cv_.notify_all();
        cv_.wait(l, [&] { return bekleyenler_.empty(); });
    }
    An baslangic() const { return An{} + 1000h; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    An simdi_ = An{} + 1000h;
    std::multiset<An> bekleyenler_;
    bool bitti_ = false;
};

std::size_t yedek_sayisi(const std::filesystem::path& klasor) {
    // A folder that cannot be opened sets ec and counts as 0, so the count can be asked before the
    // first backup.
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(klasor, ec); !ec && it != std::filesystem::directory_iterator(); ++it)
        n += it->path().extension() == ".db";
    return n;
}

}  // namespace

TEST(Donguler, PeriyotOkuma) {
    struct Durum { std::optional<std::string> metin; std::uint64_t beklenen; };
    // Digits with at most one leading + are accepted; spaces, a minus sign or 2^64 give the
    // fallback 900. Zero is a valid value and comes back as 0.
    const Durum durumlar[] = {
        {std::nullopt, 900}, {"abc", 900},  {"-5", 900},  {"", 900},   {"+60", 60},   {"60", 60},
        {"0", 0},            {" 60", 900},  {"60 ", 900}, {"++5", 900}, {"+", 900},   {"6e1", 900},
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 900},
    };
    for (const auto& d : durumlar) EXPECT_EQ(ajan::periyot_coz(d.metin, 900), d.beklenen) << d.metin.value_or("(yok)");
}

TEST(Donguler, SabitEvreVeTelafi) {
    auto saat = std::make_shared<SahteSaat>();
    std::mutex m;
    std::vector<An> calismalar;
    std::thread t([&] {
        ajan::periyodik_calis(*saat, 10, [&] {
            std::lock_guard<std::mutex> l(m);
            calismalar.push_back(saat->simdi());
            // The first run lasts 25 s: the runs due meanwhile follow at once.
            if (calismalar.size() == 2) saat->ilerle(25s);
        });
    });
    auto sayi = [&] {
        std::lock_guard<std::mutex> l(m);
        return calismalar.size();
    };
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 0u);  // nothing at start
    saat->ilerle(9s);
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 0u);
    saat->ilerle(1s);  // 10 s
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 1u);
    saat->ilerle(10s);  // 20 s: the second run itself moves the clock to 45 s
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 4u);  // 20, then 30 and 40 made up
    saat->ilerle(4s);       // 49 s
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 4u);
    saat->ilerle(1s);  // 50 s: due times stayed on whole periods
    saat->durulana_kadar(1);
    EXPECT_EQ(sayi(), 5u);
    saat->bitir();
    t.join();
    const auto b = saat->baslangic();
    // The two made-up runs record the clock as it stood, 45 s, and not their due times of 30 s and
    // 40 s.
    EXPECT_EQ(calismalar, (std::vector<An>{b + 10s, b + 20s, b + 45s, b + 45s, b + 50s}));
}

TEST(Donguler, UzunPeriyotSinirlanir) {
    auto saat = std::make_shared<SahteSaat>();
    int n = 0;
    // UINT64_MAX seconds cannot be added to a time point, so the wait is expected to be cut to
    // kEnUzunPeriyotSn. The counter needs no lock of its own: bekle and durulana_kadar both pass
    // through the clock's mutex, which orders the write before the read.
    std::thread t([&] { ajan::periyodik_calis(*saat, UINT64_MAX, [&] { ++n; }); });
    saat->durulana_kadar(1);
    saat->ilerle(std::chrono::seconds(ajan::kEnUzunPeriyotSn));
    saat->durulana_kadar(1);
    EXPECT_EQ(n, 1);
    saat->bitir();
    t.join();
}

TEST(Donguler, HangiDonguBaslar) {
    struct Durum { const char* senkron; const char* guncelleme; const char* anahtar; const char* yedek;
                   ajan::BaslayanDongular beklenen; };
    // A period of 0 turns a loop off, while an unset or unreadable one leaves the library and
    // backup loops on. The update loop also needs the key: row two has 60 without a key, row four
    // a key with 0, and neither starts it.
    const Durum durumlar[] = {
        {nullptr, nullptr, nullptr, nullptr, {true, false, true}},
        {"0", "60", nullptr, "0", {false, false, false}},
        {"abc", "60", "", "-5", {true, true, true}},  // an empty key counts as set
        {"+60", "0", "anahtar", "86400", {true, false, true}},
    };
    tolva::test::GeciciKlasor klasor;
    for (const auto& d : durumlar) {
        tolva::test::OrtamDegiskeni o1("TOLVA_SENKRON_SN", d.senkron), o2("TOLVA_GUNCELLEME_SN", d.guncelleme),
            o3("TOLVA_ACIK_ANAHTAR", d.anahtar), o4("TOLVA_YEDEK_SN", d.yedek);
        auto saat = std::make_shared<SahteSaat>();
        ajan::AjanDurumu durum;
        durum.db_yolu = klasor.yol() / "ajan.db";
        auto b = ajan::donguleri_baslat(durum, saat);
        EXPECT_EQ(b.kutuphane, d.beklenen.kutuphane);
        EXPECT_EQ(b.guncelleme, d.beklenen.guncelleme);
        EXPECT_EQ(b.yedek, d.beklenen.yedek);
        // The three flags add up to the number of loops that must reach their wait; with none
        // started the sum is 0 and this returns at once.
        saat->durulana_kadar(b.kutuphane + b.guncelleme + b.yedek);
        saat->bitir();
    }
}

TEST(Donguler, YedekDongusu) {
    tolva::test::GeciciKlasor klasor;
    auto b = tolva::db::ac(klasor.yol() / "ajan.db");
    ASSERT_TRUE(b) << b.hata();
    auto db = std::make_shared<ajan::Kilitli<tolva::db::Baglanti>>(std::move(b).deger());
    auto yedek = klasor.yol() / "yedek";
    auto saat = std::make_shared<SahteSaat>();
    std::thread t(ajan::yedek_dongusu, db, yedek, 60, saat);
    saat->durulana_kadar(1);
    EXPECT_EQ(yedek_sayisi(yedek), 0u);
    saat->ilerle(60s);
    saat->durulana_kadar(1);
    EXPECT_EQ(yedek_sayisi(yedek), 1u);

    // A poisoned store lock skips the run; the loop goes on.
    db->zehirle();
    saat->ilerle(60s);
    // This shows that the loop survived: had it returned, no waiter would be left and the call
    // would block.
    saat->durulana_kadar(1);
    EXPECT_EQ(yedek_sayisi(yedek), 1u);
    saat->bitir();
    t.join();
}
