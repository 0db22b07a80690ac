// Runs the console's browser tests with node's test runner against a built agent:
//   node tests/tarayici/calistir.mjs <path of tolva-agent>
// Each test file starts that program on a free loopback port with a fresh agent folder and drives
// Debian's chromium through playwright-core (no browser is downloaded).
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const burasi = path.dirname(fileURLToPath(import.meta.url));
const program = process.argv[2] || process.env.TOLVA_AJAN_PROGRAMI;
if (!program) {
  console.error('kullanım: node calistir.mjs <tolva-agent>');
  process.exit(2);
}

if (!existsSync(path.join(burasi, 'node_modules', 'playwright-core'))) {
  console.error('playwright-core kurulu değil: scripts/kur.sh çalıştırın (tests/tarayici içinde npm install)');
  process.exit(1);
}

const dosyalar = readdirSync(burasi).filter((d) => d.endsWith('.test.mjs')).sort().map((d) => path.join(burasi, d));
const sonuc = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...dosyalar], {
  cwd: burasi,
  stdio: 'inherit',
  env: { ...process.env, TOLVA_AJAN_PROGRAMI: path.resolve(program) },
});
process.exit(sonuc.status ?? 1);
