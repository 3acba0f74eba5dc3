// The month: its grid of values per person and rubric, and the receipts printed from it.
//
// Both read the month state only. The grid draws its rows once and, when the state is read again,
// changes the text of the cells whose value changed; it is drawn anew only when the people, the
// columns or the closed flag change. Typing never waits for a save: saves queue up in order and the
// month is read again once the queue is empty.
import {
  INTERNAL_RUBRICS, STATUS_LABELS, el, api, ApiError, clear, ctx, mark, messageLine, say,
} from './app.js';
import {
  byName, formatMoney, formatMoneyBRL, formatTimestamp, moneyForServer, moneyInWords, monthName, shiftMonth,
} from './inputs.js';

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

const sourceName = (source) => SOURCES[source] ?? source;

// Totals, components and typed entries of the month by person, with each person's credits and
// debits. A rubric the catalogue no longer lists counts as a debit, as the month report counts it.
function monthFigures(state) {
  const kinds = new Map();
  for (const rubric of state.rubrics ?? []) kinds.set(rubric.id, rubric.kind);
  const people = new Map();
  const person = (id) => {
    let p = people.get(id);
    if (!p) {
      p = { totals: new Map(), parts: new Map(), manual: new Map(), credits: 0, debits: 0 };
      people.set(id, p);
    }
    return p;
  };
  const used = new Set();
  const sums = new Map();
  let credits = 0;
  let debits = 0;
  for (const total of state.entries ?? []) {
    const p = person(total.employee_id);
    p.totals.set(total.rubric, total);
    used.add(total.rubric);
    sums.set(total.rubric, (sums.get(total.rubric) ?? 0) + total.cents);
    if (kinds.get(total.rubric) === 'credit') {
      p.credits += total.cents;
      credits += total.cents;
    } else {
      p.debits += total.cents;
      debits += total.cents;
    }
  }
  for (const part of state.components ?? []) {
    const parts = person(part.employee_id).parts;
    const list = parts.get(part.rubric);
    if (list) list.push(part);
    else parts.set(part.rubric, [part]);
  }
  for (const entry of state.manual_entries ?? []) {
    person(entry.employee_id).manual.set(entry.rubric, entry);
    used.add(entry.rubric);
  }
  return {
    people, used, sums, credits, debits,
    kind: (id) => (kinds.get(id) === 'credit' ? 'credit' : 'debit'),
  };
}

const netOf = (p) => (p ? p.credits - p.debits : 0);

// Credit rubrics, then debit rubrics, in catalogue order. Hidden rubrics and rubrics the catalogue
// lost are left out unless the month holds values under them: those still count in every net, so
// they are shown, read-only.
function monthColumns(state, figures) {
  const columns = [];
  const seen = new Set();
  for (const rubric of state.rubrics ?? []) {
    if (seen.has(rubric.id)) continue;
    seen.add(rubric.id);
    const hidden = rubric.oculta === true;
    if (hidden && !figures.used.has(rubric.id)) continue;
    const internal = INTERNAL_RUBRICS.has(rubric.id);
    columns.push({
      id: rubric.id, label: rubric.label, hint: rubric.hint ?? '', kind: figures.kind(rubric.id), internal, hidden,
      typed: !internal && !hidden,
    });
  }
  for (const id of figures.used) {
    if (!seen.has(id)) columns.push({ id, label: id, hint: '', kind: 'debit', internal: false, hidden: true, typed: false });
  }
  return [...columns.filter((c) => c.kind === 'credit'), ...columns.filter((c) => c.kind !== 'credit')];
}

function monthPeople(state, figures) {
  return (state.employees ?? []).filter((e) => IN_MONTH.has(e.status) || figures.people.has(e.id)
    || String(e.terminated_on ?? '').startsWith(state.month));
}

function statusText(employee) {
  const status = STATUS_LABELS[employee.status] ?? employee.status;
  return employee.contract === 'FREELANCER' ? `${status} · Freelancer` : status;
}

const cellKey = (employeeId, rubric) => `${employeeId}|${rubric}`;

// Where one component came from and what it is: "Item de plano ou adiantamento (parcela 2/5)".
function partText(part, rubricLabel) {
  const what = [];
  if (part.label && part.label !== rubricLabel) what.push(part.label);
  if (part.type === 'installment' && part.installment_total) what.push(`parcela ${part.installment_no}/${part.installment_total}`);
  if (part.note) what.push(part.note);
  return `${sourceName(part.source)}${what.length ? ` (${what.join(', ')})` : ''}`;
}

// A cell's total and its components, one line each.
function totalLines(total, parts, rubricLabel) {
  if (!total && !parts?.length) return ['Sem valor'];
  if (total && parts?.length === 1) return [`${formatMoney(total.cents)} · ${partText(parts[0], rubricLabel)}`];
  return [total ? `Total ${formatMoney(total.cents)} (${sourceName(total.source)})` : 'Sem valor no mês',
    ...(parts ?? []).map((part) => `${partText(part, rubricLabel)}: ${formatMoney(part.cents)}`)];
}

// ---- The month grid -----------------------------------------------------------------------------

export async function drawMonth(container, ctx) {
  const grid = new MonthGrid(container, ctx);
  grid.show(await ctx.state());
  ctx.onState((state) => grid.show(state));
}

// Values of a paste from a spreadsheet: lines of tab-separated cells, the last line break dropped.
function pastedBlock(text) {
  const lines = String(text ?? '').replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n');
  return lines.map((line) => line.split('\t'));
}

// What a typed text saves: empty removes (0), an amount goes as cents, anything else as typed so
// the server refuses it in its own words.
function typedCents(text) {
  const trimmed = String(text ?? '').trim();
  return trimmed === '' ? 0 : moneyForServer(trimmed);
}

// Rows made with the grid itself (more than a screen holds); the others are made after the first
// frame, ROWS_STEP at a time.
const FIRST_ROWS = 40;
const ROWS_STEP = 25;

// A long list is drawn in parts: what shows first, then the rest after the first frame, in tasks
// of about this many milliseconds so that typing and clicks get through between them.
const TASK_MS = 12;

// Makes the rest of a long list after the first frame: `make(n)` makes its items up to n, `made()`
// tells how many exist, `total` how many there are. A newer drawing by the same owner stops it, and
// so does leaving the screen: a list no longer shown is not made on, nor kept alive by the making.
function makeRestLater(owner, step, made, total, make) {
  const generation = ++owner.generation;
  const left = ctx.leaving;
  const run = () => {
    const until = performance.now() + TASK_MS;
    while (generation === owner.generation && !left.aborted && made() < total) {
      make(made() + step);
      if (performance.now() >= until) {
        setTimeout(run, 0);
        return;
      }
    }
  };
  requestAnimationFrame(() => setTimeout(run, 0));
}

// What became of a refused paste: each column goes in a request of its own, saved whole or refused
// whole, in order from the left; the first refusal stops the columns after it.
function pasteNote(columns, refused) {
  if (columns === 1) return 'Nada desta colagem foi gravado: o lote é gravado inteiro ou recusado inteiro.';
  const saved = refused === 0 ? 'nenhuma coluna foi gravada'
    : `${refused === 1 ? 'a coluna à esquerda desta foi gravada' : `as ${refused} colunas à esquerda desta foram gravadas`}`;
  return `Nada desta coluna da colagem foi gravado (cada coluna é gravada inteira ou recusada inteira); ${saved}`
    + `${refused < columns - 1 ? ' e as da direita não foram enviadas' : ''}.`;
}

class MonthGrid {
  constructor(container, ctx) {
    this.ctx = ctx;
    this.month = ctx.month;
    this.closedNote = el('p', { class: 'aviso-caixa grade-fechada', role: 'status', hidden: true });
    this.summary = el('p', { class: 'grade-resumo' });
    this.detail = el('p', { class: 'grade-detalhe', id: 'grade-detalhe' });
    this.line = messageLine();
    this.scroller = el('div', { class: 'rolagem grade-rolagem' });
    container.append(this.closedNote, this.summary, legend(), this.scroller, this.detail, this.line);

    this.editor = el('input', {
      type: 'text', class: 'valor grade-editor', inputMode: 'decimal', autocomplete: 'off', spellcheck: false,
      'aria-describedby': 'grade-detalhe',
    });
    this.editOriginal = '';
    this.editKey = '';

    this.pending = new Map(); // cell key → { cents, text, ticket, saved }
    this.refusals = new Map(); // cell key → message shown at that cell
    this.refusalRows = [];
    this.refusedCells = [];
    this.queue = Promise.resolve();
    this.outstanding = 0;
    this.changed = false;
    this.ticket = 0;
    this.active = null; // { employee, rubric } of the cell that holds the keyboard
    this.shape = '';
    this.generation = 0;

    this.scroller.addEventListener('keydown', (event) => this.onKey(event));
    this.scroller.addEventListener('mousedown', (event) => this.onPointer(event));
    this.scroller.addEventListener('mouseover', (event) => this.onHover(event));
    this.scroller.addEventListener('paste', (event) => this.onPaste(event));
    this.editor.addEventListener('blur', () => this.commit());
  }

  // A state of this month arrived: draw the grid, or only change what changed.
  show(state) {
    if (state.month !== this.month) return;
    this.state = state;
    this.figures = monthFigures(state);
    this.closed = state.closed === true;
    for (const [key, pending] of this.pending) if (pending.saved) this.pending.delete(key);
    const people = monthPeople(state, this.figures);
    const columns = monthColumns(state, this.figures);
    const shape = `${this.closed}|${columns.map((c) => `${c.id}${c.typed ? '+' : ''}`).join(',')}|${people.map((p) => p.id).join(',')}`;
    this.people = people;
    if (shape !== this.shape) {
      this.shape = shape;
      this.columns = columns;
      this.draw();
    } else {
      this.update();
    }
    this.showSummary();
  }

  showSummary() {
    const f = this.figures;
    this.summary.replaceChildren(
      el('span', {}, `${this.people.length} pessoa(s)`),
      el('span', {}, 'Créditos: ', el('strong', { class: 'valor', id: 'grade-creditos' }, formatMoney(f.credits))),
      el('span', {}, 'Débitos: ', el('strong', { class: 'valor', id: 'grade-debitos' }, formatMoney(f.debits))),
      el('span', {}, 'Líquido do mês: ', el('strong', { class: `valor ${f.credits < f.debits ? 'negativo' : ''}`, id: 'grade-liquido' },
        formatMoney(f.credits - f.debits))));
    this.closedNote.hidden = !this.closed;
    this.closedNote.textContent = this.closed
      ? `Mês fechado em ${formatTimestamp(this.state.closed_at)}: os valores são só para leitura. Para alterá-los, reabra o mês na barra de competência.`
      : '';
  }

  // ---- Drawing ----

  draw() {
    const hadFocus = this.scroller.contains(document.activeElement);
    const columns = this.columns;
    const credits = columns.filter((c) => c.kind === 'credit').length;
    const debits = columns.length - credits;
    this.editor.remove();

    // Fixed column widths (app.css): each row is its own box, so the browser lays out and paints
    // only the rows in view. The header is a CSS grid for its cells that span rows and columns.
    // The net comes right after the person, where it is read at a glance: a month has more
    // rubrics than a screen is wide, and a column pinned at the far right costs every row a
    // layer of its own.
    const at = (node, row, column, rows = 1, span = 1) => {
      node.style.gridArea = `${row} / ${column} / span ${rows} / span ${span}`;
      return node;
    };
    const header = (props, text) => el('th', { role: 'columnheader', ...props }, text);
    const heads = [
      at(header({ class: 'grade-pessoa' }, 'Pessoa'), 1, 1, 2),
      at(header({ class: 'grade-situacao' }, 'Situação'), 1, 2, 2),
      at(header({ class: 'valor grade-liquido' }, 'Líquido'), 1, 3, 2),
      credits ? at(header({ class: 'grupo credito' }, 'Créditos'), 1, 4, 1, credits) : null,
      debits ? at(header({ class: 'grupo debito' }, 'Débitos'), 1, 4 + credits, 1, debits) : null,
    ];
    const rubricHeads = columns.map((c, i) => at(header({
      class: `valor ${c.kind === 'credit' ? 'credito' : 'debito'}${c.typed ? '' : ' somente-leitura'}`,
      title: [c.hint, c.internal ? 'Calculada pelo sistema: não aceita digitação.' : '',
        c.hidden ? 'Rubrica oculta com valores neste mês: não aceita digitação.' : ''].filter(Boolean).join(' '),
      dataset: { rubrica: c.id },
    }, c.hidden && c.label !== c.id ? `${c.label} (oculta)` : c.label), 2, 4 + i));

    // Rows are many: each is a copy of one row made here, filled with the person's values.
    this.model = el('tr', { role: 'row' },
      el('th', { role: 'rowheader', class: 'grade-pessoa' }, '', ' ', el('small')),
      el('td', { role: 'gridcell', class: 'grade-situacao' }),
      el('td', { role: 'gridcell', class: 'valor grade-liquido' }),
      columns.map((column, c) => el('td', {
        role: 'gridcell',
        class: this.editable(c) ? 'valor editavel' : 'valor somente-leitura',
        dataset: { rubrica: column.id },
      }, '')));
    this.body = el('tbody', { role: 'rowgroup' });
    this.cells = [];
    this.nets = [];
    this.statuses = [];
    this.shown = [];
    this.origins = [];
    this.filled = [];
    this.netShown = [];
    this.statusShown = [];
    this.rowOf = new Map(this.people.map((e, r) => [e.id, r]));
    if (!this.people.length) {
      this.body.append(el('tr', { class: 'vazio' }, el('td', { class: 'vazio' }, 'Nenhuma pessoa neste mês.')));
    }
    this.colOf = new Map(columns.map((c, i) => [c.id, i]));
    this.footCells = columns.map((c) => el('td', { role: 'gridcell', class: 'valor', dataset: { rubrica: c.id } }));
    this.footNet = el('td', { role: 'gridcell', class: 'valor grade-liquido', id: 'grade-total' });
    const foot = el('tfoot', { role: 'rowgroup' }, el('tr', { role: 'row' },
      el('th', { role: 'rowheader', class: 'grade-pessoa' }, 'Totais do mês'), el('td', { role: 'gridcell', class: 'grade-situacao' }),
      this.footNet, this.footCells));

    this.table = el('table', {
      class: 'grade', role: 'grid', 'aria-label': `Valores de ${monthName(this.month)}`,
      'aria-readonly': this.closed ? 'true' : null,
    }, el('thead', { role: 'rowgroup' }, el('tr', { role: 'row' }, heads), el('tr', { role: 'row' }, rubricHeads)), this.body, foot);
    this.table.style.setProperty('--valores', String(columns.length));
    // The rows in view first, so the grid shows at once; the others follow once it is on screen, in
    // short tasks that leave the keyboard free between them. Whatever needs a row not yet made
    // makes it on the spot.
    this.ensureRows(FIRST_ROWS);
    this.update();
    this.scroller.replaceChildren(this.table);
    this.placeActive(hadFocus);
    makeRestLater(this, ROWS_STEP, () => this.cells.length, this.people.length, (n) => this.ensureRows(n));
  }

  // Makes the rows up to `count` (of the people of the month) and shows their values.
  ensureRows(count) {
    const end = Math.min(count, this.people.length);
    if (this.cells.length >= end) return;
    const width = this.columns.length;
    const start = this.cells.length;
    const rows = document.createDocumentFragment();
    for (let r = start; r < end; r++) {
      const employee = this.people[r];
      const tr = this.model.cloneNode(true);
      tr.dataset.funcionario = employee.id;
      const name = tr.firstElementChild;
      name.firstChild.data = employee.full_name;
      name.lastChild.textContent = employee.reg;
      let cell = name.nextElementSibling;
      this.statuses.push(cell);
      cell = cell.nextElementSibling;
      this.nets.push(cell);
      const row = [];
      for (let c = 0; c < width; c++) {
        cell = cell.nextElementSibling;
        row.push(cell);
      }
      this.cells.push(row);
      this.shown.push(new Array(width).fill(null));
      this.origins.push(new Array(width).fill(''));
      this.filled.push(new Set());
      this.netShown.push(null);
      this.statusShown.push('');
      rows.append(tr);
    }
    this.body.append(rows);
    for (let r = start; r < end; r++) this.updateRow(r);
    if (this.pending.size || this.refusals.size) {
      for (const key of this.pending.keys()) this.renderKey(key);
      this.renderRefusals();
    }
  }

  // Puts each value where it changed: cell texts and marks, nets, statuses and the footer.
  update() {
    const f = this.figures;
    for (let r = 0; r < this.cells.length; r++) this.updateRow(r);
    for (const key of this.pending.keys()) this.renderKey(key);
    this.columns.forEach((column, c) => {
      this.footCells[c].textContent = formatMoney(f.sums.get(column.id) ?? 0);
    });
    this.footNet.textContent = formatMoney(f.credits - f.debits);
    this.footNet.classList.toggle('negativo', f.credits < f.debits);
    this.refreshEditor();
    this.renderRefusals();
    const active = this.cellAt(this.active);
    if (active) this.showDetail(active.r, active.c);
  }

  // One row: only the cells that show something, or are to show something, are visited.
  updateRow(r) {
    const employee = this.people[r];
    const p = this.figures.people.get(employee.id);
    const status = `${employee.status}|${employee.contract}`;
    if (this.statusShown[r] !== status) {
      this.statusShown[r] = status;
      this.statuses[r].textContent = statusText(employee);
      this.statuses[r].className = `grade-situacao situacao-${employee.status}`;
    }
    const filled = this.filled[r];
    for (const c of filled) {
      if (!p?.totals.has(this.columns[c].id)) this.renderCell(r, c, p);
    }
    if (p) {
      const shown = this.shown[r];
      const origins = this.origins[r];
      for (const total of p.totals.values()) {
        const c = this.colOf.get(total.rubric);
        if (c !== undefined && (shown[c] !== total.cents || origins[c] !== total.source)) this.renderCell(r, c, p);
      }
    }
    const net = p ? netOf(p) : null;
    if (this.netShown[r] !== net) {
      this.netShown[r] = net;
      this.nets[r].textContent = net === null ? '' : formatMoney(net);
      this.nets[r].classList.toggle('negativo', net < 0);
    }
  }

  // A cell shows its total (or the amount being saved) and the mark of where it came from; the
  // text changes only when the amount does.
  renderCell(r, c, p = this.figures.people.get(this.people[r].id)) {
    const column = this.columns[c];
    const pending = this.pending.size ? this.pending.get(cellKey(this.people[r].id, column.id)) : undefined;
    let value = null;
    let origin = '';
    if (pending) {
      value = typeof pending.cents === 'number' ? (pending.cents || null) : pending.text;
      origin = 'salvando';
    } else {
      const total = p?.totals.get(column.id);
      if (total) {
        value = total.cents;
        origin = total.source;
      }
    }
    const td = this.cells[r][c];
    if (this.shown[r][c] !== value) {
      this.shown[r][c] = value;
      td.firstChild.data = value === null ? '' : typeof value === 'number' ? formatMoney(value) : value;
    }
    if (this.origins[r][c] !== origin) {
      this.origins[r][c] = origin;
      if (origin) td.dataset.origem = origin;
      else delete td.dataset.origem;
    }
    if (value !== null || origin) this.filled[r].add(c);
    else this.filled[r].delete(c);
  }

  renderKey(key) {
    const [employeeId, rubric] = key.split('|');
    const r = this.rowOf.get(Number(employeeId));
    const c = this.colOf.get(rubric);
    if (r !== undefined && c !== undefined && r < this.cells.length) this.renderCell(r, c);
  }

  // ---- The active cell and the keyboard ----

  cellAt(position) {
    const r = this.rowOf.get(position?.employee);
    const c = this.colOf.get(position?.rubric);
    return r === undefined || c === undefined ? null : { r, c };
  }

  editable(c) {
    return !this.closed && this.columns[c].typed;
  }

  // After a drawing: the active cell again, or the first typed one, is the grid's one tab stop.
  placeActive(focus) {
    if (!this.people.length || !this.columns.length) {
      this.active = null;
      return;
    }
    let at = this.cellAt(this.active);
    if (!at) {
      const first = this.columns.findIndex((column, c) => this.editable(c));
      at = { r: 0, c: Math.max(first, 0) };
    }
    this.activate(at.r, at.c, focus);
  }

  activate(r, c, focus = true) {
    r = Math.min(Math.max(r, 0), this.people.length - 1);
    c = Math.min(Math.max(c, 0), this.columns.length - 1);
    this.ensureRows(r + 1);
    const previous = this.cellAt(this.active);
    if (previous && previous.r < this.cells.length) {
      const td = this.cells[previous.r][previous.c];
      td.classList.remove('ativa');
      td.removeAttribute('tabindex');
      td.removeAttribute('aria-describedby');
    }
    const employee = this.people[r];
    const column = this.columns[c];
    this.active = { employee: employee.id, rubric: column.id };
    say(this.line, '');
    const td = this.cells[r][c];
    td.classList.add('ativa');
    if (this.editable(c)) {
      this.editKey = cellKey(employee.id, column.id);
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      this.editor.setAttribute('aria-label', `${column.label}: ${employee.full_name}`);
      td.append(this.editor);
      if (focus) {
        this.editor.focus({ preventScroll: true });
        this.editor.select();
      }
    } else {
      this.editKey = '';
      this.editor.remove();
      td.tabIndex = 0;
      td.setAttribute('aria-describedby', 'grade-detalhe');
      if (focus) td.focus({ preventScroll: true });
    }
    // Focus alone leaves a cell it finds partly in view where it is, half under the name, the header
    // or the totals, which stay put: the scroller's padding keeps it clear of them.
    if (focus) td.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    this.showDetail(r, c);
  }

  // The text a typed cell's editor starts from: the amount being saved, else the person's entry
  // for that rubric (typed or imported: the row a save replaces), else nothing.
  typedText(key) {
    const pending = this.pending.get(key);
    if (pending) return typeof pending.cents === 'number' ? (pending.cents ? formatMoney(pending.cents) : '') : pending.text;
    const [employeeId, rubric] = key.split('|');
    const entry = this.figures.people.get(Number(employeeId))?.manual.get(rubric);
    return entry ? formatMoney(entry.cents) : '';
  }

  // A new state under the editor: it follows unless the person has typed something.
  refreshEditor() {
    if (!this.editKey || this.editor.value !== this.editOriginal) return;
    const text = this.typedText(this.editKey);
    if (text === this.editOriginal) return;
    const selected = this.editor.selectionStart === 0 && this.editor.selectionEnd === this.editor.value.length;
    this.editOriginal = text;
    this.editor.value = text;
    if (selected && document.activeElement === this.editor) this.editor.select();
  }

  description(r, c) {
    const employee = this.people[r];
    const column = this.columns[c];
    const p = this.figures.people.get(employee.id);
    const total = p?.totals.get(column.id);
    const lines = [`${employee.full_name} (${employee.reg}) · ${column.label}`];
    lines.push(...totalLines(total, p?.parts.get(column.id), column.label));
    const entry = p?.manual.get(column.id);
    if (this.closed) lines.push('Mês fechado: só leitura');
    else if (column.internal) lines.push('Calculada pelo sistema: não aceita digitação');
    else if (column.hidden) lines.push('Rubrica oculta: não aceita digitação');
    else if (total && total.source !== (entry?.source ?? '')) {
      lines.push(entry
        ? `O valor digitado substitui só o lançamento (${formatMoney(entry.cents)}); os demais componentes continuam somando`
        : 'O valor digitado soma-se aos componentes acima');
    }
    return lines;
  }

  showDetail(r, c) {
    this.detail.textContent = this.description(r, c).join(' · ');
  }

  onHover(event) {
    const name = event.target.closest?.('tbody th.grade-pessoa');
    if (name) {
      const employee = this.people[this.rowOf.get(Number(name.parentElement.dataset.funcionario))];
      if (employee) name.title = [employee.full_name, `Registro ${employee.reg}`, employee.sector, employee.job_title].filter(Boolean).join(' · ');
      return;
    }
    const td = event.target.closest?.('td[data-rubrica]');
    if (!td || !this.table.tBodies[0].contains(td)) return;
    const r = this.rowOf.get(Number(td.parentElement.dataset.funcionario));
    const c = this.colOf.get(td.dataset.rubrica);
    if (r !== undefined && c !== undefined) td.title = this.description(r, c).join('\n');
  }

  onPointer(event) {
    if (event.button !== 0) return;
    if (event.target === this.editor) {
      // One click selects the whole amount, so that typing replaces it as in any other cell; a
      // double click places the caret to change part of it.
      if (event.detail < 2) {
        event.preventDefault();
        this.editor.focus();
        this.editor.select();
      }
      return;
    }
    const td = event.target.closest?.('td[data-rubrica]');
    if (!td || !this.table.tBodies[0].contains(td)) return;
    const at = { r: this.rowOf.get(Number(td.parentElement.dataset.funcionario)), c: this.colOf.get(td.dataset.rubrica) };
    if (at.r === undefined || at.c === undefined) return;
    event.preventDefault();
    this.commit();
    this.activate(at.r, at.c);
  }

  // The next typed cell in reading order (Tab), or the previous one (Shift+Tab).
  nextTyped(r, c, step) {
    const width = this.columns.length;
    for (let i = r * width + c + step; i >= 0 && i < this.people.length * width; i += step) {
      if (this.editable(i % width)) return { r: Math.floor(i / width), c: i % width };
    }
    return null;
  }

  onKey(event) {
    const at = this.cellAt(this.active);
    if (!at || event.altKey || event.metaKey) return;
    const inEditor = event.target === this.editor;
    const move = (dr, dc) => {
      event.preventDefault();
      this.commit();
      this.activate(at.r + dr, at.c + dc);
    };
    switch (event.key) {
      case 'Enter':
        move(event.shiftKey ? -1 : 1, 0);
        break;
      case 'ArrowDown':
        move(1, 0);
        break;
      case 'ArrowUp':
        move(-1, 0);
        break;
      case 'ArrowLeft':
      case 'ArrowRight': {
        // Inside a text being edited the arrows move the caret until it reaches the edge.
        if (inEditor && !this.atEdge(event.key === 'ArrowLeft')) return;
        move(0, event.key === 'ArrowLeft' ? -1 : 1);
        break;
      }
      case 'Tab': {
        this.commit();
        const next = this.nextTyped(at.r, at.c, event.shiftKey ? -1 : 1);
        // At either end of the grid Tab leaves it, as it leaves any other group of fields.
        if (next) {
          event.preventDefault();
          this.activate(next.r, next.c);
        }
        break;
      }
      case 'Home':
      case 'End': {
        // Ctrl+Home and Ctrl+End go to the grid's first and last cell, as in a spreadsheet: from
        // there Tab leaves the grid, however many people it holds. Alone, they move the caret.
        if (!event.ctrlKey) return;
        event.preventDefault();
        this.commit();
        const first = event.key === 'Home';
        this.activate(first ? 0 : this.people.length - 1, first ? 0 : this.columns.length - 1);
        break;
      }
      case 'Escape':
        if (inEditor) {
          event.preventDefault();
          this.editor.value = this.editOriginal;
          this.editor.select();
          this.dropRefusal(this.editKey);
        }
        break;
      case 'F2':
        if (inEditor) {
          event.preventDefault();
          this.editor.setSelectionRange(this.editor.value.length, this.editor.value.length);
        }
        break;
      default:
        if (!inEditor && event.key.length === 1 && !event.ctrlKey) {
          say(this.line, this.closed
            ? 'Mês fechado: os valores não podem ser alterados.'
            : `A coluna “${this.columns[at.c].label}” não aceita digitação.`, 'erro');
        }
    }
  }

  atEdge(left) {
    const { value, selectionStart: start, selectionEnd: end } = this.editor;
    if (start === 0 && end === value.length) return true;
    if (start !== end) return false;
    return left ? start === 0 : end === value.length;
  }

  // ---- Saving ----

  // Saves what the active editor holds, when it changed.
  commit() {
    if (!this.editKey || !this.editor.isConnected) return;
    const text = this.editor.value.trim();
    if (text === this.editOriginal.trim()) return;
    const key = this.editKey;
    const cents = typedCents(text);
    const before = typedCents(this.editOriginal);
    this.editOriginal = this.editor.value;
    if (typeof cents === 'number' && cents === before) return;
    const [employeeId, rubric] = key.split('|');
    this.enqueue(rubric, [{ employee_id: Number(employeeId), cents, text }], key);
  }

  // Queues one request; the cells show what is being saved until the month is read again.
  enqueue(rubric, lines, anchor, paste, column = 0) {
    const ticket = ++this.ticket;
    for (const line of lines) {
      const key = cellKey(line.employee_id, rubric);
      this.pending.set(key, { cents: line.cents, text: line.text, ticket, saved: false });
      this.dropRefusal(key);
      this.renderKey(key);
    }
    this.outstanding++;
    const body = { month: this.month, rubric, items: lines.map((l) => ({ employee_id: l.employee_id, cents: l.cents })) };
    // A fault of the page's own in one save goes to the error log; the saves queued after it still go.
    this.queue = this.queue.then(() => this.send(body, ticket, anchor, paste, column))
      .catch((error) => queueMicrotask(() => { throw error; }));
  }

  async send(body, ticket, anchor, paste, column) {
    let refusal = null;
    if (paste?.refused) {
      refusal = '';
    } else {
      try {
        await api.post('entries/bulk', body);
        this.changed = true;
      } catch (error) {
        refusal = error instanceof ApiError ? error.message : '';
        if (paste) paste.refused = true;
        // A conflict means the month changed under the page (closed elsewhere): read it again.
        if (error instanceof ApiError && error.status === 409) this.changed = true;
        // The page's own fault goes to the error log; the queue carries on.
        if (!(error instanceof ApiError)) queueMicrotask(() => { throw error; });
      }
    }
    for (const item of body.items) {
      const key = cellKey(item.employee_id, body.rubric);
      const pending = this.pending.get(key);
      if (pending?.ticket !== ticket) continue;
      if (refusal === null) {
        pending.saved = true;
      } else {
        this.pending.delete(key);
        this.renderKey(key);
      }
    }
    if (refusal) {
      const note = paste ? pasteNote(paste.columns, column) : '';
      this.refusals.set(anchor, note ? `${refusal} ${note}` : refusal);
      this.renderRefusals();
      // The editor of a refused cell goes back too, unless the person has typed in it since.
      const key = cellKey(body.items[0]?.employee_id, body.rubric);
      if (key === this.editKey && this.editor.value === this.editOriginal) {
        this.editOriginal = this.typedText(key);
        this.editor.value = this.editOriginal;
        if (document.activeElement === this.editor) this.editor.select();
      }
    }
    this.outstanding--;
    if (this.outstanding === 0 && this.changed) {
      this.changed = false;
      try {
        say(this.line, '');
        await this.ctx.reload();
      } catch (error) {
        if (!(error instanceof ApiError)) throw error;
        say(this.line, error.message, 'erro');
      }
    }
  }

  dropRefusal(key) {
    if (this.refusals.delete(key)) this.renderRefusals();
  }

  // The server's message sits in a line of its own under the person's row, starting under the cell
  // it refused (so it covers no cell being typed), until that cell is typed again.
  renderRefusals() {
    for (const node of this.refusalRows) node.remove();
    for (const node of this.refusedCells) node.classList.remove('recusada');
    this.refusalRows = [];
    this.refusedCells = [];
    if (!this.refusals.size) return;
    const byRow = new Map();
    for (const [key, message] of this.refusals) {
      const [employeeId, rubric] = key.split('|');
      const r = this.rowOf.get(Number(employeeId));
      const c = this.colOf.get(rubric);
      if (r === undefined || c === undefined || r >= this.cells.length) continue;
      this.cells[r][c].classList.add('recusada');
      this.refusedCells.push(this.cells[r][c]);
      if (!byRow.has(r)) byRow.set(r, []);
      byRow.get(r).push({ c, rubric, message });
    }
    const widest = Math.max(this.table.offsetWidth - 400, 0);
    for (const [r, refusals] of byRow) {
      const td = el('td');
      for (const { c, rubric, message } of refusals.sort((a, b) => a.c - b.c)) {
        const note = el('div', { class: 'recusa', role: 'alert', dataset: { rubrica: rubric } },
          el('strong', {}, `${this.columns[c].label}: `), message);
        note.style.marginLeft = `${Math.min(this.cells[r][c].offsetLeft, widest)}px`;
        td.append(note);
      }
      const row = el('tr', { class: 'recusa-linha', dataset: { funcionario: this.people[r].id } }, td);
      this.cells[r][0].parentElement.after(row);
      this.refusalRows.push(row);
    }
  }

  // ---- Paste from a spreadsheet ----

  onPaste(event) {
    const at = this.cellAt(this.active);
    if (!at) return;
    const block = pastedBlock(event.clipboardData?.getData('text/plain'));
    // One value goes into the editor as typed text, to be saved with Enter like any other.
    if (block.length === 1 && block[0].length === 1 && event.target === this.editor) return;
    event.preventDefault();
    const width = Math.max(...block.map((line) => line.length));
    const problem = this.pasteProblem(at, block.length, width);
    if (problem) {
      say(this.line, problem, 'erro');
      return;
    }
    say(this.line, '');
    this.ensureRows(at.r + block.length);
    const paste = { columns: width, refused: false };
    for (let j = 0; j < width; j++) {
      const rubric = this.columns[at.c + j].id;
      const lines = block.map((values, i) => {
        const text = values[j] ?? '';
        return { employee_id: this.people[at.r + i].id, cents: typedCents(text), text: text.trim() };
      });
      this.enqueue(rubric, lines, cellKey(this.people[at.r].id, rubric), paste, j);
    }
    if (this.editKey) {
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      this.editor.select();
    }
  }

  pasteProblem(at, height, width) {
    if (this.closed) return 'Mês fechado: os valores não podem ser alterados.';
    const below = this.people.length - at.r;
    if (height > below) return `A colagem tem ${height} linhas, mas só há ${below} pessoa(s) a partir da célula escolhida. Nada foi colado.`;
    for (let j = 0; j < width; j++) {
      const column = this.columns[at.c + j];
      if (!column) return `A colagem tem ${width} colunas, mais do que há a partir da célula escolhida. Nada foi colado.`;
      if (!this.editable(at.c + j)) return `A colagem alcança a coluna “${column.label}”, que não aceita digitação. Nada foi colado.`;
    }
    return '';
  }
}

// The marks of a cell's origin, as the grid shows them.
function legend() {
  const marks = [['pdf', 'PDF da folha'], ['compras', 'planilha de compras'], ['scheduled', 'plano ou adiantamento'],
    ['calendar', 'diárias'], ['ferias', 'férias'], ['rescisao', 'rescisão'], ['saldo', 'saldo transportado'],
    ['mixed', 'várias origens']];
  return el('p', { class: 'grade-legenda' }, 'Origem: sem marca, digitado; ',
    marks.map(([origin, text]) => el('span', { class: 'marca-origem', dataset: { origem: origin } }, text)),
    ' Enter, Tab e as setas passam de célula; Esc desfaz; colar de uma planilha preenche para baixo;'
    + ' Ctrl+Home e Ctrl+End levam à primeira e à última célula, de onde Tab sai da grade.');
}

// ---- Receipts -----------------------------------------------------------------------------------

export async function drawReceipts(container, ctx) {
  const receipts = new Receipts(container, ctx);
  receipts.show(await ctx.state());
  ctx.onState((state) => receipts.show(state));
}

// Receipts made with the screen; the others follow after the first frame, and all are made before
// printing.
const FIRST_RECEIPTS = 6;
const RECEIPTS_STEP = 50;

// Two receipts share an A4 page up to this many lines of values; one with more takes a page of its
// own (receipts.css).
const HALF_PAGE_LINES = 15;

class Receipts {
  constructor(container, ctx) {
    this.month = ctx.month;
    this.unticked = new Set();
    this.generation = 0;
    this.info = el('p', { class: 'recibos-info' });
    this.count = el('span', { class: 'recibos-contagem', role: 'status' });
    this.line = messageLine();
    const print = el('button', { type: 'button', class: 'primario' }, 'Imprimir recibos');
    const all = el('button', { type: 'button' }, 'Marcar todos');
    const none = el('button', { type: 'button' }, 'Desmarcar todos');
    this.list = el('div', { class: 'recibos-lista' });
    this.sheets = el('div', { class: 'recibos' });
    container.append(
      el('div', { class: 'nao-imprimir' }, this.info,
        el('div', { class: 'acoes' }, print, all, none, this.count),
        this.line,
        el('fieldset', { class: 'recibos-escolha' }, el('legend', {}, 'Recibos a imprimir'), this.list)),
      this.sheets);
    print.addEventListener('click', () => {
      if (!this.ticked()) {
        say(this.line, 'Marque ao menos uma pessoa para imprimir.', 'erro');
        return;
      }
      say(this.line, '');
      this.ensureReceipts(Infinity);
      window.print();
    });
    this.list.addEventListener('change', (event) => {
      const box = event.target;
      const i = Number(box.dataset.i);
      if (box.checked) this.unticked.delete(Number(box.value));
      else this.unticked.add(Number(box.value));
      if (this.receipts[i]) this.receipts[i].hidden = !box.checked;
      this.showCount();
    });
    all.addEventListener('click', () => this.tickAll(true));
    none.addEventListener('click', () => this.tickAll(false));
    // Printing from the browser's own menu: every receipt must be there too. The screen left, the
    // window forgets it, and with it every receipt made.
    window.addEventListener('beforeprint', () => this.ensureReceipts(Infinity), { signal: ctx.leaving });
  }

  show(state) {
    if (state.month !== this.month) return;
    // Marks for the page benchmark: the state in hand, every receipt made.
    mark('recibos:todos:resposta');
    this.figures = monthFigures(state);
    this.people = byName((state.employees ?? []).filter((e) => this.figures.people.get(e.id)?.totals.size));
    this.maker = new ReceiptMaker(state, monthColumns(state, this.figures));
    this.info.textContent = `Competência: ${monthName(state.month)}. ${state.closed
      ? `Mês fechado em ${formatTimestamp(state.closed_at)}.`
      : 'O mês está aberto: os valores ainda podem mudar até o fechamento.'}`;
    this.boxes = [];
    this.receipts = [];
    clear(this.list);
    clear(this.sheets);
    if (!this.people.length) {
      this.list.append(el('p', { class: 'vazio' }, `Ninguém tem valores em ${monthName(state.month)}.`));
    }
    // A box per person, made without el() (five thousand people), told apart by their place.
    const boxes = document.createDocumentFragment();
    this.people.forEach((employee) => {
      const net = netOf(this.figures.people.get(employee.id));
      const box = node('input');
      box.type = 'checkbox';
      box.checked = !this.unticked.has(employee.id);
      box.value = String(employee.id);
      box.dataset.i = String(this.boxes.length);
      const label = node('label', 'recibos-pessoa');
      label.append(box, node('span', 'recibos-nome', `${employee.full_name} (${employee.reg})`),
        node('span', net < 0 ? 'valor negativo' : 'valor', formatMoney(net)));
      boxes.append(label);
      this.boxes.push(box);
    });
    this.list.append(boxes);
    this.showCount();
    this.ensureReceipts(FIRST_RECEIPTS);
    makeRestLater(this, RECEIPTS_STEP, () => this.receipts.length, this.people.length, (n) => this.ensureReceipts(n));
  }

  ensureReceipts(count) {
    const end = Math.min(count, this.people.length);
    if (this.receipts.length >= end) return;
    const made = document.createDocumentFragment();
    for (let i = this.receipts.length; i < end; i++) {
      const employee = this.people[i];
      const receipt = this.maker.make(employee, this.figures.people.get(employee.id));
      receipt.hidden = !this.boxes[i].checked;
      this.receipts.push(receipt);
      made.append(receipt);
    }
    this.sheets.append(made);
    if (this.receipts.length === this.people.length) mark('recibos:todos:desenhado');
  }

  ticked() {
    return this.boxes.filter((box) => box.checked).length;
  }

  tickAll(on) {
    this.boxes.forEach((box, i) => {
      box.checked = on;
      if (this.receipts[i]) this.receipts[i].hidden = !on;
      if (on) this.unticked.delete(Number(box.value));
      else this.unticked.add(Number(box.value));
    });
    this.showCount();
  }

  showCount() {
    this.count.textContent = `${this.ticked()} de ${this.boxes.length} recibo(s) marcado(s)`;
  }
}

// A node of `tag` with `className` and `text`, made without el(): five thousand receipts of some
// forty nodes each are most of the screen's script time.
function node(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// The receipts of one month state. What every receipt of the month shares (the company, the logo,
// the heads of the table, the closing lines) is made once and copied; each copy then takes its
// person's words and lines.
class ReceiptMaker {
  constructor(state, columns) {
    this.state = state;
    this.columns = columns;
    const settings = state.settings ?? {};
    this.company = settings.company ?? '';
    // The freelancers' days of the month, for their line: how many, at what rate.
    this.days = new Map();
    for (const part of state.components ?? []) {
      if (part.type === 'freelance') this.days.set(part.employee_id, part);
    }
    // Where each negative net went when the month was closed; an open month's goes to the next.
    this.carried = new Map((state.saldos_transportados ?? []).map((c) => [c.employee_id, c.destino]));
    this.prototype = this.skeleton(settings);
    this.line = node('tr');
    this.line.append(node('td'), node('td', 'valor'), node('td', 'valor'));
    this.paid = this.payingEnd();
    this.owed = this.owingEnd();
  }

  skeleton(settings) {
    const company = this.company;
    const receipt = node('article', 'recibo');
    const top = node('header', 'recibo-topo');
    if (this.state.has_logo) {
      const logo = node('img', 'recibo-logo');
      logo.src = api.address('logo');
      logo.alt = `Logo de ${company || 'a empresa'}`;
      top.append(logo);
    }
    const who = node('div', 'recibo-empresa');
    if (company) who.append(node('strong', '', company));
    if (settings.cnpj) who.append(node('span', '', `CNPJ ${settings.cnpj}`));
    const title = node('div', 'recibo-titulo');
    title.append(node('strong', '', 'Recibo de pagamento'), node('span', 'recibo-competencia', `Competência: ${monthName(this.state.month)}`));
    top.append(who, title);
    const person = node('dl', 'recibo-pessoa');
    for (const label of ['Nome', 'Registro', 'Setor', 'Cargo']) {
      const pair = node('div');
      pair.append(node('dt', '', label), node('dd'));
      person.append(pair);
    }
    const values = node('table', 'recibo-valores');
    const head = node('tr');
    const th = (text, className) => {
      const cell = node('th', className, text);
      cell.scope = 'col';
      return cell;
    };
    head.append(th('Descrição'), th('Créditos', 'valor'), th('Débitos', 'valor'));
    const foot = node('tr');
    const total = node('th', '', 'Totais');
    total.scope = 'row';
    foot.append(total, node('td', 'valor'), node('td', 'valor'));
    values.append(node('thead'), node('tbody'), node('tfoot'));
    values.tHead.append(head);
    values.tFoot.append(foot);
    receipt.append(top, person, values);
    return receipt;
  }

  // A net of zero or more: the amount in figures and words, and the line the person signs.
  payingEnd() {
    const company = this.company;
    const amountLine = node('p', 'recibo-liquido', 'Valor líquido: ');
    amountLine.append(node('strong', 'valor recibo-liquido-valor'));
    const signature = node('div', 'recibo-assinatura');
    signature.append(node('p', 'recibo-local', '______________________, ____ de ______________ de ______'),
      node('p', 'recibo-linha'));
    const end = document.createDocumentFragment();
    end.append(amountLine, node('p', 'recibo-extenso'),
      node('p', 'recibo-declaracao', `Recebi${company ? ` de ${company}` : ''} a importância líquida acima, referente aos `
        + `valores de ${monthName(this.state.month)} discriminados neste recibo.`),
      signature);
    return end;
  }

  // A net below zero: nothing to receive and nothing to sign for; what is owed goes to the next
  // month as a debit, as the closing carries it.
  owingEnd() {
    const amountLine = node('p', 'recibo-liquido', 'Valor a receber: ');
    amountLine.append(node('strong', 'valor recibo-liquido-valor', formatMoneyBRL(0)));
    const end = document.createDocumentFragment();
    end.append(amountLine, node('p', 'recibo-extenso', `(${moneyInWords(0)})`), node('p', 'recibo-saldo'));
    return end;
  }

  // The line of a rubric: its label, and for the freelancer's days how many at what rate.
  label(column, employee) {
    const days = column.id === 'freelance' ? this.days.get(employee.id) : null;
    if (!days?.days) return column.label;
    // Days priced alike show their rate; days marked at different rates, their count alone.
    const rate = days.cents % days.days === 0 ? days.cents / days.days : null;
    const count = `${days.days} ${days.days === 1 ? 'dia' : 'dias'}`;
    return `${column.label}: ${rate === null ? `${count} de valores diferentes` : `${count} × ${formatMoneyBRL(rate)}`}`;
  }

  make(employee, p) {
    const receipt = this.prototype.cloneNode(true);
    receipt.dataset.funcionario = employee.id;
    const [, person, values] = receipt.children;
    const facts = [employee.full_name, employee.reg, employee.sector, employee.job_title];
    for (let i = 0; i < 4; i++) person.children[i].lastChild.textContent = facts[i] || '—';
    const body = values.tBodies[0];
    for (const column of this.columns) {
      const total = p.totals.get(column.id);
      if (!total) continue;
      const row = this.line.cloneNode(true);
      const [label, credit, debit] = row.cells;
      label.textContent = this.label(column, employee);
      (column.kind === 'credit' ? credit : debit).textContent = formatMoney(total.cents);
      body.append(row);
    }
    if (body.rows.length > HALF_PAGE_LINES) receipt.classList.add('recibo-longo');
    const [, credits, debits] = values.tFoot.rows[0].cells;
    credits.textContent = formatMoney(p.credits);
    debits.textContent = formatMoney(p.debits);
    const net = netOf(p);
    const end = (net < 0 ? this.owed : this.paid).cloneNode(true);
    if (net < 0) {
      const month = this.state.month;
      const next = this.carried.get(employee.id) ?? shiftMonth(month, 1);
      end.lastChild.textContent = `Saldo devedor de ${formatMoneyBRL(-net)}: ${this.state.closed === true ? 'passou' : 'passa'} `
        + `para ${monthName(next)} como débito no fechamento de ${monthName(month)}.`;
      receipt.classList.add('recibo-devedor');
    } else {
      const [amountLine, words, , signature] = end.children;
      amountLine.lastChild.textContent = formatMoneyBRL(net);
      words.textContent = `(${moneyInWords(net)})`;
      signature.lastChild.textContent = employee.full_name;
    }
    receipt.append(end);
    return receipt;
  }
}
