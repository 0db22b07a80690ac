// The integrations view against the real agent and scripted Elpo and Mikro peers on loopback:
// integrator credentials and a fetch that reaches "Bitti", a voucher previewed and sent with the
// consent box, the neutral CSV file, and a MASAK check with its draft.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ajanBaslat, faturaYaz, sayfaAc, tarayiciAc } from './yardimci.mjs';

const burasi = path.dirname(fileURLToPath(import.meta.url));
const json = (y, durum, govde) => { y.writeHead(durum, { 'content-type': 'application/json' }); y.end(JSON.stringify(govde)); };

// Answers by path; records every request.
function sunucuBaslat(isle) {
  const istekler = [];
  const s = http.createServer((i, y) => {
    let govde = '';
    i.on('data', (d) => { govde += d; });
    i.on('end', () => { istekler.push({ yol: i.url, govde }); isle(i, y, govde); });
  });
  return new Promise((coz) => s.listen(0, '127.0.0.1', () => coz({ s, istekler, adres: `http://127.0.0.1:${s.address().port}` })));
}

describe('entegrasyon', () => {
  let ajan, tarayici, sayfa, hatalar, elpo, mikro;
  const faturalar = [];

  before(async () => {
    process.env.TOLVA_ERP_GONDERIM = '1';
    ajan = await ajanBaslat();
    for (const [n, no] of [[1, 'TNR2025000000001'], [2, 'TNR2025000000002']]) {
      faturaYaz(ajan.faturalar, `f${n}.xml`, { no, uuid: `3f1c2a10-0000-4000-8000-00000000000${n}`, tarih: '2025-01-1' + n,
        kalemler: [['Toner Kartuşu', 100000 * n]] });
      faturalar.push({ uuid: `3f1c2a10-0000-4000-8000-00000000000${n}`, no, tarih: '2025-01-1' + n,
        xml: readFileSync(path.join(ajan.faturalar, `f${n}.xml`)) });
    }
    const y = await ajan.api('/api/kalem', { method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ kalem: 'Toner Kartuşu', hesap: '770.01.005' }) });
    assert.equal(y.durum, 200, JSON.stringify(y.govde));
    elpo = await sunucuBaslat((i, y, govde) => {
      if (i.url === '/token') return json(y, 200, { access_token: 'elpo-token' });
      if (i.headers.authorization !== 'Bearer elpo-token') return json(y, 401, {});
      if (i.url === '/api/v1/EInvoice/inbox/invoices') {
        return json(y, 200, { success: true, data: faturalar.map((f) => ({ uuid: f.uuid, invoiceNo: f.no, invoiceDate: f.tarih,
          senderIdentifier: '1234567890', payableAmount: 1.5 })) });
      }
      const f = faturalar.find((x) => x.uuid === JSON.parse(govde).uuid[0]);
      return json(y, 200, { success: true, data: f ? [{ documentData: { data: f.xml.toString('base64') } }] : [] });
    });
    mikro = await sunucuBaslat((i, y) => json(y, 200, { result: [{ StatusCode: 200, Data: 123 }] }));
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    // The view has no address fields: the office's endpoint addresses are added to the saved record.
    await sayfa.route('**/api/entegrasyon/*/kimlik', (r) => {
      const govde = r.request().postDataJSON();
      if (r.request().method() !== 'PUT') return r.continue();
      const ad = new URL(r.request().url()).pathname.split('/')[3];
      if (ad === 'entegrator') Object.assign(govde, { api_adresi: elpo.adres, token_adresi: elpo.adres + '/token' });
      return r.continue({ postData: JSON.stringify(govde) });
    });
    await sayfa.goto(ajan.adres + '/');
    await Promise.all([sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/entegrasyon'),
      sayfa.click('#menu button[data-sec="entegrasyon"]')]);
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
    elpo?.s.close();
    mikro?.s.close();
    delete process.env.TOLVA_ERP_GONDERIM;
  });

  it('bağlayıcı listesi, koruma satırı ve kimlik kutuları', async () => {
    await sayfa.locator('#en-liste tbody tr').nth(10).waitFor();
    assert.equal(await sayfa.locator('#en-liste tbody tr').count(), 11);
    assert.match(await sayfa.locator('#en-koruma').textContent(), /^Bu sistemde Windows DPAPI yok: .* ERP gönderimi: açık \(her istekte onay gerekir\)\.$/);
    assert.match(await sayfa.locator('#en-masak-not').textContent(), /^MASAK şüpheli işlem bildirimi/);
    assert.equal(await sayfa.locator('[data-ent="mikro"] [data-alan="sifre"]').getAttribute('type'), 'password');
    assert.equal(await sayfa.locator('[data-ent="mikro"] [data-alan="sifre"]').getAttribute('autocomplete'), 'new-password');
  });

  it('entegratör kimliği kaydedilir ve çekme Bitti olur', async () => {
    const kutu = sayfa.locator('[data-ent="entegrator"]');
    await kutu.locator('[data-alan="kullanici"]').fill('ofis');
    await kutu.locator('[data-alan="parola"]').fill(' parola ');
    const [kayit] = await Promise.all([sayfa.waitForRequest((r) => r.method() === 'PUT'), kutu.locator('button', { hasText: 'Kaydet' }).click()]);
    assert.equal(JSON.parse(kayit.postData()).parola, ' parola ');
    await kutu.locator('.mesaj', { hasText: 'Kaydedildi. Değerler artık geri okunamaz.' }).waitFor();
    assert.equal(await kutu.locator('[data-alan="parola"]').inputValue(), '');
    await sayfa.locator('#en-liste tbody tr', { hasText: 'Elpo' }).locator('.rozet', { hasText: 'kimlik kayıtlı' }).waitFor();

    await sayfa.fill('#en-baslangic', '2025-01-01');
    await sayfa.fill('#en-bitis', '2025-01-31');
    await sayfa.click('#en-cek');
    await sayfa.locator('#en-cek-mesaj', { hasText: 'Çekme başladı.' }).waitFor();
    await sayfa.locator('#en-ilerleme', { hasText: 'Bitti · elpo · 2025-01-01 - 2025-01-31' }).waitFor({ timeout: 20000 });
    assert.match(await sayfa.locator('#en-ilerleme').textContent(), /indirilen 2, yeni 2, mükerrer 0, okunamayan 0/);
  });

  it('fiş önizlenir ve onay kutusuyla Mikro\'ya gönderilir', async () => {
    const y = await ajan.api('/api/entegrasyon/mikro/kimlik', { method: 'PUT', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ taban_url: mikro.adres, api_anahtari: 'anahtar-1', calisma_yili: '2025', firma_kodu: 'F1',
        kullanici_kodu: 'K1', sifre: 'gizli-1' }) });
    assert.equal(y.durum, 200, JSON.stringify(y.govde));
    await ajan.okumaBitsin();
    const belgeler = (await ajan.api('/api/belgeler')).govde.kayitlar;
    const belge = belgeler.find((b) => b.durum === 'Hazır');
    assert.ok(belge, JSON.stringify(belgeler));
    const onay = await ajan.api(`/api/belge/${belge.id}/onay`, { method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ islem: 'onayla' }) });
    assert.equal(onay.durum, 200, JSON.stringify(onay.govde));

    await sayfa.fill('#en-belge', belge.id);
    await sayfa.fill('#en-fis', '');
    const [onizleme] = await Promise.all([sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/entegrasyon/erp/onizle'),
      sayfa.click('#en-onizle')]);
    assert.equal(JSON.parse(onizleme.postData()).fis, 0);
    await sayfa.locator('#en-erp-mesaj', { hasText: 'Önizleme hazır. ERP\'ye hiçbir şey gönderilmedi.' }).waitFor();
    const yuk = await sayfa.locator('#en-yuk').textContent();
    assert.match(yuk, /"ApiKey": "<gizli>"/);
    assert.ok(!yuk.includes('anahtar-1') && !yuk.includes('gizli-1'));
    assert.equal(await sayfa.locator('#en-gonder').isDisabled(), true);
    await sayfa.check('#en-onay');
    await sayfa.click('#en-gonder');
    await sayfa.locator('#en-erp-mesaj', { hasText: 'Sonuç: gonderildi · referans 123' }).waitFor();
    assert.equal(await sayfa.locator('#en-onay').isChecked(), false);
    assert.equal(await sayfa.locator('#en-gonder').isDisabled(), true);
    assert.equal(mikro.istekler.length, 1);
  });

  // Holds the requests to `yol` until the returned function is called.
  async function tut(yol) {
    let birak;
    const bekle = new Promise((coz) => { birak = coz; });
    await sayfa.route(yol, async (r) => { await bekle; return r.continue(); });
    return async () => { birak(); await sayfa.unroute(yol); };
  }

  it('nötr CSV indirilir; düğme istek sürerken kapalıdır', async () => {
    const birak = await tut('**/api/fis-disa-aktar*');
    const indirme = sayfa.waitForEvent('download');
    await sayfa.click('#en-csv');
    assert.equal(await sayfa.locator('#en-csv').isDisabled(), true);
    await birak();
    assert.match((await indirme).suggestedFilename(), /\.csv$/);
    await sayfa.locator('#en-csv-mesaj', { hasText: /^1 fiş indirildi \(/ }).waitFor();
    assert.equal(await sayfa.locator('#en-csv').isDisabled(), false);
  });

  it('MASAK kontrolü ve taslak', async () => {
    await sayfa.fill('#en-masak-girdi', '[1');
    await sayfa.click('#en-masak-kontrol');
    await sayfa.locator('#en-masak-mesaj', { hasText: 'Girdi geçerli JSON değil.' }).waitFor();
    const girdi = readFileSync(path.join(burasi, '../../libs/masak/tests/veri/ornek_girdi.json'), 'utf8');
    await sayfa.fill('#en-masak-girdi', girdi);
    await sayfa.click('#en-masak-kontrol');
    await sayfa.locator('#en-masak-mesaj', { hasText: / bulgu/ }).waitFor();
    await sayfa.locator('#en-masak-sonuc tbody tr').first().waitFor();
    const birak = await tut('**/api/masak/kontrol');
    const indirme = sayfa.waitForEvent('download');
    await sayfa.click('#en-masak-indir');
    assert.equal(await sayfa.locator('#en-masak-indir').isDisabled(), true);
    await birak();
    assert.ok((await indirme).suggestedFilename().length > 0);
    await sayfa.locator('#en-masak-mesaj', { hasText: 'Taslak indirildi (' }).waitFor();
    assert.equal(await sayfa.locator('#en-masak-indir').isDisabled(), false);
  });

  it('konsolda hata yok', () => {
    assert.deepEqual(hatalar, []);
  });
});
