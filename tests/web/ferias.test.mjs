// Vacations worked as a person works them: a vacation crossing two months registered and valued
// through the page, its adjustments shown month by month equal to the month state's vacation
// components of each month, the base changed and the adjustments following it; refusals in the
// server's words; a cancellation that says what is undone; vacations settled before the system.
// Order matters: the base, the refusals and the cancellation work on the vacation the first test
// registers and values (Ana, 20/06 to 19/07/2025, 4.000,00 less 500,00).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, fillField, answerConfirmation, whileClosed, brl,
} from './support.mjs';

const JUNE = '2025-06';
const JULY = '2025-07';

const world = testWorld();
let program;
let browser;
let ana;
let rita;

before(async () => {
  ({ program, browser } = await world.ready);
  await program.api.post('month', { month: JUNE });
  ({ ana, rita } = await program.api.employees({
    ana: { reg: '21', full_name: 'Ana Prado', short_name: 'Ana', contract: 'CLT', hired_on: '2023-01-10' },
    rita: { reg: '22', full_name: 'Rita Freitas', short_name: 'Rita', contract: 'CLT', hired_on: '2024-05-02' },
  }));
  // A credit every month and an advance in installments: the vacation prorates the first and
  // collects July's installment in June.
  await program.api.post('plans', { employee_id: ana, rubric: 'grat', kind: 'recurring', amount_cents: 30000, start_month: '2025-01' });
  await program.api.post('plans', { employee_id: ana, rubric: 'vale', kind: 'installment', amount_cents: 40000, count: 4, start_month: JUNE });
});


const form = 'form.ferias-nova';
const card = (id) => `article.ferias-item[data-ferias="${id}"]`;

// The adjustments the page shows in a vacation's table for one month, as the month state's
// components carry them: rubric id resolved to its label, signed cents as Brazilian money.
async function shownAdjustments(page, id, month) {
  return page.$$eval(`${card(id)} .ferias-ajustes tr.ajuste[data-competencia="${month}"]`,
    (rows) => rows.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
}

async function stateAdjustments(month) {
  const state = await program.api.state(month);
  const labels = new Map(state.rubrics.map((r) => [r.id, r.label]));
  return state.components.filter((c) => c.type === 'ferias_ajuste' && c.employee_id === ana)
    .map((c) => [labels.get(c.rubric), c.label, `${c.cents > 0 ? '+' : ''}${brl(c.cents)}`]);
}

let vacation;

test('a vacation across June and July: registered, valued, its adjustments in both months as the state gives them', async () => {
  const page = await openPage(browser, program, { hash: '#ferias' });
  await waitForText(page, '#ferias-mes', 'Férias de 06/2025');
  await page.select('#ferias-pessoa', String(ana));
  await fillField(page, 'Primeiro dia', '20/06/2025', form);
  await fillField(page, 'Último dia', '19072025', form);
  // The payment month's choices name the months once the start is read.
  assert.deepEqual(await page.$$eval('#ferias-pagamento option', (o) => o.map((n) => n.textContent)),
    ['Mês do início (06/2025)', 'Mês anterior ao início (05/2025)']);
  await clickText(page, 'Registrar férias', form);
  await waitForText(page, `${form} .mensagem`, 'Férias registradas: Ana (21), de 20/06/2025 a 19/07/2025, pagas em 06/2025.');

  vacation = (await program.api.state(JUNE)).ferias[0].id;
  // The new vacation is among June's, its gross amount field ready for typing.
  assert.equal(await page.evaluate(() => document.activeElement.id), `ferias-${vacation}-bruto`);
  await waitForText(page, card(vacation), 'Valores pendentes');
  await page.keyboard.type('4.000,00');
  await fillField(page, 'Descontos (R$)', '500', card(vacation));
  await page.keyboard.press('Enter');
  await waitForText(page, `${card(vacation)} .mensagem`, 'Valores das férias salvos.');
  await waitForText(page, card(vacation), 'Valores lançados');

  const june = await program.api.state(JUNE);
  const view = june.ferias.find((f) => f.id === vacation);
  assert.deepEqual([view.bruto_cents, view.desc_cents, view.competencia, view.competencias], [400000, 50000, JUNE, [JUNE, JULY]]);
  assert.equal(await textOf(page, `${card(vacation)} .fatos`),
    '30 dias · retorno em 20/07/2025 · pagamento em 06/2025 · dias trabalhados no mês do pagamento: 19 · base: 30 dias comerciais');
  // The net is the server's.
  const net = await textOf(page, `${card(vacation)} .ferias-resumo tfoot`);
  assert.match(net, new RegExp(brl(view.liquido_cents).replace('.', '\\.')));

  // June's page shows both months' adjustments, each equal to that month's components.
  const juneState = await stateAdjustments(JUNE);
  const julyState = await stateAdjustments(JULY);
  assert.equal(juneState.length, 2);
  assert.equal(julyState.length, 2);
  assert.deepEqual(await shownAdjustments(page, vacation, JUNE), juneState);
  assert.deepEqual(await shownAdjustments(page, vacation, JULY), julyState);
  await screenshot(page, 'ferias-junho');

  // July, reached through the month bar, shows the same vacation, not paid in it.
  await page.click('#barra-mes button[aria-label="Mês seguinte"]');
  await waitForText(page, '#ferias-mes', 'Férias de 07/2025');
  await waitForText(page, card(vacation), 'Paga em 06/2025');
  assert.deepEqual(await shownAdjustments(page, vacation, JULY), julyState);
  assert.deepEqual(await shownAdjustments(page, vacation, JUNE), juneState);
  await screenshot(page, 'ferias-julho');
  page.checkClean();
  await page.close();
});

test('a vacation typed as a count of days from its start shows its last day before it is saved', async () => {
  const page = await openPage(browser, program, { hash: '#ferias' });
  await waitForText(page, '#ferias-mes', 'Férias de');
  await page.select('#ferias-pessoa', String(rita));
  await fillField(page, 'Primeiro dia', '25/12/2025', form);
  await fillField(page, 'Ou quantos dias', '15', form);
  // Worked out on the page: the last day in its field, the whole period under the fields.
  assert.equal(await page.$eval('#ferias-fim', (input) => input.value), '08/01/2026');
  assert.equal(await textOf(page, '.ferias-periodo'), 'De 25/12/2025 a 08/01/2026: 15 dias; volta ao trabalho em 09/01/2026.');
  // The last day typed instead gives the count.
  await fillField(page, 'Último dia', '03012026', form);
  assert.equal(await page.$eval('#ferias-dias', (input) => input.value), '10');
  await fillField(page, 'Ou quantos dias', '15', form);
  await screenshot(page, 'ferias-dias');
  await clickText(page, 'Registrar férias', form);
  await waitForText(page, `${form} .mensagem`, 'Férias registradas: Rita (22), de 25/12/2025 a 08/01/2026');
  const stored = (await program.api.state('2025-12')).ferias.find((f) => f.employee_id === rita);
  assert.deepEqual([stored.inicio, stored.fim, stored.dias], ['2025-12-25', '2026-01-08', 15]);
  // The form is empty again, the period line too.
  assert.equal(await page.$eval('#ferias-dias', (input) => input.value), '');
  assert.equal(await textOf(page, '.ferias-periodo'), '');
  await program.api.post('ferias/cancelar', { ferias_id: stored.id });
  page.checkClean();
  await page.close();
});

test('the base in force is shown and changing it changes the adjustments', async () => {
  await program.api.post('month', { month: JUNE });
  const page = await openPage(browser, program, { hash: '#ferias' });
  await waitForText(page, '.base-vigente', 'Em vigor: 30 dias comerciais.');
  await page.click('#ferias-base-mes');
  await clickText(page, 'Salvar base');
  await answerConfirmation(page, 'Mudar a base', ['proporcionais por dias reais do mês em todas as competências abertas']);
  await waitForText(page, '.base-vigente', 'Em vigor: Dias reais do mês.');
  assert.equal((await program.api.state(JUNE)).ferias_base, 'mes');
  // July's credit is now prorated over its 31 days.
  await waitForText(page, `${card(vacation)} .ferias-ajustes`, 'proporcional 12/31 (férias)');
  assert.deepEqual(await shownAdjustments(page, vacation, JULY), await stateAdjustments(JULY));
  await page.click('#ferias-base-30');
  await clickText(page, 'Salvar base');
  await answerConfirmation(page, 'Mudar a base');
  await waitForText(page, '.base-vigente', 'Em vigor: 30 dias comerciais.');
  page.checkClean();
  await page.close();
});

test('refusals come back in the server\'s words and register nothing', async () => {
  const page = await openPage(browser, program, { hash: '#ferias' });
  const cases = [
    { start: '10/07/2025', end: '19/07/2025', status: 409, message: 'Já existem férias registradas que se sobrepõem a este período.' },
    { start: '31/06/2025', end: '10/07/2025', status: 400, message: 'Essa data não existe no calendário.' },
    { start: '01/08/2025', end: '03/08/2025', status: 400, message: 'Período de férias abaixo de 5 dias: confira as datas.' },
  ];
  await page.select('#ferias-pessoa', String(ana));
  for (const c of cases) {
    page.expectRefusal('ferias', c.status);
    await fillField(page, 'Primeiro dia', c.start, form);
    await fillField(page, 'Último dia', c.end, form);
    await clickText(page, 'Registrar férias', form);
    await waitForText(page, `${form} .mensagem.erro`, c.message);
    assert.equal(await textOf(page, `${form} .mensagem`), c.message);
  }
  // Deductions above the gross amount are refused beside the vacation's own amounts.
  page.expectRefusal('ferias/valores', 400);
  await fillField(page, 'Descontos (R$)', '5.000,01', card(vacation));
  await clickText(page, 'Salvar valores', card(vacation));
  await waitForText(page, `${card(vacation)} .mensagem.erro`, 'Os descontos das férias não podem ser maiores que o valor bruto.');
  await screenshot(page, 'ferias-recusa');
  const june = await program.api.state(JUNE);
  assert.deepEqual(june.ferias.map((f) => [f.id, f.desc_cents]), [[vacation, 50000]]);
  page.checkClean();
  await page.close();
});

test('cancelling a vacation says what is undone, then its amounts and adjustments leave both months', async () => {
  const page = await openPage(browser, program, { hash: '#ferias' });
  await clickText(page, 'Cancelar férias', card(vacation));
  await answerConfirmation(page, 'Cancelar férias', [
    'Férias de 20/06/2025 a 19/07/2025 (30 dias), pagas em 06/2025.',
    'O valor bruto (R$ 4.000,00) e os descontos (R$ 500,00) deixam de ir para 06/2025.',
    'Os ajustes em 06/2025, 07/2025 são desfeitos.',
  ]);
  await waitForText(page, 'section[aria-labelledby="ferias-mes"] > .mensagem', 'Férias de Ana (21) (20/06/2025 a 19/07/2025) canceladas.');
  await waitForText(page, 'section[aria-labelledby="ferias-mes"]', 'Nenhuma férias paga ou gozada nesta competência.');
  for (const month of [JUNE, JULY]) {
    const state = await program.api.state(month);
    assert.deepEqual(state.ferias, []);
    assert.deepEqual(state.components.filter((c) => c.source === 'ferias'), []);
  }
  page.checkClean();
  await page.close();
});

test('vacations settled before the system: a date set and cleared through the page', async () => {
  const page = await openPage(browser, program, { hash: '#ferias' });
  const section = 'form[aria-labelledby="ferias-quitadas"]';
  await page.select('#ferias-quitadas-pessoa', String(rita));
  await fillField(page, 'Em dia até', '01/05/2025', section);
  await clickText(page, 'Salvar', section);
  await waitForText(page, `${section} .mensagem`, 'Rita (22): férias em dia até 01/05/2025.');
  await waitForText(page, `${section} table`, 'Rita (22)');
  let record = (await program.api.state(JUNE)).employees.find((e) => e.id === rita);
  assert.equal(record.ferias_quitado_ate, '2025-05-01');
  await screenshot(page, 'ferias-anteriores');

  page.expectRefusal('ferias/anteriores', 400);
  await fillField(page, 'Em dia até', '30/02/2025', section);
  await clickText(page, 'Salvar', section);
  await waitForText(page, `${section} .mensagem.erro`, 'Essa data não existe no calendário.');

  await page.$eval('#ferias-quitadas-data', (n) => { n.value = ''; });
  await clickText(page, 'Salvar', section);
  await waitForText(page, `${section} .mensagem`, 'Rita (22): data de férias anteriores apagada.');
  record = (await program.api.state(JUNE)).employees.find((e) => e.id === rita);
  assert.equal(record.ferias_quitado_ate, '');
  page.checkClean();
  await page.close();
});

test('with the working month closed, a person registered after the closing is given a vacation and a settled date', async () => {
  // June's state keeps the register of its closing; the form offers the register as it is now.
  await program.api.post('month', { month: JUNE });
  await whileClosed(program, JUNE, async () => {
    const { employee_id: lia } = await program.api.post('employees', {
      reg: '23', full_name: 'Lia Moura', short_name: 'Lia', contract: 'CLT', hired_on: '2024-01-15',
    });
    const page = await openPage(browser, program, { hash: '#ferias' });
    await waitForText(page, '#ferias-mes', 'Férias de 06/2025');
    await page.select('#ferias-pessoa', String(lia));
    await fillField(page, 'Primeiro dia', '04/08/2025', form);
    await fillField(page, 'Último dia', '13/08/2025', form);
    await clickText(page, 'Registrar férias', form);
    await waitForText(page, `${form} .mensagem`, 'Férias registradas: Lia (23), de 04/08/2025 a 13/08/2025, pagas em 08/2025.');
    const august = await program.api.state('2025-08');
    assert.deepEqual(august.ferias.map((f) => [f.employee_id, f.inicio, f.fim]), [[lia, '2025-08-04', '2025-08-13']]);
    // A date of vacations settled before the system is a record of the person: listed as stored now.
    const settled = 'form[aria-labelledby="ferias-quitadas"]';
    await page.select('#ferias-quitadas-pessoa', String(lia));
    await fillField(page, 'Em dia até', '14/01/2025', settled);
    await clickText(page, 'Salvar', settled);
    await waitForText(page, `${settled} table`, 'Lia (23)');
    // Its payment month is opened from the answer, and the vacation is there to be valued.
    await clickText(page, 'Abrir 08/2025', form);
    await waitForText(page, '#ferias-mes', 'Férias de 08/2025');
    await waitForText(page, 'section[aria-labelledby="ferias-mes"]', 'Lia (23)');
    page.checkClean();
    await page.close();
  });
  await program.api.post('month', { month: JUNE });
});

test('a reading of the month that arrives after the working month changed leaves the new month on screen', async () => {
  await program.api.post('month', { month: JUNE });
  const page = await openPage(browser, program, { hash: '#ferias' });
  await waitForText(page, '#ferias-mes', 'Férias de 06/2025');
  // June's state, read again after "Preparar mês", is held on its way until July is on screen.
  await page.setRequestInterception(true);
  let hold;
  const held = new Promise((resolve) => { hold = resolve; });
  page.on('request', (request) => {
    if (hold && request.method() === 'GET' && request.url().endsWith(`/api/state?month=${JUNE}`)) {
      hold(request);
      hold = null;
    } else {
      request.continue();
    }
  });
  await clickText(page, 'Preparar mês', '#barra-mes');
  const june = await held;
  await page.click('#barra-mes button[aria-label="Mês seguinte"]');
  await waitForText(page, '#ferias-mes', 'Férias de 07/2025');
  await june.continue();
  // "Preparar mês" tells its outcome once its reading is in.
  await waitForText(page, '#barra-mes .mensagem.ok', 'Mês');
  assert.equal(await textOf(page, '#ferias-mes'), 'Férias de 07/2025');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '07/2025');
  page.checkClean();
  await page.close();
});
