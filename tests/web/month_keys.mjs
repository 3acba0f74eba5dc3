// The month grid typed as a clerk types, on a month of `size` people in a window of 1366×768:
// Escape never undoes a save, Ctrl+Z undoes typing in an open cell and the last save outside one
// (with a "Desfazer" beside the message of that save), every message stays inside the window, a
// row's end keeps what is typed after it out of the value saved, "stay" on a reload keeps a value
// unsaved, and closing the month lists what is not saved and what is open. Shared by the files
// that run it at 40 and at 1,000 people.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, gridCell as cell, activeCell, gridSettled, countSaves, waitMs,
} from './support.mjs';

export const MONTH = '2025-03';
const FIRST = ['Ana', 'Bento', 'Caio', 'Dora', 'Elisa', 'Fábio', 'Gil', 'Helena', 'Iara', 'João'];
const MIDDLE = ['Alves', 'Brito', 'Campos', 'Duarte', 'Esteves', 'Farias', 'Gomes', 'Hora', 'Ivo', 'Jardim'];
const LAST = ['Lima', 'Moura', 'Rocha', 'Teles', 'Vidal', 'Souza', 'Prado', 'Nunes', 'Dias', 'Costa'];

// `size` people registered side by side, a few requests at a time; ids in the grid's order.
export async function registerPeople(api, size) {
  const bodies = Array.from({ length: size }, (_, i) => ({
    reg: String(1000 + i),
    full_name: `${FIRST[i % 10]} ${MIDDLE[Math.floor(i / 10) % 10]} ${LAST[Math.floor(i / 100) % 10]}`,
  }));
  const ids = new Array(size);
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < size) {
      const i = next++;
      ids[i] = (await api.post('employees', { ...bodies[i], short_name: bodies[i].full_name.split(' ')[0] })).employee_id;
    }
  }));
  await api.post('month', { month: MONTH });
  return ids;
}

const WINDOW = { width: 1366, height: 768 };

// Whether the node `selector` names shows whole inside the window, unhidden.
export async function inWindow(page, selector) {
  return page.$eval(selector, (node) => {
    const box = node.getBoundingClientRect();
    return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth;
  });
}

export async function ctrlZ(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
}

// The cell of person `id` under `rubric` clicked as a person does: scrolled to, then clicked.
export async function clickCell(page, id, rubric) {
  await page.waitForSelector(cell(id, rubric));
  await page.$eval(cell(id, rubric), (td) => td.scrollIntoView({ block: 'center' }));
  await page.click(cell(id, rubric));
}

const SAVED_LINE = '.grade-mensagens .mensagem:first-child';
const NOTICE = '.grade-mensagens .mensagem:last-child';

export function gridKeyTests(size) {
  const world = testWorld();
  let program;
  let page;
  let ids;
  let name;

  before(async () => {
    let browser;
    ({ program, browser } = await world.ready);
    ids = await registerPeople(program.api, size);
    const state = await program.api.state(MONTH);
    name = new Map(state.employees.map((e) => [e.id, e.full_name]));
    page = await openPage(browser, program, WINDOW);
    await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
  });

  const entryOf = async (id, rubric) => {
    const state = await program.api.state(MONTH);
    const entry = state.manual_entries.find((e) => e.employee_id === id && e.rubric === rubric);
    return entry ? entry.cents : undefined;
  };
  const editorValue = () => page.$eval('table.grade input.grade-editor', (input) => input.value);
  const typedColumns = () => page.$$eval('table.grade thead th[data-rubrica]:not(.somente-leitura)', (ths) => ths.map((th) => th.dataset.rubrica));
  // A person far down the grid (the last but two), in the grid's order.
  const farDown = async () => {
    const rows = await page.$$eval('table.grade tbody tr[data-funcionario]', (trs) => trs.map((tr) => Number(tr.dataset.funcionario)));
    assert.equal(rows.length, size);
    return [rows.at(-3), rows.at(-2)];
  };

  test(`${size} people: Escape after Enter changes nothing stored; Ctrl+Z outside a cell being typed undoes the last save, told in the window`, async () => {
    const [first, second] = await farDown();
    await clickCell(page, first, 'grat');
    await page.keyboard.type('150');
    await page.keyboard.press('Enter');
    assert.equal(await activeCell(page), `${second}:grat`);
    await gridSettled(page);
    await page.keyboard.press('Escape');
    await gridSettled(page);
    assert.equal(await entryOf(first, 'grat'), 15000, 'Escape in the next, empty cell undoes nothing');
    await waitForText(page, SAVED_LINE, `Gravado: Gratificação de ${name.get(first)} de vazio para 150,00.`);
    assert.ok(await inWindow(page, `${SAVED_LINE} button.grade-desfazer`), 'the save and its "Desfazer" are in the window');
    await screenshot(page, `mes-${size}-gravado-desfazer`);

    await ctrlZ(page);
    await waitForText(page, SAVED_LINE, `Desfeito: Gratificação de ${name.get(first)} voltou de 150,00 para vazio.`);
    await gridSettled(page);
    assert.equal(await entryOf(first, 'grat'), undefined);
    assert.ok(await inWindow(page, SAVED_LINE));
    await screenshot(page, `mes-${size}-desfeito`);
    page.checkClean();
  });

  test(`${size} people: Ctrl+Z in a cell being typed undoes the typing only; "Desfazer" undoes the save it is shown with`, async () => {
    const [first, second] = await farDown();
    await clickCell(page, first, 'bonif');
    await page.keyboard.type('80');
    await page.keyboard.press('Enter');
    await gridSettled(page);
    const sent = countSaves(page);
    await page.keyboard.type('77');
    await ctrlZ(page);
    assert.equal(await editorValue(), '');
    // Pressed again with the typing gone, it still is the cell's: the save above stays.
    await ctrlZ(page);
    await page.keyboard.press('Enter');
    await gridSettled(page);
    assert.equal(sent.saves(), 0);
    assert.equal(await entryOf(first, 'bonif'), 8000);
    assert.equal(await entryOf(second, 'bonif'), undefined);

    await page.click(`${SAVED_LINE} button.grade-desfazer`);
    await waitForText(page, SAVED_LINE, `Desfeito: Bonificação de ${name.get(first)} voltou de 80,00 para vazio.`);
    await gridSettled(page);
    assert.equal(await entryOf(first, 'bonif'), undefined);
    sent.stop();
    page.checkClean();
  });

  test(`${size} people: at a row's end Tab saves and stays closed; typed text stays out; Tab again leaves the grid, the value saved once`, async () => {
    const [person] = await farDown();
    const columns = await typedColumns();
    const last = columns.at(-1);
    const sent = countSaves(page);
    await clickCell(page, person, last);
    await page.keyboard.type('12');
    await page.keyboard.press('Tab');
    assert.equal(await activeCell(page), `${person}:${last}`);
    await waitForText(page, NOTICE, `Fim da linha de ${name.get(person)}`);
    assert.ok(await inWindow(page, NOTICE), 'the row-end notice is in the window');
    await page.keyboard.type('34');
    await waitForText(page, NOTICE, '“34” não entrou na célula.');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('table.grade'))), false);
    await gridSettled(page);
    assert.equal(sent.saves(), 1);
    assert.equal(await entryOf(person, last), 1200);
    assert.equal(await page.$eval(cell(person, last), (td) => td.firstChild.data), '12,00');
    await screenshot(page, `mes-${size}-fim-da-linha`);

    // Plainly in the cell (a click), typing changes it.
    await clickCell(page, person, last);
    await page.keyboard.type('13');
    await page.keyboard.press('Enter');
    await gridSettled(page);
    assert.equal(await entryOf(person, last), 1300);
    sent.stop();
    page.checkClean();
  });

  test(`${size} people: "stay" at the browser's question on a reload keeps the value typed, unsaved, in its cell`, async () => {
    const [person] = await farDown();
    await clickCell(page, person, 'grat');
    await page.keyboard.type('55,00');
    const sent = countSaves(page);
    const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
      await dialog.dismiss();
      resolve(dialog.type());
    }));
    await page.evaluate(() => setTimeout(() => location.reload()));
    assert.equal(await asked, 'beforeunload');
    // A reload the answer failed to stop would come within this: an absence has no state to wait for.
    await page.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), waitMs(300));
    assert.equal(await editorValue(), '55,00');
    assert.equal(sent.saves(), 0);
    assert.equal(await entryOf(person, 'grat'), undefined);
    await page.keyboard.press('Escape');
    assert.equal(await editorValue(), '');
    sent.stop();
    page.checkClean();
  });

  test(`${size} people: "Fechar mês" lists a refused value with "Ir à célula" and the checklist's open items, and asks`, async () => {
    const [person] = await farDown();
    await clickCell(page, person, 'grat');
    page.expectRefusal('entries/checked', 400);
    await page.keyboard.type('12 reais');
    await page.keyboard.press('Enter');
    await page.waitForSelector(`.grade-problemas li[data-funcionario="${person}"]`);
    await page.click('#barra-mes button.primario');
    await page.waitForSelector('dialog.confirmacao[open]');
    await waitForText(page, 'dialog.confirmacao', `${name.get(person)} (${1000 + ids.indexOf(person)}) · Gratificação: 12 reais`);
    await waitForText(page, 'dialog.confirmacao', 'outras janelas');
    await waitForText(page, 'dialog.confirmacao', 'Pendências antes de fechar');
    await page.waitForSelector('dialog.confirmacao .fechar-pendencias li[data-item="sem_salario"] button');
    await waitForText(page, 'dialog.confirmacao .acoes', 'Fechar assim mesmo');
    await screenshot(page, `mes-${size}-fechar`);
    // "Ir à célula" closes the question, nothing closed, the keyboard in the refused value.
    await page.click('dialog.confirmacao .fechar-nao-salvos button');
    await page.waitForSelector('dialog.confirmacao', { hidden: true });
    assert.equal(await activeCell(page), `${person}:grat`);
    assert.equal(await editorValue(), '12 reais');
    assert.equal((await program.api.state(MONTH)).closed, false);
    // Fixed, it leaves the list.
    await page.keyboard.type('12');
    await page.keyboard.press('Enter');
    await gridSettled(page);
    assert.equal(await entryOf(person, 'grat'), 1200);
    assert.equal(await page.$('.grade-problemas:not([hidden])'), null);
    page.checkClean();
  });

  test(`${size} people: Ctrl+Z in a month closed since the save undoes nothing and says why`, async () => {
    const [person] = await farDown();
    await clickCell(page, person, 'passage');
    await page.keyboard.type('9');
    await page.keyboard.press('Enter');
    await gridSettled(page);
    await program.api.post('month/close', { month: MONTH });
    try {
      // Back into view, the page reads the month again and finds it closed.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.waitForSelector('.grade-fechada:not([hidden])');
      await clickCell(page, person, 'passage');
      await ctrlZ(page);
      await waitForText(page, SAVED_LINE, 'Mês fechado: nada pode ser desfeito.');
      assert.ok(await inWindow(page, SAVED_LINE));
      assert.equal(await entryOf(person, 'passage'), 900);
    } finally {
      await program.api.post('month/reopen', { month: MONTH });
    }
    page.checkClean();
  });
}
