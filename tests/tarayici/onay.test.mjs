// The approval setting filled as the form reads, and a foreign invoice booked at a rate of the
// rate table confirmed by a person from the documents view and then exported.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ajanBaslat, faturaYaz, sayfaAc, tarayiciAc } from './yardimci.mjs';

const bekle = (ms) => new Promise((c) => setTimeout(c, ms));

describe('onay ayarı, kur onayı', () => {
  let ajan, tarayici, sayfa, hatalar;
  const satir = (ad) => sayfa.locator('#b-tablo tbody tr', { has: sayfa.locator(`td:first-child:text-is("${ad}")`) });
  const gonder = (yol, yontem, govde) => ajan.api(yol, {
    method: yontem, headers: { 'content-type': 'application/json' }, body: JSON.stringify(govde),
  });

  before(async () => {
    ajan = await ajanBaslat();
    for (const [yol, yontem, govde] of [
      ['/api/firma', 'POST', { kod: 'ACME', ad: 'Acme Ltd.' }],
      ['/api/kural-ayari', 'POST', { firma: 'ACME', doviz_kurali: true }],
      ['/api/kalem', 'POST', { kalem: 'Kırtasiye', hesap: '770' }],
      ['/api/kur-cetveli', 'PUT', { kurlar: [{ tarih: '2024-03-04', para_birimi: 'USD', alis_kuru: '32.1234',
        kaynak: 'TCMB döviz alış' }] }],
    ]) {
      const y = await gonder(yol, yontem, govde);
      assert.equal(y.durum, 200, yol + ' ' + JSON.stringify(y.govde));
    }
    // No rate of its own and no TL amounts: booked at the table's rate of the day before.
    faturaYaz(ajan.faturalar, 'usd-mart.xml', {
      no: 'USD2024000000001', uuid: '3f1c2a10-0000-4000-8000-000000000101', tarih: '2024-03-05', para: 'USD',
      kalemler: [['Kırtasiye', 10000]],
    });
    const y = await gonder('/api/tara', 'POST', { klasor: ajan.faturalar, firma: 'ACME' });
    assert.equal(y.durum, 200, JSON.stringify(y.govde));
    await ajan.okumaBitsin();
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    await sayfa.goto(ajan.adres + '/');
    await satir('usd-mart.xml').waitFor();
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
  });

  it('onay ayarı gösterildiği sırayla doldurulur, kayıtlı hali görünür', async () => {
    await sayfa.click('summary:text-is("Onay ayarı")');
    // The firm comes first, then the tick and the approver.
    const sira = await sayfa.locator('#oa-firma, #oa-gerekli, #oa-onaylayan').evaluateAll((e) => e.map((x) => x.id));
    assert.deepEqual(sira, ['oa-firma', 'oa-gerekli', 'oa-onaylayan']);
    await sayfa.locator('#oa-durum', { hasText: 'Tüm firmalar: aktarımdan önce onay istenmiyor · onaylayan Yerel kullanıcı' })
      .waitFor();

    // The firm's setting arrives only after the person has ticked the box and typed the name.
    let birak;
    const tutuldu = new Promise((c) => { birak = c; });
    await sayfa.route('**/api/onay-ayari?*', async (r) => { await tutuldu; await r.continue(); });
    await sayfa.fill('#oa-firma', 'acme');
    const yuklendi = sayfa.waitForResponse((y) => y.url().includes('/api/onay-ayari?firma=acme'));
    await sayfa.check('#oa-gerekli');  // leaves the firm field: its setting is asked for
    await sayfa.fill('#oa-onaylayan', 'Ayşe Yılmaz');
    birak();
    await yuklendi;
    await sayfa.locator('#oa-durum', { hasText: 'ACME: aktarımdan önce onay istenmiyor' }).waitFor();
    assert.equal(await sayfa.isChecked('#oa-gerekli'), true);
    assert.equal(await sayfa.inputValue('#oa-onaylayan'), 'Ayşe Yılmaz');
    await sayfa.unroute('**/api/onay-ayari?*');

    const [kayit] = await Promise.all([
      sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/onay-ayari' && r.method() === 'PUT'),
      sayfa.click('#oa-kaydet'),
    ]);
    assert.deepEqual(kayit.postDataJSON(), { onay_gerekli: true, onaylayan: 'Ayşe Yılmaz', firma: 'acme' });
    await sayfa.locator('#oa-durum', { hasText: 'ACME: aktarımdan önce onay isteniyor · onaylayan Ayşe Yılmaz' }).waitFor();
    await sayfa.locator('#b-mesaj', { hasText: 'Onay ayarı kaydedildi.' }).waitFor();
    const saklanan = await ajan.api('/api/onay-ayari?firma=ACME');
    assert.deepEqual([saklanan.govde.onay_gerekli, saklanan.govde.onaylayan, saklanan.govde.kaynak],
      [true, 'Ayşe Yılmaz', 'firma']);

    assert.deepEqual(hatalar, []);

    // A firm never added is refused and nothing is stored for it (the browser logs the 404).
    await sayfa.fill('#oa-firma', 'DENİZ');
    await sayfa.click('#oa-kaydet');
    await sayfa.locator('#b-mesaj', { hasText: 'firma bulunamadı: DENİZ' }).waitFor();
    assert.deepEqual(hatalar.splice(0), ['Failed to load resource: the server responded with a status of 404 (Not Found)']);
    assert.equal((await ajan.api('/api/onay-ayari?firma=DEN%C4%B0Z')).govde.kaynak, 'varsayilan');
  });

  it('tablo kuruyla okunan fatura kuru onaylanınca aktarılır', async () => {
    const usd = satir('usd-mart.xml');
    assert.equal(await usd.locator('.rozet').textContent(), 'Kontrol gerekli');
    // Its preview is in lira, written as money is written here.
    await usd.locator('button[data-is="onizle"]').click();
    await sayfa.locator('#onizleme', { hasText: 'Borç 3.854,81 · Alacak 3.854,81' }).waitFor();

    await usd.locator('button[data-is="onayla"]', { hasText: 'Kuru onayla' }).click();
    await sayfa.locator('#b-mesaj', { hasText: 'Belge onaylandı.' }).waitFor();
    for (let i = 0; i < 50 && (await usd.locator('.rozet').textContent()) !== 'Onaylandı'; i++) await bekle(100);
    assert.equal(await usd.locator('.rozet').textContent(), 'Onaylandı');
    assert.equal(await usd.locator('button[data-is="onayla"]').count(), 0);

    await usd.locator('button[data-is="gecmis"]').click();
    const cekmece = sayfa.locator('#cekmece');
    const gecis = cekmece.locator('tr', { has: sayfa.locator('td', { hasText: 'Kontrol gerekli → Onaylandı' }) });
    await gecis.waitFor();
    assert.match(await gecis.textContent(), /kur cetvelinden USD 04\.03\.2024 32\.123400 · kaynak: TCMB döviz alış/);
    await sayfa.keyboard.press('Escape');

    const [indirme] = await Promise.all([sayfa.waitForEvent('download'), sayfa.click('#b-excel')]);
    assert.match(indirme.suggestedFilename(), /^tolva-fis-\d{8}-\d{6}\.xlsx$/);
    await sayfa.locator('#b-mesaj', { hasText: /^1 fiş indirildi .*Aynı fişler tekrar aktarılmaz\.$/ }).waitFor();
    const liste = await ajan.api('/api/belgeler');
    assert.equal(liste.govde.kayitlar[0].durum, 'Aktarıldı');
    assert.deepEqual(hatalar, []);
  });
});
