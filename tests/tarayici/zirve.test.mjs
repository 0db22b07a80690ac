// The console's Zirve view against the test build of the agent, whose Zirve seam holds the
// in-memory Zirve database: settings, connection test, databases, schema and columns, the
// schema fingerprint and its approval, the chart of accounts, learning from the ledger and
// the read-only query box.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { ajanBaslat, ciktiKlasoru, sayfaAc, tarayiciAc } from './yardimci.mjs';

describe('Zirve görünümü', () => {
  let ajan, tarayici, sayfa, hatalar;
  const ileti = (id) => sayfa.locator('#' + id);
  const iletiOlsun = (id, metin) => sayfa.locator('#' + id, { hasText: metin }).waitFor();

  before(async () => {
    ajan = await ajanBaslat();
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    await sayfa.goto(ajan.adres + '/#zirve');
    await sayfa.locator('#sec-zirve').waitFor();
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
  });

  it('görünüm açılır, hiçbir şey yüklemez', async () => {
    assert.equal(await sayfa.locator('#menu button.etkin').textContent(), 'Zirve');
    assert.equal(await sayfa.locator('#zp-onayla').isDisabled(), true);
    assert.equal(await ileti('z-cikti').textContent(), '');
    assert.deepEqual(hatalar, []);
  });

  it('Kaydet ayarları gönderir, parola sayfaya geri gelmez', async () => {
    await sayfa.fill('#z-sunucu', '127.0.0.1,1433');
    await sayfa.fill('#z-veritabani', 'ZIRVE2024');
    await sayfa.fill('#z-kullanici', 'tolva_ro');
    await sayfa.fill('#z-parola', 'gizli-parola');
    const [istek] = await Promise.all([
      sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/zirve/ayar'),
      sayfa.click('#z-kaydet'),
    ]);
    assert.deepEqual(istek.postDataJSON(),
      { sunucu: '127.0.0.1,1433', veritabani: 'ZIRVE2024', kullanici: 'tolva_ro', parola: 'gizli-parola' });
    await iletiOlsun('z-mesaj', 'Kaydedildi. Parola diske yazılmadı.');
    assert.equal(await ileti('z-mesaj').getAttribute('class'), 'mesaj ok');
    await sayfa.locator('#zirve-metin', { hasText: '127.0.0.1,1433' }).waitFor();

    // A fresh page gets the three fields from the status refresh, never the password.
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      await ikinci.goto(ajan.adres + '/#zirve');
      await ikinci.waitForFunction(() => document.getElementById('z-kullanici').value === 'tolva_ro');
      assert.equal(await ikinci.inputValue('#z-sunucu'), '127.0.0.1,1433');
      assert.equal(await ikinci.inputValue('#z-veritabani'), 'ZIRVE2024');
      assert.equal(await ikinci.inputValue('#z-parola'), '');
      assert.equal(await ikinci.getAttribute('#z-parola', 'type'), 'password');
    } finally {
      await baglam.close();
    }
  });

  it('bağlantı testi, veritabanları, şema ve kolonlar', async () => {
    await sayfa.click('#z-test');
    await iletiOlsun('z-mesaj', 'Bağlantı kuruldu.');
    assert.match(await sayfa.locator('#z-cikti pre').textContent(), /^Microsoft SQL Server 2019/);

    await sayfa.click('#z-vt');
    await sayfa.locator('#z-cikti pre', { hasText: 'ZIRVE2023' }).waitFor();
    assert.equal(await sayfa.locator('#z-cikti pre').textContent(), 'ZIRVE2023\nZIRVE2024');
    assert.equal(await ileti('z-mesaj').textContent(), '');

    await sayfa.click('#z-sema');
    await sayfa.locator('#z-cikti table').waitFor();
    assert.deepEqual(await sayfa.locator('#z-cikti thead th').allTextContents(), ['Tablo', 'Kolon', '']);
    assert.deepEqual(await sayfa.locator('#z-cikti tbody td:first-child').allTextContents(),
      ['ExpressAktarim.Fatura', 'dbo.fisbil', 'dbo.hesplan', 'dbo.yevmiye']);

    await sayfa.locator('#z-cikti tbody tr', { hasText: 'dbo.hesplan' }).getByRole('button', { name: 'kolonlar' }).click();
    await sayfa.locator('#zk-cikti h3', { hasText: 'dbo.hesplan' }).waitFor();
    assert.deepEqual(await sayfa.locator('#zk-cikti thead th').allTextContents(), ['Kolon', 'Tür', 'Null']);
    const satirlar = await sayfa.locator('#zk-cikti tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(satirlar, [['Kod', 'varchar', 'NO'], ['Detay', 'char', 'YES']]);
  });

  // Replies the stand-in does not give are injected into the page's requests.
  it('başarısız bağlantı testi ve satırsız sorgu yanıtı', async () => {
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      await ikinci.route('**/api/zirve/test', (r) => r.fulfill({
        status: 200, contentType: 'application/json', body: '{"bagli":false,"hata":"sunucuya ulaşılamadı (x:1433): refused"}',
      }));
      await ikinci.route('**/api/zirve/sorgu', (r) => r.fulfill({
        status: 200, contentType: 'application/json', body: '{"basliklar":["0:Kod"],"satirlar":[]}',
      }));
      await ikinci.goto(ajan.adres + '/#zirve');
      await ikinci.click('#z-test');
      await ikinci.locator('#z-mesaj', { hasText: 'Bağlantı kurulamadı.' }).waitFor();
      assert.equal(await ikinci.locator('#z-mesaj').textContent(), 'Bağlantı kurulamadı.');
      // The reply's own reason below the fixed line.
      assert.equal(await ikinci.locator('#z-cikti p.hata').textContent(), 'sunucuya ulaşılamadı (x:1433): refused');

      await ikinci.fill('#zs-sql', 'select Kod from dbo.hesplan where 1 = 0');
      await ikinci.click('#zs-calistir');
      await ikinci.locator('#zs-cikti thead th', { hasText: '0:Kod' }).waitFor();
      assert.equal(await ikinci.locator('#zs-cikti tbody tr').count(), 0);
    } finally {
      await baglam.close();
    }
  });

  it('şema parmak izi denetlenir ve onaylanır', async () => {
    await sayfa.click('#zp-denetle');
    await iletiOlsun('zp-mesaj', /^Onay yok\. /);
    assert.equal(await ileti('zp-mesaj').getAttribute('class'), 'mesaj hata');
    assert.match(await sayfa.locator('#zp-cikti').textContent(), /Şu anki iz: [0-9a-f]{16}…/);
    assert.match(await sayfa.locator('#zp-cikti').textContent(), /İzlenen tablolar: \S/);
    assert.equal(await sayfa.locator('#zp-onayla').isDisabled(), false);

    // Cancelled: nothing is sent.
    let onayIstegi = 0;
    sayfa.on('request', (r) => { if (new URL(r.url()).pathname === '/api/zirve/parmak-izi/onayla') onayIstegi++; });
    const kisa = (await sayfa.locator('#zp-cikti .mono').first().textContent());
    let soru = '';
    sayfa.once('dialog', (d) => { soru = d.message(); d.dismiss(); });
    await sayfa.click('#zp-onayla');
    assert.equal(soru, `Zirve şeması şu an gösterilen parmak izi (${kisa}) ile onaylanacak. ` +
      'Fark satırlarını okuduysanız devam edin. Bu onay geçmişe yazılır, silinemez.');
    assert.equal(onayIstegi, 0);

    sayfa.once('dialog', (d) => d.accept());
    await sayfa.click('#zp-onayla');
    await iletiOlsun('zp-mesaj', 'Şema onaylandı.');
    assert.equal(onayIstegi, 1);
    await sayfa.click('#zp-denetle');
    await iletiOlsun('zp-mesaj', /^Onaylı\. /);
    assert.equal(await ileti('zp-mesaj').getAttribute('class'), 'mesaj ok');
    assert.equal(await sayfa.locator('#zp-onayla').isDisabled(), true);
    assert.match(await sayfa.locator('#zp-cikti').textContent(), / · Onaylı iz: [0-9a-f]{16}… · Onaylayan: \S/);
  });

  // The approval's failure is the last thing on the line, after the check that follows it.
  it('başarısız onayın hatası denetimden sonra da görünür', async () => {
    const { baglam, sayfa: ikinci } = await sayfaAc(tarayici);
    try {
      const iz = 'a'.repeat(64);
      await ikinci.route('**/api/zirve/parmak-izi?*', (r) => r.fulfill({ status: 200, contentType: 'application/json',
        body: JSON.stringify({ durum: 'degisti', mesaj: 'Zirve şeması onaylandığından beri değişmiş.', canli_iz: iz,
          onayli_iz: 'b'.repeat(64), onaylayan: 'Ayşe', onay_zamani: '2024-03-05T10:00:00+00:00',
          farklar: [{ tur: 'kolon', nesne: 'dbo.fisbil.Yeni', aciklama: 'kolon eklendi' }],
          izlenen_tablolar: ['dbo.fisbil', 'dbo.yevmiye'], gecmis: [{ iz: 'b'.repeat(64), onaylayan: 'Ayşe' }, { iz: 'c'.repeat(64), onaylayan: 'Ali' }] }) }));
      await ikinci.route('**/api/zirve/parmak-izi/onayla', (r) => r.fulfill({ status: 409, contentType: 'application/json',
        body: '{"durum":"hata","kod":"CANLI-IZ-DEGISTI","hata":"Zirve şeması gösterilen parmak izinden sonra değişti"}' }));
      await ikinci.goto(ajan.adres + '/#zirve');
      await ikinci.fill('#zp-firma', ' abc ');
      const [denetim] = await Promise.all([ikinci.waitForRequest('**/api/zirve/parmak-izi?*'), ikinci.click('#zp-denetle')]);
      assert.equal(new URL(denetim.url()).search, '?firma=abc');
      await ikinci.locator('#zp-mesaj', { hasText: 'Değişti. Zirve şeması onaylandığından beri değişmiş.' }).waitFor();
      assert.deepEqual(await ikinci.locator('#zp-cikti tbody td').allTextContents(), ['dbo.fisbil.Yeni', 'kolon eklendi']);
      const metin = await ikinci.locator('#zp-cikti').textContent();
      assert.match(metin, /Şu anki iz: aaaaaaaaaaaaaaaa… · Onaylı iz: bbbbbbbbbbbbbbbb… · Onaylayan: Ayşe · \S/);
      assert.match(metin, /İzlenen tablolar: dbo\.fisbil, dbo\.yevmiye/);
      assert.match(metin, /Onay geçmişi: bbbbbbbbbbbbbbbb… Ayşe · cccccccccccccccc… Ali/);
      assert.equal(await ikinci.locator('#zp-onayla').isDisabled(), false);

      ikinci.once('dialog', (d) => d.accept());
      const [onay] = await Promise.all([ikinci.waitForRequest('**/api/zirve/parmak-izi/onayla'), ikinci.click('#zp-onayla')]);
      assert.deepEqual(onay.postDataJSON(), { firma: 'abc', onay: true, canli_iz: iz });
      await ikinci.locator('#zp-mesaj', { hasText: 'Zirve şeması gösterilen parmak izinden sonra değişti' }).waitFor();
      assert.equal(await ikinci.locator('#zp-mesaj').getAttribute('class'), 'mesaj hata');
    } finally {
      await baglam.close();
    }
  });

  it('hesap planı yüklenir ve listelenir', async () => {
    await sayfa.click('#hp-yukle');
    await iletiOlsun('hp-mesaj', 'Yüklenecek satır yok.');
    await sayfa.fill('#hp-satirlar', '770;Genel Yönetim Giderleri\n\n  600  ');
    const [istek] = await Promise.all([
      sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/hesap-plani' && r.method() === 'POST'),
      sayfa.click('#hp-yukle'),
    ]);
    assert.deepEqual(istek.postDataJSON(), { satirlar: [['770', 'Genel Yönetim Giderleri'], ['600', '600']] });
    await iletiOlsun('hp-mesaj', '2 hesap yüklendi, 0 atlandı.');
    await sayfa.locator('#hp-adet', { hasText: '2 hesap' }).waitFor();
    assert.deepEqual(await sayfa.locator('#hp-cikti tbody td').allTextContents(), ['600', '600', '770', 'Genel Yönetim Giderleri']);
    await sayfa.fill('#hp-ara', 'yok-boyle-hesap');
    await sayfa.click('#hp-gor');
    await sayfa.locator('#hp-cikti', { hasText: 'Plan boş.' }).waitFor();
  });

  it('Geçmişten öğren sayıları gösterir', async () => {
    const [yanit] = await Promise.all([
      sayfa.waitForResponse((r) => new URL(r.url()).pathname === '/api/zirve/gecmis-ogren'),
      sayfa.click('#zo-ogren'),
    ]);
    assert.equal((await yanit.json()).durum, 'ogrenildi');
    await iletiOlsun('zo-mesaj', '3 satır okundu, 3 tedarikçi-hesap ilişkisi öğrenildi.');
    assert.equal(await ileti('zo-mesaj').getAttribute('class'), 'mesaj ok');
  });

  it('Çalıştır sonucu çizer, reddedilen ifadenin metnini gösterir', async () => {
    await sayfa.fill('#zs-sql', 'select top 20 * from dbo.hesplan');
    await sayfa.click('#zs-calistir');
    await sayfa.locator('#zs-cikti table').waitFor();
    assert.deepEqual(await sayfa.locator('#zs-cikti thead th').allTextContents(), ['0:Kod', '1:Detay']);
    const satirlar = await sayfa.locator('#zs-cikti tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(satirlar, [['770', 'Genel Yönetim Giderleri'], ['770.01.005', ''], ['<b>kalın</b>', '']]);
    assert.equal(await sayfa.locator('#zs-cikti b').count(), 0);
    // The whole view at once: the page scrolls inside its view area, so the window is made tall.
    await sayfa.setViewportSize({ width: 1280, height: 2400 });
    await sayfa.screenshot({ path: path.join(ciktiKlasoru(), 'zirve.png') });

    await sayfa.fill('#zs-sql', 'delete from dbo.hesplan');
    await sayfa.click('#zs-calistir');
    await sayfa.locator('#zs-cikti p.hata', { hasText: 'yalnız select/with sorguları çalıştırılabilir' }).waitFor();
    assert.equal(await ileti('zs-mesaj').textContent(), 'yalnız select/with sorguları çalıştırılabilir');
    assert.deepEqual(hatalar, []);
  });
});
