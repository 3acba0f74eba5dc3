// What the month holds, per person and rubric, as the grid and the receipts show it.
import { isInternalRubric, labelOfStatus } from '../servidos/app.js';
import { byName, formatMoney } from '../servidos/inputs.js';

// ---- What the month holds, per person and rubric ------------------------------------------------

// The people whose month it is. Archived people, people not yet hired and people gone in an
// earlier month have a row only when the month holds a value of theirs.
const IN_MONTH = new Set(['active', 'notice', 'inss', 'vacation']);

// Where a total came from, as a cell's title tells it; the grid's marks (app.css) use the same keys.
const SOURCES = {
  manual: 'Digitado',
  pdf: 'Importado do PDF da folha',
  compras: 'Importado da planilha de compras',
  scheduled: 'Item de plano ou adiantamento',
  calendar: 'Diárias do calendário',
  rescisao: 'Rescisão',
  ferias: 'Férias',
  saldo: 'Saldo negativo transportado',
  mixed: 'Origens diversas',
};

export const sourceName = (source) => SOURCES[source] ?? source;

// Totals, components and typed entries by person, from records of a month (its whole state, or
// one person's part of it), with each person's credits and debits. A rubric the catalogue no
// longer lists counts as a debit, as the month report counts it.
function peopleFigures(records, kind) {
  const people = new Map();
  const person = (id) => {
    let p = people.get(id);
    if (!p) {
      p = { totals: new Map(), parts: new Map(), manual: new Map(), credits: 0, debits: 0 };
      people.set(id, p);
    }
    return p;
  };
  for (const total of records.entries ?? []) {
    const p = person(total.employee_id);
    p.totals.set(total.rubric, total);
    if (kind(total.rubric) === 'credit') p.credits += total.cents;
    else p.debits += total.cents;
  }
  for (const part of records.components ?? []) {
    const parts = person(part.employee_id).parts;
    const list = parts.get(part.rubric);
    if (list) list.push(part);
    else parts.set(part.rubric, [part]);
  }
  for (const entry of records.manual_entries ?? []) person(entry.employee_id).manual.set(entry.rubric, entry);
  return people;
}

// The month's figures: each person's, and their sums by rubric and by kind. A person read again
// alone replaces their figures: the old ones leave the sums and the new ones enter, so a value
// saved costs its person and not the month.
export class MonthFigures {
  constructor(state) {
    const kinds = new Map();
    for (const rubric of state.rubrics ?? []) kinds.set(rubric.id, rubric.kind);
    this.kind = (id) => (kinds.get(id) === 'credit' ? 'credit' : 'debit');
    this.people = new Map();
    this.sums = new Map();
    // Rubric → how many people hold a total or a typed entry under it: a hidden rubric is a
    // column while anyone does.
    this.used = new Map();
    this.credits = 0;
    this.debits = 0;
    for (const [id, p] of peopleFigures(state, this.kind)) this.put(id, p);
  }

  // Person `id` as `records` (their part of the month state) tell it.
  putPart(id, records) {
    this.put(id, peopleFigures(records, this.kind).get(id) ?? null);
  }

  put(id, p) {
    const old = this.people.get(id);
    if (old) this.count(old, -1);
    if (p) {
      this.people.set(id, p);
      this.count(p, 1);
    } else {
      this.people.delete(id);
    }
  }

  count(p, sign) {
    for (const total of p.totals.values()) this.sums.set(total.rubric, (this.sums.get(total.rubric) ?? 0) + sign * total.cents);
    this.credits += sign * p.credits;
    this.debits += sign * p.debits;
    for (const rubric of new Set([...p.totals.keys(), ...p.manual.keys()])) {
      const held = (this.used.get(rubric) ?? 0) + sign;
      if (held) this.used.set(rubric, held);
      else this.used.delete(rubric);
    }
  }
}

export const netOf = (p) => (p ? p.credits - p.debits : 0);

// Credit rubrics, then debit rubrics, in catalogue order. Hidden rubrics and rubrics the catalogue
// lost are left out unless the month holds values under them: those still count in every net, so
// they are shown, read-only.
export function monthColumns(state, figures) {
  const columns = [];
  const seen = new Set();
  for (const rubric of state.rubrics ?? []) {
    if (seen.has(rubric.id)) continue;
    seen.add(rubric.id);
    const hidden = rubric.oculta === true;
    if (hidden && !figures.used.has(rubric.id)) continue;
    const internal = isInternalRubric(rubric.id);
    columns.push({
      id: rubric.id, label: rubric.label, hint: rubric.hint ?? '', kind: figures.kind(rubric.id), internal, hidden,
      typed: !internal && !hidden,
    });
  }
  for (const id of figures.used.keys()) {
    if (!seen.has(id)) columns.push({ id, label: id, hint: '', kind: 'debit', internal: false, hidden: true, typed: false });
  }
  return [...columns.filter((c) => c.kind === 'credit'), ...columns.filter((c) => c.kind !== 'credit')];
}

export const inMonth = (employee, month, figures) => IN_MONTH.has(employee.status) || figures.people.has(employee.id)
  || String(employee.terminated_on ?? '').startsWith(month);

// The month's people in the order Brazilians file names (Álvaro among the A's).
export function monthPeople(month, employees, figures) {
  return byName([...employees].filter((e) => inMonth(e, month, figures)));
}

export function statusText(employee) {
  const status = labelOfStatus(employee.status);
  return employee.contract === 'FREELANCER' ? `${status} · Freelancer` : status;
}

// Where one component came from and what it is: "Item de plano ou adiantamento (parcela 2/5)".
export function partText(part, rubricLabel) {
  const what = [];
  if (part.label && part.label !== rubricLabel) what.push(part.label);
  if (part.type === 'installment' && part.installment_total) what.push(`parcela ${part.installment_no}/${part.installment_total}`);
  if (part.note) what.push(part.note);
  return `${sourceName(part.source)}${what.length ? ` (${what.join(', ')})` : ''}`;
}

// A cell's total and its components, one line each.
export function totalLines(total, parts, rubricLabel) {
  if (!total && !parts?.length) return ['Sem valor'];
  if (total && parts?.length === 1) return [`${formatMoney(total.cents)} · ${partText(parts[0], rubricLabel)}`];
  return [total ? `Total ${formatMoney(total.cents)} (${sourceName(total.source)})` : 'Sem valor no mês',
    ...(parts ?? []).map((part) => `${partText(part, rubricLabel)}: ${formatMoney(part.cents)}`)];
}
