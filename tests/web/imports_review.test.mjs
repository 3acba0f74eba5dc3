// What an import's preview knows, carried into what the page offers: the rows whose registration
// found the person and whose name alone differs checked in one action (never a row found by name
// or by nobody, nor a repeated one), the people the PDF leaves out told apart from those not in the
// month at all, the reconciliation of the sum with the PDF's total, and a purchases sheet already
// posted named before it is posted again.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, screenshot, waitForText, textOf, clickText, answerConfirmation,
} from './support.mjs';
import { employeeSheet, payrollPdf, purchasesSheet } from './import_files.mjs';
import { choose, giveRow, openImportsPage, writeInto } from './import_steps.mjs';

const MONTH = '2025-03';

const world = testWorld({ scratch: true });
let program;
let browser;
let files;
let ids;

before(async () => {
  ({ program, browser, files } = await world.ready);
  ids = await program.api.employees({
    jose: { reg: '12', full_name: 'José da Silva', short_name: 'José' },
    maria: { reg: '13', full_name: "Maria d'Ávila", short_name: 'Maria' },
    ana: { reg: '14', full_name: 'Ana Souza', short_name: 'Ana' },
    carlos: { reg: '15', full_name: 'Carlos Pereira', short_name: 'Carlos' },
    alvaro: { reg: '20', full_name: 'Álvaro Lima', short_name: 'Álvaro', hired_on: '2025-04-10' },
    bruno: { reg: '21', full_name: 'Bruno Teixeira', short_name: 'Bruno' },
    celia: { reg: '22', full_name: 'Célia Nunes', short_name: 'Célia' },
    dora: { reg: '23', full_name: 'Dora Vaz', short_name: 'Dora' },
  });
  // Bruno on INSS leave since before the month, with no return; Dora on vacation the whole month;
  // Célia's contract ends in the middle of it.
  await program.api.post('absences', { employee_id: ids.bruno, kind: 'inss', start_date: '2025-02-01', end_date: '' });
  await program.api.post('absences', { employee_id: ids.dora, kind: 'vacation', start_date: '2025-03-01', end_date: '2025-03-31' });
  await program.api.post('employees/archive', { employee_id: ids.celia, date: '2025-03-15' });
  await program.api.post('month', { month: MONTH });
});

const fileOf = (name, bytes) => writeInto(files, name, bytes);
const openImports = (tab) => openImportsPage(browser, program, tab, { width: 1366, height: 768 });

const checked = (page) => page.$$eval('#previa-pdf-linhas input[type="checkbox"]',
  (boxes) => Object.fromEntries(boxes.map((b) => [b.getAttribute('aria-label'), b.checked])));

const PDF_ROWS = [
  ['12', 'JOSE D SILVA', 100000], // registration found, name differs
  ['13', 'MARIA DAVILA', 200000], // registration found, name differs
  ['14', 'ANA SOUZA', 150000], // agrees
  ['99', 'FULANO DE TAL', 50000], // nobody
  ['77', 'CARLOS PEREIRA', 120000], // registration unknown, found by the name: a suggestion
];

test('"Conferir todas" checks only the rows found by registration whose name alone differs, each pair in view', async () => {
  const page = await openImports('pdf');
  await choose(page, 'pdf', await fileOf('folha.pdf', payrollPdf(MONTH, PDF_ROWS)));
  await page.waitForSelector('#previa-pdf-linhas');
  await waitForText(page, '#conferir-nomes', 'Conferir todas (2)');
  assert.deepEqual(await page.$$eval('#conferir-nomes li', (items) => items.map((i) => i.textContent)),
    ['Linha 1: JOSE D SILVA → José da Silva', "Linha 2: MARIA DAVILA → Maria d'Ávila"]);

  // The row of nobody given to Maria: her row is now one of two, and leaves the group.
  await giveRow(page, 'Funcionário da linha 4', ids.maria);
  await waitForText(page, '#conferir-nomes', 'Conferir todas (1)');
  await giveRow(page, 'Funcionário da linha 4', '');
  await waitForText(page, '#conferir-nomes', 'Conferir todas (2)');
  await screenshot(page, 'importar-pdf-conferir-todas');

  await clickText(page, 'Conferir todas (2)');
  assert.deepEqual(await checked(page), {
    'Linha 1 conferida': true, 'Linha 2 conferida': true, 'Linha 5 conferida': false,
  });
  assert.equal(await page.$('#conferir-nomes li'), null);
  assert.match(await textOf(page, '#previa-pdf .indicadores'), /A conferir\s+1/);

  // The people the PDF leaves out, apart from those who were not in the month: hired after it,
  // on INSS leave all of it. Célia, whose contract ends within the month, and Dora, on vacation,
  // are still expected.
  assert.equal(await textOf(page, '.sem-salario summary'), '2 funcionários CLT ativos não aparecem no PDF');
  await page.click('.sem-salario summary');
  assert.deepEqual(await page.$$eval('.sem-salario tbody tr', (trs) => trs.map((tr) => tr.cells[1].textContent)),
    ['Célia Nunes', 'Dora Vaz']);
  assert.equal(await textOf(page, '.fora-do-mes p'), 'Fora do mês: Álvaro Lima, Bruno Teixeira.');
  assert.deepEqual(await page.$$eval('.fora-do-mes tbody tr', (trs) => trs.map((tr) => tr.cells[2].textContent)),
    ['Início do contrato em 10/04/2025', 'Afastado pelo INSS o mês todo (desde 01/02/2025)']);
  await page.$eval('.fora-do-mes', (node) => node.scrollIntoView());
  await screenshot(page, 'importar-pdf-fora-do-mes');

  // The suggestion by name is the person's own call; checked, the import goes with four salaries.
  await page.click('input[aria-label="Linha 5 conferida"]');
  await clickText(page, 'Importar salários');
  await answerConfirmation(page, 'Importar salários', ['Importar 4 salários em 03/2025?']);
  await waitForText(page, '#resultado-pdf', '4 salários importados');
  const salaries = (await program.api.state(MONTH)).entries.filter((e) => e.rubric === 'salary');
  assert.deepEqual(Object.fromEntries(salaries.map((e) => [e.employee_id, e.cents])),
    { [ids.jose]: 100000, [ids.maria]: 200000, [ids.ana]: 150000, [ids.carlos]: 120000 });
  page.checkClean();
  await page.close();
});

// The reader's reconciliation, as its reply carries it, put on the page's own preview reply.
async function withReconciliation(page, bytes, extra) {
  await page.setRequestInterception(true);
  page.on('request', async (request) => {
    if (new URL(request.url()).pathname !== '/api/pdf/preview') {
      await request.continue();
      return;
    }
    const reply = await program.api.upload('pdf/preview', bytes, { month: MONTH });
    await request.respond({ status: 200, contentType: 'application/json', body: JSON.stringify({ ...reply, ...extra }) });
  });
}

test('the PDF preview shows the reconciliation it receives, and a sum that differs offers no import', async () => {
  const bytes = payrollPdf(MONTH, [['14', 'ANA SOUZA', 553105]]);
  const apart = [{ reg: '31', nome: 'PEDRO SEM REGISTRO', fragmentos: ['31 PEDRO', '81,35'], motivo: 'Valor sem linha de salário' }];

  let page = await openImports('pdf');
  await withReconciliation(page, bytes, {
    conciliacao: { soma_linhas: 553105, liquidos_negativos: 31240, valores_a_parte: 0, ja_importados: 0, total_pdf: 521865, diferenca: 0 },
  });
  await choose(page, 'pdf', await fileOf('folha_conciliada.pdf', bytes));
  await page.waitForSelector('#conciliacao-pdf');
  assert.equal(await textOf(page, '#conciliacao-pdf'), 'Soma dos salários 5.531,05 − líquidos negativos 312,40 = 5.218,65 = Total do PDF');
  assert.equal(await textOf(page, '#previa-pdf .acoes-importar button.primario'), 'Importar salários');
  await page.close();

  // A total that leaves the negative nets out, with an amount listed apart that makes up the rest.
  page = await openImports('pdf');
  await withReconciliation(page, bytes, {
    valores_a_parte: apart,
    conciliacao: { soma_linhas: 553105, liquidos_negativos: 31240, valores_a_parte: 8135, ja_importados: 0, total_pdf: 561240, diferenca: 0 },
  });
  await choose(page, 'pdf', await fileOf('folha_a_parte.pdf', bytes));
  await page.waitForSelector('#conciliacao-pdf');
  assert.equal(await textOf(page, '#conciliacao-pdf'), 'Soma dos salários 5.531,05 + valores à parte 81,35 = 5.612,40 = Total do PDF');
  await page.close();

  page = await openImports('pdf');
  await withReconciliation(page, bytes, {
    valores_a_parte: apart,
    conciliacao: { soma_linhas: 553105, liquidos_negativos: 31240, valores_a_parte: 0, ja_importados: 0, total_pdf: 540000, diferenca: -13105 },
  });
  await choose(page, 'pdf', await fileOf('folha_diferente.pdf', bytes));
  await page.waitForSelector('#conciliacao-pdf');
  // Neither with the negative nets taken off nor without them does the sum reach the total.
  assert.equal(await textOf(page, '#conciliacao-pdf'), 'Soma dos salários 5.531,05, mas o Total do PDF é 5.400,00: diferença de 131,05.');
  assert.deepEqual(await page.$$eval('.valores-a-parte tbody td', (cells) => cells.map((c) => c.textContent)),
    ['31', 'PEDRO SEM REGISTRO', '31 PEDRO · 81,35', 'Valor sem linha de salário']);
  assert.equal(await page.$('#previa-pdf .acoes-importar button.primario'), null);
  await waitForText(page, '#previa-pdf .acoes-importar', 'Nada a importar deste PDF enquanto a soma não conferir com o total impresso.');
  await screenshot(page, 'importar-pdf-soma-diferente');
  page.checkClean();
  await page.close();
});

test('a purchases sheet imported again is named with its month and asks; a sheet with two equal lines does not', async () => {
  const sheet = purchasesSheet([
    { name: 'ANA SOUZA', purchases: [['03/03/2025', 'PADARIA', 4590], ['10/03/2025', 'AÇOUGUE', 12000]] },
    { name: 'CARLOS PEREIRA', purchases: [['05/03/2025', 'FARMÁCIA', 2500]] },
    { name: 'ÁLVARO LIMA', purchases: [['06/03/2025', 'PÃO', 500]] },
  ]);
  const target = await fileOf('compras_marco.csv', sheet);
  let page = await openImports('compras');
  await choose(page, 'compras', target);
  await page.waitForSelector('#previa-compras-linhas');
  assert.doesNotMatch(await textOf(page, '#previa-compras'), /já foram lançadas/);
  await clickText(page, 'Lançar compras');
  await answerConfirmation(page, 'Lançar compras', ['Lançar as compras de 3 funcionários em 03/2025?']);
  await waitForText(page, '#resultado-compras', 'Compras lançadas para 3 funcionários');
  // Listed as Brazilians file names: Álvaro among the A's.
  await waitForText(page, '#compras-lancadas', 'Álvaro Lima');
  assert.deepEqual(await page.$$eval('#compras-lancadas tbody tr', (rows) => rows.map((r) => r.cells[0].textContent)),
    ['Álvaro Lima (20)', 'Ana Souza (14)', 'Ana Souza (14)', 'Carlos Pereira (15)']);
  await page.close();
  const posted = (await program.api.get('compras/itens', { month: MONTH })).items[0].importado_em;
  const day = `${posted.slice(8, 10)}/${posted.slice(5, 7)}/${posted.slice(0, 4)}`;

  // The same sheet in April.
  await program.api.post('month', { month: '2025-04' });
  page = await openImports('compras');
  await choose(page, 'compras', target);
  await page.waitForSelector('#previa-compras-linhas');
  await waitForText(page, '#previa-compras', `Estas compras já foram lançadas em 03/2025 (importação de ${day}).`);
  await screenshot(page, 'importar-compras-ja-lancadas');
  await clickText(page, 'Lançar compras');
  await page.waitForSelector('dialog.confirmacao[open]');
  assert.equal(await textOf(page, 'dialog.confirmacao h2'), 'Lançar de novo compras já lançadas em 03/2025?');
  await screenshot(page, 'importar-compras-ja-lancadas-pergunta');
  await answerConfirmation(page, 'Cancelar');
  assert.deepEqual((await program.api.get('compras/itens', { month: '2025-04' })).items, []);

  // Two equal purchases in one sheet, never posted: nothing is named and the usual question is asked.
  const twice = purchasesSheet([{ name: 'DORA VAZ', purchases: [['07/04/2025', 'PÃO', 990], ['07/04/2025', 'PÃO', 990]] }]);
  await choose(page, 'compras', await fileOf('compras_dora.csv', twice));
  await waitForText(page, '#previa-compras h3', 'compras_dora.csv');
  assert.doesNotMatch(await textOf(page, '#previa-compras'), /já foram lançadas/);
  await clickText(page, 'Lançar compras');
  await answerConfirmation(page, 'Lançar compras', ['Lançar as compras de 1 funcionário em 04/2025?']);
  await waitForText(page, '#resultado-compras', 'Compras lançadas para 1 funcionário, total 19,80');
  await program.api.post('month', { month: MONTH });
  page.checkClean();
  await page.close();
});

test('at a thousand people, "Conferir todas" checks the 802 rows whose name alone differs in one action, and no other', async () => {
  const month = '2025-05';
  const reg = (i) => String(5000 + i);
  // Names take no digits: each digit of the number written as a letter.
  const name = (i) => `Pessoa ${[...String(i).padStart(4, '0')].map((d, at) => 'abcdefghij'[d][at ? 'toString' : 'toUpperCase']()).join('')}`;
  const header = 'Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato';
  const sheet = employeeSheet(header, Array.from({ length: 1000 }, (_, i) => [reg(i), name(i), '', 'CLT', 'Loja', '', '', '']));
  const read = await program.api.upload('funcionarios/lote/preview', sheet);
  const made = await program.api.post('funcionarios/lote/commit', { preview_id: read.preview_id });
  assert.equal(made.criados, 1000, JSON.stringify([read.linhas?.[0], made.falhas?.[0]]));
  await program.api.post('month', { month });

  // 802 rows under another spelling of the name, 198 as registered, and 3 rows of nobody.
  const rows = Array.from({ length: 1000 }, (_, i) => [reg(i), i < 802 ? `${name(i).toUpperCase()} JUNIOR` : name(i).toUpperCase(), 100000 + i]);
  for (const who of ['NINGUEM UM', 'NINGUEM DOIS', 'NINGUEM TRES']) rows.push([String(9900 + rows.length), who, 5000]);
  const page = await openImports('pdf');
  await choose(page, 'pdf', await fileOf('folha_mil.pdf', payrollPdf(month, rows)));
  await waitForText(page, '#conferir-nomes', 'Conferir todas (802)', 30000);
  assert.equal(await page.$$eval('#conferir-nomes li', (items) => items.length), 802);
  assert.equal(await textOf(page, '#conferir-nomes li:last-child'), `Linha 802: ${name(801).toUpperCase()} JUNIOR → ${name(801)}`);
  assert.match(await textOf(page, '#previa-pdf .indicadores'), /A conferir\s+802/);
  await screenshot(page, 'importar-pdf-mil-conferir');

  await clickText(page, 'Conferir todas (802)');
  assert.match(await textOf(page, '#previa-pdf .indicadores'), /A conferir\s+0/);
  assert.equal(await page.$('#conferir-nomes li'), null);
  await clickText(page, 'Importar salários');
  await answerConfirmation(page, 'Importar salários', [`Importar 1000 salários em ${month.slice(5)}/${month.slice(0, 4)}?`]);
  await waitForText(page, '#resultado-pdf', '1000 salários importados', 30000);
  const salaries = (await program.api.state(month)).entries.filter((e) => e.rubric === 'salary');
  assert.equal(salaries.length, 1000);
  await program.api.post('month', { month: MONTH });
  page.checkClean();
  await page.close();
});
