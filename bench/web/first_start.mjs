// Time from starting the program to its banner and to the page's first rows of the month grid, on
// a large store, for the Linux build and for kavu.exe under Wine on the same machine, one after the
// other in one run:
//
//   build/release/bench_generate_store /tmp/g1000 1000 24
//   KAVU_BINARY=$PWD/build/release/kavu KAVU_WINDOWS_BINARY=$PWD/build/windows/kavu-emulated \
//     node bench/web/first_start.mjs /tmp/g1000 [2025-06] [RUNS]
//
// Each run starts the program on a fresh copy of the store (so each start is a day's first: it
// makes its automatic backup before the banner, on both systems alike), opens the page in headless
// Chromium as soon as the banner names the address, and stops at the first row of a person in the
// grid. The browser is started once, before the first run. The median and the range are printed.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { startProgram, openBrowser } from '../../tests/web/support.mjs';
import { median } from './page_marks.mjs';

const [source, month = '2025-06', runsText = '5'] = process.argv.slice(2);
if (!source) {
  console.error('uso: KAVU_BINARY=… KAVU_WINDOWS_BINARY=… node bench/web/first_start.mjs PASTA_DO_BANCO [AAAA-MM] [VEZES]');
  process.exit(2);
}
const RUNS = Number(runsText);
const programs = [['Linux', process.env.KAVU_BINARY], ['Windows (Wine)', process.env.KAVU_WINDOWS_BINARY]]
  .filter(([, binary]) => binary);

const report = (name, values) => console.log(`  ${name}: mediana ${median(values).toFixed(0)} ms `
  + `(mín ${Math.min(...values).toFixed(0)}, máx ${Math.max(...values).toFixed(0)}; ${values.map((v) => v.toFixed(0)).join(' ')})`);

// The store opens on `month`: the working month is set once, in the copy every run starts from.
const base = await mkdtemp(path.join(os.tmpdir(), 'kavu-bench-start-'));
await cp(source, base, { recursive: true });
const setup = await startProgram({ dataDir: base, binary: programs[0][1] });
await setup.api.post('month', { month });
await setup.stop({ keepData: true });

const browser = await openBrowser();
try {
  for (const [name, binary] of programs) {
    const banners = [];
    const rows = [];
    for (let i = 0; i < RUNS; i++) {
      const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-bench-start-run-'));
      await cp(base, folder, { recursive: true });
      const started = performance.now();
      const program = await startProgram({ dataDir: folder, binary });
      banners.push(performance.now() - started);
      const page = await browser.newPage();
      await page.setViewport({ width: 1366, height: 900 });
      await page.goto(program.url);
      await page.waitForSelector('table.grade tr[data-funcionario]', { timeout: 120000 });
      rows.push(performance.now() - started);
      await page.close();
      await program.stop({ keepData: true });
      await rm(folder, { recursive: true, force: true });
    }
    console.log(`${name}:`);
    report('início → banner', banners);
    report('início → primeiras linhas da grade', rows);
  }
} finally {
  await browser.close();
  await rm(base, { recursive: true, force: true });
}
