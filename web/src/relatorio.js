// The month report by sector and rubric.
import { MONEY, nameOf, part, peopleOf, scroller, show, withId } from './leituras.js';
import {
  amount, api, el, indicator, indicators, messageLine, pendingTag, RUBRIC_KINDS, sumOf, table, tag,
} from './servidos/app.js';
import { formatDate, formatTimestamp, monthName, plural } from './servidos/inputs.js';

// ---- Month report -------------------------------------------------------------------------------

export async function drawReport(container, ctx) {
  const line = messageLine();
  const holder = el('div', { class: 'relatorio' });
  container.append(line, holder);
  const refresh = () => show(holder, line, 'relatorio',
    () => Promise.all([api.get('report', { month: ctx.month }), ctx.state()]),
    (report, state) => reportView(report, peopleOf(state)));
  ctx.onState(refresh);
  await refresh();
}

function reportView(report, people) {
  const general = report.general;
  return [
    closedNotice(report),
    part('Totais por setor', scroller(sectorTable(report))),
    part('Rubricas por setor', scroller(rubricTable(report))),
    part('Indicadores do mês', reportFigures(report)),
    part('Férias pagas na competência', scroller(vacationTable(report, people))),
    part('Rescisões da competência', scroller(terminationTable(report, people))),
    part('Saldos negativos', el('p', { class: 'dica' },
      'Quem tem mais débitos que créditos não recebe no mês; ao fechar, o saldo vira débito na competência seguinte.'),
    scroller(negativeTable(report, people, general))),
  ];
}

function closedNotice(report) {
  const title = `Relatório de ${monthName(report.month)}`;
  if (!report.closed) return el('p', { class: 'resumo-mes' }, `${title}: competência aberta, valores calculados agora.`);
  return el('p', { class: 'aviso-caixa', id: 'relatorio-fechado' },
    `${title}: competência fechada em ${formatTimestamp(report.closed_at)}. `
    + 'O relatório mostra os valores guardados no fechamento.');
}

function sectorTable(report) {
  const columns = [
    { label: 'Setor', value: (b) => b.label },
    { label: 'Pessoas', class: MONEY, value: (b) => String(b.people) },
    { label: 'Dias de freelancer', class: MONEY, value: (b) => String(b.days) },
    { label: 'Créditos', class: MONEY, value: (b) => amount(b.credits) },
    { label: 'CLT', class: MONEY, value: (b) => amount(b.clt) },
    { label: 'Freelancers', class: MONEY, value: (b) => amount(b.freelancer) },
    { label: 'Débitos', class: MONEY, value: (b) => amount(b.debits) },
    { label: 'Líquido', class: MONEY, value: (b) => amount(b.net) },
    { label: 'Rescisões', class: MONEY, value: (b) => String(b.rescisoes ?? 0) },
    { label: 'FGTS', class: MONEY, value: (b) => amount(b.fgts ?? 0) },
  ];
  // The general block is the sum of the sectors: it closes the table.
  const footer = columns.map((c) => c.value(report.general));
  return withId(table(columns, report.sectors, {
    caption: 'Cada setor e, na última linha, o consolidado geral',
    footer,
    empty: 'Nenhum valor lançado na competência.',
  }), 'relatorio-setores');
}

// The report's rubric columns: the catalogue's, hidden ones left out when no block has a value
// under them, and any rubric with values that the catalogue no longer lists, by its id.
function reportRubrics(report) {
  const catalogue = new Map(report.rubrics.map((r) => [r.id, r]));
  return Object.keys(report.general.rubrics)
    .map((id) => catalogue.get(id) ?? { id, label: id, kind: null })
    .filter((r) => !r.oculta || report.sectors.some((b) => b.rubrics[r.id]) || report.general.rubrics[r.id]);
}

function rubricTable(report) {
  // The general block first: with many sectors the table scrolls sideways, and the whole
  // company's column stays in view.
  const blocks = [report.general, ...report.sectors];
  const columns = [
    { label: 'Rubrica', value: (r) => r.label },
    { label: 'Tipo', value: (r) => tag(RUBRIC_KINDS[r.kind] ?? '—', r.kind === 'credit' ? 'ativo' : 'inativo') },
    ...blocks.map((b) => ({ label: b.label, class: MONEY, value: (r) => amount(b.rubrics[r.id] ?? 0) })),
  ];
  return withId(table(columns, reportRubrics(report), {
    caption: 'Soma de cada rubrica no consolidado geral e em cada setor',
    footer: ['Líquido', '', ...blocks.map((b) => amount(b.net))],
  }), 'relatorio-rubricas');
}

function reportFigures(report) {
  const g = report.general;
  const figure = (key, label, value, hint) => indicator(label, value, { key, hint, amount: true });
  return indicators([
    figure('net', 'Líquido do mês', amount(g.net)),
    figure('saldo_negativo', 'Saldos negativos', amount(g.saldo_negativo), plural(report.negative_count, 'pessoa', 'pessoas')),
    figure('efetivo', 'Efetivo a pagar', amount(g.efetivo), 'Líquido mais os saldos negativos'),
    figure('ferias', 'Férias pagas', String(g.ferias), `${report.ferias_pendentes} sem valores`),
    figure('ferias_bruto', 'Férias: bruto', amount(g.ferias_bruto)),
    figure('ferias_desc', 'Férias: descontos', amount(g.ferias_desc)),
    figure('rescisoes', 'Rescisões', String(g.rescisoes), `${report.rescisoes_pendentes} sem valores`),
    figure('verbas', 'Verbas rescisórias', amount(g.verbas)),
    figure('fgts', 'FGTS das rescisões', amount(g.fgts)),
    figure('held_count', 'Itens retidos', String(report.held_count), 'Programações fora do total do mês'),
    figure('unassigned', 'Pessoas sem setor', String(report.unassigned)),
  ], 'relatorio-indicadores');
}

function vacationTable(report, people) {
  const rows = report.ferias;
  const columns = [
    { label: 'Pessoa', value: (f) => nameOf(people, f.employee_id) },
    { label: 'Início', value: (f) => formatDate(f.inicio) },
    { label: 'Fim', value: (f) => formatDate(f.fim) },
    { label: 'Dias', class: MONEY, value: (f) => String(f.dias ?? '') },
    { label: 'Bruto', class: MONEY, value: (f) => amount(f.bruto_cents) },
    { label: 'Descontos', class: MONEY, value: (f) => amount(f.desc_cents) },
    { label: 'Líquido', class: MONEY, value: (f) => amount(f.liquido_cents) },
    { label: 'Valores', value: (f) => pendingTag(f.pendente) },
  ];
  const g = report.general;
  return withId(table(columns, rows, {
    empty: 'Nenhum pagamento de férias nesta competência.',
    footer: rows.length ? [`Total (${g.ferias})`, '', '', String(sumOf(rows, (f) => f.dias)),
      amount(g.ferias_bruto), amount(g.ferias_desc), amount(sumOf(rows, (f) => f.liquido_cents)),
      `${report.ferias_pendentes} pendente(s)`] : null,
  }), 'relatorio-ferias');
}

function terminationTable(report, people) {
  const rows = report.rescisoes;
  const columns = [
    { label: 'Pessoa', value: (r) => nameOf(people, r.employee_id) },
    { label: 'Tipo', value: (r) => r.tipo_label || r.tipo },
    { label: 'Data', value: (r) => formatDate(r.data) },
    { label: 'Fim do aviso', value: (r) => formatDate(r.aviso_fim) },
    { label: 'Verbas', class: MONEY, value: (r) => amount(r.verbas_cents) },
    { label: 'FGTS', class: MONEY, value: (r) => amount(r.fgts_cents) },
    { label: 'Valores', value: (r) => pendingTag(r.pendente) },
  ];
  const g = report.general;
  return withId(table(columns, rows, {
    empty: 'Nenhuma rescisão nesta competência.',
    footer: rows.length ? [`Total (${g.rescisoes})`, '', '', '', amount(g.verbas), amount(g.fgts),
      `${report.rescisoes_pendentes} pendente(s)`] : null,
  }), 'relatorio-rescisoes');
}

function negativeTable(report, people, general) {
  const columns = [
    { label: 'Pessoa', value: (n) => nameOf(people, n.employee_id) },
    { label: 'Setor', value: (n) => people.get(n.employee_id)?.sector || 'Não informado' },
    { label: 'Saldo negativo', class: MONEY, value: (n) => amount(n.cents) },
  ];
  return withId(table(columns, report.negativos, {
    empty: 'Ninguém com saldo negativo.',
    footer: report.negativos.length ? [plural(report.negative_count, 'pessoa', 'pessoas'), '', amount(general.saldo_negativo)] : null,
  }), 'relatorio-negativos');
}
