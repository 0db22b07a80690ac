// Every opening of the store goes through a door of db/ that waits for a lock another
// connection holds for a moment, before the first statement that touches the file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "entegrasyon/defter.hpp"
#include "kontrol/kontrol_tablolari.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "zirve/parmak_izi_onay.hpp"

namespace tolva {
namespace {

namespace fs = std::filesystem;

using Acici = std::function<Sonuc<db::Baglanti, std::string>(const fs::path&)>;

// The first read of each opener's user: a statement that needs the file.
constexpr const char* kIlkOkuma = "select count(*) from sqlite_master";

TEST(DepoKapilari, HerAciciBaskaBaglantininKilidiniBekler) {
    struct Durum {
        const char* ad;
        Acici ac;
    };
    const Durum durumlar[] = {
        {"başlangıç", db::ac},
        {"yazan bağlantı (Zirve yazımı, arka plan işleri)", db::baglan},
        {"salt okunur (sayım okuyucusu)", db::salt_okunur_baglan},
        {"Zirve onaylı iz", zirve_parmak_izi::ajan_db_ac},
        {"ERP gönderim defteri", entegrasyon::defter::defteri_ac},
        {"uyum kontrolü", [](const fs::path& y) { return kontrol_uclari::kontrol_veritabani_ac(y.string()); }},
    };
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        test::GeciciKlasor k;
        const fs::path yol = k.yol() / "ajan.db";
        std::optional<db::Baglanti> tutan;
        {
            auto b = db::ac(yol);
            ASSERT_TRUE(b) << b.hata();
            tutan = std::move(b).deger();
        }
        ASSERT_TRUE(tutan->calistir("pragma locking_mode=exclusive; begin immediate; commit;"));
        {
            // The hold is real: a connection that does not wait is refused at once.
            auto beklemeyen = test::ham_salt_okunur_ac(yol);
            ASSERT_TRUE(beklemeyen);
            EXPECT_FALSE(db::tek_sayi_sorgula(*beklemeyen, kIlkOkuma));
        }

        std::thread birak([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            tutan.reset();
        });
        auto acilan = d.ac(yol);
        std::optional<Sonuc<std::int64_t, std::string>> okunan;
        if (acilan) okunan = db::tek_sayi_sorgula(*acilan, kIlkOkuma);
        birak.join();
        EXPECT_TRUE(acilan) << acilan.hata();
        if (okunan) EXPECT_TRUE(*okunan) << okunan->hata();
    }
}

}  // namespace
}  // namespace tolva
