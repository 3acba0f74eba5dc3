// What the page asks matches what it does when the person leaves a screen: freelancer days ticked
// and a form half filled are listed in the page's own question before the menu or ‹ › take them
// away, "Cancelar" keeps them where they were, and Back returns to the screen and the month left.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, answerConfirmation, fillField,
} from './support.mjs';

const MONTH = '2025-03';
const NEXT = '2025-04';

const world = testWorld();
let program;
let browser;
let rita;

before(async () => {
  ({ program, browser } = await world.ready);
  ({ rita } = await program.api.employees({
    ana: { reg: '101', full_name: 'Ana Souza', short_name: 'Ana' },
    rita: { reg: '301', full_name: 'Rita Diarista', short_name: 'Rita', contract: 'FREELANCER', daily_cents: 12000 },
  }));
  await program.api.post('month', { month: MONTH });
});

const WINDOW = { width: 1366, height: 768 };
const working = async () => (await program.api.state(MONTH)).settings.current_month;
const day = (d) => `section[aria-labelledby="diarias-${rita}"] button[data-dia="${MONTH}-${String(d).padStart(2, '0')}"]`;

test('freelancer days ticked and not saved: the menu and ‹ ask first, listing them; "Cancelar" keeps them', async () => {
  const page = await openPage(browser, program, { ...WINDOW, hash: '#freelancers' });
  await page.waitForSelector(day(3));
  await page.click(day(3));
  await page.click(day(4));
  await clickText(page, 'Mês', '#menu');
  await page.waitForSelector('dialog.confirmacao[open]');
  await waitForText(page, 'dialog.confirmacao', 'Freelancers · Rita Diarista (301) · diárias de 03/2025: 2 dia(s) marcado(s), não salvos');
  await screenshot(page, 'sair-diarias-nao-salvas');
  await answerConfirmation(page, 'Cancelar');
  assert.equal(await textOf(page, '#tela-titulo'), 'Freelancers');
  assert.equal(await page.$eval(day(3), (button) => button.getAttribute('aria-pressed')), 'true');

  await page.click('#barra-mes button[aria-label="Mês anterior"]');
  await answerConfirmation(page, 'Cancelar', ['2 dia(s) marcado(s)']);
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');
  assert.equal(await working(), MONTH);
  assert.equal(await page.$eval(day(4), (button) => button.getAttribute('aria-pressed')), 'true');

  // Agreed to, the menu goes; the days were never saved.
  await clickText(page, 'Mês', '#menu');
  await answerConfirmation(page, 'Sair assim mesmo');
  await waitForText(page, '#tela-titulo', 'Mês');
  assert.equal((await program.api.get('freelance', { employee_id: rita, month: MONTH })).days.length, 0);
  page.checkClean();
  await page.close();
});

test('a form half filled is listed before the menu leaves it', async () => {
  const page = await openPage(browser, program, { ...WINDOW, hash: '#funcionarios' });
  await clickText(page, 'Novo funcionário');
  await fillField(page, 'Nome completo', 'Xavier Pinto');
  await clickText(page, 'Recibos', '#menu');
  await answerConfirmation(page, 'Cancelar', ['Funcionários · Nome completo: Xavier Pinto']);
  assert.equal(await textOf(page, '#tela-titulo'), 'Funcionários');
  page.checkClean();
  await page.close();
});

test('Back returns to the screen and the month it left, ‹ › included', async () => {
  const page = await openPage(browser, program, WINDOW);
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"]');
  await page.click('#barra-mes button[aria-label="Mês seguinte"]');
  await page.waitForSelector('table.grade[aria-label="Valores de abril de 2025"]');
  await clickText(page, 'Recibos', '#menu');
  await waitForText(page, '#tela-titulo', 'Recibos');
  assert.equal(await working(), NEXT);

  await page.goBack();
  await page.waitForSelector('table.grade[aria-label="Valores de abril de 2025"]');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '04/2025');
  // Back again: the month before › on the same screen, the program's working month with it.
  await page.goBack();
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"]');
  assert.equal(await textOf(page, '#tela-titulo'), 'Mês');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');
  assert.equal(await working(), MONTH);
  // And Forward goes the way it came.
  await page.goForward();
  await page.waitForSelector('table.grade[aria-label="Valores de abril de 2025"]');
  assert.equal(await working(), NEXT);
  await screenshot(page, 'voltar-mes-e-tela');
  page.checkClean();
  await page.close();
});
