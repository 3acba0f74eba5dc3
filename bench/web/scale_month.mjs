// What a month must look like on screen, worked out from the API's month state apart from the
// page: the people of the month with their nets, the columns and the month's net; what the nets
// become after values are typed; and the same cells as a static HTML table (the floor the page's
// drawing is compared with).
import { brl } from '../../tests/web/support.mjs';

// A person has a row in the month when they work in it, hold a value in it or leave in it.
const IN_MONTH = new Set(['active', 'notice', 'inss', 'vacation']);

export function monthView(state) {
  const kinds = new Map(state.rubrics.map((r) => [r.id, r.kind]));
  const sign = (rubric) => (kinds.get(rubric) === 'credit' ? 1 : -1);
  const totals = new Map();
  const net = new Map();
  const sums = new Map();
  let total = 0;
  for (const entry of state.entries) {
    if (!totals.has(entry.employee_id)) totals.set(entry.employee_id, new Map());
    totals.get(entry.employee_id).set(entry.rubric, entry.cents);
    net.set(entry.employee_id, (net.get(entry.employee_id) ?? 0) + sign(entry.rubric) * entry.cents);
    sums.set(entry.rubric, (sums.get(entry.rubric) ?? 0) + entry.cents);
    total += sign(entry.rubric) * entry.cents;
  }
  const typed = new Map(state.manual_entries.map((e) => [`${e.employee_id}|${e.rubric}`, e.cents]));
  const people = state.employees.filter((e) => IN_MONTH.has(e.status) || totals.has(e.id)
    || String(e.terminated_on ?? '').startsWith(state.month));
  const used = new Set(state.entries.map((e) => e.rubric));
  const shown = state.rubrics.filter((r) => r.oculta !== true || used.has(r.id));
  const columns = [...shown.filter((r) => r.kind === 'credit'), ...shown.filter((r) => r.kind !== 'credit')];
  const netText = (id) => (net.has(id) ? brl(net.get(id)) : '');
  return {
    month: state.month,
    people,
    columns,
    totals,
    sums,
    net,
    total,
    sign,
    typed,
    // What the page is told to expect: the net of every row (empty for a person without values),
    // the number of rows, the month's net.
    expected: {
      nets: Object.fromEntries(people.map((e) => [e.id, netText(e.id)])),
      count: people.length,
      total: brl(total),
      zero: brl(0),
    },
    // The people with a value in the month: one receipt each.
    receipts: state.employees.filter((e) => totals.has(e.id)).length,
  };
}

// The nets and the month's net once `values` ([employee id, cents]) are typed under `rubric`: a
// typed value replaces the person's entry under that rubric (typed or imported), the rest stays.
export function afterTyping(view, rubric, values) {
  const nets = {};
  let total = view.total;
  for (const [id, cents] of values) {
    const change = view.sign(rubric) * (cents - (view.typed.get(`${id}|${rubric}`) ?? 0));
    nets[id] = brl((view.net.get(id) ?? 0) + change);
    total += change;
  }
  return { nets, total: brl(total) };
}

const escape = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

// The month's cells as a plain table with the page's stylesheet and no script (the status as the
// API names it, a word as long as the page's): the row marks are the grid's, so the same probe
// sees its rows.
export function staticTable(view) {
  const cell = (tag, text, attributes = '') => `<${tag}${attributes}>${escape(text)}</${tag}>`;
  const head = `<tr><th>Pessoa</th><th>Situação</th><th>Líquido</th>${view.columns.map((c) => cell('th', c.label)).join('')}</tr>`;
  const rows = view.people.map((e) => {
    const values = view.totals.get(e.id);
    return `<tr data-funcionario="${e.id}"><th>${escape(e.full_name)} <small>${escape(e.reg)}</small></th>`
      + cell('td', e.status)
      + cell('td', view.expected.nets[e.id], ' class="grade-liquido"')
      + view.columns.map((c) => cell('td', values?.has(c.id) ? brl(values.get(c.id)) : '', ` data-rubrica="${c.id}"`)).join('')
      + '</tr>';
  });
  const foot = `<tr><th>Totais do mês</th><td></td>${cell('td', view.expected.total, ' id="grade-total"')}`
    + `${view.columns.map((c) => cell('td', brl(view.sums.get(c.id) ?? 0))).join('')}</tr>`;
  return '<!DOCTYPE html><html lang="pt-BR"><head><meta charset="utf-8"><title>Tabela estática</title>'
    + '<link rel="stylesheet" href="assets/app.css"></head><body>'
    + `<table><thead>${head}</thead><tbody>${rows.join('\n')}</tbody><tfoot>${foot}</tfoot></table></body></html>`;
}
