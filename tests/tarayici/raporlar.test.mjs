// The reports view against the real agent: a compliance report, the declaration calendar with a
// moved due day, sorting by firm, editing and deleting rows, and the holiday table.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ajanBaslat, sayfaAc, tarayiciAc } from './yardimci.mjs';

describe('raporlar', () => {
  let ajan, tarayici, sayfa, hatalar;
  const firmalar = () => sayfa.locator('#rt-tablo tbody tr td:first-child').allTextContents();
  const takvimBekle = () => sayfa.waitForResponse((y) => new URL(y.url()).pathname === '/api/kontrol/takvim' &&
    y.request().method() === 'GET');
  const takvimDegisikligi = () => sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/kontrol/takvim' &&
    r.method() === 'PUT');
  // The view sends no report day; the test pins the server's day through the query so that the
  // findings do not depend on today's date.
  const raporGunu = async (gun) => {
    await sayfa.unroute('**/api/kontrol/rapor*');
    await sayfa.route('**/api/kontrol/rapor*', (r) => {
      const u = new URL(r.request().url());
      u.searchParams.set('bugun', gun);
      return r.continue({ url: u.toString() });
    });
  };
  const raporGetir = async () => {
    const [istek] = await Promise.all([
      sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/kontrol/rapor'),
      sayfa.click('#rp-getir'),
    ]);
    return new URL(istek.url()).searchParams;
  };

  before(async () => {
    ajan = await ajanBaslat();
    for (const [kod, ad] of [['ABC', 'Abc Ticaret'], ['XYZ', 'Xyz Sanayi']]) {
      const y = await ajan.api('/api/firma', { method: 'POST', headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ kod, ad }) });
      assert.equal(y.durum, 200, JSON.stringify(y.govde));
    }
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    await sayfa.goto(ajan.adres + '/');
    await Promise.all([takvimBekle(), sayfa.click('#menu button[data-sec="raporlar"]')]);
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
  });

  it('açılışta firma önerileri, boş takvim ve boş tatil tablosu', async () => {
    await sayfa.locator('#rt-tablo tbody', { hasText: 'Takvim boş. Yukarıdan satır ekleyin.' }).waitFor();
    await sayfa.locator('#tt-tablo tbody', { hasText: 'Tatil tablosu boş. Resmi tatilleri siz girin.' }).waitFor();
    await sayfa.locator('#rt-sayfa', { hasText: '0 satır' }).waitFor();
    assert.deepEqual(await sayfa.locator('#rp-firmalar option').evaluateAll((o) => o.map((x) => [x.value, x.label])),
      [['ABC', 'Abc Ticaret'], ['XYZ', 'Xyz Sanayi']]);
    assert.deepEqual(await sayfa.locator('#rt-tablo thead th').allTextContents(),
      ['Firma', 'Tür', 'Dönem ▲', 'Son gün', 'Etkin son gün', 'Durum', 'Takip', '']);
    assert.deepEqual(await sayfa.locator('#rt-tur option').allTextContents(),
      ['KDV1', 'KDV2', 'Damga', 'MUH-SGK', 'Geçici vergi', 'Kurumlar vergisi']);
    assert.deepEqual(await sayfa.locator('#rt-durum option').allTextContents(),
      ['Bekliyor', 'Beyanname var', 'Tahakkuk var', 'Tamam', 'Beklenmiyor', 'Okunamadı']);
  });

  it('rapor tarihleri GG.AA.YYYY, başka uzunluktaki metin olduğu gibi', async () => {
    const ciktilar = await sayfa.evaluate(() => ['2026-03-31', '2026-3-31', '', null, '2026-Q1'].map(raporTarihi));
    assert.deepEqual(ciktilar, ['31.03.2026', '2026-3-31', '', '', '2026-Q1']);
  });

  it('girdisiz raporu getirir: sayaçlar, alanlar ve rapor tarihi', async () => {
    await raporGunu('2026-03-31');
    await sayfa.fill('#rp-firma', ' ABC ');
    await sayfa.fill('#rp-donem', ' 2026-02 ');
    const q = await raporGetir();
    assert.deepEqual([q.get('firma'), q.get('donem')], ['ABC', '2026-02']);
    await sayfa.locator('#rp-mesaj.ok', { hasText: '0 bulgu. Rapor tarihi 31.03.2026.' }).waitFor();
    assert.deepEqual(await sayfa.locator('#rp-ozet .kutu span').allTextContents(),
      ['Hata', 'Uyarı', 'Onay gerekli', 'Kontrol edilemedi', 'Bilgi']);
    assert.deepEqual(await sayfa.locator('#rp-ozet .kutu b').allTextContents(), ['0', '0', '0', '0', '0']);
    // Areas without input show their heading, source and explanation only.
    const alanlar = sayfa.locator('#rp-alanlar .rapor-alani');
    assert.equal(await alanlar.count(), 4);
    assert.equal(await alanlar.first().locator('h3').textContent(), 'KDV1 satış kontrolü girdi yok');
    assert.equal(await sayfa.locator('#rp-alanlar table').count(), 0);
    assert.equal(await sayfa.locator('#rp-alanlar', { hasText: 'Bulgu yok.' }).count(), 0);

    // A period the server refuses: its error shows in the section's line.
    await sayfa.fill('#rp-firma', '');
    await sayfa.fill('#rp-donem', '2026-13');
    await raporGetir();
    await sayfa.locator('#rp-mesaj.hata').waitFor();
    assert.notEqual(await sayfa.locator('#rp-mesaj').textContent(), 'Rapor hazırlanıyor…');
  });

  it('tatil ve takvim satırı ekler; kayan son gün "kaydı" rozetiyle görünür', async () => {
    // 28.03.2026 is a Saturday; with a holiday on Monday the 30th the due day moves to the 31st.
    await sayfa.fill('#tt-tarih', '2026-03-30');
    await sayfa.fill('#tt-ad', '  Deneme <b>tatili</b> ');
    const [ekle] = await Promise.all([takvimDegisikligi(), takvimBekle(), sayfa.click('#tt-ekle')]);
    assert.deepEqual(ekle.postDataJSON(), { tatiller: [{ tarih: '2026-03-30', tur: 'tam', ad: 'Deneme <b>tatili</b>' }] });
    await sayfa.locator('#tt-mesaj.ok', { hasText: 'Tatil kaydedildi.' }).waitFor();
    const tatil = sayfa.locator('#tt-tablo tbody tr', { hasText: '30.03.2026' });
    assert.deepEqual(await tatil.locator('td').allTextContents(), ['30.03.2026', 'Tam gün', 'Deneme <b>tatili</b>', 'Sil']);
    assert.equal(await sayfa.locator('#tt-tablo tbody b').count(), 0);

    for (const [firma, tur, donem, gun] of [[' XYZ ', 'kdv1', '2026-02', '2026-03-28'], ['ABC', 'muhsgk', '2026-02', '']]) {
      await sayfa.fill('#rt-firma', firma);
      await sayfa.selectOption('#rt-tur', tur);
      await sayfa.fill('#rt-donem', donem);
      await sayfa.fill('#rt-son-gun', gun);
      const [kaydet] = await Promise.all([takvimDegisikligi(), takvimBekle(), sayfa.click('#rt-kaydet')]);
      assert.deepEqual(kaydet.postDataJSON(),
        { takvim: [{ firma: firma.trim(), tur, donem, son_gun: gun, durum: 'bekliyor' }] });
      await sayfa.locator('#rt-mesaj.ok', { hasText: 'Takvim satırı kaydedildi.' }).waitFor();
    }
    const hucreler = (f) => sayfa.locator('#rt-tablo tbody tr', { hasText: f }).locator('td').allTextContents();
    // The due day of an empty field is computed from the kind (26th for MUH-SGK), not moved.
    assert.deepEqual(await hucreler('ABC'), ['ABC', 'MUH-SGK', '2026-02', '', '26.03.2026', 'Bekliyor', 'Eksik', 'DüzenleSil']);
    assert.deepEqual(await hucreler('XYZ'),
      ['XYZ', 'KDV1', '2026-02', '28.03.2026', '31.03.2026 kaydı', 'Bekliyor', 'Eksik', 'DüzenleSil']);
    const xyz = sayfa.locator('#rt-tablo tbody tr', { hasText: 'XYZ' });
    assert.equal(await xyz.locator('td:nth-child(5) .rozet.uyari').textContent(), 'kaydı');
    assert.equal(await sayfa.locator('#rt-tablo tbody td:nth-child(7) .rozet.hata').count(), 2);
    await sayfa.locator('#rt-sayfa', { hasText: '2 satır' }).waitFor();
  });

  it('bulgulu rapor tablosu: önem rozeti, kural, bulgu ve kanıt', async () => {
    await raporGunu('2026-04-02');
    await sayfa.fill('#rp-firma', 'XYZ');
    await sayfa.fill('#rp-donem', '2026-02');
    await raporGetir();
    await sayfa.locator('#rp-mesaj.ok', { hasText: '1 bulgu. Rapor tarihi 02.04.2026.' }).waitFor();
    assert.deepEqual(await sayfa.locator('#rp-ozet .kutu b').allTextContents(), ['0', '1', '0', '0', '0']);
    const alan = sayfa.locator('#rp-alanlar .rapor-alani', { has: sayfa.locator('table') });
    assert.equal(await alan.locator('h3 .rozet').textContent(), 'takvim tablosu');
    assert.deepEqual(await alan.locator('thead th').allTextContents(), ['Önem', 'Kural', 'Bulgu', 'Kanıt']);
    assert.deepEqual(await alan.locator('tbody td').allTextContents(), ['Uyarı', 'BY-030', 'EKSİK: son gün geçti, belge yok',
      'firma: XYZ · beyanname: KDV1 · donem: 2026/2 · son_gun: 31.03.2026']);
    assert.equal(await alan.locator('tbody .rozet.uyari').count(), 1);
    assert.equal(await alan.locator('tbody td.mono').textContent(), 'BY-030');
    await sayfa.unroute('**/api/kontrol/rapor*');
  });

  it('"Firma" başlığına ilk tıklama artan, ikincisi azalan sıralar', async () => {
    assert.deepEqual(await firmalar(), ['ABC', 'XYZ']);
    let [y] = await Promise.all([takvimBekle(), sayfa.locator('#rt-tablo thead [data-sirala="firma"]').click()]);
    assert.deepEqual([new URL(y.url()).searchParams.get('sirala'), new URL(y.url()).searchParams.get('yon')], ['firma', 'artan']);
    await sayfa.locator('#rt-tablo thead [data-sirala="firma"]', { hasText: 'Firma ▲' }).waitFor();
    assert.deepEqual(await firmalar(), ['ABC', 'XYZ']);
    [y] = await Promise.all([takvimBekle(), sayfa.locator('#rt-tablo thead [data-sirala="firma"]').click()]);
    assert.equal(new URL(y.url()).searchParams.get('yon'), 'azalan');
    await sayfa.locator('#rt-tablo thead [data-sirala="firma"]', { hasText: 'Firma ▼' }).waitFor();
    assert.deepEqual(await firmalar(), ['XYZ', 'ABC']);
  });

  it('arama, Düzenle ve Sil', async () => {
    await Promise.all([takvimBekle(), sayfa.fill('#rt-ara', 'yok-boyle-firma')]);
    await sayfa.locator('#rt-tablo tbody', { hasText: 'Aramaya uyan satır yok.' }).waitFor();
    await Promise.all([takvimBekle(), sayfa.fill('#rt-ara', '')]);
    await sayfa.locator('#rt-sayfa', { hasText: '2 satır' }).waitFor();

    // Editing only fills the form.
    let put = 0;
    const say = (r) => { if (new URL(r.url()).pathname === '/api/kontrol/takvim' && r.method() === 'PUT') put++; };
    sayfa.on('request', say);
    await sayfa.locator('#rt-tablo tbody tr', { hasText: 'XYZ' }).locator('button', { hasText: 'Düzenle' }).click();
    sayfa.off('request', say);
    assert.equal(put, 0);
    assert.equal(await sayfa.locator('#rt-mesaj').textContent(), "Satır forma alındı. Değiştirip Kaydet'e basın.");
    assert.equal(await sayfa.getAttribute('#rt-mesaj', 'class'), 'mesaj');
    assert.deepEqual(await Promise.all(['#rt-firma', '#rt-tur', '#rt-donem', '#rt-son-gun', '#rt-durum'].map((s) => sayfa.inputValue(s))),
      ['XYZ', 'kdv1', '2026-02', '2026-03-28', 'bekliyor']);

    const [sil] = await Promise.all([takvimDegisikligi(), takvimBekle(),
      sayfa.locator('#rt-tablo tbody tr', { hasText: 'ABC' }).locator('button', { hasText: 'Sil' }).click()]);
    assert.deepEqual(sil.postDataJSON(), { sil_takvim: [{ firma: 'ABC', tur: 'muhsgk', donem: '2026-02' }] });
    await sayfa.locator('#rt-mesaj.ok', { hasText: 'Takvim satırı silindi.' }).waitFor();
    assert.deepEqual(await firmalar(), ['XYZ']);
  });

  it('tatili yalnız tarihiyle siler; konsol hatası yok', async () => {
    const [istek] = await Promise.all([takvimDegisikligi(), takvimBekle(),
      sayfa.locator('#tt-tablo tbody tr', { hasText: '30.03.2026' }).locator('button', { hasText: 'Sil' }).click()]);
    assert.deepEqual(istek.postDataJSON(), { sil_tatil: ['2026-03-30'] });
    await sayfa.locator('#tt-mesaj.ok', { hasText: 'Tatil silindi.' }).waitFor();
    await sayfa.locator('#tt-tablo tbody', { hasText: 'Tatil tablosu boş. Resmi tatilleri siz girin.' }).waitFor();
    // Without the holiday the due day of the 28th moves only over the weekend.
    assert.equal(await sayfa.locator('#rt-tablo tbody tr td:nth-child(5)').textContent(), '30.03.2026 kaydı');
    // The one refused report above is the only console error.
    assert.deepEqual(hatalar.filter((h) => !h.includes('status of 400')), []);
  });
});
