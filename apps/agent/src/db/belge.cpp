/*
 * Keeps documents and what hangs on them (identity keys, header amounts, items, planned lines,
 * findings, movements, supplier history) in SQLite, through a connection passed in by the caller.
 * A document enters by its content hash, gets an id and the first status, and the writers then
 * fill its rows. The row in belge_tutar is shared: each upsert touches its own columns only, and
 * belge_basligi_oku reads them back for the single-value readers. Functions returning a result
 * pass on the store's text; readers returning plain values give empty, partial or false ones on
 * failure. belge_fis_kayitlarini_sil and eski_hazirlari_denetle open their own transaction;
 * bulgulari_yaz and the history refreshes run several statements without opening one.
 */
#include "db/belge.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "db/belge_satirlari.hpp"
#include "db/firma.hpp"
#include "db/liste.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

namespace {

// A document's id: a version-4 UUID in its usual text whose first eight hex digits count up
// within the process, from a random start, the rest random. The ids of one scan then sort
// together, so each table and index keyed by document id takes a group's rows in a few pages,
// where fully random ids cost one page per document once the store outgrows a group.
std::string belge_kimligi_uret() {
    // The counter is set once, from the first UUID made in the process, so that id keeps its own
    // prefix. If it starts with 0000002a, the next one starts with 0000002b, whatever its own UUID
    // began with. Past ffffffff the counter wraps to 00000000, still eight digits.
    std::string id = ozet::uuid_v4();
    static std::atomic<std::uint32_t> sira{static_cast<std::uint32_t>(std::stoul(id.substr(0, 8), nullptr, 16))};
    // substr(8) starts at the first hyphen, so the version digit and the remaining random part
    // stay untouched. Relaxed order is enough: callers need distinct numbers, not an order with
    // other memory.
    return fmt::format("{:08x}", sira.fetch_add(1, std::memory_order_relaxed)) + id.substr(8);
}

// The candidate query of eslesen_belgeleri_hazirla looks for the tail "eşleşme yok" of this text.
// Rewording it here alone would leave such documents unfound.
constexpr std::string_view kEslesmeYok = "hesap planı boş ya da eşleşme yok";

// The summary of a document that became "Hazır" after a teaching: the phrase above becomes
// "kalemler eşleşti", the reason of a line on "999" goes, and the count " · {n}/{m} kalem
// eşleşti" before it is told again, with the lines whose item is still on "999" left out, so
// the two never disagree. Other summaries stay as they are.
std::string eslesmis_ozet(std::string ozet, std::int64_t bekleyen) {
    // With one item pending, "hesap planı boş ya da eşleşme yok · 3/5 kalem eşleşti" becomes
    // "kalemler eşleşti · 4/5 kalem eşleşti": the old 3 is thrown away and 5 - 1 put in its place.
    constexpr std::string_view kEslesti = "kalemler eşleşti";
    const std::string belirsiz = fmt::format(" · {}", kKalemHesabiBelirsiz);
    bool belirsizdi = false;
    // The search goes on from the same position, since erasing moves the following text there and
    // a second reason may follow at once.
    for (auto i = ozet.find(belirsiz); i != std::string::npos; i = ozet.find(belirsiz, i)) {
        ozet.erase(i, belirsiz.size());
        belirsizdi = true;
    }
    // Neither mark was in the text, so the summary tells something else and its count is left
    // alone too.
    if (!belirsizdi && ozet.find(kEslesmeYok) == std::string::npos) return ozet;
    // The search resumes behind the inserted words, which do not contain the phrase, so the loop
    // ends.
    for (auto i = ozet.find(kEslesmeYok); i != std::string::npos; i = ozet.find(kEslesmeYok, i + kEslesti.size()))
        ozet.replace(i, kEslesmeYok.size(), kEslesti);
    // The leading space matters: it keeps the digits directly before the match, and "kalemler
    // eşleşti" put in above does not match it.
    constexpr std::string_view kSayi = " kalem eşleşti";
    for (auto son = ozet.find(kSayi); son != std::string::npos; son = ozet.find(kSayi, son + kSayi.size())) {
        // "{n}/{m}" just before it
        std::size_t m_bas = son;
        while (m_bas > 0 && ozet[m_bas - 1] >= '0' && ozet[m_bas - 1] <= '9') --m_bas;
        // No digits, or digits without a slash before them, are no "{n}/{m}"; the loop goes on to
        // the next occurrence.
        if (m_bas == son || m_bas == 0 || ozet[m_bas - 1] != '/') continue;
        std::size_t n_bas = m_bas - 1;
        while (n_bas > 0 && ozet[n_bas - 1] >= '0' && ozet[n_bas - 1] <= '9') --n_bas;
        // A slash with no digit before it, as in "/5 kalem eşleşti", is left as it stands.
        if (n_bas == m_bas - 1) continue;
        std::int64_t satir = 0;
        auto [p, e] = std::from_chars(ozet.data() + m_bas, ozet.data() + son, satir);
        // A total too large for 64 bits fails to parse and stays as written.
        if (e != std::errc{} || p != ozet.data() + son) continue;
        // The pending number counts item rows while the total comes from the text, so the
        // difference is held at zero: 2 in the text and 3 pending give "0/2", not "-1/2".
        const std::string yeni = fmt::format("{}/{}", std::max<std::int64_t>(0, satir - bekleyen), satir);
        ozet.replace(n_bas, son - n_bas, yeni);
        // The new count may be shorter or longer than the old one, as when "10/12" becomes "9/12".
        // The position is set to where the matched words now begin, so that the loop's step passes
        // exactly over them.
        son = n_bas + yeni.size();
    }
    return ozet;
}

using SecimliId = std::optional<std::string>;

// Keys this short carry no identity ("E:" with one character and the like).
constexpr std::size_t kEnKisaAnahtar = 3;

// Both the lookup and the registration go through this, so keys differing only in letter case or
// outer blanks are one key. The stored keys are in this form.
std::string anahtar_normalle(std::string_view anahtar) { return unicode::buyuk(unicode::kirp(anahtar)); }

// A path ending in a slash has an empty file name; that and a name which is not valid UTF-8 give
// the fixed name "belge", so the column and the log line get readable text.
std::string dosya_adi(const std::filesystem::path& yol) {
    const std::string ad = yol.filename().string();
    if (ad.empty() || !unicode::gecerli_utf8(ad)) return "belge";
    return ad;
}

// The holder of a normalised store-wide key: none when absent; the store's text when the
// lookup fails.
Sonuc<SecimliId, std::string> anahtar_sahibi(Baglanti& b, const std::string& anahtar) {
    // An empty kapsam marks a store-wide key. Keys of firm scope carry their document's id there,
    // so this lookup passes them over.
    auto k = b.hazirla("select belge_id from belge_anahtar where anahtar = ?1 and kapsam = ''");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, anahtar);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (!*satir) return SecimliId{};
    return SecimliId{k->metin(0)};
}

// Holders of a firm's key other than ?2 whose document's firm matches ?2's (equal, or either
// empty; a holder whose document is gone counts as without a firm), the earliest first.
constexpr const char* kFirmaSahipleri = R"sql(
select k.belge_id from belge_anahtar k cross join e left join belge d on d.id = k.belge_id
where k.anahtar = ?1 and k.belge_id <> ?2
  and (coalesce(d.firma, '') = '' or e.firma = '' or d.firma = e.firma)
)sql";

// Puts `bas` between the one-row table e, holding the firm of ?2 ('' when that document is
// missing), and the holder query. A `bas` that opens a parenthesis leaves the closing one to the
// caller, as firma_anahtari_kaydet does.
std::string firma_sahipleri_sql(const char* bas) {
    return fmt::format("with e(firma) as (select coalesce((select firma from belge where id = ?2), '')) {}{}", bas,
                       kFirmaSahipleri);
}

Sonuc<SecimliId, std::string> firma_anahtari_sahibi(Baglanti& b, const std::string& anahtar, std::string_view belge_id) {
    // The registration time decides who came first, and rowid settles keys registered at the same
    // time.
    auto k = b.hazirla(firma_sahipleri_sql("") + " order by k.olusturma, k.rowid limit 1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, anahtar).bagla(2, belge_id);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (!*satir) return SecimliId{};
    return SecimliId{k->metin(0)};
}

// Registers a firm's key unless a matching holder exists, in one statement, so that two
// connections cannot both take it.
Sonuc<SecimliId, std::string> firma_anahtari_kaydet(Baglanti& b, const std::string& anahtar,
                                                    std::string_view belge_id) {
    // The document's id goes into kapsam, so one key can have several holders whose firms differ.
    // Documents of firms A and B may both register the same number, while a second document of A
    // gets the first one's id back. The document's own row does not count in "not exists"; the "or
    // ignore" lets it register again without an error.
    auto k = b.hazirla(firma_sahipleri_sql("insert or ignore into belge_anahtar (anahtar, kapsam, belge_id, olusturma) "
                                           "select ?1, ?2, ?2, ?3 where not exists (") +
                       ")");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, anahtar).bagla(2, belge_id).bagla(3, zaman::simdi_rfc3339());
    if (auto s = k->calistir(); !s) return hata(std::move(s).hata());
    // Zero changed rows means that the insert was held back. The count belongs to the last
    // statement, so it is read before any other one runs.
    if (b.degisen_satir() > 0) return SecimliId{};
    // Held already, by this document or by a matching one.
    auto sahip = firma_anahtari_sahibi(b, anahtar, belge_id);
    if (!sahip) return SecimliId{};
    return sahip;
}

// A document that meets its own key is no duplicate of itself, so its own id is turned into none.
SecimliId baskasininsa(const SecimliId& sahip, std::string_view belge_id) {
    if (sahip && *sahip != belge_id) return sahip;
    return std::nullopt;
}

// Prepares a reader of one document's rows; none when it cannot be prepared.
std::optional<Komut> belge_okuyucu(Baglanti& b, const char* sql, std::string_view belge_id) {
    // Binds ?1 alone, so the statement may have no other parameter. The store's error text is lost
    // here, which suits the readers that answer a failure with an empty value.
    auto k = b.hazirla(sql);
    if (!k) return std::nullopt;
    k->bagla(1, belge_id);
    return std::move(k).deger();
}

}  // namespace

// ---- Registration and identity ----------------------------------------------------------------

Sonuc<std::string, std::string> dosya_sha256(const std::filesystem::path& yol) {
    // Opened without blocking and checked on the descriptor: a pipe or device in a scanned
    // folder must never stall the caller.
    const int fd = ::open(yol.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return hata(std::error_code(errno, std::generic_category()).message());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return hata(std::string("düzenli dosya değil"));
    }
    // From here the stream owns the descriptor and closes it on each return. When fdopen fails
    // nothing has taken it over, so it is closed by hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> dosya(::fdopen(fd, "rb"), &std::fclose);
    if (!dosya) {
        ::close(fd);
        return hata(std::error_code(errno, std::generic_category()).message());
    }
    ozet::Sha256 ozet;
    char tampon[1 << 16];
    for (;;) {
        const std::size_t okunan = std::fread(tampon, 1, sizeof tampon, dosya.get());
        if (okunan > 0) ozet.ekle(std::string_view(tampon, okunan));
        // A short read is either the end or an error, and ferror tells which. A file of exactly
        // 65536 bytes fills the buffer once and ends on a second read of 0 bytes; an empty file
        // gives the hash of no bytes.
        if (okunan < sizeof tampon) {
            // EIO steps in when errno is 0, so that the message does not speak of success.
            if (std::ferror(dosya.get())) return hata(std::error_code(errno ? errno : EIO, std::generic_category()).message());
            break;
        }
    }
    return ozet.onaltilik();
}

Sonuc<SecimliId, std::string> belge_dosyasi_ekle(Baglanti& b, const std::filesystem::path& yol, std::string_view tur) {
    // The file is read before the store is touched, so an unreadable file adds no row.
    auto ozet = dosya_sha256(yol);
    if (!ozet) return hata(std::move(ozet).hata());
    return belge_ekle(b, yol, tur, *ozet);
}

// Gives the new document's id, or none when the content is there already under any name or path,
// since only the hash is compared. The caller is trusted to pass the hash of this very file; it is
// not computed again.
Sonuc<SecimliId, std::string> belge_ekle(Baglanti& b, const std::filesystem::path& yol, std::string_view tur,
                                         std::string_view ozet_hash, std::string_view firma) {
    // A lookup that fails counts as not found: the unique hash column still refuses a copy.
    if (auto var = b.hazirla("select 1 from belge where ozet_hash = ?1")) {
        var->bagla(1, ozet_hash);
        if (auto satir = var->adim(); satir && *satir) return SecimliId{};
    }

    const std::string id = belge_kimligi_uret();
    const std::string ad = dosya_adi(yol);
    // The summary starts empty and the firm is ?8 in fifth place: the numbers, not the positions,
    // tie the values to the bindings below.
    auto k = b.hazirla(
        "insert into belge (id, dosya, dosya_adi, tur, firma, ozet, durum, ozet_hash, olusturma) "
        "values (?1, ?2, ?3, ?4, ?8, '', ?5, ?6, ?7)");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, id)
        .bagla(2, unicode::gecerli_metin(yol.string()))
        .bagla(3, ad)
        .bagla(4, tur)
        .bagla(5, durum_adi(BelgeDurumu::Yuklendi))
        .bagla(6, ozet_hash)
        .bagla(7, zaman::simdi_rfc3339())
        .bagla(8, firma_kodu_duzelt(firma));
    // If another connection stored the same content after the lookup, the unique hash makes this
    // insert fail, and the caller gets the store's error, not none.
    if (auto s = k->calistir(); !s) return hata(std::move(s).hata());
    // The log line comes after the insert and its outcome is not looked at, so it does not decide
    // whether the document counts as taken.
    gunluk_ekle(b, "belge", fmt::format("{} alındı", ad));
    return SecimliId{id};
}

// Looks only, and registers nothing: gives the id of another document holding the key. None means
// free, held by this document, or too short to identify anything.
Sonuc<SecimliId, std::string> belge_anahtari_bul(Baglanti& b, std::string_view anahtar, std::string_view belge_id,
                                                 AnahtarKapsami kapsam) {
    const std::string normal = anahtar_normalle(anahtar);
    // The length is in bytes after trimming. "E:1" has 3 and is ignored, "E:12" has 4 and is
    // looked up, and "E:Ş" also has 4, since its last letter takes two bytes.
    if (normal.size() <= kEnKisaAnahtar) return SecimliId{};
    // The firm query leaves out this document by itself; the store-wide lookup below does not, so
    // its answer goes through baskasininsa.
    if (kapsam == AnahtarKapsami::Firma) return firma_anahtari_sahibi(b, normal, belge_id);
    auto sahip = anahtar_sahibi(b, normal);
    if (!sahip) return hata(std::move(sahip).hata());
    return baskasininsa(*sahip, belge_id);
}

// Takes the key for the document unless another one holds it. None means that the document may go
// on as the holder, or that the key was too short to register; an id names the document it
// duplicates.
Sonuc<SecimliId, std::string> belge_anahtari_kaydet(Baglanti& b, std::string_view anahtar,
                                                    std::string_view belge_id, AnahtarKapsami kapsam) {
    const std::string normal = anahtar_normalle(anahtar);
    if (normal.size() <= kEnKisaAnahtar) return SecimliId{};
    if (kapsam == AnahtarKapsami::Firma) return firma_anahtari_kaydet(b, normal, belge_id);
    // A lookup that fails falls through to the insert, which leaves an existing holder in place
    // and reports the store's trouble if it lasts.
    if (auto sahip = anahtar_sahibi(b, normal); sahip && *sahip) return baskasininsa(*sahip, belge_id);

    // kapsam is left to its column default; the lookups of store-wide keys expect that to be ''.
    auto k = b.hazirla("insert or ignore into belge_anahtar (anahtar, belge_id, olusturma) values (?1, ?2, ?3)");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, normal).bagla(2, belge_id).bagla(3, zaman::simdi_rfc3339());
    if (auto s = k->calistir(); !s) return hata(std::move(s).hata());
    if (b.degisen_satir() > 0) return SecimliId{};
    // Another connection registered the key between the lookup and the insert: that document
    // holds it, and this one is its duplicate.
    auto sahip = anahtar_sahibi(b, normal);
    if (!sahip) return SecimliId{};
    return baskasininsa(*sahip, belge_id);
}

DbSonuc belge_anahtarlarini_sil(Baglanti& b, std::string_view belge_id, std::string_view onek) {
    // The prefix is compared as plain text, so "%" and "_" have no special meaning as they would
    // with "like". It is not normalised here: "e:" does not match keys stored as "E:...". An empty
    // prefix matches each key of the document.
    auto k = b.hazirla("delete from belge_anahtar where belge_id = ?1 and substr(anahtar, 1, length(?2)) = ?2");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, onek);
    return k->calistir();
}

Sonuc<std::vector<std::string>, std::string> belge_anahtarlari(Baglanti& b, std::string_view belge_id) {
    auto k = b.hazirla("select anahtar from belge_anahtar where belge_id = ?1 order by anahtar");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    std::vector<std::string> h;
    // A failed step gives the error and drops the keys read so far, so a partial list is not taken
    // for the whole.
    for (;;) {
        auto satir = k->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) return h;
        h.push_back(k->metin(0));
    }
}

// ---- The document row -------------------------------------------------------------------------

Sonuc<std::string, std::string> belge_firmasi(Baglanti& b, std::string_view belge_id) {
    auto k = b.hazirla("select firma from belge where id = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    // A missing document is an error, while one without a firm gives an empty text; callers can
    // tell the two apart.
    if (!*satir) return hata(std::string("belge yok"));
    return k->metin(0);
}

DbSonuc belge_firmasi_yaz(Baglanti& b, std::string_view belge_id, std::string_view firma) {
    // An unknown id changes no row and still counts as success. The same holds for the other plain
    // updates here.
    auto k = b.hazirla("update belge set firma = ?2 where id = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, firma_kodu_duzelt(firma));
    return k->calistir();
}

DbSonuc belge_durumu_yaz(Baglanti& b, std::string_view belge_id, BelgeDurumu durum, std::string_view ozet) {
    // Replaces the summary as a whole; ozete_ekle is the one that keeps it and adds to it.
    auto k = b.hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, durum_adi(durum)).bagla(3, ozet);
    return k->calistir();
}

DbSonuc ozete_ekle(Baglanti& b, std::string_view belge_id, std::string_view neden) {
    // The reason is added only when the summary does not contain it yet, so repeated checks do not
    // make the text grow: "A · B" with the reason "B" stays "A · B". It is searched as a
    // substring, so a reason that is part of a longer one counts as present.
    auto k = b.hazirla("update belge set ozet = ozet || ' · ' || ?2 where id = ?1 and instr(ozet, ?2) = 0");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, neden);
    return k->calistir();
}

// Moves documents that waited for an account match to Hazir and gives their number. A candidate
// needs at least one item off "999" and no blocking finding; items still on "999" do not hold it
// back by themselves, `engel` decides about those. No transaction is opened here: unless the
// caller has one, documents updated before a failure stay updated.
Sonuc<std::int64_t, std::string> eslesen_belgeleri_hazirla(Baglanti& b, const HazirEngeli& engel) {
    struct Aday {
        std::string id;
        std::string ozet;
        std::int64_t bekleyen;  // the document's items still on "999"
    };
    // The candidates are collected before anything is changed. The updates below write the columns
    // this query filters on, and `engel` uses the same connection, so the query must have ended by
    // then.
    std::vector<Aday> adaylar;
    {
        // "+k.hesap": each candidate's own rows by the primary key, not the store's "999" rows.
        auto k = b.hazirla(
            "select id, ozet, (select count(*) from belge_kalem k where k.belge_id = belge.id and +k.hesap = '999') "
            "from belge where durum = ?1 and (ozet like '%eşleşme yok%' or instr(ozet, ?2) > 0) "
            "and exists (select 1 from belge_kalem k where k.belge_id = belge.id and k.hesap <> '999') "
            "and not exists (select 1 from baglama_bulgu g where g.belge_id = belge.id and g.engeller <> 0) order by id");
        if (!k) return hata(std::move(k).hata());
        k->bagla(1, durum_adi(BelgeDurumu::KontrolGerekli)).bagla(2, kKalemHesabiBelirsiz);
        for (;;) {
            auto satir = k->adim();
            if (!satir) return hata(std::move(satir).hata());
            if (!*satir) break;
            adaylar.push_back({k->metin(0), k->metin(1), k->tam(2)});
        }
    }
    auto hazir = b.hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1");
    if (!hazir) return hata(std::move(hazir).hata());
    std::int64_t n = 0;
    for (const auto& a : adaylar) {
        // A document whose voucher cannot be built stays "Kontrol gerekli" and says why.
        if (engel)
            if (auto neden = engel(b, a.id)) {
                if (auto s = ozete_ekle(b, a.id, *neden); !s) return hata(std::move(s).hata());
                continue;
            }
        // One statement serves each document. SQLite refuses new bindings on a statement that has
        // been stepped and not reset, so the reset comes before them.
        hazir->sifirla();
        // The pending count was taken with the candidates, so the summary shows the items as they
        // stood before this loop.
        hazir->bagla(1, a.id).bagla(2, durum_adi(BelgeDurumu::Hazir)).bagla(3, eslesmis_ozet(a.ozet, a.bekleyen));
        if (auto s = hazir->calistir(); !s) return hata(std::move(s).hata());
        ++n;
    }
    return n;
}

Sonuc<std::int64_t, std::string> eski_hazirlari_denetle(Baglanti& b, const HazirEngeli& engel) {
    // The setting's presence marks the check as done for this store, whatever its value. This
    // first look spares later calls the transaction; the second one, inside it, settles a race
    // between two connections.
    if (ayar_oku(b, kHazirDenetimiAyari)) return std::int64_t{0};
    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    if (ayar_oku(b, kHazirDenetimiAyari)) return std::int64_t{0};  // another connection did it meanwhile

    // Candidates from the "999" rows, each document then found by its id ("cross join" keeps
    // that order), not from every ready document.
    struct Aday {
        std::string id, dosya_adi;
    };
    std::vector<Aday> adaylar;
    {
        // "union" drops repeats, so a document with "999" both in its items and in its planned
        // lines is examined once.
        auto k = b.hazirla(
            "select d.id, d.dosya_adi from (select belge_id from belge_kalem where hesap = '999' union "
            "select belge_id from belge_satir where hesap = '999') s cross join belge d on d.id = s.belge_id "
            "where d.durum = ?1 order by d.id");
        if (!k) return hata(std::move(k).hata());
        k->bagla(1, durum_adi(BelgeDurumu::Hazir));
        // The names are gathered first because the loop below changes the status this query
        // selects by. A row whose id or name is not stored as text is passed over.
        auto r = k->her_satir<std::string, std::string>(
            [&](std::string id, std::string ad) { adaylar.push_back({std::move(id), std::move(ad)}); });
        if (!r) return hata(std::move(r).hata());
    }
    std::int64_t n = 0;
    // Without `engel` no document is examined, yet the mark below is still written, and later
    // calls then return 0 at once.
    if (engel)
        for (const auto& a : adaylar) {
            const auto neden = engel(b, a.id);
            if (!neden) continue;
            // Only the status is set, so the existing summary is kept and ozete_ekle puts the
            // reason behind it. belge_durumu_yaz would overwrite it.
            auto k = b.hazirla("update belge set durum = ?2 where id = ?1");
            if (!k) return hata(std::move(k).hata());
            k->bagla(1, a.id).bagla(2, durum_adi(BelgeDurumu::KontrolGerekli));
            if (auto s = k->calistir(); !s) return hata(std::move(s).hata());
            if (auto s = ozete_ekle(b, a.id, *neden); !s) return hata(std::move(s).hata());
            gunluk_ekle(b, "okuma",
                        fmt::format("{} → {}: {}", a.dosya_adi, durum_adi(BelgeDurumu::KontrolGerekli), *neden));
            ++n;
        }
    // The mark is written in the same transaction as the status changes: the store never shows the
    // check as done without its results.
    if (auto s = ayar_yaz(b, kHazirDenetimiAyari, zaman::simdi_rfc3339()); !s) return hata(std::move(s).hata());
    if (auto s = islem->bitir(); !s) return hata(std::move(s).hata());
    return n;
}

namespace {

// The list filter's conditions, their text parameters in order, and whether there are any.
struct ListeKosulu {
    // The conditions use plain "?" marks, so they must come before any other parameter of the
    // statement they are put into.
    std::string metin;
    std::vector<std::string> parametreler;
    // Lets liste_toplami take the kept count. The page statements put `metin` after "where" even
    // when this is true.
    bool bos = true;

    // Fills parameters 1 to n. The callers go on from there: with two filter texts, belge_listele
    // binds its limit as 3 and its offset as 4.
    void bagla(Komut& k) const {
        for (std::size_t i = 0; i < parametreler.size(); ++i) k.bagla(static_cast<int>(i + 1), parametreler[i]);
    }
};

// With `zaman_sirasi` the status and type conditions, and the firm condition of more than one
// firm, are written so that no index is chosen for them ("+kolon"): the walk in time order then
// steps the time index (or the one firm's) from its key instead of sorting every older row.
ListeKosulu liste_kosulu(const BelgeFiltresi& filtre, bool zaman_sirasi = false) {
    std::vector<std::string> kosullar;
    ListeKosulu k;
    if (filtre.arama) {
        // A search of blanks only adds no condition, so such a filter still counts as empty and
        // gets the quick total.
        const std::string arama = unicode::kirp(*filtre.arama);
        if (!arama.empty()) {
            kosullar.push_back("lower(dosya_adi) like ?");
            k.parametreler.push_back(fmt::format("%{}%", unicode::kucuk(arama)));
        }
    }
    icinde_kosulu_ekle(kosullar, k.parametreler, zaman_sirasi ? "+durum" : "durum", filtre.durumlar, false);
    icinde_kosulu_ekle(kosullar, k.parametreler, zaman_sirasi ? "+tur" : "tur", filtre.turler, false);
    std::vector<std::string> firmalar;
    firmalar.reserve(filtre.firmalar.size());
    // "(firmasız)" stands for documents without a firm, stored as ''. A choice of "(firmasız)" and
    // "A1" thus searches for '' and "A1".
    for (const auto& f : filtre.firmalar) firmalar.push_back(f == "(firmasız)" ? std::string() : f);
    icinde_kosulu_ekle(kosullar, k.parametreler, zaman_sirasi && firmalar.size() > 1 ? "+firma" : "firma", firmalar,
                       true);
    k.metin = kosullari_birlestir(kosullar);
    k.bos = kosullar.empty();
    return k;
}

Sonuc<std::int64_t, std::string> liste_toplami(Baglanti& b, const ListeKosulu& kosul) {
    // Without a filter the count kept by the triggers stands for the whole table.
    auto say = b.hazirla(kosul.bos ? std::string("select coalesce((select sayi from sayim where ad = 'belge'), 0)")
                                   : fmt::format("select count(*) from belge where {}", kosul.metin));
    if (!say) return hata(std::move(say).hata());
    // An empty filter has no parameters, so the same call fits the kept count, which takes none.
    kosul.bagla(*say);
    auto satir = say->adim();
    if (!satir) return hata(std::move(satir).hata());
    // Both statements yield exactly one row even for an empty table, so no row at all is treated
    // as an error and not as 0.
    if (!*satir) return hata(std::string("sayım satır döndürmedi"));
    return say->tam(0);
}

// Appends the current row of a list statement (its first eight columns, all text).
DbSonuc liste_satiri_ekle(const Komut& k, std::vector<BelgeListeKaydi>& kayitlar) {
    // The columns are checked before anything is appended. A NULL or a number fails the whole
    // listing here, while her_satir would skip the row and make the page shorter than it should
    // be. The message counts columns from 1.
    for (int i = 0; i < 8; ++i)
        if (!k.metin_mi(i)) return hata(fmt::format("belge satırı okunamadı: {}. sütun metin değil", i + 1));
    // The positions follow the select lists of belge_listele and belge_sayfasi, which must both
    // keep this order for their first eight columns.
    kayitlar.push_back(
        {k.metin(0), k.metin(1), k.metin(2), k.metin(3), k.metin(4), k.metin(5), k.metin(6), k.metin(7)});
    return Tamam{};
}

}  // namespace

Sonuc<BelgeListesi, std::string> belge_listele(Baglanti& b, const BelgeFiltresi& filtre) {
    const ListeKosulu kosullar = liste_kosulu(filtre);
    const std::string& kosul = kosullar.metin;
    const std::vector<std::string>& parametreler = kosullar.parametreler;
    auto bagla = [&](Komut& k) { kosullar.bagla(k); };

    BelgeListesi liste;
    // Total and page are two statements. Without a transaction of the caller's, a write by another
    // connection between them can make the two disagree.
    auto toplam = liste_toplami(b, kosullar);
    if (!toplam) return hata(std::move(toplam).hata());
    liste.toplam = *toplam;

    // Only these fixed names ever reach the statement text.
    const char* kolon = "olusturma";
    if (filtre.sirala) {
        // The statement gets the literal from this list, not the caller's text. An unknown name
        // leaves the order by time in force.
        for (const char* ad : {"dosya_adi", "tur", "durum", "firma"})
            if (*filtre.sirala == ad) kolon = ad;
    }
    // Without a chosen column the newest come first and `azalan` is not looked at. With one, even
    // an unknown one, `azalan` decides.
    const char* yon = (!filtre.sirala || filtre.azalan) ? "desc" : "asc";

    // The page's rows are found in the sort's covering index, so the skipped ones are stepped
    // there only; the table is read for the page alone.
    const std::string sira = std::string_view(kolon) == "olusturma" ? fmt::format("olusturma {}", yon)
                                                                      : fmt::format("{} {}, olusturma desc", kolon, yon);
    // The order stands twice: inside it decides which rows make up the page, outside it arranges
    // them, since rows fetched by "rowid in" come in no promised order.
    auto sayfa = b.hazirla(fmt::format(
        "select id, dosya, dosya_adi, tur, ozet, durum, olusturma, firma from belge where rowid in "
        "(select rowid from belge where {0} order by {1} limit ? offset ?) order by {1}",
        kosul, sira));
    if (!sayfa) return hata(std::move(sayfa).hata());
    bagla(*sayfa);
    const int n = static_cast<int>(parametreler.size());
    // An offset past the last row gives an empty page, while the total still tells how many there
    // are.
    sayfa->bagla(n + 1, filtre.limit).bagla(n + 2, filtre.ofset);
    for (;;) {
        auto adim = sayfa->adim();
        if (!adim) return hata(std::move(adim).hata());
        if (!*adim) break;
        if (auto s = liste_satiri_ekle(*sayfa, liste.kayitlar); !s) return hata(std::move(s).hata());
    }
    return liste;
}

Sonuc<std::int64_t, std::string> belge_sayisi(Baglanti& b, const BelgeFiltresi& filtre) {
    return liste_toplami(b, liste_kosulu(filtre));
}

// Walks the list newest first by a key instead of an offset. After the cursor (T, 7) come the rows
// of time T with a rowid above 7, then the older ones. Documents added later with a newer time do
// not shift the following pages.
Sonuc<BelgeSayfasi, std::string> belge_sayfasi(Baglanti& b, const BelgeFiltresi& filtre,
                                               const std::optional<BelgeImleci>& sonra) {
    const ListeKosulu kosul = liste_kosulu(filtre, true);
    // The bound on olusturma alone lets the time index start at the key.
    auto k = b.hazirla(fmt::format(
        "select id, dosya, dosya_adi, tur, ozet, durum, olusturma, firma, rowid from belge where {} {} "
        "order by olusturma desc, rowid asc limit ?",
        kosul.metin, sonra ? "and olusturma <= ? and (olusturma < ? or rowid > ?)" : ""));
    if (!k) return hata(std::move(k).hata());
    kosul.bagla(*k);
    const int n = static_cast<int>(kosul.parametreler.size());
    // Unnumbered marks each take the next index, so the time is bound twice. With one filter text
    // the times are 2 and 3, the rowid 4 and the limit 5; without a cursor the limit is 2.
    if (sonra) k->bagla(n + 1, sonra->olusturma).bagla(n + 2, sonra->olusturma).bagla(n + 3, sonra->sira);
    k->bagla(sonra ? n + 4 : n + 1, filtre.limit);

    BelgeSayfasi sayfa;
    for (;;) {
        auto adim = k->adim();
        if (!adim) return hata(std::move(adim).hata());
        if (!*adim) break;
        if (auto s = liste_satiri_ekle(*k, sayfa.kayitlar); !s) return hata(std::move(s).hata());
        // Overwritten on each row, so it ends as the key of the last one, ready to be passed as
        // `sonra`. An empty page leaves it as it was created. Column 8 is the rowid, which
        // liste_satiri_ekle does not read.
        sayfa.son = BelgeImleci{sayfa.kayitlar.back().olusturma, k->tam(8)};
    }
    return sayfa;
}

// ---- Header values ----------------------------------------------------------------------------------

std::optional<BelgeTutari> belge_tutari_oku(Baglanti& b, std::string_view belge_id) {
    // None covers a missing row, a failed read and a row whose amounts, date or seller are not all
    // stored as expected.
    return belge_basligi_oku(b, belge_id).tutar;
}

DbSonuc belge_tutari_yaz(Baglanti& b, std::string_view belge_id, Kurus matrah, Kurus kdv, Kurus toplam,
                         std::string_view tarih, std::string_view satici) {
    // Creates the header row or updates these five columns alone, so the withholding, the counter
    // account and the numbers set by other writers survive. The writers of this table can
    // therefore run in any order.
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici) "
        "values (?1, ?2, ?3, ?4, ?5, ?6) on conflict(belge_id) do update set "
        "matrah_kurus = excluded.matrah_kurus, kdv_kurus = excluded.kdv_kurus, "
        "toplam_kurus = excluded.toplam_kurus, tarih = excluded.tarih, satici = excluded.satici");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, matrah).bagla(3, kdv).bagla(4, toplam).bagla(5, tarih).bagla(6, satici);
    return k->calistir();
}

std::pair<std::string, std::string> evrak_vergi_no_oku(Baglanti& b, std::string_view belge_id) {
    // The two numbers come as a pair: belge_basligi_oku sets both or neither.
    auto h = belge_basligi_oku(b, belge_id);
    return {std::move(h.evrak_no), std::move(h.vergi_no)};
}

DbSonuc evrak_vergi_no_yaz(Baglanti& b, std::string_view belge_id, std::string_view evrak_no,
                           std::string_view vergi_no) {
    // When this creates the row, the amount columns get their defaults until an amount writer
    // fills them.
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, evrak_no, vergi_no) values (?1, ?2, ?3) "
        "on conflict(belge_id) do update set evrak_no = excluded.evrak_no, vergi_no = excluded.vergi_no");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, evrak_no).bagla(3, vergi_no);
    return k->calistir();
}

Kurus tevkifat_oku(Baglanti& b, std::string_view belge_id) {
    return belge_basligi_oku(b, belge_id).tevkifat;
}

DbSonuc tevkifat_yaz(Baglanti& b, std::string_view belge_id, Kurus tutar) {
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, tevkifat_kurus) values (?1, ?2) "
        "on conflict(belge_id) do update set tevkifat_kurus = excluded.tevkifat_kurus");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, tutar);
    return k->calistir();
}

DigerVergi diger_vergi_oku(Baglanti& b, std::string_view belge_id) {
    return belge_basligi_oku(b, belge_id).diger;
}

DbSonuc diger_vergi_yaz(Baglanti& b, std::string_view belge_id, const DigerVergi& vergi) {
    // Codes, amount and withholding tax are written together because the reader accepts the three
    // only as a group.
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, diger_vergi_kodu, diger_vergi_kurus, stopaj_kurus) values (?1, ?2, ?3, ?4) "
        "on conflict(belge_id) do update set diger_vergi_kodu = excluded.diger_vergi_kodu, "
        "diger_vergi_kurus = excluded.diger_vergi_kurus, stopaj_kurus = excluded.stopaj_kurus");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, vergi.kodlar).bagla(3, vergi.tutar).bagla(4, vergi.stopaj);
    return k->calistir();
}

DbSonuc fatura_tutarlarini_yaz(Baglanti& b, std::string_view belge_id, const FaturaTutarlari& t) {
    // Does in one statement what belge_tutari_yaz, tevkifat_yaz, diger_vergi_yaz and
    // evrak_vergi_no_yaz do in four, so a header is never left half new. The counter account, its
    // rule, the direction and the export mark are not touched.
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, tevkifat_kurus, "
        "diger_vergi_kodu, diger_vergi_kurus, stopaj_kurus, evrak_no, vergi_no) "
        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) on conflict(belge_id) do update set "
        "matrah_kurus = excluded.matrah_kurus, kdv_kurus = excluded.kdv_kurus, "
        "toplam_kurus = excluded.toplam_kurus, tarih = excluded.tarih, satici = excluded.satici, "
        "tevkifat_kurus = excluded.tevkifat_kurus, diger_vergi_kodu = excluded.diger_vergi_kodu, "
        "diger_vergi_kurus = excluded.diger_vergi_kurus, stopaj_kurus = excluded.stopaj_kurus, "
        "evrak_no = excluded.evrak_no, vergi_no = excluded.vergi_no");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, t.matrah).bagla(3, t.kdv).bagla(4, t.toplam).bagla(5, t.tarih).bagla(6, t.satici);
    k->bagla(7, t.tevkifat).bagla(8, t.diger.kodlar).bagla(9, t.diger.tutar).bagla(10, t.diger.stopaj);
    k->bagla(11, t.evrak_no).bagla(12, t.vergi_no);
    return k->calistir();
}

DbSonuc fatura_yonu_yaz(Baglanti& b, std::string_view belge_id, std::string_view yon) {
    // A stored direction overrules the guess from the planned lines in satis_faturasi_mi; writing
    // '' brings that guess back.
    auto k = b.hazirla("insert into belge_tutar (belge_id, yon) values (?1, ?2) "
                       "on conflict(belge_id) do update set yon = excluded.yon");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, yon);
    return k->calistir();
}

// A direction stored in the header wins. Without one, a planned line under one of the four listed
// rules makes the document a sale, and anything else counts as a purchase. With "alis" stored, a
// K-034 line changes nothing.
bool satis_faturasi_mi(Baglanti& b, std::string_view belge_id) {
    auto k = belge_okuyucu(
        b,
        "select coalesce((select yon from belge_tutar where belge_id = ?1 and yon <> ''), "
        "case when exists (select 1 from belge_satir where belge_id = ?1 and kural in ('K-034', 'K-035', 'K-080', "
        "'K-092')) then 'satis' else 'alis' end)",
        belge_id);
    if (!k) return false;
    auto satir = k->adim();
    // A failed read gives false, the same answer as for a purchase.
    return satir && *satir && k->metin(0) == "satis";
}

std::string karsi_hesap_oku(Baglanti& b, std::string_view belge_id) {
    return belge_basligi_oku(b, belge_id).karsi_hesap;
}

// Reads the whole header row at once. Each group of columns is checked for its storage type by
// itself, so one bad value costs its own group and not the rest: with a NULL seller `tutar` stays
// none, but the counter account is still read.
BelgeBasligi belge_basligi_oku(Baglanti& b, std::string_view belge_id) {
    BelgeBasligi h;
    auto k = belge_okuyucu(b,
                           "select matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, karsi_hesap, karsi_kural, "
                           "evrak_no, vergi_no, tevkifat_kurus, diger_vergi_kodu, diger_vergi_kurus, stopaj_kurus "
                           "from belge_tutar where belge_id = ?1",
                           belge_id);
    if (!k) return h;
    auto satir = k->adim();
    // A missing row and a failed step look the same to the caller: a header with its initial
    // values.
    if (!satir || !*satir) return h;
    // The indexes here and below are positions in the select list above; a column put in the
    // middle would shift them all.
    if (k->tam_mi(0) && k->tam_mi(1) && k->tam_mi(2) && k->metin_mi(3) && k->metin_mi(4))
        h.tutar = BelgeTutari{k->tam(0), k->tam(1), k->tam(2), k->metin(3), k->metin(4)};
    if (k->metin_mi(5)) h.karsi_hesap = k->metin(5);
    if (k->metin_mi(6)) h.karsi_kural = k->metin(6);
    if (k->metin_mi(7) && k->metin_mi(8)) {
        h.evrak_no = k->metin(7);
        h.vergi_no = k->metin(8);
    }
    if (k->tam_mi(9)) h.tevkifat = k->tam(9);
    if (k->metin_mi(10) && k->tam_mi(11) && k->tam_mi(12)) h.diger = {k->metin(10), k->tam(11), k->tam(12)};
    return h;
}

DbSonuc karsi_hesap_yaz(Baglanti& b, std::string_view belge_id, std::string_view hesap, std::string_view kural) {
    // Account and rule go in together, so the stored rule is the one that gave the stored account.
    auto k = b.hazirla(
        "insert into belge_tutar (belge_id, karsi_hesap, karsi_kural) values (?1, ?2, ?3) "
        "on conflict(belge_id) do update set karsi_hesap = excluded.karsi_hesap, karsi_kural = excluded.karsi_kural");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, hesap).bagla(3, kural);
    return k->calistir();
}

// ---- Items --------------------------------------------------------------------------------------------

std::vector<BelgeKalemi> belge_kalemleri_oku(Baglanti& b, std::string_view belge_id) {
    std::vector<BelgeKalemi> kalemler;
    auto k = belge_okuyucu(
        b, "select kalem, hesap, net_kurus, kdv_kurus, kaynak from belge_kalem where belge_id = ?1 order by kalem",
        belge_id);
    if (!k) return kalemler;
    (void)k->her_satir<std::string, std::string, std::int64_t, std::int64_t, std::string>(
        [&](auto&&... s) { kalemler.push_back({std::move(s)...}); });
    // The outcome of the walk is dropped: a step that fails midway gives the items read before it,
    // and a row stored with other types is left out. The select list follows the field order of
    // BelgeKalemi, since the values are passed on by position.
    return kalemler;
}

std::vector<std::pair<std::string, std::string>> belge_kalem_hesaplari(Baglanti& b, std::string_view belge_id) {
    std::vector<std::pair<std::string, std::string>> ciftler;
    auto k = belge_okuyucu(b, "select kalem, hesap from belge_kalem where belge_id = ?1 order by kalem", belge_id);
    if (!k) return ciftler;
    (void)k->her_satir<std::string, std::string>([&](std::string a, std::string b) {
        // Here `b` is the account text and hides the connection of the same name.
        ciftler.emplace_back(std::move(a), std::move(b));
    });
    return ciftler;
}

DbSonuc belge_kalemi_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem, std::string_view hesap,
                         std::string_view kaynak) {
    // The normalised name is the row's key within the document, so spellings that normalise alike
    // share one row, and the last account written wins.
    const std::string anahtar = domain::eslesme::kalem_normalle(kalem);
    // A name of which nothing remains cannot be a key; it is passed over as a success, so one
    // nameless line does not stop the document.
    if (anahtar.empty()) return Tamam{};
    // Amounts already stored for the item are kept on a conflict; belge_kalemi_ve_tutari_yaz
    // replaces them as well.
    auto k = b.hazirla(
        "insert into belge_kalem (belge_id, kalem, hesap, kaynak) values (?1, ?2, ?3, ?4) "
        "on conflict(belge_id, kalem) do update set hesap = excluded.hesap, kaynak = excluded.kaynak");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, anahtar).bagla(3, hesap).bagla(4, kaynak);
    return k->calistir();
}

DbSonuc belge_kalemi_ve_tutari_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem,
                                   std::string_view hesap, std::string_view kaynak, Kurus net, Kurus kdv) {
    const std::string anahtar = domain::eslesme::kalem_normalle(kalem);
    if (anahtar.empty()) return Tamam{};
    // The amounts replace the stored ones and are not added to them: 100 and then 50 for the same
    // item leave 50. A caller with several lines of one item must sum them first.
    auto k = b.hazirla(
        "insert into belge_kalem (belge_id, kalem, hesap, kaynak, net_kurus, kdv_kurus) values (?1, ?2, ?3, ?4, ?5, ?6) "
        "on conflict(belge_id, kalem) do update set hesap = excluded.hesap, kaynak = excluded.kaynak, "
        "net_kurus = excluded.net_kurus, kdv_kurus = excluded.kdv_kurus");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, anahtar).bagla(3, hesap).bagla(4, kaynak).bagla(5, net).bagla(6, kdv);
    return k->calistir();
}

DbSonuc kalem_tutari_yaz(Baglanti& b, std::string_view belge_id, std::string_view kalem, Kurus net, Kurus kdv) {
    // Only an existing item is updated. A name not stored for this document changes nothing and is
    // no error, so the item has to be written first.
    auto k = b.hazirla("update belge_kalem set net_kurus = ?3, kdv_kurus = ?4 where belge_id = ?1 and kalem = ?2");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, domain::eslesme::kalem_normalle(kalem)).bagla(3, net).bagla(4, kdv);
    return k->calistir();
}

DbSonuc belge_kalemlerini_sil(Baglanti& b, std::string_view belge_id) {
    return belge_icin_calistir(b, "delete from belge_kalem where belge_id = ?1", belge_id);
}

DbSonuc belge_fis_kayitlarini_sil(Baglanti& b, std::string_view belge_id) {
    // The deletes and the restored mark belong together: a break between them would lose the
    // export mark for good, as it lives in a row that is deleted.
    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    // The export mark is no reading's: a document exported once is not new again because it is
    // read again.
    std::string yazim;
    {
        auto k = b.hazirla("select yazim_tarihi from belge_tutar where belge_id = ?1");
        if (!k) return hata(std::move(k).hata());
        k->bagla(1, belge_id);
        auto satir = k->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (*satir && k->metin_mi(0)) yazim = k->metin(0);
    }
    // Deleting the belge_tutar row takes the amounts, the counter account and the direction with
    // it, so header values written before this call are gone.
    for (const char* sql : {"delete from belge_satir where belge_id = ?1", "delete from belge_kalem where belge_id = ?1",
                            "delete from belge_tutar where belge_id = ?1"})
        if (auto s = belge_icin_calistir(b, sql, belge_id); !s) return s;
    // The new row holds the mark alone and leaves the other columns to their defaults; the upserts
    // of the next reading fill it. A document without a mark gets no row.
    if (!yazim.empty()) {
        auto k = b.hazirla("insert into belge_tutar (belge_id, yazim_tarihi) values (?1, ?2)");
        if (!k) return hata(std::move(k).hata());
        k->bagla(1, belge_id).bagla(2, yazim);
        if (auto s = k->calistir(); !s) return s;
    }
    return islem->bitir();
}

// ---- Planned lines, findings, movements -------------------------------------------------------------

DbSonuc belge_satirlarini_yaz(Baglanti& b, std::string_view belge_id, const std::vector<PlanliSatir>& satirlar) {
    // The old lines are replaced as a whole; this function supplies the two statements and the
    // bindings of each line.
    return belge_satirlarini_yenile(
        b, "delete from belge_satir where belge_id = ?1",
        "insert into belge_satir (belge_id, sira, hesap, borc_kurus, alacak_kurus, aciklama, kural) "
        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        belge_id, satirlar.size(), [&](Komut& k, std::int64_t sira) {
            // The line number is also the index into the vector, so it must run from 0 to size -
            // 1. Stored as sira, it gives the lines back in the same order.
            const auto& s = satirlar[static_cast<std::size_t>(sira)];
            k.bagla(1, belge_id)
                .bagla(2, sira)
                .bagla(3, s.hesap)
                .bagla(4, s.borc)
                .bagla(5, s.alacak)
                .bagla(6, s.aciklama)
                .bagla(7, s.kural);
        });
}

std::vector<BaglamaBulgusu> bulgulari_oku(Baglanti& b, std::string_view belge_id) {
    std::vector<BaglamaBulgusu> bulgular;
    auto k = belge_okuyucu(
        b, "select tur, kural, onem, engeller, mesaj from baglama_bulgu where belge_id = ?1 order by tur, sira",
        belge_id);
    if (!k) return bulgular;
    (void)k->her_satir<std::string, std::string, std::string, bool, std::string>(
        [&](std::string kaynak, std::string kural, std::string onem, bool engel, std::string mesaj) {
            // The severity is stored as text and turned back by onem_oku, the counterpart of
            // onem_metni in bulgulari_yaz.
            bulgular.push_back({std::move(kaynak), std::move(kural), belge_isle::onem_oku(onem), engel, std::move(mesaj)});
        });
    return bulgular;
}

DbSonuc bulgulari_yaz(Baglanti& b, std::string_view belge_id, std::string_view tur,
                      const std::vector<BaglamaBulgusu>& bulgular) {
    // Only the findings of this `tur` are replaced, so different checks can each renew their own
    // without wiping the others'. An empty list just clears them.
    auto sil = b.hazirla("delete from baglama_bulgu where belge_id = ?1 and tur = ?2");
    if (!sil) return hata(std::move(sil).hata());
    sil->bagla(1, belge_id).bagla(2, tur);
    if (auto s = sil->calistir(); !s) return s;
    auto k = b.hazirla(
        "insert into baglama_bulgu (belge_id, tur, sira, kural, onem, engeller, mesaj) "
        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!k) return hata(std::move(k).hata());
    for (std::size_t i = 0; i < bulgular.size(); ++i) {
        const auto& f = bulgular[i];
        k->sifirla();
        // The index becomes sira and keeps the findings in the order given. The blocking flag goes
        // in as 1 or 0 because the reader takes an integer, and eslesen_belgeleri_hazirla tests it
        // with "<> 0".
        k->bagla(1, belge_id)
            .bagla(2, tur)
            .bagla(3, static_cast<std::int64_t>(i))
            .bagla(4, f.kural)
            .bagla(5, belge_isle::onem_metni(f.onem))
            .bagla(6, f.engeller ? 1 : 0)
            .bagla(7, f.mesaj);
        if (auto r = k->calistir(); !r) return r;
    }
    return Tamam{};
}

std::vector<KayitliHareket> ekstre_hareketleri_oku(Baglanti& b, std::string_view belge_id) {
    std::vector<KayitliHareket> hareketler;
    auto k = belge_okuyucu(
        b, "select sira, tarih, aciklama, kurus, giris, hesap from ekstre_hareket where belge_id = ?1 order by sira",
        belge_id);
    if (!k) return hareketler;
    (void)k->her_satir<std::int64_t, std::string, std::string, std::int64_t, bool, std::string>(
        [&](auto&&... s) { hareketler.push_back({std::move(s)...}); });
    // As with the items, a failed walk gives the movements read so far. The select list must
    // follow the field order of KayitliHareket; giris is an integer read as a bool.
    return hareketler;
}

std::string hareket_aciklamasi(std::string_view aciklama) {
    // Normalising serves only as the test. A description of blanks gets the fixed text, so it has
    // a key that is not empty; any other is returned exactly as it came.
    if (domain::eslesme::kalem_normalle(aciklama).empty()) return "banka hareketi aciklamasiz";
    return std::string(aciklama);
}

namespace {
// The items that count in the history, from documents with a tax number.
constexpr const char* kGecmisKalemi =
    "k.kaynak = 'sozluk' and k.hesap <> '999' "
    "and (substr(k.hesap, 1, 1) = '7' or substr(k.hesap, 1, 2) = '15') and t.vergi_no <> '' ";
}  // namespace

Sonuc<std::vector<std::pair<std::string, std::int64_t>>, std::string> tedarikci_hesaplari(Baglanti& b,
                                                                                         std::string_view vkn,
                                                                                         std::string_view firma) {
    // A firm sees its own history and the rows without a firm; an empty ?2 sees those of all
    // firms. With 3 for A1, 2 without a firm and 5 for B on one account, A1 gets 5 and the empty
    // firm gets 10.
    auto k = b.hazirla(
        "select hesap, sum(adet) from tedarikci_gecmis where vkn = ?1 and (firma = ?2 or firma = '' or ?2 = '') "
        "group by hesap");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, vkn).bagla(2, firma);
    std::vector<std::pair<std::string, std::int64_t>> satirlar;
    // The rows come in no set order; a caller that wants the most used account has to compare the
    // sums.
    auto okundu = k->satirlar([&] { satirlar.emplace_back(k->metin(0), k->tam(1)); });
    if (!okundu) return hata(std::move(okundu).hata());
    return satirlar;
}

DbSonuc tedarikci_gecmisini_yenile(Baglanti& b) {
    // Only rows marked 'tolva' are derived from the documents and can be built again. History from
    // other sources stays, and is added to these in tedarikci_hesaplari.
    if (auto s = b.calistir("delete from tedarikci_gecmis where kaynak = 'tolva'"); !s) return s;
    // Documents are counted, not items: one invoice with three items on the same account adds 1 to
    // its adet.
    if (auto s = b.calistir(fmt::format(
            "insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) "
            "select d.firma, t.vergi_no, k.hesap, count(distinct d.id), 'tolva' "
            "from belge_kalem k join belge d on d.id = k.belge_id join belge_tutar t on t.belge_id = d.id "
            "where {} group by d.firma, t.vergi_no, k.hesap",
            kGecmisKalemi));
        !s)
        return s;
    // The full rebuild has covered each marked group too, so the marks go, but only after the
    // insert succeeded.
    return b.calistir("delete from gecmis_kirli");
}

DbSonuc tedarikci_gecmisini_guncelle(Baglanti& b) {
    // Clears the marked pairs of firm and tax number first. A group whose documents no longer
    // count is then not inserted again and so disappears, which an upsert would not achieve.
    if (auto s = b.calistir(
            "delete from tedarikci_gecmis where kaynak = 'tolva' and (firma, vkn) in (select firma, vkn from gecmis_kirli)");
        !s)
        return s;
    // "cross join" keeps the join order as written: left to itself the planner starts from
    // every item row of the store instead of the few marked groups.
    if (auto s = b.calistir(fmt::format(
            "insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) "
            "select d.firma, t.vergi_no, k.hesap, count(distinct d.id), 'tolva' "
            "from gecmis_kirli g cross join belge_tutar t on t.vergi_no = g.vkn "
            "cross join belge d on d.id = t.belge_id and d.firma = g.firma "
            "cross join belge_kalem k on k.belge_id = d.id "
            "where {} group by d.firma, t.vergi_no, k.hesap",
            kGecmisKalemi));
        !s)
        return s;
    // The marks go last: if a step above fails they remain, and the next call works on the same
    // groups again.
    return b.calistir("delete from gecmis_kirli");
}

std::vector<PlanliSatir> belge_satirlarini_oku(Baglanti& b, std::string_view belge_id) {
    std::vector<PlanliSatir> satirlar;
    auto k = b.hazirla(
        "select hesap, borc_kurus, alacak_kurus, aciklama from belge_satir where belge_id = ?1 order by sira");
    if (!k) return satirlar;
    k->bagla(1, belge_id);
    (void)k->her_satir<std::string, std::int64_t, std::int64_t, std::string>(
        [&](std::string hesap, Kurus borc, Kurus alacak, std::string aciklama) {
            // The fields go in by position, with the description before the amounts, unlike the
            // select list. The rule is not read and stays empty; belge_satir_kurallari gives the
            // rules.
            satirlar.push_back({std::move(hesap), std::move(aciklama), borc, alacak, {}});
        });
    return satirlar;
}

std::vector<std::string> belge_satir_kurallari(Baglanti& b, std::string_view belge_id) {
    // Uses the same order as belge_satirlarini_oku, so the two lists run in parallel as long as
    // neither skips a row stored with other types.
    auto k = b.hazirla("select kural from belge_satir where belge_id = ?1 order by sira");
    if (!k) return {};
    k->bagla(1, belge_id);
    return metin_kolonu_oku(*k);
}

std::string karsi_kurali_oku(Baglanti& b, std::string_view belge_id) {
    return belge_basligi_oku(b, belge_id).karsi_kural;
}

std::vector<std::string> metin_kolonu_oku(Komut& komut) {
    std::vector<std::string> metinler;
    (void)komut.her_satir<std::string>([&](std::string m) { metinler.push_back(std::move(m)); });
    // NULLs and numbers are skipped, not turned into empty texts, so the list can be shorter than
    // the result. The command must already be bound, and it has been stepped to its end unless a
    // step failed.
    return metinler;
}

// For statements whose only parameter is the document's id as ?1. Rows they return are ignored,
// and a document with nothing to change counts as success.
DbSonuc belge_icin_calistir(Baglanti& b, const char* sql, std::string_view belge_id) {
    auto k = b.hazirla(sql);
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    return k->calistir();
}

}  // namespace tolva::db
