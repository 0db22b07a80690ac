// Movements per second of each bank statement reader on generated statements of 100,000
// movements (MT940, camt.053, OFX, and a sheet as XLSX and as CSV), and the time and peak
// memory of a worksheet of one-cell rows at the last column. Prints figures; asserts nothing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tolva/banka/camt053.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/banka/mt940.hpp"
#include "tolva/banka/ofx.hpp"
#include "tolva/banka/tablo.hpp"
#include "zip_yap.hpp"

namespace {

namespace banka = tolva::banka;
// All five generators loop to this count, so the sizes and rates printed for the formats describe
// the same number of movements. MT940 and camt.053 start a new statement every 1,000 movements,
// which makes 100 statements at this value.
constexpr int kHareket = 100000;

// Month and day as MMDD. The day stops at 28, so the date exists in every month, and the sequence
// repeats after 336 movements. i = 29 gives month 1 + 1 and day 1 + 1, "0202". The callers cut the
// month and the day out by position, so both must stay two digits wide.
std::string gun(int i) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d%02d", 1 + (i / 28) % 12, 1 + i % 28);
    return s;
}
// The fraction runs from 10 to 99, so it has two digits without padding. i = 95 with a comma gives
// "96,15". The separator is a parameter because MT940 and CSV write a comma, the other formats a
// point.
std::string tutar(int i, char ayrac) { return std::to_string(1 + i % 9000) + ayrac + std::to_string(10 + i % 90); }

// Only the first message carries the account line :25:, and the balances are constants that do not
// follow the movements. The movement for i = 1 starts ":61:2401020102D2,11": value date with its
// year, entry date without one, debit, amount.
std::string mt940_uret() {
    std::string s = ":20:BENCH\n:25:TR330006100519786457841326/TRY\n:60F:C240101TRY1000,00\n";
    for (int i = 0; i < kHareket; ++i) {
        // Every 1,000 movements the open message is closed and the next one opened. The test on i
        // keeps this from running before the first movement, whose message is already open; the
        // last message is closed by the return.
        if (i && i % 1000 == 0) s += ":62F:C241231TRY1000,00\n-\n:20:BENCH\n:60F:C240101TRY1000,00\n";
        s += ":61:24" + gun(i) + gun(i) + (i % 2 ? "D" : "C") + tutar(i, ',') + "NTRFNONREF//REF" + std::to_string(i) +
             "\n:86:166?00HAVALE?20FATURA " + std::to_string(i) + "?21ODEMESI?32ORNEK TICARET A.S.\n";
    }
    return s + ":62F:C241231TRY1000,00\n-\n";
}

std::string camt_uret() {
    std::string s = "<?xml version=\"1.0\"?><Document><BkToCstmrStmt>";
    for (int i = 0; i < kHareket; ++i) {
        if (i % 1000 == 0) {
            // The first statement has no predecessor to close. The closing tag of the last one
            // comes from the return, so the two places together keep the elements balanced.
            if (i) s += "</Stmt>";
            s += "<Stmt><Acct><Id><IBAN>TR330006100519786457841326</IBAN></Id><Ccy>TRY</Ccy></Acct>"
                 "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"TRY\">1000.00</Amt>"
                 "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-01-01</Dt></Dt></Bal>\n";
        }
        // Holds MMDD, which is cut into month and day for the ISO date: i = 29 becomes 2024-02-02.
        const std::string g = gun(i);
        s += "<Ntry><Amt Ccy=\"TRY\">" + tutar(i, '.') + "</Amt><CdtDbtInd>" + (i % 2 ? "DBIT" : "CRDT") +
             "</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts><BookgDt><Dt>2024-" + g.substr(0, 2) + "-" + g.substr(2) +
             "</Dt></BookgDt><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Ayşe Yılmaz</Nm></Dbtr><Cdtr><Nm>Tolva Ltd</Nm>"
             "</Cdtr></RltdPties><RmtInf><Ustrd>Fatura " + std::to_string(i) + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
    }
    return s + "</Stmt></BkToCstmrStmt></Document>\n";
}

// SGML style OFX: the fields have no closing tag and end at the line break, so each newline in
// these strings is part of the format. A debit is marked twice, by its type and by the minus sign.
// The name carries a named and a numeric character reference, so decoding them is part of the
// measured work.
std::string ofx_uret() {
    std::string s = "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>TRY\n"
                    "<BANKACCTFROM><ACCTID>TR330006200000000012345678\n</BANKACCTFROM><BANKTRANLIST>\n";
    for (int i = 0; i < kHareket; ++i)
        s += "<STMTTRN>\n<TRNTYPE>" + std::string(i % 2 ? "DEBIT" : "CREDIT") + "\n<DTPOSTED>2024" + gun(i) +
             "120000.000[+3:TRT]\n<TRNAMT>" + (i % 2 ? "-" : "") + tutar(i, '.') + "\n<FITID>" + std::to_string(i) +
             "\n<NAME>MARKET &amp; KO&#x15F;AR\n<MEMO>KART " + std::to_string(i) + "\n</STMTTRN>\n";
    return s + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// Turns the MMDD of gun round into the Turkish day-first form: i = 28 gives "0201" and so
// "01.02.2024".
std::string tarih(int i) {
    const std::string g = gun(i);
    return g.substr(2) + "." + g.substr(0, 2) + ".2024";
}

// A title row stands above the column names, and each description holds a semicolon inside quotes,
// so splitting at every separator would shift the amounts by a column. Odd movements fill the
// third column and leave the fourth empty, even ones the reverse; both give four fields.
std::string csv_uret() {
    std::string s = "Örnek Bank Hesap Ekstresi;;;\nTarih;Açıklama;Borç;Alacak\n";
    for (int i = 0; i < kHareket; ++i)
        s += tarih(i) + ";\"POS; MARKET " + std::to_string(i) + "\";" + (i % 2 ? tutar(i, ',') + ";" : ";" + tutar(i, ',')) + "\n";
    return s;
}

std::string xlsx_uret() {
    std::string sayfa = "<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>İşlem Tarihi</t></is></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><t>Açıklama</t></is></c><c r=\"C1\" t=\"inlineStr\"><is>"
                        "<t>Tutar</t></is></c></row>";
    for (int i = 0; i < kHareket; ++i) {
        // Row 1 is the header, so movement 0 goes to row 2.
        const std::string r = std::to_string(i + 2);
        // The date is a bare number without a style and the description an index into the shared
        // strings, while the header uses inline strings, so both kinds of text cell are read. The
        // appended digits give the amount ten decimals: for i = 1 the cell holds -2.1100000001
        // rather than -2.11.
        sayfa += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(45292 + i % 365) + "</v></c><c r=\"B" + r +
                 "\" t=\"s\"><v>" + std::to_string(i % 100) + "</v></c><c r=\"C" + r + "\"><v>" + (i % 2 ? "-" : "") +
                 tutar(i, '.') + "00000001</v></c></row>";
    }
    std::string ortak = "<sst>";
    // The cells refer to these by i % 100, so the table needs at least 100 entries for each index
    // to exist.
    for (int i = 0; i < 100; ++i) ortak += "<si><t>EFT GÖNDERİLEN " + std::to_string(i) + "</t></si>";
    return banka::test::zip_yap({{"xl/sharedStrings.xml", ortak + "</sst>"},
                                 {"xl/worksheets/sheet1.xml", sayfa + "</sheetData></worksheet>"}});
}

// The best of three runs, in seconds.
double sure(const std::function<std::size_t()>& is, std::size_t& hareket) {
    // Larger than any real run, so the first measurement replaces it.
    double en_iyi = 1e9;
    for (int k = 0; k < 3; ++k) {
        const auto bas = std::chrono::steady_clock::now();
        // The callback returns only a count, so what the reader built is freed before the clock is
        // read again and its release is part of the time. The count kept is that of the last run.
        hareket = is();
        en_iyi = std::min(en_iyi, std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count());
    }
    return en_iyi;
}

void yaz(const char* ad, const std::string& girdi, const std::function<std::size_t()>& is) {
    std::size_t hareket = 0;
    const double s = sure(is, hareket);
    // The rate uses the count the reader returned, not kHareket, so movements it leaves out lower
    // the figure and show in the count beside it. Megabytes are decimal and taken from the input
    // as passed; for XLSX that is the zip container.
    std::printf("%-26s %9.1f MB %8zu hareket %8.3f s %12.0f hareket/s\n", ad, girdi.size() / 1e6, hareket, s, hareket / s);
}

}  // namespace

int main() {
    // Everything is generated before the first measurement, so no generator time gets into the
    // figures.
    const std::string mt = mt940_uret(), camt = camt_uret(), ofx = ofx_uret(), csv = csv_uret(), xlsx = xlsx_uret();
    // The conversion to text runs inside the callback and is timed with the parsing, as for the
    // other text formats below except CSV.
    yaz("mt940::oku", mt, [&] { return banka::mt940::oku(banka::kodlama::metne_cevir(mt)).hareketler.size(); });
    // The movements are spread over the statements returned, so their counts are added up to give
    // a figure comparable with the other lines.
    yaz("mt940::ekstreler", mt, [&] {
        std::size_t n = 0;
        for (const auto& o : banka::mt940::ekstreler(banka::kodlama::metne_cevir(mt))) n += o.hareketler.size();
        return n;
    });
    yaz("camt053::oku", camt, [&] { return banka::camt053::oku(banka::kodlama::metne_cevir(camt))->hareketler.size(); });
    yaz("camt053::ekstreler", camt, [&] {
        std::size_t n = 0;
        for (const auto& o : banka::camt053::ekstreler(banka::kodlama::metne_cevir(camt))) n += o.hareketler.size();
        return n;
    });
    yaz("ofx::oku", ofx, [&] { return banka::ofx::oku(banka::kodlama::metne_cevir(ofx)).hareketler.size(); });
    // The sheet reader gets the raw bytes and the format name, with no conversion beforehand.
    yaz("tablo_oku (csv)", csv, [&] { return banka::tablo_oku(csv, "csv")->hareketler.size(); });
    yaz("tablo_oku (xlsx)", xlsx, [&] { return banka::tablo_oku(xlsx, "xlsx")->hareketler.size(); });

    // Rows of one cell at XFD: read by their cells, never widened to the last column.
    std::string genis = "<worksheet><sheetData>";
    std::size_t satir = 0;
    // Grows the sheet to 16 MiB. A row is 35 bytes, so this makes about 479,000 rows; widened to
    // the 16,384 columns that XFD implies, they would be over 7 billion cells.
    for (; genis.size() < 16u * 1024 * 1024; ++satir) genis += "<row><c r=\"XFD1\"><v>1</v></c></row>";
    const std::string genis_zip = banka::test::zip_yap({{"xl/worksheets/sheet1.xml", genis + "</sheetData></worksheet>"}});
    const auto bas = std::chrono::steady_clock::now();
    const auto e = banka::tablo_oku(genis_zip, "xlsx");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
    rusage r{};
    // ru_maxrss is the highest resident size since the process started, in kilobytes on Linux. It
    // never falls, so the readers run above and the inputs main still holds count towards it.
    getrusage(RUSAGE_SELF, &r);
    // The row count is the number generated, printed only if the reader returned a result; 0 means
    // it refused the sheet. The size is that of the sheet's XML before zipping.
    std::printf("%-26s %9.1f MB %8zu satır   %8.3f s   en yüksek bellek %ld MB\n", "tablo_oku (XFD satırları)",
                genis.size() / 1e6, e ? satir : 0, s, r.ru_maxrss / 1024);
}
