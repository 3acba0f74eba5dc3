// A freelancer's month worked as a person works it: days ticked with the mouse and the keyboard,
// saved, the total the page shows equal to what the month holds; days the person cannot work
// refused in the server's words; saved days keeping their price when the day rate changes; a
// closed month shown as it was saved.
// Order matters: the later tests rely on the days the first saves (the 6th to the 8th at R$ 120,00),
// and the closed month on the rate the third applies to all of them (R$ 600,00).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, answerConfirmation, whileClosed, brl,
} from './support.mjs';

const world = testWorld();
let program;
let browser;
let month;
let rita;

before(async () => {
  ({ program, browser } = await world.ready);
  month = (await program.api.state()).month;
  ({ rita } = await program.api.employees({
    rita: { reg: '301', full_name: 'Rita Diarista', short_name: 'Rita', contract: 'FREELANCER', daily_cents: 12000, hired_on: `${month}-05` },
    bruno: { reg: '302', full_name: 'Bruno Extra', short_name: 'Bruno', contract: 'FREELANCER', daily_cents: 10000 },
  }));
  await program.api.post('absences', { employee_id: rita, kind: 'vacation', start_date: `${month}-20`, end_date: `${month}-21` });
});


const calendar = () => `section[aria-labelledby="diarias-${rita}"]`;
const day = (d) => `${calendar()} button[data-dia="${month}-${String(d).padStart(2, '0')}"]`;

// What the month holds for Rita: the calendar's total and the freelance value of the month state.
async function held() {
  const view = await program.api.get('freelance', { employee_id: rita, month });
  const state = await program.api.state(month);
  const component = state.components.find((c) => c.type === 'freelance' && c.employee_id === rita);
  return { view, state: component?.cents ?? 0 };
}

async function pressed(page, d) {
  return page.$eval(day(d), (button) => button.getAttribute('aria-pressed'));
}

test('days ticked with mouse and keys are saved and the total shown is the month\'s', async () => {
  const page = await openPage(browser, program, { hash: '#freelancers' });
  // Every freelancer of the month, one under the other.
  await waitForText(page, '.tela-freelancers', 'Bruno Extra (registro 302)');
  await waitForText(page, calendar(), 'Rita Diarista (registro 301)');

  await page.click(day(6));
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Space');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  assert.deepEqual([await pressed(page, 6), await pressed(page, 7), await pressed(page, 8), await pressed(page, 9)],
    ['true', 'true', 'true', 'false']);
  await waitForText(page, `${calendar()} .diarias-pendente`, 'Alterações não salvas: 3 dia(s), R$ 360,00 ao salvar.');
  assert.equal(await textOf(page, `${day(7)} .dia-valor`), '120,00');

  await clickText(page, 'Salvar dias', calendar());
  await waitForText(page, `${calendar()} .mensagem`, 'Dias salvos: 3 dia(s), R$ 360,00.');
  const { view, state } = await held();
  assert.deepEqual(view.days.map((d) => d.work_date), [6, 7, 8].map((d) => `${month}-0${d}`));
  assert.equal(view.total_cents, 36000);
  assert.equal(state, 36000);
  assert.match(await textOf(page, `${calendar()} .diarias-total`), new RegExp(`R\\$ ${brl(view.total_cents).replace('.', '\\.')} \\(3 dia`));
  assert.equal(await textOf(page, `${calendar()} .diarias-pendente`), '');
  // The day calendar keeps its own look: its cells are not the management calendar's boxes.
  assert.equal(await page.$eval(`${calendar()} table`, (t) => getComputedStyle(t).borderCollapse), 'separate');
  await screenshot(page, 'freelancers-calendario');
  page.checkClean();
  await page.close();
});

test('a day the person cannot work is refused in the server\'s words and nothing changes', async () => {
  const page = await openPage(browser, program, { hash: `#freelancers?id=${rita}` });
  await waitForText(page, calendar(), 'Total salvo');
  assert.equal(await page.$$eval('section.diarias', (sections) => sections.length), 1);
  const cases = [
    [3, 'Dia anterior ao início do contrato.'],
    [20, 'Há afastamento registrado nessa data. Confira o cadastro.'],
  ];
  for (const [d, message] of cases) {
    page.expectRefusal('freelance/days', 409);
    await page.click(day(d));
    await clickText(page, 'Salvar dias', calendar());
    await waitForText(page, `${calendar()} .mensagem.erro`, message);
    await page.click(day(d));
  }
  await screenshot(page, 'freelancers-recusado');
  assert.equal((await held()).view.total_cents, 36000);
  page.checkClean();
  await page.close();
});

test('saved days keep their price when the rate changes, until the current rate is applied to all', async () => {
  await program.api.put(`employees/${rita}`, { daily_cents: 15000 });
  const page = await openPage(browser, program, { hash: `#freelancers?id=${rita}` });
  await waitForText(page, calendar(), 'Diária atual: R$ 150,00');
  assert.equal(await textOf(page, `${day(6)} .dia-valor`), '120,00');
  await page.click(day(9));
  assert.equal(await textOf(page, `${day(9)} .dia-valor`), '150,00');
  await clickText(page, 'Salvar dias', calendar());
  await waitForText(page, `${calendar()} .mensagem`, 'Dias salvos: 4 dia(s), R$ 510,00.');
  let { view, state } = await held();
  assert.deepEqual([view.total_cents, state], [51000, 51000]);

  await clickText(page, 'Salvar com a diária atual em todos os dias', calendar());
  await answerConfirmation(page, 'Salvar com a diária atual', ['passam a valer R$ 150,00']);
  await waitForText(page, `${calendar()} .mensagem`, 'Dias salvos: 4 dia(s), R$ 600,00.');
  ({ view, state } = await held());
  assert.deepEqual([view.total_cents, state], [60000, 60000]);
  await waitForText(page, `${calendar()} .diarias-total`, 'R$ 600,00');
  page.checkClean();
  await page.close();
});

test('a closed month shows its saved days and cannot be changed', async () => {
  await whileClosed(program, month, async () => {
    const page = await openPage(browser, program, { hash: `#freelancers?id=${rita}` });
    await waitForText(page, calendar(), 'Mês fechado');
    assert.equal(await page.$eval(day(6), (button) => button.disabled), true);
    await waitForText(page, `${calendar()} .diarias-total`, 'R$ 600,00');
    page.checkClean();
    await page.close();
  });
});
