// The month grid read and moved through as people do: names in the order Brazilians file them, a
// long name whole on its row with its registration, a long rubric label inside its header, each
// cell under headers that say its person and rubric, the active cell in view at 200% zoom, the
// place in the grid kept across a reload and Back, and the grid left in place when a save is told.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, goTo, gridCell as cell, activeCell, gridSettled, waitForText,
} from './support.mjs';

const MONTH = '2025-03';
const LONG_LABEL = 'Adicionalnoturnoporescaladerevezamentoxx';
const LONG_NAME = 'Maria Aparecida Conceição dos Santos Albuquerque';

const world = testWorld();
let program;
let browser;
const people = {};

before(async () => {
  ({ program, browser } = await world.ready);
  const api = program.api;
  const records = {
    zeca: { reg: '900', full_name: 'Zeca Freitas' },
    iris: { reg: '901', full_name: 'Íris Bastos' },
    alvaro: { reg: '902', full_name: 'Álvaro Nunes' },
    ana: { reg: '903', full_name: 'Ana Souza' },
    longa: { reg: '904', full_name: LONG_NAME },
    igor: { reg: '905', full_name: 'Igor Mendes' },
  };
  // Enough people for the grid to scroll down.
  const first = ['Bento', 'Caio', 'Dora', 'Elisa', 'Fabio', 'Gil'];
  const last = ['Lima', 'Moura', 'Rocha', 'Teles', 'Vidal'];
  first.forEach((a, i) => last.forEach((b, j) => {
    records[`p${i * 5 + j}`] = { reg: String(100 + i * 5 + j), full_name: `${a} ${b}` };
  }));
  for (const record of Object.values(records)) record.short_name = record.full_name.split(' ')[0];
  Object.assign(people, await api.employees(records));
  await api.post('rubricas', { acao: 'criar', label: LONG_LABEL, kind: 'credit' });
  await api.post('month', { month: MONTH });
});

const openGrid = async (options) => {
  const page = await openPage(browser, program, options);
  await page.waitForSelector('table.grade[aria-label="Valores de março de 2025"] tbody tr');
  return page;
};

test('people in Brazilian order; a long name wraps whole with its registration; a long label stays inside its header', async () => {
  for (const width of [1366, 1024]) {
    const page = await openGrid({ width, height: width === 1366 ? 768 : 600 });
    const names = await page.$$eval('table.grade tbody th.grade-pessoa', (ths) => ths.map((th) => th.firstChild.data));
    // Accented initials file with their letter: Álvaro before Ana, Íris right after Igor.
    assert.deepEqual(names.slice(0, 2), ['Álvaro Nunes', 'Ana Souza']);
    assert.equal(names.indexOf('Íris Bastos'), names.indexOf('Igor Mendes') + 1);
    assert.equal(names.at(-1), 'Zeca Freitas');

    const name = await page.$eval(`table.grade tr[data-funcionario="${people.longa}"] th.grade-pessoa`, (th) => {
      const box = th.getBoundingClientRect();
      const reg = th.querySelector('small').getBoundingClientRect();
      return {
        text: th.textContent,
        overflows: th.scrollWidth > th.clientWidth || th.scrollHeight > th.clientHeight,
        regInside: reg.left >= box.left && reg.right <= box.right && reg.top >= box.top && reg.bottom <= box.bottom,
        lines: Math.round(box.height / 16),
      };
    });
    assert.equal(name.text, `${LONG_NAME} 904`);
    assert.equal(name.overflows, false);
    assert.ok(name.regInside, 'the registration is inside the name cell');
    assert.ok(name.lines >= 2, 'the long name takes more than a line');

    // Every header holds its label, and no header covers its neighbour.
    const heads = await page.$$eval('table.grade thead th', (ths) => ths.map((th) => {
      const box = th.getBoundingClientRect();
      return {
        label: th.textContent, left: box.left, right: box.right, top: box.top, bottom: box.bottom,
        overflows: th.scrollWidth > th.clientWidth || th.scrollHeight > th.clientHeight,
      };
    }));
    assert.deepEqual(heads.filter((h) => h.overflows).map((h) => h.label), []);
    for (const a of heads) {
      for (const b of heads) {
        const overlap = a !== b && a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
        assert.ok(!overlap, `${a.label} and ${b.label} overlap`);
      }
    }
    await page.$eval(`table.grade tr[data-funcionario="${people.longa}"]`, (tr) => tr.scrollIntoView({ block: 'center' }));
    await screenshot(page, `mes-nomes-longos-${width}`);
    page.checkClean();
    await page.close();
  }
});

test('each header spans its columns and rows, so a cell is read under its person, its group and its rubric', async () => {
  const page = await openGrid();
  const layout = await page.evaluate(() => {
    const table = document.querySelector('table.grade');
    const [top, bottom] = table.tHead.rows;
    const head = (th) => ({
      label: th.textContent, scope: th.scope, colSpan: th.colSpan, rowSpan: th.rowSpan,
      ariaColSpan: Number(th.getAttribute('aria-colspan') ?? 1), ariaRowSpan: Number(th.getAttribute('aria-rowspan') ?? 1),
      col: Number(th.getAttribute('aria-colindex')),
    });
    const row = table.tBodies[0].rows[0];
    return {
      top: [...top.cells].map(head),
      bottom: [...bottom.cells].map((th) => ({ ...head(th), rubric: th.dataset.rubrica })),
      body: [...row.cells].map((cell, i) => ({ col: i + 1, rubric: cell.dataset.rubrica ?? '', tag: cell.tagName, scope: cell.scope ?? '' })),
    };
  });
  for (const th of layout.top) {
    assert.equal(th.colSpan, th.ariaColSpan, `${th.label}: colspan`);
    assert.equal(th.rowSpan, th.ariaRowSpan, `${th.label}: rowspan`);
  }
  const [pessoa, situacao, liquido, creditos, debitos] = layout.top;
  assert.deepEqual([pessoa, situacao, liquido].map((th) => [th.label, th.rowSpan, th.col]), [['Pessoa', 2, 1], ['Situação', 2, 2], ['Líquido', 2, 3]]);
  assert.deepEqual([creditos.label, creditos.scope, debitos.label, debitos.scope], ['Créditos', 'colgroup', 'Débitos', 'colgroup']);
  // The two groups cover the rubric headers exactly, in order.
  assert.equal(creditos.col, 4);
  assert.equal(debitos.col, creditos.col + creditos.colSpan);
  assert.equal(creditos.colSpan + debitos.colSpan, layout.bottom.length);
  // A body cell sits in the column of its rubric's header; the person's cell is the row's header.
  assert.deepEqual(layout.body.slice(0, 1).map((c) => [c.tag, c.scope]), [['TH', 'row']]);
  for (const th of layout.bottom) {
    assert.equal(th.scope, 'col');
    assert.equal(layout.body[th.col - 1].rubric, th.rubric, `${th.label} heads its own column`);
    const group = th.col < debitos.col ? creditos : debitos;
    assert.ok(th.col >= group.col && th.col < group.col + group.colSpan);
  }
  page.checkClean();
  await page.close();
});

test('at 200% zoom the active cell comes into view clear of the name, the header and the totals', async () => {
  // A 1366×768 window zoomed to 200%: half as many CSS pixels, each drawn twice.
  const page = await openPage(browser, program, { width: 683, height: 384 });
  await page.setViewport({ width: 683, height: 384, deviceScaleFactor: 2 });
  await page.waitForSelector('table.grade tbody tr');
  const clear = () => page.evaluate(() => {
    const td = document.querySelector('table.grade td.ativa');
    const scroller = td.closest('.grade-rolagem');
    const view = scroller.getBoundingClientRect();
    const box = td.getBoundingClientRect();
    const name = td.parentElement.firstElementChild.getBoundingClientRect();
    const head = scroller.querySelector('thead').getBoundingClientRect();
    const foot = scroller.querySelector('tfoot').getBoundingClientRect();
    const inside = box.left >= name.right - 1 && box.right <= view.left + scroller.clientWidth + 1
      && box.top >= head.bottom - 1 && box.bottom <= Math.min(foot.top, view.top + scroller.clientHeight) + 1
      && box.left >= 0 && box.right <= innerWidth + 1 && box.top >= 0 && box.bottom <= innerHeight + 1;
    return inside ? '' : `${td.parentElement.dataset.funcionario}:${td.dataset.rubrica} ${JSON.stringify({ box, name: name.right, head: head.bottom, foot: foot.top, view })}`;
  });
  await page.click(cell(people.alvaro, 'salary'));
  assert.equal(await clear(), '');
  const typed = await page.$$eval('table.grade thead th[data-rubrica]:not(.somente-leitura)', (ths) => ths.length);
  for (let i = 1; i < typed; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await clear(), '', `after ${i} Tab`);
  }
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('ArrowDown');
    assert.equal(await clear(), '', `after ${i + 1} ArrowDown`);
  }
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('ArrowLeft');
    assert.equal(await clear(), '', `after ${i + 1} ArrowLeft`);
  }
  await screenshot(page, 'mes-zoom-200');
  page.checkClean();
  await page.close();
});

test('the place in the grid survives a reload and a return with Back', async () => {
  const page = await openGrid();
  await page.click(cell(people.p20, 'vale'));
  await page.keyboard.press('ArrowDown');
  const place = await activeCell(page);
  assert.notEqual(place, `${people.p20}:vale`);
  await page.waitForFunction((id) => location.hash.includes(`funcionario=${id}`), {}, place.split(':')[0]);
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('table.grade td.ativa');
  assert.equal(await activeCell(page), place);
  assert.equal(await page.evaluate(() => document.activeElement.closest('td')?.dataset.rubrica), 'vale');

  await goTo(page, 'Recibos');
  await page.goBack({ waitUntil: 'networkidle0' });
  await page.waitForSelector('table.grade td.ativa');
  assert.equal(await activeCell(page), place);

  // The tab's last month is only a hint: a working month changed elsewhere meanwhile is the one shown.
  await program.api.post('month', { month: '2025-04' });
  try {
    await page.reload({ waitUntil: 'networkidle0' });
    await page.waitForSelector('table.grade[aria-label="Valores de abril de 2025"]');
  } finally {
    await program.api.post('month', { month: MONTH });
  }
  page.checkClean();
  await page.close();
});

// The line that tells of saves sits above the grid: were it to grow when a save is told, a click
// on its way to a cell at that moment would land on the row or header above (it did, under load).
test('a save told above the grid leaves the grid where the pointer found it', async () => {
  const page = await openGrid();
  const gridTop = () => page.$eval('.grade-rolagem', (node) => node.getBoundingClientRect().top);
  const untold = await gridTop();
  await page.click(cell(people.ana, 'grat'));
  await page.keyboard.type('12');
  await page.keyboard.press('Enter');
  await gridSettled(page);
  await waitForText(page, '.grade-mensagens .mensagem:first-child', 'Desfazer');
  assert.equal(await gridTop(), untold);
  page.checkClean();
  await page.close();
});
