#include "db/ac.hpp"

#include "db/db.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>
#include <utility>

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolva::db {

namespace {

// Every statement only creates what is missing, so the batches run again on every open.
constexpr const char* kAnaSema = R"sql(
create table if not exists firma (
    kod text primary key,
    ad text not null,
    olusturma text not null
);
create table if not exists kilit (
    firma text primary key,
    sahip text not null,
    bitis text not null
);
create table if not exists z_sayac (
    firma text primary key,
    son_z integer not null,
    guncelleme text not null
);
create table if not exists belge (
    id text primary key,
    dosya text not null,
    dosya_adi text not null,
    tur text not null,
    firma text not null default '',
    ozet text not null default '',
    durum text not null default 'Yüklendi',
    ozet_hash text not null unique,
    olusturma text not null
);
create index if not exists belge_durum on belge (durum, olusturma desc);
create index if not exists belge_zaman on belge (olusturma desc);
create index if not exists belge_firma_zaman on belge (firma, olusturma desc);
create index if not exists belge_tur_zaman on belge (tur, olusturma desc);
create index if not exists belge_ad_zaman on belge (dosya_adi, olusturma desc);
create table if not exists kalem (
    kalem text primary key,
    hesap text not null,
    sayi integer not null default 1,
    guncelleme text not null
);
create table if not exists ayar (
    anahtar text primary key,
    deger text not null
);
create table if not exists kuyruk (
    id text primary key,
    belge_id text not null,
    durum text not null default 'bekliyor',
    deneme integer not null default 0,
    son_hata text,
    olusturma text not null
);
create table if not exists hesap (
    firma text not null default '',
    kod text not null,
    ad text not null,
    primary key (firma, kod)
);
create table if not exists hesap_gosterim (
    kod text primary key,
    metin text not null,
    guncelleme text not null
);
create table if not exists belge_anahtar (
    anahtar text primary key,
    belge_id text not null,
    olusturma text not null
);
create table if not exists kutuphane (
    kalem_normal text primary key,
    hesap text not null,
    guven integer not null default 60,
    guncelleme text not null
);
create table if not exists belge_kalem (
    belge_id text not null,
    kalem text not null,
    hesap text not null default '999',
    net_kurus integer not null default 0,
    kdv_kurus integer not null default 0,
    kaynak text not null default 'sozluk',
    primary key (belge_id, kalem)
);
create index if not exists belge_kalem_hesap on belge_kalem (hesap, kalem);
create table if not exists belge_tutar (
    belge_id text primary key,
    matrah_kurus integer not null default 0,
    kdv_kurus integer not null default 0,
    toplam_kurus integer not null default 0,
    tarih text not null default '',
    satici text not null default '',
    yazim_tarihi text not null default '',
    karsi_hesap text not null default '320',
    evrak_no text not null default '',
    vergi_no text not null default ''
);
create table if not exists belge_satir (
    belge_id text not null,
    sira integer not null,
    hesap text not null,
    borc_kurus integer not null default 0,
    alacak_kurus integer not null default 0,
    aciklama text not null default '',
    primary key (belge_id, sira)
);
create table if not exists ekstre_hareket (
    belge_id text not null,
    sira integer not null,
    tarih text not null default '',
    aciklama text not null default '',
    kurus integer not null default 0,
    giris integer not null default 0,
    primary key (belge_id, sira)
);
create table if not exists ekstre_kimlik (
    firma text not null default '',
    kimlik text not null,
    belge_id text not null,
    primary key (firma, kimlik)
);
create index if not exists ekstre_kimlik_belge on ekstre_kimlik (belge_id);
create table if not exists tedarikci_gecmis (
    firma text not null default '',
    vkn text not null,
    hesap text not null,
    adet integer not null,
    kaynak text not null,
    primary key (firma, vkn, hesap, kaynak)
);
create index if not exists tedarikci_vkn on tedarikci_gecmis (vkn, firma);
create table if not exists baglama_bulgu (
    belge_id text not null,
    tur text not null,
    sira integer not null,
    kural text not null default '',
    onem text not null default 'bilgi',
    engeller integer not null default 0,
    mesaj text not null default '',
    primary key (belge_id, tur, sira)
);
create table if not exists baglama_ekstre_ozet (
    belge_id text not null,
    sira integer not null,
    firma text not null default '',
    hesap_no text not null default '',
    acilis_kurus integer,
    acilis_tarih text,
    kapanis_kurus integer,
    kapanis_tarih text,
    donem_baslangic text,
    donem_bitis text,
    primary key (belge_id, sira)
);
create index if not exists baglama_ekstre_ozet_firma on baglama_ekstre_ozet (firma, belge_id);
create table if not exists gunluk (
    id integer primary key autoincrement,
    zaman text not null,
    tur text not null,
    mesaj text not null
);
)sql";

// Status history, approval context, corrections and the transfer ledger. The triggers keep
// the history append-only and let a decided document leave its state only while an approval
// context row exists.
constexpr const char* kOnaySemasi = R"sql(
create table if not exists durum_gecmisi (
    id integer primary key autoincrement,
    belge_id text not null,
    zaman text not null,
    kim text not null,
    islem text not null default 'isle',
    eski text not null default '',
    yeni text not null,
    neden text not null default ''
);
create index if not exists durum_gecmisi_belge on durum_gecmisi (belge_id, id);
create table if not exists onay_baglam (
    kim text not null,
    islem text not null,
    neden text not null default ''
);
create table if not exists duzeltme (
    id integer primary key autoincrement,
    belge_id text not null,
    zaman text not null,
    kim text not null,
    alan text not null,
    eski text not null default '',
    yeni text not null default '',
    neden text not null default ''
);
create index if not exists duzeltme_belge on duzeltme (belge_id, id);
create table if not exists aktarim (
    id integer primary key autoincrement,
    belge_id text not null,
    hedef text not null,
    birim text not null,
    referans text not null default '',
    zaman text not null,
    kim text not null,
    geri_alindi integer not null default 0,
    geri_alma_zaman text,
    geri_alma_neden text
);
create index if not exists aktarim_belge on aktarim (belge_id, geri_alindi);

create trigger if not exists belge_durum_gecmis_ilk after insert on belge
begin
    insert into durum_gecmisi (belge_id, zaman, kim, islem, eski, yeni, neden)
    values (new.id, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), 'sistem', 'isle', '', new.durum, '');
end;
create trigger if not exists belge_durum_gecmis_yaz after update of durum on belge
when old.durum <> new.durum
begin
    insert into durum_gecmisi (belge_id, zaman, kim, islem, eski, yeni, neden)
    values (new.id, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'),
            coalesce((select kim from onay_baglam order by rowid limit 1), 'sistem'),
            coalesce((select islem from onay_baglam order by rowid limit 1), 'isle'),
            old.durum, new.durum,
            coalesce((select neden from onay_baglam order by rowid limit 1), ''));
end;
create trigger if not exists belge_durum_kilidi before update of durum on belge
when old.durum in ('Onaylandı', 'Reddedildi', 'Aktarıldı') and new.durum <> old.durum
     and not exists (select 1 from onay_baglam)
begin
    select raise(ignore);
end;
create trigger if not exists durum_gecmisi_degismez_guncelle before update on durum_gecmisi
begin
    select raise(abort, 'durum_gecmisi değiştirilemez');
end;
create trigger if not exists durum_gecmisi_degismez_silme before delete on durum_gecmisi
begin
    select raise(abort, 'durum_gecmisi silinemez');
end;
create trigger if not exists duzeltme_degismez_guncelle before update on duzeltme
begin
    select raise(abort, 'duzeltme değiştirilemez');
end;
create trigger if not exists duzeltme_degismez_silme before delete on duzeltme
begin
    select raise(abort, 'duzeltme silinemez');
end;
create trigger if not exists aktarim_silme_yasak before delete on aktarim
begin
    select raise(abort, 'aktarim silinemez');
end;
)sql";

// Counts the status reply reads, kept current by triggers so that reading them costs the same
// at any store size: "belge", "durum:<status>" per document status, "kalem".
constexpr const char* kSayimSemasi = R"sql(
create table sayim (
    ad text primary key,
    sayi integer not null
) without rowid;
create trigger sayim_belge_ekle after insert on belge
begin
    insert into sayim (ad, sayi) values ('belge', 1) on conflict (ad) do update set sayi = sayi + 1;
    insert into sayim (ad, sayi) values ('durum:' || new.durum, 1) on conflict (ad) do update set sayi = sayi + 1;
end;
create trigger sayim_belge_sil after delete on belge
begin
    update sayim set sayi = sayi - 1 where ad in ('belge', 'durum:' || old.durum);
end;
create trigger sayim_belge_durum after update of durum on belge
when old.durum is not new.durum
begin
    update sayim set sayi = sayi - 1 where ad = 'durum:' || old.durum;
    insert into sayim (ad, sayi) values ('durum:' || new.durum, 1) on conflict (ad) do update set sayi = sayi + 1;
end;
create trigger sayim_kalem_ekle after insert on kalem
begin
    insert into sayim (ad, sayi) values ('kalem', 1) on conflict (ad) do update set sayi = sayi + 1;
end;
create trigger sayim_kalem_sil after delete on kalem
begin
    update sayim set sayi = sayi - 1 where ad = 'kalem';
end;
insert into sayim (ad, sayi) select 'belge', count(*) from belge;
insert into sayim (ad, sayi) select 'durum:' || durum, count(*) from belge group by durum;
insert into sayim (ad, sayi) select 'kalem', count(*) from kalem;
)sql";

// The dictionary's generation: every write to kalem, whoever makes it, gives it a new random
// value in the same transaction, so a loaded copy of the dictionary is current exactly when its
// generation is the stored one (also across connections, processes and a restored backup).
constexpr const char* kSozlukNesliSemasi = R"sql(
create table sozluk_nesli (
    tek integer primary key check (tek = 1),
    nesil integer not null
);
create trigger sozluk_nesli_ekle after insert on kalem
begin
    update sozluk_nesli set nesil = random();
end;
create trigger sozluk_nesli_guncelle after update of kalem, hesap, sayi on kalem
begin
    update sozluk_nesli set nesil = random();
end;
create trigger sozluk_nesli_sil after delete on kalem
begin
    update sozluk_nesli set nesil = random();
end;
insert into sozluk_nesli (tek, nesil) values (1, random());
)sql";

// The supplier-history groups (firm, tax number) whose rows of the agent's own source may no
// longer be what a full rebuild gives: every write to the documents' items, amounts' tax
// number or firm that can change a group's rows marks it, in the same transaction, so that a
// teaching rebuilds only those. At first every group is marked.
std::string gecmis_kirli_semasi() {
    // An item that counts in the history (as the full rebuild selects them).
    auto sayilir = [](std::string_view k) {
        return fmt::format("({0}.kaynak = 'sozluk' and {0}.hesap <> '999' and (substr({0}.hesap, 1, 1) = '7' or "
                           "substr({0}.hesap, 1, 2) = '15'))",
                           k);
    };
    // Marks the group (firma, vkn) of the rows of `kaynak`. Not "or ignore": inside a trigger
    // the conflict handling of the statement that fired it would replace that.
    auto isaret = [](std::string_view firma, std::string_view vkn, std::string_view kaynak) {
        return fmt::format("insert into gecmis_kirli (firma, vkn) select {0}, {1} {2} and not exists "
                           "(select 1 from gecmis_kirli g where g.firma = {0} and g.vkn = {1});",
                           firma, vkn, kaynak);
    };
    // Marks the group of document `id` (when it has a tax number).
    auto belgenin = [&](std::string_view id) {
        return isaret("d.firma", "t.vergi_no",
                      fmt::format("from belge d join belge_tutar t on t.belge_id = d.id where d.id = {} and "
                                  "t.vergi_no <> ''",
                                  id));
    };
    // The document has an item that counts.
    auto sayilan_kalemi = [&](std::string_view id) {
        return fmt::format("exists (select 1 from belge_kalem k where k.belge_id = {} and {})", id, sayilir("k"));
    };
    return fmt::format(R"sql(
create table gecmis_kirli (
    firma text not null,
    vkn text not null,
    primary key (firma, vkn)
) without rowid;
create index if not exists belge_tutar_vergi on belge_tutar (vergi_no);
create trigger gecmis_kalem_ekle after insert on belge_kalem when {yeni_sayilir}
begin
    {yeni_belge}
end;
create trigger gecmis_kalem_sil after delete on belge_kalem when {eski_sayilir}
begin
    {eski_belge}
end;
create trigger gecmis_kalem_guncelle after update of belge_id, hesap, kaynak on belge_kalem
when {eski_sayilir} or {yeni_sayilir}
begin
    {eski_belge}
    {yeni_belge}
end;
create trigger gecmis_tutar_ekle after insert on belge_tutar
when new.vergi_no <> '' and {yeni_kalemli}
begin
    {tutar_yeni}
end;
create trigger gecmis_tutar_guncelle after update of belge_id, vergi_no on belge_tutar
when old.belge_id is not new.belge_id or old.vergi_no is not new.vergi_no
begin
    {tutar_eski}
    {tutar_yeni_kalemli}
end;
create trigger gecmis_tutar_sil after delete on belge_tutar when old.vergi_no <> ''
begin
    {tutar_eski}
end;
create trigger gecmis_belge_guncelle after update of id, firma on belge
when old.id is not new.id or old.firma is not new.firma
begin
    {firma_eski}
    {firma_yeni}
end;
create trigger gecmis_belge_sil after delete on belge
begin
    {firma_eski}
end;
insert or ignore into gecmis_kirli (firma, vkn)
    select d.firma, t.vergi_no from belge d join belge_tutar t on t.belge_id = d.id where t.vergi_no <> '';
insert or ignore into gecmis_kirli (firma, vkn) select firma, vkn from tedarikci_gecmis where kaynak = 'tolva';
)sql",
        fmt::arg("yeni_sayilir", sayilir("new")), fmt::arg("eski_sayilir", sayilir("old")),
        fmt::arg("yeni_belge", belgenin("new.belge_id")), fmt::arg("eski_belge", belgenin("old.belge_id")),
        fmt::arg("yeni_kalemli", sayilan_kalemi("new.belge_id")),
        fmt::arg("tutar_yeni", isaret("d.firma", "new.vergi_no", "from belge d where d.id = new.belge_id")),
        fmt::arg("tutar_eski",
                 isaret("d.firma", "old.vergi_no", "from belge d where d.id = old.belge_id and old.vergi_no <> ''")),
        fmt::arg("tutar_yeni_kalemli",
                 isaret("d.firma", "new.vergi_no",
                        fmt::format("from belge d where d.id = new.belge_id and new.vergi_no <> '' and {}",
                                    sayilan_kalemi("new.belge_id")))),
        fmt::arg("firma_eski", isaret("old.firma", "t.vergi_no",
                                      "from belge_tutar t where t.belge_id = old.id and t.vergi_no <> ''")),
        fmt::arg("firma_yeni", isaret("new.firma", "t.vergi_no",
                                      fmt::format("from belge_tutar t where t.belge_id = new.id and t.vergi_no <> '' "
                                                  "and {}",
                                                  sayilan_kalemi("new.id")))));
}

constexpr const char* kKurTatilSemasi = R"sql(
create table if not exists kur_cetveli (
    tarih text not null,
    para_birimi text not null,
    alis_mikro integer not null,
    kaynak text not null default '',
    primary key (tarih, para_birimi)
);
create table if not exists resmi_tatil (
    tarih text primary key,
    tur text not null default 'tam',
    ad text not null default ''
);
)sql";

struct KolonEki {
    const char* tablo;
    const char* kolon;
    const char* tanim;
};

// Columns that later versions added; on an older file each takes its default in every row.
constexpr KolonEki kKolonEkleri[] = {
    {"hesap", "metin", "text not null default ''"},
    {"belge_kalem", "net_kurus", "integer not null default 0"},
    {"belge_kalem", "kdv_kurus", "integer not null default 0"},
    {"belge_kalem", "kaynak", "text not null default 'sozluk'"},
    {"belge_tutar", "karsi_hesap", "text not null default '320'"},
    {"belge_tutar", "tevkifat_kurus", "integer not null default 0"},
    {"belge_tutar", "evrak_no", "text not null default ''"},
    {"belge_tutar", "vergi_no", "text not null default ''"},
    {"kalem", "kkeg_kural", "text not null default 'none'"},
    {"belge_satir", "kural", "text not null default ''"},
    {"belge_tutar", "karsi_kural", "text not null default ''"},
    {"belge_satir", "doviz_kodu", "integer not null default 0"},
    {"belge_satir", "doviz_kurus", "integer not null default 0"},
};

// Creates the folder of the store file. A folder created here is owner-only: it also holds
// the credential store and the backups.
DbSonuc klasor_hazirla(const std::filesystem::path& klasor) {
    namespace fs = std::filesystem;
    if (klasor.empty()) return Tamam{};
    std::error_code ec;
    if (fs::is_directory(klasor, ec)) return Tamam{};
    if (klasor.has_parent_path() && klasor.parent_path() != klasor) {
        fs::create_directories(klasor.parent_path(), ec);
        if (ec) return hata(ec.message());
    }
    bool yeni = fs::create_directory(klasor, ec);
    if (ec) return hata(ec.message());
    if (yeni) {
        fs::permissions(klasor, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) return hata(ec.message());
    }
    return Tamam{};
}

// A store file created here is readable by its owner only; SQLite gives its -wal and -shm
// files the same mode.
DbSonuc dosya_hazirla([[maybe_unused]] const std::filesystem::path& yol) {
#ifdef __unix__
    int fd = ::open(yol.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Tamam{};
    }
    if (errno == EEXIST) return Tamam{};
    return hata(std::error_code(errno, std::generic_category()).message());
#else
    return Tamam{};
#endif
}

Sonuc<std::int64_t, std::string> firma_kolonu_sayisi(Baglanti& b) {
    return tek_sayi_sorgula(b, "select count(*) from pragma_table_info('hesap') where name = 'firma'");
}

// A table made once with its triggers and first rows, in one transaction: `sema` runs only
// while the table `tablo` is missing.
DbSonuc bir_kez_kur(Baglanti& b, std::string_view tablo, const char* sema) {
    const std::string var_mi =
        fmt::format("select count(*) from sqlite_master where type = 'table' and name = '{}'", tablo);
    auto var = tek_sayi_sorgula(b, var_mi);
    if (!var) return hata(std::move(var).hata());
    if (*var > 0) return Tamam{};
    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    var = tek_sayi_sorgula(b, var_mi);  // another connection may have made it meanwhile
    if (!var) return hata(std::move(var).hata());
    if (*var > 0) return islem->bitir();
    if (auto s = b.calistir(sema); !s) return s;  // the transaction object rolls back
    return islem->bitir();
}

// An older hesap keyed by kod alone becomes the per-firm chart, its rows shared by all firms.
DbSonuc eski_hesabi_donustur(Baglanti& b) {
    auto var = tek_sayi_sorgula(b, "select count(*) from sqlite_master where type = 'table' and name = 'hesap'");
    if (!var) return hata(std::move(var).hata());
    if (*var == 0) return Tamam{};
    auto firma = firma_kolonu_sayisi(b);
    if (!firma) return hata(std::move(firma).hata());
    if (*firma > 0) return Tamam{};

    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    // Another connection may have rebuilt it while this one waited for the write lock.
    firma = firma_kolonu_sayisi(b);
    if (!firma) return hata(std::move(firma).hata());
    if (*firma > 0) return islem->bitir();
    auto s = b.calistir(R"sql(
create table hesap_yeni (
    firma text not null default '',
    kod text not null,
    ad text not null,
    primary key (firma, kod)
);
insert into hesap_yeni (firma, kod, ad) select '', kod, ad from hesap;
drop table hesap;
alter table hesap_yeni rename to hesap;
)sql");
    if (!s) return s;  // the transaction object rolls back
    return islem->bitir();
}

}  // namespace

Sonuc<Baglanti, std::string> ac(const std::filesystem::path& yol) {
    if (auto s = klasor_hazirla(yol.parent_path()); !s) return hata(std::move(s).hata());
    if (auto s = dosya_hazirla(yol); !s) return hata(std::move(s).hata());
    auto acilan = Baglanti::ac(yol.string());
    if (!acilan) return hata(std::move(acilan).hata());
    Baglanti b = std::move(acilan).deger();

    // The wait comes first: switching the journal mode may meet another connection's lock too.
    if (auto s = b.calistir("pragma busy_timeout=5000; pragma journal_mode=WAL; pragma synchronous=NORMAL;"); !s)
        return hata(std::move(s).hata());
    if (auto s = eski_hesabi_donustur(b); !s)
        return hata(fmt::format("hesap göçü başarısız: {}", s.hata()));
    if (auto s = b.calistir(kAnaSema); !s) return hata(std::move(s).hata());
    if (auto s = b.calistir(kOnaySemasi); !s) return hata(fmt::format("onay akışı şeması: {}", s.hata()));
    for (const auto& e : kKolonEkleri)
        if (auto s = kolon_ekle_yoksa(b, e.tablo, e.kolon, e.tanim); !s) return hata(std::move(s).hata());
    if (auto s = b.calistir(kKurTatilSemasi); !s) return hata(std::move(s).hata());
    if (auto s = bir_kez_kur(b, "sayim", kSayimSemasi); !s) return hata(fmt::format("sayım tablosu: {}", s.hata()));
    if (auto s = bir_kez_kur(b, "sozluk_nesli", kSozlukNesliSemasi); !s)
        return hata(fmt::format("sözlük nesli: {}", s.hata()));
    if (auto s = bir_kez_kur(b, "gecmis_kirli", gecmis_kirli_semasi().c_str()); !s)
        return hata(fmt::format("tedarikçi geçmişi izi: {}", s.hata()));
    return b;
}

Sonuc<Baglanti, std::string> salt_okunur_baglan(const std::filesystem::path& yol) {
    auto acilan = Baglanti::salt_okunur_ac(yol.string());
    if (!acilan) return hata(std::move(acilan).hata());
    Baglanti b = std::move(acilan).deger();
    if (auto s = b.calistir("pragma busy_timeout=5000;"); !s) return hata(std::move(s).hata());
    return b;
}

DbSonuc kolon_ekle_yoksa(Baglanti& b, std::string_view tablo, std::string_view kolon,
                         std::string_view tanim) {
    auto k = b.hazirla(fmt::format("pragma table_info({})", tablo));
    if (!k) return hata(std::move(k).hata());
    for (;;) {
        auto satir = k->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) break;
        if (k->metin_mi(1) && k->metin(1) == kolon) return Tamam{};
    }
    return b.calistir(fmt::format("alter table {} add column {} {}", tablo, kolon, tanim));
}

Sonuc<std::int64_t, std::string> tek_sayi_sorgula(Baglanti& b, std::string_view sql) {
    auto k = b.hazirla(sql);
    if (!k) return hata(std::move(k).hata());
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (!*satir) return hata(std::string("sorgu satır döndürmedi"));
    return k->tam(0);
}

Sonuc<std::string, std::string> hizli_denetim(Baglanti& b) {
    auto k = b.hazirla("pragma quick_check");
    if (!k) return hata(fmt::format("kontrol çalışmadı: {}", k.hata()));
    auto satir = k->adim();
    if (!satir) return hata(fmt::format("kontrol çalışmadı: {}", satir.hata()));
    if (!*satir) return hata(std::string("kontrol çalışmadı: sonuç yok"));
    return k->metin(0);
}

}  // namespace tolva::db
