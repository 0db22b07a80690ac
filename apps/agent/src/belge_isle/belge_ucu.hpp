#pragma once
// The console's document views: the document list with its filter menus, the learned-item
// list, and one document's file facts, items and firm. Each handler holds the shared store
// connection for its SQL work and answers JSON.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

// GET /api/belgeler (list query): {boyut, kayitlar [{durum, dosya, dosya_adi, firma, id,
// olusturma, ozet, tur}], sayfa, toplam}.
Yanit belgeleri_listele(AjanDurumu& durum, const Istek& istek);
// GET /api/belgeler/degerler?alan=durum|tur|firma: {degerler [{adet, deger}]}, the empty firm
// as "(firmasız)"; 400 "alan desteklenmiyor" for any other field.
Yanit suzgec_degerleri(AjanDurumu& durum, const Istek& istek);
// GET /api/kalemler (list query; arama, sirala, yon, sayfa, boyut): {boyut, kayitlar [{hesap,
// hesap_gosterim, kalem, sayi}], sayfa, toplam}: `hesap` as stored (the sort key), its display
// form ("780 01") beside it.
Yanit kalemleri_listele(AjanDurumu& durum, const Istek& istek);

// GET /api/belge/{id}: {boyut, dosya, kontrol_nedeni, salt_okuma}; 404 "belge yok".
Yanit belge_bilgisi(AjanDurumu& durum, const Istek& istek);
// GET /api/belge/{id}/kalemler: {kayitlar [{hesap, kalem}]}, empty for an unknown id.
Yanit belge_kalemleri(AjanDurumu& durum, const Istek& istek);
// POST /api/belge/{id}/firma {firma}: {durum "atandi", firma}; a change of firm leaves an
// audit row in duzeltme. 404 "belge yok" for an unknown id.
Yanit belge_firmasi_ata(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan
