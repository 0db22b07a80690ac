#pragma once
// The MASAK check: the findings on one customer and a report draft, from one request body. It
// reads no table, writes nothing to the store or the log, writes no file and sends nothing;
// reporting stays with the accountant, by hand. Shares nothing, so checks may run at once.
#include <string>
#include <vector>

#include "tolva/masak/kurallar.hpp"
#include "tolva/masak/taslak.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon::masak {

// A refusal: its HTTP status (400, or 500 for a draft the JSON writer could not write) and message.
struct KontrolHatasi {
    int durum;
    std::string mesaj;
};

// The draft in its chosen form.
struct TaslakDosyasi {
    std::string dosya_adi;    // "sib-taslagi.taslak.md" or "sib-taslagi.taslak.json"
    std::string icerik_turu;  // "text/markdown; charset=utf-8" or "text/plain; charset=utf-8"
    std::string icerik;
};

struct KontrolSonucu {
    std::vector<tolva::masak::MasakBulgusu> bulgular;
    std::vector<std::string> eksikler;
    TaslakDosyasi taslak;
    bool indir = false;  // the draft alone, as a file
};

// Converts a strictly parsed body and runs the check, refusing in this order: the body's shape
// ("MASAK kontrol girdisi geçersiz: {}"), more than 5000 transactions, the draft format, then
// (after the rules ran) the kind and the urgency, a selected position outside the list, and a
// draft the JSON writer refused.
Sonuc<KontrolSonucu, KontrolHatasi> masak_kontrol(const json::Json& govde);

// The reply object of a check that is not a download, keys in byte order.
json::Json yanit_json(const KontrolSonucu& s);

}  // namespace tolva::entegrasyon::masak
