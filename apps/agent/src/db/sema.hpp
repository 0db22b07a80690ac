#pragma once
// The store's whole schema: every table, index and trigger, the legacy table rebuilds and the
// columns later versions added. Start-up's `ac` runs it once; every step only makes what is
// missing, so it may run again on a store it already made.
#include "db/baglanti.hpp"

namespace tolva::db {

// Creates and migrates the schema on `b`. Errors: SQLite's text, prefixed for the steps that
// name themselves ("hesap göçü başarısız: {}", "onay akışı şeması: {}", ...). A legacy rebuild
// and each table made once with its first rows run in their own transactions.
DbSonuc semayi_kur(Baglanti& b);

}  // namespace tolva::db
