#pragma once
// POST /api/yedek and the backup the daily loop takes: a copy of the store into the
// "yedek" folder beside it.
#include <filesystem>

#include "cerceve/http.hpp"

namespace tolva::ajan {

// The backup folder for a store path: its folder joined with "yedek" ("yedek" itself when the
// path has no folder). The backup loop and the backup endpoint both use it.
std::filesystem::path yedek_klasoru(const std::filesystem::path& db_yolu);

// Backs up now on the shared connection under the store lock (the endpoint and the support
// repair; the periodic loop calls db::yedekle itself, since it logs the full path). Answers 200 with
// {"boyut","dosya","durum":"alindi"} or {"durum":"hata","mesaj"}; 500 "kilit" when the store
// lock is poisoned. Blocks for the length of the copy.
Yanit yedek_al(AjanDurumu& durum);

// POST /api/yedek: no body, no query; answers what yedek_al answers.
Yanit yedek_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
