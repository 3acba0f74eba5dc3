// The employee register worked as a person works it: new people typed into the form, found again
// by a search without accents or by registration, edited, refused in the server's words, archived
// and brought back, their absences registered and removed, and their sheet read.
// Order matters: the later tests work on the people the first types into the form (José, registration
// 101, above all).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { shiftMonth } from '../../web/assets/inputs.js';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, fillField, goTo, answerConfirmation, whileClosed, brl,
} from './support.mjs';

const world = testWorld();
let program;
let browser;
let month;

before(async () => {
  ({ program, browser } = await world.ready);
  month = (await program.api.state()).month;
});

const byReg = async (reg) => (await program.api.state(month)).employees.find((e) => e.reg === reg);

// The rows of the list that are shown, as their registration and name.
async function visibleRows(page) {
  return page.$$eval('table.funcionarios tbody tr', (rows) => rows
    .filter((row) => !row.hidden)
    .map((row) => `${row.cells[0].textContent} ${row.cells[1].textContent}`));
}

async function search(page, text) {
  const input = await fillField(page, 'Buscar', text || 'x');
  // Emptying the box, as a person does: the last letter deleted.
  if (text === '') await input.press('Backspace');
}

async function openPerson(page, fullName) {
  await goTo(page, 'Funcionários');
  await search(page, fullName);
  await clickText(page, fullName, 'table.funcionarios');
  await waitForText(page, '.pessoa-nome', fullName);
}

test('people typed into the form are stored as typed and found again by name and registration', async () => {
  const page = await openPage(browser, program, { hash: '#funcionarios' });
  await waitForText(page, '#tela-titulo', 'Funcionários');
  await clickText(page, 'Novo funcionário');
  const form = 'form.ficha-cadastro';
  await fillField(page, 'Registro', '0101', form);
  await fillField(page, 'Nome completo', 'José Antônio da Conceição', form);
  await fillField(page, 'Nome abreviado', 'José Antônio', form);
  await fillField(page, 'Setor', 'Cozinha', form);
  await fillField(page, 'Função', 'Cozinheiro', form);
  await fillField(page, 'Início do contrato', '01022023', form);
  await clickText(page, 'Cadastrar', form);
  await waitForText(page, `${form} .mensagem`, 'Funcionário cadastrado: José Antônio da Conceição');

  // The form is clear again for the next person: the freelancer, with a Brazilian day rate.
  await fillField(page, 'Registro', '202', form);
  await fillField(page, 'Nome completo', 'Márcia Freitas', form);
  await fillField(page, 'Nome abreviado', 'Márcia', form);
  await page.select('#novo-contrato', 'FREELANCER');
  await fillField(page, 'Diária (R$)', '1.150,5', form);
  await page.keyboard.press('Enter');
  await waitForText(page, `${form} .mensagem`, 'Funcionário cadastrado: Márcia Freitas');

  const jose = await byReg('101');
  assert.deepEqual(
    [jose.full_name, jose.short_name, jose.sector, jose.job_title, jose.contract, jose.daily_cents, jose.hired_on, jose.active],
    ['José Antônio da Conceição', 'José Antônio', 'Cozinha', 'Cozinheiro', 'CLT', 0, '2023-02-01', 1]);
  const marcia = await byReg('202');
  assert.deepEqual([marcia.contract, marcia.daily_cents, marcia.hired_on], ['FREELANCER', 115050, '']);

  // A registration that another person holds, leading zeros or not: the server's 409, the form kept.
  page.expectRefusal('employees', 409);
  await fillField(page, 'Registro', '00202', form);
  await fillField(page, 'Nome completo', 'Outra Pessoa', form);
  await fillField(page, 'Nome abreviado', 'Outra', form);
  await clickText(page, 'Cadastrar', form);
  await waitForText(page, `${form} .mensagem.erro`, 'Esse registro já pertence a outro funcionário, inclusive arquivado.');
  assert.equal(await page.$eval('#novo-nome', (input) => input.value), 'Outra Pessoa');
  assert.equal((await program.api.state(month)).employees.length, 2);
  await screenshot(page, 'funcionarios-novo-recusado');

  // The refused person was never saved: leaving the form asks first, naming what was typed.
  await clickText(page, '‹ Todos os funcionários');
  await answerConfirmation(page, 'Sair assim mesmo', ['Funcionários · Nome completo: Outra Pessoa']);
  await page.waitForSelector('table.funcionarios');
  const cases = [
    ['jose conceicao', ['101 José Antônio da Conceição']],
    ['MARCIA', ['202 Márcia Freitas']],
    ['cozinha', ['101 José Antônio da Conceição']],
    ['0202', ['202 Márcia Freitas']],
    ['101', ['101 José Antônio da Conceição']],
    ['ninguém', []],
  ];
  for (const [text, expected] of cases) {
    await search(page, text);
    assert.deepEqual(await visibleRows(page), expected, `search ${text}`);
  }
  await search(page, '');
  assert.equal((await visibleRows(page)).length, 2);
  assert.match(await textOf(page, '#aba-ativos'), /Ativos \(2\)/);
  await screenshot(page, 'funcionarios-lista');
  page.checkClean();
  await page.close();
});

test('an edit sends only what changed; a registration taken is refused beside the form', async () => {
  const page = await openPage(browser, program, { hash: '#funcionarios' });
  await openPerson(page, 'José Antônio da Conceição');
  const puts = [];
  page.on('request', (request) => {
    if (request.method() === 'PUT') puts.push({ url: new URL(request.url()).pathname, body: JSON.parse(request.postData()) });
  });
  const form = 'form.ficha-cadastro';
  await fillField(page, 'Setor', 'Salão', form);
  await clickText(page, 'Salvar alterações', form);
  await waitForText(page, `${form} .mensagem`, 'Cadastro salvo.');
  const jose = await byReg('101');
  assert.equal(jose.sector, 'Salão');
  assert.deepEqual(puts, [{ url: `/api/employees/${jose.id}`, body: { sector: 'Salão' } }]);
  await waitForText(page, '.pessoa-resumo', 'Salão');

  page.expectRefusal(`employees/${jose.id}`, 409);
  await fillField(page, 'Registro', '202', form);
  await clickText(page, 'Salvar alterações', form);
  await waitForText(page, `${form} .mensagem.erro`, 'Esse registro já pertence a outro funcionário, inclusive arquivado.');
  assert.equal((await byReg('101')).id, jose.id);
  await clickText(page, 'Desfazer alterações', form);
  assert.equal(await page.$eval(`#pessoa-${jose.id}-reg`, (input) => input.value), '101');
  page.checkClean();
  await page.close();
});

test('archiving moves a person to the archived list and unarchiving brings the person back', async () => {
  const page = await openPage(browser, program, { hash: '#funcionarios' });
  await openPerson(page, 'José Antônio da Conceição');
  const [year, mm] = month.split('-');
  await fillField(page, 'Data do desligamento', `10/${mm}/${year}`);
  await clickText(page, 'Arquivar');
  await answerConfirmation(page, 'Arquivar', [`O desligamento fica registrado em 10/${mm}/${year}`]);
  await waitForText(page, '.bloco .mensagem', 'Cadastro arquivado.');
  let jose = await byReg('101');
  assert.deepEqual([jose.terminated_on, jose.status], [`${month}-10`, 'dismissed']);
  await waitForText(page, '.pessoa-resumo', 'Demitido');

  await goTo(page, 'Funcionários');
  await page.waitForSelector('table.funcionarios');
  assert.deepEqual(await visibleRows(page), ['202 Márcia Freitas']);
  await clickText(page, 'Arquivados (1)');
  assert.deepEqual(await visibleRows(page), ['101 José Antônio da Conceição']);
  await screenshot(page, 'funcionarios-arquivados');

  await clickText(page, 'José Antônio da Conceição', 'table.funcionarios');
  await waitForText(page, '.pessoa-nome', 'José Antônio da Conceição');
  await clickText(page, 'Desarquivar');
  await answerConfirmation(page, 'Desarquivar');
  await waitForText(page, '.bloco .mensagem', 'Arquivamento desfeito.');
  jose = await byReg('101');
  assert.deepEqual([jose.terminated_on, jose.active, jose.status], ['', 1, 'active']);
  // Back to the list as it was left: the archived tab, now empty.
  await clickText(page, '‹ Todos os funcionários');
  await waitForText(page, '#aba-arquivados[aria-selected="true"]', 'Arquivados (0)');
  page.checkClean();
  await page.close();
});

test('an absence is registered, refused when it overlaps, and removed', async () => {
  const page = await openPage(browser, program, { hash: '#funcionarios' });
  await openPerson(page, 'José Antônio da Conceição');
  const jose = await byReg('101');
  const [year, mm] = month.split('-');
  const form = 'form.afastamento-novo';
  await page.select(`#afast-tipo-${jose.id}`, 'inss');
  await fillField(page, 'Início', `05/${mm}/${year}`, form);
  await fillField(page, 'Observação', 'Perícia  marcada', form);
  await clickText(page, 'Registrar afastamento', form);
  await waitForText(page, `${form} .mensagem`, 'Afastamento registrado.');
  let sheet = await program.api.get('funcionario/ficha', { month, employee_id: jose.id });
  assert.deepEqual(sheet.ausencias.map((a) => [a.kind, a.start_date, a.end_date, a.note]),
    [['inss', `${month}-05`, '', 'Perícia marcada']]);
  await waitForText(page, '.pessoa-resumo', 'Afastado INSS');
  await waitForText(page, '.bloco table', 'sem retorno definido');

  page.expectRefusal('absences', 409);
  await page.select(`#afast-tipo-${jose.id}`, 'vacation');
  await fillField(page, 'Início', `20/${mm}/${year}`, form);
  await fillField(page, 'Fim', `25/${mm}/${year}`, form);
  await clickText(page, 'Registrar afastamento', form);
  await waitForText(page, `${form} .mensagem.erro`, 'Já existe afastamento sobreposto a esse período.');

  await clickText(page, 'Remover', '.bloco table');
  await answerConfirmation(page, 'Remover');
  await waitForText(page, `${form} .mensagem`, 'Afastamento removido.');
  sheet = await program.api.get('funcionario/ficha', { month, employee_id: jose.id });
  assert.deepEqual(sheet.ausencias, []);
  await waitForText(page, '.bloco table', 'Nenhum afastamento registrado.');
  await waitForText(page, '.pessoa-resumo', 'Ativo');
  page.checkClean();
  await page.close();
});

test('the sheet shows the months of the person with their totals, as the server sums them', async () => {
  const jose = await byReg('101');
  const previous = shiftMonth(month, -1);
  const entries = [[previous, 'salary', 250000], [previous, 'vale', 30000], [month, 'salary', 260050], [month, 'aluguel', 80000]];
  for (const [m, rubric, cents] of entries) {
    await program.api.post('entries/bulk', { month: m, rubric, items: [{ employee_id: jose.id, cents }] });
  }
  // An advance starting next month: listed among the plans, no line in the months shown.
  await program.api.post('plans', {
    employee_id: jose.id, rubric: 'vale', kind: 'installment', start_month: shiftMonth(month, 1), amount_cents: 40000, count: 4,
  });
  const sheet = await program.api.get('funcionario/ficha', { month, employee_id: jose.id });
  assert.equal(sheet.historico.length, 2);

  const page = await openPage(browser, program, { hash: `#funcionarios?id=${jose.id}` });
  await waitForText(page, '.ficha-funcionario', 'Pagamentos dos 12 meses');
  const history = await page.$$eval('.ficha-funcionario table', (tables) => {
    const rows = [...tables[0].querySelectorAll('tbody tr, tfoot tr')];
    return rows.map((row) => [...row.cells].map((cell) => cell.textContent));
  });
  const mmYYYY = (m) => `${m.slice(5)}/${m.slice(0, 4)}`;
  const expected = sheet.historico.map((h) => [mmYYYY(h.month), brl(h.credits), brl(h.debits), brl(h.net), 'Aberto']);
  const total = (key) => sheet.historico.reduce((s, h) => s + h[key], 0);
  expected.push(['Total', brl(total('credits')), brl(total('debits')), brl(total('net')), '']);
  assert.deepEqual(history, expected);
  assert.deepEqual(expected.at(-1), ['Total', '5.100,50', '1.100,00', '4.000,50', '']);
  const plans = await page.$$eval('.ficha-funcionario table', (tables) => [...tables.at(-1).tBodies[0].rows]
    .map((row) => [...row.cells].map((cell) => cell.textContent)));
  const [plan] = sheet.planos;
  assert.deepEqual(plans, [[`V-${String(plan.id).padStart(6, '0')}`, 'Vales', 'Vale parcelado', mmYYYY(shiftMonth(month, 1)),
    mmYYYY(shiftMonth(month, 4)), '400,00', '400,00', '4', 'A começar', '0', '']]);
  // A CLT person with a hire date has vacation periods.
  await waitForText(page, '.ferias-periodos', 'Período aquisitivo');
  await screenshot(page, 'funcionarios-ficha');
  page.checkClean();
  await page.close();
});

test('with the working month closed the register still shows and takes the records as they are now', async () => {
  await whileClosed(program, month, async () => {
    const page = await openPage(browser, program, { hash: '#funcionarios' });
    await waitForText(page, '.tela-funcionarios', 'Competência fechada');
    await openPerson(page, 'Márcia Freitas');
    const form = 'form.ficha-cadastro';
    await fillField(page, 'Função', 'Garçonete', form);
    await clickText(page, 'Salvar alterações', form);
    await waitForText(page, `${form} .mensagem`, 'Cadastro salvo.');
    await waitForText(page, '.pessoa-resumo', 'Garçonete');
    assert.equal(await page.$eval(`${form} input[id$="-funcao"]`, (input) => input.value), 'Garçonete');
    // The closed month keeps its picture; the next month has the record as it is now.
    const closed = (await program.api.state(month)).employees.find((e) => e.reg === '202');
    const next = (await program.api.state(shiftMonth(month, 1))).employees.find((e) => e.reg === '202');
    assert.deepEqual([closed.job_title, next.job_title], ['', 'Garçonete']);
    await goTo(page, 'Funcionários');
    await search(page, 'marcia');
    await waitForText(page, 'table.funcionarios', 'Garçonete');
    page.checkClean();
    await page.close();
  });
});

test('the list is in Brazilian order and a search ignores apostrophes as it ignores accents', async () => {
  await program.api.employees({
    davila: { reg: '301', full_name: "Maria D'Ávila", short_name: 'Maria' },
    alvaro: { reg: '302', full_name: 'Álvaro Dias', short_name: 'Álvaro' },
    iris: { reg: '303', full_name: 'Íris Lima', short_name: 'Íris' },
  });
  const page = await openPage(browser, program, { hash: '#funcionarios' });
  await page.waitForSelector('table.funcionarios tbody tr');
  const names = await page.$$eval('table.funcionarios tbody tr:not([hidden])', (rows) => rows.map((r) => r.cells[1].textContent));
  assert.deepEqual(names, ['Álvaro Dias', 'Íris Lima', 'José Antônio da Conceição', 'Márcia Freitas', "Maria D'Ávila"]);
  // As the payroll PDF and the store's sheet spell the name, and as a person types it.
  for (const text of ['davila', "d'avila", 'D AVILA', 'maria dávila']) {
    await search(page, text);
    assert.deepEqual(await visibleRows(page), ["301 Maria D'Ávila"], `search ${text}`);
  }
  page.checkClean();
  await page.close();
});
