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

// One token of the lower-cased statement.
struct Belirtec {
    enum class Tur : std::uint8_t { Kelime, Ad, Metin, Isaret };
    Tur tur;
    std::string_view metin;  // the word or the sign; "'" for a literal, "[" for a quoted name
    int derinlik;            // the parenthesis depth it stands at
    bool ad_parcasi;         // a word after a "." that joins the parts of a name
};

// A word that can be the part of a name before a "." (a number such as "1." or "$." cannot:
// its dot belongs to the number, and what follows may start a statement).
bool ad_kelimesi(const Belirtec& b) {
    if (b.tur == Belirtec::Tur::Ad) return true;
    if (b.tur != Belirtec::Tur::Kelime) return false;
    const auto c = static_cast<unsigned char>(b.metin.front());
    return (c >= 'a' && c <= 'z') || c == '_' || c == '@' || c == '#' || c >= 0x80;
}

// Walks the tokens of the lower-cased statement (literals and quoted names skipped, a comment
// refused as a write) and hands each to `denetci`, which gives a refusal text or empty; the
// first refusal, or empty when every token passes.
template <class Denetci>
std::string tara(std::string_view k, Denetci&& denetci) {
    int derinlik = 0;
    std::optional<Belirtec> onceki;
    bool ad_noktasi = false;  // the last token is a "." between the parts of a name
    auto ver = [&](Belirtec b) {
        if (b.tur == Belirtec::Tur::Isaret && b.metin == ".")
            ad_noktasi = onceki && (ad_kelimesi(*onceki) || (onceki->metin == "." && ad_noktasi));
        else
            ad_noktasi = false;
        onceki = b;
        return denetci(b);
    };
    for (std::size_t i = 0; i < k.size();) {
        const unsigned char c = static_cast<unsigned char>(k[i]);
        std::string ret;
        if (bosluk(c)) {
            ++i;
            continue;
        }
        if (c == '\'') {
            i = tirnak_atla(k, i, '\'');
            ret = ver({Belirtec::Tur::Metin, "'", derinlik, false});
        } else if (c == '[' || c == '"') {
            i = tirnak_atla(k, i, c == '[' ? ']' : '"');
            ret = ver({Belirtec::Tur::Ad, "[", derinlik, false});
        } else if ((c == '-' && i + 1 < k.size() && k[i + 1] == '-') ||
                   (c == '/' && i + 1 < k.size() && k[i + 1] == '*')) {
            return std::string(kYazma);
        } else if (ad_karakteri(c)) {
            std::size_t j = i;
            while (j < k.size() && ad_karakteri(static_cast<unsigned char>(k[j]))) ++j;
            const bool parca = ad_noktasi;
            ret = ver({Belirtec::Tur::Kelime, k.substr(i, j - i), derinlik, parca});
            i = j;
        } else {
            if (c == '(') ++derinlik;
            if (c == ')' && derinlik > 0) --derinlik;
            ret = ver({Belirtec::Tur::Isaret, k.substr(i, 1), derinlik, false});
            ++i;
        }
        if (!ret.empty()) return ret;
    }
    return {};
}

// The token pass over the lower-cased statement: INTO, a second statement at depth 0.
std::string belirtecleri_denetle(std::string_view k) {
    bool ilk = true;
    bool ana_sorgu = false;  // the SELECT that the statement runs has been seen
    std::string_view onceki, onceki2;
    return tara(k, [&](const Belirtec& b) -> std::string {
        const bool kelime = b.tur == Belirtec::Tur::Kelime;
        const std::string_view w = b.metin;
        if (kelime && w == "into") return std::string(kYazma);
        if (kelime && !ilk && b.derinlik == 0) {
            if (w == "select") {
                if (!ana_sorgu)
                    ana_sorgu = true;  // the main query after a CTE list
                else if (!(birlesim(onceki) || (onceki == "all" && birlesim(onceki2))))
                    return std::string(kCoklu);
            } else if (w == "with") {
                // Only a table hint, WITH (…), may follow the leading word.
                const std::size_t n = k.find_first_not_of(" \t\n\r\f\v", static_cast<std::size_t>(w.data() - k.data()) + w.size());
                if (n == std::string_view::npos || k[n] != '(') return std::string(kCoklu);
            } else if (!b.ad_parcasi && icinde(kIfadeKelimeleri, w)) {
                return std::string(kCoklu);
            }
        }
        if (kelime && ilk) ana_sorgu = (w == "select");
        ilk = false;
        onceki2 = onceki;
        onceki = w;
        return {};
    });
}

std::string okuma_disi(std::string_view kelime) {
    return fmt::format("salt okuma dışı ifade reddedildi: {}", kelime);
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
std::string okuma_disini_denetle(std::string_view k) {
    std::vector<int> acik_case;  // open CASE expressions by depth
    int sira = 0;                // how much of "next value for" the last tokens spell
    return tara(k, [&](const Belirtec& b) -> std::string {
        const auto d = static_cast<std::size_t>(b.derinlik);
        acik_case.resize(d + 1, 0);  // a new depth opens none; a closed parenthesis ends what it held
        if (b.tur != Belirtec::Tur::Kelime) {
            sira = 0;
            return {};
        }
        const std::string_view w = b.metin;
        if (uyumlu_bicimi_farkli(w) || icinde(kKilitIpuclari, w)) return okuma_disi(w);
        sira = w == "next" ? 1 : (sira == 1 && w == "value") ? 2 : (sira == 2 && w == "for") ? 3 : 0;
        if (sira == 3) return okuma_disi("next value for");
        if (b.ad_parcasi) return {};
        if (w == "case") {
            ++acik_case[d];
        } else if (w == "end" && acik_case[d] > 0) {
            --acik_case[d];
        } else if (b.derinlik == 0 && icinde(kOkumaDisiIfadeler, w)) {
            return okuma_disi(w);
        }
        return {};
    });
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

    if (auto ret = belirtecleri_denetle(kucuk); !ret.empty()) return hata(std::move(ret));
    if (auto ret = okuma_disini_denetle(kucuk); !ret.empty()) return hata(std::move(ret));
    return temiz;
}

}  // namespace tolva::zirve
