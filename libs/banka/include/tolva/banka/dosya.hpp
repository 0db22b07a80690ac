#pragma once
// A statement file as posting receives it: the whole file read once, its statements, and the
// identity of every movement, by which a movement read again from another file of the same
// firm is recognised.
#include <string>
#include <string_view>
#include <vector>

#include "tolva/banka/ekstre.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::banka {

// 16 lower-case hexadecimal digits, then "-n" for the n-th (n >= 2) repeat within one file.
using HareketKimligi = std::string;

// Decodes, detects and reads a statement file (MT940, camt.053, OFX). An empty file is `Bos`,
// an unknown format `BicimTaninmadi`; only camt.053 can give `Ayristirilamadi`.
Sonuc<Ekstre, BankaDosyaHatasi> dosya_oku(std::string_view bayt, std::string_view dosya_adi);

// The statements of the same file: MT940 and camt.053 give one per statement (none for a
// camt.053 file that cannot be parsed); OFX and anything else give none.
std::vector<EkstreOzeti> ekstre_ozetleri(std::string_view bayt, std::string_view dosya_adi);

// One identity per movement, in order: FNV-1a 64 over date, amount, direction, collapsed
// text and the account text of the movement's own statement (`kaynaklar`; the file's account
// text when its statement names none), each followed by U+001F. The same movement thus has
// one identity in a file of its account alone and in a file of several accounts.
std::vector<HareketKimligi> hareket_kimlikleri(const Ekstre& ekstre);

// The account text each movement's identity is built from: its own statement's account, else
// the file's account list; "" when neither names one (always for sheets).
std::vector<std::string> kimlik_hesaplari(const Ekstre& ekstre);
// One account number in that form: blanks removed, upper-cased ("tr12 3456" is "TR123456").
std::string kimlik_hesabi(std::string_view hesap_no);

// The identities as they were built from the file's whole account list (sorted, distinct,
// joined by ","). Movements stored under that form are still recognised by it; for a file of
// one account it equals `hareket_kimlikleri`.
std::vector<HareketKimligi> dosya_hesapli_kimlikler(const Ekstre& ekstre);

// Appends the field and then U+001F, the separator no field text can blur.
void kimlik_parcasi_ekle(std::string& anahtar, std::string_view alan);

}  // namespace tolva::banka
