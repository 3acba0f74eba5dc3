// What several screens show alike: the statuses' words, a plan's name and situation, the vacation
// base's form and the acquisition periods' table. Bundled once, into app.js.
import { api } from './app/api.js';
import { actAndReload, confirmDialog, el, messageLine, say, sumOf, table, tag, tagOf } from './app/dom.js';
import { formatDate, formatMoney, formatMonth } from './servidos/inputs.js';

// ---- Words the screens share --------------------------------------------------------------------

export const CONTRACTS = { CLT: 'CLT', FREELANCER: 'Freelancer' };

export const RUBRIC_KINDS = { credit: 'Crédito', debit: 'Débito' };

// Whether the amounts of a vacation or a termination were typed yet.
export function pendingTag(pending) {
  return pending ? tag('Valores pendentes', 'alerta') : tag('Valores lançados', 'ativo');
}


const STATE_LABELS = { posted: 'Lançado', held: 'Retido', released: 'Liberado', cancelled: 'Cancelado' };
export const PLAN_KINDS = { installment: 'Vale parcelado', recurring: 'Valor recorrente' };
export const MOVEMENT_LABELS = { antecipada: 'Antecipada', prorrogada: 'Prorrogada' };
export const OPERATIONS = [
  { tipo: 'antecipar', label: 'Antecipar', title: 'Antecipação de parcela' },
  { tipo: 'prorrogar', label: 'Prorrogar', title: 'Prorrogação de parcela' },
  { tipo: 'dividir', label: 'Dividir', title: 'Divisão de parcela' },
];

// The advance's number as the server writes it: V- and the plan id, six digits at least. A
// recurring value is numbered the same way after R-, so the two read alike side by side.
export function advanceNumber(id) {
  return `V-${String(id).padStart(6, '0')}`;
}

export function recurringNumber(id) {
  return `R-${String(id).padStart(6, '0')}`;
}

// How a plan is named wherever it is listed (here and on each person's sheet).
export function planNumber(plan) {
  return plan.kind === 'installment' ? advanceNumber(plan.id) : recurringNumber(plan.id);
}

// `future`: the item's month is after the working month, where nothing was paid yet.
export function stateText(item, future = false) {
  if (!item) return '—';
  const label = future && item.state === 'posted' ? 'Previsto' : STATE_LABELS[item.state] ?? item.state;
  // "Liberado manualmente" says it all; "Retido: Afastado INSS" needs both.
  if (!item.reason) return label;
  return item.reason.toLowerCase().startsWith(label.toLowerCase()) ? item.reason : `${label}: ${item.reason}`;
}

export function planSituation(plan, month) {
  if (plan.cancelled_from) return `Encerrada a partir de ${formatMonth(plan.cancelled_from)}`;
  if (plan.end_month && plan.end_month < month) return 'Concluída';
  if (plan.start_month > month) return 'A começar';
  return 'Em andamento';
}

export function planPeriod(plan) {
  const start = formatMonth(plan.start_month);
  return plan.end_month ? `${start} a ${formatMonth(plan.end_month)}` : `${start} em diante, sem data final`;
}

export function planAmount(plan) {
  if (plan.kind === 'installment') return `${formatMoney(plan.total_cents)} em ${plan.installments}x`;
  return `${formatMoney(plan.amount_cents)} por mês`;
}

export const BASES = {
  30: '30 dias comerciais',
  mes: 'Dias reais do mês',
};
// ---- The vacation base ---------------------------------------------------------------------------

// Also on the settings screen: the one place the base is changed from, wherever it is shown.
export function baseSection() {
  const inForce = el('p', { class: 'base-vigente' });
  const radios = Object.entries(BASES).map(([value, label]) => {
    const radio = el('input', { type: 'radio', name: 'ferias-base', id: `ferias-base-${value}`, value });
    return { radio, node: el('div', { class: 'campo marcar' }, radio, el('label', { htmlFor: radio.id }, label)) };
  });
  const save = el('button', { type: 'submit' }, 'Salvar base');
  const line = messageLine();
  const form = el('form', { class: 'bloco', 'aria-labelledby': 'ferias-base' },
    el('h2', { id: 'ferias-base' }, 'Base de cálculo das férias'),
    el('p', { class: 'dica' }, 'Decide como os dias trabalhados de cada mês tocado pelas férias são contados '
      + 'e, com eles, os créditos proporcionais.'),
    inForce,
    el('fieldset', { class: 'opcoes' }, el('legend', {}, 'Proporcional por'), radios.map((r) => r.node)),
    el('div', { class: 'acoes' }, save, line));
  let current = '';

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const chosen = radios.find((r) => r.radio.checked)?.radio.value;
    if (chosen === current) {
      say(line, `A base em vigor já é ${BASES[current]}.`, 'ok');
      return;
    }
    const sure = await confirmDialog('Mudar a base de cálculo das férias?', [
      `Os ajustes das férias passam a ser proporcionais por ${BASES[chosen].toLowerCase()} em todas as competências abertas.`,
      'Competências fechadas guardam o cálculo do fechamento.',
    ], 'Mudar a base');
    if (!sure) return;
    await actAndReload(save, line, () => api.post('ferias/base', { base: chosen }), `Base em vigor: ${BASES[chosen]}.`);
  });

  return {
    node: form,
    // The base in force is the stored one (`live`); a closed working month keeps the one of its
    // closing, which is told apart when it differs.
    load(live, state = live) {
      const changed = current !== live.ferias_base;
      current = live.ferias_base;
      const kept = state.closed && state.ferias_base !== current
        ? ` A competência ${formatMonth(state.month)}, fechada, guarda o cálculo por ${(BASES[state.ferias_base] ?? state.ferias_base).toLowerCase()}.`
        : '';
      inForce.textContent = `Em vigor: ${BASES[current] ?? current}.${kept}`;
      if (changed) for (const { radio } of radios) radio.checked = radio.value === current;
    },
  };
}

// ---- Acquisition periods (also on each person's sheet and in the management reports) ------------

// A period's or a person's situation, with the mark of its urgency.
const SITUATIONS = {
  vencido: ['Vencidas', 'inativo'],
  vencendo: ['Vencendo', 'alerta'],
  a_gozar: ['A gozar', ''],
  em_aquisicao: ['Em aquisição', ''],
  quitado: ['Quitadas', 'ativo'],
  sem_admissao: ['Sem data de início do contrato', 'alerta'],
};

export const VACATION_SITUATIONS = Object.keys(SITUATIONS);

export function situationTag(situation) {
  return tagOf(SITUATIONS, situation);
}

// One person's acquisition periods as the routes give them, with the days added up.
export function periodsTable(periods, caption) {
  return table([
    { label: 'Período aquisitivo', value: (p) => `${formatDate(p.aquisitivo_inicio)} a ${formatDate(p.aquisitivo_fim)}` },
    { label: 'Conceder até', value: (p) => formatDate(p.concessivo_fim) },
    { label: 'Dias gozados', class: 'valor', value: (p) => String(p.dias_gozados) },
    { label: 'Saldo (dias)', class: 'valor', value: (p) => String(p.saldo) },
    { label: 'Dias até o prazo', class: 'valor', value: (p) => String(p.dias_para_vencer) },
    { label: 'Situação', value: (p) => el('span', {}, situationTag(p.situacao), p.anterior ? ' (antes do sistema)' : '') },
  ], periods, {
    caption,
    empty: 'Nenhum período aquisitivo iniciado.',
    footer: periods.length ? ['Total', '', String(sumOf(periods, (p) => p.dias_gozados)),
      String(sumOf(periods, (p) => p.saldo)), '', ''] : null,
  });
}
