// The page holds the largest values the program can: the largest amount a cell takes, typed as a
// person types it, on the grid, the report and the receipts with its words; a person's net of
// several of them; and, through a month state as a crafted restore could leave it, a name of ten
// million characters and a net of about 90 trillion reais.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import {
  testWorld, openPage, newPage, screenshot, waitForText, gridCell as cell, gridSettled, goTo, printedReceipts, waitMs,
} from './support.mjs';

const MONTH = '2025-03';
const LARGEST = 99999999999;
const LARGEST_WORDS = 'novecentos e noventa e nove milhões novecentos e noventa e nove mil novecentos e noventa e nove reais'
  + ' e noventa e nove centavos';

const world = testWorld();
let program;
let browser;
let people;

before(async () => {
  ({ program, browser } = await world.ready);
  people = await program.api.employees({
    ana: { reg: '101', full_name: 'Ana Souza', short_name: 'Ana' },
    bruno: { reg: '102', full_name: 'Bruno Lima', short_name: 'Bruno' },
    celia: { reg: '103', full_name: 'Célia Prado', short_name: 'Célia' },
  });
  await program.api.post('month', { month: MONTH });
  // Bruno: the largest amount under each credit a cell takes.
  for (const rubric of ['salary', 'grat', 'bonif', 'passage']) {
    await program.api.post('entries/checked', { month: MONTH, rubric, items: [{ employee_id: people.bruno, cents: LARGEST, expected: null }] });
  }
  await program.api.post('entries/checked', { month: MONTH, rubric: 'salary', items: [{ employee_id: people.celia, cents: 100, expected: null }] });
});

test('999.999.999,99 typed in a cell shows on the grid, the report and the receipt with its words, as does a net of four of them', async () => {
  const page = await openPage(browser, program, { width: 1366, height: 768 });
  await page.waitForSelector(cell(people.ana, 'salary'));
  await page.click(cell(people.ana, 'salary'));
  await page.keyboard.type('999.999.999,99');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  const state = await program.api.state(MONTH);
  assert.equal(state.manual_entries.find((e) => e.employee_id === people.ana && e.rubric === 'salary').cents, LARGEST);
  assert.equal(await page.$eval(cell(people.ana, 'salary'), (td) => td.firstChild.data), '999.999.999,99');
  await waitForText(page, `table.grade tr[data-funcionario="${people.bruno}"] td.grade-liquido`, '3.999.999.999,96');
  await screenshot(page, 'limites-grade');

  await goTo(page, 'Relatório');
  // The month's sums: the three people's credits, and the salaries of two of them.
  await waitForText(page, '.tela-relatorio', 'Consolidado geral\t3\t0\t5.000.000.000,95');
  await waitForText(page, '.tela-relatorio', 'Salário líquido\tCrédito\t2.000.000.000,98');
  await screenshot(page, 'limites-relatorio');

  await goTo(page, 'Recibos');
  await page.waitForSelector(`article.recibo[data-funcionario="${people.bruno}"]`);
  const receipts = new Map((await printedReceipts(page)).map((r) => [r.id, r]));
  await page.emulateMediaType('screen');
  assert.equal(receipts.get(people.ana).net, 'R$ 999.999.999,99');
  assert.equal(receipts.get(people.ana).words, `(${LARGEST_WORDS})`);
  assert.equal(receipts.get(people.bruno).net, 'R$ 3.999.999.999,96');
  assert.equal(receipts.get(people.bruno).words, '(três bilhões novecentos e noventa e nove milhões novecentos e noventa e nove mil'
    + ' novecentos e noventa e nove reais e noventa e seis centavos)');
  await screenshot(page, 'limites-recibos');
  page.checkClean();
  await page.close();
});

test('a name of ten million characters and a net of about 90 trillion reais, as a crafted restore could hold them', async () => {
  const HUGE = 9007199254740991;
  const name = 'X'.repeat(10 * 1024 * 1024);
  const page = await newPage(browser);
  await page.setViewport({ width: 1366, height: 768 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setRequestInterception(true);
  page.on('request', async (request) => {
    const url = new URL(request.url());
    if (url.pathname !== '/api/state' || request.method() !== 'GET') {
      request.continue();
      return;
    }
    const reply = await (await fetch(request.url())).json();
    for (const employee of reply.employees ?? []) if (employee.id === people.celia) employee.full_name = name;
    for (const list of [reply.entries, reply.manual_entries, reply.components]) {
      for (const row of list ?? []) if (row.employee_id === people.celia && row.rubric === 'salary') row.cents = HUGE;
    }
    request.respond({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) });
  });
  // Ten megabytes through the interception take their time on a busy machine.
  page.setDefaultTimeout(waitMs(120000));
  await page.goto(program.url, { waitUntil: 'domcontentloaded' });
  await page.waitForSelector(`table.grade tr[data-funcionario="${people.celia}"]`);
  assert.equal(await page.$eval(`table.grade tr[data-funcionario="${people.celia}"] td.grade-liquido`, (td) => td.textContent), '90.071.992.547.409,91');
  await screenshot(page, 'limites-nome-enorme-grade');

  await page.evaluate(() => { location.hash = '#recibos'; });
  await page.waitForSelector(`article.recibo[data-funcionario="${people.celia}"]`);
  const words = await page.$eval(`article.recibo[data-funcionario="${people.celia}"] .recibo-extenso`, (p) => p.textContent);
  assert.equal(words, '(noventa trilhões setenta e um bilhões novecentos e noventa e dois milhões quinhentos e quarenta e sete mil'
    + ' quatrocentos e nove reais e noventa e um centavos)');
  // A table cell with the name is marked as holding a word too long to keep whole.
  const marked = await page.evaluate(async (text) => {
    const { el } = await import('/assets/app.js');
    return el('td', {}, text).classList.contains('longo');
  }, name);
  assert.equal(marked, true);
  // The page is taller than a picture can be: the window alone.
  await page.screenshot({ path: path.join(process.env.KAVU_SHOTS ?? os.tmpdir(), 'limites-nome-enorme-recibos.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
