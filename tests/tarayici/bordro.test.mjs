// The payroll view against the real agent: gross to net with a chosen month, every row shown
// as the server formats it, and the month and previous base the figures assumed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ajanBaslat, sayfaAc, tarayiciAc } from './yardimci.mjs';

describe('bordro', () => {
  let ajan, tarayici, sayfa, hatalar;
  const satirlar = () => sayfa.locator('#br-tablo tbody tr').evaluateAll((tr) =>
    tr.map((r) => [r.cells[0].textContent, r.cells[1].textContent]));

  before(async () => {
    ajan = await ajanBaslat();
    tarayici = await tarayiciAc();
    ({ sayfa, hatalar } = await sayfaAc(tarayici));
    await sayfa.goto(ajan.adres + '/#bordro');
    await sayfa.locator('#sec-bordro').waitFor();
  });

  after(async () => {
    await tarayici?.close();
    await ajan?.durdur();
  });

  it('ay seçimi bu aya kurulu gelir', async () => {
    assert.equal(await sayfa.inputValue('#br-ay'), String(new Date().getMonth() + 1));
    assert.equal(await sayfa.locator('#br-ay option').count(), 12);
  });

  const BOS_MATRAH = 'Önceki matrah boş: yalnız yılın ilk ayında ya da bu ay işe girende doğrudur; değilse önceki ' +
    'ayların toplam matrahını girin.';

  // The month and the base the figures assumed, for each month with the base empty or given.
  it('varsayılan ayı ve önceki matrahı söyler', async () => {
    await sayfa.selectOption('#br-tesvik', 'yok');
    await sayfa.selectOption('#br-egitim', 'diger');
    await sayfa.fill('#br-brut', '50.000,00');
    for (const [ay, onceki, beklenen, uyari] of [
      ['12', '', 'Hesaplandı (2026, Aralık) · önceki matrah 0,00', true],
      ['12', '550.000,00 ', 'Hesaplandı (2026, Aralık) · önceki matrah 550.000,00', false],
      ['1', '', 'Hesaplandı (2026, Ocak) · önceki matrah 0,00', false],
      ['2', '  ', 'Hesaplandı (2026, Şubat) · önceki matrah 0,00', true],
    ]) {
      await sayfa.selectOption('#br-ay', ay);
      await sayfa.fill('#br-onceki', onceki);
      await sayfa.click('#br-hesapla');
      await sayfa.locator('#br-mesaj.ok', { hasText: beklenen }).waitFor();
      assert.equal(await sayfa.locator('#br-mesaj').textContent(), beklenen);
      assert.equal(await sayfa.locator('#br-uyari').isVisible(), uyari, beklenen);
      if (uyari) assert.equal(await sayfa.locator('#br-uyari').textContent(), BOS_MATRAH);
    }
  });

  // Each case: the form's fields, the body it must send (a blank previous base is left out), and
  // the rows in their order as the server formats the amounts.
  const ETIKETLER = ['Brüt', 'SGK matrahı', 'İşçi SGK %14', 'İşçi işsizlik %1', 'İşveren SGK %21,75', 'İşveren işsizlik %2',
    'GV matrahı', 'Gelir vergisi', 'Asgari ücret istisnası', 'Ödenen GV', 'Damga', 'NET', 'İşveren maliyeti',
    'Teşvik GV terkini', 'Teşvik prim desteği'];
  const DURUMLAR = [
    {
      ad: '50.000,00, Temmuz, 5746 doktora',
      alan: { brut: '50.000,00', onceki: '   ', ay: '7', tesvik: '5746', egitim: 'doktora' },
      govde: { brut: '50.000,00', tesvik: '5746', egitim: 'doktora', ay: 7 },
      mesaj: 'Hesaplandı (2026, Temmuz) · önceki matrah 0,00', uyari: true,
      tutarlar: ['50.000,00', '50.000,00', '7.000,00', '500,00', '10.875,00', '1.000,00', '42.500,00', '6.375,00',
        '4.537,75', '1.837,25', '128,80', '40.533,95', '61.875,00', '1.745,39', '5.437,50'],
    },
    {
      ad: '400.000,00 önceki matrahla, Ocak, 4691',
      alan: { brut: '400.000,00', onceki: ' 100.000,00', ay: '1', tesvik: '4691', egitim: 'diger' },
      govde: { brut: '400.000,00', onceki_matrah: ' 100.000,00', tesvik: '4691', egitim: 'diger', ay: 1 },
      mesaj: 'Hesaplandı (2026, Ocak) · önceki matrah 100.000,00', uyari: false,
      tutarlar: ['400.000,00', '297.270,00', '41.617,80', '2.972,70', '64.656,23', '5.945,40', '355.409,50', '70.460,56',
        '4.211,32', '66.249,24', '2.785,30', '286.374,96', '470.601,63', '66.249,24', '32.328,12'],
    },
  ];

  for (const d of DURUMLAR) {
    it(`seçilen ayla hesaplar ve her satırı gösterir: ${d.ad}`, async () => {
      await sayfa.fill('#br-brut', d.alan.brut);
      await sayfa.fill('#br-onceki', d.alan.onceki);
      await sayfa.selectOption('#br-ay', d.alan.ay);
      await sayfa.selectOption('#br-tesvik', d.alan.tesvik);
      await sayfa.selectOption('#br-egitim', d.alan.egitim);
      const [istek] = await Promise.all([
        sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/bordro'),
        sayfa.click('#br-hesapla'),
      ]);
      assert.deepEqual(istek.postDataJSON(), d.govde);
      // The previous case's table stays until this reply is drawn.
      await sayfa.waitForFunction((brut) =>
        document.querySelector('#br-tablo tbody td:nth-child(2)')?.textContent === brut, d.tutarlar[0]);
      await sayfa.locator('#br-mesaj.ok').waitFor();
      assert.equal(await sayfa.locator('#br-mesaj').textContent(), d.mesaj);
      assert.equal(await sayfa.locator('#br-uyari').isVisible(), d.uyari);
      if (d.uyari) assert.equal(await sayfa.locator('#br-uyari').textContent(), BOS_MATRAH);
      assert.deepEqual(await satirlar(), ETIKETLER.map((e, i) => [e, d.tutarlar[i]]));
      assert.deepEqual(await sayfa.locator('#br-tablo thead th').allTextContents(), ['Kalem', 'Tutar']);
      assert.equal(await sayfa.locator('#br-tablo tbody td:nth-child(2).mono').count(), ETIKETLER.length);
    });
  }

  it('sunucunun hatasını gösterir', async () => {
    await sayfa.fill('#br-brut', '0');
    await sayfa.fill('#br-onceki', '100.000,00');
    const [istek] = await Promise.all([
      sayfa.waitForRequest((r) => new URL(r.url()).pathname === '/api/bordro'),
      sayfa.click('#br-hesapla'),
    ]);
    assert.equal(istek.postDataJSON().onceki_matrah, '100.000,00');
    await sayfa.locator('#br-mesaj.hata', { hasText: 'brüt ücret sıfır olamaz' }).waitFor();
    assert.equal(await sayfa.locator('#br-tablo').isHidden(), true);
    assert.equal(await sayfa.locator('#br-uyari').isHidden(), true);
    // The refused request is the only console error.
    assert.deepEqual(hatalar.filter((h) => !h.includes('status of 400')), []);
  });
});
