// Every screen gives back what it made when it is left: a thousand people registered from the
// employee sheet, each with a salary, and the menu walked from the first screen to the last five
// times over. The page's node count (the browser's own, detached nodes included, after a garbage
// collection) at the end of each round stays near the count after the first round: a screen that
// left its rows, receipts or listeners behind would add its thousands of nodes at every round.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { testWorld, openPage, waitForText, nodeCounter, clickText, printedReceipts, waitMs } from './support.mjs';
import { employeeSheet } from './import_files.mjs';

const MONTH = '2025-06';
const PEOPLE = 1000;
const ROUNDS = 5;

const world = testWorld();
let program;
let browser;

before(async () => {
  ({ program, browser } = await world.ready);
  const api = program.api;
  const header = 'Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato';
  // Names take no digits: the number written in letters, "Pessoa Bcd".
  const letters = (n) => [...String(n).padStart(3, '0')].map((d) => 'abcdefghij'[d]).join('');
  const sheet = employeeSheet(header, Array.from({ length: PEOPLE }, (_, i) => [
    String(1000 + i), `Pessoa ${letters(i)} da Silva`, `Pessoa ${letters(i)}`, i % 10 ? 'CLT' : 'FREELANCER',
    `Setor ${i % 7}`, 'Auxiliar', i % 10 ? '' : '120,00', '01/02/2024']));
  const preview = await api.upload('funcionarios/lote/preview', sheet);
  assert.equal((await api.post('funcionarios/lote/commit', { preview_id: preview.preview_id })).criados, PEOPLE);
  await api.post('month', { month: MONTH });
  const people = (await api.state(MONTH)).employees.filter((e) => e.contract === 'CLT');
  await api.post('entries/bulk', { month: MONTH, rubric: 'salary', items: people.map((e, i) => ({ employee_id: e.id, cents: 150000 + i })) });
});

test('five rounds of every screen at a thousand people leave the page no larger than after the first', async () => {
  const page = await openPage(browser, program, { height: 768, hash: '#erros' });
  const nodes = await nodeCounter(page);
  const screens = await page.$$eval('#menu a', (links) => links.map((a) => [a.dataset.tela, a.textContent]));
  assert.equal(screens.length, 15);
  const counts = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const [id, title] of screens) {
      // Followed as a person follows it; no handle on the screen's nodes is kept here.
      await page.$eval(`#menu a[data-tela="${id}"]`, (link) => link.click());
      await waitForText(page, '#tela-titulo', title);
      await page.waitForSelector(`.tela-${id}`).then((handle) => handle.dispose());
      await page.waitForNetworkIdle({ idleTime: waitMs(200), timeout: waitMs(120000) });
    }
    counts.push(await nodes());
  }
  assert.ok(counts.at(-1) <= 1.5 * counts[0], `nodes after each round: ${counts.join(', ')}`);
  page.checkClean();
  await page.close();
});

// The list of people to tick and the receipts are made a part at a time after the screen shows:
// whatever is pressed meanwhile holds for the parts made after it.
test('the receipts of nine hundred people: all unticked while still being made, then one far down the list printed alone', async () => {
  const page = await openPage(browser, program, { hash: '#recibos' });
  await waitForText(page, '#tela-titulo', 'Recibos');
  await page.waitForSelector('article.recibo');
  await clickText(page, 'Desmarcar todos');
  await page.waitForFunction(() => document.querySelectorAll('article.recibo').length === 900
    && document.querySelectorAll('.recibos-lista input').length === 900);
  await waitForText(page, '.recibos-contagem', /^0 de 900 recibo\(s\) marcado\(s\)$/);
  assert.equal(await page.$$eval('.recibos-lista input:checked', (boxes) => boxes.length), 0);
  assert.deepEqual(await printedReceipts(page), []);
  await page.emulateMediaType('screen');

  const far = await page.$$eval('.recibos-lista input', (boxes) => Number(boxes[799].value));
  // From the keyboard: the box's block is laid out only once it comes into view.
  await page.$eval(`.recibos-lista input[value="${far}"]`, (box) => box.focus());
  await page.keyboard.press('Space');
  await waitForText(page, '.recibos-contagem', /^1 de 900 recibo\(s\) marcado\(s\)$/);
  assert.deepEqual((await printedReceipts(page)).map((r) => r.id), [far]);
  await page.emulateMediaType('screen');

  await clickText(page, 'Marcar todos');
  await waitForText(page, '.recibos-contagem', '900 de 900 recibo(s) marcado(s)');
  assert.equal(await page.$$eval('article.recibo:not([hidden])', (receipts) => receipts.length), 900);
  page.checkClean();
  await page.close();
});
