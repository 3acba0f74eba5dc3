// Time to make the receipts of every person of a large store, measured in the browser:
//
//   build/bench/bench_generate_store /tmp/g5000 5000 3
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/receipts.mjs /tmp/g5000 [2025-06] [10]
//
// Two ways to them, each repeated: the Recibos screen opened, from the month state in hand to the
// frame after its last receipt is made (the first few with the screen, the rest in tasks after
// it); and "Imprimir recibos" pressed as soon as the screen shows, which makes the rest at once
// (the browser's print dialog replaced by nothing), from the press to the frame after. Then the
// node count of the page once the screen is left for another and the memory is collected, against
// the count before it was opened: the receipts must go with the screen. The median is printed,
// with the script part alone beside it.
import { startProgram, openBrowser, openPage, nodeCounter } from '../../tests/web/support.mjs';
import { benchArguments, median, printMedians, watchDrawing } from './page_marks.mjs';

const { folder, month, runs: RUNS } = benchArguments('receipts.mjs');

const program = await startProgram({ dataDir: folder });
const browser = await openBrowser();
try {
  await program.api.post('month', { month });
  const people = (await program.api.state(month)).entries.reduce((ids, e) => ids.add(e.employee_id), new Set()).size;
  const page = await openPage(browser, program, { hash: '#relatorio' });
  await page.evaluateOnNewDocument(watchDrawing, 'recibos');
  await page.reload({ waitUntil: 'networkidle0' });
  const nodes = await nodeCounter(page);

  const screen = [];
  const pressed = [];
  const left = [];
  for (let i = 0; i < RUNS; i++) {
    const before = await nodes();
    // Opened: the receipts made in the background.
    await page.evaluate(() => { location.hash = '#recibos'; });
    await page.waitForFunction((n) => window.medidas.todos?.length === n, { timeout: 300000 }, screen.length + 1);
    screen.push((await page.evaluate(() => window.medidas.todos.at(-1))));
    // Left: what the page holds falls back to what it held before.
    await page.evaluate(() => { location.hash = '#relatorio'; });
    await page.waitForSelector('.tela-relatorio');
    await page.waitForNetworkIdle({ idleTime: 200 });
    left.push((await nodes()) / before);
    // Opened again and printed at once.
    await page.evaluate(() => { location.hash = '#recibos'; });
    await page.waitForSelector('article.recibo');
    await page.evaluate(() => { window.print = () => {}; });
    pressed.push(await page.evaluate(async () => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Imprimir recibos');
      const start = performance.now();
      button.click();
      const script = performance.now() - start;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return { total: performance.now() - start, script };
    }));
    await page.evaluate(() => { location.hash = '#relatorio'; });
    await page.waitForSelector('.tela-relatorio');
    await page.waitForNetworkIdle({ idleTime: 200 });
  }
  printMedians(`Loja: ${folder}, competência ${month}, ${people} recibos, ${RUNS} vezes`, [
    ['Tela Recibos aberta, até o último recibo feito', screen],
    ['"Imprimir recibos" logo ao abrir', pressed],
  ]);
  console.log(`Nós da página depois de deixar a tela, sobre os de antes de abri-la: mediana ${median(left).toFixed(2)}×`);
  page.checkClean();
} finally {
  await browser.close();
  await program.stop();
}
