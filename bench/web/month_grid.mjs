// Measures the month grid on a large store in headless Chromium, with the Performance API:
//   1. from the month state's arrival (the end of its reply) to the grid drawn (the frame after
//      the grid with its rows in view is in the page), and to the frame after its last row is
//      made, over full page loads;
//   2. from a typed cell's Enter to the grid drawn again once the save was answered and the month
//      read again (the person's net shows the new amount), with the two requests' round trips.
// Each is repeated ten times (RUNS=n to change); the median and the range are printed. Not run by
// ctest. Needs the browser tests' set-up (scripts/deps --tests) and a Release tree:
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/bench --target bench_generate_store kavu
//   build/bench/bench_generate_store /tmp/g1000 1000 24
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/month_grid.mjs /tmp/g1000 [2025-06]
//
// The store is copied to a temporary folder first: the typed values never reach it.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startProgram, openBrowser, brl } from '../../tests/web/support.mjs';
import { median } from './page_marks.mjs';

const [source, month = '2025-06'] = process.argv.slice(2);
if (!source) {
  console.error('uso: KAVU_BINARY=… node bench/web/month_grid.mjs PASTA_DO_BANCO [AAAA-MM]');
  process.exit(2);
}
const RUNS = Number(process.env.RUNS ?? 10);

const report = (name, values) => console.log(`${name}: mediana ${median(values).toFixed(1)} ms `
  + `(mín ${Math.min(...values).toFixed(1)}, máx ${Math.max(...values).toFixed(1)}; ${values.map((v) => v.toFixed(0)).join(' ')})`);

// Installed before the page's own scripts: notes the end of the frame that first shows the grid
// of the month, and of the frame after its last row (of the count the page announces) is made.
function watchGrid(label) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  window.gridDrawn = new Promise((resolve) => {
    let first = null;
    const seen = new MutationObserver(() => {
      const body = document.querySelector(`table.grade[aria-label="${label}"] tbody`);
      if (!body?.firstElementChild) return;
      first ??= frame();
      const count = Number(/(\d+) pessoa/.exec(document.querySelector('.grade-resumo')?.textContent ?? '')?.[1]);
      if (body.querySelectorAll(':scope > tr[data-funcionario]').length < count) return;
      seen.disconnect();
      Promise.all([first, frame()]).then(resolve);
    });
    seen.observe(document, { childList: true, subtree: true });
  });
}

const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-bench-web-'));
await cp(source, folder, { recursive: true });
const program = await startProgram({ dataDir: folder });
const browser = await openBrowser();
try {
  await program.api.post('month', { month });
  const state = await program.api.state(month);
  const label = `Valores de ${new Intl.DateTimeFormat('pt-BR', { month: 'long' }).format(new Date(`${month}-15T12:00:00`))} de ${month.slice(0, 4)}`;
  console.log(`${month}: ${state.employees.length} pessoas, ${state.rubrics.length} rubricas, ${state.entries.length} totais, `
    + `${(JSON.stringify(state).length / 1e6).toFixed(2)} MB de estado`);

  const page = await browser.newPage();
  await page.setViewport({ width: 1366, height: 900 });
  await page.evaluateOnNewDocument(watchGrid, label);
  page.on('pageerror', (error) => console.error('erro na página:', error.message));

  const draws = [];
  const wholes = [];
  for (let i = 0; i < RUNS; i++) {
    await page.goto(program.url, { waitUntil: 'load' });
    const [drawn, whole] = await page.evaluate(() => window.gridDrawn);
    const arrived = await page.evaluate((m) => {
      const replies = performance.getEntriesByType('resource').filter((e) => e.name.includes(`/api/state?month=${m}`));
      return replies.at(-1).responseEnd;
    }, month);
    draws.push(drawn - arrived);
    wholes.push(whole - arrived);
  }
  report('Estado recebido → grade desenhada (linhas à vista)', draws);
  report('Estado recebido → todas as linhas feitas', wholes);

  // Typing: CLT people of the month with a salary, each given a bonus (a column nothing is
  // imported into: the imported salaries would first ask before being replaced).
  await page.waitForSelector('table.grade input.grade-editor');
  const kinds = new Map(state.rubrics.map((r) => [r.id, r.kind]));
  const targets = state.employees.filter((e) => e.contract === 'CLT' && e.status === 'active'
    && state.entries.some((t) => t.employee_id === e.id && t.rubric === 'salary')
    && !state.entries.some((t) => t.employee_id === e.id && t.rubric === 'bonif')).slice(100, 100 + RUNS);
  const saves = [];
  for (const [i, employee] of targets.entries()) {
    const net = state.entries.filter((t) => t.employee_id === employee.id)
      .reduce((sum, t) => sum + (kinds.get(t.rubric) === 'credit' ? t.cents : -t.cents), 0);
    const typed = 10000 + 100 * (i + 1);
    const cell = `table.grade tr[data-funcionario="${employee.id}"] td[data-rubrica="bonif"]`;
    // In the middle of the view, clear of the sticky header and totals.
    await page.$eval(cell, (td) => td.scrollIntoView({ block: 'center', inline: 'center' }));
    await page.click(cell);
    await page.keyboard.type(String(typed / 100).replace('.', ','));
    const expected = brl(net + typed);
    const done = page.evaluate((id, text) => new Promise((resolve, reject) => {
      let started = 0;
      document.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') started = performance.now();
      }, { capture: true, once: true });
      const net = () => document.querySelector(`table.grade tr[data-funcionario="${id}"] td.grade-liquido`);
      const watch = new MutationObserver(() => {
        if (!started || net()?.textContent !== text || document.querySelector('table.grade [data-origem="salvando"]')) return;
        watch.disconnect();
        requestAnimationFrame(() => setTimeout(() => {
          const end = performance.now();
          const last = (part) => performance.getEntriesByType('resource').filter((e) => e.name.includes(part)).at(-1);
          const save = last('/api/entries/checked');
          const state = last('/api/state?');
          resolve({
            total: end - started,
            save: save.responseEnd - save.startTime,
            state: state.responseEnd - state.startTime,
            drawn: end - state.responseEnd,
          });
        }, 0));
      });
      watch.observe(document.querySelector('table.grade'), { subtree: true, childList: true, characterData: true, attributes: true });
      setTimeout(() => reject(new Error(`sem resposta: líquido ${net()?.textContent}, esperado ${text}`)), 20000);
    }), employee.id, expected);
    await new Promise((resolve) => setTimeout(resolve, 50));
    await page.keyboard.press('Enter');
    saves.push(await done);
  }
  report('Enter numa célula → grade redesenhada após salvar', saves.map((t) => t.total));
  report('  dos quais: POST /api/entries/checked (ida e volta)', saves.map((t) => t.save));
  report('  dos quais: GET /api/state (ida e volta)', saves.map((t) => t.state));
  report('  dos quais: estado recebido → grade redesenhada', saves.map((t) => t.drawn));
} finally {
  await browser.close();
  await program.stop();
  await rm(folder, { recursive: true, force: true });
}
