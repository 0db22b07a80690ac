'use strict';

/* ---------- shared routines ---------- */

const $ = (id) => document.getElementById(id);

// A value as the text to show: null and undefined show as nothing.
function yazi(deger) { return deger == null ? '' : String(deger); }

// Builds an element. `ozellik` sets attributes (class, title, data-*, aria-*, type, ...): true
// writes a boolean attribute (checked, disabled, hidden), false and null leave it out; `value`
// sets the property and a function under "on..." becomes a listener. Children are nodes or
// texts, and a text always becomes a text node: no server or user text is ever read as markup.
function el(etiket, ozellik, ...cocuklar) {
  const e = document.createElement(etiket);
  for (const [ad, deger] of Object.entries(ozellik || {})) {
    if (deger == null || deger === false) continue;
    if (ad === 'value') e.value = deger;
    else if (ad.startsWith('on') && typeof deger === 'function') e.addEventListener(ad.slice(2), deger);
    else e.setAttribute(ad, deger === true ? '' : String(deger));
  }
  for (const c of cocuklar.flat()) if (c != null && c !== false) e.append(c instanceof Node ? c : String(c));
  return e;
}

// Reads an error reply: the server's `hata`, else "HTTP {status}".
async function hataMetni(yanit) {
  try {
    const j = await yanit.json();
    if (j && typeof j === 'object' && j.hata != null) return String(j.hata);
  } catch (e) { /* not JSON */ }
  return 'HTTP ' + yanit.status;
}

async function istek(yol, secenek) {
  const yanit = await fetch(yol, Object.assign({ credentials: 'same-origin' }, secenek || {}));
  if (!yanit.ok) throw new Error(await hataMetni(yanit));
  return yanit.json();
}

function jsonIstek(yol, yontem, govde) {
  const secenek = { method: yontem, headers: { 'content-type': 'application/json' } };
  if (govde !== undefined) secenek.body = JSON.stringify(govde);
  return istek(yol, secenek);
}

// An amount as the server writes it ("4650.00", "-12.30") in Turkish money text ("4.650,00",
// "-12,30"); any other text shows as it is.
function tutarYazi(deger) {
  const m = /^(-?)(\d+)\.(\d{2})$/.exec(yazi(deger));
  if (!m) return yazi(deger);
  return m[1] + m[2].replace(/\B(?=(\d{3})+(?!\d))/g, '.') + ',' + m[3];
}

function mesaj(satir, metin, tur) {
  if (!satir) return;
  satir.textContent = metin || '';
  satir.className = 'mesaj' + (tur ? ' ' + tur : '');
}

function hataMesaji(e) { return e && e.message ? e.message : String(e); }

function rozetTuru(d) {
  if (d === "Zirve'ye yazıldı" || d === 'Onaylandı' || d === 'Aktarıldı') return 'ok';
  if (d === 'Kontrol gerekli' || d === 'Mükerrer') return 'uyari';
  if (d === 'Reddedildi') return 'hata';
  return '';
}

function rozet(metin, tur) { return el('span', { class: 'rozet' + (tur ? ' ' + tur : '') }, yazi(metin)); }

// "2024-03-05T14:30:00+00:00" -> "2024-03-05 14:30"
function kisaZaman(metin, uzunluk) {
  return String(metin == null ? '' : metin).slice(0, uzunluk || 16).replace('T', ' ');
}

function yerelZaman(metin) {
  if (metin == null || metin === '') return '';
  const t = new Date(metin);
  return isNaN(t.getTime()) ? String(metin) : t.toLocaleString('tr-TR');
}

function siraOku(st, anahtar) {
  return st.sirala === anahtar ? (st.yon === 'artan' ? ' ▲' : ' ▼') : '';
}

// Header click: the same column again flips "azalan" to "artan", anything else starts at "azalan".
function siraDegistir(st, anahtar) {
  st.yon = st.sirala === anahtar && st.yon === 'azalan' ? 'artan' : 'azalan';
  st.sirala = anahtar;
  st.sayfa = 1;
}

// Pager of every list view: "Önceki", "{sayfa} / {son}", "Sonraki" and the total.
function sayfalayiciCiz(kap, st, toplamMetni, git) {
  const son = Math.max(1, Math.ceil(st.toplam / Math.max(1, st.boyut)));
  kap.replaceChildren(
    el('button', { type: 'button', class: 'ikincil kucuk', disabled: st.sayfa <= 1,
      onclick: () => { st.sayfa = Math.max(1, st.sayfa - 1); git(); } }, 'Önceki'),
    el('span', { class: 'no' }, st.sayfa + ' / ' + son),
    el('button', { type: 'button', class: 'ikincil kucuk', disabled: st.sayfa >= son,
      onclick: () => { st.sayfa = st.sayfa + 1; git(); } }, 'Sonraki'),
    el('span', null, toplamMetni));
}

function sayfaBilgisiAl(st, y) {
  st.toplam = Number(y.toplam) || 0;
  if (Number.isFinite(Number(y.sayfa)) && Number(y.sayfa) >= 1) st.sayfa = Number(y.sayfa);
  if (Number.isFinite(Number(y.boyut)) && Number(y.boyut) >= 1) st.boyut = Number(y.boyut);
}

// Voucher file downloads: a JSON reply carries a message instead of a file.
function dosyaAdiOku(yanit, varsayilan) {
  const cd = yanit.headers.get('content-disposition') || '';
  const m = /filename="([^"]*)"/.exec(cd);
  return m && m[1] ? m[1] : varsayilan;
}

function dosyaKaydet(blob, ad) {
  const adres = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = adres; a.download = ad; a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(adres), 1000);
}

// A paged list of a view (documents, queue, dictionary, and the lists of later views): asks
// `yol` with the page, size, sort (when st has `sirala`), the search box's text and the keys
// `sorgu(q)` adds, draws only the newest reply (a reply to an older keystroke is dropped), one
// empty row when there are no rows, and the pager.
//   st: the list's state {sayfa, boyut, toplam, sirala?, yon?}; tablo, sayfalayici, mesaj,
//   arama: its elements;
//   satir(kayit) -> <tr>; bos() -> the empty row's text; kolon() -> its width;
//   toplam() -> the pager's count text; once(), sonra(), cizildi(): before a request, after a
//   reply, after the rows are drawn; yanit(y): the newest reply, before its rows are drawn (for
//   members beside `kayitlar`).
function liste(ayar) {
  let sira = 0;
  const l = {
    kayitlar: [],
    ciz() {
      const tbody = ayar.tablo.tBodies[0];
      if (!l.kayitlar.length) tbody.replaceChildren(el('tr', null, el('td', { class: 'bos', colspan: ayar.kolon() }, ayar.bos())));
      else tbody.replaceChildren(...l.kayitlar.map(ayar.satir));
      if (ayar.cizildi) ayar.cizildi();
    },
    async yukle() {
      if (ayar.once) ayar.once();
      const q = new URLSearchParams();
      q.set('sayfa', ayar.st.sayfa);
      q.set('boyut', ayar.st.boyut);
      if (ayar.st.sirala) {
        q.set('sirala', ayar.st.sirala);
        q.set('yon', ayar.st.yon);
      }
      const arama = ayar.arama ? ayar.arama.value.trim() : '';
      if (arama) q.set('arama', arama);
      if (ayar.sorgu) ayar.sorgu(q);
      const benim = ++sira;
      try {
        const y = await istek(ayar.yol + '?' + q.toString());
        if (benim !== sira) return;
        sayfaBilgisiAl(ayar.st, y);
        if (ayar.yanit) ayar.yanit(y);
        l.kayitlar = Array.isArray(y.kayitlar) ? y.kayitlar : [];
        l.ciz();
        sayfalayiciCiz(ayar.sayfalayici, ayar.st, ayar.toplam(), l.yukle);
      } catch (e) {
        if (benim !== sira) return;
        mesaj(ayar.mesaj, hataMesaji(e), 'hata');
      }
      if (ayar.sonra) ayar.sonra();
    },
  };
  return l;
}

// A table of texts under a heading, or the heading and `bosMetin` when there are no rows.
function metinTablosu(baslik, kolonlar, satirlar, bosMetin) {
  const h = el('h3', null, baslik);
  if (!satirlar.length) return [h, el('p', { class: 'not' }, bosMetin)];
  return [h, el('table', null,
    el('thead', null, el('tr', null, kolonlar.map((k) => el('th', null, k)))),
    el('tbody', null, satirlar.map((s) => el('tr', null, s.map((c) => el('td', { title: yazi(c) }, yazi(c)))))))];
}

/* ---------- frame: menu and status ---------- */

// A view of the console: its root section #sec-{ad}, kur() once when the page starts and
// yukle() each time its menu entry is opened. Each view's source registers itself here; a menu
// entry without a view shows its empty section.
const gorunumler = new Map();

function gorunum(ad, tanim) {
  gorunumler.set(ad, { kok: $('sec-' + ad), kur: tanim.kur || (() => {}), yukle: tanim.yukle || (() => {}) });
}

function sekmeAc(sec) {
  for (const b of document.querySelectorAll('#menu button')) b.classList.toggle('etkin', b.dataset.sec === sec);
  for (const s of document.querySelectorAll('section.sec')) s.hidden = s.id !== 'sec-' + sec;
  const g = gorunumler.get(sec);
  if (g) g.yukle();
}

$('menu').addEventListener('click', (e) => {
  const b = e.target.closest('button[data-sec]');
  if (b) sekmeAc(b.dataset.sec);
});

function alanDoldur(id, deger) {
  const el = $(id);
  if (el && deger) el.value = deger;
}

async function durumYenile() {
  try {
    const d = await istek('/api/durum');
    $('surum').textContent = 'v' + (d.surum == null ? '' : d.surum);
    const s = d.sayim || {};
    $('k-belge').textContent = s.belge == null ? 0 : s.belge;
    $('k-yazildi').textContent = s.yazildi == null ? 0 : s.yazildi;
    $('k-kontrol').textContent = s.kontrol == null ? 0 : s.kontrol;
    $('k-kalem').textContent = s.kalem == null ? 0 : s.kalem;
    const z = d.zirve || {};
    $('zirve-nokta').classList.toggle('yesil', z.parola_var === true);
    $('zirve-metin').textContent = z.sunucu ? z.sunucu : 'Zirve kapalı';
    const klasor = $('b-klasor');
    if (d.klasor && !klasor.value) klasor.value = d.klasor;
    if (Number(d.isleniyor) > 0) mesaj($('b-mesaj'), d.isleniyor + ' belge okunuyor…', '');
    // Fields of the Zirve view, once it has them; the password is never filled.
    alanDoldur('z-sunucu', z.sunucu);
    alanDoldur('z-veritabani', z.veritabani);
    alanDoldur('z-kullanici', z.kullanici);
  } catch (e) {
    mesaj($('b-mesaj'), 'Ajan yanıt vermiyor: ' + hataMesaji(e), 'hata');
  }
}

/* ---------- start ---------- */

function basla() {
  for (const g of gorunumler.values()) g.kur();
  durumYenile();
  let parca = location.hash.replace(/^#/, '');
  try { parca = decodeURIComponent(parca); } catch (e) { /* kept as written */ }
  if (parca) {
    for (const b of document.querySelectorAll('#menu button[data-sec]')) if (b.dataset.sec === parca) { b.click(); break; }
  }
  setInterval(durumYenile, 15000);
}
