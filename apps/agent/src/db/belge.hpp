#pragma once
// A document and its child tables: registration of a file once by the SHA-256 of its bytes,
// duplicate keys, firm and status, header amounts (belge_tutar), items (belge_kalem), planned
// voucher lines (belge_satir), check findings (baglama_bulgu), statement movements
// (ekstre_hareket), the agent's own supplier history and the document list.
//
// Every operation takes an open connection and begins no transaction; the multi-statement
// writers are atomic only inside the caller's "begin immediate". Which values are written, and
// when, is the caller's business: nothing here applies a business rule.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "db/db.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

using domain::Kurus;

// Header amounts of a document as read back.
struct BelgeTutari {
    Kurus matrah_kurus = 0;
    Kurus kdv_kurus = 0;
    Kurus toplam_kurus = 0;
    std::string tarih;
    std::string satici;
    friend bool operator==(const BelgeTutari&, const BelgeTutari&) = default;
};

// One item of a document as read back; `kalem` is the item normal form.
struct BelgeKalemi {
    std::string kalem;
    std::string hesap;  // account code as stored, "999" while not known
    Kurus net_kurus = 0;
    Kurus kdv_kurus = 0;
    std::string kaynak;
    friend bool operator==(const BelgeKalemi&, const BelgeKalemi&) = default;
};

// One stored movement of a bank statement.
struct KayitliHareket {
    std::int64_t sira = 0;
    std::string tarih;
    std::string aciklama;
    Kurus kurus = 0;
    bool giris = false;  // stored integer not 0
    // The account of the movement's statement as its identity names it; "" when it names none
    // (and for movements stored before accounts were kept).
    std::string hesap;
    friend bool operator==(const KayitliHareket&, const KayitliHareket&) = default;
};

// One planned voucher line to store.
struct PlanliSatir {
    std::string hesap;
    std::string aciklama;
    Kurus borc = 0;
    Kurus alacak = 0;
    std::string kural;  // rule id, may be empty
    friend bool operator==(const PlanliSatir&, const PlanliSatir&) = default;
};

// A finding of a document check: the one record of the document library. Its severity is
// stored as the text of belge_isle::onem_metni in the column `onem`.
using BaglamaBulgusu = belge_isle::BaglamaBulgusu;

// What the document list is asked for. Empty lists set no condition; "(firmasız)" in
// `firmalar` stands for documents without a firm.
struct BelgeFiltresi {
    std::vector<std::string> durumlar;
    std::vector<std::string> turler;
    std::vector<std::string> firmalar;
    std::optional<std::string> arama;   // part of the file name
    std::optional<std::string> sirala;  // "dosya_adi", "tur", "durum", "firma"; else creation time
    bool azalan = false;
    std::int64_t limit = 50;
    std::int64_t ofset = 0;
};

// One row of the document list: the columns of belge as text.
struct BelgeListeKaydi {
    std::string id;
    std::string dosya;
    std::string dosya_adi;
    std::string tur;
    std::string ozet;
    std::string durum;
    std::string olusturma;
    std::string firma;
    friend bool operator==(const BelgeListeKaydi&, const BelgeListeKaydi&) = default;
};

struct BelgeListesi {
    std::vector<BelgeListeKaydi> kayitlar;  // one page
    std::int64_t toplam = 0;                // every matching document
};

// ---- Registration and identity ----------------------------------------------------------------

// Lower-case hex SHA-256 of the file's bytes, or the file system's error text.
Sonuc<std::string, std::string> dosya_sha256(const std::filesystem::path& yol);

// Hashes the file and registers it with `belge_ekle`. An unreadable file writes nothing.
Sonuc<std::optional<std::string>, std::string> belge_dosyasi_ekle(Baglanti& b, const std::filesystem::path& yol,
                                                                  std::string_view tur);

// Registers the file unless a document with the same content hash exists: a new row in
// "Yüklendi" with a new id (a UUID v4 text whose first eight digits count up, so that ids
// registered together sort together), filed under `firma` (as `belge_firmasi_yaz` writes it),
// and the activity-log row "{dosya_adi} alındı". Gives the new id; none when the content is
// already known (nothing written); the store's text when the insert fails (also when another
// connection registered the same content a moment earlier).
Sonuc<std::optional<std::string>, std::string> belge_ekle(Baglanti& b, const std::filesystem::path& yol,
                                                          std::string_view tur, std::string_view ozet_hash,
                                                          std::string_view firma = {});

// Duplicate keys are trimmed and upper-cased by the default Unicode mapping; a key of three
// bytes or fewer after that is ignored (none, nothing read or written).
//
// A key of the whole store (invoice number and seller, ETTN, POS terminal) has one holder. A
// firm's key (receipts, invoices without a tax number) is held once per firm: it matches a
// holder whose document has the same firm as `belge_id`'s, or when either firm is empty (a
// phone upload has none). A holder takes its document's firm at each lookup.
enum class AnahtarKapsami { Genel, Firma };
//
// The id of another document holding the key (the earliest registered); none when the key is
// ignored, absent or held by `belge_id` itself; the store's text when the lookup fails.
Sonuc<std::optional<std::string>, std::string> belge_anahtari_bul(Baglanti& b, std::string_view anahtar,
                                                                  std::string_view belge_id,
                                                                  AnahtarKapsami kapsam = AnahtarKapsami::Genel);
// As `belge_anahtari_bul`, but an absent key is registered for `belge_id`. When another
// connection registered the key in between, its holder is returned as for a key found.
// Errors: the store's text when the insert fails.
Sonuc<std::optional<std::string>, std::string> belge_anahtari_kaydet(Baglanti& b, std::string_view anahtar,
                                                                     std::string_view belge_id,
                                                                     AnahtarKapsami kapsam = AnahtarKapsami::Genel);

// Every key the document holds, as stored, in byte order; the store's text when the read fails.
Sonuc<std::vector<std::string>, std::string> belge_anahtarlari(Baglanti& b, std::string_view belge_id);
// Removes the keys the document holds that begin with `onek`, compared as stored (upper case).
// Errors: the store's text.
DbSonuc belge_anahtarlarini_sil(Baglanti& b, std::string_view belge_id, std::string_view onek);

// ---- The document row -------------------------------------------------------------------------

// The document's firm code ('' when none); an error also when the document does not exist.
Sonuc<std::string, std::string> belge_firmasi(Baglanti& b, std::string_view belge_id);
// Sets the firm (trimmed, default Unicode upper case). An unknown id changes nothing.
DbSonuc belge_firmasi_yaz(Baglanti& b, std::string_view belge_id, std::string_view firma);
// Sets status and summary in one statement. A document in a final state keeps both unless an
// approval context row exists (the store's trigger decides). An unknown id changes nothing.
DbSonuc belge_durumu_yaz(Baglanti& b, std::string_view belge_id, BelgeDurumu durum, std::string_view ozet);
// Adds " · {neden}" to the summary unless the summary holds it already. An unknown id changes
// nothing.
DbSonuc ozete_ekle(Baglanti& b, std::string_view belge_id, std::string_view neden);
// Why a document with a planned voucher line on "999" is not "Hazır", whatever its kind: such a
// voucher can be neither exported nor written.
inline constexpr std::string_view kKalemHesabiBelirsiz = "kalem hesabı belirsiz (999)";

// After a teaching: every "Kontrol gerekli" document whose summary says "eşleşme yok" or
// kKalemHesabiBelirsiz and that has an item with an account other than "999" and no blocking
// finding becomes "Hazır", the phrase "hesap planı boş ya da eşleşme yok" in its summary
// becoming "kalemler eşleşti", " · kalem hesabı belirsiz (999)" dropped, and its count
// "{n}/{m} kalem eşleşti" told again (m less the items still on "999"). Gives the number of
// documents changed. With `engel`, a document for which it gives a reason stays "Kontrol
// gerekli" with " · {reason}" added to its summary (once).
Sonuc<std::int64_t, std::string> eslesen_belgeleri_hazirla(Baglanti& b, const HazirEngeli& engel = {});
// Once in a store's life (the setting kHazirDenetimiAyari marks it done): every "Hazır"
// document with an item or a stored voucher line on "999", made "Hazır" before such a line held
// a document back, is checked with `engel`; one it gives a reason for becomes "Kontrol gerekli"
// with " · {reason}" added to its summary and an activity-log row, as a reading does.
// "Onaylandı" documents are left as a person approved them. One transaction; gives the number
// of documents changed (0 when done before).
inline constexpr std::string_view kHazirDenetimiAyari = "gecis.hazir_999";
Sonuc<std::int64_t, std::string> eski_hazirlari_denetle(Baglanti& b, const HazirEngeli& engel);
// One page of documents and the count of all that match. Only five fixed column names ever
// reach the statement text; any failure (one unreadable row included) fails the call.
Sonuc<BelgeListesi, std::string> belge_listele(Baglanti& b, const BelgeFiltresi& filtre);

// Where a page of the list's default order ended: the last row's registration time and row
// number. That order is newest registration first, rows registered at the same instant in the
// order they were registered.
struct BelgeImleci {
    std::string olusturma;
    std::int64_t sira = 0;
    friend bool operator==(const BelgeImleci&, const BelgeImleci&) = default;
};
struct BelgeSayfasi {
    std::vector<BelgeListeKaydi> kayitlar;
    std::optional<BelgeImleci> son;  // of the page's last row; none for an empty page
};
// The count of all documents that match the filter's conditions (as `belge_listele` counts).
Sonuc<std::int64_t, std::string> belge_sayisi(Baglanti& b, const BelgeFiltresi& filtre);
// Up to `filtre.limit` rows of the filter's conditions in the default order, after `sonra`
// (from the first row when none); the filter's sort and offset are not used. The page is
// found from its key, so a deep page costs what the first does. Fails as `belge_listele`.
Sonuc<BelgeSayfasi, std::string> belge_sayfasi(Baglanti& b, const BelgeFiltresi& filtre,
                                               const std::optional<BelgeImleci>& sonra);

// ---- Header values (belge_tutar, one row per document) ------------------------------------------
// The readers fold a missing row and a failed read into their default. The writers insert the
// row or replace only the columns they name; other columns keep their value (or default).

std::optional<BelgeTutari> belge_tutari_oku(Baglanti& b, std::string_view belge_id);
DbSonuc belge_tutari_yaz(Baglanti& b, std::string_view belge_id, Kurus matrah, Kurus kdv, Kurus toplam,
                         std::string_view tarih, std::string_view satici);
// (evrak_no, vergi_no); two empty texts by default.
std::pair<std::string, std::string> evrak_vergi_no_oku(Baglanti& b, std::string_view belge_id);
DbSonuc evrak_vergi_no_yaz(Baglanti& b, std::string_view belge_id, std::string_view evrak_no,
                           std::string_view vergi_no);
// 0 by default.
Kurus tevkifat_oku(Baglanti& b, std::string_view belge_id);
DbSonuc tevkifat_yaz(Baglanti& b, std::string_view belge_id, Kurus tutar);

// An invoice's taxes other than VAT, which its voucher keeps off the VAT account.
struct DigerVergi {
    std::string kodlar;  // the tax total's other codes, as "4080, 0059"; "" for none
    Kurus tutar = 0;     // their part of the tax total (the tax total less the VAT)
    Kurus stopaj = 0;    // income-tax withholding (within the withholding total)
    friend bool operator==(const DigerVergi&, const DigerVergi&) = default;
};
// All zero by default and on a failed read.
DigerVergi diger_vergi_oku(Baglanti& b, std::string_view belge_id);
DbSonuc diger_vergi_yaz(Baglanti& b, std::string_view belge_id, const DigerVergi& vergi);
// A purchase invoice's header figures as its reading writes them: in one row write what
// belge_tutari_yaz, tevkifat_yaz, diger_vergi_yaz and evrak_vergi_no_yaz write one after another.
struct FaturaTutarlari {
    Kurus matrah = 0, kdv = 0, toplam = 0;
    std::string_view tarih, satici;
    Kurus tevkifat = 0;
    DigerVergi diger;
    std::string_view evrak_no, vergi_no;
};
DbSonuc fatura_tutarlarini_yaz(Baglanti& b, std::string_view belge_id, const FaturaTutarlari& t);
// The invoice's direction as its reader decided it: "alis" or "satis".
DbSonuc fatura_yonu_yaz(Baglanti& b, std::string_view belge_id, std::string_view yon);
// A sale: recorded so, or, for a document read before directions were recorded, one whose
// lines carry a sale rule (K-034, K-035, K-080, K-092). False on a store error.
bool satis_faturasi_mi(Baglanti& b, std::string_view belge_id);
// "320" by default.
std::string karsi_hesap_oku(Baglanti& b, std::string_view belge_id);
// Sets the counter account and its rule id ("" for none), inserting the row when absent.
DbSonuc karsi_hesap_yaz(Baglanti& b, std::string_view belge_id, std::string_view hesap, std::string_view kural);

// The header row in one read; the readers of single parts above give its parts.
struct BelgeBasligi {
    std::optional<BelgeTutari> tutar;
    std::string karsi_hesap = "320";
    std::string karsi_kural;
    std::string evrak_no, vergi_no;
    Kurus tevkifat = 0;
    DigerVergi diger;
};
BelgeBasligi belge_basligi_oku(Baglanti& b, std::string_view belge_id);

// ---- Items (belge_kalem) --------------------------------------------------------------------------
// Items are keyed by the item normal form (domain::eslesme::kalem_normalle).

// All items ordered by key; never fails (a statement that cannot run gives an empty list, a
// row of unexpected types is skipped).
std::vector<BelgeKalemi> belge_kalemleri_oku(Baglanti& b, std::string_view belge_id);
// (kalem, hesap) of all items ordered by key; never fails, as above.
std::vector<std::pair<std::string, std::string>> belge_kalem_hesaplari(Baglanti& b, std::string_view belge_id);
// Inserts the item, or gives an existing one the new account and source (amounts stay). An
// item text whose normal form is empty writes nothing and is no error.
DbSonuc belge_kalemi_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem, std::string_view hesap,
                         std::string_view kaynak);
// belge_kalemi_yaz, then kalem_tutari_yaz, in one row write.
DbSonuc belge_kalemi_ve_tutari_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem,
                                   std::string_view hesap, std::string_view kaynak, Kurus net, Kurus kdv);
// Sets the amounts of the item; no such item changes nothing.
DbSonuc kalem_tutari_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem, Kurus net, Kurus kdv);
DbSonuc belge_kalemlerini_sil(Baglanti& b, std::string_view belge_id);
// Removes what readings stored for the document's voucher: its planned lines (with their
// rules), items and header amounts (with the counter account), in one transaction (a savepoint
// inside the caller's). An export mark (`yazim_tarihi`) stays, on a header row of its own.
DbSonuc belge_fis_kayitlarini_sil(Baglanti& b, std::string_view belge_id);

// ---- Planned lines, findings, movements -----------------------------------------------------------

// Replaces the document's planned lines with `satirlar` (sira 0, 1, ...); the currency
// columns of the new rows take their default 0. Stops at the first failing statement.
DbSonuc belge_satirlarini_yaz(Baglanti& b, std::string_view belge_id, const std::vector<PlanliSatir>& satirlar);
// The stored planned lines ordered by sira, `kural` left empty; a row stored otherwise is
// skipped. Never fails, as the item readers.
std::vector<PlanliSatir> belge_satirlarini_oku(Baglanti& b, std::string_view belge_id);
// The rule id of each stored planned line ordered by sira; never fails, as above.
std::vector<std::string> belge_satir_kurallari(Baglanti& b, std::string_view belge_id);
// The rule id of the header amounts' counter account; empty when none or on a failed read.
std::string karsi_kurali_oku(Baglanti& b, std::string_view belge_id);
// All findings ordered by group then sira; never fails, as the item readers.
std::vector<BaglamaBulgusu> bulgulari_oku(Baglanti& b, std::string_view belge_id);
// Replaces the document's findings of group `tur` (the findings' own `tur` is not used);
// other groups stay. Stops at the first failing statement.
DbSonuc bulgulari_yaz(Baglanti& b, std::string_view belge_id, std::string_view tur,
                      const std::vector<BaglamaBulgusu>& bulgular);
// The stored movements ordered by sira; never fails, as the item readers.
std::vector<KayitliHareket> ekstre_hareketleri_oku(Baglanti& b, std::string_view belge_id);
// The item text that stands for a statement movement: the text itself, or
// "banka hareketi aciklamasiz" when its item normal form is empty.
std::string hareket_aciklamasi(std::string_view aciklama);
// The supplier's accounts in tedarikci_gecmis with their summed counts, one row per account:
// rows of firm `firma` and rows booked without a firm (shared by every firm); an empty `firma`
// sees the rows of all firms. The store's text on a failed read.
Sonuc<std::vector<std::pair<std::string, std::int64_t>>, std::string> tedarikci_hesaplari(Baglanti& b,
                                                                                         std::string_view vkn,
                                                                                         std::string_view firma);
// Rebuilds the rows of kaynak 'tolva' of tedarikci_gecmis from the documents' dictionary items
// on accounts beginning with 7 or 15; rows of other sources are not touched.
DbSonuc tedarikci_gecmisini_yenile(Baglanti& b);
// The same rows, rebuilt only for the groups (firm, tax number) that writes since the last
// rebuild marked (triggers on items, amounts and documents keep gecmis_kirli).
DbSonuc tedarikci_gecmisini_guncelle(Baglanti& b);

// Steps `komut` to the end and gives the first column of each row; rows whose first column
// is not text are skipped, and a failing step ends the list.
std::vector<std::string> metin_kolonu_oku(Komut& komut);

}  // namespace tolva::db
