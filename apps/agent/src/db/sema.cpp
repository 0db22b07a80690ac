#include "db/sema.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "db/db.hpp"

namespace tolva::db {

namespace {

// Every statement only creates what is missing, so the batches run again at every start.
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
-- One index per sort of the list and direction, each holding every column the list filters
-- on, so a deep page is found in the index alone.
drop index if exists belge_durum;
drop index if exists belge_zaman;
drop index if exists belge_firma_zaman;
drop index if exists belge_tur_zaman;
drop index if exists belge_ad_zaman;
create index if not exists belge_sira_zaman on belge (olusturma desc, durum, tur, firma, dosya_adi);
create index if not exists belge_sira_durum on belge (durum, olusturma desc, tur, firma, dosya_adi);
create index if not exists belge_sira_durum_azalan on belge (durum desc, olusturma desc, tur, firma, dosya_adi);
create index if not exists belge_sira_tur on belge (tur, olusturma desc, durum, firma, dosya_adi);
create index if not exists belge_sira_tur_azalan on belge (tur desc, olusturma desc, durum, firma, dosya_adi);
create index if not exists belge_sira_firma on belge (firma, olusturma desc, durum, tur, dosya_adi);
create index if not exists belge_sira_firma_azalan on belge (firma desc, olusturma desc, durum, tur, dosya_adi);
create index if not exists belge_sira_ad on belge (dosya_adi, olusturma desc, durum, tur, firma);
create index if not exists belge_sira_ad_azalan on belge (dosya_adi desc, olusturma desc, durum, tur, firma);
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
    anahtar text not null,
    kapsam text not null default '',
    belge_id text not null,
    olusturma text not null,
    primary key (anahtar, kapsam)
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
-- The same movement in another document is looked up by its amount and date.
create index if not exists ekstre_hareket_tutar on ekstre_hareket (kurus, tarih);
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
-- A group is found across documents (the findings one statement writes on another).
create index if not exists baglama_bulgu_tur on baglama_bulgu (tur);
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

// The chart's generation, kept as the dictionary's: every write that changes a row of hesap or
// hesap_gosterim gives it a new random value in the same transaction, so a loaded copy of a
// chart is current exactly when its generation is the stored one. A display text written
// again unchanged (every teaching writes its account's) keeps it.
constexpr const char* kHesapNesliSemasi = R"sql(
create table hesap_nesli (
    tek integer primary key check (tek = 1),
    nesil integer not null
);
create trigger hesap_nesli_ekle after insert on hesap
begin
    update hesap_nesli set nesil = random();
end;
create trigger hesap_nesli_guncelle after update on hesap
when old.firma is not new.firma or old.kod is not new.kod or old.ad is not new.ad or old.metin is not new.metin
begin
    update hesap_nesli set nesil = random();
end;
create trigger hesap_nesli_sil after delete on hesap
begin
    update hesap_nesli set nesil = random();
end;
create trigger hesap_nesli_gosterim_ekle after insert on hesap_gosterim
begin
    update hesap_nesli set nesil = random();
end;
create trigger hesap_nesli_gosterim_guncelle after update on hesap_gosterim
when old.kod is not new.kod or old.metin is not new.metin
begin
    update hesap_nesli set nesil = random();
end;
create trigger hesap_nesli_gosterim_sil after delete on hesap_gosterim
begin
    update hesap_nesli set nesil = random();
end;
insert into hesap_nesli (tek, nesil) values (1, random());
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

// The Zirve write journal: one row per planned voucher, keyed by the plan key (the document
// id, or the id, "#" and the voucher index).
constexpr const char* kZirveYazimSemasi = R"sql(
create table if not exists zirve_yazim (
    belge_id text primary key,
    durum text not null,
    fis_no text not null default '',
    evrak_no text not null default '',
    satir_sayisi integer not null default 0,
    not_metni text not null default '',
    guncelleme text not null,
    plan_ozeti text not null default ''
);
create index if not exists zirve_yazim_fis on zirve_yazim (fis_no);
)sql";

// The approved Zirve schema fingerprints, append-only: the newest row of a firm is in force.
constexpr const char* kZirveOnayliIzSemasi = R"sql(
create table if not exists zirve_onayli_iz (
    id integer primary key autoincrement,
    firma text not null,
    iz text not null,
    goruntu text not null,
    onaylayan text not null,
    zaman text not null
);
create index if not exists zirve_onayli_iz_firma on zirve_onayli_iz (firma, id);
create trigger if not exists zirve_onayli_iz_degismez_guncelle before update on zirve_onayli_iz
begin
    select raise(abort, 'zirve_onayli_iz değiştirilemez');
end;
create trigger if not exists zirve_onayli_iz_degismez_silme before delete on zirve_onayli_iz
begin
    select raise(abort, 'zirve_onayli_iz silinemez');
end;
)sql";

// The ERP send ledger: one row per (ERP, voucher key); the voucher's position `fis` is a later
// column (see kKolonEkleri).
constexpr const char* kErpGonderimSemasi = R"sql(
create table if not exists erp_gonderim (
    sistem text not null,
    anahtar text not null,
    belge_id text not null,
    durum text not null,
    vendor_referans text not null default '',
    hata text not null default '',
    deneme integer not null default 0,
    guncelleme text not null,
    primary key (sistem, anahtar)
);
create index if not exists erp_gonderim_belge on erp_gonderim (belge_id);
)sql";

// The compliance checks' filing calendar and kept inputs (their holidays are resmi_tatil).
constexpr const char* kKontrolSemasi = R"sql(
create table if not exists beyanname_takvimi (
    firma text not null,
    tur text not null,
    donem text not null,
    son_gun text not null default '',
    durum text not null default 'bekliyor',
    primary key (firma, tur, donem)
);
create table if not exists kontrol_girdi (
    firma text not null,
    donem text not null,
    anahtar text not null,
    govde text not null,
    zaman text not null,
    primary key (firma, donem, anahtar)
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
    {"belge_tutar", "yon", "text not null default ''"},
    {"zirve_yazim", "plan_ozeti", "text not null default ''"},  // rows of an older journal read ""
    {"erp_gonderim", "fis", "integer"},  // rows sent before have none and match by their key only
    {"ekstre_hareket", "hesap", "text not null default ''"},
    {"belge_tutar", "diger_vergi_kodu", "text not null default ''"},
    {"belge_tutar", "diger_vergi_kurus", "integer not null default 0"},
    {"belge_tutar", "stopaj_kurus", "integer not null default 0"},
};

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

Sonuc<std::int64_t, std::string> kapsam_kolonu_sayisi(Baglanti& b) {
    return tek_sayi_sorgula(b, "select count(*) from pragma_table_info('belge_anahtar') where name = 'kapsam'");
}

// An older belge_anahtar held every key once in the whole store. A firm's key (`kapsam` the
// holder's id) may be held once per firm; the receipt keys already stored become firm keys
// and keep their holders, so they are still found.
DbSonuc eski_anahtarlari_donustur(Baglanti& b) {
    auto var = tek_sayi_sorgula(b, "select count(*) from sqlite_master where type = 'table' and name = 'belge_anahtar'");
    if (!var) return hata(std::move(var).hata());
    if (*var == 0) return Tamam{};
    auto kapsam = kapsam_kolonu_sayisi(b);
    if (!kapsam) return hata(std::move(kapsam).hata());
    if (*kapsam > 0) return Tamam{};

    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    kapsam = kapsam_kolonu_sayisi(b);  // another connection may have rebuilt it meanwhile
    if (!kapsam) return hata(std::move(kapsam).hata());
    if (*kapsam > 0) return islem->bitir();
    auto s = b.calistir(R"sql(
create table belge_anahtar_yeni (
    anahtar text not null,
    kapsam text not null default '',
    belge_id text not null,
    olusturma text not null,
    primary key (anahtar, kapsam)
);
insert into belge_anahtar_yeni (anahtar, kapsam, belge_id, olusturma)
    select anahtar, case when substr(anahtar, 1, 2) = 'O:' then belge_id else '' end, belge_id, olusturma
    from belge_anahtar;
drop table belge_anahtar;
alter table belge_anahtar_yeni rename to belge_anahtar;
)sql");
    if (!s) return s;  // the transaction object rolls back
    return islem->bitir();
}


}  // namespace

DbSonuc semayi_kur(Baglanti& b) {
    if (auto s = eski_hesabi_donustur(b); !s)
        return hata(fmt::format("hesap göçü başarısız: {}", s.hata()));
    if (auto s = eski_anahtarlari_donustur(b); !s)
        return hata(fmt::format("mükerrer anahtar göçü başarısız: {}", s.hata()));
    if (auto s = b.calistir(kAnaSema); !s) return s;
    if (auto s = b.calistir(kOnaySemasi); !s) return hata(fmt::format("onay akışı şeması: {}", s.hata()));
    if (auto s = b.calistir(kZirveYazimSemasi); !s) return s;
    if (auto s = b.calistir(kZirveOnayliIzSemasi); !s) return hata(fmt::format("zirve onaylı iz şeması: {}", s.hata()));
    if (auto s = b.calistir(kErpGonderimSemasi); !s) return hata(fmt::format("gönderim defteri hatası: {}", s.hata()));
    if (auto s = b.calistir(kKontrolSemasi); !s) return s;
    for (const auto& e : kKolonEkleri)
        if (auto s = kolon_ekle_yoksa(b, e.tablo, e.kolon, e.tanim); !s) return s;
    if (auto s = b.calistir(kKurTatilSemasi); !s) return s;
    if (auto s = bir_kez_kur(b, "sayim", kSayimSemasi); !s) return hata(fmt::format("sayım tablosu: {}", s.hata()));
    if (auto s = bir_kez_kur(b, "sozluk_nesli", kSozlukNesliSemasi); !s)
        return hata(fmt::format("sözlük nesli: {}", s.hata()));
    if (auto s = bir_kez_kur(b, "hesap_nesli", kHesapNesliSemasi); !s)
        return hata(fmt::format("hesap planı nesli: {}", s.hata()));
    if (auto s = bir_kez_kur(b, "gecmis_kirli", gecmis_kirli_semasi().c_str()); !s)
        return hata(fmt::format("tedarikçi geçmişi izi: {}", s.hata()));
    return Tamam{};
}

}  // namespace tolva::db
