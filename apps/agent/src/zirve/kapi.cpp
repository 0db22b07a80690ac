#include "zirve/kapi.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve {
namespace {

constexpr std::string_view kCoklu = "noktalı virgülle ayrılmış çoklu ifade reddedildi";
constexpr std::string_view kYalniz = "yalnız select/with sorguları çalıştırılabilir";
constexpr std::string_view kYazma = "yazma/yonetim ifadesi içeren sorgu reddedildi";
constexpr std::string_view kSelectYok = "sorguda select bulunmuyor";

// The substring list, in its order; the last four are the server's remote and file readers
// that the list misses.
constexpr std::array<std::string_view, 27> kYasakKelimeler = {
    "insert",     "update",   "delete",  "drop",     "alter",   "truncate",     "merge",
    "exec",       "create",   " into ",  "into\n",   "shutdown", "backup",      "restore",
    "grant",      "revoke",   "dbcc",    "openrowset", "openquery", "bulk",     "xp_",
    "sp_configure", "waitfor", "opendatasource", "fn_get_audit_file",
    "fn_xe_file_target_read_file", "fn_trace_gettable"};

// Words that start a statement of their own (all reserved in T-SQL, so never a bare name).
constexpr std::array<std::string_view, 40> kIfadeKelimeleri = {
    "insert",   "update",   "delete",    "merge",      "exec",       "execute",   "create",
    "alter",    "drop",     "truncate",  "grant",      "revoke",     "deny",      "declare",
    "set",      "use",      "begin",     "commit",     "rollback",   "save",      "if",
    "while",    "waitfor",  "print",     "raiserror",  "return",     "goto",      "backup",
    "restore",  "dbcc",     "kill",      "shutdown",   "bulk",       "open",      "fetch",
    "close",    "deallocate", "reconfigure", "checkpoint", "revert"};

bool ad_karakteri(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '#' || c == '$' || c >= 0x80;
}

bool bosluk(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

template <std::size_t N>
bool icinde(const std::array<std::string_view, N>& liste, std::string_view w) {
    for (auto k : liste)
        if (k == w) return true;
    return false;
}

bool birlesim(std::string_view w) { return w == "union" || w == "except" || w == "intersect"; }

// Further words that start a statement of their own; `end` only where it closes no CASE.
constexpr std::array<std::string_view, 14> kOkumaDisiIfadeler = {
    "writetext", "updatetext", "setuser", "lineno", "throw", "go",     "send",
    "receive",   "move",       "get",     "enable", "disable", "add", "end"};

// Locking hints and isolation levels: a read that holds Zirve's tables until the time-out.
constexpr std::array<std::string_view, 9> kKilitIpuclari = {
    "tablock", "tablockx", "xlock", "updlock", "holdlock", "paglock", "serializable", "repeatableread",
    "readcommittedlock"};

// Skips a quoted run that starts at `i` (the opening character) and ends with `kapanis`, a
// doubled closing character standing for itself; gives the index after it (or the end).
std::size_t tirnak_atla(std::string_view k, std::size_t i, char kapanis) {
    for (std::size_t j = i + 1; j < k.size(); ++j) {
        if (k[j] != kapanis) continue;
        if (j + 1 < k.size() && k[j + 1] == kapanis) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return k.size();
}

std::string okuma_disi(std::string_view kelime) {
    return fmt::format("salt okuma dışı ifade reddedildi: {}", kelime);
}

// One token of the lower-cased statement.
struct Belirtec {
    enum class Tur : std::uint8_t { Kelime, Sayi, Ad, Metin, Isaret };
    Tur tur;
    std::string_view metin;  // the word, number or sign; "'" for a literal, "[" for a quoted name
    int derinlik;            // the parenthesis depth it stands at
    bool ad_parcasi;         // a word after a "." that joins the parts of a name
};

// A token that can be the part of a name before a "." (a number such as "1." or "$." cannot:
// its dot belongs to the number, and what follows may start a statement).
bool ad_kelimesi(const Belirtec& b) { return b.tur == Belirtec::Tur::Ad || b.tur == Belirtec::Tur::Kelime; }

bool rakam(char c) { return c >= '0' && c <= '9'; }
bool onaltilik(char c) { return rakam(c) || (c >= 'a' && c <= 'f'); }

// The byte length of a currency symbol other than "$" (general category Sc: "€", "£", "¥" ...)
// at `i` that a digit follows, else 0: the server takes it before a money constant as it takes
// "$", while the name rule would count its bytes as letters.
std::size_t para_simgesi(std::string_view k, std::size_t i) {
    if (static_cast<unsigned char>(k[i]) < 0x80) return 0;
    std::size_t j = i;
    if (!unicode::para_simgesi_mu(unicode::sonraki(k, j)) || j >= k.size() || !rakam(k[j])) return 0;
    return j - i;
}

// Whether a number starts at `i`: a digit, "." and a digit, "$" (money), or another currency
// symbol and a digit.
bool sayi_basi(std::string_view k, std::size_t i) {
    return rakam(k[i]) || k[i] == '$' || (k[i] == '.' && i + 1 < k.size() && rakam(k[i + 1])) ||
           para_simgesi(k, i) > 0;
}

// The end of the number that starts at `i`: "0x" and hex digits, money (a currency symbol,
// digits, one dot, digits), or digits with one dot and an exponent e[+/-]digits.
std::size_t sayi_sonu(std::string_view k, std::size_t i) {
    std::size_t j = i;
    const auto rakamlar = [&] {
        while (j < k.size() && rakam(k[j])) ++j;
    };
    if (k[j] == '0' && j + 1 < k.size() && k[j + 1] == 'x') {
        j += 2;
        while (j < k.size() && onaltilik(k[j])) ++j;
        return j;
    }
    const std::size_t simge = k[j] == '$' ? 1 : para_simgesi(k, j);
    const bool para = simge > 0;
    j += simge;
    rakamlar();
    if (j < k.size() && k[j] == '.') {
        ++j;
        rakamlar();
    }
    if (para || j >= k.size() || k[j] != 'e') return j;
    std::size_t u = j + 1;
    if (u < k.size() && (k[u] == '+' || k[u] == '-')) ++u;
    if (u >= k.size() || !rakam(k[u])) return j;
    j = u;
    rakamlar();
    return j;
}

// Characters the compatibility form keeps that the server may still read as a separator:
// LINE SEPARATOR, NEXT LINE, OGHAM SPACE MARK, ZERO WIDTH SPACE, ZERO WIDTH NO-BREAK SPACE.
bool ayirici_var(std::string_view metin) {
    for (std::string_view a : {"\u2028", "\u0085", "\u1680", "\u200b", "\ufeff"})
        if (metin.find(a) != std::string_view::npos) return true;
    return false;
}

// The tokens of the lower-cased statement, literals and quoted names skipped. Refused here: a
// comment (as a write), a separator character outside a literal, and a token that starts like
// a number but is not wholly one ("1kill" is the number 1 and KILL to the server, "€1kill" the
// money €1 and KILL).
Sonuc<std::vector<Belirtec>, std::string> belirtecle(std::string_view k) {
    std::vector<Belirtec> liste;
    int derinlik = 0;
    bool ad_noktasi = false;  // the last token is a "." between the parts of a name
    auto ver = [&](Belirtec b) {
        if (b.tur == Belirtec::Tur::Isaret && b.metin == ".")
            ad_noktasi = !liste.empty() && (ad_kelimesi(liste.back()) || (liste.back().metin == "." && ad_noktasi));
        else
            ad_noktasi = false;
        liste.push_back(b);
    };
    for (std::size_t i = 0; i < k.size();) {
        const unsigned char c = static_cast<unsigned char>(k[i]);
        if (bosluk(c)) {
            ++i;
            continue;
        }
        if (c == '\'') {
            i = tirnak_atla(k, i, '\'');
            ver({Belirtec::Tur::Metin, "'", derinlik, false});
        } else if (c == '[' || c == '"') {
            const std::size_t son = tirnak_atla(k, i, c == '[' ? ']' : '"');
            if (ayirici_var(k.substr(i, son - i))) return hata(okuma_disi(k.substr(i, son - i)));
            i = son;
            ver({Belirtec::Tur::Ad, "[", derinlik, false});
        } else if ((c == '-' && i + 1 < k.size() && k[i + 1] == '-') ||
                   (c == '/' && i + 1 < k.size() && k[i + 1] == '*')) {
            return hata(std::string(kYazma));
        } else if (sayi_basi(k, i)) {
            std::size_t j = sayi_sonu(k, i);
            if (j < k.size() && ad_karakteri(static_cast<unsigned char>(k[j]))) {
                while (j < k.size() && (ad_karakteri(static_cast<unsigned char>(k[j])) || k[j] == '.')) ++j;
                return hata(okuma_disi(k.substr(i, j - i)));
            }
            ver({Belirtec::Tur::Sayi, k.substr(i, j - i), derinlik, false});
            i = j;
        } else if (ad_karakteri(c)) {
            // A money constant ends the name before it ("a€1kill" is a, €1, then KILL).
            std::size_t j = i;
            while (j < k.size() && ad_karakteri(static_cast<unsigned char>(k[j])) && para_simgesi(k, j) == 0) ++j;
            const std::string_view w = k.substr(i, j - i);
            if (ayirici_var(w)) return hata(okuma_disi(w));
            const bool parca = ad_noktasi;
            ver({Belirtec::Tur::Kelime, w, derinlik, parca});
            i = j;
        } else {
            if (c == '(') ++derinlik;
            if (c == ')' && derinlik > 0) --derinlik;
            ver({Belirtec::Tur::Isaret, k.substr(i, 1), derinlik, false});
            ++i;
        }
    }
    return liste;
}

// The word at `i` when it stands there at depth 0, else empty.
std::string_view kelime0(const std::vector<Belirtec>& t, std::size_t i) {
    if (i >= t.size() || t[i].tur != Belirtec::Tur::Kelime || t[i].derinlik != 0 || t[i].ad_parcasi) return {};
    return t[i].metin;
}

// FETCH of "OFFSET n ROWS FETCH NEXT|FIRST m ROWS ONLY": after the ROWS of an OFFSET, followed
// by NEXT or FIRST, a count (number, variable or parenthesised expression) and ROW[S] ONLY.
bool offset_fetch_mi(const std::vector<Belirtec>& t, std::size_t i, bool offset_var) {
    const auto satir = [](std::string_view w) { return w == "row" || w == "rows"; };
    if (!offset_var || i == 0 || !satir(kelime0(t, i - 1))) return false;
    if (kelime0(t, i + 1) != "next" && kelime0(t, i + 1) != "first") return false;
    for (std::size_t j = i + 2; j < t.size(); ++j) {
        if (t[j].derinlik > 0 || t[j].tur == Belirtec::Tur::Sayi || t[j].metin == "(" || t[j].metin == ")") continue;
        if (t[j].tur == Belirtec::Tur::Kelime && t[j].metin.front() == '@') continue;
        return j > i + 2 && satir(kelime0(t, j)) && kelime0(t, j + 1) == "only";
    }
    return false;
}

// The token pass: INTO anywhere, and a statement word at depth 0 after the leading one (a
// SELECT after UNION, EXCEPT or INTERSECT [ALL], the main query after a CTE list, WITH of a
// table hint, of TOP … WITH TIES and of GROUP BY … WITH ROLLUP|CUBE, and the FETCH of
// OFFSET … FETCH pass).
std::string belirtecleri_denetle(const std::vector<Belirtec>& t) {
    bool ana_sorgu = false;  // the SELECT that the statement runs has been seen
    // Seen at depth 0 since the last SELECT there: TOP, GROUP BY, OFFSET.
    bool top = false, grup = false, offset = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Belirtec& b = t[i];
        const bool kelime = b.tur == Belirtec::Tur::Kelime;
        const std::string_view w = b.metin;
        if (kelime && w == "into") return std::string(kYazma);
        if (!kelime || b.derinlik != 0 || b.ad_parcasi) continue;
        if (i == 0) {
            ana_sorgu = w == "select";
            continue;
        }
        if (w == "select") {
            const std::string_view onceki = kelime0(t, i - 1);
            if (!ana_sorgu)
                ana_sorgu = true;  // the main query after a CTE list
            else if (!(birlesim(onceki) || (onceki == "all" && i >= 2 && birlesim(kelime0(t, i - 2)))))
                return okuma_disi(w);
            top = grup = offset = false;
        } else if (w == "with") {
            const bool ipucu = i + 1 < t.size() && t[i + 1].metin == "(";
            const bool esitler = top && kelime0(t, i + 1) == "ties";
            const bool toplam = grup && (kelime0(t, i + 1) == "rollup" || kelime0(t, i + 1) == "cube");
            if (!ipucu && !esitler && !toplam) return okuma_disi(w);
        } else if (w == "fetch") {
            if (!offset_fetch_mi(t, i, offset)) return okuma_disi(w);
        } else if (icinde(kIfadeKelimeleri, w)) {
            return okuma_disi(w);
        }
        top = top || w == "top";
        grup = grup || (w == "by" && kelime0(t, i - 1) == "group");
        offset = offset || w == "offset";
    }
    return {};
}

// Whether the word's compatibility form differs from its NFC form (full-width letters,
// ligatures, a no-break space); a normaliser failure counts as a difference.
bool uyumlu_bicimi_farkli(std::string_view w) {
    if (std::all_of(w.begin(), w.end(), [](unsigned char c) { return c < 0x80; })) return false;
    try {
        return unicode::nfkc(w) != unicode::nfc(w);
    } catch (const std::exception&) {
        return true;
    }
}

// The pass after it: the further statement words at depth 0 (an END that closes a CASE is
// part of it), locking hints and NEXT VALUE FOR at any depth, and compatibility forms
// (full-width letters and the like) outside literals and quoted names.
std::string okuma_disini_denetle(const std::vector<Belirtec>& t) {
    std::vector<int> acik_case;  // open CASE expressions by depth
    int sira = 0;                // how much of "next value for" the last tokens spell
    for (const Belirtec& b : t) {
        const auto d = static_cast<std::size_t>(b.derinlik);
        acik_case.resize(d + 1, 0);  // a new depth opens none; a closed parenthesis ends what it held
        if (b.tur != Belirtec::Tur::Kelime) {
            sira = 0;
            continue;
        }
        const std::string_view w = b.metin;
        if (uyumlu_bicimi_farkli(w) || icinde(kKilitIpuclari, w)) return okuma_disi(w);
        sira = w == "next" ? 1 : (sira == 1 && w == "value") ? 2 : (sira == 2 && w == "for") ? 3 : 0;
        if (sira == 3) return okuma_disi("next value for");
        if (b.ad_parcasi) continue;
        if (w == "case") {
            ++acik_case[d];
        } else if (w == "end" && acik_case[d] > 0) {
            --acik_case[d];
        } else if (b.derinlik == 0 && icinde(kOkumaDisiIfadeler, w)) {
            return okuma_disi(w);
        }
    }
    return {};
}

}  // namespace

Sonuc<std::string, std::string> salt_okuma_kapisi(std::string_view sql) {
    std::string temiz = unicode::kirp(sql);
    while (!temiz.empty() && temiz.back() == ';') temiz.pop_back();
    temiz = unicode::kirp(temiz);
    if (temiz.find(';') != std::string::npos) return hata(std::string(kCoklu));

    const std::string kucuk = unicode::kucuk(temiz);
    if (!kucuk.starts_with("select") && !kucuk.starts_with("with")) return hata(std::string(kYalniz));

    const std::string sonda = " " + kucuk + " ";
    for (auto kelime : kYasakKelimeler)
        if (sonda.find(kelime) != std::string::npos) return hata(std::string(kYazma));
    if (kucuk.find("select") == std::string::npos) return hata(std::string(kSelectYok));

    auto belirtecler = belirtecle(kucuk);
    if (!belirtecler) return hata(std::move(belirtecler).hata());
    if (auto ret = belirtecleri_denetle(*belirtecler); !ret.empty()) return hata(std::move(ret));
    if (auto ret = okuma_disini_denetle(*belirtecler); !ret.empty()) return hata(std::move(ret));
    return temiz;
}

}  // namespace tolva::zirve
