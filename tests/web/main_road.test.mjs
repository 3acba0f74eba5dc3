// The main road of a month, end to end, through the page alone and with the keyboard wherever a
// person would use it: from an empty data folder, three people registered on the Funcionários
// screen, the month chosen in the month bar, the freelancer's days ticked, salaries typed and a
// column pasted on Mês, the figures on screen equal to what the month state holds, the month
// closed, its receipts printed and the month reopened; then a password set elsewhere locks the
// page until it is typed.
// Order matters: one story on one page and one database, each test going on from where the one
// before left it (the people registered, the month chosen, the salaries typed, the month closed).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, monthFigures, printedReceipts, gridCell as cell, activeCell,
  pasteText, gridSettled, countPrints, printCount,
} from './support.mjs';
import { formatMoney, moneyInWords } from '../../web/assets/inputs.js';

const MONTH = '2025-03';
const FREELANCER_READ_ONLY = 'Paulo Diarista é freelancer: o salário vem das diárias do calendário';

const world = testWorld();
let program;
let page;
// Each person as typed into the register, and the id the server gave.
const people = [
  { reg: '11', name: 'Joana Ribeiro', short: 'Joana', sector: 'Cozinha', job: 'Cozinheira', hired: '01/02/2024' },
  { reg: '12', name: 'Marcos Teixeira', short: 'Marcos', sector: 'Salão', job: 'Garçom', hired: '15/06/2023' },
  { reg: '31', name: 'Paulo Diarista', short: 'Paulo', sector: 'Salão', job: 'Garçom extra', hired: '01/01/2025', rate: '150,00' },
];

before(async () => {
  let browser;
  ({ program, browser } = await world.ready);
  page = await openPage(browser, program);
});

// Keys pressed one after the other.
async function press(...keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// The focus moved as a person without a mouse moves it, Tab after Tab, until it is on what
// `selector` names (with the text `text`, when given); it fails when `most` presses do not get there.
async function tabTo(selector, text, most = 60) {
  for (let i = 0; i < most; i++) {
    await press('Tab');
    const there = await page.evaluate((sel, label) => document.activeElement?.matches(sel)
      && (label === undefined || document.activeElement.textContent.trim() === label), selector, text);
    if (there) return;
  }
  assert.fail(`${selector} ${text ?? ''} not reached with Tab`);
}

// A screen opened from the menu with the keyboard.
async function openScreen(title) {
  await tabTo('#menu a', title);
  await press('Enter');
  await waitForText(page, '#tela-titulo', title);
}

const figures = () => monthFigures(program, MONTH);


test('three people registered through the Funcionários form, typed and sent with the keyboard', async () => {
  await openScreen('Funcionários');
  await waitForText(page, '.tela-funcionarios', 'Nenhum funcionário ativo.');
  await tabTo('.tela-funcionarios .barra-busca button', 'Novo funcionário');
  await press('Enter');
  await page.waitForSelector('form.ficha-cadastro');
  for (const person of people) {
    // The form opens (and comes back after each person) with the registration field ready.
    await page.waitForFunction(() => document.activeElement?.id === 'novo-reg');
    await page.keyboard.type(person.reg);
    for (const text of [person.name, person.short, person.sector, person.job]) {
      await press('Tab');
      await page.keyboard.type(text);
    }
    await press('Tab');
    if (person.rate) await press('ArrowDown');
    await press('Tab');
    if (person.rate) await page.keyboard.type(person.rate);
    await press('Tab');
    await page.keyboard.type(person.hired);
    await press('Enter');
    await waitForText(page, 'form.ficha-cadastro .mensagem.ok', `Funcionário cadastrado: ${person.name} (registro ${person.reg}).`);
  }
  await screenshot(page, 'caminho-cadastro');

  const { employees } = await program.api.state(MONTH);
  const stored = people.map((p) => employees.find((e) => e.reg === p.reg));
  assert.deepEqual(stored.map((e) => [e.full_name, e.short_name, e.sector, e.job_title, e.contract, e.daily_cents, e.hired_on]), [
    ['Joana Ribeiro', 'Joana', 'Cozinha', 'Cozinheira', 'CLT', 0, '2024-02-01'],
    ['Marcos Teixeira', 'Marcos', 'Salão', 'Garçom', 'CLT', 0, '2023-06-15'],
    ['Paulo Diarista', 'Paulo', 'Salão', 'Garçom extra', 'FREELANCER', 15000, '2025-01-01'],
  ]);
  stored.forEach((e, i) => { people[i].id = e.id; });
  page.checkClean();
});

test('the month is chosen in the month bar and the freelancer\'s days ticked on his calendar', async () => {
  await tabTo('#mes-trabalho');
  await page.keyboard.down('Control');
  await press('a');
  await page.keyboard.up('Control');
  await page.keyboard.type('03/2025');
  await press('Enter');
  // The screen is drawn again for the month the server now keeps as the working one.
  await page.waitForFunction(() => document.title.includes('03/2025'));
  await waitForText(page, '#situacao-mes', 'Aberto');
  assert.equal((await program.api.state()).settings.current_month, MONTH);

  // The freelancer is paid by his days: the 3rd, 4th and 5th ticked with arrows and the space bar.
  const paulo = people[2];
  await openScreen('Freelancers');
  const calendar = `section[aria-labelledby="diarias-${paulo.id}"]`;
  await waitForText(page, calendar, 'Março de 2025');
  await tabTo(`${calendar} button[data-dia="${MONTH}-01"]`);
  await press('ArrowRight', 'ArrowRight', 'Space', 'ArrowRight', 'Space', 'ArrowRight', 'Space', 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Salvar dias');
  await press('Enter');
  await waitForText(page, `${calendar} .mensagem.ok`, 'Dias salvos: 3 dia(s), R$ 450,00.');
  const days = await program.api.get('freelance', { employee_id: paulo.id, month: MONTH });
  assert.deepEqual(days.days.map((d) => d.work_date), ['03', '04', '05'].map((d) => `${MONTH}-${d}`));
  await screenshot(page, 'caminho-diarias');
  page.checkClean();
});

test('on Mês three salaries are typed down the column and a column of another rubric is pasted', async () => {
  const [joana, marcos, paulo] = people;
  await openScreen('Mês');
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] input.grade-editor');
  const rows = await page.$$eval('table.grade tbody tr', (trs) => trs.map((tr) => Number(tr.dataset.funcionario)));
  assert.deepEqual(rows, [joana.id, marcos.id, paulo.id]);

  // The grid's one tab stop is its first typed cell: the first person's net salary.
  await tabTo('table.grade input.grade-editor');
  assert.equal(await activeCell(page), `${joana.id}:salary`);
  await page.keyboard.type('2.345,67');
  await press('Enter');
  await page.keyboard.type('1980,5');
  await press('Enter');
  // The third row is the freelancer's: his salary comes from his days and takes nothing typed.
  assert.equal(await activeCell(page), `${paulo.id}:salary`);
  await page.keyboard.type('1.500');
  await waitForText(page, '.tela-mes .grade-mensagens', FREELANCER_READ_ONLY);

  // Back up to the first row and right to the transport column; a column copied from a spreadsheet.
  await press('ArrowUp', 'ArrowUp', 'ArrowRight', 'ArrowRight', 'ArrowRight');
  assert.equal(await activeCell(page), `${joana.id}:passage`);
  await pasteText(page, '120,00\r\n80,5\r\n45\r\n');
  await gridSettled(page);

  const { state, net, columns, month } = await figures();
  const typed = (id, rubric) => state.manual_entries.find((e) => e.employee_id === id && e.rubric === rubric)?.cents;
  assert.deepEqual(people.map((p) => typed(p.id, 'salary')), [234567, 198050, undefined]);
  assert.deepEqual(people.map((p) => typed(p.id, 'passage')), [12000, 8050, 4500]);
  // Each person's net, each column's total and the month's net as the state computes them.
  for (const person of people) {
    assert.equal(await textOf(page, `table.grade tr[data-funcionario="${person.id}"] td.grade-liquido`),
      formatMoney(net.get(person.id)), person.name);
  }
  // Salary and transport; the freelancer's three days and his transport.
  assert.deepEqual(people.map((p) => net.get(p.id)), [234567 + 12000, 198050 + 8050, 3 * 15000 + 4500]);
  for (const [rubric, cents] of columns) {
    assert.equal(await textOf(page, `table.grade tfoot td[data-rubrica="${rubric}"]`), formatMoney(cents), rubric);
  }
  assert.equal(await textOf(page, '#grade-total'), formatMoney(month));
  assert.equal(await textOf(page, '#grade-liquido'), formatMoney(month));
  assert.equal(await textOf(page, cell(paulo.id, 'freelance')), '450,00');
  await screenshot(page, 'caminho-mes');
  page.checkClean();
});

test('the month is closed through the bar and its confirmation, with the keyboard', async () => {
  // Out of the grid however many people it holds: Ctrl+End to its last cell, and Tab leaves it.
  await page.keyboard.down('Control');
  await press('End');
  await page.keyboard.up('Control');
  const lastRubric = await page.$eval('table.grade thead th[data-rubrica]:last-of-type', (th) => th.dataset.rubrica);
  assert.equal(await activeCell(page), `${people[2].id}:${lastRubric}`);
  await press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('table.grade')), null);
  await tabTo('#barra-mes button.primario');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Fechar mês');
  await press('Enter');
  await page.waitForSelector('dialog.confirmacao[open]');
  await waitForText(page, 'dialog.confirmacao', 'nada do mês poderá ser alterado até reabri-lo');
  // The dialog opens on "Cancelar"; the action is the button before it.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancelar');
  await page.keyboard.down('Shift');
  await press('Tab');
  await page.keyboard.up('Shift');
  // "Fechar assim mesmo" when the checklist has items still open.
  assert.match(await page.evaluate(() => document.activeElement.textContent), /^Fechar (mês|assim mesmo)$/);
  await screenshot(page, 'caminho-fechar');
  await press('Enter');
  await waitForText(page, '#situacao-mes', 'Fechado em');
  await page.waitForSelector('.grade-fechada:not([hidden])');
  assert.equal((await program.api.state(MONTH)).closed, true);
  // The button pressed has left the bar; the keyboard is on the one that undoes it.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Reabrir mês');
  assert.equal(await page.$('table.grade input'), null);
  await screenshot(page, 'caminho-fechado');
  page.checkClean();
});

test('the receipts are printed: one per person, each with its net in figures and in words', async () => {
  const { net } = await figures();
  await openScreen('Recibos');
  await page.waitForSelector('article.recibo');
  await countPrints(page);
  await tabTo('.tela-recibos button.primario');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Imprimir recibos');
  await press('Enter');
  assert.equal(await printCount(page), 1);

  const printed = await printedReceipts(page);
  assert.deepEqual(printed.map((r) => r.id), people.map((p) => p.id));
  for (const receipt of printed) {
    const person = people.find((p) => p.id === receipt.id);
    assert.equal(receipt.net, `R$ ${formatMoney(net.get(receipt.id))}`, person.name);
    assert.equal(receipt.words, `(${moneyInWords(net.get(receipt.id))})`, person.name);
    for (const words of [person.name, person.reg, person.sector, person.job, 'Competência: março de 2025']) {
      assert.ok(receipt.text.includes(words), `${words} on the receipt of ${person.name}`);
    }
  }
  assert.equal(await page.$eval('#menu', (node) => getComputedStyle(node).display), 'none');
  await screenshot(page, 'caminho-recibos');
  await page.emulateMediaType('screen');
  page.checkClean();
});

test('the month is reopened through the bar, with the keyboard', async () => {
  await openScreen('Mês');
  await tabTo('#barra-mes button', 'Reabrir mês');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Reabrir mês');
  await press('Enter');
  await page.waitForSelector('dialog.confirmacao[open]');
  await page.keyboard.down('Shift');
  await press('Tab');
  await page.keyboard.up('Shift');
  await press('Enter');
  await waitForText(page, '#situacao-mes', 'Aberto');
  await page.waitForSelector('table.grade input.grade-editor');
  assert.equal((await program.api.state(MONTH)).closed, false);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Fechar mês');
  page.checkClean();
});

test('a password set elsewhere: the reload shows the lock screen, the password typed opens the month', async () => {
  await program.api.post('acesso/definir', { senha: 'cozinha-fechada' });
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('#bloqueio-senha', { visible: true });
  // Nothing behind the lock answers the keyboard: the focus is on the password.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'bloqueio-senha');
  assert.equal(await page.$eval('#pagina', (node) => node.inert), true);
  await screenshot(page, 'caminho-bloqueio');
  await page.keyboard.type('cozinha-fechada');
  await press('Enter');
  await page.waitForSelector('#bloqueio', { hidden: true });
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');
  await waitForText(page, '#situacao-mes', 'Aberto');
  const { net } = await figures();
  for (const person of people) {
    assert.equal(await textOf(page, `table.grade tr[data-funcionario="${person.id}"] td.grade-liquido`),
      formatMoney(net.get(person.id)), person.name);
  }
  await screenshot(page, 'caminho-aberto');
  page.checkClean();
});
