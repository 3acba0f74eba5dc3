// Plans and advances through the page: an advance created, reshaped (anticipate, split) and
// checked against the advance view and the month states it touches; a recurring value cancelled
// from a month on; a held item of a person on INSS leave released; refusals in the server's words.
// Order matters: the refusals test opens the advance the first test creates (V-000001, its
// installment 3/4).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, fillField, answerConfirmation, whileClosed, controlOf,
} from './support.mjs';
import { shiftMonth, formatMonth, formatMoney } from '../../web/assets/inputs.js';

const world = testWorld();
let program;
let browser;
let W; // the working month
const people = {};

before(async () => {
  ({ program, browser } = await world.ready);
  W = (await program.api.state()).settings.current_month;
  const hire = `${shiftMonth(W, -12)}-01`;
  for (const [key, full, short, reg] of [['ana', 'Ana Maria Souza', 'Ana', '101'], ['bruno', 'Bruno Lima', 'Bruno', '102'],
    ['carla', 'Carla Dias', 'Carla', '103']]) {
    const reply = await program.api.post('employees', {
      full_name: full, short_name: short, reg, contract: 'CLT', sector: 'Loja', hired_on: hire,
    });
    people[key] = reply.employee_id;
  }
});


// Picks the option of the select labelled `label` whose text begins with `text`.
async function choose(page, label, text, scope = 'body') {
  const select = await controlOf(page, label, scope);
  const value = await select.evaluate((node, wanted) => [...node.options].find((o) => o.textContent.startsWith(wanted))?.value, text);
  assert.ok(value !== undefined, `no option ${text} in ${label}`);
  await select.select(value);
}

// The schedule as the page shows it: one [parcela, competência, valor, situação] per row.
async function scheduleOnScreen(page) {
  return page.$$eval('table.vales-cronograma tbody tr', (rows) => rows.map((row) =>
    [...row.cells].slice(0, 4).map((cell) => cell.innerText.trim())));
}

// A recurring value's number, as an advance's: R- and six digits.
const recurring = (id) => `R-${String(id).padStart(6, '0')}`;

async function openPlan(page, number) {
  await page.click(`table.vales-planos button[aria-label="Abrir ${number}"]`);
  await waitForText(page, '#vales-painel-titulo', number);
}

// Clicks the schedule row's shortcut, reviews the operation and returns the confirmation's text
// (the dialog stays open for the caller to confirm).
async function reviewOperation(page, shortcut, amountNow) {
  await page.click(`table.vales-cronograma button[aria-label="${shortcut}"]`);
  if (amountNow !== undefined) await fillField(page, 'Valor pago agora', amountNow, '.vales-operacao');
  await clickText(page, 'Revisar operação', '.vales-operacao');
  await page.waitForSelector('dialog.confirmacao[open]');
  return textOf(page, 'dialog.confirmacao');
}

async function confirm(page) {
  await answerConfirmation(page, 'Confirmar');
  await waitForText(page, '#vales-painel-mensagem', 'registrada');
}

test('an advance in four installments, anticipated and split through the page, agrees with the advance view and the months', async () => {
  const page = await openPage(browser, program, { hash: '#vales' });
  await waitForText(page, '#tela-titulo', 'Vales');
  await choose(page, 'Pessoa', 'Ana Maria Souza');
  await choose(page, 'Tipo', 'Vale parcelado');
  await fillField(page, 'Valor', '1.000,00', '.vales-nova');
  await fillField(page, 'Quantidade de parcelas', '4', '.vales-nova');
  await fillField(page, 'Descrição', 'Vale de fim de ano', '.vales-nova');
  await clickText(page, 'Criar programação');
  await waitForText(page, '#vales-nova-mensagem', 'Vale V-000001 criado: 4 parcela(s) de 250,00.');

  const [plan] = (await program.api.get('plans')).items;
  assert.deepEqual([plan.employee_id, plan.kind, plan.rubric, plan.start_month, plan.total_cents, plan.installments, plan.note],
    [people.ana, 'installment', 'vale', W, 100000, 4, 'Vale de fim de ano']);
  await waitForText(page, '#vales-painel-titulo', 'V-000001 · Ana (101)');
  await screenshot(page, 'vales-novo');

  // Installment 2 (next month) comes into the working month; the others stay.
  const anticipation = await reviewOperation(page, `Antecipar parcela 2/4 de ${formatMonth(shiftMonth(W, 1))}`);
  assert.match(anticipation, new RegExp(`A parcela 2/4 \\(R\\$ 250,00\\) passa de ${formatMonth(shiftMonth(W, 1))} para ${formatMonth(W)}\\.`));
  assert.match(anticipation, /As demais parcelas ficam onde estão\./);
  assert.match(anticipation, new RegExp(`continua terminando em ${formatMonth(shiftMonth(W, 3))}`));
  await screenshot(page, 'vales-confirmacao');
  await confirm(page);

  // Installment 4: 100,00 paid in its month, the 150,00 left moves to the month after.
  const split = await reviewOperation(page, `Dividir parcela 4/4 de ${formatMonth(shiftMonth(W, 3))}`, '100,00');
  assert.match(split, new RegExp(`Em ${formatMonth(shiftMonth(W, 3))} ficam R\\$ 100,00 de R\\$ 250,00; R\\$ 150,00 passam para ${formatMonth(shiftMonth(W, 4))}\\.`));
  assert.match(split, new RegExp(`passa a terminar em ${formatMonth(shiftMonth(W, 4))}`));
  await confirm(page);

  // Installment 3 postponed with the later ones following: the latest piece moves first, so the
  // two pieces of installment 4 stay apart.
  await choose(page, 'As demais parcelas', 'acompanham', '.vales-operacao');
  const postponement = await reviewOperation(page, `Prorrogar parcela 3/4 de ${formatMonth(shiftMonth(W, 2))}`);
  const moved = (no, cents, from, to) => `A parcela ${no}/4 (R$ ${cents}) passa de ${formatMonth(shiftMonth(W, from))} para ${formatMonth(shiftMonth(W, to))}.`;
  const positions = [moved(4, '150,00', 4, 5), moved(4, '100,00', 3, 4), moved(3, '250,00', 2, 3)].map((line) => postponement.indexOf(line));
  assert.ok(positions.every((at, i) => at >= 0 && (i === 0 || at > positions[i - 1])), postponement);
  assert.match(postponement, new RegExp(`As parcelas seguintes acompanham a mudança\\.\\s+O vale passa a terminar em ${formatMonth(shiftMonth(W, 5))}`));
  await confirm(page);

  const view = await program.api.get('vales', { plan_id: '1' });
  const expected = [[1, W, 25000, ''], [2, W, 25000, 'antecipada'], [3, shiftMonth(W, 3), 25000, 'prorrogada'],
    [4, shiftMonth(W, 4), 10000, 'prorrogada'], [4, shiftMonth(W, 5), 15000, 'prorrogada']];
  assert.deepEqual(view.cronograma.map((i) => [i.no, i.competence, i.cents, i.movimento]), expected);
  assert.equal(view.plan.end_month, shiftMonth(W, 5));
  assert.deepEqual(view.operacoes.map((o) => [o.tipo, o.modo, o.competencia, o.valor_cents, o.parcelas]),
    [['antecipar', 'uma', W, 25000, 1], ['dividir', 'uma', shiftMonth(W, 3), 15000, 1], ['prorrogar', 'todas', shiftMonth(W, 2), 25000, 3]]);

  // The page shows exactly the server's schedule and balance.
  await waitForText(page, 'table.vales-cronograma tbody', formatMonth(shiftMonth(W, 5)));
  assert.deepEqual(await scheduleOnScreen(page),
    view.cronograma.map((i) => [`${i.no}/${i.total}`, formatMonth(i.competence), formatMoney(i.cents), i.competence > W ? 'Previsto' : 'Lançado']));
  assert.match(await textOf(page, 'table.vales-cronograma tfoot'), new RegExp(formatMoney(view.saldo_cents).replace('.', '\\.')));
  const historyText = await textOf(page, '.vales-historico');
  assert.match(historyText, /1\. Antecipação de parcela/);
  assert.match(historyText, /2\. Divisão de parcela .* R\$ 150,00 passado ao mês seguinte/);
  assert.match(historyText, /3\. Prorrogação de parcela .* demais acompanham · R\$ 250,00 prorrogado · 3 parcela\(s\)/);
  assert.match(await textOf(page, `table.vales-planos tr[data-plano="1"]`), /\t3\t/);
  await screenshot(page, 'vales-cronograma');

  // Each month's state counts the advance for Ana as the schedule places it, nothing elsewhere.
  for (let k = -1; k <= 6; k++) {
    const month = shiftMonth(W, k);
    const state = await program.api.state(month);
    const charged = state.components.filter((c) => c.employee_id === people.ana && c.rubric === 'vale')
      .reduce((sum, c) => sum + c.cents, 0);
    const scheduled = view.cronograma.filter((i) => i.competence === month).reduce((sum, i) => sum + i.cents, 0);
    assert.equal(charged, scheduled, `month ${month}`);
  }
  page.checkClean();
  await page.close();
});

test('refusals come back in the server\'s words and change nothing', async () => {
  const page = await openPage(browser, program, { hash: '#vales' });
  const before = (await program.api.get('plans')).items.length;
  await choose(page, 'Pessoa', 'Carla Dias');
  await choose(page, 'Tipo', 'Vale parcelado');
  await fillField(page, 'Valor', '500,00', '.vales-nova');
  await fillField(page, 'Quantidade de parcelas', '121', '.vales-nova');
  page.expectRefusal('plans', 400);
  await clickText(page, 'Criar programação');
  await waitForText(page, '#vales-nova-mensagem', 'Escolha de 1 a 120 parcelas.');
  assert.equal((await program.api.get('plans')).items.length, before);

  // Paying now the whole of what the month holds is no split: the server says so.
  await openPlan(page, 'V-000001');
  const view = await program.api.get('vales', { plan_id: '1' });
  page.expectRefusal('vales/operacao', 400);
  await page.click(`table.vales-cronograma button[aria-label="Dividir parcela 3/4 de ${formatMonth(shiftMonth(W, 3))}"]`);
  await fillField(page, 'Valor pago agora', '250,00', '.vales-operacao');
  await clickText(page, 'Revisar operação', '.vales-operacao');
  await waitForText(page, '.vales-operacao .mensagem', 'O valor pago agora deve ser maior que zero e menor que a parcela.');
  assert.deepEqual(await program.api.get('vales', { plan_id: '1' }), view);
  page.checkClean();
  await page.close();
});

test('a recurring value cancelled from a month on stops there and keeps the months before', async () => {
  const page = await openPage(browser, program, { hash: '#vales' });
  await choose(page, 'Pessoa', 'Carla Dias');
  await choose(page, 'Tipo', 'Valor recorrente');
  await choose(page, 'Rubrica', 'Aluguel');
  await fillField(page, 'Valor mensal', '300,00', '.vales-nova');
  await clickText(page, 'Criar programação');
  await waitForText(page, '#vales-nova-mensagem', 'criada');
  const plan = (await program.api.get('plans')).items.find((p) => p.employee_id === people.carla);
  assert.deepEqual([plan.kind, plan.rubric, plan.amount_cents, plan.end_month], ['recurring', 'aluguel', 30000, '']);
  await program.api.post('prepare-month', { month: shiftMonth(W, 1) });

  await waitForText(page, '#vales-painel-titulo', recurring(plan.id));
  assert.match(await textOf(page, '.vales-painel dl'), new RegExp(`Período\\s+${formatMonth(W)} em diante, sem data final`));
  await fillField(page, 'A partir de', formatMonth(shiftMonth(W, 1)), '.vales-encerrar');
  await clickText(page, 'Encerrar…');
  await page.waitForSelector('dialog.confirmacao[open]');
  const told = await textOf(page, 'dialog.confirmacao');
  assert.match(told, new RegExp(`Aluguel de R\\$ 300,00 por mês para Carla \\(103\\) deixa de ser lançado a partir de ${formatMonth(shiftMonth(W, 1))} \\(hoje sem data final\\)`));
  assert.match(told, new RegExp(`Os meses anteriores a ${formatMonth(shiftMonth(W, 1))} ficam como estão`));
  await answerConfirmation(page, 'Encerrar');
  await waitForText(page, '#vales-painel-mensagem', `${recurring(plan.id)} encerrada a partir de ${formatMonth(shiftMonth(W, 1))}.`);

  const after = (await program.api.get('plans')).items.find((p) => p.id === plan.id);
  assert.equal(after.cancelled_from, shiftMonth(W, 1));
  const itemIn = async (month) => (await program.api.state(month)).scheduled_items.find((i) => i.plan_id === plan.id);
  assert.equal((await itemIn(W)).state, 'posted');
  assert.deepEqual([(await itemIn(shiftMonth(W, 1))).state, (await itemIn(shiftMonth(W, 1))).reason], ['cancelled', 'Cancelamento solicitado']);
  assert.match(await textOf(page, `table.vales-planos tr[data-plano="${plan.id}"]`), new RegExp(`Encerrada a partir de ${formatMonth(shiftMonth(W, 1))}`));
  page.checkClean();
  await page.close();
});

test('a held item of a person on INSS leave is released from the list; only a plan with an item held offers it', async () => {
  await program.api.post('absences', { employee_id: people.bruno, kind: 'inss', start_date: `${W}-01` });
  const { plan_id: planId } = await program.api.post('plans', {
    employee_id: people.bruno, rubric: 'other1', kind: 'recurring', start_month: W, amount_cents: 4500,
  });
  const held = (await program.api.state(W)).scheduled_items.find((i) => i.plan_id === planId);
  assert.deepEqual([held.state, held.reason], ['held', 'Afastado INSS']);

  const page = await openPage(browser, program, { hash: '#vales' });
  const row = `table.vales-planos tr[data-plano="${planId}"]`;
  await waitForText(page, row, 'Retido: Afastado INSS');
  // The plan opened offers the release of its held item.
  await openPlan(page, recurring(planId));
  await waitForText(page, '.vales-liberar', `Liberar item retido de ${formatMonth(W)}`);
  // Asked first; told with a way back, which holds the item again while Bruno is away.
  const release = async () => {
    await page.click(`${row} button[aria-label="Liberar ${recurring(planId)} em ${formatMonth(W)}"]`);
    await answerConfirmation(page, 'Liberar', [`Liberar o item retido de ${recurring(planId)} em ${formatMonth(W)}?`,
      'Bruno (102).', 'R$ 45,00: Retido: Afastado INSS.']);
    await waitForText(page, '#vales-lista-mensagem', `Item retido de ${recurring(planId)} em ${formatMonth(W)} liberado`);
    await waitForText(page, row, 'Liberado manualmente');
  };
  await page.click(`${row} button[aria-label="Liberar ${recurring(planId)} em ${formatMonth(W)}"]`);
  await answerConfirmation(page, 'Cancelar');
  assert.equal((await program.api.state(W)).scheduled_items.find((i) => i.plan_id === planId).state, 'held');
  await release();
  await screenshot(page, 'vales-liberado-desfazer');
  await clickText(page, 'Desfazer', '#vales-lista-mensagem');
  await waitForText(page, '#vales-lista-mensagem', 'Liberação desfeita');
  await waitForText(page, row, 'Retido: Afastado INSS');
  const again = (await program.api.state(W)).scheduled_items.find((i) => i.plan_id === planId);
  assert.deepEqual([again.state, again.reason], ['held', 'Afastado INSS']);
  await release();
  // Released, nothing is held any more: neither the row nor the plan offers a release.
  await page.waitForSelector('.vales-liberar', { hidden: true });
  assert.equal(await page.$('.vales-liberar'), null);
  assert.equal(await page.$(`${row} button[aria-label^="Liberar"]`), null);

  const state = await program.api.state(W);
  const item = state.scheduled_items.find((i) => i.plan_id === planId);
  assert.deepEqual([item.state, item.reason], ['released', 'Liberado manualmente']);
  assert.ok(state.components.some((c) => c.employee_id === people.bruno && c.rubric === 'other1' && c.cents === 4500));

  // A plan that never had an item held offers none either.
  const carla = (await program.api.get('plans')).items.find((p) => p.employee_id === people.carla);
  await openPlan(page, recurring(carla.id));
  assert.equal(await page.$('.vales-liberar'), null);
  await screenshot(page, 'vales-lista');
  page.checkClean();
  await page.close();
});

test('with the working month closed, a person and a rubric added after the closing can be given a plan', async () => {
  // A closed month's state keeps the register and the catalogue of its closing; the form offers
  // those as they are now.
  await whileClosed(program, W, async () => {
    const { employee_id: dora } = await program.api.post('employees', {
      full_name: 'Dora Nova', short_name: 'Dora', reg: '104', contract: 'CLT', sector: 'Loja',
    });
    await program.api.post('rubricas', { acao: 'criar', label: 'Seguro de vida', kind: 'debit' });
    const page = await openPage(browser, program, { hash: '#vales' });
    await choose(page, 'Pessoa', 'Dora Nova');
    await choose(page, 'Tipo', 'Valor recorrente');
    await choose(page, 'Rubrica', 'Seguro de vida');
    await fillField(page, 'Competência inicial', formatMonth(shiftMonth(W, 1)), '.vales-nova');
    await fillField(page, 'Valor mensal', '35,00', '.vales-nova');
    await clickText(page, 'Criar programação');
    await waitForText(page, '#vales-nova-mensagem', 'criada');
    const plan = (await program.api.get('plans')).items.find((p) => p.employee_id === dora);
    assert.deepEqual([plan.rubric, plan.start_month, plan.amount_cents], ['r_seguro_de_vida', shiftMonth(W, 1), 3500]);
    await waitForText(page, `table.vales-planos tr[data-plano="${plan.id}"]`, 'Seguro de vida');
    page.checkClean();
    await page.close();
  });
});

test('the words of the Vales screen: the start month replaced as typed, an amount beyond the largest refused before it is sent, each plan\'s panel with its own message', async () => {
  const page = await openPage(browser, program, { hash: '#vales' });
  await waitForText(page, '#tela-titulo', 'Vales');
  // Entered with a click, the month shown is chosen: what is typed replaces it.
  const start = await controlOf(page, 'Competência inicial', '.vales-nova');
  await start.click();
  await page.keyboard.type(formatMonth(shiftMonth(W, 1)));
  assert.equal(await start.evaluate((node) => node.value), formatMonth(shiftMonth(W, 1)));

  // A refusal beside the button goes once the form is changed: its words were about what was sent.
  page.expectRefusal('plans', 400);
  await clickText(page, 'Criar programação');
  await page.waitForSelector('#vales-nova-mensagem.erro');
  await choose(page, 'Pessoa', 'Carla Dias');
  assert.equal(await textOf(page, '#vales-nova-mensagem'), '');

  let sent = 0;
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/plans' && request.method() === 'POST') sent += 1;
  });
  await choose(page, 'Pessoa', 'Carla Dias');
  await choose(page, 'Tipo', 'Vale parcelado');
  await fillField(page, 'Valor', '1.000.000.000,00', '.vales-nova');
  await fillField(page, 'Quantidade de parcelas', '2', '.vales-nova');
  await clickText(page, 'Criar programação');
  const refusal = 'Valor inválido: informe reais com até duas casas decimais, sem letras.';
  const amount = await controlOf(page, 'Valor', '.vales-nova');
  assert.equal(await amount.evaluate((node) => node.validationMessage), refusal);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-invalid')), 'true');
  await screenshot(page, 'vales-valor-acima-do-maximo');
  assert.equal(sent, 0);
  // The largest amount stored goes.
  await fillField(page, 'Valor', '999.999.999,99', '.vales-nova');
  assert.equal(await amount.evaluate((node) => node.validationMessage), '');

  // One plan's outcome stays off another plan's panel.
  const plans = (await program.api.get('plans')).items;
  const bruno = plans.find((p) => p.employee_id === people.bruno);
  const carla = plans.find((p) => p.employee_id === people.carla && p.kind === 'recurring');
  await openPlan(page, recurring(bruno.id));
  await fillField(page, 'A partir de', formatMonth(shiftMonth(W, 6)), '.vales-encerrar');
  await clickText(page, 'Encerrar…', '.vales-encerrar');
  await answerConfirmation(page, 'Encerrar');
  await waitForText(page, '#vales-painel-mensagem', `${recurring(bruno.id)} encerrada a partir de ${formatMonth(shiftMonth(W, 6))}.`);
  await openPlan(page, recurring(carla.id));
  assert.equal(await textOf(page, '#vales-painel-mensagem'), '');
  page.checkClean();
  await page.close();
});
