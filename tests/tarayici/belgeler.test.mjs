// The console against the real agent: a folder of purchase e-invoices is scanned from the
// page, then filtered, sorted, previewed, approved, exported and taught from the 999 queue.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { ajanBaslat, ciktiKlasoru, faturaYaz, sayfaAc, tarayiciAc } from './yardimci.mjs';

const bekle = (ms) => new Promise((c) => setTimeout(c, ms));

// Polls `oku` until it gives `beklenen` (at most ~10 s); reports what it saw last.
async function esitOlsun(oku, beklenen, ne) {
  let son;
  for (let i = 0; i < 100; i++) {
    son = await oku();
    if (JSON.stringify(son) === JSON.stringify(beklenen)) return;
    await bekle(100);
  }
  assert.deepEqual(son, beklenen, ne);
}

describe('belgeler, 999 kuyruğu', () => {
  let ajan, tarayici, sayfa, hatalar;
  const dosyalar = () => sayfa.locator('#b-tablo tbody tr td:first-child').allTextContents();
  const satir = (ad) => sayfa.locator('#b-tablo tbody tr', { has: sayfa.locator(`td:first-child:text-is("${ad}")`) });
  const mesaj = () => sayfa.locator('#b-mesaj').textContent();

  before(async () => {
    ajan = await ajanBaslat();
    faturaYaz(ajan.faturalar, 'kirtasiye-mart.xml', {
      no: 'KRT2024000000001', uuid: '3f1c2a10-0000-4000-8000-000000000001', tarih: '2024-03-05',
      kalemler: [['A4 Fotokopi Kağıdı', 50000], ['Toner Kartuşu', 120000]],
    });
    // A file name holding markup must show as text.
    faturaYaz(ajan.faturalar, 'temizlik <b>nisan.xml', {
      no: 'TMZ2024000000002', uuid: '3f1c2a10-0000-4000-8000-000000000002', tarih: '2024-04-02',
      kalemler: [['Çöp Torbası', 8000]],
    });
    faturaYaz(ajan.faturalar, 'yemek-mayis.xml', {
      no: 'YMK2024000000003', uuid: '3f1c2a10-0000-4000-8000-000000000003', tarih: '2024-05-07',
      kalemler: [['Öğle Yemeği', 30000]],
    });
    // One known item and one not: its voucher would carry a line on "999".
    faturaYaz(ajan.faturalar, 'karisik-haziran.xml', {
      no: 'KRS2024000000004', uuid: '3f1c2a10-0000-4000-8000-000000000004', tarih: '2024-06-03',
      kalemler: [['Toner Kartuşu', 10000], ['Zımba Teli', 2000]],
    });
    // The stationery invoice's items are known beforehand, so that it reads as "Hazır" and the rest wait.
    const y = await ajan.api('/api/kalem/toplu', {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ kalemler: ['Toner Kartuşu', 'A4 Fotokopi Kağıdı'], hesap: '770.01.005' }),
    });
    assert.equal(y.durum, 200, JSON.stringify(y.govde));
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
  });

  it('sayfa konsol hatası olmadan açılır', async () => {
    await sayfa.goto(ajan.adres + '/');
    assert.equal(await sayfa.title(), 'TOLVA Ajan');
    await sayfa.locator('#surum', { hasText: 'v0.4.3' }).waitFor();
    await sayfa.locator('#b-tablo tbody', { hasText: 'Belge yok. Klasör seç ve tara.' }).waitFor();
    assert.equal(await sayfa.locator('#k-kalem').textContent(), '2');
    assert.deepEqual(await sayfa.locator('#menu button').allTextContents(), [
      'Belgeler', '999 kuyruğu', 'Kalem sözlüğü', 'Zirve', 'Entegrasyonlar', 'Bordro', 'Raporlar', 'Yardım', 'Tanılama', 'Günlük',
    ]);
    assert.deepEqual(hatalar, []);
  });

  it('klasör taraması tabloyu doldurur', async () => {
    await sayfa.fill('#b-klasor', ajan.faturalar);
    const [yanit] = await Promise.all([
      sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/tara'),
      sayfa.click('#b-tara'),
    ]);
    const tarama = await yanit.json();
    assert.deepEqual([tarama.yeni, tarama.ayni], [4, 0]);
    // The status refresh that follows may already say how many are still being read.
    await esitOlsun(async () => /^(4 yeni belge, 0 aynı atlandı\.|\d+ belge okunuyor…)$/.test(await mesaj()), true, 'tarama iletisi');
    await ajan.okumaBitsin();
    // Any list reload shows the read statuses; the search field reloads on every keystroke.
    await sayfa.fill('#b-ara', 'x');
    await sayfa.fill('#b-ara', '');
    await esitOlsun(async () => (await dosyalar()).sort(),
      ['karisik-haziran.xml', 'kirtasiye-mart.xml', 'temizlik <b>nisan.xml', 'yemek-mayis.xml'], 'taranan dosyalar');
    assert.equal(await sayfa.locator('#b-tablo tbody b').count(), 0, 'dosya adındaki işaretleme yorumlanmamalı');
    await esitOlsun(() => satir('kirtasiye-mart.xml').locator('.rozet').textContent(), 'Hazır', 'bilinen kalemli belge');
    assert.equal(await satir('yemek-mayis.xml').locator('.rozet').textContent(), 'Kontrol gerekli');
    assert.equal(await sayfa.locator('#b-sayfa').textContent().then((t) => t.includes('4 kayıt')), true);
  });

  // A line on "999" can be neither exported nor written: such a document is not "Hazır", so it
  // can be neither chosen among the ready ones nor approved.
  it('999 satırlı belge hazır sayılmaz ve seçilmez', async () => {
    const karisik = satir('karisik-haziran.xml');
    assert.equal(await karisik.locator('.rozet').textContent(), 'Kontrol gerekli');
    assert.equal(await karisik.locator('input[data-sec-id]').count(), 0);
    assert.equal(await karisik.locator('button[data-is="onayla"]').count(), 0);
    const liste = await ajan.api('/api/belgeler?arama=karisik');
    assert.match(liste.govde.kayitlar[0].ozet, / · 1\/2 kalem eşleşti · kalem hesabı belirsiz \(999\)$/);
    await sayfa.click('#b-hazir-sec');
    assert.equal(await sayfa.locator('#b-toplu').textContent(), 'Seçilenleri onayla (1)');
    await satir('kirtasiye-mart.xml').locator('input[data-sec-id]').uncheck();
    assert.equal(await sayfa.locator('#b-toplu').textContent(), 'Seçilenleri onayla');
  });

  it('sıralama ve süzgeç satırları değiştirir', async () => {
    await sayfa.click('#b-tablo thead [data-sirala="dosya_adi"]');
    await esitOlsun(dosyalar, ['yemek-mayis.xml', 'temizlik <b>nisan.xml', 'kirtasiye-mart.xml', 'karisik-haziran.xml'],
      'Dosya azalan');
    await sayfa.click('#b-tablo thead [data-sirala="dosya_adi"]');
    await esitOlsun(dosyalar, ['karisik-haziran.xml', 'kirtasiye-mart.xml', 'temizlik <b>nisan.xml', 'yemek-mayis.xml'],
      'Dosya artan');
    assert.equal(await sayfa.locator('#b-tablo thead [data-sirala="dosya_adi"]').textContent(), 'Dosya ▲');

    await sayfa.click('#b-tablo thead button[data-suzgec="durum"]');
    const kutu = sayfa.locator('#panel label', { hasText: 'Kontrol gerekli (3)' });
    await kutu.waitFor();
    await kutu.locator('input').check();
    await sayfa.click('#panel button:text-is("Uygula")');
    await esitOlsun(dosyalar, ['karisik-haziran.xml', 'temizlik <b>nisan.xml', 'yemek-mayis.xml'], 'Kontrol gerekli süzgeci');
    assert.match(await sayfa.locator('#b-sayfa').textContent(), /3 kayıt \(filtreli\)/);

    await sayfa.click('#b-suzgec-temizle');
    await esitOlsun(async () => (await dosyalar()).length, 4, 'süzgeç temizlendi');
  });

  it('fiş önizlemesi açılır, tutarlar Türkçe yazılır', async () => {
    await satir('kirtasiye-mart.xml').locator('button[data-is="onizle"]').click();
    const kutu = sayfa.locator('#onizleme');
    await kutu.locator('h3', { hasText: 'Fiş önizleme — ' }).waitFor();
    const metin = await kutu.textContent();
    // 500,00 + 1.200,00 and 20 % VAT, as money is written here; the voucher code as the export names it.
    assert.match(metin, /Fiş No TLV-[0-9A-F]{8} · Borç 2\.040,00 · Alacak 2\.040,00/);
    const tutarlar = await kutu.locator('table').first().locator('tbody td.sag-hucre').allTextContents();
    assert.ok(tutarlar.length >= 4, tutarlar.join(' '));
    for (const t of tutarlar) assert.match(t, /^\d{1,3}(\.\d{3})*,\d{2}$/);
    assert.deepEqual(tutarlar.filter((t) => t !== '0,00'), ['1.700,00', '340,00', '2.040,00']);
    assert.match(metin, /Bu bir önizlemedir, Zirve’ye yazılmadı\./);
    assert.match(metin, /senin öğrettiğin kalem sözlüğü/);
    assert.ok(await kutu.locator('table').first().locator('tbody tr').count() >= 2, 'fiş satırları');
  });

  it('onaylanan belge geçmişte görünür', async () => {
    await satir('kirtasiye-mart.xml').locator('button[data-is="onayla"]').click();
    await sayfa.locator('#b-mesaj', { hasText: 'Belge onaylandı.' }).waitFor();
    await esitOlsun(() => satir('kirtasiye-mart.xml').locator('.rozet').textContent(), 'Onaylandı', 'onaydan sonra durum');

    await satir('kirtasiye-mart.xml').locator('button[data-is="gecmis"]').click();
    const cekmece = sayfa.locator('#cekmece');
    await cekmece.locator('td', { hasText: 'Hazır → Onaylandı' }).waitFor();
    assert.match(await cekmece.textContent(), /Şimdiki durum: Onaylandı/);
    await sayfa.keyboard.press('Escape');
    await esitOlsun(() => cekmece.evaluate((e) => e.classList.contains('acik')), false, 'Escape çekmeceyi kapatır');

    await sayfa.setViewportSize({ width: 1440, height: 1200 });
    await sayfa.screenshot({ path: path.join(ciktiKlasoru(), 'belgeler.png') });
    await sayfa.setViewportSize({ width: 1440, height: 900 });
  });

  // The invoice with an item on "999" never became "Hazır": only the approved one leaves (here
  // unmarked, so that the export below still finds it).
  it('999 kalemli fiş Excel’e çıkmaz', async () => {
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      await ikinci.route('**/api/fis-disa-aktar*', (r) => {
        const adres = new URL(r.request().url());
        adres.searchParams.set('isaretle', 'hayir');
        return r.continue({ url: adres.toString() });
      });
      await ikinci.goto(ajan.adres + '/');
      await ikinci.locator('#b-tablo tbody tr td').first().waitFor();
      const [yanit] = await Promise.all([
        ikinci.waitForResponse((y) => new URL(y.url()).pathname === '/api/fis-disa-aktar'),
        ikinci.waitForEvent('download'),
        ikinci.click('#b-excel'),
      ]);
      assert.deepEqual([yanit.headers()['x-tolva-fis'], yanit.headers()['x-tolva-atlanan']], ['1', '0']);
      await ikinci.locator('#b-mesaj', { hasText: /^1 fiş indirildi/ }).waitFor();
    } finally {
      await baglam.close();
    }
  });

  it('999 kalemi kuyruktan öğretilir ve kuyruktan çıkar', async () => {
    await sayfa.click('#menu button[data-sec="kuyruk"]');
    assert.equal(await sayfa.locator('#sec-kuyruk').isVisible(), true);
    assert.equal(await sayfa.locator('#sec-belgeler').isVisible(), false);
    const kalemler = () => sayfa.locator('#q-tablo tbody tr td:nth-child(2)').allTextContents();
    await esitOlsun(async () => (await kalemler()).length, 3, 'bekleyen kalemler');
    const kalem = (await kalemler()).find((k) => k.includes('cop'));
    assert.ok(kalem, 'çöp torbası kuyrukta: ' + (await kalemler()).join(', '));

    const tr = sayfa.locator('#q-tablo tbody tr', { has: sayfa.locator(`td:text-is("${kalem}")`) });
    await tr.locator('input[type="checkbox"]').check();
    assert.equal(await sayfa.locator('#q-sayi').textContent(), '1 seçili');
    await tr.locator('.q-satir-hesap').fill('770.01.005');
    await tr.locator('button[data-is="ogret"]').click();
    await sayfa.locator('#q-mesaj', { hasText: `Öğrenildi: ${kalem}` }).waitFor();
    await esitOlsun(async () => (await kalemler()).includes(kalem), false, 'öğretilen kalem kuyruktan çıkar');
    assert.equal((await kalemler()).length, 2);
    assert.equal(await sayfa.locator('#q-sayi').textContent(), '0 seçili');
    // The taught item's document no longer waits.
    await sayfa.click('#menu button[data-sec="belgeler"]');
    await esitOlsun(() => satir('temizlik <b>nisan.xml').locator('.rozet').textContent(), 'Hazır', 'öğretilen kalemin belgesi');
  });

  // After the teaching the cleaning invoice can be booked beside the approved one; the one with
  // an item still on "999" stays out.
  it('Excel indirmesi dosya adıyla gelir, yalnız işaretlenen varsa tekrar aktarılmaz der', async () => {
    // An export that marks nothing says so and points to the log.
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      // Held until the button is seen disabled.
      let birak;
      const bekle = new Promise((coz) => { birak = coz; });
      await ikinci.route('**/api/fis-disa-aktar*', async (r) => {
        await bekle;
        const adres = new URL(r.request().url());
        adres.searchParams.set('isaretle', 'hayir');
        return r.continue({ url: adres.toString() });
      });
      await ikinci.goto(ajan.adres + '/');
      await ikinci.locator('#b-tablo tbody tr td').first().waitFor();
      const indirme = ikinci.waitForEvent('download');
      await ikinci.click('#b-excel');
      assert.equal(await ikinci.locator('#b-excel').isDisabled(), true);
      birak();
      await indirme;
      await ikinci.locator('#b-mesaj', { hasText: 'fiş indirildi' }).waitFor();
      assert.equal(await ikinci.locator('#b-excel').isDisabled(), false);
      assert.match(await ikinci.locator('#b-mesaj').textContent(),
        /Hiçbir belge aktarıldı olarak işaretlenmedi; nedenleri Günlük'te\.$/);
    } finally {
      await baglam.close();
    }

    const [indirme] = await Promise.all([sayfa.waitForEvent('download'), sayfa.click('#b-excel')]);
    const ad = indirme.suggestedFilename();
    assert.match(ad, /^tolva-fis-\d{8}-\d{6}\.xlsx$/);
    const icerik = readFileSync(await indirme.path());
    assert.equal(icerik.subarray(0, 2).toString('latin1'), 'PK', 'xlsx bir zip dosyasıdır');
    await sayfa.locator('#b-mesaj', { hasText: `fiş indirildi (${ad})` }).waitFor();
    assert.match(await mesaj(), /^2 fiş indirildi \(.+\)\. Aynı fişler tekrar aktarılmaz\.$/);
  });

  it('kalem sözlüğü hesapları gruplu gösterir', async () => {
    await sayfa.click('#menu button[data-sec="kalem"]');
    const hesap = (kalem) => sayfa.locator('#s-tablo tbody tr', { has: sayfa.locator(`td:text-is("${kalem}")`) })
      .locator('td:nth-child(2)').textContent();
    await esitOlsun(() => hesap('toner kartusu'), '770 01 005', 'öğretilen hesap gruplu');
    await sayfa.click('#menu button[data-sec="belgeler"]');
  });

  it('tablo düzeni yeniden yüklemede kalır, bozuk düzen varsayılana döner', async () => {
    await sayfa.click('#b-kolonlar');
    await sayfa.locator('#panel label', { hasText: 'Tür' }).locator('input').uncheck();
    await sayfa.mouse.click(5, 850);
    await sayfa.reload();
    await sayfa.locator('#b-tablo tbody tr td').first().waitFor();
    const basliklar = () => sayfa.locator('#b-tablo thead th').evaluateAll((t) => t.map((h) => h.dataset.kolon));
    assert.equal((await basliklar()).includes('tur'), false);
    assert.deepEqual(JSON.parse(await sayfa.evaluate(() => localStorage.getItem('tolva-belge-tablo'))),
      { gizli: ['ozet', 'tur'], sabit: ['dosya_adi'] });

    await sayfa.evaluate(() => localStorage.setItem('tolva-belge-tablo', '{"gizli":["tur"],"sabit":"dosya_adi"}'));
    await sayfa.reload();
    await sayfa.locator('#b-tablo tbody tr td').first().waitFor();
    assert.deepEqual(await basliklar(), ['dosya_adi', 'firma', 'tur', 'durum', 'olusturma', 'sec', 'onay', 'fis']);
    assert.deepEqual(hatalar, []);
  });

  it('adresteki parça görünümü açar ve yükler', async () => {
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      await ikinci.goto(ajan.adres + '/#kuyruk');
      await ikinci.locator('#q-sayfa', { hasText: '2 kalem bekliyor' }).waitFor();
      assert.equal(await ikinci.locator('#sec-belgeler').isVisible(), false);
      assert.equal(await ikinci.locator('#menu button.etkin').textContent(), '999 kuyruğu');
    } finally {
      await baglam.close();
    }
  });

  // Failures the real agent cannot be made to give here (a poisoned lock, a proxy's 502, the
  // agent gone) are injected into the page's requests.
  it('sunucu hataları ileti satırında olduğu gibi görünür', async () => {
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      await ikinci.route('**/api/belgeler?*', (r) => r.fulfill({ status: 500, contentType: 'application/json', body: '{"hata":"kilit"}' }));
      await ikinci.route('**/api/bekleyen-kalemler?*', (r) => r.fulfill({ status: 502, contentType: 'text/html', body: '<h1>Bad Gateway</h1>' }));
      await ikinci.goto(ajan.adres + '/');
      await ikinci.locator('#b-mesaj', { hasText: /^kilit$/ }).waitFor();
      await ikinci.click('#menu button[data-sec="kuyruk"]');
      await ikinci.locator('#q-mesaj', { hasText: /^HTTP 502$/ }).waitFor();
      await ikinci.route('**/api/durum', (r) => r.abort());
      await ikinci.evaluate(() => durumYenile());
      assert.match(await ikinci.locator('#b-mesaj').textContent(), /^Ajan yanıt vermiyor: \S/);
      assert.equal(await ikinci.locator('#b-mesaj').getAttribute('class'), 'mesaj hata');
    } finally {
      await baglam.close();
    }
  });
});
