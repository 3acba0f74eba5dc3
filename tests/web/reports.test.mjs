// The reports on screen: the month report, the audit list and the management reports. A month is
// filled through the API (salaries, purchases, a freelancer's days, an advance, a held item, a
// vacation, a termination, a previous month closed), then each report is opened in the page and
// the figures read from the screen are checked against the route's own reply.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, textOf, clickText, goTo,
} from './support.mjs';
import { parseMoney, formatMonth, formatTimestamp, formatDate } from '../../web/assets/inputs.js';

const MONTH = '2024-05';

const world = testWorld();
let program;
let browser;
const ids = {};

before(async () => {
  ({ program, browser } = await world.ready);
  const api = program.api;
  Object.assign(ids, await api.employees({
    ana: { reg: '1', full_name: 'Ana Souza', short_name: 'Ana', sector: 'Cozinha', hired_on: '2022-03-10' },
    bruno: { reg: '2', full_name: 'Bruno Lima', short_name: 'Bruno', sector: 'Salão', hired_on: '2021-03-01' },
    carla: { reg: '3', full_name: 'Carla Dias', short_name: 'Carla', contract: 'FREELANCER', daily_cents: 15000, sector: 'Salão' },
    davi: { reg: '4', full_name: 'Davi Rocha', short_name: 'Davi', hired_on: '2022-01-01' },
    eva: { reg: '5', full_name: 'Eva Prado', short_name: 'Eva', sector: 'Bar', hired_on: '2023-08-15' },
  }));
  const { ana, bruno, carla, davi, eva } = ids;
  const manual = (month, rubric, items) => api.post('entries/bulk', {
    month, rubric, items: Object.entries(items).map(([id, cents]) => ({ employee_id: Number(id), cents })),
  });

  // March and April before: April closed, so the evolution shows a closed month.
  await manual('2024-03', 'salary', { [ana]: 270000 });
  await manual('2024-04', 'salary', { [ana]: 280000, [bruno]: 250000, [eva]: 210000 });
  await api.post('month/close', { month: '2024-04' });

  // May: Eva on INSS leave (her advance's installment is held), Bruno owes more than he earns.
  await api.post('absences', { employee_id: eva, kind: 'inss', start_date: '2024-05-01', end_date: '2024-06-30' });
  await api.post('plans', { employee_id: bruno, rubric: 'vale', kind: 'installment', start_month: MONTH, amount_cents: 60000, count: 3 });
  await api.post('plans', { employee_id: eva, rubric: 'vale', kind: 'installment', start_month: MONTH, amount_cents: 30000, count: 2 });
  await api.post('month', { month: MONTH });
  await manual(MONTH, 'salary', { [ana]: 300000, [bruno]: 250000, [davi]: 180000 });
  await manual(MONTH, 'comp_merc', { [bruno]: 400000 });
  await api.post('freelance/days', { month: MONTH, employee_id: carla, days: ['2024-05-06', '2024-05-07', '2024-05-08'] });
  const vacation = await api.post('ferias', { employee_id: ana, inicio: '2024-06-03', fim: '2024-06-17', competencia: MONTH });
  await api.post('ferias/valores', { ferias_id: vacation.ferias_id, bruto_cents: 400000, desc_cents: 50000 });
  await api.post('desligamentos', { employee_id: davi, tipo: 'sem_justa_causa', data: '20/05/2024' });
  await api.post('rescisoes', { month: MONTH, employee_id: davi, verbas_cents: 350000, fgts_cents: 80000 });
  // Two hidden rubrics: one without values in May, one with.
  await api.post('rubricas', { acao: 'ocultar', id: 'aluguel' });
  await api.post('rubricas', { acao: 'ocultar', id: 'comp_merc' });
});


// ---- Reading the screen -------------------------------------------------------------------------

// A table as the person reads it: header labels, body rows and footer, each cell's visible text.
// The long lists are tables of rows in blocks (role "table"); they read the same way.
async function readTable(page, selector) {
  await page.waitForSelector(selector);
  return page.$eval(selector, (node) => {
    const text = (cell) => cell.textContent.replace(/\s+/g, ' ').trim();
    if (node.getAttribute('role') === 'table') {
      const rowsOf = (group) => [...node.querySelectorAll(`:scope > ${group} > [role="row"]:not(.detalhe)`)]
        .map((row) => [...row.children].map(text));
      return { head: rowsOf('.cabeca')[0], rows: rowsOf('.bloco-linhas'), foot: rowsOf('.rodape')[0] ?? null };
    }
    const cells = (row) => [...row.cells].map(text);
    return {
      head: cells(node.tHead.rows[0]),
      rows: [...node.tBodies[0].rows].map(cells),
      foot: node.tFoot ? cells(node.tFoot.rows[0]) : null,
    };
  });
}

// One row as label → amount in cents (or the whole number of a count column).
function figures(head, row) {
  return Object.fromEntries(head.map((label, i) => [label, parseMoney(row[i])]));
}

async function indicator(page, root, key) {
  return parseMoney(await textOf(page, `${root} [data-chave="${key}"] dd.valor`));
}

async function openTab(page, title) {
  await clickText(page, title, '[role="tablist"]');
  await page.waitForFunction((t) => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === t, {}, title);
}

function names(state) {
  return new Map(state.employees.map((e) => [e.id, `${e.short_name} (${e.reg})`]));
}

// ---- The month report ---------------------------------------------------------------------------

test('the month report shows every block, rubric and general figure as the route computes them', async () => {
  const report = await program.api.get('report', { month: MONTH });
  const people = names(await program.api.state(MONTH));
  const page = await openPage(browser, program, { hash: '#relatorio' });
  await page.waitForSelector('#relatorio-setores');

  // Sectors, then the general block as the footer.
  const sectors = await readTable(page, '#relatorio-setores');
  const blockFigures = (b) => ({
    Pessoas: b.people * 100, 'Dias de freelancer': b.days * 100, Créditos: b.credits, CLT: b.clt,
    Freelancers: b.freelancer, Débitos: b.debits, Líquido: b.net, Rescisões: (b.rescisoes ?? 0) * 100, FGTS: b.fgts ?? 0,
  });
  const read = (row) => {
    const { Setor, ...rest } = figures(sectors.head, row);
    return rest;
  };
  assert.deepEqual(sectors.rows.map((r) => r[0]), report.sectors.map((b) => b.label));
  report.sectors.forEach((b, i) => assert.deepEqual(read(sectors.rows[i]), blockFigures(b), b.label));
  assert.equal(sectors.foot[0], 'Consolidado geral');
  assert.deepEqual(read(sectors.foot), blockFigures(report.general));

  // Rubric rows: every visible rubric, its amount in the general block and in each sector.
  const rubrics = await readTable(page, '#relatorio-rubricas');
  assert.deepEqual(rubrics.head.slice(2), ['Consolidado geral', ...report.sectors.map((b) => b.label)]);
  const labels = new Map(report.rubrics.map((r) => [r.label, r.id]));
  // A hidden rubric is left out when no block has a value under it.
  const shown = report.rubrics.filter((r) => r.id !== 'aluguel').map((r) => r.label);
  assert.deepEqual(rubrics.rows.map((r) => r[0]), shown);
  assert.ok(report.rubrics.find((r) => r.id === 'comp_merc').oculta);
  for (const row of rubrics.rows) {
    const id = labels.get(row[0]);
    const expected = [report.general, ...report.sectors].map((b) => b.rubrics[id]);
    assert.deepEqual(row.slice(2).map(parseMoney), expected, row[0]);
  }
  assert.deepEqual(rubrics.foot.slice(2).map(parseMoney), [report.general, ...report.sectors].map((b) => b.net));

  // The figures only the general block has, and the counts beside the blocks.
  const g = report.general;
  const expected = {
    net: g.net, saldo_negativo: g.saldo_negativo, efetivo: g.efetivo, ferias: g.ferias * 100, ferias_bruto: g.ferias_bruto,
    ferias_desc: g.ferias_desc, rescisoes: g.rescisoes * 100, verbas: g.verbas, fgts: g.fgts,
    held_count: report.held_count * 100, unassigned: report.unassigned * 100,
  };
  for (const [key, cents] of Object.entries(expected)) {
    assert.equal(await indicator(page, '#relatorio-indicadores', key), cents, key);
  }
  assert.ok(report.held_count > 0 && report.unassigned > 0 && report.negative_count > 0, 'the fixture reaches every figure');

  // Vacations, terminations and negative balances, with their people named from the month state.
  const vacations = await readTable(page, '#relatorio-ferias');
  assert.deepEqual(vacations.rows.map((r) => [r[0], parseMoney(r[4]), parseMoney(r[5]), parseMoney(r[6])]),
    report.ferias.map((f) => [people.get(f.employee_id), f.bruto_cents, f.desc_cents, f.liquido_cents]));
  assert.deepEqual([parseMoney(vacations.foot[4]), parseMoney(vacations.foot[5])], [g.ferias_bruto, g.ferias_desc]);
  const terminations = await readTable(page, '#relatorio-rescisoes');
  assert.deepEqual(terminations.rows.map((r) => [r[0], r[2], parseMoney(r[4]), parseMoney(r[5])]),
    report.rescisoes.map((t) => [people.get(t.employee_id), formatDate(t.data), t.verbas_cents, t.fgts_cents]));
  const negatives = await readTable(page, '#relatorio-negativos');
  assert.deepEqual(negatives.rows.map((r) => [r[0], parseMoney(r[2])]),
    report.negativos.map((n) => [people.get(n.employee_id), n.cents]));
  assert.equal(parseMoney(negatives.foot[2]), g.saldo_negativo);
  assert.equal(await page.$('#relatorio-fechado'), null);
  await screenshot(page, 'relatorio');
  page.checkClean();
  await page.close();
});

test('a closed month\'s report says it is closed and shows the closing\'s figures', async () => {
  const page = await openPage(browser, program, { hash: '#relatorio' });
  await page.waitForSelector('#relatorio-setores');
  // April was closed through the API; the page opened on it shows it as closed.
  await program.api.post('month', { month: '2024-04' });
  await page.reload({ waitUntil: 'networkidle0' });
  const april = await program.api.get('report', { month: '2024-04' });
  await waitForText(page, '#relatorio-fechado', `fechada em ${formatTimestamp(april.closed_at)}`);
  const sectors = await readTable(page, '#relatorio-setores');
  assert.equal(parseMoney(sectors.foot[7]), april.general.net);
  await screenshot(page, 'relatorio-fechado');
  await program.api.post('month', { month: MONTH });
  page.checkClean();
  await page.close();
});

// ---- The audit list -----------------------------------------------------------------------------

test('the audit list shows the latest actions, newest first, with their time', async () => {
  const page = await openPage(browser, program, { hash: '#auditoria' });
  const { items } = await program.api.get('audits');
  const list = await readTable(page, '#auditoria-lista');
  assert.deepEqual(list.head, ['Data e hora', 'Ação', 'Detalhe']);
  // The screen folds runs of blanks, as a page does.
  const folded = (text) => text.replace(/\s+/g, ' ').trim();
  assert.deepEqual(list.rows, items.map((a) => [formatTimestamp(a.created_at), a.action, folded(a.detail)]));
  const actions = list.rows.map((r) => r[1]);
  for (const action of ['Rescisão lançada', 'Desligamento registrado', 'Valores de férias lançados', 'Férias registradas',
    'Calendário freelancer salvo', 'Lançamentos manuais', 'Folha fechada']) {
    assert.ok(actions.includes(action), `the list lacks ${action}`);
  }
  await screenshot(page, 'auditoria');
  page.checkClean();
  await page.close();
});

// ---- The management reports ---------------------------------------------------------------------

test('the summary and the payment origins equal the panel route; the tabs work from the keyboard', async () => {
  const panel = await program.api.get('gestao/painel', { month: MONTH });
  const page = await openPage(browser, program);
  await goTo(page, 'Gestão');
  await page.waitForSelector('#gestao-origens');
  const t = panel.comparativo.totais;
  for (const [key, cents] of Object.entries({ credits: t.credits.atual, debits: t.debits.atual, net: t.net.atual, efetivo: t.efetivo.atual })) {
    assert.equal(await indicator(page, '#gestao-resumo', key), cents, key);
  }
  const origins = await readTable(page, '#gestao-origens');
  assert.deepEqual(origins.rows.map((r) => [r[0], Number(r[1]), parseMoney(r[2]), parseMoney(r[3]), parseMoney(r[4])]),
    panel.origens.map((o) => [o.label, o.pessoas, o.credits, o.debits, o.net]));
  const total = (key) => panel.origens.reduce((s, o) => s + o[key], 0);
  assert.deepEqual(origins.foot.slice(2).map(parseMoney), [total('credits'), total('debits'), total('net')]);
  await screenshot(page, 'gestao-resumo');

  // Arrow keys move along the tabs and open the tab reached; the address keeps it.
  await page.focus('[role="tab"][aria-selected="true"]');
  await page.keyboard.press('ArrowRight');
  await page.waitForSelector('#evolucao-grafico');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Evolução');
  assert.equal(await page.evaluate(() => location.hash), '#gestao?aba=evolucao');
  await page.keyboard.press('End');
  await page.waitForSelector('#gestao-lembretes');
  await page.keyboard.press('Home');
  await page.waitForSelector('#gestao-origens');
  page.checkClean();
  await page.close();
});

test('the evolution chart has one point per month of the series and its table the same figures', async () => {
  const page = await openPage(browser, program, { hash: '#gestao?aba=evolucao' });
  await page.waitForSelector('#evolucao-grafico');
  for (const n of [12, 6]) {
    if (n !== 12) {
      await page.select('#evolucao-meses', String(n));
      await page.waitForFunction((count) => document.querySelectorAll('#evolucao-tabela tbody tr').length === count, {}, n);
    }
    const { meses } = await program.api.get('gestao/evolucao', { month: MONTH, n });
    assert.equal(meses.length, n);
    for (const serie of ['credits', 'debits', 'net', 'efetivo']) {
      const points = await page.$$eval(`#evolucao-grafico [data-serie="${serie}"] circle`, (nodes) => nodes.map((c) => c.dataset.mes));
      assert.deepEqual(points, meses.map((m) => m.month), serie);
    }
    const table = await readTable(page, '#evolucao-tabela');
    assert.deepEqual(table.rows.map((r) => r[0]), meses.map((m) => formatMonth(m.month)));
    table.rows.forEach((row, i) => {
      const m = meses[i];
      const situation = m.vazio ? 'Sem lançamentos' : m.fechada ? 'Fechada' : 'Aberta';
      assert.equal(row[1], situation, m.month);
      const read = [3, 4, 5, 6].map((c) => parseMoney(row[c]));
      assert.deepEqual(read, m.vazio ? [null, null, null, null] : [m.credits, m.debits, m.net, m.efetivo], m.month);
    });
    // The sector table adds up to each month's net.
    const sectors = await readTable(page, '#evolucao-setores');
    const may = meses.at(-1);
    for (const [sector, cents] of Object.entries(may.setores)) {
      const row = sectors.rows.find((r) => r[0] === sector);
      assert.equal(parseMoney(row.at(-1)), cents, sector);
    }
    assert.equal(parseMoney(sectors.foot.at(-1)), may.net);
  }
  // The y axis reads in reais, the x axis in months.
  const labels = await page.$$eval('#evolucao-grafico .eixo text', (nodes) => nodes.map((n) => n.textContent));
  assert.ok(labels.some((l) => /^R\$ \d{1,3}(\.\d{3})*,00$/.test(l)), labels.join(' | '));
  assert.ok(labels.includes(formatMonth(MONTH)));
  await screenshot(page, 'gestao-evolucao');
  page.checkClean();
  await page.close();
});

test('the checklist shows each check\'s cases and leads to the screen that fixes it', async () => {
  const { pendencias } = await program.api.get('gestao/painel', { month: MONTH });
  const people = names(await program.api.state(MONTH));
  const page = await openPage(browser, program, { hash: '#gestao?aba=pendencias' });
  const list = await readTable(page, '#gestao-pendencias');
  assert.deepEqual(list.rows.map((r) => [r[0], Number(r[2])]), pendencias.itens.map((i) => [i.label, i.quantidade]));
  pendencias.itens.forEach((item, i) => {
    for (const id of item.funcionarios) assert.ok(list.rows[i][3].includes(people.get(id)), `${item.id}: ${id}`);
  });
  assert.equal(Number(list.foot[2]), pendencias.total);
  assert.ok(pendencias.itens.find((i) => i.id === 'retidos').quantidade > 0);
  await screenshot(page, 'gestao-pendencias');

  // Every check has a way to its screen; the held items lead to the advances.
  const targets = await page.$$eval('#gestao-pendencias tbody tr', (rows) => rows.map((r) => [r.dataset.item,
    [...r.querySelectorAll('button[data-tela]')].map((b) => b.dataset.tela)]));
  assert.deepEqual(Object.fromEntries(targets), {
    sem_salario: ['mes', 'importar'], sem_setor: ['funcionarios'], ferias_pendentes: ['ferias'],
    rescisoes_pendentes: ['rescisoes'], retidos: ['vales'], negativos: ['mes'], freelancers_sem_dias: ['freelancers'],
  });
  const button = await page.$('#gestao-pendencias tr[data-item="sem_setor"] button');
  await button.focus();
  await page.keyboard.press('Enter');
  await waitForText(page, '#tela-titulo', 'Funcionários');
  assert.equal(await page.evaluate(() => location.hash), '#funcionarios');
  page.checkClean();
  await page.close();
});

test('the comparison sets the month beside the previous one as the route does', async () => {
  const { comparativo: c } = await program.api.get('gestao/painel', { month: MONTH });
  const people = names(await program.api.state(MONTH));
  const page = await openPage(browser, program, { hash: '#gestao?aba=comparativo' });
  const totals = await readTable(page, '#comparativo-totais');
  assert.deepEqual(totals.head.slice(1, 3), [formatMonth(c.anterior), formatMonth(c.atual)]);
  const money = ['credits', 'debits', 'net', 'efetivo'].map((k) => [c.totais[k].anterior, c.totais[k].atual, c.totais[k].diferenca]);
  assert.deepEqual(totals.rows.slice(0, 4).map((r) => r.slice(1).map(parseMoney)), money);
  assert.deepEqual(totals.rows[4].slice(1).map(Number),
    [c.pessoas_qtd.anterior, c.pessoas_qtd.atual, c.pessoas_qtd.atual - c.pessoas_qtd.anterior]);
  const rubrics = await readTable(page, '#comparativo-rubricas');
  assert.deepEqual(rubrics.rows.map((r) => [r[0], ...r.slice(2, 5).map(parseMoney), r[5]]),
    c.rubricas.map((r) => [r.label, r.anterior, r.atual, r.diferenca, r.pct === null ? '—' : `${r.pct.toFixed(1).replace('.', ',')} %`]));
  const persons = await readTable(page, '#comparativo-pessoas');
  assert.deepEqual(persons.rows.map((r) => [r[0], ...r.slice(1, 4).map(parseMoney)]),
    c.pessoas.map((p) => [people.get(p.employee_id), p.anterior, p.atual, p.diferenca]));
  assert.ok(c.pessoas.length > 0 && c.rubricas.some((r) => r.pct !== null));
  await screenshot(page, 'gestao-comparativo');
  page.checkClean();
  await page.close();
});

test('the vacation periods, the calendar and the reminders show what their routes give', async () => {
  const people = names(await program.api.state(MONTH));
  const page = await openPage(browser, program, { hash: '#gestao?aba=periodos' });

  const { items } = await program.api.get('gestao/periodos', { month: MONTH });
  const list = await readTable(page, '#periodos-lista');
  assert.deepEqual(list.rows.map((r) => r[0]), items.map((i) => people.get(i.employee_id)));
  const summary = await readTable(page, '#periodos-situacoes');
  assert.equal(Number(summary.foot[1]), items.length);
  // One person's periods open under the row, as the route lists them.
  const ana = items.find((i) => i.employee_id === ids.ana);
  await clickText(page, `Ver ${ana.periodos.length} períodos`, '#periodos-lista');
  const periods = await page.$$eval('#periodos-lista .detalhe tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.innerText.trim())));
  assert.deepEqual(periods.map((p) => [p[1], Number(p[2]), Number(p[3]), Number(p[4])]),
    ana.periodos.map((p) => [formatDate(p.concessivo_fim), p.dias_gozados, p.saldo, p.dias_para_vencer]));
  await screenshot(page, 'gestao-periodos');

  await openTab(page, 'Calendário');
  const calendar = await program.api.get('gestao/calendario', { month: MONTH });
  await page.waitForSelector('#gestao-calendario');
  const shown = await page.$$eval('#gestao-calendario td[data-dia]', (cells) => cells.flatMap((c) =>
    [...c.querySelectorAll('li')].filter((li) => !li.querySelector('details')).map((li) => [Number(c.dataset.dia), li.textContent])));
  assert.deepEqual(shown, calendar.eventos.map((e) => [Number(e.data.slice(8)), e.texto]));
  assert.equal(await page.$$eval('#gestao-calendario td[data-dia]', (cells) => cells.length), 31);
  assert.ok(calendar.eventos.some((e) => e.tipo === 'desligamento'));
  await screenshot(page, 'gestao-calendario');

  await openTab(page, 'Lembretes');
  const reminders = await program.api.get('gestao/lembretes', { month: MONTH });
  const table = await readTable(page, '#gestao-lembretes');
  assert.deepEqual(table.rows.map((r) => r[1]), reminders.items.map((r) => r.texto));
  assert.ok(reminders.items.length > 0);
  await screenshot(page, 'gestao-lembretes');
  page.checkClean();
  await page.close();
});

test('a report the server refuses says so in the server\'s words', async () => {
  // January 1900 has no previous month to compare with: the panel route refuses the month.
  await program.api.post('month', { month: '1900-01' });
  const refusal = await program.api.call('GET', 'gestao/painel', { query: { month: '1900-01' } });
  assert.equal(refusal.status, 400);
  const page = await openPage(browser, program, { hash: '#auditoria' });
  page.expectRefusal('gestao/painel', 400);
  await goTo(page, 'Gestão');
  await waitForText(page, '#gestao-painel .mensagem.erro', refusal.body.error);
  assert.equal(await page.$('#gestao-origens'), null);
  await program.api.post('month', { month: MONTH });
  page.checkClean();
  await page.close();
});
