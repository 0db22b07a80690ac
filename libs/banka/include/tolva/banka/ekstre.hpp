#pragma once
// Bank statements: the records every statement reader builds and the posting step consumes,
// the reader error, format detection, and the strict amount, date and text operations the
// readers share. Everything here is a pure function of its arguments.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/tutar.hpp"

namespace tolva::banka {

using domain::Kurus;

// One movement as the readers deliver it.
struct EkstreHareketi {
    // Statement files: always "YYYY-MM-DD" (from `gun_denetle`). Statement sheets: the cell
    // text, a serial day written as "DD.MM.YYYY"; posting normalises it.
    std::string tarih;
    // Statement files: white space collapsed and trimmed. Sheets: the cell text trimmed.
    std::string aciklama;
    Kurus kurus = 0;     // always > 0; the direction is `giris`, never the sign
    bool giris = false;  // money into the account (a credit to the holder)
    friend bool operator==(const EkstreHareketi&, const EkstreHareketi&) = default;
};

// What a statement-file reader hands to `hareket_ekle` for one entry.
struct HareketAdayi {
    std::optional<Kurus> tutar;         // absent: the entry has no usable amount
    std::string aciklama;               // not yet collapsed
    std::optional<std::string> tarih;   // "YYYY-MM-DD"; absent: no valid date was found
    bool giris = false;
};

// Movements taken and entries refused, in file order; shared by a whole file and one statement.
struct HareketListesi {
    std::vector<EkstreHareketi> hareketler;
    Kurus giris_toplami = 0;  // sum of the inflows taken
    Kurus cikis_toplami = 0;  // sum of the outflows taken
    // Entries not taken. Statement files: always atlanan_tarih + atlanan_tutar. Sheets count
    // only `atlanan`.
    std::size_t atlanan = 0;
    std::size_t atlanan_tarih = 0;  // refused for want of a valid date
    // Every other refusal: no usable amount, a camt.053 entry not booked (nor pending) or
    // without direction, an OFX transaction whose type contradicts its sign or that is never
    // closed, an MT940 statement line that cannot be read.
    std::size_t atlanan_tutar = 0;
    // camt.053 entries still pending (status PDNG): neither taken nor refused, since the bank
    // has not booked them; not in `atlanan`.
    std::size_t bekleyen = 0;
    friend bool operator==(const HareketListesi&, const HareketListesi&) = default;
};

// The statement a movement of a file was read from.
struct HareketKaynagi {
    std::string hesap_no;  // that statement's account number, trimmed; "" when it names none
    // Upper-case currency: the MT940 statement's balance currency, the camt.053 entry's amount
    // currency or else its account's, the OFX transaction's own currency or else its
    // statement's CURDEF, the currency a sheet names; "" when none is named.
    std::string para_birimi;
    // The currency is named but cannot be read: an MT940 statement whose balances give no
    // currency letters, an OFX transaction's currency without a code, a sheet's currency that
    // is no three-letter code (`para_birimi` then holds the text as written).
    bool para_okunamadi = false;
    friend bool operator==(const HareketKaynagi&, const HareketKaynagi&) = default;
};

// The movements of one file.
struct Ekstre : HareketListesi {
    std::vector<std::string> hesap_nolari;  // distinct, trimmed, in order of first appearance
    // The first currency the file names, upper-case ("TRY", "EUR"): the MT940 opening
    // balance's, camt.053's account currency or else the first amount's, OFX CURDEF, the
    // three-letter code a sheet's title rows or header name. Empty when the file names none.
    std::string para_birimi;
    // Statement files: one per movement, in order, the statement it belongs to. A file holds
    // statements of several accounts and currencies; posting keys and checks each movement by
    // its own. Sheets: one per movement when the sheet names a currency, else none.
    std::vector<HareketKaynagi> kaynaklar;
    // Read from a statement sheet: its movements carry identities that are checked against the
    // store but never drop a movement.
    bool tablo = false;
    friend bool operator==(const Ekstre&, const Ekstre&) = default;
};

// A balance of a statement.
struct Bakiye {
    std::optional<std::string> tarih;  // "YYYY-MM-DD"
    Kurus kurus = 0;                   // negative for a debit balance
    friend bool operator==(const Bakiye&, const Bakiye&) = default;
};

// The period a statement declares.
struct Donem {
    std::string baslangic;  // "YYYY-MM-DD"
    std::string bitis;      // "YYYY-MM-DD"
    friend bool operator==(const Donem&, const Donem&) = default;
};

// One statement of a file (an MT940 statement, a camt.053 Stmt) with its own movements.
struct EkstreOzeti : HareketListesi {
    std::string hesap_no;  // "" when the statement names none
    std::optional<Donem> donem;
    std::optional<Bakiye> acilis;
    std::optional<Bakiye> kapanis;
    friend bool operator==(const EkstreOzeti&, const EkstreOzeti&) = default;
};

enum class BankaDosyaBicimi : std::uint8_t { Mt940, Camt053, Ofx, Bilinmiyor };

// A whole-file failure of a statement-file reader.
struct BankaDosyaHatasi {
    enum class Tur : std::uint8_t { Bos, BicimTaninmadi, Ayristirilamadi };
    Tur tur = Tur::Bos;
    std::string ayrinti;  // the inner text of `Ayristirilamadi`
    friend bool operator==(const BankaDosyaHatasi&, const BankaDosyaHatasi&) = default;
};

// "banka dosyası boş", "banka dosyası biçimi tanınmadı",
// "banka dosyası ayrıştırılamadı: {}" with the inner text.
std::string hata_metni(const BankaDosyaHatasi& h);

// The format by content signs first, the file name's extension last: "<" with
// "BkToCstmrStmt" is camt.053, "<" with "<ofx>" or "<ofx " (any case) OFX, any other "<" text
// unknown; "OFXHEADER" OFX; a line ":20:" with a line ":61:", ":60F:", ":60M:" or ":25:"
// MT940; then ".ofx"/".qfx" with "<stmttrn>" OFX, ".sta"/".mt940"/".940" with a line ":61:"
// MT940; anything else unknown.
BankaDosyaBicimi bicim_tani(std::string_view metin, std::string_view dosya_adi);

// Whether some line (ended by LF), its leading white space removed, starts with `onek`.
bool satirla_baslar_mi(std::string_view metin, std::string_view onek);

// The strict amount reader of statement files: trimmed; an optional "-" or "+" (white space
// after it allowed); digits with at most one of the characters of `ondalik_isaretleri` as the
// decimal mark and nothing else (no grouping, no blank, no letter); at most 15 integer digits;
// fraction digits after the second only zeros. "12," is 1200, ",5" is 50, "-0,00" is 0.
std::optional<Kurus> tutar_coz(std::string_view metin, std::string_view ondalik_isaretleri);

// "YYYY-MM-DD" when 1900 <= yil <= 2200 and the day exists in the Gregorian calendar; the one
// producer of that form.
std::optional<std::string> gun_denetle(unsigned yil, unsigned ay, unsigned gun);

// A date that begins in ISO form: after trimming, "YYYY-MM-DD" checked by `gun_denetle`;
// whatever follows the tenth byte (a time, a zone) is ignored.
std::optional<std::string> iso_tarih_coz(std::string_view metin);

// The number written in bytes [bas, bas + uzunluk), none unless they all exist and all are
// ASCII digits (and uzunluk is 1 to 9).
std::optional<std::uint32_t> rakam_alani(std::string_view metin, std::size_t bas, std::size_t uzunluk);

// Runs of Unicode white space collapsed to one blank, both ends trimmed.
std::string bosluk_sadelestir(std::string_view metin);

// Both collapsed; "{ad} - {metin}" when both are non-empty, else whichever is, else "".
std::string aciklama_birlestir(std::string_view ad, std::string_view metin);

// Records the trimmed text as an account number unless it is empty or already recorded.
void hesap_no_ekle(Ekstre& ekstre, std::string_view hesap_no);

// Gives every movement added since the last call the statement `kaynak` (`kaynaklar` grows to
// the number of movements).
void kaynak_doldur(Ekstre& ekstre, const HareketKaynagi& kaynak);

// The only way a statement-file reader adds a movement. Without a date: `atlanan` and
// `atlanan_tarih` grow; without an amount, with an amount of 0 or less, or when the total of
// its direction would overflow: `atlanan` and `atlanan_tutar` grow. Otherwise the movement is
// appended (text collapsed), its total grows, and the result is true.
bool hareket_ekle(HareketListesi& liste, HareketAdayi aday);

}  // namespace tolva::banka
