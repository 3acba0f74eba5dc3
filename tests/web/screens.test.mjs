// What every screen owes a person whatever the text it shows: a name of two hundred letters without
// a space, and a rubric label of forty, wrap inside their boxes on screen and on paper instead of
// pushing the page wider than the window; and the place a person works in (the screen, the working
// month, a report's tab and period, an import's tab, a search) is found again after a reload and
// after Back.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, fillField, goTo, controlOf, waitMs,
} from './support.mjs';

const MONTH = '2025-04';
const LONG_NAME = `Maria${'a'.repeat(195)}`;
const LONG_LABEL = `Contribuicao${'x'.repeat(28)}`;

const world = testWorld();
let program;
let browser;
const people = {};

before(async () => {
  ({ program, browser } = await world.ready);
  const api = program.api;
  await api.post('month', { month: MONTH });
  Object.assign(people, await api.employees({
    long: {
      reg: '7', full_name: LONG_NAME, short_name: LONG_NAME.slice(0, 60), sector: `Setor${'s'.repeat(45)}`,
      job_title: `Funcao${'f'.repeat(44)}`, contract: 'CLT', hired_on: '2023-01-10',
    },
    davila: { reg: '8', full_name: "Maria D'Ávila", short_name: 'Maria', contract: 'CLT' },
    free: { reg: '9', full_name: `Joao${'o'.repeat(196)}`, short_name: 'Joao', contract: 'FREELANCER', daily_cents: 15000 },
  }));
  const rubric = (await api.post('rubricas', { acao: 'criar', label: LONG_LABEL, kind: 'debit', hint: '' })).rubricas.at(-1);
  await api.post('entries/bulk', { month: MONTH, rubric: 'salary', items: [{ employee_id: people.long, cents: 250000 }] });
  await api.post('entries/bulk', { month: MONTH, rubric: rubric.id, items: [{ employee_id: people.long, cents: 1000 }] });
  await api.post('plans', { employee_id: people.long, rubric: 'vale', kind: 'installment', amount_cents: 40000, count: 4, start_month: MONTH });
  await api.post('plans', { employee_id: people.long, rubric: rubric.id, kind: 'recurring', amount_cents: 5000, start_month: MONTH });
  await api.post('ferias', { employee_id: people.long, inicio: `${MONTH}-10`, fim: `${MONTH}-24`, obs: `Obs${'b'.repeat(200)}` });
  await api.post('freelance/days', { month: MONTH, employee_id: people.free, days: [`${MONTH}-03`] });
});

// How far the page reaches past the window's right edge, in pixels (0 when it fits), and the
// outermost boxes that do.
const overflow = (page) => page.evaluate(() => {
  const width = document.documentElement.clientWidth;
  const past = (node) => node.getBoundingClientRect().right > width + 1;
  const boxes = [...document.querySelectorAll('#tela *')].filter((n) => past(n) && !past(n.parentElement))
    .slice(0, 3).map((n) => `${n.tagName.toLowerCase()}.${n.className}`);
  return { extra: document.documentElement.scrollWidth - width, boxes };
});

test('a name of two hundred letters and a label of forty wrap on every screen, at 1366 and at 1024 pixels', async () => {
  for (const [width, height] of [[1366, 768], [1024, 600]]) {
    const page = await openPage(browser, program, { width, height, hash: '#recibos' });
    const screens = await page.$$eval('#menu a', (links) => links.map((a) => [a.dataset.tela, a.textContent]));
    const wide = [];
    for (const [id, title] of screens) {
      await goTo(page, title);
      await page.waitForSelector(`.tela-${id}`).then((handle) => handle.dispose());
      await page.waitForNetworkIdle({ idleTime: waitMs(150) });
      const { extra, boxes } = await overflow(page);
      if (extra > 0) wide.push(`${id} (${extra} px: ${boxes.join(', ')})`);
      if (['recibos', 'vales', 'funcionarios', 'ferias', 'freelancers', 'importar', 'backups', 'gestao'].includes(id)) {
        await screenshot(page, `nomes-longos-${id}-${width}`);
      }
    }
    assert.deepEqual(wide, [], `screens wider than the window at ${width} px`);
    page.checkClean();
    await page.close();
  }
});

test('a long name wraps on the printed receipt, inside the paper', async () => {
  const page = await openPage(browser, program, { hash: '#recibos' });
  await page.waitForSelector(`article.recibo[data-funcionario="${people.long}"]`);
  await page.emulateMediaType('print');
  const past = await page.$$eval('article.recibo', (receipts) => receipts.flatMap((r) => {
    const edge = r.getBoundingClientRect().right;
    return [...r.querySelectorAll('dd, td, th, p')].filter((n) => n.getBoundingClientRect().right > edge + 0.5
      || n.scrollWidth > n.clientWidth + 1).map((n) => `${r.dataset.funcionario}: ${n.textContent.slice(0, 20)}`);
  }));
  assert.deepEqual(past, []);
  assert.ok(await page.$eval(`article.recibo[data-funcionario="${people.long}"]`, (r, label) => r.innerText.includes(label), LONG_LABEL));
  await screenshot(page, 'nomes-longos-recibo-impresso');
  await page.emulateMediaType('screen');
  page.checkClean();
  await page.close();
});

test('the screen, the month, the report\'s tab and period and an import\'s tab come back after a reload and Back', async () => {
  const page = await openPage(browser, program, { hash: '#mes' });
  // The month typed without its leading zero, as a person types it, is written back in full.
  await fillField(page, 'Competência', '3/2025', '#barra-mes');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.title.includes('03/2025'));
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');

  await goTo(page, 'Gestão');
  await clickText(page, 'Evolução', '[role="tablist"]');
  await page.waitForSelector('#evolucao-meses');
  await page.select('#evolucao-meses', '6');
  await page.waitForFunction(() => document.querySelectorAll('#evolucao-grafico circle[data-mes]').length === 24);
  const place = async () => ({
    hash: await page.evaluate(() => location.hash),
    title: await textOf(page, '#tela-titulo'),
    month: await page.$eval('#mes-trabalho', (input) => input.value),
    tab: await page.$eval('[role="tab"][aria-selected="true"]', (tab) => tab.textContent),
    months: await page.$eval('#evolucao-meses', (select) => select.value),
  });
  const reports = { hash: '#gestao?aba=evolucao&meses=6', title: 'Gestão', month: '03/2025', tab: 'Evolução', months: '6' };
  assert.deepEqual(await place(), reports);

  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('#evolucao-meses');
  assert.deepEqual(await place(), reports);
  await screenshot(page, 'lugar-recarregado');

  // Another screen and another tab there, then Back: the report as it was left; Forward: the tab.
  await goTo(page, 'Importar');
  await clickText(page, 'Planilha de compras', '[role="tablist"]');
  await page.waitForSelector('#painel-compras', { visible: true });
  await page.goBack();
  await page.waitForSelector('#evolucao-meses');
  assert.deepEqual(await place(), reports);
  await page.goForward();
  await page.waitForSelector('#painel-compras', { visible: true });
  assert.equal(await page.evaluate(() => location.hash), '#importar?aba=compras');

  // A search on the register, after a reload.
  await goTo(page, 'Funcionários');
  await fillField(page, 'Buscar', 'davila');
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('table.funcionarios tbody tr');
  assert.equal(await (await controlOf(page, 'Buscar')).evaluate((input) => input.value), 'davila');
  assert.deepEqual(await page.$$eval('table.funcionarios tbody tr:not([hidden])', (rows) => rows.map((r) => r.cells[1].textContent)),
    ["Maria D'Ávila"]);
  page.checkClean();
  await page.close();
});
