#include "zirve/kapi.hpp"

#include <array>
#include <string_view>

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

// The token pass over the lower-cased statement; the refusal text, or empty when it passes.
std::string_view belirtecleri_denetle(std::string_view k) {
    int derinlik = 0;
    bool ilk = true;
    bool ana_sorgu = false;  // the SELECT that the statement runs has been seen
    std::string_view onceki, onceki2;
    auto belirtec = [&](std::string_view b) {
        onceki2 = onceki;
        onceki = b;
    };
    for (std::size_t i = 0; i < k.size();) {
        const unsigned char c = static_cast<unsigned char>(k[i]);
        if (bosluk(c)) {
            ++i;
            continue;
        }
        if (c == '\'') {
            i = tirnak_atla(k, i, '\'');
            belirtec("'");
            continue;
        }
        if (c == '[') {
            i = tirnak_atla(k, i, ']');
            belirtec("[");
            continue;
        }
        if (c == '"') {
            i = tirnak_atla(k, i, '"');
            belirtec("[");
            continue;
        }
        if ((c == '-' && i + 1 < k.size() && k[i + 1] == '-') ||
            (c == '/' && i + 1 < k.size() && k[i + 1] == '*'))
            return kYazma;
        if (ad_karakteri(c)) {
            std::size_t j = i;
            while (j < k.size() && ad_karakteri(static_cast<unsigned char>(k[j]))) ++j;
            const std::string_view w = k.substr(i, j - i);
            i = j;
            if (w == "into") return kYazma;
            if (ilk) {
                ana_sorgu = (w == "select");
            } else if (derinlik == 0) {
                if (w == "select") {
                    if (!ana_sorgu)
                        ana_sorgu = true;  // the main query after a CTE list
                    else if (!(birlesim(onceki) || (onceki == "all" && birlesim(onceki2))))
                        return kCoklu;
                } else if (w == "with") {
                    // Only a table hint, WITH (…), may follow the leading word.
                    std::size_t n = i;
                    while (n < k.size() && bosluk(static_cast<unsigned char>(k[n]))) ++n;
                    if (n >= k.size() || k[n] != '(') return kCoklu;
                } else if (icinde(kIfadeKelimeleri, w)) {
                    return kCoklu;
                }
            }
            ilk = false;
            belirtec(w);
            continue;
        }
        if (c == '(') ++derinlik;
        if (c == ')' && derinlik > 0) --derinlik;
        ilk = false;
        belirtec(k.substr(i, 1));
        ++i;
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

    if (auto ret = belirtecleri_denetle(kucuk); !ret.empty()) return hata(std::string(ret));
    return temiz;
}

}  // namespace tolva::zirve
