// Terminations worked as a person works them: a worked notice registered through the page, the
// person listed in notice at the month's end, the amounts typed in the termination month and seen
// in the month state; a termination cancelled after a confirmation that says what is undone; and
// refusals shown in the server's words.
// Order matters: the refusals and both cancellations rely on Ana's worked notice that the first test
// registers (her July termination, in notice at June's end).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, fillField, answerConfirmation, whileClosed,
} from './support.mjs';

// Fixed months, so that dates and the month a termination goes to are known.
const JUNE = '2025-06';
const JULY = '2025-07';

const world = testWorld();
let program;
let browser;
let ana;
let bruno;

before(async () => {
  ({ program, browser } = await world.ready);
  await program.api.post('month', { month: JUNE });
  ({ ana, bruno } = await program.api.employees({
    ana: { reg: '11', full_name: 'Ana Souza', short_name: 'Ana', contract: 'CLT', hired_on: '2024-02-01' },
    bruno: { reg: '12', full_name: 'Bruno Reis', short_name: 'Bruno', contract: 'CLT', hired_on: '2024-03-01' },
  }));
});


const form = 'form.desligamento-novo';
const card = (id) => `article.rescisao[data-funcionario="${id}"]`;

test('a worked notice: registered, in notice at the month\'s end, its amounts typed in the termination month', async () => {
  const page = await openPage(browser, program, { hash: '#rescisoes' });
  await waitForText(page, '#tela-titulo', 'Rescisões');
  await page.select('#desl-pessoa', String(ana));
  await page.select('#desl-tipo', 'aviso_trabalhado');
  // The notice's dates take the place of the termination date.
  assert.equal(await page.$eval('#desl-data', (n) => n.closest('.campo').hidden), true);
  await fillField(page, 'Início do aviso', '10/06/2025', form);
  await fillField(page, 'Fim do aviso', '09072025', form);
  await fillField(page, 'Observação', 'Pediu para sair', form);
  await clickText(page, 'Registrar desligamento', form);
  await waitForText(page, `${form} .mensagem`, 'As verbas rescisórias vão para a competência 07/2025');

  // June's end falls inside the notice: Ana is listed as in notice, not among June's terminations.
  await waitForText(page, '.desligamentos-aviso', 'Ana (11)');
  const row = await textOf(page, '.desligamentos-aviso tbody tr');
  assert.match(row, /Aviso prévio trabalhado/);
  assert.match(row, /10\/06\/2025 a 09\/07\/2025/);
  assert.match(row, /07\/2025/);
  assert.equal(await textOf(page, '.rescisoes'), '');
  const june = await program.api.state(JUNE);
  assert.deepEqual(june.em_aviso, [{ employee_id: ana, aviso_inicio: '2025-06-10', aviso_fim: '2025-07-09' }]);
  await screenshot(page, 'rescisoes-registro');

  // The button beside the answer opens the termination month, where the amounts are typed.
  await clickText(page, 'Abrir 07/2025', form);
  await waitForText(page, '#desl-mes', 'Rescisões de 07/2025');
  await waitForText(page, card(ana), 'Valores pendentes');
  await waitForText(page, card(ana), 'desligamento em 09/07/2025');
  await fillField(page, 'Verbas rescisórias (R$)', '4.321,09', card(ana));
  await fillField(page, 'FGTS (R$)', '1234,5', card(ana));
  await fillField(page, 'Nota', 'Homologada', card(ana));
  await page.keyboard.press('Enter');
  await waitForText(page, `${card(ana)} .mensagem`, 'Valores da rescisão salvos.');
  await waitForText(page, card(ana), 'Valores lançados');
  assert.equal(await page.$eval(`#resc-${ana}-verbas`, (n) => n.value), '4.321,09');
  assert.equal(await page.$eval(`#resc-${ana}-fgts`, (n) => n.value), '1.234,50');

  const july = await program.api.state(JULY);
  assert.deepEqual(july.rescisoes.map((r) => [r.employee_id, r.verbas_cents, r.fgts_cents, r.nota, r.pendente]),
    [[ana, 432109, 123450, 'Homologada', false]]);
  assert.deepEqual(july.components.filter((c) => c.type === 'rescisao')
    .map((c) => [c.employee_id, c.rubric, c.cents, c.label]), [[ana, 'rescisao', 432109, 'Verbas rescisórias']]);
  assert.deepEqual(july.em_aviso, []);
  await screenshot(page, 'rescisoes-valores');
  page.checkClean();
  await page.close();
});

test('refusals come back in the server\'s words and register nothing', async () => {
  await program.api.post('month', { month: JUNE });
  const page = await openPage(browser, program, { hash: '#rescisoes' });
  const cases = [
    // A person with a termination in force must have it cancelled first.
    { person: ana, kind: 'pedido', date: '20/06/2025', status: 409,
      message: 'Este funcionário já tem desligamento registrado. Cancele o atual para corrigir.' },
    { person: bruno, kind: 'pedido', date: '31/06/2025', status: 400, message: 'Essa data não existe no calendário.' },
    { person: bruno, kind: 'justa_causa', date: '15/01/2024', status: 400, message: 'Data anterior ao início do contrato.' },
    { person: bruno, kind: '', date: '15/06/2025', status: 400, message: 'Escolha o tipo de desligamento.' },
  ];
  for (const c of cases) {
    page.expectRefusal('desligamentos', c.status);
    await page.select('#desl-pessoa', String(c.person));
    await page.select('#desl-tipo', c.kind);
    await fillField(page, 'Data do desligamento', c.date, form);
    await clickText(page, 'Registrar desligamento', form);
    await waitForText(page, `${form} .mensagem.erro`, c.message);
    assert.equal(await textOf(page, `${form} .mensagem`), c.message);
  }
  const state = await program.api.state(JUNE);
  assert.equal(state.employees.find((e) => e.id === bruno).deslig_tipo, null);
  await screenshot(page, 'rescisoes-recusa');
  page.checkClean();
  await page.close();
});

test('cancelling a termination says what is undone, then removes it and its amounts', async () => {
  await program.api.post('desligamentos', { employee_id: bruno, tipo: 'sem_justa_causa', data: '2025-06-20' });
  await program.api.post('rescisoes', { month: JUNE, employee_id: bruno, verbas_cents: 250000, fgts_cents: 40000 });
  await program.api.post('month', { month: JUNE });
  const page = await openPage(browser, program, { hash: '#rescisoes' });
  await waitForText(page, card(bruno), 'Dispensa sem justa causa (aviso indenizado)');
  assert.equal(await page.$eval(`#resc-${bruno}-verbas`, (n) => n.value), '2.500,00');
  // Ana's termination (July) is in notice at June's end, listed apart with its own cancel.
  await waitForText(page, '.desligamentos-aviso', 'Ana (11)');

  await clickText(page, 'Cancelar desligamento', card(bruno));
  await answerConfirmation(page, 'Cancelar desligamento', [
    'data 20/06/2025) deixa de valer',
    'Os valores de rescisão lançados na competência 06/2025 (verbas R$ 2.500,00, FGTS R$ 400,00) são apagados.',
  ]);
  await waitForText(page, 'section[aria-labelledby="desl-mes"] > .mensagem', 'Desligamento de Bruno (12) cancelado.');
  await waitForText(page, 'section[aria-labelledby="desl-mes"]', 'Nenhum desligamento com data nesta competência.');

  const june = await program.api.state(JUNE);
  assert.deepEqual(june.rescisoes, []);
  assert.deepEqual(june.components.filter((c) => c.type === 'rescisao'), []);
  const record = june.employees.find((e) => e.id === bruno);
  assert.deepEqual([record.deslig_tipo, record.terminated_on], [null, '']);
  // Cancelling again has nothing to cancel: the same registration may now be made anew.
  const again = await program.api.call('POST', 'desligamentos/cancelar', { json: { employee_id: bruno } });
  assert.deepEqual([again.status, again.body.error], [400, 'Não há desligamento ativo para cancelar.']);
  page.checkClean();
  await page.close();
});

test('a cancel turned down keeps the termination', async () => {
  await program.api.post('month', { month: JUNE });
  const page = await openPage(browser, program, { hash: '#rescisoes' });
  await waitForText(page, '.desligamentos-aviso', 'Ana (11)');
  await clickText(page, 'Cancelar desligamento', '.desligamentos-aviso');
  await page.waitForSelector('dialog.confirmacao[open]');
  await screenshot(page, 'rescisoes-cancelar');
  await page.keyboard.press('Escape');
  await page.waitForSelector('dialog.confirmacao', { hidden: true });
  const july = await program.api.state(JULY);
  assert.equal(july.rescisoes.length, 1);
  page.checkClean();
  await page.close();
});

test('with the working month closed, a person registered after the closing can be given a termination', async () => {
  // June's state keeps the register of its closing; the form offers the register as it is now.
  await program.api.post('month', { month: JUNE });
  await whileClosed(program, JUNE, async () => {
    const { employee_id: caio } = await program.api.post('employees', {
      reg: '13', full_name: 'Caio Nunes', short_name: 'Caio', contract: 'CLT', hired_on: '2025-01-02',
    });
    const page = await openPage(browser, program, { hash: '#rescisoes' });
    await page.select('#desl-pessoa', String(caio));
    await page.select('#desl-tipo', 'pedido');
    await fillField(page, 'Data do desligamento', '15/07/2025', form);
    await clickText(page, 'Registrar desligamento', form);
    await waitForText(page, `${form} .mensagem`, 'Desligamento registrado: Caio (13), Pedido de demissão.');
    const july = await program.api.state(JULY);
    assert.equal(july.employees.find((e) => e.id === caio).deslig_tipo, 'pedido');
    page.checkClean();
    await page.close();
  });
});
