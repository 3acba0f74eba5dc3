// The month grid worked as a person who pays the staff works it: salaries typed with the keyboard,
// columns pasted from a spreadsheet, refusals shown at the cell in the server's words, the month
// closed and reopened through the month bar; then the receipts, on screen and on paper.
// Order matters: the tests share the page and the month, and the later ones rely on what the first
// types and pastes (Ana's salary of 1.500,00 and vale of 100,00, Ana's and Bruno's gratificações).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { crc32, deflateSync } from 'node:zlib';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, goTo, answerConfirmation, monthFigures,
  whileClosed, printedReceipts, gridCell as cell, activeCell, pasteText, gridSettled, countPrints, printCount,
  countSaves,
} from './support.mjs';
import { formatMoney, moneyInWords } from '../../web/assets/inputs.js';

const MONTH = '2025-03';
const AMOUNT_REFUSED = 'Valor inválido: informe reais com até duas casas decimais, sem letras.';
const CLOSED_REFUSED = 'Competência fechada. Reabra a folha antes de alterar valores.';
// A 96×32 PNG logo: a green band with a white stripe.
function logoPng(width = 96, height = 32) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(0);
    for (let x = 0; x < width; x++) rows.push(...(Math.abs(y - height / 2) < 4 ? [255, 255, 255] : [29, 107, 58]));
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.from(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const world = testWorld();
let program;
let browser;
let page;
const people = {};

before(async () => {
  ({ program, browser } = await world.ready);
  const api = program.api;
  // Named so that the three CLT people come first and the freelancer last, as the grid lists them.
  Object.assign(people, await api.employees({
    ana: { reg: '101', full_name: 'Ana Souza', short_name: 'Ana', sector: 'Cozinha', job_title: 'Cozinheira' },
    bruno: { reg: '102', full_name: 'Bruno Lima', short_name: 'Bruno', sector: 'Salão', job_title: 'Garçom' },
    celia: { reg: '103', full_name: 'Célia Prado', short_name: 'Célia', sector: 'Caixa', job_title: 'Caixa' },
    zeca: { reg: '201', full_name: 'Zeca Freitas', short_name: 'Zeca', contract: 'FREELANCER', daily_cents: 15000 },
  }));
  await api.post('settings', { company: 'Restaurante Bom Prato Ltda', cnpj: '12.345.678/0001-90' });
  await api.upload('logo', logoPng());
  // Two days in the freelancer's calendar: a read-only column fed by its own source.
  await api.post('freelance/days', { month: MONTH, employee_id: people.zeca, days: [`${MONTH}-03`, `${MONTH}-04`] });
  page = await openPage(browser, program);
  // The working month is chosen in the month bar as a person chooses it.
  await page.click('#mes-trabalho', { clickCount: 3 });
  await page.type('#mes-trabalho', '03/2025');
  await page.keyboard.press('Enter');
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
});


// The server's message above the grid, on the line of the cell it refused.
const refusal = (id, rubric) => `.grade-problemas li[data-funcionario="${id}"][data-rubrica="${rubric}"]`;
const netCell = (id) => `table.grade tr[data-funcionario="${id}"] td.grade-liquido`;
const cellText = (id, rubric) => page.$eval(cell(id, rubric), (td) => td.firstChild.data);

// The month's totals and each person's net, as the state's totals give them by rubric kind.
const expected = () => monthFigures(program, MONTH);

function totalOf(state, id, rubric) {
  return state.entries.find((t) => t.employee_id === id && t.rubric === rubric)?.cents;
}

// Closes or reopens the month through the month bar's button and its confirmation, on the grid.
async function monthBar(action, status) {
  await goTo(page, 'Mês');
  await clickText(page, action, '#barra-mes');
  // Closing with checks still open asks with other words.
  await page.waitForSelector('dialog.confirmacao[open]');
  const confirm = await page.$eval('dialog.confirmacao .acoes .primario', (button) => button.textContent);
  assert.ok([action, 'Fechar assim mesmo'].includes(confirm), confirm);
  await answerConfirmation(page, confirm);
  await waitForText(page, '#situacao-mes', status);
}

// Types into a cell, leaves it with `key` and waits for the server's refusal on its line.
async function typeRefused(id, rubric, text, key, status, message) {
  page.expectRefusal('entries/checked', status);
  await page.click(cell(id, rubric));
  await page.keyboard.type(text);
  await page.keyboard.press(key);
  await waitForText(page, refusal(id, rubric), message);
}

async function checkFigures() {
  const { net, columns, month } = await expected();
  for (const id of Object.values(people)) {
    assert.equal(await textOf(page, netCell(id)), formatMoney(net.get(id) ?? 0), `net of ${id}`);
  }
  for (const [rubric, cents] of columns) {
    assert.equal(await textOf(page, `table.grade tfoot td[data-rubrica="${rubric}"]`), formatMoney(cents), `total of ${rubric}`);
  }
  assert.equal(await textOf(page, '#grade-total'), formatMoney(month));
  assert.equal(await textOf(page, '#grade-liquido'), formatMoney(month));
}

test('salaries typed with Enter moving down and columns pasted from a spreadsheet are saved and added up', async () => {
  // One row per person, the status beside the name, credits and debits under their group headers.
  const rows = await page.$$eval('table.grade tbody tr', (trs) => trs.map((tr) => tr.dataset.funcionario));
  assert.deepEqual(rows, [people.ana, people.bruno, people.celia, people.zeca].map(String));
  assert.match(await textOf(page, `tr[data-funcionario="${people.zeca}"] .grade-situacao`), /Ativo · Freelancer/);
  assert.deepEqual(await page.$$eval('table.grade thead th.grupo', (ths) => ths.map((th) => th.textContent)), ['Créditos', 'Débitos']);
  assert.equal(await cellText(people.zeca, 'freelance'), '300,00');
  assert.equal(await page.$eval(cell(people.zeca, 'freelance'), (td) => td.dataset.origem), 'calendar');
  // Every rubric is a column, more than a screen is wide: each net and the month's are in view.
  const inView = (selector) => page.$eval(selector, (node) => {
    const box = node.getBoundingClientRect();
    const view = node.closest('.grade-rolagem').getBoundingClientRect();
    return box.left >= view.left && box.right <= view.right;
  });
  assert.ok(await page.$eval('.grade-rolagem', (node) => node.scrollWidth > node.clientWidth));
  for (const selector of [netCell(people.ana), netCell(people.zeca), '#grade-total', 'table.grade thead th.grade-liquido']) {
    assert.ok(await inView(selector), `${selector} in view`);
  }

  await page.click(cell(people.ana, 'salary'));
  for (const typed of ['1.500,00', '1234,5', '980']) {
    await page.keyboard.type(typed);
    await page.keyboard.press('Enter');
  }
  // Typing went on while the saves were queued; Enter moved down to the freelancer's row.
  assert.equal(await page.evaluate(() => document.activeElement.closest('tr').dataset.funcionario), String(people.zeca));

  // A column copied from a spreadsheet lands from the chosen cell downward, in one request.
  await page.click(cell(people.ana, 'vale'));
  await pasteText(page, '100,00\n50,5\n\n');
  // A block of two columns fills rightward too.
  await page.click(cell(people.ana, 'grat'));
  await pasteText(page, '10\t20\r\n30\t40\r\n');
  await gridSettled(page);

  const { state } = await expected();
  const manual = (id, rubric) => state.manual_entries.find((e) => e.employee_id === id && e.rubric === rubric);
  assert.deepEqual([people.ana, people.bruno, people.celia].map((id) => manual(id, 'salary')?.cents), [150000, 123450, 98000]);
  assert.deepEqual([people.ana, people.bruno, people.celia].map((id) => manual(id, 'vale')?.cents), [10000, 5050, undefined]);
  assert.deepEqual([people.ana, people.bruno].map((id) => [manual(id, 'grat').cents, manual(id, 'bonif').cents]), [[1000, 2000], [3000, 4000]]);
  assert.equal(await cellText(people.bruno, 'salary'), '1.234,50');
  assert.equal(await cellText(people.bruno, 'vale'), '50,50');
  await checkFigures();
  assert.equal(await textOf(page, netCell(people.ana)), '1.430,00');
  await screenshot(page, 'mes-grade');
  page.checkClean();
});

test('arrows and Tab move between cells like a spreadsheet; Escape cancels what was typed', async () => {
  const sent = countSaves(page);
  await page.click(cell(people.ana, 'salary'));
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal(await activeCell(page), `${people.bruno}:grat`);
  await page.keyboard.type('999');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('table.grade input.grade-editor', (input) => input.value), '30,00');
  // F2 puts the caret at the end: the arrows then move inside the amount, not between cells.
  await page.keyboard.press('F2');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await activeCell(page), `${people.bruno}:grat`);
  await page.keyboard.press('ArrowUp');
  assert.equal(await activeCell(page), `${people.ana}:grat`);
  // Tab skips the columns fed by their own sources; an arrow visits them, read-only.
  await page.click(cell(people.ana, 'passage'));
  await page.keyboard.press('Tab');
  assert.equal(await activeCell(page), `${people.ana}:comp_mes`);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await activeCell(page), `${people.ana}:passage`);
  await page.keyboard.press('ArrowRight');
  assert.equal(await activeCell(page), `${people.ana}:freelance`);
  assert.equal(await page.$('td.ativa input'), null, 'no editor in a column the page cannot type');
  // On to the last column: the cell reached is in view, never under the name, which stays put.
  const columns = await page.$$eval('table.grade thead th[data-rubrica]', (ths) => ths.length);
  for (let step = 0; step < columns; step++) {
    await page.keyboard.press('ArrowRight');
    const clear = await page.evaluate(() => {
      const td = document.querySelector('table.grade td.ativa');
      const scroller = td.closest('.grade-rolagem');
      const [box, name, view] = [td, td.parentElement.firstElementChild, scroller].map((node) => node.getBoundingClientRect());
      return box.left >= name.right - 1 && box.right <= view.left + scroller.clientLeft + scroller.clientWidth + 1;
    });
    assert.ok(clear, `${await activeCell(page)} in view`);
  }
  // Ctrl+Home goes back to the first cell, and the nets come back into view with it.
  await page.keyboard.down('Control');
  await page.keyboard.press('Home');
  await page.keyboard.up('Control');
  assert.equal(await activeCell(page), `${people.ana}:salary`);
  assert.ok(await page.$eval(netCell(people.ana), (td) => {
    const box = td.getBoundingClientRect();
    const view = td.closest('.grade-rolagem').getBoundingClientRect();
    return box.left >= view.left && box.right <= view.right;
  }), 'net in view');
  sent.stop();
  assert.equal(sent.saves(), 0, 'moving and cancelling save nothing');
  page.checkClean();
});

test('a refused value stays typed at its cell with the server\'s message, and changes nothing', async () => {
  const before = await expected();
  for (const typed of ['1.000.000.000,00', 'abc']) {
    await typeRefused(people.ana, 'grat', typed, 'Enter', 400, AMOUNT_REFUSED);
    // The cell keeps what was typed, marked, for fixing.
    assert.equal(await cellText(people.ana, 'grat'), typed);
  }
  await screenshot(page, 'mes-recusa');
  // Escape in the cell lets it go: the cell shows what the month holds again.
  await page.click(cell(people.ana, 'grat'));
  await page.keyboard.press('Escape');
  assert.equal(await cellText(people.ana, 'grat'), '10,00');

  // The freelancer is paid through the calendar: his salary cell takes nothing typed, and says why.
  await page.click(cell(people.zeca, 'salary'));
  await page.keyboard.type('2.000,00');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Zeca Freitas é freelancer');
  assert.equal(await cellText(people.zeca, 'salary'), '');

  await gridSettled(page);
  const after = await expected();
  assert.deepEqual(after.state.entries, before.state.entries);
  assert.deepEqual(after.state.manual_entries, before.state.manual_entries);
  await checkFigures();

  // A paste that reaches the freelancer's salary saves the others and names him.
  await page.click(cell(people.celia, 'salary'));
  await pasteText(page, '1.111,11\n2.222,22\n');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Zeca Freitas (201) · Salário líquido (“2.222,22”)');
  await gridSettled(page);
  assert.equal(totalOf((await expected()).state, people.celia, 'salary'), 111111);
  assert.equal(await cellText(people.celia, 'salary'), '1.111,11');
  assert.equal(await cellText(people.zeca, 'salary'), '');
  // Put back as it was, for the tests after this one.
  await page.click(cell(people.celia, 'salary'));
  await page.keyboard.type('980');
  await page.keyboard.press('Enter');

  // A block goes one column per request: the first column is saved, the refused second is not.
  page.expectRefusal('entries/checked', 400);
  await page.click(cell(people.ana, 'grat'));
  await pasteText(page, '5\tabc\n');
  await waitForText(page, refusal(people.ana, 'bonif'), `${AMOUNT_REFUSED} Nada desta coluna da colagem foi gravado`);
  await waitForText(page, refusal(people.ana, 'bonif'), 'a coluna à esquerda desta foi gravada');
  await gridSettled(page);
  const block = (await expected()).state;
  assert.equal(totalOf(block, people.ana, 'grat'), 500);
  assert.equal(totalOf(block, people.ana, 'bonif'), 2000);
  assert.equal(await cellText(people.ana, 'bonif'), 'abc');
  await checkFigures();
  await clickText(page, 'Descartar', refusal(people.ana, 'bonif'));
  assert.equal(await cellText(people.ana, 'bonif'), '20,00');
  page.checkClean();
});

test('a closed month is read-only, its receipts print one per person, and it reopens', async () => {
  await monthBar('Fechar mês', 'Fechado em');
  await page.waitForSelector('.grade-fechada:not([hidden])');
  assert.equal(await page.$('table.grade input'), null, 'no editor in a closed month');
  await page.click(cell(people.ana, 'salary'));
  await page.keyboard.type('5');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Mês fechado');
  assert.equal(await cellText(people.ana, 'salary'), '1.500,00');
  await screenshot(page, 'mes-fechado');

  const { state, net } = await expected();
  assert.equal(state.closed, true);
  await goTo(page, 'Recibos');
  await page.waitForSelector('article.recibo');
  await screenshot(page, 'recibos');
  await countPrints(page);
  await clickText(page, 'Imprimir recibos');
  assert.equal(await printCount(page), 1);

  const printed = await printedReceipts(page);
  assert.deepEqual(printed.map((r) => r.id), [people.ana, people.bruno, people.celia, people.zeca]);
  for (const receipt of printed) {
    const cents = net.get(receipt.id);
    assert.equal(receipt.net, `R$ ${formatMoney(cents)}`);
    assert.equal(receipt.words, `(${moneyInWords(cents)})`);
    for (const words of ['Restaurante Bom Prato Ltda', 'CNPJ 12.345.678/0001-90', 'Competência: março de 2025']) {
      assert.ok(receipt.text.includes(words), `${words} on the receipt of ${receipt.id}`);
    }
  }
  const ana = printed[0].text;
  for (const words of ['Ana Souza', '101', 'Cozinha', 'Cozinheira', 'Salário líquido', '1.500,00', 'Vales', '100,00']) {
    assert.ok(ana.includes(words), `${words} on Ana's receipt`);
  }
  assert.ok(await page.$eval('article.recibo img.recibo-logo', (img) => img.complete && img.naturalWidth === 96));
  for (const hidden of ['#menu', '.topo', '.tela-recibos .nao-imprimir', '#tela-titulo']) {
    assert.equal(await page.$eval(hidden, (node) => getComputedStyle(node).display), 'none', `${hidden} on paper`);
  }
  await screenshot(page, 'recibos-impressao');
  // Two receipts to an A4 page: four people make two pages.
  const pdf = Buffer.from(await page.pdf({ format: 'A4', preferCSSPageSize: true }));
  assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g).length, 2);
  await page.emulateMediaType('screen');

  // Only the ticked people are printed.
  await page.click(`.recibos-lista input[value="${people.bruno}"]`);
  const ticked = await printedReceipts(page);
  assert.deepEqual(ticked.map((r) => r.id), [people.ana, people.celia, people.zeca]);
  await page.emulateMediaType('screen');

  await monthBar('Reabrir mês', 'Aberto');
  await page.waitForSelector('table.grade input.grade-editor');
  assert.equal((await program.api.state(MONTH)).closed, false);
  await page.click(cell(people.ana, 'salary'));
  await page.keyboard.type('1.600');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  assert.equal(totalOf((await program.api.state(MONTH)), people.ana, 'salary'), 160000);
  page.checkClean();
});

test('a closed month refuses a save sent before the page knew of the closing', async () => {
  await whileClosed(program, MONTH, async () => {
    await typeRefused(people.bruno, 'salary', '7', 'Enter', 409, CLOSED_REFUSED);
    // The conflict made the page read the month again: it now knows the month is closed. What was
    // typed stays marked until it is let go.
    await page.waitForSelector('.grade-fechada:not([hidden])');
    assert.equal(await page.$('table.grade input'), null);
    assert.equal(await cellText(people.bruno, 'salary'), '7');
    await clickText(page, 'Descartar', refusal(people.bruno, 'salary'));
    assert.equal(await cellText(people.bruno, 'salary'), '1.234,50');
  });
  page.checkClean();
});

test('the rows are the month\'s people; a hidden rubric with values shows, read-only', async () => {
  const api = program.api;
  const month = '2025-04';
  const { gone, goneWithValue, later, leaving } = await api.employees({
    gone: { reg: '301', full_name: 'Dora Antiga', short_name: 'Dora' },
    goneWithValue: { reg: '302', full_name: 'Edu Antigo', short_name: 'Edu' },
    later: { reg: '303', full_name: 'Fabi Futura', short_name: 'Fabi', hired_on: '2025-05-02' },
    leaving: { reg: '304', full_name: 'Gil Saindo', short_name: 'Gil' },
  });
  for (const id of [gone, goneWithValue]) await api.post('employees/archive', { employee_id: id, date: '2025-02-28' });
  await api.post('employees/archive', { employee_id: leaving, date: `${month}-10` });
  await api.post('entries/bulk', { month, rubric: 'grat', items: [{ employee_id: goneWithValue, cents: 5000 }] });
  await api.post('entries/bulk', { month, rubric: 'other2', items: [{ employee_id: people.ana, cents: 2500 }] });
  await api.post('rubricas', { acao: 'ocultar', id: 'other2' });
  await api.post('rubricas', { acao: 'ocultar', id: 'other1' });

  await page.click('#mes-trabalho', { clickCount: 3 });
  await page.type('#mes-trabalho', '04/2025');
  await page.keyboard.press('Enter');
  await page.waitForSelector('table.grade[aria-label="Valores de abril de 2025"] tbody tr');
  const rows = await page.$$eval('table.grade tbody tr', (trs) => trs.map((tr) => Number(tr.dataset.funcionario)));
  assert.deepEqual(rows, [people.ana, people.bruno, people.celia, goneWithValue, leaving, people.zeca]);
  assert.ok(!rows.includes(gone) && !rows.includes(later));
  assert.equal(await textOf(page, `tr[data-funcionario="${goneWithValue}"] .grade-situacao`), 'Demitido');

  const heads = await page.$$eval('table.grade thead th[data-rubrica]', (ths) => ths.map((th) => th.dataset.rubrica));
  assert.ok(heads.includes('other2') && !heads.includes('other1'), heads.join(','));
  assert.match(await textOf(page, 'table.grade thead th[data-rubrica="other2"]'), /\(oculta\)/);
  assert.equal(await cellText(people.ana, 'other2'), '25,00');
  await page.click(cell(people.ana, 'other2'));
  assert.equal(await page.$('td.ativa input'), null);
  assert.equal(await textOf(page, netCell(people.ana)), '-25,00');
  assert.equal(await textOf(page, '#grade-total'), '25,00');
  page.checkClean();
});

// The pages a print of the receipts takes, from the PDF the browser makes of it.
async function printedPages() {
  const pdf = Buffer.from(await page.pdf({ format: 'A4', preferCSSPageSize: true }));
  return pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g).length;
}

test('receipts of up to fifteen lines print two to a page, a longer one on a page of its own, a debtor\'s with nothing to sign', async () => {
  const api = program.api;
  const month = '2025-05';
  // Custom rubrics beside those built in, sixteen to type in all: Célia has a value under each,
  // Bruno under fifteen, Ana under five; Zeca works two days and owes more than they pay.
  const fed = new Set(['freelance', 'rescisao', 'ferias', 'ferias_desc', 'saldo_neg']);
  const typed = async () => (await api.state(month)).rubrics.filter((r) => !fed.has(r.id) && !r.oculta);
  const made = [];
  const labels = ['Seguro de vida', 'Plano odontológico', 'Farmácia', 'Uniforme', 'Sindicato', 'Cantina', 'Convênio'];
  for (let n = (await typed()).length; n < 16; n++) {
    made.push((await api.post('rubricas', { acao: 'criar', label: labels.shift(), kind: 'debit', hint: '' })).rubricas.at(-1));
  }
  const rubrics = await typed();
  assert.equal(rubrics.length, 16);
  const value = (rubric, i) => (rubric.id === 'salary' ? 500000 : 1000 + i);
  for (const [i, rubric] of rubrics.entries()) {
    const items = [{ employee_id: people.celia, cents: value(rubric, i) }];
    if (i < 15) items.push({ employee_id: people.bruno, cents: value(rubric, i) });
    if (i < 5) items.push({ employee_id: people.ana, cents: value(rubric, i) });
    await api.post('entries/bulk', { month, rubric: rubric.id, items });
  }
  await api.post('freelance/days', { month, employee_id: people.zeca, days: [`${month}-05`, `${month}-06`] });
  await api.post('entries/bulk', { month, rubric: 'vale', items: [{ employee_id: people.zeca, cents: 91760 }] });

  await page.click('#mes-trabalho', { clickCount: 3 });
  await page.type('#mes-trabalho', '05/2025');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.title.includes('05/2025'));
  await goTo(page, 'Recibos');
  await page.waitForSelector(`article.recibo[data-funcionario="${people.zeca}"]`);
  const printed = await printedReceipts(page);
  assert.deepEqual(printed.map((r) => r.id), [people.ana, people.bruno, people.celia, people.zeca]);
  const lines = await page.$$eval('article.recibo', (receipts) => receipts.map((r) => r.querySelectorAll('tbody tr').length));
  assert.deepEqual(lines, [5, 15, 16, 2]);
  assert.ok(printed[2].text.includes(made.at(-1).label));
  // On paper each receipt holds all it says, its signature included.
  const overflowing = await page.$$eval('article.recibo', (receipts) => receipts
    .filter((r) => r.scrollHeight > r.clientHeight + 1).map((r) => r.dataset.funcionario));
  assert.deepEqual(overflowing, []);
  await screenshot(page, 'recibos-impressao-linhas');
  // Ana's five lines and Bruno's fifteen share the first page; Célia's sixteen take the second
  // alone, and Zeca's starts the third.
  assert.equal(await printedPages(), 3);

  // Zeca's days, with their count and rate; his debts pass his days: nothing to receive, nothing
  // to sign for, and the balance named as the closing carries it.
  const zeca = printed[3].text;
  assert.ok(zeca.includes('Diárias freelancer: 2 dias × R$ 150,00'), zeca);
  assert.equal(printed[3].net, 'R$ 0,00');
  assert.equal(printed[3].words, '(zero reais)');
  assert.ok(zeca.includes('Valor a receber: R$ 0,00'), zeca);
  assert.ok(zeca.includes('Saldo devedor de R$ 617,60: passa para junho de 2025 como débito no fechamento de maio de 2025.'), zeca);
  for (const absent of ['menos', '-617', 'Recebi', '____']) assert.ok(!zeca.includes(absent), `${absent} on a debtor's receipt`);
  assert.ok(printed[0].text.includes('Recebi de Restaurante Bom Prato Ltda'));
  await page.emulateMediaType('screen');

  // Closed, the month carries the balance: the receipt says where it went.
  await monthBar('Fechar mês', 'Fechado em');
  await goTo(page, 'Recibos');
  await waitForText(page, `article.recibo[data-funcionario="${people.zeca}"]`, 'passou para junho de 2025');
  const carried = (await api.state('2025-06')).entries.find((e) => e.employee_id === people.zeca && e.rubric === 'saldo_neg');
  assert.equal(carried.cents, 61760);
  await monthBar('Reabrir mês', 'Aberto');
  page.checkClean();
});
