// The page at 1,000 and at 5,000 people, with the CPU as it is and slowed 4× (an office PC), side
// by side in one run, beside a static HTML table of the same cells served by a copy of the program
// (the floor: what the browser alone takes to show them). Measured in headless Chromium on
// generated stores (24 months, the oldest 12 closed), by what a person sees (scale_probe.mjs):
//
//   - navigation → the first screenful of rows right and ready to type in, and → every row right,
//     in pairs with the static table's first paint and its every row;
//   - Enter in a bonus cell → the person's net and the month's net show the saved value
//     (median, p90, max), with the longest task meanwhile;
//   - a fast typist's 20 values (one key every --key-ms, not held back by the page) → all saved
//     and shown, and the longest a key waited for its frame;
//   - a click on the month bar's arrow → the other month's first rows and every row (--month-sizes);
//   - the Recibos screen opened → every receipt made;
//   - the document's nodes after one round and after --rounds rounds of every screen of the menu
//     (--memory-sizes, CPU as it is).
//
// What it leans on in the page, beside the marks scale_probe.mjs names: a typed cell is clicked
// as [data-funcionario="<id>"] > [data-rubrica="<rubric>"] and saved with Enter, which moves down a
// row; the month bar's arrows are buttons labelled "Mês anterior" and "Mês seguinte"; the screens
// are the links of #menu to their addresses (#mes, #recibos, …); saves go through fetch.
//
// Not run by ctest; nothing is asserted. Needs the browser tests' set-up (scripts/deps --tests) and
// a Release tree:
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/bench --target bench_generate_store kavu
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/page_scale.mjs [--sizes 1000,5000] [--cpu 1,4]
//       [--parts loads,enter,typist,month,receipts,memory] [--loads 7] [--saves 15] [--typists 2]
//       [--switches 10] [--receipts 3] [--rounds 5] [--heavy 0.5] [--key-ms 100] [--stores DIR]
//       [--compare OTHER_BUILD/kavu]
//
// --compare names another build of the program (an earlier commit's Release tree, say): it serves
// a copy of the same store, and each pair of loads takes its load too, between the static table's
// and this build's, so that both builds meet the same load of the machine.
//
// The stores are generated once into --stores (bench_generate_store beside the program) and
// copied for each run, so typed values never reach them. --heavy scales the repetitions of the
// slowest configuration (5,000 people, CPU slowed 4× or more). The run ends with the table.
import { execFile } from 'node:child_process';
import { access, chmod, copyFile, cp, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { parseArgs, promisify } from 'node:util';
import { startProgram, openBrowser } from '../../tests/web/support.mjs';
import { monthView, staticTable } from './scale_month.mjs';
import {
  enters, loads, memory, monthSwitches, receipts, scriptCost, typist,
} from './scale_runs.mjs';
import { printTable } from './scale_table.mjs';
import { median } from './page_marks.mjs';

const { values: flags } = parseArgs({
  options: {
    sizes: { type: 'string', default: '1000,5000' },
    cpu: { type: 'string', default: '1,4' },
    parts: { type: 'string', default: 'loads,enter,typist,month,receipts,memory' },
    loads: { type: 'string', default: '7' },
    saves: { type: 'string', default: '15' },
    typists: { type: 'string', default: '2' },
    switches: { type: 'string', default: '10' },
    receipts: { type: 'string', default: '3' },
    rounds: { type: 'string', default: '5' },
    heavy: { type: 'string', default: '0.5' },
    'key-ms': { type: 'string', default: '100' },
    'month-sizes': { type: 'string', default: '1000' },
    'memory-sizes': { type: 'string', default: '1000' },
    month: { type: 'string', default: '2025-06' },
    stores: { type: 'string', default: path.join(os.tmpdir(), 'kavu-escala') },
    compare: { type: 'string' },
  },
});
const BINARY = process.env.KAVU_BINARY;
if (!BINARY) {
  console.error('uso: KAVU_BINARY=build/bench/kavu node bench/web/page_scale.mjs [--sizes 1000,5000] [--cpu 1,4] …');
  process.exit(2);
}
const list = (text) => text.split(',').map((s) => s.trim()).filter(Boolean);
const numbers = (text) => list(text).map(Number);
const sizes = numbers(flags.sizes);
const rates = numbers(flags.cpu);
const parts = new Set(list(flags.parts));
const month = flags.month;
const before = (([year, m]) => (m === 1 ? `${year - 1}-12` : `${year}-${String(m - 1).padStart(2, '0')}`))(month.split('-').map(Number));
const MONTHS = 24;
const CLOSED = 12;

// The generated store of `size` people, made on first use.
async function storeOf(size) {
  const folder = path.join(flags.stores, `p${size}-m${MONTHS}-c${CLOSED}`);
  try {
    await access(path.join(folder, 'kavu.sqlite3'));
  } catch {
    console.log(`generating ${folder} …`);
    await promisify(execFile)(path.join(path.dirname(BINARY), 'bench_generate_store'), [folder, String(size), String(MONTHS), String(CLOSED)]);
  }
  return folder;
}

// A copy of the program in a folder of its own whose page is the static table: served as the
// page is, by the same server with the same headers.
async function startFloor(view) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-escala-piso-'));
  const binary = path.join(folder, 'kavu');
  await copyFile(BINARY, binary);
  await chmod(binary, 0o755);
  await mkdir(path.join(folder, 'assets'));
  await copyFile(path.join(path.dirname(BINARY), 'assets', 'app.css'), path.join(folder, 'assets', 'app.css'));
  await writeFile(path.join(folder, 'index.html'), staticTable(view));
  const program = await startProgram({ binary, dataDir: path.join(folder, 'dados') });
  return {
    url: program.url,
    expected: view.expected,
    async stop() {
      await program.stop();
      await rm(folder, { recursive: true, force: true });
    },
  };
}

const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');
const results = [];
const started = Date.now();
console.log(`load average at start: ${load()} (${os.cpus().length} CPUs)`);
const browser = await openBrowser();
try {
  let baseCost = null;
  // Each round of the typist types values of its own, so that every one of them changes something.
  let typistRounds = 0;
  for (const size of sizes) {
    const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-escala-'));
    await cp(await storeOf(size), folder, { recursive: true });
    const program = await startProgram({ dataDir: folder });
    let floor = null;
    let compared = null;
    let comparedFolder = null;
    try {
      await program.api.post('month', { month });
      if (flags.compare) {
        comparedFolder = await mkdtemp(path.join(os.tmpdir(), 'kavu-escala-comparado-'));
        await cp(await storeOf(size), comparedFolder, { recursive: true });
        compared = await startProgram({ binary: flags.compare, dataDir: comparedFolder });
        await compared.api.post('month', { month });
      }
      floor = await startFloor(monthView(await program.api.state(month)));
      for (const rate of rates) {
        // Read again: the values typed at the speed before are in the store.
        const view = monthView(await program.api.state(month));
        const scale = size >= 5000 && rate >= 4 ? Number(flags.heavy) : 1;
        const times = (flag, least) => Math.max(least, Math.round(Number(flags[flag]) * scale));
        const timeout = 120000 * rate * Math.max(1, size / 1000);
        const run = { size, rate, rows: view.expected.count };
        results.push(run);
        const page = await browser.newPage();
        await page.setViewport({ width: 1366, height: 900 });
        page.on('pageerror', (error) => console.error('  page error:', error.message));
        // Asked again at every document: a navigation may move the page to a new renderer, which
        // starts unthrottled.
        const throttle = () => page.emulateCPUThrottling(rate === 1 ? null : rate).catch(() => {});
        page.on('framenavigated', (frame) => {
          if (frame === page.mainFrame()) throttle();
        });
        await throttle();
        const note = (text) => console.log(`[${size} × CPU ${rate}, ${((Date.now() - started) / 60000).toFixed(1)} min, load ${load()}] ${text}`);
        try {
          note(`${view.expected.count} rows, ${view.columns.length} columns, ${view.receipts} receipts`);
          // The compared build's store takes no typed values: what it must show, read from it.
          const other = compared && { url: compared.url, expected: monthView(await compared.api.state(month)).expected };
          const context = { program, compared: other, floor, view, month, before, timeout };
          if (parts.has('loads')) {
            run.loads = await loads(page, { ...context, count: times('loads', 3) });
            note(`${run.loads.length} paired loads`);
          }
          if (parts.has('enter')) {
            run.enters = await enters(page, { ...context, count: times('saves', 5) });
            note(`${run.enters.length} values saved with Enter`);
          }
          if (parts.has('typist')) {
            run.typists = [];
            for (let i = 0; i < times('typists', 1); i++) {
              run.typists.push(await typist(page, { ...context, round: typistRounds++, keyMs: Number(flags['key-ms']) }));
            }
            note(`${run.typists.length} rounds of the typist`);
          }
          if (parts.has('month') && numbers(flags['month-sizes']).includes(size)) {
            run.switches = await monthSwitches(page, { ...context, count: times('switches', 4) });
            note(`${run.switches.length} month switches`);
          }
          if (parts.has('receipts')) {
            run.receipts = await receipts(page, { ...context, count: times('receipts', 1) });
            note(`${run.receipts.length} openings of the receipts`);
          }
          if (parts.has('memory') && rate === 1 && numbers(flags['memory-sizes']).includes(size)) {
            run.memory = await memory(page, { ...context, rounds: Number(flags.rounds) });
            note(`${run.memory.counts.length} rounds of ${run.memory.screens} screens`);
          }
          run.costs = [...(run.loads ?? []).map((p) => p.cost), await scriptCost(page)];
          if (rate === 1) baseCost = median(run.costs);
          run.slowdown = baseCost ? median(run.costs) / baseCost : null;
        } catch (error) {
          run.failure = error.message;
          note(`stopped: ${error.message}`);
        } finally {
          await page.close();
        }
      }
    } finally {
      await floor?.stop();
      await compared?.stop();
      await program.stop();
      await rm(folder, { recursive: true, force: true });
      if (comparedFolder) await rm(comparedFolder, { recursive: true, force: true });
    }
  }
} finally {
  await browser.close();
}
console.log(`load average at end: ${load()}; ${((Date.now() - started) / 60000).toFixed(1)} min in all\n`);
printTable(results);
