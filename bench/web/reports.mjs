// Time to draw each report once its reply has arrived, measured in the browser on a large store:
//
//   build/bench/bench_generate_store /tmp/g1000r 1000 24
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/reports.mjs /tmp/g1000r [2025-06] [10]
//
// The program runs on the given data folder (the working month is set to the month given, the
// generator's latest by default) with the page files beside it. The report screens mark the
// moment a reply is in hand and the moment the view is in the document (gestao:<view>:resposta and
// gestao:<view>:desenhado); a script loaded before the page waits from the second mark for the
// next frame, so layout and paint are counted, and records the time from the first mark. Each
// view is drawn 10 times; the median is printed, with the script part alone beside it.
import { startProgram, openBrowser, openPage } from '../../tests/web/support.mjs';
import {
  benchArguments, measure, printMedians, watchDrawing,
} from './page_marks.mjs';

const { folder, month, runs: RUNS } = benchArguments('reports.mjs');

const program = await startProgram({ dataDir: folder });
const browser = await openBrowser();
try {
  await program.api.post('month', { month });
  const page = await openPage(browser, program, { hash: '#auditoria' });
  await page.evaluateOnNewDocument(watchDrawing, 'gestao');
  await page.reload({ waitUntil: 'networkidle0' });

  const results = [];
  const clickTab = (title) => page.evaluate((t) => {
    [...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent === t).click();
  }, title);

  // The month report: the screen is left and opened again, as a person does from the menu.
  results.push(['Relatório do mês', await measure(page, 'relatorio', RUNS, async () => {
    await page.evaluate(() => { location.hash = '#auditoria'; });
    await page.waitForFunction(() => document.querySelector('#tela-titulo')?.textContent === 'Auditoria');
    await page.evaluate(() => { location.hash = '#relatorio'; });
  })]);
  results.push(['Auditoria', await measure(page, 'auditoria', RUNS, async () => {
    await page.evaluate(() => { location.hash = '#relatorio'; });
    await page.waitForFunction(() => document.querySelector('#tela-titulo')?.textContent === 'Relatório');
    await page.evaluate(() => { location.hash = '#auditoria'; });
  })]);

  await page.evaluate(() => { location.hash = '#gestao'; });
  await page.waitForSelector('[role="tab"]');
  const tabs = [
    ['Resumo e origens', 'resumo', 'Resumo e origens'],
    ['Pendências', 'pendencias', 'Pendências'],
    ['Comparativo', 'comparativo', 'Comparativo'],
    ['Períodos de férias', 'periodos', 'Períodos de férias'],
    ['Calendário', 'calendario', 'Calendário'],
    ['Lembretes', 'lembretes', 'Lembretes'],
  ];
  for (const [label, view, title] of tabs) results.push([label, await measure(page, view, RUNS, () => clickTab(title))]);
  // The evolution chart over the longest series the route gives.
  await clickTab('Evolução');
  await page.waitForSelector('#evolucao-meses');
  results.push(['Evolução (gráfico e tabelas, 24 meses)', await measure(page, 'evolucao', RUNS, () => page.select('#evolucao-meses', '24'))]);

  printMedians(`Loja: ${folder}, competência ${month}, ${RUNS} desenhos de cada`, results);
  page.checkClean();
} finally {
  await browser.close();
  await program.stop();
}
