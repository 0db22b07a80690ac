/*
 * Copies the store into its backup folder and reports the result as JSON. The endpoint is a thin
 * wrapper, so other callers of yedek_al get the same answer.
 */
#include "bakim/yedek_ucu.hpp"

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/yedek.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

fs::path yedek_klasoru(const fs::path& db_yolu) {
    // parent_path() of a bare file name is empty, which joins to the relative "yedek".
    if (!db_yolu.has_relative_path()) return "yedek";
    // "/a/b.db" gives "/a/yedek".
    return db_yolu.parent_path() / "yedek";
}

Yanit yedek_al(AjanDurumu& durum) {
    const fs::path klasor = yedek_klasoru(durum.db_yolu);
    // Held until the function returns, so other users of the shared connection wait out the copy.
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    auto sonuc = db::yedekle(**baglanti, klasor);
    nlohmann::json j;
    if (sonuc) {
        j["boyut"] = sonuc->boyut;
        const fs::path ad = sonuc->yol.filename();
        // The answer names the file without its folder.
        j["dosya"] = ad.empty() ? nlohmann::json(nullptr) : nlohmann::json(ad.string());
        j["durum"] = "alindi";
    } else {
        j["durum"] = "hata";
        j["mesaj"] = sonuc.hata();
    }
    return Yanit::json(200, j);
}

Yanit yedek_ucu(AjanDurumu& durum, const Istek&) { return yedek_al(durum); }

}  // namespace tolva::ajan
