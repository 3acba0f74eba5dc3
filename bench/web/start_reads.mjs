// What the page reads before its first row shows: the requests and bytes of the program's replies
// (the API) and of the page's own files, on a generated store, for the page of this checkout and,
// with --before REV, for the page of another revision (its index.html and asset files taken from
// git) served by the same program, one after the other in one run:
//
//   build/bench/bench_generate_store /tmp/g1000 1000 24 12
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/start_reads.mjs /tmp/g1000 [--before main]
//       [--open 2025-06] [--closed 2023-07]
//
// Cases: a new tab on Mês with the working month open (--open, the store's latest); that tab
// reloaded; a new tab with the working month closed (--closed, the store's oldest) on Mês, and on
// Funcionários, which needs the register as stored now (an open month's). Each new tab is a fresh
// browser context, so nothing comes from the browser's cache. Counts, not times: any build will do.
import { execFile } from 'node:child_process';
import { chmod, copyFile, cp, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { parseArgs, promisify } from 'node:util';
import { startProgram, openBrowser } from '../../tests/web/support.mjs';

const { values: flags, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    before: { type: 'string' },
    open: { type: 'string', default: '2025-06' },
    closed: { type: 'string', default: '2023-07' },
  },
});
const BINARY = process.env.KAVU_BINARY;
const [store] = positionals;
if (!BINARY || !store) {
  console.error('uso: KAVU_BINARY=… node bench/web/start_reads.mjs PASTA_DO_BANCO [--before REV] [--open AAAA-MM] [--closed AAAA-MM]');
  process.exit(2);
}
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const git = async (...args) => (await promisify(execFile)('git', ['-C', repo, ...args], { maxBuffer: 1 << 26, encoding: 'buffer' })).stdout;

// A program folder of its own: the binary, and the page either beside the binary or from `rev`.
async function programFolder(rev) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-leituras-'));
  const binary = path.join(folder, 'kavu');
  await copyFile(BINARY, binary);
  await chmod(binary, 0o755);
  await mkdir(path.join(folder, 'assets'));
  if (rev) {
    await writeFile(path.join(folder, 'index.html'), await git('show', `${rev}:web/index.html`));
    const names = String(await git('ls-tree', '--name-only', `${rev}:web/assets`)).split('\n').filter(Boolean);
    for (const name of names) await writeFile(path.join(folder, 'assets', name), await git('show', `${rev}:web/assets/${name}`));
  } else {
    const built = path.dirname(BINARY);
    await copyFile(path.join(built, 'index.html'), path.join(folder, 'index.html'));
    await cp(path.join(built, 'assets'), path.join(folder, 'assets'), { recursive: true });
  }
  return { folder, binary };
}

// Installed before the page's scripts: at the first row of `selector`, what was read until then.
function firstRowReads(selector) {
  const take = () => {
    const nav = performance.getEntriesByType('navigation')[0];
    window.__leituras = [{ name: location.href, type: 'navigation', bytes: nav?.encodedBodySize ?? 0 },
      ...performance.getEntriesByType('resource').map((e) => ({ name: e.name, type: e.initiatorType, bytes: e.encodedBodySize }))];
  };
  new MutationObserver((changes, observer) => {
    if (!document.querySelector(selector)) return;
    observer.disconnect();
    take();
  }).observe(document, { childList: true, subtree: true });
}

function summary(reads) {
  const api = reads.filter((r) => new URL(r.name).pathname.startsWith('/api/'));
  const files = reads.filter((r) => !api.includes(r));
  const sum = (list) => list.reduce((total, r) => total + r.bytes, 0);
  return {
    api: api.length, apiBytes: sum(api), files: files.length, fileBytes: sum(files),
    paths: api.map((r) => { const u = new URL(r.name); return `${u.pathname.slice(5)}${u.search}`; }),
  };
}

async function readsUntil(page, url, selector, reload = false) {
  await page.evaluateOnNewDocument(firstRowReads, selector);
  if (reload) await page.reload();
  else await page.goto(url);
  await page.waitForFunction(() => window.__leituras, { timeout: 300000 });
  return summary(await page.evaluate(() => window.__leituras));
}

const GRID = 'table.grade tr[data-funcionario]';
const REGISTER = 'table.funcionarios tbody tr';
const versions = [['this checkout', null], ...(flags.before ? [[`--before ${flags.before}`, flags.before]] : [])];
const rows = [];
const browser = await openBrowser();
try {
  for (const [label, rev] of versions) {
    const { folder, binary } = await programFolder(rev);
    const data = path.join(folder, 'dados');
    await cp(store, data, { recursive: true });
    const program = await startProgram({ dataDir: data, binary });
    try {
      const tab = async (month, hash, selector, work) => {
        await program.api.post('month', { month });
        const context = await browser.createBrowserContext();
        try {
          const page = await context.newPage();
          await page.setViewport({ width: 1366, height: 900 });
          await work(page, `${program.url}${hash}`, selector);
        } finally {
          await context.close();
        }
      };
      const note = (name, result) => rows.push({ version: label, name, ...result });
      await tab(flags.open, '#mes', GRID, async (page, url, selector) => {
        note(`new tab, ${flags.open} open, Mês`, await readsUntil(page, url, selector));
        note('the same tab reloaded', await readsUntil(page, url, selector, true));
      });
      await tab(flags.closed, '#mes', GRID, async (page, url, selector) => {
        note(`new tab, ${flags.closed} closed, Mês`, await readsUntil(page, url, selector));
      });
      await tab(flags.closed, '#funcionarios', REGISTER, async (page, url, selector) => {
        note(`new tab, ${flags.closed} closed, Funcionários`, await readsUntil(page, url, selector));
      });
    } finally {
      await program.stop({ keepData: true });
      await rm(folder, { recursive: true, force: true });
    }
  }
} finally {
  await browser.close();
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
console.log('| case | page | API requests | API bytes | page files | file bytes |');
console.log('|---|---|---|---|---|---|');
for (const r of rows) console.log(`| ${r.name} | ${r.version} | ${r.api} | ${kb(r.apiBytes)} | ${r.files} | ${kb(r.fileBytes)} |`);
console.log('');
for (const r of rows) console.log(`${r.name} (${r.version}): ${r.paths.join(', ')}`);
