// Shared pieces of the browser tests: the real agent on a free loopback port with a fresh
// agent folder, small UBL-TR purchase invoices, and headless chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const CIKTI = path.join(path.dirname(fileURLToPath(import.meta.url)), 'cikti');

function serbestPort() {
  return new Promise((coz, reddet) => {
    const s = net.createServer();
    s.once('error', reddet);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => coz(port));
    });
  });
}

const bekle = (ms) => new Promise((c) => setTimeout(c, ms));

// Starts the agent given by TOLVA_AJAN_PROGRAMI; resolves once /api/durum answers. `ortam` adds
// environment variables; `hazirla(klasor)` fills the fresh agent folder before the start.
export async function ajanBaslat({ ortam = {}, hazirla } = {}) {
  const program = process.env.TOLVA_AJAN_PROGRAMI;
  if (!program) throw new Error('TOLVA_AJAN_PROGRAMI tanımlı değil');
  const port = await serbestPort();
  const klasor = mkdtempSync(path.join(os.tmpdir(), 'tolva-tarayici-ajan-'));
  const faturalar = mkdtempSync(path.join(os.tmpdir(), 'tolva-tarayici-fatura-'));
  const env = { ...process.env, TOLVA_AJAN_ADRES: `127.0.0.1:${port}`, TOLVA_AJAN_KLASOR: klasor,
    TOLVA_SENKRON_SN: '0', TOLVA_GUNCELLEME_SN: '0', TOLVA_YEDEK_SN: '0', NO_COLOR: '1' };
  delete env.TOLVA_MERKEZ;
  Object.assign(env, ortam);
  if (hazirla) hazirla(klasor);
  const cocuk = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let gunluk = '';
  cocuk.stdout.on('data', (d) => { gunluk += d; });
  cocuk.stderr.on('data', (d) => { gunluk += d; });
  const adres = `http://127.0.0.1:${port}`;
  const ajan = {
    adres, klasor, faturalar, cocuk,
    gunluk: () => gunluk,
    async api(yol, secenek) {
      const y = await fetch(adres + yol, secenek);
      const metin = await y.text();
      let govde = null;
      try { govde = JSON.parse(metin); } catch { govde = metin; }
      return { durum: y.status, govde };
    },
    // Waits until the background readers have read every queued document.
    async okumaBitsin() {
      for (let i = 0; i < 300; i++) {
        const y = await this.api('/api/durum');
        if (y.durum === 200 && y.govde.isleniyor === 0) return;
        await bekle(100);
      }
      throw new Error('belgeler okunamadı:\n' + gunluk);
    },
    async durdur() {
      if (cocuk.exitCode === null && cocuk.signalCode === null) {
        const bitti = new Promise((c) => cocuk.once('exit', c));
        cocuk.kill('SIGTERM');
        await bitti;
      }
      rmSync(klasor, { recursive: true, force: true });
      rmSync(faturalar, { recursive: true, force: true });
    },
  };
  for (let i = 0; i < 200; i++) {
    if (cocuk.exitCode !== null) throw new Error('ajan başlamadı:\n' + gunluk);
    try {
      const y = await fetch(adres + '/api/durum');
      if (y.ok) return ajan;
    } catch { /* not listening yet */ }
    await bekle(50);
  }
  await ajan.durdur();
  throw new Error('ajan yanıt vermedi:\n' + gunluk);
}

const tutar = (kurus) => (kurus / 100).toFixed(2);

// A purchase e-invoice (UBL-TR) with 20 % VAT on every line; `kalemler` are [name, net kuruş]
// (hundredths of `para`, TRY unless given).
export function faturaYaz(klasor, dosyaAdi, { no, uuid, tarih, kalemler, para = 'TRY' }) {
  const matrah = kalemler.reduce((t, [, k]) => t + k, 0);
  const kdv = kalemler.reduce((t, [, k]) => t + k / 5, 0);
  const vergi = (m, v) => `<cac:TaxSubtotal><cbc:TaxableAmount currencyID="${para}">${tutar(m)}</cbc:TaxableAmount>` +
    `<cbc:TaxAmount currencyID="${para}">${tutar(v)}</cbc:TaxAmount><cbc:Percent>20</cbc:Percent>` +
    '<cac:TaxCategory><cac:TaxScheme><cbc:Name>KDV</cbc:Name><cbc:TaxTypeCode>0015</cbc:TaxTypeCode></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>';
  const taraf = (vkn, ad) => `<cac:Party><cac:PartyIdentification><cbc:ID schemeID="VKN">${vkn}</cbc:ID></cac:PartyIdentification>` +
    `<cac:PartyName><cbc:Name>${ad}</cbc:Name></cac:PartyName></cac:Party>`;
  const satirlar = kalemler.map(([ad, k], i) => `<cac:InvoiceLine><cbc:ID>${i + 1}</cbc:ID>` +
    `<cbc:InvoicedQuantity unitCode="C62">1</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID="${para}">${tutar(k)}</cbc:LineExtensionAmount>` +
    `<cac:TaxTotal><cbc:TaxAmount currencyID="${para}">${tutar(k / 5)}</cbc:TaxAmount>${vergi(k, k / 5)}</cac:TaxTotal>` +
    `<cac:Item><cbc:Name>${ad}</cbc:Name></cac:Item><cac:Price><cbc:PriceAmount currencyID="${para}">${tutar(k)}</cbc:PriceAmount></cac:Price></cac:InvoiceLine>`).join('\n');
  const xml = `<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="urn:tolva:test:ubl:Invoice-2"
 xmlns:cac="urn:tolva:test:ubl:CommonAggregateComponents-2"
 xmlns:cbc="urn:tolva:test:ubl:CommonBasicComponents-2">
<cbc:UBLVersionID>2.1</cbc:UBLVersionID><cbc:CustomizationID>TR1.2</cbc:CustomizationID>
<cbc:ProfileID>TICARIFATURA</cbc:ProfileID><cbc:ID>${no}</cbc:ID><cbc:UUID>${uuid}</cbc:UUID>
<cbc:IssueDate>${tarih}</cbc:IssueDate><cbc:InvoiceTypeCode>SATIS</cbc:InvoiceTypeCode>
<cbc:DocumentCurrencyCode>${para}</cbc:DocumentCurrencyCode>
<cac:AccountingSupplierParty>${taraf('1234567890', 'Örnek Kırtasiye Ticaret A.Ş.')}</cac:AccountingSupplierParty>
<cac:AccountingCustomerParty>${taraf('9876543217', 'Deniz Muhasebe Ltd. Şti.')}</cac:AccountingCustomerParty>
<cac:TaxTotal><cbc:TaxAmount currencyID="${para}">${tutar(kdv)}</cbc:TaxAmount>${vergi(matrah, kdv)}</cac:TaxTotal>
<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID="${para}">${tutar(matrah)}</cbc:LineExtensionAmount>
<cbc:TaxExclusiveAmount currencyID="${para}">${tutar(matrah)}</cbc:TaxExclusiveAmount>
<cbc:TaxInclusiveAmount currencyID="${para}">${tutar(matrah + kdv)}</cbc:TaxInclusiveAmount>
<cbc:PayableAmount currencyID="${para}">${tutar(matrah + kdv)}</cbc:PayableAmount></cac:LegalMonetaryTotal>
${satirlar}
</Invoice>
`;
  writeFileSync(path.join(klasor, dosyaAdi), xml);
}

// Headless chromium from Debian (TOLVA_CHROMIUM overrides the path).
export async function tarayiciAc() {
  return chromium.launch({
    executablePath: process.env.TOLVA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-dev-shm-usage'],
  });
}

// A page that records console errors and uncaught exceptions.
export async function sayfaAc(tarayici, ekOzellik = {}) {
  const baglam = await tarayici.newContext({ acceptDownloads: true, locale: 'tr-TR', viewport: { width: 1440, height: 900 }, ...ekOzellik });
  const sayfa = await baglam.newPage();
  const hatalar = [];
  sayfa.on('console', (m) => { if (m.type() === 'error') hatalar.push(m.text()); });
  sayfa.on('pageerror', (e) => hatalar.push(String(e)));
  return { baglam, sayfa, hatalar };
}

export function ciktiKlasoru() {
  mkdirSync(CIKTI, { recursive: true });
  return CIKTI;
}
