// The three imports worked from files as a person does: the file chosen in the field, the preview
// read, a row given to another person and checked, the commit confirmed; then the month and the
// register as the API holds them. A payroll PDF with text made here, a purchases sheet written in
// Windows-1252 with ";", the employee template downloaded from the page and filled in. A preview
// that the server no longer holds is told in its words and read again from the same file.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile } from 'node:fs/promises';
import path from 'node:path';
import {
  testWorld, screenshot, waitForText, textOf, clickText, answerConfirmation,
} from './support.mjs';
import { payrollPdf, purchasesSheet } from './import_files.mjs';
import { choose, giveRow, openImportsPage, writeInto } from './import_steps.mjs';

const MONTH = '2025-03';

const world = testWorld({ scratch: true });
let program;
let browser;
let files;
const ids = {};

before(async () => {
  ({ program, browser, files } = await world.ready);
  const employee = async (key, body) => {
    ids[key] = (await program.api.post('employees', { short_name: body.full_name.split(' ')[0], ...body })).employee_id;
  };
  await employee('jose', { reg: '12', full_name: 'José da Silva' });
  await employee('maria', { reg: '13', full_name: "Maria d'Ávila" });
  await employee('carlos', { reg: '15', full_name: 'Carlos Pereira' });
  await employee('carla', { reg: '16', full_name: 'Carla Pereira' });
  await employee('bia', { reg: '17', full_name: 'Beatriz Ramos', sector: 'Caixa' });
  await employee('rui', { reg: '30', full_name: 'Rui Freitas', contract: 'FREELANCER', daily_cents: 15000 });
  await program.api.post('month', { month: MONTH });
});

const fileOf = (name, bytes) => writeInto(files, name, bytes);
const openImports = (tab, viewport) => openImportsPage(browser, program, tab, viewport);

// The text of the first `count` cells of each row of a preview's list.
function previewRows(page, id, count) {
  return page.$$eval(`#${id} .bloco-linhas [role="row"]`, (rows, n) => rows.map((row) => [...row.querySelectorAll('[role="cell"]')]
    .slice(0, n).map((cell) => cell.textContent)), count);
}

async function commit(page, button, confirmLabel) {
  await clickText(page, button);
  await answerConfirmation(page, confirmLabel);
}

// A commit refused: the server's words and the rows they concern, beside the button and in the
// window, where the person who pressed it is looking.
async function refusedBeside(page, part, text) {
  const line = `#previa-${part} .acoes-importar .mensagem.erro`;
  await waitForText(page, line, text);
  assert.equal(await textOf(page, line), text);
  const box = await page.$eval(line, (node) => {
    const r = node.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, height: window.innerHeight };
  });
  assert.ok(box.top >= 0 && box.bottom <= box.height, `the refusal is out of view: ${JSON.stringify(box)}`);
}

// Holds every request to `route` until release(): work caught while it runs.
function holdReplies(page, route) {
  let open;
  const gate = new Promise((resolve) => {
    open = resolve;
  });
  const hold = async (request) => {
    if (request.isInterceptResolutionHandled()) return;
    if (new URL(request.url()).pathname === `/api/${route}`) await gate;
    await request.continue();
  };
  page.on('request', hold);
  const ready = page.setRequestInterception(true);
  return {
    ready,
    release: () => open(),
  };
}

// The situation column of a preview, row by row.
function situations(page, id) {
  return page.$$eval(`#${id} .situacao-linha`, (cells) => cells.map((cell) => cell.textContent));
}

async function entries(rubric) {
  const state = await program.api.state(MONTH);
  return Object.fromEntries(state.entries.filter((e) => e.rubric === rubric).map((e) => [e.employee_id, [e.cents, e.source]]));
}

// What the page downloads when `label` is clicked, as the browser saved it.
async function download(page, label, scope) {
  const folder = await mkdtemp(path.join(files, 'download-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  const started = new Promise((resolve) => session.once('Browser.downloadWillBegin', resolve));
  const finished = new Promise((resolve) => {
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve(event);
    });
  });
  await clickText(page, label, scope);
  const { suggestedFilename, guid } = await started;
  await finished;
  await session.detach();
  return { name: suggestedFilename, bytes: await readFile(path.join(folder, guid)) };
}

test('a payroll PDF: a row given to a person by hand is checked by that choice, a person given twice is flagged, salaries booked', async () => {
  const page = await openImports('pdf', { height: 768 });

  // A file that is no PDF is refused in the server's words, beside the field.
  page.expectRefusal('pdf/preview', 400);
  await choose(page, 'pdf', await fileOf('folha.txt', 'isto não é um PDF'));
  await waitForText(page, '#painel-pdf .mensagem', 'O arquivo não tem assinatura PDF válida.');

  const pdf = payrollPdf(MONTH, [
    ['0012', 'JOSÉ DA SILVA', 310050], // registration and name agree
    ['13', 'MARIA DAVILA', 250000], // registration agrees, name differs: to be checked
    ['77', 'CARLOS PEREIRA', 198000], // unknown registration, a name in the register: a suggestion
  ]);
  await choose(page, 'pdf', await fileOf('folha_marco.pdf', pdf));
  await page.waitForSelector('#previa-pdf-linhas');
  assert.deepEqual(await previewRows(page, 'previa-pdf-linhas', 5), [
    ['1', '0012', 'JOSÉ DA SILVA', '3.100,50', 'Confere'],
    ['2', '13', 'MARIA DAVILA', '2.500,00', 'Nome diferente do cadastro'],
    ['3', '77', 'CARLOS PEREIRA', '1.980,00', 'Registro não encontrado; sugestão pelo nome'],
  ]);
  const summary = await textOf(page, '#previa-pdf .indicadores');
  assert.match(summary, /Competência do PDF\s+03\/2025/);
  assert.match(summary, /Total do PDF\s+7\.580,50/);
  assert.match(summary, /A conferir\s+2/);
  // The CLT employees the PDF names neither by registration nor by name; never the freelancer.
  assert.equal(await textOf(page, '.sem-salario summary'), '2 funcionários CLT ativos não aparecem no PDF');
  assert.deepEqual(await page.$$eval('.sem-salario tbody tr', (trs) => trs.map((tr) => tr.cells[1].textContent)),
    ['Beatriz Ramos', 'Carla Pereira']);

  // The third row given to José, who has the first: both rows say so at once, and the import is
  // refused naming them before anything is asked or sent.
  await giveRow(page, 'Funcionário da linha 3', ids.jose);
  assert.deepEqual(await situations(page, 'previa-pdf-linhas'),
    ['Mesmo funcionário na linha 3', 'Nome diferente do cadastro', 'Mesmo funcionário na linha 1']);
  await screenshot(page, 'importar-pdf-repetido');
  await clickText(page, 'Importar salários');
  await refusedBeside(page, 'pdf', 'Linhas ou funcionários repetidos. Linhas em questão: 1 e 3.');
  assert.equal(await page.$('dialog.confirmacao'), null);

  // The suggestion for the third row is wrong: it pays Carla, not Carlos. Chosen by hand, the row
  // is checked; Carla leaves the people the PDF does not name.
  await giveRow(page, 'Funcionário da linha 3', ids.carla);
  assert.deepEqual(await situations(page, 'previa-pdf-linhas'), ['Confere', 'Nome diferente do cadastro', 'Escolhido na prévia']);
  assert.equal(await page.$eval('input[aria-label="Linha 3 conferida"]', (box) => box.checked), true);
  assert.match(await textOf(page, '#previa-pdf .indicadores'), /A conferir\s+1/);
  assert.equal(await textOf(page, '.sem-salario summary'), '1 funcionário CLT ativo não aparece no PDF (1 outro foi escolhido numa linha)');
  await page.click('.sem-salario summary');
  assert.deepEqual(await page.$$eval('.sem-salario tbody tr', (trs) => trs.map((tr) => tr.cells[1].textContent)), ['Beatriz Ramos']);
  await screenshot(page, 'importar-pdf-previa');

  // The second row's name differs and nobody chose it by hand: refused until it is checked.
  await clickText(page, 'Importar salários');
  await refusedBeside(page, 'pdf', 'Há divergências que precisam de aprovação explícita. Linha em questão: 2.');
  assert.equal(await page.$('dialog.confirmacao'), null);
  await screenshot(page, 'importar-pdf-recusa');
  assert.deepEqual(await entries('salary'), {});

  // Checked, the refusal goes with its cause.
  await page.click('input[aria-label="Linha 2 conferida"]');
  assert.equal(await textOf(page, '#previa-pdf .acoes-importar .mensagem'), '');
  await clickText(page, 'Importar salários');
  await answerConfirmation(page, 'Importar salários', ['Importar 3 salários em 03/2025?']);
  await waitForText(page, '#resultado-pdf', '3 salários importados, soma 7.580,50');
  assert.deepEqual(await entries('salary'), {
    [ids.jose]: [310050, 'pdf'], [ids.maria]: [250000, 'pdf'], [ids.carla]: [198000, 'pdf'],
  });

  // The month's imports list the file, which downloads as it was sent.
  await waitForText(page, '#pdfs-importados', 'folha_marco.pdf');
  await screenshot(page, 'importar-pdf-resultado');
  const stored = await download(page, 'Baixar PDF', '#pdfs-importados');
  assert.equal(stored.name, `folha_${MONTH}.pdf`);
  assert.ok(stored.bytes.equals(pdf));
  page.checkClean();
  await page.close();
});

test('a Windows-1252 purchases sheet: people matched by name, one given to another person, purchases charged', async () => {
  const page = await openImports('compras');
  const sheet = purchasesSheet([
    { name: 'JOSÉ DA SILVA', purchases: [['03/03/2025', 'VALE AUTORIZADO PDV', 4590], ['10/03/2025', 'AÇOUGUE', 12000]] },
    { name: "Maria d'Ávila", purchases: [['05/03/2025', 'PADARIA', 2500]], subtotal: 2400 },
    { name: 'Carlos Pereyra', purchases: [['07/03/2025', 'HORTIFRUTI', 3150]] },
    { name: 'Fulano de Tal', purchases: [['08/03/2025', 'VALE', 999]] },
  ]);
  await choose(page, 'compras', await fileOf('compras_março.csv', sheet));
  await page.waitForSelector('#previa-compras-linhas');
  assert.deepEqual(await previewRows(page, 'previa-compras-linhas', 6), [
    ['2', 'JOSÉ DA SILVA', '2', '165,90', '165,90', 'Nome confere'],
    ['5', "Maria d'Ávila", '1', '25,00', '24,00 não bate: linha 6', 'Nome confere'],
    ['7', 'Carlos Pereyra', '1', '31,50', '31,50', 'Nome parecido (93%)'],
    ['9', 'Fulano de Tal', '1', '9,99', '9,99', 'Não encontrado'],
  ]);
  assert.match(await textOf(page, '#previa-compras .indicadores'), /Total da planilha\s+232,39/);

  // Carlos Pereyra is Carla, chosen by hand and so checked; Maria's subtotal is checked; Fulano
  // stays out. Given to José as well, Fulano's row and José's say so at once.
  await giveRow(page, 'Funcionário de Fulano de Tal', ids.jose);
  assert.deepEqual(await situations(page, 'previa-compras-linhas'), ['Mesmo funcionário (compras somadas) na linha 9 (Fulano de Tal)',
    'Nome confere', 'Nome parecido (93%)', 'Mesmo funcionário (compras somadas) na linha 2 (JOSÉ DA SILVA)']);
  await giveRow(page, 'Funcionário de Fulano de Tal', '');
  await giveRow(page, 'Funcionário de Carlos Pereyra', ids.carla);
  assert.deepEqual(await situations(page, 'previa-compras-linhas'), ['Nome confere', 'Nome confere', 'Escolhido na prévia', 'Não importar']);
  assert.match(await textOf(page, '#previa-compras .indicadores'), /A conferir\s+1/);
  await clickText(page, 'Lançar compras');
  await refusedBeside(page, 'compras', 'Há nomes ou subtotais divergentes que precisam ser marcados como conferidos. '
    + "Linha em questão: 5 (Maria d'Ávila).");
  assert.equal(await page.$('dialog.confirmacao'), null);
  await page.click("input[aria-label=\"Maria d'Ávila conferido\"]");
  assert.match(await textOf(page, '#previa-compras .indicadores'), /A conferir\s+0/);
  await screenshot(page, 'importar-compras-previa');
  await commit(page, 'Lançar compras', 'Lançar compras');
  await waitForText(page, '#resultado-compras', 'Compras lançadas para 3 funcionários, total 222,40');

  assert.deepEqual(await entries('comp_merc'), {
    [ids.jose]: [16590, 'compras'], [ids.maria]: [2500, 'compras'], [ids.carla]: [3150, 'compras'],
  });
  const items = (await program.api.get('compras/itens', { month: MONTH })).items;
  assert.deepEqual(items.map((i) => [i.employee_id, i.nome_planilha, i.historico, i.cents, i.arquivo]).sort(), [
    [ids.jose, 'JOSÉ DA SILVA', 'AÇOUGUE', 12000, 'compras_março.csv'],
    [ids.jose, 'JOSÉ DA SILVA', 'VALE AUTORIZADO PDV', 4590, 'compras_março.csv'],
    [ids.maria, "Maria d'Ávila", 'PADARIA', 2500, 'compras_março.csv'],
    [ids.carla, 'Carlos Pereyra', 'HORTIFRUTI', 3150, 'compras_março.csv'],
  ].sort());
  // The month's purchases are listed under the import.
  await waitForText(page, '#compras-lancadas', '4 compras de 3 funcionários; valor lançado no mês: 222,40');
  await screenshot(page, 'importar-compras-resultado');
  page.checkClean();
  await page.close();
});

test('the employee template downloaded, filled in and imported registers the new people only', async () => {
  // The tab reached with the keyboard from the first one.
  const page = await openImports('pdf');
  await page.focus('#aba-pdf');
  await page.keyboard.press('End');
  await page.waitForSelector('#painel-lote', { visible: true });
  assert.equal(await page.evaluate(() => location.hash), '#importar?aba=lote');
  const template = await download(page, 'Baixar a planilha modelo', '#painel-lote');
  assert.equal(template.name, 'KAVU_modelo_funcionarios.csv');
  const [header] = template.bytes.toString('utf8').replace(/^\uFEFF/, '').split('\r\n');
  assert.equal(header, 'Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato');
  const filled = [header,
    '401;Helena Conceição Prado;;CLT;Caixa;Operadora de caixa;;01/02/2025',
    '402;Otávio Mendes;Otávio;freela;Açougue;Auxiliar;150,00;',
    '12;José da Silva;;CLT;;;;', // already registered
    '40A;Nome Qualquer;;CLT;;;;'] // not a registration
    .join('\r\n');
  await choose(page, 'lote', await fileOf('funcionarios.csv', `\uFEFF${filled}\r\n`));
  await page.waitForSelector('#previa-lote-linhas');
  assert.match(await textOf(page, '#previa-lote .indicadores'), /Novos\s+2\s+Já cadastrados\s+1\s+Com erro\s+1/);
  const statuses = (await previewRows(page, 'previa-lote-linhas', 10)).map((cells) => cells[9]);
  assert.deepEqual(statuses, ['Novo', 'Novo', 'registro já cadastrado (não será alterado)', 'Erro registro precisa ser só números']);
  await screenshot(page, 'importar-lote-previa');

  // A large sheet takes seconds: while the server works the page says so beside the button, with
  // a turning mark and the seconds gone. The reply is held back here until that was seen.
  const held = holdReplies(page, 'funcionarios/lote/commit');
  await held.ready;
  await commit(page, 'Cadastrar funcionários', 'Cadastrar');
  await waitForText(page, '#previa-lote .acoes-importar .trabalhando', 'Cadastrando os funcionários…');
  assert.ok(await page.$('#previa-lote .acoes-importar .trabalhando .girando'));
  assert.equal(await page.$eval('#previa-lote .acoes-importar button.primario', (b) => b.disabled), true);
  held.release();
  await waitForText(page, '#resultado-lote', '2 funcionários cadastrados.');
  await screenshot(page, 'importar-lote-resultado');
  const people = (await program.api.state(MONTH)).employees;
  const added = people.filter((e) => ['401', '402'].includes(e.reg))
    .map((e) => [e.reg, e.full_name, e.short_name, e.contract, e.daily_cents, e.hired_on, e.active]);
  assert.deepEqual(added, [
    ['401', 'Helena Conceição Prado', 'Helena C. Prado', 'CLT', 0, '2025-02-01', 1],
    ['402', 'Otávio Mendes', 'Otávio', 'FREELANCER', 15000, '', 1],
  ]);
  assert.equal(people.find((e) => e.reg === '12').full_name, 'José da Silva');
  page.checkClean();
  await page.close();
});

test('a PDF of another month offers no import, only the change to its month, where the same file is read', async () => {
  const page = await openImports('pdf', { width: 1024, height: 600 });
  await choose(page, 'pdf', await fileOf('folha_fevereiro.pdf', payrollPdf('2025-02', [['0012', 'JOSÉ DA SILVA', 300000]])));
  await page.waitForSelector('#previa-pdf-linhas');
  await waitForText(page, '#previa-pdf', 'O PDF é da competência 02/2025 e a competência de trabalho é 03/2025: '
    + 'ele não pode ser importado aqui.');
  assert.deepEqual(await page.$$eval('#previa-pdf button', (buttons) => buttons.map((b) => b.textContent)
    .filter((t) => /Importar|Trabalhar/.test(t))), ['Trabalhar em 02/2025 e ler o PDF lá']);
  assert.doesNotMatch(await textOf(page, '#previa-pdf'), /null/);
  await screenshot(page, 'importar-pdf-outro-mes-1024');

  await clickText(page, 'Trabalhar em 02/2025 e ler o PDF lá');
  await waitForText(page, '#previa-pdf', 'Prévia: folha_fevereiro.pdf para 02/2025');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '02/2025');
  assert.equal(await textOf(page, '#previa-pdf .acoes-importar button.primario'), 'Importar salários');
  await screenshot(page, 'importar-pdf-no-mes-do-pdf');
  await program.api.post('month', { month: MONTH });
  page.checkClean();
  await page.close();
});

test('a preview the server no longer holds is told in its words, and the file is read again', async () => {
  const page = await openImports('compras');
  const sheet = purchasesSheet([{ name: 'Beatriz Ramos', purchases: [['12/03/2025', 'FARMÁCIA', 5000]] }]);
  await choose(page, 'compras', await fileOf('compras_beatriz.csv', sheet));
  await page.waitForSelector('#previa-compras-linhas');

  // Thirteen more previews of the same store: the fourteenth empties it, this page's one included.
  for (let i = 0; i < 13; i++) await program.api.upload('compras/preview', sheet, { month: MONTH });
  page.expectRefusal('compras/commit', 410);
  await commit(page, 'Lançar compras', 'Lançar compras');
  await refusedBeside(page, 'compras', 'Prévia expirou. Carregue a planilha novamente.');
  await screenshot(page, 'importar-compras-expirada');
  assert.equal(await entries('comp_merc').then((e) => e[ids.bia]), undefined);

  // The page still holds the file: read again, the new preview commits.
  await clickText(page, 'Ler o arquivo de novo');
  await waitForText(page, '#previa-compras .indicadores', 'Pessoas na planilha');
  await commit(page, 'Lançar compras', 'Lançar compras');
  await waitForText(page, '#resultado-compras', 'Compras lançadas para 1 funcionário, total 50,00');
  assert.deepEqual((await entries('comp_merc'))[ids.bia], [5000, 'compras']);
  page.checkClean();
  await page.close();
});
