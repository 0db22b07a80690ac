// The help, diagnostics and log views against the real agent and a scripted stand-in of the
// maker's service (support exchange and a signed update manifest): the diagnosis and a repair,
// a support request and its answer, a backup, the update check and the installation's
// confirmation with a ready package placed beforehand, and the log.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { ajanBaslat, sayfaAc, tarayiciAc } from './yardimci.mjs';

// The maker's service: records what it gets, answers from `yanitlar` by "METHOD path".
function merkezBaslat(yanitlar) {
  const alinan = [];
  const sunucu = http.createServer((istek, yanit) => {
    let govde = '';
    istek.on('data', (d) => { govde += d; });
    istek.on('end', () => {
      alinan.push({ yontem: istek.method, yol: istek.url, basliklar: istek.headers, govde });
      const y = yanitlar[istek.method + ' ' + istek.url];
      yanit.writeHead(y ? y[0] : 404, { 'content-type': 'application/json' });
      yanit.end(y ? JSON.stringify(y[1]) : '{}');
    });
  });
  return new Promise((coz) => sunucu.listen(0, '127.0.0.1', () => coz({
    adres: `http://127.0.0.1:${sunucu.address().port}`, alinan, kapat: () => new Promise((c) => sunucu.close(c)),
  })));
}

const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
const acikAnahtar = publicKey.export({ format: 'jwk' }).x;
const imzala = (manifest) => {
  const yuk = Buffer.from(JSON.stringify(manifest));
  return yuk.toString('base64url') + '.' + crypto.sign(null, yuk, privateKey).toString('base64url');
};
const ozet = (b) => crypto.createHash('sha256').update(b).digest('hex');

describe('yardım, tanılama ve günlük', () => {
  let ajan, tarayici, sayfa, hatalar, merkez, tmp;
  const paket = Buffer.from('PK\u0003\u0004 hazır paket');

  before(async () => {
    merkez = await merkezBaslat({
      'POST /v1/destek': [201, { id: 'T-42' }],
      'GET /v1/destek/T-42': [200, { durum: 'yanitlandi', konu: 'Okuma sorunu', yanit: 'Tesseract kurup yeniden deneyin.' }],
      'GET /v1/ajan/manifest': [200, { token: imzala({ surum: '0.5.0', platform: 'windows-x64',
        url: 'https://paket.tolva.invalid/0.5.0.zip', sha256: ozet('x'), boyut: 3 * 1048576, yayin: 0 }) }],
    });
    // More than 100 old reading folders in the agent's temporary folder.
    tmp = mkdtempSync(path.join(os.tmpdir(), 'tolva-tarayici-tmp-'));
    const eski = new Date(Date.now() - 3 * 3600 * 1000);
    for (let i = 0; i < 101; i++) {
      const k = path.join(tmp, `tolva-ocr-1-${i}-0`);
      mkdirSync(k);
      utimesSync(k, eski, eski);
    }
    ajan = await ajanBaslat({
      ortam: { TOLVA_MERKEZ: merkez.adres, TOLVA_MERKEZ_ANAHTARI: 'tarayici-anahtari', TOLVA_ACIK_ANAHTAR: acikAnahtar,
        TOLVA_GUNCELLEME_URL: merkez.adres + '/v1/ajan/manifest', TMPDIR: tmp, SystemRoot: '' },
      hazirla: (klasor) => {
        const g = path.join(klasor, 'guncelleme');
        mkdirSync(g);
        const ad = path.join(g, 'tolva-ajan-0.6.0.zip');
        writeFileSync(ad, paket);
        writeFileSync(ad + '.token', imzala({ surum: '0.6.0', platform: 'windows-x64',
          url: 'https://paket.tolva.invalid/0.6.0.zip', sha256: ozet(paket), boyut: paket.length, yayin: 0 }));
        writeFileSync(ad + '.sha256', `${ozet(paket)}  ${ad}\n`);
      },
    });
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    await sayfa.goto(ajan.adres + '/');
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
    await merkez?.kapat();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  it('denetim bulguları listeler ve otomatik düzeltme çalışır', async () => {
    await Promise.all([
      sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/destek/tani'),
      sayfa.click('#menu button[data-sec="yardim"]'),
    ]);
    const kutu = sayfa.locator('#y-bulgular .bulgu[data-kod="GECICI_KLASOR"]');
    await kutu.waitFor();
    assert.match(await sayfa.locator('#y-mesaj').textContent(), /^\d+ bulgu: \d+ kritik, \d+ uyarı, \d+ bilgi\.$/);
    assert.equal(await kutu.locator('b').textContent(), 'Geçici okuma klasörleri 0 MB yer tutuyor');
    assert.equal(await kutu.locator('.rozet').textContent(), 'Bilgi');
    assert.deepEqual(await kutu.locator('ol li').allTextContents(),
      ['Otomatik düzelt bir saatten eski geçici okuma klasörlerini siler.', 'Belgeleriniz ve veritabanınız bu temizlikten etkilenmez.']);
    // A finding without a repair has no button; the ready package is reported.
    const hazir = sayfa.locator('#y-bulgular .bulgu[data-kod="GUNCELLEME_HAZIR"]');
    assert.equal(await hazir.locator('b').textContent(), 'Yeni sürüm indirildi: tolva-ajan-0.6.0');
    assert.equal(await hazir.locator('button').count(), 0);
    // Warnings come before information.
    const kodlar = await sayfa.locator('#y-bulgular .bulgu').evaluateAll((b) => b.map((x) => x.dataset.kod));
    assert.ok(kodlar.indexOf('GUNCELLEME_KAPALI') < kodlar.indexOf('GECICI_KLASOR'), kodlar.join());

    await Promise.all([
      sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/destek/tani'),
      kutu.locator('button', { hasText: 'Otomatik düzelt' }).click(),
    ]);
    await sayfa.locator('#y-duzelt-mesaj', { hasText: '101 geçici klasör silindi, 0 MB boşaldı.' }).waitFor();
    assert.equal(await sayfa.locator('#y-duzelt-mesaj').getAttribute('class'), 'mesaj ok');
    await sayfa.locator('#y-bulgular .bulgu[data-kod="GECICI_KLASOR"]').waitFor({ state: 'detached' });
    assert.equal(readdirSync(tmp).filter((a) => a.startsWith('tolva-ocr-')).length, 0);
  });

  it('destek talebi gönderilir ve yanıtı okunur', async () => {
    await sayfa.fill('#y-konu', ' ab ');
    await sayfa.fill('#y-metin', 'Fotoğraflı belgeler okunmuyor.');
    await sayfa.click('#y-gonder');
    assert.equal(await sayfa.locator('#y-destek-mesaj').textContent(), 'Konu en az 3 karakter olmalı.');
    assert.equal(merkez.alinan.filter((a) => a.yol === '/v1/destek').length, 0);

    await sayfa.fill('#y-konu', 'Okuma sorunu');
    await sayfa.click('#y-gonder');
    await sayfa.locator('#y-destek-mesaj', { hasText: 'Talebiniz alındı.' }).waitFor();
    assert.equal(await sayfa.inputValue('#y-metin'), '');
    const gonderilen = merkez.alinan.find((a) => a.yol === '/v1/destek');
    assert.equal(gonderilen.basliklar.authorization, 'Bearer tarayici-anahtari');
    const govde = JSON.parse(gonderilen.govde);
    assert.equal(govde.konu, 'Okuma sorunu');
    assert.equal(govde.paket.surum, '0.4.3');

    await sayfa.click('#y-yanit-denetle');
    await sayfa.locator('#y-destek-mesaj', { hasText: 'Yanıt geldi.' }).waitFor();
    assert.equal(await sayfa.locator('#y-yanit pre').textContent(), 'Tesseract kurup yeniden deneyin.');
  });

  it('tanılama, yedek ve güncelleme', async () => {
    await Promise.all([
      sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/tanilama'),
      sayfa.click('#menu button[data-sec="tanilama"]'),
    ]);
    await sayfa.locator('#t-guncelleme-satir', { hasText: 'tolva-ajan-0.6.0' }).waitFor();
    // This agent runs on Linux: the package is verified, and the view says installing needs Windows.
    const kurulumYok = 'Kurulum Windows gerektirir: bu sistemde yeni sürüm indirilir ve doğrulanır, kurulmaz.';
    assert.equal(await sayfa.locator('#t-guncelleme-satir').textContent(),
      'Yeni sürüm indirildi ve doğrulandı: tolva-ajan-0.6.0. ' + kurulumYok);
    assert.equal(await sayfa.isVisible('#t-kur'), false);
    assert.equal(await sayfa.locator('#t-kurulum-notu').textContent(), kurulumYok);
    const tanilama = JSON.parse(await sayfa.locator('#t-tanilama').textContent());
    assert.equal(tanilama.platform, 'linux');
    assert.equal(tanilama.surum, '0.4.3');
    assert.equal(tanilama.guncelleme.hazir, true);
    const [indirilen] = await Promise.all([sayfa.waitForEvent('download'), sayfa.click('#t-indir')]);
    assert.equal(indirilen.suggestedFilename(), 'tolva-tanilama-' + new Date().toISOString().slice(0, 10) + '.json');

    await sayfa.click('#t-yedek-al');
    await sayfa.locator('#t-yedek-satir', { hasText: 'Yedek alındı: ajan-' }).waitFor();
    assert.match(await sayfa.locator('#t-yedek-satir').textContent(), /^Yedek alındı: ajan-.*\.db \(\d+ KB\)$/);

    // On Windows (its diagnostics say so) installing is offered, and asks first; cancelled,
    // nothing is sent.
    const { baglam, sayfa: win } = await sayfaAc(tarayici);
    try {
      await win.route('**/api/tanilama', async (r) => {
        const y = await r.fetch();
        r.fulfill({ response: y, json: { ...(await y.json()), platform: 'windows' } });
      });
      await win.goto(ajan.adres + '/#tanilama');
      await win.locator('#t-guncelleme-satir', { hasText: 'Kurmak için aşağıdaki düğmeyi kullan.' }).waitFor();
      let kurIstekleri = 0;
      win.on('request', (r) => { if (new URL(r.url()).pathname === '/api/guncelleme/kur') kurIstekleri++; });
      assert.equal(await win.isEnabled('#t-kur'), true);
      const soru = new Promise((c) => win.once('dialog', async (d) => { c(d.message()); await d.dismiss(); }));
      await win.click('#t-kur');
      assert.equal(await soru, 'Ajan kapanacak ve yeni sürüm başlatılacak. Devam edilsin mi?');
      assert.equal(kurIstekleri, 0);
      // Accepted: the request goes out; here there is no PowerShell, so the agent stays and says why.
      win.once('dialog', (d) => d.accept());
      await Promise.all([
        win.waitForResponse((y) => new URL(y.url()).pathname === '/api/guncelleme/kur'),
        win.click('#t-kur'),
      ]);
      await win.locator('#t-guncelleme-mesaj', { hasText: 'guncelleme baslatilamadi' }).waitFor();
      assert.equal(kurIstekleri, 1);
      // A refusal (200 with durum "hata") is an error, not a success waiting for a restart.
      assert.match(await win.locator('#t-guncelleme-mesaj').textContent(), /^Kurulamadı: guncelleme baslatilamadi/);
      assert.equal(await win.locator('#t-guncelleme-mesaj').getAttribute('class'), 'mesaj hata');

      await win.click('#t-kontrol');
      await win.locator('#t-guncelleme-mesaj', { hasText: 'Yeni sürüm var: 0.5.0 (3 MB)' }).waitFor();
      assert.equal(await win.locator('#t-guncelleme-mesaj').getAttribute('class'), 'mesaj uyari');
      assert.equal(await win.isEnabled('#t-kur'), false);
    } finally {
      await baglam.close();
    }
  });

  it('günlük en yeni kayıtları gösterir', async () => {
    await Promise.all([
      sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/gunluk'),
      sayfa.click('#menu button[data-sec="gunluk"]'),
    ]);
    assert.deepEqual(await sayfa.locator('#g-tablo thead th').allTextContents(), ['Zaman', 'Tür', 'Mesaj']);
    const y = await ajan.api('/api/kalem/toplu', { method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ kalemler: ['a4 kağıt'], hesap: '770' }) });
    assert.equal(y.durum, 200, JSON.stringify(y.govde));
    await Promise.all([
      sayfa.waitForResponse((r) => new URL(r.url()).pathname === '/api/gunluk'),
      sayfa.click('#menu button[data-sec="gunluk"]'),
    ]);
    const ilk = sayfa.locator('#g-tablo tbody tr').first();
    assert.equal(await ilk.locator('td').nth(1).textContent(), 'ogretme');
    assert.match(await ilk.locator('td').first().textContent(), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });

  it('bulgu satırı, düzeltmesiz bulgu ve jeton kutusu', async () => {
    // Replies the agent cannot be brought to give on demand, scripted at the page's edge.
    const bulgu = (kod, siddet, duzeltme) => ({ kod, siddet, baslik: kod + ' başlığı', cozum_adimlari: ['bir', 'iki'],
      otomatik_duzeltilebilir: true, duzeltme });
    await sayfa.route('**/api/destek/tani', (r) => r.fulfill({ json: {
      bulgular: [bulgu('A', 'kritik', 'yedek_al'), bulgu('B', 'uyari', null), bulgu('C', 'uyari', 'gecici_temizle')],
      ozet: { kritik: 1, uyari: 2, bilgi: 0 }, zaman: '2026-01-01T00:00:00+00:00' } }));
    await sayfa.click('#menu button[data-sec="yardim"]');
    await sayfa.locator('#y-bulgular .bulgu[data-kod="C"]').waitFor();
    assert.equal(await sayfa.locator('#y-mesaj').textContent(), '3 bulgu: 1 kritik, 2 uyarı, 0 bilgi.');
    assert.equal(await sayfa.locator('#y-mesaj').getAttribute('class'), 'mesaj hata');
    assert.equal(await sayfa.locator('#y-bulgular .bulgu').count(), 3);
    assert.equal(await sayfa.locator('#y-bulgular .bulgu[data-kod="B"] button').count(), 0);
    assert.deepEqual(await sayfa.locator('#y-bulgular .rozet').allTextContents(), ['Kritik', 'Uyarı', 'Uyarı']);
    await sayfa.unroute('**/api/destek/tani');

    // The real pairing route first: the test agent listens on loopback only, so the note is the
    // agent's warning.
    const dogrudan = 'TOLVA_DIS_ADRES ayarlı değil; telefonda bu bilgisayarın yerel ağ IP adresini kullanın (örn. http://192.168.1.x:8770).';
    const yalnizYerel = 'Ajan yalnız bu bilgisayardan erişilebilir; telefon için TOLVA_AJAN_ADRES=0.0.0.0:8770 ile başlatın';
    await sayfa.click('#menu button[data-sec="tanilama"]');
    const [eslesme] = await Promise.all([
      sayfa.waitForResponse((y) => y.url().endsWith('/api/eslesme')),
      sayfa.click('#t-jeton-uret'),
    ]);
    assert.equal(eslesme.status(), 200);
    const verilen = await eslesme.json();
    await sayfa.locator('#t-jeton', { hasText: verilen.jeton }).waitFor();
    assert.equal(verilen.uyari, yalnizYerel);
    assert.equal(await sayfa.locator('#t-jeton-adres').textContent(), 'Adres: ' + ajan.adres);
    assert.equal(await sayfa.locator('#t-jeton-not').textContent(), yalnizYerel);
    assert.equal(await sayfa.locator('#t-jeton-mesaj').textContent(), 'Telefon aynı ağda olmalı; jeton 30 dakika geçerli.');

    // A network address and a fixed expiry cannot be had from the agent on demand: scripted.
    for (const [adres, not] of [
      ['http://127.0.0.1:8770', dogrudan],
      ['http://192.168.1.20:8770', ''],
    ]) {
      await sayfa.route('**/api/eslesme', (r) => r.fulfill({ json: { jeton: '123456', adres,
        bitis: '2026-01-01T10:30:00.123+00:00', kural: 'Jeton 30 dakika geçerli.' } }));
      await sayfa.click('#menu button[data-sec="tanilama"]');
      await sayfa.click('#t-jeton-uret');
      // The token is the same in every round: the address tells this round's reply is shown.
      await sayfa.locator('#t-jeton-adres', { hasText: 'Adres: ' + adres }).waitFor();
      assert.equal(await sayfa.locator('#t-jeton', { hasText: '123456' }).count(), 1);
      assert.equal(await sayfa.locator('#t-jeton-not').textContent(), not);
      assert.equal(await sayfa.locator('#t-jeton-bitis').textContent(), ' · Geçerlilik: 2026-01-01 10:30:00');
      assert.equal(await sayfa.locator('#t-jeton-mesaj').textContent(), 'Jeton 30 dakika geçerli.');
      await sayfa.unroute('**/api/eslesme');
    }
  });

  it('konsolda hata yok', () => {
    assert.deepEqual(hatalar, []);
  });
});
