// The management reports: summary and payment origins, evolution over months, pre-closing
// checklist, comparison with the previous month, vacation periods, the month's calendar and
// reminders.
import { MONEY, nameOf, part, peopleOf, scroller, show, withId } from './leituras.js';
import {
  act, amount, api, append, el, indicator, indicators, keepPlace, longTable, messageLine, monthCalendar, periodsTable,
  RUBRIC_KINDS, situationTag, sumOf, table, tabs, tag, tagOf, VACATION_SITUATIONS,
} from './servidos/app.js';
import { formatDate, formatMoneyBRL, formatMonth, formatPercent, monthName, plural } from './servidos/inputs.js';

// ---- Management reports -------------------------------------------------------------------------

const TABS = [
  { id: 'resumo', title: 'Resumo e origens', draw: drawSummary },
  { id: 'evolucao', title: 'Evolução', draw: drawEvolution },
  { id: 'pendencias', title: 'Pendências', draw: drawChecklist },
  { id: 'comparativo', title: 'Comparativo', draw: drawComparison },
  { id: 'periodos', title: 'Períodos de férias', draw: drawPeriods },
  { id: 'calendario', title: 'Calendário', draw: drawCalendar },
  { id: 'lembretes', title: 'Lembretes', draw: drawReminders },
];

export async function drawManagement(container, ctx, params) {
  const panel = el('div', { id: 'gestao-painel', class: 'painel-aba', tabIndex: 0 });
  let current = TABS.find((t) => t.id === params?.get('aba')) ?? TABS[0];
  // The choices made in the reports, kept in the address with the tab (keepPlace): a reload or
  // Back finds them as they were left.
  const place = { meses: params?.get('meses') };
  let ticket = 0;
  const open = async () => {
    const tab = current;
    keepPlace({ aba: tab.id });
    const mine = ++ticket;
    const holder = el('div');
    const line = messageLine();
    panel.replaceChildren(line, holder);
    const state = await act(null, line, () => ctx.state());
    if (!state || mine !== ticket) return;
    await tab.draw(holder, line, ctx, peopleOf(state), place);
  };
  const list = tabs(TABS, {
    label: 'Relatórios de gestão',
    selected: current.id,
    panel,
    onChoose: (id) => {
      current = TABS.find((t) => t.id === id);
      open();
    },
  });
  container.append(list.node, panel);
  ctx.onState(() => open());
  await open();
}

// ---- Month summary and payment origins ----

async function drawSummary(holder, line, ctx) {
  await show(holder, line, 'resumo', async () => [await api.get('gestao/painel', { month: ctx.month })], (panel) => {
    const totals = panel.comparativo.totais;
    const figure = (key, label, value) => indicator(label, value, { key, amount: true });
    const origins = panel.origens;
    const columns = [
      { label: 'Origem', value: (o) => o.label },
      { label: 'Pessoas', class: MONEY, value: (o) => String(o.pessoas) },
      { label: 'Créditos', class: MONEY, value: (o) => amount(o.credits) },
      { label: 'Débitos', class: MONEY, value: (o) => amount(o.debits) },
      { label: 'Líquido', class: MONEY, value: (o) => amount(o.net) },
    ];
    return [
      part(`Resumo de ${monthName(ctx.month)}`, indicators([
        figure('credits', 'Créditos', amount(totals.credits.atual)),
        figure('debits', 'Débitos', amount(totals.debits.atual)),
        figure('net', 'Líquido', amount(totals.net.atual)),
        figure('efetivo', 'Efetivo a pagar', amount(totals.efetivo.atual)),
        figure('pessoas', 'Pessoas com valores', String(panel.comparativo.pessoas_qtd.atual)),
      ], 'gestao-resumo')),
      part('Origens dos pagamentos', scroller(withId(table(columns, origins, {
        caption: 'De onde vêm os valores do mês (itens retidos ficam de fora)',
        footer: ['Total', '', amount(sumOf(origins, (o) => o.credits)), amount(sumOf(origins, (o) => o.debits)),
          amount(sumOf(origins, (o) => o.net))],
      }), 'gestao-origens'))),
    ];
  });
}

// ---- Evolution over months ----

const SERIES = [
  { key: 'credits', label: 'Créditos' },
  { key: 'debits', label: 'Débitos' },
  { key: 'net', label: 'Líquido' },
  { key: 'efetivo', label: 'Efetivo a pagar' },
];
const MONTH_CHOICES = [3, 6, 12, 18, 24];

async function drawEvolution(holder, line, ctx, people, place) {
  const chosen = MONTH_CHOICES.includes(Number(place.meses)) ? Number(place.meses) : 12;
  const months = el('select', { id: 'evolucao-meses' },
    MONTH_CHOICES.map((n) => el('option', { value: String(n), selected: n === chosen }, `${n} meses`)));
  const chart = el('div');
  const controls = el('div', { class: 'acoes' }, el('label', { htmlFor: 'evolucao-meses' }, 'Período'), months);
  const load = () => show(chart, line, 'evolucao',
    async () => [await api.get('gestao/evolucao', { month: ctx.month, n: months.value })],
    (series) => evolutionView(series.meses));
  months.addEventListener('change', () => {
    place.meses = months.value;
    keepPlace({ meses: months.value });
    load();
  });
  holder.replaceChildren(controls, chart);
  await load();
}

function evolutionView(meses) {
  return [
    part('Evolução mês a mês', evolutionChart(meses), legend()),
    part('Números do gráfico', scroller(evolutionTable(meses))),
    part('Líquido por setor', scroller(sectorEvolutionTable(meses))),
  ];
}

function legend() {
  return el('ul', { class: 'legenda', 'aria-hidden': 'true' },
    SERIES.map((s) => el('li', {}, el('span', { class: `amostra serie-${s.key}` }), s.label)),
    el('li', {}, el('span', { class: 'amostra vazio' }), 'Mês sem lançamentos'));
}

const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attributes = {}, ...children) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  for (const child of children) node.append(child);
  return node;
}

// A step of 1, 2 or 5 times a power of ten, in whole reais, giving about `count` intervals.
function niceStep(range, count) {
  const raw = Math.max(range / count, 100);
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((f) => f * power).find((s) => s >= raw);
  return Math.max(100, Math.round(step / 100) * 100);
}

const CHART = { width: 880, height: 320, left: 104, right: 16, top: 14, bottom: 44 };

function evolutionChart(meses) {
  const value = (m, key) => (m.vazio ? 0 : Number(m[key] ?? 0));
  const all = meses.flatMap((m) => SERIES.map((s) => value(m, s.key)));
  let low = Math.min(0, ...all);
  let high = Math.max(0, ...all);
  if (high === low) high = low + 100000;
  const step = niceStep(high - low, 5);
  low = Math.floor(low / step) * step;
  high = Math.ceil(high / step) * step;

  const { width, height, left, right, top, bottom } = CHART;
  const plotWidth = width - left - right;
  const plotHeight = height - top - bottom;
  const slot = plotWidth / Math.max(meses.length, 1);
  const x = (i) => left + slot * (i + 0.5);
  const y = (v) => top + plotHeight * (1 - (v - low) / (high - low));

  const chart = svg('svg', {
    viewBox: `0 0 ${width} ${height}`, class: 'grafico', role: 'img', id: 'evolucao-grafico',
    'aria-labelledby': 'evolucao-grafico-titulo evolucao-grafico-desc',
  },
  svg('title', { id: 'evolucao-grafico-titulo' }, `Evolução de ${formatMonth(meses[0]?.month)} a ${formatMonth(meses.at(-1)?.month)}`),
  svg('desc', { id: 'evolucao-grafico-desc' }, 'Créditos, débitos, líquido e efetivo a pagar de cada mês, em reais; os mesmos números estão na tabela abaixo do gráfico.'));

  const axis = svg('g', { class: 'eixo' });
  for (let tick = low; tick <= high; tick += step) {
    axis.append(
      svg('line', { x1: left, x2: width - right, y1: y(tick), y2: y(tick), class: tick === 0 ? 'zero' : 'grade' }),
      svg('text', { x: left - 8, y: y(tick), 'text-anchor': 'end', 'dominant-baseline': 'middle' }, formatMoneyBRL(tick)));
  }
  // Month labels thinned out to what fits, always keeping the last month.
  const every = Math.max(1, Math.ceil(meses.length / Math.floor(plotWidth / 70)));
  meses.forEach((m, i) => {
    if ((meses.length - 1 - i) % every !== 0) return;
    axis.append(svg('text', { x: x(i), y: height - bottom + 18, 'text-anchor': 'middle' }, formatMonth(m.month)));
  });
  chart.append(axis);

  for (const s of SERIES) {
    const points = meses.map((m, i) => `${x(i).toFixed(1)},${y(value(m, s.key)).toFixed(1)}`);
    const group = svg('g', { class: `serie serie-${s.key}`, 'data-serie': s.key },
      svg('polyline', { points: points.join(' '), fill: 'none' }));
    meses.forEach((m, i) => {
      const text = m.vazio
        ? `${formatMonth(m.month)}: sem lançamentos`
        : `${formatMonth(m.month)} · ${s.label}: ${formatMoneyBRL(m[s.key])}`;
      group.append(svg('circle', {
        cx: x(i).toFixed(1), cy: y(value(m, s.key)).toFixed(1), r: 4, class: m.vazio ? 'ponto vazio' : 'ponto', 'data-mes': m.month,
      }, svg('title', {}, text)));
    });
    chart.append(group);
  }
  return el('div', { class: 'grafico-caixa' }, chart);
}

function monthSituation(m) {
  if (m.vazio) return 'Sem lançamentos';
  return m.fechada ? 'Fechada' : 'Aberta';
}

function evolutionTable(meses) {
  const figures = meses.filter((m) => !m.vazio);
  const cell = (key) => (m) => (m.vazio ? '—' : amount(m[key]));
  const columns = [
    { label: 'Mês', value: (m) => formatMonth(m.month) },
    { label: 'Situação', value: monthSituation },
    { label: 'Pessoas', class: MONEY, value: (m) => (m.vazio ? '—' : String(m.pessoas)) },
    ...SERIES.map((s) => ({ label: s.label, class: MONEY, value: cell(s.key) })),
  ];
  return withId(table(columns, meses, {
    caption: 'Valores de cada mês do gráfico',
    footer: ['Total do período', plural(figures.length, 'mês com valores', 'meses com valores'), '',
      ...SERIES.map((s) => amount(sumOf(figures, (m) => m[s.key])))],
  }), 'evolucao-tabela');
}

function sectorEvolutionTable(meses) {
  const sectors = [];
  for (const m of meses) for (const name of Object.keys(m.setores ?? {})) if (!sectors.includes(name)) sectors.push(name);
  const columns = [
    { label: 'Setor', value: (name) => name },
    ...meses.map((m) => ({
      label: formatMonth(m.month), class: MONEY, value: (name) => (m.vazio ? '—' : amount(m.setores[name] ?? 0)),
    })),
  ];
  return withId(table(columns, sectors, {
    caption: 'Líquido de cada setor por mês (créditos menos débitos das pessoas do setor)',
    empty: 'Nenhum mês com valores no período.',
    footer: sectors.length ? ['Líquido do mês', ...meses.map((m) => (m.vazio ? '—' : amount(m.net)))] : null,
  }), 'evolucao-setores');
}

// ---- Pre-closing checklist ----

// Where each check is put right: the screens of the menu, and what the screen is opened on (the
// month's grid with the keyboard in the first person's salary).
const FIXES = {
  sem_salario: [['mes', 'Lançar no Mês', (item) => ({ funcionario: item.funcionarios[0], rubrica: 'salary' })],
    ['importar', 'Importar a folha']],
  sem_setor: [['funcionarios', 'Abrir Funcionários']],
  ferias_pendentes: [['ferias', 'Abrir Férias']],
  rescisoes_pendentes: [['rescisoes', 'Abrir Rescisões']],
  retidos: [['vales', 'Abrir Vales']],
  negativos: [['mes', 'Abrir o Mês']],
  freelancers_sem_dias: [['freelancers', 'Abrir Freelancers']],
};

const GRAVITY = {
  alta: ['Alta', 'inativo'],
  media: ['Média', 'alerta'],
  info: ['Informativa', ''],
};

// The buttons that lead to where a check of the list is put right (the closing dialog shows them too).
export function checklistButtons(ctx, item) {
  return goButtons(ctx, FIXES[item.id] ?? [], item);
}

function goButtons(ctx, targets, item) {
  return targets.map(([screen, label, params]) => el('button', {
    type: 'button', class: 'link', dataset: { tela: screen },
    onclick: () => ctx.go(screen, item?.funcionarios?.length ? params?.(item) : undefined),
  }, label));
}

async function drawChecklist(holder, line, ctx, people) {
  await show(holder, line, 'pendencias', async () => [await api.get('gestao/painel', { month: ctx.month })], (panel) => {
    const checklist = panel.pendencias;
    const names = (item) => {
      const shown = item.funcionarios.map((id) => nameOf(people, id)).join(', ');
      const more = item.quantidade - item.funcionarios.length;
      return more > 0 ? `${shown} e mais ${more}` : shown;
    };
    const columns = [
      { label: 'Verificação', value: (i) => i.label },
      { label: 'Gravidade', value: (i) => tagOf(GRAVITY, i.gravidade) },
      { label: 'Casos', class: MONEY, value: (i) => String(i.quantidade) },
      { label: 'Pessoas', value: (i) => (i.quantidade ? names(i) : el('span', { class: 'ok' }, 'Nada encontrado')) },
      { label: 'O que fazer', value: (i) => el('div', { class: 'dica-acao' }, el('span', {}, i.dica), ...checklistButtons(ctx, i)) },
    ];
    const node = withId(table(columns, checklist.itens, {
      caption: `Antes de fechar ${formatMonth(ctx.month)}`,
      footer: ['Total (sem as informativas)', '', String(checklist.total), '', ''],
    }), 'gestao-pendencias');
    checklist.itens.forEach((item, i) => {
      const row = node.tBodies[0].rows[i];
      row.dataset.item = item.id;
      if (item.quantidade === 0) row.classList.add('resolvido');
    });
    const summary = el('p', { class: checklist.alta ? 'aviso-caixa' : 'resumo-mes', id: 'pendencias-resumo' },
      checklist.alta
        ? `${plural(checklist.alta, 'pendência importante', 'pendências importantes')} (gravidade alta) antes de fechar.`
        : 'Nenhuma pendência de gravidade alta.');
    return [summary, scroller(node)];
  });
}

// ---- Comparison with the previous month ----

async function drawComparison(holder, line, ctx, people) {
  await show(holder, line, 'comparativo', async () => [await api.get('gestao/painel', { month: ctx.month })], (panel) => {
    const c = panel.comparativo;
    const before = formatMonth(c.anterior);
    const now = formatMonth(c.atual);
    const totalRows = [
      ['credits', 'Créditos'], ['debits', 'Débitos'], ['net', 'Líquido'], ['efetivo', 'Efetivo a pagar'],
    ].map(([key, label]) => ({ key, label, ...c.totais[key], money: true }));
    totalRows.push({
      key: 'pessoas', label: 'Pessoas com valores', anterior: c.pessoas_qtd.anterior, atual: c.pessoas_qtd.atual,
      diferenca: c.pessoas_qtd.atual - c.pessoas_qtd.anterior, money: false,
    });
    const figure = (row, key) => (row.money ? amount(row[key]) : String(row[key]));
    const totals = withId(table([
      { label: 'Total', value: (r) => r.label },
      { label: before, class: MONEY, value: (r) => figure(r, 'anterior') },
      { label: now, class: MONEY, value: (r) => figure(r, 'atual') },
      { label: 'Diferença', class: MONEY, value: (r) => figure(r, 'diferenca') },
    ], totalRows, { caption: `Totais de ${before} e ${now}` }), 'comparativo-totais');

    const rubrics = withId(table([
      { label: 'Rubrica', value: (r) => r.label },
      { label: 'Tipo', value: (r) => RUBRIC_KINDS[r.kind] ?? '—' },
      { label: before, class: MONEY, value: (r) => amount(r.anterior) },
      { label: now, class: MONEY, value: (r) => amount(r.atual) },
      { label: 'Diferença', class: MONEY, value: (r) => amount(r.diferenca) },
      { label: 'Variação', class: MONEY, value: (r) => formatPercent(r.pct) },
    ], c.rubricas, {
      caption: 'Rubricas com valor em um dos dois meses, da maior diferença para a menor',
      empty: 'Nenhuma rubrica com valor nos dois meses.',
    }), 'comparativo-rubricas');

    const changes = c.pessoas;
    const persons = withId(table([
      { label: 'Pessoa', value: (p) => nameOf(people, p.employee_id) },
      { label: before, class: MONEY, value: (p) => amount(p.anterior) },
      { label: now, class: MONEY, value: (p) => amount(p.atual) },
      { label: 'Diferença', class: MONEY, value: (p) => amount(p.diferenca) },
      { label: 'Observação', value: (p) => (p.novo ? 'Sem valores no mês anterior' : p.saiu ? 'Sem valores neste mês' : '') },
    ], changes, {
      caption: 'Pessoas cujo líquido mudou ao menos R$ 100,00 e 20% (as 30 maiores diferenças)',
      empty: 'Nenhuma mudança grande de líquido.',
      footer: changes.length ? [plural(changes.length, 'pessoa', 'pessoas'), amount(sumOf(changes, (p) => p.anterior)),
        amount(sumOf(changes, (p) => p.atual)), amount(sumOf(changes, (p) => p.diferenca)), ''] : null,
    }), 'comparativo-pessoas');

    return [
      part(`${before} comparado com ${now}`, scroller(totals)),
      part('Rubricas', scroller(rubrics)),
      part('Pessoas', scroller(persons)),
    ];
  });
}

// ---- Vacation acquisition periods ----

const OWED = new Set(['vencido', 'vencendo', 'a_gozar']);

// Days still owed in the periods already acquired, and the nearest deadline among them.
function owed(item) {
  const due = item.periodos.filter((p) => OWED.has(p.situacao));
  return { days: sumOf(due, (p) => p.saldo), next: due[0] ?? null };
}

async function drawPeriods(holder, line, ctx, people) {
  await show(holder, line, 'periodos', async () => [await api.get('gestao/periodos', { month: ctx.month })], (reply) => {
    const items = reply.items;
    const counts = VACATION_SITUATIONS
      .map((situation) => ({ situation, count: items.filter((i) => i.situacao === situation).length }))
      .filter((c) => c.count > 0);
    const summary = withId(table([
      { label: 'Situação', value: (c) => situationTag(c.situation) },
      { label: 'Pessoas', class: MONEY, value: (c) => String(c.count) },
    ], counts, { empty: 'Nenhum funcionário CLT em vigor.', footer: ['Total', String(items.length)] }), 'periodos-situacoes');

    // What each person still owes, worked out once for the three columns that show it.
    const due = new Map(items.map((i) => [i, owed(i)]));
    const columns = [
      { label: 'Pessoa', value: (i) => nameOf(people, i.employee_id) },
      { label: 'Início do contrato', value: (i) => formatDate(people.get(i.employee_id)?.hired_on) },
      { label: 'Situação', value: (i) => situationTag(i.situacao) },
      { label: 'Dias devidos', class: MONEY, value: (i) => String(due.get(i).days) },
      { label: 'Próximo prazo', value: (i) => formatDate(due.get(i).next?.concessivo_fim) },
      { label: 'Dias até o prazo', class: MONEY, value: (i) => (due.get(i).next ? String(due.get(i).next.dias_para_vencer) : '') },
      { label: 'Quitadas até', value: (i) => formatDate(i.quitado_ate) },
      { label: 'Períodos', value: (i) => (i.periodos.length
        ? el('button', { type: 'button', class: 'link', 'aria-expanded': 'false', dataset: { periodos: String(i.employee_id) } },
          `Ver ${plural(i.periodos.length, 'período', 'períodos')}`)
        : '') },
    ];
    const list = longTable(columns, items, {
      id: 'periodos-lista',
      label: 'Férias de cada funcionário CLT em vigor, com a situação de hoje',
      widths: 'minmax(10rem, 2.2fr) 7.5rem minmax(9rem, 1.2fr) 6rem 7.5rem 7rem 7.5rem 8.5rem',
      empty: 'Nenhum funcionário CLT em vigor.',
      footer: ['Total', '', '', String(sumOf(items, (i) => due.get(i).days)), '', '', '', ''],
    });
    // The periods of one person open under the person's row, drawn when first asked for.
    const byId = new Map(items.map((i) => [String(i.employee_id), i]));
    list.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-periodos]');
      if (button) togglePeriods(button, byId.get(button.dataset.periodos));
    });
    return [part('Situação das férias', scroller(summary)), part('Por funcionário', list)];
  });
}

function togglePeriods(button, item) {
  const row = button.closest('[role="row"]');
  const open = button.getAttribute('aria-expanded') === 'true';
  button.setAttribute('aria-expanded', String(!open));
  if (open) {
    row.nextElementSibling?.remove();
    return;
  }
  const periods = periodsTable(item.periodos);
  periods.classList.add('periodos');
  row.after(el('div', { role: 'row', class: 'linha inteira detalhe' }, el('div', { role: 'cell', class: 'celula' }, periods)));
}

// ---- Calendar of the month ----

const EVENT_KINDS = {
  ferias: 'Início de férias',
  retorno: 'Retorno de férias',
  aviso: 'Fim do aviso prévio',
  desligamento: 'Desligamento',
  casa: 'Aniversário de empresa',
  ferias_limite: 'Prazo para conceder férias',
  parcela: 'Última parcela de vale',
  fechamento: 'Fechamento do mês',
};

async function drawCalendar(holder, line, ctx) {
  await show(holder, line, 'calendario', async () => [await api.get('gestao/calendario', { month: ctx.month })],
    (calendar) => [part(`Calendário de ${monthName(calendar.month)}`, scroller(monthGrid(calendar))),
      part('Eventos por tipo', scroller(eventCounts(calendar.eventos)))]);
}

function monthGrid(calendar) {
  const byDay = new Map();
  for (const event of calendar.eventos) {
    const day = event.data.slice(0, 10);
    if (!byDay.has(day)) byDay.set(day, []);
    byDay.get(day).push(event);
  }
  const caption = `${plural(calendar.eventos.length, 'evento', 'eventos')} no mês`;
  const table = { caption, id: 'gestao-calendario', className: 'calendario eventos-mes' };
  return monthCalendar(calendar.month, table, (td, iso, day) => {
    const events = byDay.get(iso) ?? [];
    if (events.length) td.className = 'com-eventos';
    td.dataset.dia = String(day);
    append(td, [el('span', { class: 'dia' }, String(day)), dayEvents(events)]);
  });
}

// Up to a few events of a kind are listed in the day; more (the last installments of a large
// staff all fall on the last day) fold into a count that opens to the names.
const LISTED_PER_KIND = 3;

function dayEvents(events) {
  if (!events.length) return null;
  const item = (e) => el('li', { class: `evento evento-${e.tipo}`, title: EVENT_KINDS[e.tipo] ?? e.tipo }, e.texto);
  const kinds = [];
  for (const e of events) {
    const group = kinds.find((k) => k.tipo === e.tipo);
    if (group) group.events.push(e);
    else kinds.push({ tipo: e.tipo, events: [e] });
  }
  return el('ul', {}, kinds.flatMap((k) => (k.events.length <= LISTED_PER_KIND ? k.events.map(item)
    : el('li', { class: `evento evento-${k.tipo}` }, el('details', {},
      el('summary', {}, `${k.events.length} × ${EVENT_KINDS[k.tipo] ?? k.tipo}`), el('ul', {}, k.events.map(item)))))));
}

function eventCounts(events) {
  const rows = Object.entries(EVENT_KINDS)
    .map(([kind, label]) => ({ kind, label, count: events.filter((e) => e.tipo === kind).length }))
    .filter((r) => r.count > 0);
  return withId(table([
    { label: 'Evento', value: (r) => el('span', {}, el('span', { class: `amostra evento-${r.kind}` }), r.label) },
    { label: 'Quantidade', class: MONEY, value: (r) => String(r.count) },
  ], rows, { footer: ['Total', String(events.length)] }), 'calendario-tipos');
}

// ---- Reminders ----

// Where each reminder leads: the screens of the menu. The backup reminder is the only one that
// names the settings, and it points at the backups.
const REMINDER_SCREENS = {
  ferias: ['ferias', 'Abrir Férias'],
  employees: ['funcionarios', 'Abrir Funcionários'],
  rescisoes: ['rescisoes', 'Abrir Rescisões'],
  monthsheet: ['mes', 'Abrir o Mês'],
  settings: ['backups', 'Abrir Backups'],
};
const PRIORITIES = { alta: ['Alta', 'inativo'], media: ['Média', 'alerta'], info: ['Informação', ''] };

async function drawReminders(holder, line, ctx) {
  await show(holder, line, 'lembretes', async () => [await api.get('gestao/lembretes', { month: ctx.month })], (reply) => {
    const items = reply.items;
    const count = (p) => items.filter((i) => i.prioridade === p).length;
    const columns = [
      { label: 'Prioridade', value: (r) => tagOf(PRIORITIES, r.prioridade) },
      { label: 'Lembrete', value: (r) => r.texto },
      { label: 'Onde resolver', value: (r) => goButtons(ctx, REMINDER_SCREENS[r.acao] ? [REMINDER_SCREENS[r.acao]] : []) },
    ];
    return part('Lembretes de hoje', longTable(columns, items, {
      id: 'gestao-lembretes',
      label: 'Do mais urgente ao informativo',
      widths: '7rem minmax(16rem, 1fr) 10rem',
      empty: 'Nada a lembrar.',
      footer: ['Total', `${plural(items.length, 'lembrete', 'lembretes')}: ${count('alta')} de prioridade alta, `
        + `${count('media')} média, ${count('info')} de informação`, ''],
    }));
  });
}
