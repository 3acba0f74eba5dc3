// The month grid never costs a clerk money or a typed value: Tab keeps to the person's row, an
// imported value is replaced only after a question (and one Escape gives it back), a refused value
// stays typed with the program's whole message, two windows never overwrite each other unseen, a
// program started again (a new local key) or stopped loses nothing typed, and the page does not
// close over text not yet saved.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, startProgram, steadyAddress, openPage, screenshot, waitForText, textOf, clickText, goTo,
  answerConfirmation, gridCell as cell, activeCell, gridSettled, countSaves,
} from './support.mjs';
import { payrollPdf } from './import_files.mjs';

const MONTH = '2025-03';
const AMOUNT_REFUSED = 'Valor inválido: informe reais com até duas casas decimais, sem letras.';
const NOT_ANSWERING = 'O programa foi encerrado ou reiniciado. Abra-o de novo pelo atalho.';

const world = testWorld();
let program;
let page;
const people = {};

// Registers the month's people on `api` and imports Bruno's salary from a payroll PDF, as the
// import screen does it; the working month is the test month.
async function monthWithImport(api) {
  const ids = await api.employees({
    ana: { reg: '101', full_name: 'Ana Souza', short_name: 'Ana' },
    bruno: { reg: '102', full_name: 'Bruno Lima', short_name: 'Bruno' },
    celia: { reg: '103', full_name: 'Célia Prado', short_name: 'Célia' },
    zeca: { reg: '201', full_name: 'Zeca Freitas', short_name: 'Zeca', contract: 'FREELANCER', daily_cents: 15000 },
  });
  await api.post('month', { month: MONTH });
  const preview = await api.upload('pdf/preview', payrollPdf(MONTH, [['102', 'BRUNO LIMA', 275081]]), { month: MONTH });
  await api.post('pdf/commit', {
    preview_id: preview.preview_id,
    mapping: preview.rows.map((row) => ({ index: row.index, employee_id: row.employee_id, approved: true })),
  });
  return ids;
}

before(async () => {
  let browser;
  ({ program, browser } = await world.ready);
  Object.assign(people, await monthWithImport(program.api));
  page = await openPage(browser, program);
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
});

const entryOf = async (id, rubric, api = program.api) => {
  const state = await api.state(MONTH);
  const entry = state.manual_entries.find((e) => e.employee_id === id && e.rubric === rubric);
  return entry ? [entry.cents, entry.source] : undefined;
};
const cellText = (id, rubric, on = page) => on.$eval(cell(id, rubric), (td) => td.firstChild.data);
const editorValue = (on = page) => on.$eval('table.grade input.grade-editor', (input) => input.value);
// The line above the grid that tells of a value typed and not saved.
const problem = (id, rubric) => `.grade-problemas li[data-funcionario="${id}"][data-rubrica="${rubric}"]`;

// The columns that take typed values, in the grid's order.
const typedColumns = () => page.$$eval('table.grade thead th[data-rubrica]:not(.somente-leitura)', (ths) => ths.map((th) => th.dataset.rubrica));

test('Tab runs along a person\'s row and stops at its end: the next person\'s imported salary is untouched', async () => {
  const columns = await typedColumns();
  await page.click(cell(people.ana, columns[0]));
  for (const [i] of columns.entries()) {
    await page.keyboard.type(String(i + 1));
    await page.keyboard.press('Tab');
  }
  // Beyond the end: Tab stays on Ana's last cell, and says so; what is typed there stays out of
  // the value saved, and Tab again leaves the grid.
  const last = columns.at(-1);
  assert.equal(await activeCell(page), `${people.ana}:${last}`);
  await waitForText(page, '.tela-mes .grade-mensagens', 'Fim da linha de Ana Souza');
  await page.keyboard.type('21,20');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('table.grade'))), false);
  await gridSettled(page);
  await screenshot(page, 'mes-tab-fim-da-linha');

  const state = await program.api.state(MONTH);
  const ana = Object.fromEntries(state.manual_entries.filter((e) => e.employee_id === people.ana).map((e) => [e.rubric, e.cents]));
  assert.deepEqual(ana, Object.fromEntries(columns.map((rubric, i) => [rubric, (i + 1) * 100])));
  assert.deepEqual(await entryOf(people.bruno, 'salary'), [275081, 'pdf']);
  assert.equal(await cellText(people.bruno, 'salary'), '2.750,81');
  // Enter is what goes on to the next person.
  await page.click(cell(people.ana, last));
  await page.keyboard.press('Enter');
  assert.equal(await activeCell(page), `${people.bruno}:${last}`);
  page.checkClean();
});

test('an imported value is replaced only after a question that names the import; Ctrl+Z right after gives it back, Escape never', async () => {
  const sent = countSaves(page);
  await page.click(cell(people.bruno, 'salary'));
  await page.keyboard.type('21,20');
  await page.keyboard.press('Enter');
  await page.waitForSelector('dialog.confirmacao[open]');
  await waitForText(page, 'dialog.confirmacao', 'Bruno Lima (102) · Salário líquido: 2.750,81 (Importado do PDF da folha)');
  await screenshot(page, 'mes-substituir-importado');
  // "No" keeps the import, and the keyboard in its cell.
  await answerConfirmation(page, 'Cancelar');
  assert.equal(sent.saves(), 0);
  assert.equal(await activeCell(page), `${people.bruno}:salary`);
  assert.equal(await editorValue(), '2.750,81');
  assert.equal(await page.$eval(cell(people.bruno, 'salary'), (td) => td.dataset.origem), 'pdf');
  assert.deepEqual(await entryOf(people.bruno, 'salary'), [275081, 'pdf']);

  // "Yes" replaces it; Escape in the next cell changes nothing stored, Ctrl+Z undoes that save,
  // the import back as imported.
  await page.keyboard.type('3.000');
  await page.keyboard.press('Enter');
  await answerConfirmation(page, 'Substituir', ['3.000,00']);
  await gridSettled(page);
  assert.deepEqual(await entryOf(people.bruno, 'salary'), [300000, 'manual']);
  assert.equal(await activeCell(page), `${people.celia}:salary`);
  await page.keyboard.press('Escape');
  await gridSettled(page);
  assert.deepEqual(await entryOf(people.bruno, 'salary'), [300000, 'manual']);
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Desfeito: Salário líquido de Bruno Lima voltou de 3.000,00 para 2.750,81 (Importado do PDF da folha)');
  await gridSettled(page);
  assert.deepEqual(await entryOf(people.bruno, 'salary'), [275081, 'pdf']);
  assert.equal(await page.$eval(cell(people.bruno, 'salary'), (td) => td.dataset.origem), 'pdf');

  // Ctrl+Z undoes the last save too, after moving on.
  await page.keyboard.type('1.800');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  assert.deepEqual(await entryOf(people.celia, 'salary'), [180000, 'manual']);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Desfeito: Salário líquido de Célia Prado voltou de 1.800,00 para vazio');
  await gridSettled(page);
  assert.equal(await entryOf(people.celia, 'salary'), undefined);
  sent.stop();
  page.checkClean();
});

test('a refused value stays typed in its cell, marked, with the program\'s whole message until fixed or discarded', async () => {
  const typed = [['passage', '-30,00'], ['grat', 'abc'], ['bonif', '1,234']];
  for (const [rubric, text] of typed) {
    page.expectRefusal('entries/checked', 400);
    await page.click(cell(people.celia, rubric));
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
    await waitForText(page, problem(people.celia, rubric), AMOUNT_REFUSED);
    assert.equal(await cellText(people.celia, rubric), text);
    assert.equal(await page.$eval(cell(people.celia, rubric), (td) => td.dataset.origem), 'recusado');
  }
  // The minus sign is what is wrong with the first: the page says so beside the program's words.
  await waitForText(page, problem(people.celia, 'passage'), 'digite-o sem o sinal de menos');
  // Each message is whole on screen: nothing cut at the grid's edge or the window's.
  const cut = await page.$$eval('.grade-problemas li', (items) => items.filter((li) => {
    const box = li.getBoundingClientRect();
    return li.scrollWidth > li.clientWidth || box.right > document.documentElement.clientWidth;
  }).length);
  assert.equal(cut, 0);
  await screenshot(page, 'mes-recusas');

  // The cell holds the refused text for fixing: typed again, it is saved and its line goes.
  await page.click(cell(people.celia, 'passage'));
  assert.equal(await editorValue(), '-30,00');
  await page.keyboard.type('30,00');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  assert.equal(await page.$(problem(people.celia, 'passage')), null);
  assert.deepEqual(await entryOf(people.celia, 'passage'), [3000, 'manual']);
  // Discarded from its line above the grid, or with Escape in its cell.
  await clickText(page, 'Descartar', problem(people.celia, 'grat'));
  await page.click(cell(people.celia, 'bonif'));
  await page.keyboard.press('Escape');
  await page.waitForSelector('.grade-problemas', { hidden: true });
  assert.equal(await cellText(people.celia, 'grat'), '');
  assert.equal(await cellText(people.celia, 'bonif'), '');
  page.checkClean();
});

test('two pages on one month: a save over a value the other page changed shows the change and asks', async () => {
  await program.api.post('entries/checked', {
    month: MONTH, rubric: 'vale', items: [{ employee_id: people.bruno, cents: 10101, expected: null }],
  });
  await page.reload({ waitUntil: 'networkidle0' });
  // A window of its own, as a second browser window is: both stay in view, so neither reads the
  // month again on coming back into view, and the second still shows the old value.
  const context = await world.browser.createBrowserContext();
  const second = await openPage(context, program);
  await second.waitForSelector(cell(people.bruno, 'vale'));
  await page.waitForSelector(cell(people.bruno, 'vale'));
  assert.equal(await cellText(people.bruno, 'vale', second), '101,01');

  // The first page saves; the second still shows the old value and types over it.
  await page.click(cell(people.bruno, 'vale'));
  await page.keyboard.type('1.111,11');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  assert.equal(await cellText(people.bruno, 'vale', second), '101,01');
  second.expectRefusal('entries/checked', 409);
  await second.click(cell(people.bruno, 'vale'));
  await second.keyboard.type('2.222,22');
  await second.keyboard.press('Enter');
  await second.waitForSelector('dialog.confirmacao[open]');
  await waitForText(second, 'dialog.confirmacao', 'Bruno Lima (102) · Vales: agora 1.111,11');
  await waitForText(second, 'dialog.confirmacao', 'aqui foi digitado 2.222,22');
  // The grid behind the question already shows the new value.
  assert.equal(await cellText(people.bruno, 'vale', second), '1.111,11');
  await screenshot(second, 'mes-alterado-em-outra-janela');
  await answerConfirmation(second, 'Cancelar');
  assert.deepEqual(await entryOf(people.bruno, 'vale'), [111111, 'manual']);

  // Asked again after another change, "yes" writes what was typed.
  await page.click(cell(people.bruno, 'vale'));
  await page.keyboard.type('3.333,33');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  second.expectRefusal('entries/checked', 409);
  await second.click(cell(people.bruno, 'vale'));
  await second.keyboard.type('4.444,44');
  await second.keyboard.press('Enter');
  await answerConfirmation(second, 'Gravar o que digitei', ['agora 3.333,33']);
  await gridSettled(second);
  assert.deepEqual(await entryOf(people.bruno, 'vale'), [444444, 'manual']);
  second.checkClean();

  // Back on the first page, the change made on the second shows without a reload.
  await page.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitForText(page, cell(people.bruno, 'vale'), '4.444,44');
  await context.close();
  page.checkClean();
});

test('reloading the page with a value typed and not saved asks first', async () => {
  await page.click(cell(people.celia, 'grat'));
  await page.keyboard.type('55,00');
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
    await dialog.dismiss();
    resolve(dialog.type());
  }));
  await page.evaluate(() => setTimeout(() => location.reload()));
  assert.equal(await asked, 'beforeunload');
  // Staying, the text is where it was typed; saved, the page reloads without a question.
  assert.equal(await editorValue(), '55,00');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  await page.reload({ waitUntil: 'networkidle0' });
  assert.deepEqual(await entryOf(people.celia, 'grat'), [5500, 'manual']);
  page.checkClean();
});

test('a program started again under the same address: the page reads its new key and the save goes through', async () => {
  const first = await startProgram();
  const address = await steadyAddress(first.url);
  let second;
  try {
    const ids = await monthWithImport(first.api);
    const shown = await openPage(world.browser, { url: address.url });
    await shown.waitForSelector(cell(ids.ana, 'salary'));
    await first.stop({ keepData: true });
    second = await startProgram({ dataDir: first.dir });
    address.point(second.url);
    // The first save meets the new program's refusal of the old key, reads the key again and is sent again.
    shown.expectRefusal('entries/checked', 403);
    await shown.click(cell(ids.ana, 'salary'));
    await shown.keyboard.type('1.234,56');
    await shown.keyboard.press('Enter');
    await gridSettled(shown);
    assert.deepEqual(await entryOf(ids.ana, 'salary', second.api), [123456, 'manual']);
    assert.equal(await shown.$('.grade-problemas:not([hidden])'), null);
    shown.checkClean();
    await shown.close();
  } finally {
    await address.close();
    await second?.stop();
    await first.stop();
  }
});

test('the program stopped: what is typed stays, marked as not saved, and the page lists it to be typed again', async () => {
  const stopped = await startProgram();
  try {
    const ids = await monthWithImport(stopped.api);
    const shown = await openPage(world.browser, stopped);
    await shown.waitForSelector(cell(ids.ana, 'salary'));
    await shown.click(cell(ids.ana, 'salary'));
    await shown.keyboard.type('2.500,00');
    await stopped.stop({ keepData: true });
    shown.expectNoAnswer('/api/entries/checked');
    await shown.keyboard.press('Enter');
    await waitForText(shown, problem(ids.ana, 'salary'), NOT_ANSWERING);
    await waitForText(shown, problem(ids.ana, 'salary'), 'O valor digitado continua nesta célula, marcado como não salvo.');
    assert.equal(await cellText(ids.ana, 'salary', shown), '2.500,00');
    assert.equal(await shown.$eval(cell(ids.ana, 'salary'), (td) => td.dataset.origem), 'naosalvo');
    await screenshot(shown, 'mes-programa-parado');

    // A screen not opened before cannot load either: no claim that its error was kept anywhere.
    shown.expectNoAnswer('/assets/ferias.js');
    shown.expectPageError(`Failed to fetch dynamically imported module: ${stopped.url}assets/ferias.js`);
    shown.expectNoAnswer('/api/erros/tela');
    await waitForText(shown, '#falha', 'O programa foi encerrado ou reiniciado. Abra-o de novo pelo atalho; estes valores não foram gravados: '
      + 'Ana Souza (101) · Salário líquido: 2.500,00 (03/2025, não enviado).');
    // Leaving the grid asks first, naming the value the tab keeps.
    await clickText(shown, 'Férias', '#menu');
    await answerConfirmation(shown, 'Sair assim mesmo', ['Ana Souza (101) · Salário líquido: 2.500,00']);
    await waitForText(shown, '#falha', 'estes valores não foram gravados: Ana Souza (101) · Salário líquido: 2.500,00');
    assert.ok(!(await textOf(shown, '#falha')).includes('guardado'));
    await screenshot(shown, 'programa-parado-valores');
    // Closing the page would lose the value: it asks.
    const asked = new Promise((resolve) => shown.once('dialog', async (dialog) => {
      await dialog.dismiss();
      resolve(dialog.type());
    }));
    await shown.evaluate(() => setTimeout(() => location.reload()));
    assert.equal(await asked, 'beforeunload');
    shown.checkClean();
    await shown.close();

    // Opened again from its shortcut, the program's new tab is on the working month.
    const again = await startProgram({ dataDir: stopped.dir });
    try {
      const fresh = await openPage(world.browser, again);
      await fresh.waitForSelector('table.grade[aria-label="Valores de março de 2025"]');
      assert.equal(await fresh.$eval('#mes-trabalho', (input) => input.value), '03/2025');
      fresh.checkClean();
      await fresh.close();
    } finally {
      await again.stop();
    }
  } finally {
    await stopped.stop();
  }
});

test('‹ and › count from the month shown, however slow the program is to answer', async () => {
  // The program's answers to the choice of a month are held until the test lets them go.
  await page.setRequestInterception(true);
  const held = [];
  let arrived = null;
  const hold = (request) => {
    if (!request.url().endsWith('/api/month')) {
      request.continue();
      return;
    }
    held.push(request);
    arrived?.();
  };
  const nextHeld = () => (held.length ? Promise.resolve() : new Promise((resolve) => { arrived = resolve; }));
  page.on('request', hold);
  try {
    await page.click('button[aria-label="Mês anterior"]');
    assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '02/2025');
    await page.click('button[aria-label="Mês seguinte"]');
    assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');
    // Answered late, one after the other: the page ends on the month shown, and the program keeps it.
    for (const month of ['2025-02', MONTH]) {
      await nextHeld();
      const request = held.shift();
      assert.equal(JSON.parse(request.postData()).month, month);
      await request.continue();
    }
  } finally {
    page.off('request', hold);
    await page.setRequestInterception(false);
  }
  await page.waitForFunction(() => document.title.includes('03/2025'));
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), '03/2025');
  assert.equal((await program.api.state()).settings.current_month, MONTH);
  page.checkClean();
});

test('a freelancer\'s salary takes nothing typed; "Lançar no Mês" puts the keyboard in the salary to type', async () => {
  await goTo(page, 'Mês');
  const salary = cell(people.zeca, 'salary');
  await page.waitForSelector(salary);
  assert.equal(await page.$eval(salary, (td) => [td.classList.contains('somente-leitura'), td.getAttribute('aria-readonly')].join()), 'true,true');
  await page.click(salary);
  assert.equal(await page.$('td.ativa input'), null);
  await page.keyboard.type('5');
  await waitForText(page, '.tela-mes .grade-mensagens', 'Zeca Freitas é freelancer: o salário vem das diárias do calendário');

  const { pendencias } = await program.api.get('gestao/painel', { month: MONTH });
  const missing = pendencias.itens.find((item) => item.id === 'sem_salario');
  assert.ok(missing.funcionarios.length);
  await goTo(page, 'Gestão');
  await clickText(page, 'Pendências', '.tela-gestao');
  await clickText(page, 'Lançar no Mês', '#gestao-pendencias tr[data-item="sem_salario"]');
  await page.waitForFunction(() => document.activeElement?.matches('table.grade input.grade-editor'));
  assert.equal(await activeCell(page), `${missing.funcionarios[0]}:salary`);
  await page.keyboard.type('1.650');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  assert.deepEqual(await entryOf(missing.funcionarios[0], 'salary'), [165000, 'manual']);
  page.checkClean();
});
