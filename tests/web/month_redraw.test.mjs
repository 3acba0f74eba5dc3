// After a save the grid reads again only the people it saved and redraws their rows and the
// totals by difference: whatever kind of save it was, what the grid shows must be what a fresh
// reading of the whole month says, and the whole month must not have been read for it.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, waitForText, answerConfirmation, gridCell as cell, gridSettled, pasteText,
} from './support.mjs';
import { payrollPdf } from './import_files.mjs';
import { formatMoney } from '../../web/assets/inputs.js';

const MONTH = '2025-03';
const AMOUNT_REFUSED = 'Valor inválido: informe reais com até duas casas decimais, sem letras.';

const world = testWorld();
let program;
let page;
const people = {};
// The month's readings the page asked for: whole ('state') and one person's ('person').
const reads = { state: 0, person: 0 };

before(async () => {
  let browser;
  ({ program, browser } = await world.ready);
  const api = program.api;
  Object.assign(people, await api.employees({
    ana: { reg: '101', full_name: 'Ana Souza', short_name: 'Ana' },
    bruno: { reg: '102', full_name: 'Bruno Lima', short_name: 'Bruno' },
    celia: { reg: '103', full_name: 'Célia Prado', short_name: 'Célia' },
    davi: { reg: '104', full_name: 'Davi Rocha', short_name: 'Davi' },
  }));
  await api.post('month', { month: MONTH });
  // Bruno's salary imported, so that a save replaces an imported value and its undo gives it back.
  const preview = await api.upload('pdf/preview', payrollPdf(MONTH, [['102', 'BRUNO LIMA', 275081]]), { month: MONTH });
  await api.post('pdf/commit', {
    preview_id: preview.preview_id,
    mapping: preview.rows.map((row) => ({ index: row.index, employee_id: row.employee_id, approved: true })),
  });
  await api.post('entries/bulk', {
    month: MONTH,
    rubric: 'vale',
    items: [{ employee_id: people.celia, cents: 5000 }, { employee_id: people.davi, cents: 7000 }],
  });
  page = await openPage(browser, program);
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (pathname === '/api/state') reads.state++;
    if (pathname === '/api/state/person') reads.person++;
  });
});

// What the grid shows: each row's cells and net, the footer and the summary above the grid. A cell
// holding a refused value (typed, not saved) is left out and listed apart.
const shown = () => page.evaluate(() => {
  const text = (node) => node.firstChild?.data ?? node.textContent;
  const rows = {};
  const refused = [];
  for (const tr of document.querySelectorAll('table.grade tbody tr[data-funcionario]')) {
    const cells = {};
    for (const td of tr.querySelectorAll('td[data-rubrica]')) {
      if (td.classList.contains('recusada')) refused.push(`${tr.dataset.funcionario}:${td.dataset.rubrica}`);
      else cells[td.dataset.rubrica] = text(td).trim();
    }
    rows[tr.dataset.funcionario] = { cells, net: tr.querySelector('td.grade-liquido').textContent.trim() };
  }
  const foot = {};
  for (const td of document.querySelectorAll('table.grade tfoot td[data-rubrica]')) foot[td.dataset.rubrica] = td.textContent.trim();
  const summary = ['grade-total', 'grade-creditos', 'grade-debitos', 'grade-liquido']
    .map((id) => document.getElementById(id).textContent.trim());
  return { rows, foot, summary, refused, saving: document.querySelectorAll('td[data-origem="salvando"]').length };
});

// The same figures from a fresh reading of the whole month through the API.
async function fromState(columns, ids) {
  const state = await program.api.state(MONTH);
  const kinds = new Map(state.rubrics.map((r) => [r.id, r.kind]));
  const rows = {};
  const foot = Object.fromEntries(columns.map((rubric) => [rubric, 0]));
  let credits = 0;
  let debits = 0;
  for (const id of ids) rows[id] = { cells: Object.fromEntries(columns.map((rubric) => [rubric, ''])), net: 0 };
  for (const entry of state.entries) {
    const row = rows[entry.employee_id];
    assert.ok(row, `person ${entry.employee_id} has a row`);
    assert.ok(entry.rubric in foot, `rubric ${entry.rubric} has a column`);
    row.cells[entry.rubric] = formatMoney(entry.cents);
    const credit = kinds.get(entry.rubric) === 'credit';
    row.net += credit ? entry.cents : -entry.cents;
    foot[entry.rubric] += entry.cents;
    if (credit) credits += entry.cents;
    else debits += entry.cents;
  }
  // A person with no value this month has an empty net, not a zero.
  const held = new Set(state.entries.map((entry) => String(entry.employee_id)));
  for (const [id, row] of Object.entries(rows)) row.net = held.has(id) ? formatMoney(row.net) : '';
  return {
    rows,
    foot: Object.fromEntries(Object.entries(foot).map(([rubric, cents]) => [rubric, formatMoney(cents)])),
    summary: [credits - debits, credits, debits, credits - debits].map(formatMoney),
  };
}

// The grid equals the month as the program computes it now, but for the cells listed in
// `refused`, and the save was redrawn from the people it touched: no reading of the whole month.
async function matchesState(what, refused = []) {
  await gridSettled(page);
  const grid = await shown();
  const first = Object.values(grid.rows)[0];
  const expected = await fromState(Object.keys(first.cells), Object.keys(grid.rows));
  for (const key of refused) {
    const [id, rubric] = key.split(':');
    delete expected.rows[id].cells[rubric];
  }
  assert.equal(grid.saving, 0, `${what}: nothing left saving`);
  assert.deepEqual(grid.refused, refused, `${what}: refused cells`);
  assert.deepEqual(grid.rows, expected.rows, `${what}: rows`);
  assert.deepEqual(grid.foot, expected.foot, `${what}: totals`);
  assert.deepEqual(grid.summary, expected.summary, `${what}: summary`);
  assert.equal(reads.state, 0, `${what}: the whole month was not read again`);
  assert.ok(reads.person > 0, `${what}: the people saved were read again`);
  reads.person = 0;
}

async function typeInto(id, rubric, text) {
  await page.click(cell(id, rubric));
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

test('after every kind of save the row and the totals are what the month state says, read one person at a time', async () => {
  await typeInto(people.ana, 'salary', '1.500,00');
  await matchesState('a typed value');

  // Emptied: the entry goes, and the row's net with it.
  await page.click(cell(people.ana, 'salary'));
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await matchesState('a value removed');

  await typeInto(people.bruno, 'salary', '3.000');
  await answerConfirmation(page, 'Substituir', ['2.750,81']);
  await matchesState('an imported value replaced after the question');

  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Desfeito: Salário líquido de Bruno Lima voltou de 3.000,00 para 2.750,81');
  await matchesState('an undo');

  // A block of two columns over three people: a request per column, each person read again.
  await page.click(cell(people.ana, 'grat'));
  await pasteText(page, '10\t20\n30,5\t40\n\t1.000\n');
  await matchesState('a paste');

  // Changed behind the page: the refusal brings the new value in, before the question is answered.
  const before = (await program.api.state(MONTH)).manual_entries.find((e) => e.employee_id === people.celia && e.rubric === 'vale');
  await program.api.post('entries/checked', {
    month: MONTH,
    rubric: 'vale',
    items: [{ employee_id: people.celia, cents: 12345, expected: { cents: before.cents, source: before.source, updated_at: before.updated_at } }],
  });
  page.expectRefusal('entries/checked', 409);
  await typeInto(people.celia, 'vale', '99,99');
  await page.waitForSelector('dialog.confirmacao[open]');
  await waitForText(page, cell(people.celia, 'vale'), '123,45');
  await answerConfirmation(page, 'Gravar o que digitei', ['agora 123,45']);
  await matchesState('a save refused as changed elsewhere, then written');

  page.expectRefusal('entries/checked', 400);
  await typeInto(people.davi, 'vale', 'abc');
  await waitForText(page, `.grade-problemas li[data-funcionario="${people.davi}"]`, AMOUNT_REFUSED);
  reads.person = 1; // a refusal reads nobody: there is nothing saved to show
  await matchesState('a refused value', [`${people.davi}:vale`]);
  page.checkClean();
});
