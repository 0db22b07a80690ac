/*
 * Checks how instants are written and read as text, in UTC and in local time, against fixed values
 * that do not depend on the day or the machine. Two settings belong to the whole process, the
 * replaceable clock and the TZ variable; the code that changes one puts it back afterwards, or
 * later tests would see it.
 */
#include "tolva/ortak/zaman.hpp"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace zm = tolva::zaman;
using namespace std::chrono;

namespace {

// 2024-03-05T08:15:02Z
const zm::SistemAni kAn = zm::SistemAni(seconds(1709626502));

// A clock that stands still, so that text made from the current time can be compared exactly. The
// steady time is a separate constant, 5 s, unrelated to the given instant.
class SabitSaat : public zm::Saat {
public:
    explicit SabitSaat(zm::SistemAni an) : an_(an) {}
    zm::SistemAni simdi() const override { return an_; }
    steady_clock::time_point tekduze() const override { return steady_clock::time_point(seconds(5)); }
private:
    zm::SistemAni an_;
};

// Local-time tests run in a fixed zone, whatever the machine's.
class YerelSaat : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied before setenv runs, which may invalidate the pointer from getenv. var_ records
        // whether TZ was set at all, since an empty value and no value are restored differently.
        if (tz) eski_ = tz;
        var_ = tz != nullptr;
        // The POSIX sign counts westwards, so -3 means three hours ahead of UTC.
        setenv("TZ", "<+03>-3", 1);  // POSIX form: needs no zone database
        // Makes the C library take over the changed TZ; localtime_r need not look at the variable
        // itself.
        tzset();
    }
    void TearDown() override {
        if (var_) setenv("TZ", eski_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
private:
    std::string eski_;
    bool var_ = false;
};

}  // namespace

// The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 120 ms gives .120,
// but 100 ns needs nine, .000000100. The last row carries: 08:15:02 plus 58 seconds is 08:16:00.
TEST(Zaman, Rfc3339Kesirleri) {
    struct Durum { nanoseconds kesir; const char* beklenen; };
    const Durum durumlar[] = {
        {nanoseconds(0), "2024-03-05T08:15:02+00:00"},
        {milliseconds(1), "2024-03-05T08:15:02.001+00:00"},
        {milliseconds(120), "2024-03-05T08:15:02.120+00:00"},
        {microseconds(1), "2024-03-05T08:15:02.000001+00:00"},
        {microseconds(123456), "2024-03-05T08:15:02.123456+00:00"},
        {nanoseconds(100), "2024-03-05T08:15:02.000000100+00:00"},
        {nanoseconds(123456700), "2024-03-05T08:15:02.123456700+00:00"},
        {nanoseconds(999999999), "2024-03-05T08:15:02.999999999+00:00"},
        {seconds(58), "2024-03-05T08:16:00+00:00"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(zm::rfc3339(kAn + duration_cast<zm::SistemAni::duration>(d.kesir)), d.beklenen);
    // Before 1970 the fraction still counts forward from the whole second.
    EXPECT_EQ(zm::rfc3339(zm::SistemAni(milliseconds(-1))), "1969-12-31T23:59:59.999+00:00");
    // The fraction is dropped, not rounded: 02.999 stays at 02.
    EXPECT_EQ(zm::utc_saniye_z(kAn + milliseconds(999)), "2024-03-05T08:15:02Z");
    EXPECT_EQ(zm::utc_tarih(kAn), "2024-03-05");
    EXPECT_EQ(zm::utc_bicimle(kAn, "%Y%m%d_%H%M%S"), "20240305_081502");
}

TEST(Zaman, SaatDegistirilir) {
    zm::saat_degistir(std::make_shared<SabitSaat>(kAn + milliseconds(5)));
    EXPECT_EQ(zm::simdi_rfc3339(), "2024-03-05T08:15:02.005+00:00");
    EXPECT_EQ(zm::saat().tekduze(), steady_clock::time_point(seconds(5)));
    // Null brings the system clock back; without this, later tests in the process would still get
    // the fixed instant.
    zm::saat_degistir(nullptr);
    const auto simdi = zm::saat().simdi();
    EXPECT_GT(simdi, kAn);
    // The system clock moves in 100 ns steps.
    EXPECT_EQ(duration_cast<nanoseconds>(simdi.time_since_epoch()).count() % 100, 0);
}

TEST_F(YerelSaat, YerelBicimler) {
    // UTC+3: 22:30 UTC is already the next day there.
    const auto an = zm::SistemAni(seconds(1709677800));  // 2024-03-05T22:30:00Z
    EXPECT_EQ(zm::yerel_damga(an), "20240306-013000");
    EXPECT_EQ(zm::yerel_tarih(an), "2024-03-06");
    EXPECT_EQ(zm::utc_tarih(an), "2024-03-05");
    EXPECT_EQ(zm::yerel_bicimle(an, "%Y-%m-%d %H:%M:%S"), "2024-03-06 01:30:00");
}

// The offset is taken off to reach UTC: 11:15:02+03:00 and 07:45:02-00:30 are both 08:15:02Z.
// Digits past the ninth are cut. Text without an offset, with a dot but no digits, with an
// impossible date or with a trailing blank is refused.
TEST(Zaman, Rfc3339Okuma) {
    struct Durum { const char* metin; bool gecerli; nanoseconds fark; };  // fark: from kAn
    const Durum durumlar[] = {
        {"2024-03-05T08:15:02+00:00", true, nanoseconds(0)},
        {"2024-03-05T08:15:02Z", true, nanoseconds(0)},
        {"2024-03-05t08:15:02z", true, nanoseconds(0)},
        {"2024-03-05 08:15:02Z", true, nanoseconds(0)},
        {"2024-03-05T11:15:02+03:00", true, nanoseconds(0)},
        {"2024-03-05T07:45:02-00:30", true, nanoseconds(0)},
        {"2024-03-05T08:15:02.5Z", true, milliseconds(500)},
        {"2024-03-05T08:15:02.123456789123Z", true, nanoseconds(123456789)},
        {"2024-03-05T08:15:02.123456700+00:00", true, nanoseconds(123456700)},
        {"2024-03-05T08:15:02", false, {}},          // no offset
        {"2024-03-05T08:15:02.Z", false, {}},
        {"2024-03-05T08:15:02+0300", false, {}},
        {"2024-02-30T08:15:02Z", false, {}},
        {"2024-03-05T24:00:00Z", false, {}},
        {"2024-03-05T08:15:02Z ", false, {}},
        {"24-03-05T08:15:02Z", false, {}},
        {"", false, {}},
    };
    for (const auto& d : durumlar) {
        zm::SistemAni an{};
        ASSERT_EQ(zm::rfc3339_oku(d.metin, an), d.gecerli) << d.metin;
        if (d.gecerli) {
            EXPECT_EQ(an, kAn + duration_cast<zm::SistemAni::duration>(d.fark)) << d.metin;
        }
    }
    // What the program writes reads back to the same instant.
    const auto an = kAn + nanoseconds(123456700);
    zm::SistemAni okunan{};
    ASSERT_TRUE(zm::rfc3339_oku(zm::rfc3339(an), okunan));
    EXPECT_EQ(okunan, an);
}
