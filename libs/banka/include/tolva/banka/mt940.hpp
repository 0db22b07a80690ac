#pragma once
// SWIFT MT940 customer statements, bare or wrapped in SWIFT blocks ("{1:…}{2:…}{4:" … "-}").
// Two readings of one decoded text through the same field and line readers: `oku`, one
// `Ekstre` with every movement and account number of the file, and `ekstreler`, one summary
// per statement. Both see the same movements in the same order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/banka/ekstre.hpp"

namespace tolva::banka::mt940 {

// One field: `etiket` is the tag without colons ("20", "60F") or "-" for a message end;
// `deger` the value, continuation lines appended each after a LF.
struct Mt940Alani {
    std::string etiket;
    std::string deger;
    friend bool operator==(const Mt940Alani&, const Mt940Alani&) = default;
};

// The movement of the last :61: field, open until the next field that closes it.
struct BekleyenHareket {
    HareketAdayi aday;                 // `aciklama` holds the reference text
    std::optional<std::string> bilgi;  // from the first :86: after it
};

// The fields of a text in order. Header and trailer block lines are empty; on a line holding
// "{4:" only what follows it counts; a line "-" or "-}…" is a message end; ":NN:" and ":NNA:"
// open a field; any other line continues the last field (ignored before the first field and
// after a message end).
std::vector<Mt940Alani> alanlara_ayir(std::string_view metin);

// A :61: value: YYMMDD value date, optional MMDD entry date, mark C/D/RC/RD (RC is an outflow,
// RD an inflow), a funds letter skipped when a digit follows it, the amount (digits and
// commas), a four-byte type starting with N or F, references split at "//" ("NONREF" dropped);
// further lines join the text. A line that cannot be read counts in `atlanan` and
// `atlanan_tutar` of `sayac` and gives none; without a type the movement has no amount.
std::optional<BekleyenHareket> hareket_satiri_coz(std::string_view deger, HareketListesi& sayac);

// A :86: value for the pending movement, only while it has no information text yet. The
// structured form ("?NN" subfields: 20-29 and 60-63 remittance, 32-33 name, 00 posting text)
// gives "{name} - {remittance}", else the posting text, else the other subfields; the free
// form is the lines joined and collapsed.
void ek_bilgi_coz(std::optional<BekleyenHareket>& bekleyen, std::string_view deger);

// Adds the pending movement, if any, through `hareket_ekle` (its text: the information text
// when non-empty, else the reference text); afterwards nothing is pending.
void bekleyen_hareketi_ekle(std::optional<BekleyenHareket>& bekleyen, HareketListesi& liste);

// A balance value (:60F: :60M: :62F: :62M:): mark C or D, a valid YYMMDD, three letters of
// currency, an amount with a comma that is not negative; the debit mark negates it.
std::optional<Kurus> bakiye_satiri_coz(std::string_view deger);
std::optional<Bakiye> bakiye_coz(std::string_view deger);

// A :25: value: the first line trimmed, a trailing "/CCC" currency (three capitals) removed.
std::string hesap_no_coz(std::string_view deger);

// Six digits YYMMDD as "20YY-MM-DD" when the day exists.
std::optional<std::string> kisa_tarih_coz(std::string_view metin);

// The file's movements and account numbers; `para_birimi` from the first readable opening
// balance; each movement's `kaynaklar` entry names its statement's first account and the
// currency of that statement's first balance line, `para_okunamadi` when no balance line of
// the statement gives currency letters.
Ekstre oku(std::string_view metin);

// One summary per statement. A statement starts at :20: (or a second :60F:, which carries the
// first account number over), ends at :20:, "-", a second :60F: or the end, and is kept when
// it has a movement, a balance or an account number. `donem` spans the opening and closing
// balance dates.
std::vector<EkstreOzeti> ekstreler(std::string_view metin);

}  // namespace tolva::banka::mt940
