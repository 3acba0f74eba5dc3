// The month grid. It draws its rows once and, when the state is read again, changes the text of
// the cells whose value changed; it is drawn anew only when the people, the columns or the closed
// flag change. Typing never waits for a save: saves queue up in order, each written only over the
// values the page showed, and the month is read again once the queue is empty. What was typed and
// not saved stays on the page, marked, until fixed or discarded.
import { inSlices, makeRestLater } from './fatias.js';
import { cellKey, Saves, unsaved } from './gravacoes.js';
import {
  inMonth, monthColumns, MonthFigures, monthPeople, netOf, partText, sourceName, statusText, totalLines,
} from './figuras.js';
import {
  api, ApiError, confirmDialog, ctx, declareUnsaved, el, keepPlace, messageLine, say, tellStopped,
} from '../servidos/app.js';
import { formatMoney, formatMonth, formatTimestamp, moneyForServer, monthName } from '../servidos/inputs.js';

// ---- The month grid -----------------------------------------------------------------------------

export async function drawMonth(container, ctx, params) {
  const grid = new MonthGrid(container, ctx);
  grid.show(await ctx.state());
  ctx.onState((state) => grid.show(state));
  // Sent here to type a value (the checklist's "Lançar no Mês"): the keyboard goes into that cell.
  const person = Number(params?.get('funcionario'));
  if (person) grid.focusCell(person, params.get('rubrica') || 'salary');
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
// frame, a block at a time.
const FIRST_ROWS = 40;

// Rows go into blocks (a tbody each) that the browser lays out and paints only while they are in
// view (app.css): a block off screen costs one box, not its rows. Each row is this tall, a name
// on one line; a block not yet laid out is reckoned at that.
const BLOCK_ROWS = 40;
const ROW_PX = 24;

// The grid on show, whose cell being typed counts among the tab's unsaved work.
let gridShown = null;

// The keyboard to a cell of `month` (the working month) on the grid, drawn first when another
// screen is shown.
function goToCell(month, key) {
  const [employeeId, rubric] = key.split('|');
  if (gridShown?.scroller.isConnected && gridShown.month === month && gridShown.focusCell(Number(employeeId), rubric)) return;
  ctx.go('mes', { funcionario: employeeId, rubrica: rubric }, { onlyLost: true });
}

// What the grid holds that the program has not saved: the values refused or never received, kept
// in the tab from any month, and the text being typed in the cell on show.
declareUnsaved(() => {
  const items = [];
  for (const [month, cells] of unsaved) {
    for (const [key, draft] of cells) {
      items.push({
        text: `${draft.place}: ${draft.text} (${formatMonth(month)}, ${draft.offline ? 'não enviado' : 'recusado'})`,
        month, kept: true, go: () => goToCell(month, key),
      });
    }
  }
  const grid = gridShown;
  if (grid?.scroller.isConnected && grid.editKey && grid.editor.isConnected && grid.editor.value.trim() !== grid.editOriginal.trim()) {
    const key = grid.editKey;
    const [employeeId, rubric] = key.split('|');
    items.push({
      text: `${grid.placeName(Number(employeeId), rubric)}: ${grid.editor.value.trim() || '(apagado)'} (${formatMonth(grid.month)}, digitado e não salvo)`,
      month: grid.month, go: () => goToCell(grid.month, key),
    });
  }
  return items;
});

// The least time between two writings of the grid position into the address.
const PLACE_MS = 400;

// A list of names that stays short: the first few, then how many more.
function shortList(items, most = 6) {
  return items.length <= most ? items : [...items.slice(0, most), `e mais ${items.length - most}`];
}

class MonthGrid {
  constructor(container, ctx) {
    this.ctx = ctx;
    this.month = ctx.month;
    this.closedNote = el('p', { class: 'aviso-caixa grade-fechada', role: 'status', hidden: true });
    this.summary = el('p', { class: 'grade-resumo' });
    this.problems = el('section', { class: 'grade-problemas', 'aria-labelledby': 'grade-problemas-titulo', hidden: true });
    this.detail = el('p', { class: 'grade-detalhe', id: 'grade-detalhe' });
    // Every message of the grid goes above it, with the values left unsaved: in view with the
    // cell, however long the grid.
    // `line` tells of saves, undos and refusals; `notice` of the cell the keyboard is on, until
    // it moves (a row's end, a cell that takes nothing typed).
    this.line = messageLine();
    this.notice = messageLine();
    this.scroller = el('div', { class: 'rolagem grade-rolagem' });
    container.append(this.closedNote, this.summary, legend(), this.problems,
      el('div', { class: 'grade-mensagens' }, this.line, this.notice), this.scroller, this.detail);

    this.editor = el('input', {
      type: 'text', class: 'valor grade-editor', inputMode: 'decimal', autocomplete: 'off', spellcheck: false,
      'aria-describedby': 'grade-detalhe',
    });
    this.editOriginal = '';
    this.editKey = '';

    // The save rules, told what the grid shows and how the program is reached.
    this.saves = new Saves(this.month, {
      storedEntry: (key) => this.storedEntry(key),
      render: (key) => this.renderKey(key),
      renderProblems: () => this.renderProblems(),
      tell: (text, kind, options) => this.tell(text, kind, options),
      changeText: (rubric, records, from) => this.changeText(rubric, records, from),
      placeName: (employeeId, rubric) => this.placeName(employeeId, rubric),
      confirm: (title, lines, label) => confirmDialog(title, lines, label),
      answered: () => this.refocus(),
      conflictLines: (job, atuais) => this.conflictLines(job, atuais),
      drafted: (keys) => this.drafted(keys),
      closed: () => this.closed,
    }, {
      save: (rubric, items) => api.post('entries/checked', { month: this.month, rubric, items }),
      readPerson: (id) => this.readPerson(id),
      readWhole: () => this.ctx.reload(),
      tick: () => this.ctx.tick(),
      forget: () => this.ctx.forget(this.month),
    });
    this.opened = false; // the person is typing in the active cell: Ctrl+Z is the field's own
    this.parked = false; // a Tab stopped at a row's end: no editor is open and typing stays out
    this.parkedStep = 1;
    this.parkedTyped = ''; // what was typed there, told and kept out
    this.active = null; // { employee, rubric } of the cell that holds the keyboard
    this.shape = '';
    this.left = ctx.leaving;
    this.making = { generation: 0 };
    this.updating = { generation: 0 };

    this.scroller.addEventListener('keydown', (event) => this.onKey(event));
    this.scroller.addEventListener('mousedown', (event) => this.onPointer(event));
    this.scroller.addEventListener('mouseover', (event) => this.onHover(event));
    this.scroller.addEventListener('paste', (event) => this.onPaste(event));
    this.editor.addEventListener('input', () => { this.opened = true; });
    // A blur because the window lost the focus (the browser's own question, another window) saves
    // nothing: what was typed stays, unsaved, in the cell the keyboard comes back to.
    this.editor.addEventListener('blur', () => {
      if (document.hasFocus()) this.leave();
    });

    // Back on this tab (or window): what was saved elsewhere meanwhile shows.
    gridShown = this;
    ctx.leaving.addEventListener('abort', () => {
      if (gridShown === this) gridShown = null;
    }, { once: true });
    const back = () => this.readAgain();
    window.addEventListener('focus', back, { signal: ctx.leaving });
    document.addEventListener('visibilitychange', back, { signal: ctx.leaving });
  }

  // What the drawing shows of the saves: values on their way, values left unsaved, rows this page
  // wrote, the question open.
  get pending() { return this.saves.pending; }
  get drafts() { return this.saves.drafts; }
  get known() { return this.saves.known; }
  get outstanding() { return this.saves.outstanding; }
  get asking() { return this.saves.asking; }

  // A state of this month arrived: draw the grid, or only change what changed. People read again
  // alone after this state was asked for keep what their own reading said.
  show(state) {
    if (state.month !== this.month) return;
    const asked = this.ctx.asked(state);
    const newer = this.saves.takeMonth(asked);
    if (!newer) return;
    const figures = new MonthFigures(state);
    const employees = new Map((state.employees ?? []).map((e) => [e.id, e]));
    for (const id of newer) {
      figures.put(id, this.figures.people.get(id) ?? null);
      const employee = this.employees.get(id);
      if (employee) employees.set(id, employee);
    }
    this.state = state;
    this.figures = figures;
    this.employees = employees;
    this.closed = state.closed === true;
    this.saves.settle(asked, (key) => this.stateEntry(key));
    this.arrange();
    this.renderProblems();
  }

  // The rows and columns the figures call for: drawn anew when the people, the columns or the
  // closed flag changed, else each value put where it changed.
  arrange() {
    const people = monthPeople(this.month, this.employees.values(), this.figures);
    const columns = monthColumns(this.state, this.figures);
    const shape = `${this.closed}|${columns.map((c) => `${c.id}${c.typed ? '+' : ''}`).join(',')}|${people.map((p) => p.id).join(',')}`;
    this.people = people;
    if (shape !== this.shape) {
      this.shape = shape;
      this.columns = columns;
      this.draw();
    } else {
      this.updateAll();
    }
    this.showSummary();
  }

  // The month read again when the page comes back into view, unless saves are on their way (each
  // reads its people again) or a question is open. The reading is put on screen a slice at a time.
  readAgain() {
    if (!this.scroller.isConnected) return;
    if (document.visibilityState !== 'visible' || this.outstanding || this.asking || this.reading) return;
    this.reading = true;
    this.ctx.reload().catch((error) => {
      if (!(error instanceof ApiError)) throw error;
    }).finally(() => {
      this.reading = false;
    });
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

  // A message of the grid above it: `fleeting` ones are of the cell the keyboard is on; `undo`
  // (a change of the history) puts the button that undoes it beside the words.
  tell(text, kind = 'ok', { fleeting = false, undo = null } = {}) {
    const line = fleeting ? this.notice : this.line;
    say(line, text, kind);
    if (undo) {
      line.append(' ', el('button', {
        type: 'button', class: 'link grade-desfazer',
        // The keyboard stays in the grid: nothing typed there is saved by pressing this.
        onmousedown: (event) => event.preventDefault(),
        onclick: () => this.saves.undoLast(undo),
      }, 'Desfazer'));
    }
  }

  // ---- Drawing ----

  draw() {
    const hadFocus = this.scroller.contains(document.activeElement);
    // Text typed and not yet saved stays in the editor across the drawing.
    const typing = this.editKey && this.editor.value !== this.editOriginal ? { key: this.editKey, text: this.editor.value } : null;
    const columns = this.columns;
    const credits = columns.filter((c) => c.kind === 'credit').length;
    const debits = columns.length - credits;
    this.editor.remove();
    this.updating.generation++;

    // Fixed column widths (app.css): the header is a CSS grid for its cells that span rows and
    // columns, the rows go in blocks the browser skips while out of view. The spans are the
    // table's own too (colSpan, rowSpan), so that each cell is read out under its person, its
    // group and its rubric. The net comes right after the person, where it is read at a glance:
    // a month has more rubrics than a screen is wide, and a column pinned at the far right costs
    // every row a layer of its own.
    const at = (node, row, column, rows = 1, span = 1) => {
      node.style.gridArea = `${row} / ${column} / span ${rows} / span ${span}`;
      node.rowSpan = rows;
      node.colSpan = span;
      if (rows > 1) node.setAttribute('aria-rowspan', String(rows));
      if (span > 1) node.setAttribute('aria-colspan', String(span));
      node.setAttribute('aria-colindex', String(column));
      return node;
    };
    const header = (props, text) => el('th', { role: 'columnheader', scope: 'col', ...props }, text);
    const heads = [
      at(header({ class: 'grade-pessoa' }, 'Pessoa'), 1, 1, 2),
      at(header({ class: 'grade-situacao' }, 'Situação'), 1, 2, 2),
      at(header({ class: 'valor grade-liquido' }, 'Líquido'), 1, 3, 2),
      credits ? at(header({ class: 'grupo credito', scope: 'colgroup' }, el('span', {}, 'Créditos')), 1, 4, 1, credits) : null,
      debits ? at(header({ class: 'grupo debito', scope: 'colgroup' }, el('span', {}, 'Débitos')), 1, 4 + credits, 1, debits) : null,
    ];
    const rubricHeads = columns.map((c, i) => at(header({
      class: `valor ${c.kind === 'credit' ? 'credito' : 'debito'}${c.typed ? '' : ' somente-leitura'}`,
      title: [c.hint, c.internal ? 'Calculada pelo sistema: não aceita digitação.' : '',
        c.hidden ? 'Rubrica oculta com valores neste mês: não aceita digitação.' : ''].filter(Boolean).join(' '),
      dataset: { rubrica: c.id },
    }, c.hidden && c.label !== c.id ? `${c.label} (oculta)` : c.label), 2, 4 + i));

    // Rows are many: each is a copy of one row made here, filled with the person's values.
    this.model = el('tr', { role: 'row' },
      el('th', { role: 'rowheader', scope: 'row', class: 'grade-pessoa' }, '', ' ', el('small')),
      el('td', { role: 'gridcell', class: 'grade-situacao' }),
      el('td', { role: 'gridcell', class: 'valor grade-liquido' }),
      columns.map((column, c) => el('td', {
        role: 'gridcell',
        class: this.editable(c) ? 'valor editavel' : 'valor somente-leitura',
        'aria-readonly': this.editable(c) ? null : 'true',
        dataset: { rubrica: column.id },
      }, '')));
    this.cells = [];
    this.names = [];
    this.nets = [];
    this.statuses = [];
    this.shown = [];
    this.origins = [];
    this.netShown = [];
    this.statusShown = [];
    this.block = null;
    this.rowOf = new Map(this.people.map((e, r) => [e.id, r]));
    this.colOf = new Map(columns.map((c, i) => [c.id, i]));
    this.footCells = columns.map((c) => el('td', { role: 'gridcell', class: 'valor', dataset: { rubrica: c.id } }));
    this.footNet = el('td', { role: 'gridcell', class: 'valor grade-liquido', id: 'grade-total' });
    this.foot = el('tfoot', { role: 'rowgroup' }, el('tr', { role: 'row' },
      el('th', { role: 'rowheader', scope: 'row', class: 'grade-pessoa' }, 'Totais do mês'), el('td', { role: 'gridcell', class: 'grade-situacao' }),
      this.footNet, this.footCells));

    this.table = el('table', {
      class: 'grade', role: 'grid', 'aria-label': `Valores de ${monthName(this.month)}`,
      'aria-readonly': this.closed ? 'true' : null,
      // Rows not made yet still count: the two of the header, a person's each and the totals.
      'aria-rowcount': String(this.people.length + 3),
      'aria-colcount': String(columns.length + 3),
    }, el('thead', { role: 'rowgroup' }, el('tr', { role: 'row' }, heads), el('tr', { role: 'row' }, rubricHeads)), this.foot);
    if (!this.people.length) {
      this.table.insertBefore(el('tbody', { role: 'rowgroup', class: 'vazio' },
        el('tr', { class: 'vazio' }, el('td', { class: 'vazio' }, 'Nenhuma pessoa neste mês.'))), this.foot);
    }
    this.table.style.setProperty('--valores', String(columns.length));
    // The rows in view first, so the grid shows at once; the others follow once it is on screen, in
    // short tasks that leave the keyboard free between them. Whatever needs a row not yet made
    // makes it on the spot.
    this.ensureRows(FIRST_ROWS);
    this.updateTotals();
    this.scroller.replaceChildren(this.table);
    this.placeActive(hadFocus);
    if (typing && typing.key === this.editKey) this.editor.value = typing.text;
    makeRestLater(this.making, BLOCK_ROWS, () => this.cells.length, this.people.length, (n) => this.ensureRows(n));
  }

  // Makes the rows up to `count` (of the people of the month), each filled with its values as it
  // is made, a block at a time: a block goes into the table whole.
  ensureRows(count) {
    const end = Math.min(count, this.people.length);
    while (this.cells.length < end) {
      let block = this.block;
      if (!block || block.childElementCount >= BLOCK_ROWS) {
        block = el('tbody', { role: 'rowgroup' });
        this.block = block;
        this.table.insertBefore(block, this.foot);
      }
      const rows = document.createDocumentFragment();
      const until = Math.min(end, this.cells.length + BLOCK_ROWS - block.childElementCount);
      while (this.cells.length < until) rows.append(this.makeRow(this.cells.length));
      block.append(rows);
      block.style.containIntrinsicSize = `auto ${block.childElementCount * ROW_PX}px`;
    }
  }

  makeRow(r) {
    const employee = this.people[r];
    const width = this.columns.length;
    const tr = this.model.cloneNode(true);
    tr.dataset.funcionario = employee.id;
    const name = tr.firstElementChild;
    this.names.push(name);
    let cell = name.nextElementSibling;
    this.statuses.push(cell);
    cell = cell.nextElementSibling;
    this.nets.push(cell);
    const row = new Array(width);
    for (let c = 0; c < width; c++) {
      cell = cell.nextElementSibling;
      row[c] = cell;
    }
    this.cells.push(row);
    this.shown.push(new Array(width).fill(null));
    this.origins.push(new Array(width).fill(''));
    this.netShown.push(null);
    this.statusShown.push('');
    this.updateRow(r);
    return tr;
  }

  // Puts each value where it changed, the rows a slice at a time (a month of thousands of people
  // read again never holds the keyboard), then the totals.
  updateAll() {
    let r = 0;
    inSlices(this.updating, () => {
      const end = Math.min(r + BLOCK_ROWS, this.cells.length);
      for (; r < end; r++) this.updateRow(r);
      return r < this.cells.length;
    }, () => this.updateTotals());
    this.updateTotals();
  }

  // The footer, the editor under a new value and the description of the active cell.
  updateTotals() {
    const f = this.figures;
    this.columns.forEach((column, c) => {
      const text = formatMoney(f.sums.get(column.id) ?? 0);
      if (this.footCells[c].textContent !== text) this.footCells[c].textContent = text;
    });
    const net = formatMoney(f.credits - f.debits);
    if (this.footNet.textContent !== net) this.footNet.textContent = net;
    this.footNet.classList.toggle('negativo', f.credits < f.debits);
    this.refreshEditor();
    const active = this.cellAt(this.active);
    if (active) this.showDetail(active.r, active.c);
  }

  // One row: its status, each cell and its net, each written only when it changed.
  updateRow(r) {
    const employee = this.people[r];
    const p = this.figures.people.get(employee.id);
    // The name as the register holds it now (changed elsewhere, it is read again with the month).
    const name = this.names[r];
    if (name.firstChild.data !== employee.full_name) name.firstChild.data = employee.full_name;
    if (name.lastChild.textContent !== employee.reg) name.lastChild.textContent = employee.reg;
    const status = `${employee.status}|${employee.contract}`;
    if (this.statusShown[r] !== status) {
      this.statusShown[r] = status;
      this.statuses[r].textContent = statusText(employee);
      this.statuses[r].className = `grade-situacao situacao-${employee.status}`;
      // A freelancer's salary comes from the day calendar: that cell takes nothing typed.
      const salary = this.colOf.get('salary');
      if (salary !== undefined && this.editable(salary)) {
        const td = this.cells[r][salary];
        const typed = this.cellEditable(r, salary);
        td.classList.toggle('editavel', typed);
        td.classList.toggle('somente-leitura', !typed);
        if (typed) td.removeAttribute('aria-readonly');
        else td.setAttribute('aria-readonly', 'true');
      }
    }
    const marked = this.pending.size > 0 || this.drafts.size > 0;
    const shown = this.shown[r];
    const origins = this.origins[r];
    for (let c = 0; c < this.columns.length; c++) {
      const total = p?.totals.get(this.columns[c].id);
      if (marked || shown[c] !== (total ? total.cents : null) || origins[c] !== (total ? total.source : '')) this.renderCell(r, c, p);
    }
    const net = p ? netOf(p) : null;
    if (this.netShown[r] !== net) {
      this.netShown[r] = net;
      this.nets[r].textContent = net === null ? '' : formatMoney(net);
      this.nets[r].classList.toggle('negativo', net < 0);
    }
  }

  // A cell shows its total, the amount being saved, or a value typed and not saved (marked), with
  // the mark of where it came from; the text changes only when the amount does.
  renderCell(r, c, p = this.figures.people.get(this.people[r].id)) {
    const column = this.columns[c];
    const key = cellKey(this.people[r].id, column.id);
    const pending = this.pending.size ? this.pending.get(key) : undefined;
    const draft = !pending && this.drafts.size ? this.drafts.get(key) : undefined;
    let value = null;
    let origin = '';
    if (pending) {
      value = typeof pending.cents === 'number' ? (pending.cents || null) : pending.text;
      // Saved, it shows as what it now is until its person is read again.
      origin = pending.saved ? (value === null ? '' : pending.source ?? 'manual') : 'salvando';
    } else if (draft) {
      value = draft.text;
      origin = draft.offline ? 'naosalvo' : 'recusado';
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
      td.classList.toggle('recusada', Boolean(draft));
    }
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

  // Why a cell takes nothing typed, or '' when it does.
  lockReason(r, c) {
    const column = this.columns[c];
    if (this.closed) return 'Mês fechado: os valores não podem ser alterados.';
    if (column.internal) return `A coluna “${column.label}” é calculada pelo sistema e não aceita digitação.`;
    if (!column.typed) return `A coluna “${column.label}” está oculta e não aceita digitação.`;
    const employee = this.people[r];
    if (column.id === 'salary' && employee?.contract === 'FREELANCER') {
      return `${employee.full_name} é freelancer: o salário vem das diárias do calendário (tela Freelancers) e não aceita digitação.`;
    }
    return '';
  }

  cellEditable(r, c) {
    return this.lockReason(r, c) === '';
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
    this.activate(at.r, at.c, focus, this.parked);
  }

  // The keyboard into the cell of `employeeId` under `rubric` (the first typed column when the
  // month has no such column); false when the person has no row this month.
  focusCell(employeeId, rubric) {
    const r = this.rowOf?.get(employeeId);
    if (r === undefined) return false;
    const c = this.colOf.get(rubric) ?? Math.max(this.columns.findIndex((column, i) => this.editable(i)), 0);
    this.activate(r, c);
    return true;
  }

  // `parked`: the cell holds the keyboard with no editor open (a Tab stopped at a row's end).
  activate(r, c, focus = true, parked = false) {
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
    if (this.notice.textContent) say(this.notice, '');
    this.opened = false;
    this.parked = parked;
    const td = this.cells[r][c];
    td.classList.add('ativa');
    if (!parked && this.cellEditable(r, c)) {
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
    // or the totals, which stay put.
    if (focus) {
      this.reveal(td);
      this.keepPosition();
    }
    this.showDetail(r, c);
  }

  // The cell in view clear of what stays put over the rows (the header, the totals, the names) and
  // inside the window. The scroller's padding (app.css) reckons those as they are at 100%; a header
  // of long labels, a zoomed page or a narrow window makes them other than reckoned, so they are
  // measured here.
  reveal(td) {
    td.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const scroller = this.scroller;
    const view = scroller.getBoundingClientRect();
    const box = td.getBoundingClientRect();
    const left = td.parentElement.firstElementChild.getBoundingClientRect().right;
    const right = view.left + scroller.clientLeft + scroller.clientWidth;
    const top = this.table.tHead.getBoundingClientRect().bottom;
    const bottom = Math.min(this.foot.getBoundingClientRect().top, view.top + scroller.clientTop + scroller.clientHeight);
    // Where the cell cannot be wholly clear, its start is.
    if (box.right > right) scroller.scrollLeft += Math.min(box.right - right, box.left - left);
    else if (box.left < left) scroller.scrollLeft -= left - box.left;
    if (box.bottom > bottom) scroller.scrollTop += Math.min(box.bottom - bottom, box.top - top);
    else if (box.top < top) scroller.scrollTop -= top - box.top;
    const moved = td.getBoundingClientRect();
    const dx = moved.right > innerWidth ? moved.right - innerWidth : Math.min(moved.left, 0);
    const dy = moved.bottom > innerHeight ? moved.bottom - innerHeight : Math.min(moved.top, 0);
    if (dx || dy) window.scrollBy(dx, dy);
  }

  // The cell the person went to, kept in the address (a reload or Back comes back to it): at
  // once, then at most every PLACE_MS while the keyboard runs over the grid, and never once the
  // address names another screen.
  keepPosition() {
    if (this.placeTimer) {
      this.placeWanted = true;
      return;
    }
    if (this.left.aborted || !this.active) return;
    keepPlace({ funcionario: this.active.employee, rubrica: this.active.rubric });
    this.placeHash = location.hash;
    this.placeTimer = setTimeout(() => {
      this.placeTimer = 0;
      if (this.placeWanted && location.hash === this.placeHash) this.keepPosition();
      this.placeWanted = false;
    }, PLACE_MS);
  }

  // The keyboard back on the active cell after a question took it, unless it went elsewhere.
  refocus() {
    const at = this.cellAt(this.active);
    if (!at || !this.scroller.isConnected) return;
    if (document.activeElement && document.activeElement !== document.body) return;
    if (this.editKey && this.editor.isConnected) {
      this.editor.focus({ preventScroll: true });
      this.editor.select();
    } else if (at.r < this.cells.length) {
      this.cells[at.r][at.c].focus({ preventScroll: true });
    }
  }

  // The row stored for a cell as the month state lists it (typed or imported), or null.
  stateEntry(key) {
    const [employeeId, rubric] = key.split('|');
    return this.figures.people.get(Number(employeeId))?.manual.get(rubric) ?? null;
  }

  // The row stored for a cell as this page last knew it: what it wrote itself, else the state's.
  storedEntry(key) {
    return this.known.has(key) ? this.known.get(key).entry : this.stateEntry(key);
  }

  // The text a typed cell's editor starts from: the amount being saved, else a value typed and not
  // saved, else the person's entry for that rubric (typed or imported: the row a save replaces),
  // else nothing.
  typedText(key) {
    const pending = this.pending.get(key);
    if (pending) return typeof pending.cents === 'number' ? (pending.cents ? formatMoney(pending.cents) : '') : pending.text;
    const draft = this.drafts.get(key);
    if (draft) return draft.text;
    const entry = this.storedEntry(key);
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

  // The values of a cell that were not typed: an imported entry (PDF, purchases sheet), plan
  // items, vacation adjustments. A typed value replaces the first and adds to the others.
  foreignParts(key) {
    const [employeeId, rubric] = key.split('|');
    const parts = (this.figures.people.get(Number(employeeId))?.parts.get(rubric) ?? []).filter((part) => part.type !== 'manual');
    const entry = this.storedEntry(key);
    return entry && entry.source !== 'manual' ? [{ ...entry, type: 'manual', replaced: true }, ...parts] : parts;
  }

  description(r, c) {
    const employee = this.people[r];
    const column = this.columns[c];
    const p = this.figures.people.get(employee.id);
    const total = p?.totals.get(column.id);
    const lines = [`${employee.full_name} (${employee.reg}) · ${column.label}`];
    lines.push(...totalLines(total, p?.parts.get(column.id), column.label));
    const draft = this.drafts.get(cellKey(employee.id, column.id));
    if (draft) lines.push(`Não salvo: “${draft.text}”: ${draft.message}`);
    const entry = p?.manual.get(column.id);
    const lock = this.lockReason(r, c);
    if (lock) lines.push(lock.replace(/\.$/, ''));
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
    if (!td?.parentElement.dataset.funcionario) return;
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
      } else {
        this.opened = true;
      }
      return;
    }
    const td = event.target.closest?.('td[data-rubrica]');
    if (!td?.parentElement.dataset.funcionario) return;
    const at = { r: this.rowOf.get(Number(td.parentElement.dataset.funcionario)), c: this.colOf.get(td.dataset.rubrica) };
    if (at.r === undefined || at.c === undefined) return;
    event.preventDefault();
    this.leave(() => this.activate(at.r, at.c));
  }

  // The next cell of the same row that takes a typed value (Tab), or the previous one (Shift+Tab).
  // Tab never carries into another person's row.
  nextTyped(r, c, step) {
    for (let i = c + step; i >= 0 && i < this.columns.length; i += step) {
      if (this.cellEditable(r, i)) return { r, c: i };
    }
    return null;
  }

  onKey(event) {
    const at = this.cellAt(this.active);
    if (!at || event.altKey || event.metaKey || ['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
    const parked = this.parked;
    const inEditor = event.target === this.editor;
    const move = (dr, dc) => {
      event.preventDefault();
      this.leave(() => this.activate(at.r + dr, at.c + dc));
    };
    // Ctrl+Z in a cell being typed is the field's own undo and never reaches a save; with no cell
    // being typed it undoes this tab's last save.
    if (event.ctrlKey && !event.shiftKey && event.key.toLowerCase() === 'z') {
      if (inEditor && this.opened) return;
      event.preventDefault();
      this.saves.undoLast();
      return;
    }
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
        const step = event.shiftKey ? -1 : 1;
        // Stopped at the end of a row, Tab leaves the grid, whatever was typed meanwhile (nothing
        // typed there reaches the cell).
        if (parked) break;
        const next = this.nextTyped(at.r, at.c, step);
        // From the grid's last row (or, backwards, its first), or in a row that takes nothing typed,
        // Tab leaves the grid at once, as it leaves any other group of fields; the editor's blur
        // saves what it holds.
        if (!next && ((step > 0 ? at.r === this.people.length - 1 : at.r === 0)
          || !this.columns.some((column, c) => this.cellEditable(at.r, c)))) break;
        event.preventDefault();
        this.leave(() => (next ? this.activate(next.r, next.c) : this.endOfRow(at, step)));
        break;
      }
      case 'Home':
      case 'End': {
        // Ctrl+Home and Ctrl+End go to the grid's first and last cell, as in a spreadsheet: from
        // there Tab leaves the grid, however many people it holds. Alone, they move the caret.
        if (!event.ctrlKey) return;
        event.preventDefault();
        const first = event.key === 'Home';
        this.leave(() => this.activate(first ? 0 : this.people.length - 1, first ? 0 : this.columns.length - 1));
        break;
      }
      case 'Escape': {
        // Only what was typed in this cell goes: the text being typed, then a value typed here that
        // the program refused or never got. A value saved is undone by Ctrl+Z or "Desfazer" alone,
        // which say what they undo.
        const key = cellKey(this.active.employee, this.active.rubric);
        if (inEditor && this.editor.value !== this.editOriginal) {
          event.preventDefault();
          this.editor.value = this.editOriginal;
          this.editor.select();
        } else if (this.drafts.has(key)) {
          event.preventDefault();
          this.discard([key]);
        }
        this.opened = false;
        break;
      }
      case 'F2':
        event.preventDefault();
        if (parked) this.activate(at.r, at.c);
        if (this.editKey && this.editor.isConnected) {
          this.opened = true;
          this.editor.setSelectionRange(this.editor.value.length, this.editor.value.length);
        }
        break;
      default:
        if (inEditor || event.key.length !== 1 || event.ctrlKey) break;
        // A key typed at a row's end stays out of the value just saved there: the person is told,
        // beside the grid, how to change it or go on.
        if (parked) {
          event.preventDefault();
          this.parkedTyped += event.key;
          this.endOfRow(at, this.parkedStep, this.parkedTyped);
        } else {
          this.tell(this.lockReason(at.r, at.c), 'erro', { fleeting: true });
        }
    }
  }

  // Tab at the last cell of a person's row (or Shift+Tab at the first) saves and stays there with
  // no editor open: the next value typed is neither taken into the next person's row unseen nor
  // put over the value just saved. A click or F2 opens the cell again.
  endOfRow(at, step, typed = '') {
    this.activate(at.r, at.c, true, true);
    this.parkedStep = step;
    this.parkedTyped = typed;
    const name = this.people[at.r].full_name;
    const start = typed ? `“${typed}” não entrou na célula. ` : '';
    this.tell(step > 0
      ? `${start}Fim da linha de ${name}: Tab não passa para a próxima pessoa. Enter desce para a linha de baixo; Tab de novo sai da grade; F2 ou um clique altera esta célula.`
      : `${start}Início da linha de ${name}: Shift+Tab não passa para a pessoa de cima. Shift+Enter sobe para a linha de cima; Shift+Tab de novo sai da grade; F2 ou um clique altera esta célula.`,
    'ok', { fleeting: true });
  }

  atEdge(left) {
    const { value, selectionStart: start, selectionEnd: end } = this.editor;
    if (start === 0 && end === value.length) return true;
    if (start !== end) return false;
    return left ? start === 0 : end === value.length;
  }

  // ---- Saving ----

  // The cell being typed, when what it holds changed: { key, rubric, line }.
  editedLine() {
    if (!this.editKey || !this.editor.isConnected) return null;
    const text = this.editor.value.trim();
    if (text === this.editOriginal.trim()) return null;
    const key = this.editKey;
    const cents = typedCents(text);
    const draft = this.drafts.get(key);
    const before = draft ? this.storedEntry(key)?.cents ?? 0 : typedCents(this.editOriginal);
    if (typeof cents === 'number' && cents === before) {
      this.editOriginal = this.editor.value;
      // A value left unsaved, typed back to what is stored: nothing left to save.
      if (draft) this.discard([key], false);
      return null;
    }
    const [employeeId, rubric] = key.split('|');
    return { key, rubric, line: { employee_id: Number(employeeId), cents, text } };
  }

  // Leaves the cell being typed: what it holds is saved when it changed, then `then()` moves on.
  // A value that would replace or add to one that was not typed (an import, a plan) waits for the
  // person's answer first: "no" keeps the stored value and the keyboard in the cell. True when a
  // save left at once.
  leave(then) {
    if (this.asking) return false;
    const edit = this.editedLine();
    if (!edit) {
      then?.();
      return false;
    }
    const foreign = typeof edit.line.cents === 'number' ? this.foreignParts(edit.key) : [];
    if (!foreign.length) {
      this.editOriginal = this.editor.value;
      this.saves.enqueue(edit.rubric, [edit.line]);
      then?.();
      return true;
    }
    this.askOverwrite([{ ...edit, foreign }]).then((yes) => {
      if (yes) {
        if (this.editKey === edit.key) this.editOriginal = this.editor.value;
        this.saves.enqueue(edit.rubric, [edit.line]);
        then?.();
      } else if (this.editKey === edit.key) {
        this.editor.value = this.editOriginal;
        this.editor.select();
        this.tell('Nada foi gravado: a célula mantém o valor que tinha.');
      }
    });
    return false;
  }

  // Where a cell is, as people read it: "Ana Souza (101) · Salário líquido".
  placeName(employeeId, rubric) {
    const employee = this.employees?.get(employeeId);
    const column = this.columns?.find((c) => c.id === rubric);
    return `${employee ? `${employee.full_name} (${employee.reg})` : `Pessoa ${employeeId}`} · ${column?.label ?? rubric}`;
  }

  // Asks before typed values replace or add to values that were not typed, naming where each came
  // from. `edits` are { key, rubric, line, foreign }.
  askOverwrite(edits) {
    const replaces = edits.some((e) => e.foreign.some((part) => part.replaced));
    const lines = shortList(edits.map(({ key, rubric, line, foreign }) => {
      const [employeeId] = key.split('|');
      const label = this.columns.find((c) => c.id === rubric)?.label ?? rubric;
      const from = foreign.map((part) => `${formatMoney(part.cents)} (${partText(part, label)})`).join(' e ');
      const kept = foreign.filter((part) => !part.replaced).reduce((sum, part) => sum + part.cents, 0);
      let result = line.cents ? `o valor passa a ${formatMoney(line.cents)}` : 'o valor é apagado';
      if (kept) result = `o total fica em ${formatMoney(kept + line.cents)}, pois o que não foi digitado continua somando`;
      return `${this.placeName(Number(employeeId), rubric)}: ${from}. Com o que foi digitado (${line.cents ? formatMoney(line.cents) : 'nada'}), ${result}.`;
    }));
    return this.saves.ask(replaces ? 'Substituir um valor importado?' : 'Somar a um valor de plano?',
      [...lines, replaces ? 'O valor importado não volta sozinho: só Ctrl+Z ou "Desfazer" logo depois da gravação desfaz a troca.'
        : 'O item do plano continua; o valor digitado soma-se a ele.'],
      replaces ? 'Substituir' : 'Gravar');
  }

  // One person read again alone: a refusal when unread.
  async readPerson(id) {
    const asked = this.ctx.tick();
    const part = await api.get('state/person', { employee_id: id, month: this.month });
    if (!this.left.aborted) this.applyPerson(id, part, asked);
  }

  // One person's part of the month, read after `asked`: their row and the month's totals change by
  // what changed in it (their old figures out, the new ones in). A reading older than what the
  // row shows is dropped. The grid is drawn anew only when the person comes into the month or
  // leaves it, or a column comes or goes; the month closed or opened elsewhere is read whole.
  applyPerson(id, part, asked) {
    if (!this.saves.newerPerson(id, asked)) return;
    if ((part.closed === true) !== this.closed) {
      this.saves.readWhole();
      return;
    }
    this.saves.showPerson(id, asked);
    this.figures.putPart(id, part);
    const employee = (part.employees ?? []).find((e) => e.id === id);
    if (employee) this.employees.set(id, employee);
    this.saves.settle(asked, (key) => this.stateEntry(key), id);
    const r = this.rowOf.get(id);
    const columns = monthColumns(this.state, this.figures);
    const sameColumns = columns.length === this.columns.length
      && columns.every((column, c) => column.id === this.columns[c].id && column.typed === this.columns[c].typed);
    const row = employee ? inMonth(employee, this.month, this.figures) : r !== undefined;
    const renamed = r !== undefined && employee && employee.full_name !== this.people[r].full_name;
    if (!sameColumns || row !== (r !== undefined) || renamed) {
      this.arrange();
      return;
    }
    if (r === undefined) return;
    if (employee) this.people[r] = employee;
    if (r < this.cells.length) this.updateRow(r);
    this.updateTotals();
    this.showSummary();
  }

  // A change told with both of its values: "Gratificação de Ana Souza de vazio para 150,00", or,
  // undone, "… voltou de 150,00 para 2.750,81 (Importado do PDF da folha)"; many values of a
  // column at once are counted.
  changeText(rubric, records, from) {
    const label = this.columns.find((c) => c.id === rubric)?.label ?? rubric;
    if (records.length > 1) {
      return from === 'de' ? `${records.length} valores de ${label}` : `${records.length} valores de ${label} voltaram ao que eram`;
    }
    const [record] = records;
    const name = this.employees?.get(record.employee_id)?.full_name ?? `pessoa ${record.employee_id}`;
    const value = (entry) => (entry ? `${formatMoney(entry.cents)}${entry.source && entry.source !== 'manual' ? ` (${sourceName(entry.source)})` : ''}` : 'vazio');
    return `${label} de ${name} ${from} ${value(record.before)} para ${value(record.after)}`;
  }

  // The values a conflict found, beside what was typed here.
  conflictLines(job, atuais) {
    const typed = new Map(job.lines.map((line) => [line.employee_id, line]));
    return shortList(atuais.map(({ employee_id: id, atual }) => {
      const now = atual ? `${formatMoney(atual.cents)} (${sourceName(atual.source)}, gravado em ${formatTimestamp(atual.updated_at)})`
        : 'sem valor (apagado em outra janela)';
      const line = typed.get(id);
      return `${this.placeName(id, job.rubric)}: agora ${now}; aqui foi digitado ${line?.text || 'vazio'}.`;
    }));
  }

  // The editor of a cell left unsaved shows what was typed, unless the person has typed in it since.
  drafted(keys) {
    if (this.editKey && keys.includes(this.editKey) && this.editor.value === this.editOriginal) {
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      if (document.activeElement === this.editor) this.editor.select();
    }
  }

  // ---- Values left unsaved ----

  // Forgets values typed and not saved; their cells show what is stored again.
  discard(keys, tell = true) {
    for (const key of keys) {
      this.drafts.delete(key);
      this.renderKey(key);
    }
    this.renderProblems();
    if (this.editKey && keys.includes(this.editKey) && this.editor.value === this.editOriginal) {
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      if (document.activeElement === this.editor) this.editor.select();
    }
    if (tell) this.tell(keys.length > 1 ? `${keys.length} valores não salvos descartados.` : 'Valor não salvo descartado.', 'ok');
  }

  // Every value typed and not saved, with the program's whole message, above the grid (one line
  // per refused request), and what can be done with it.
  renderProblems() {
    // A program that stopped answering lists them in its banner.
    tellStopped();
    const groups = new Map();
    for (const [key, draft] of this.drafts) {
      const group = groups.get(draft.group);
      if (group) group.keys.push(key);
      else groups.set(draft.group, { draft, keys: [key] });
    }
    this.problems.hidden = groups.size === 0;
    if (!groups.size) {
      this.problems.replaceChildren();
      return;
    }
    const items = [...groups.values()].map(({ draft, keys }) => {
      const [employeeId, rubric] = keys[0].split('|');
      const where = this.placeName(Number(employeeId), rubric);
      const what = keys.length > 1 ? `${where} e mais ${keys.length - 1} célula(s) da coluna` : where;
      const button = (text, onclick) => el('button', { type: 'button', class: 'link', onclick }, text);
      return el('li', { class: 'grade-problema', dataset: { funcionario: employeeId, rubrica: rubric } },
        el('strong', {}, `${what}: `), `“${draft.text}” ${draft.offline ? 'não salvo' : 'recusado'}. `,
        el('span', { class: 'grade-problema-mensagem' }, draft.message), ' ',
        button('Ir à célula', () => this.focusCell(Number(employeeId), rubric)),
        draft.offline ? button('Tentar de novo', () => this.saves.retry(keys)) : null,
        button(keys.length > 1 ? 'Descartar estes valores' : 'Descartar', () => this.discard(keys)));
    });
    this.problems.replaceChildren(
      el('h2', { id: 'grade-problemas-titulo' }, 'Valores digitados e não salvos'),
      el('ul', {}, items));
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
      this.tell(problem, 'erro');
      return;
    }
    this.tell('');
    this.ensureRows(at.r + block.length);
    // Cells that take nothing typed (a freelancer's salary) keep what they hold, and are named.
    const columns = [];
    const skipped = [];
    const foreign = [];
    for (let j = 0; j < width; j++) {
      const rubric = this.columns[at.c + j].id;
      const lines = [];
      block.forEach((values, i) => {
        const r = at.r + i;
        const text = (values[j] ?? '').trim();
        const employeeId = this.people[r].id;
        if (!this.cellEditable(r, at.c + j)) {
          if (text) skipped.push(`${this.placeName(employeeId, rubric)} (“${text}”)`);
          return;
        }
        const line = { employee_id: employeeId, cents: typedCents(text), text };
        const key = cellKey(employeeId, rubric);
        // A value the cell already holds changes nothing: it is not sent.
        if (line.cents === (this.storedEntry(key)?.cents ?? 0) && !this.drafts.has(key)) return;
        const parts = typeof line.cents === 'number' ? this.foreignParts(key) : [];
        if (parts.length) foreign.push({ key, rubric, line, foreign: parts });
        lines.push(line);
      });
      columns.push({ rubric, lines });
    }
    const paste = () => {
      this.saves.enqueuePaste(columns);
      if (this.editKey) {
        this.editOriginal = this.typedText(this.editKey);
        this.editor.value = this.editOriginal;
        if (document.activeElement === this.editor) this.editor.select();
      }
      const count = columns.reduce((n, c) => n + c.lines.length, 0);
      if (!count && !skipped.length) this.tell('Nada a gravar: as células já têm os valores colados.', 'ok');
      if (skipped.length) {
        this.tell(`${count} valor(es) colado(s) e enviado(s) para gravação. Não aceitam digitação e ficaram como estavam: `
          + `${shortList(skipped).join('; ')}.`, 'erro', { fleeting: true });
      }
    };
    if (!foreign.length) {
      paste();
      return;
    }
    this.askOverwrite(foreign).then((yes) => {
      if (yes) paste();
      else this.tell('Nada desta colagem foi gravado.', 'ok');
    });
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

// The marks of a cell's origin, as the grid shows them, and how the keyboard goes.
function legend() {
  const marks = [['pdf', 'PDF da folha'], ['compras', 'planilha de compras'], ['scheduled', 'plano ou adiantamento'],
    ['calendar', 'diárias'], ['ferias', 'férias'], ['rescisao', 'rescisão'], ['saldo', 'saldo transportado'],
    ['mixed', 'várias origens'], ['recusado', 'recusado'], ['naosalvo', 'não salvo']];
  return el('div', { class: 'grade-legenda' },
    el('p', {}, 'Origem: sem marca, digitado; ',
      marks.map(([origin, text]) => el('span', { class: 'marca-origem', dataset: { origem: origin } }, text))),
    el('p', {}, 'Enter desce para a pessoa de baixo; Tab e Shift+Tab andam pela linha da pessoa e param no fim dela'
      + ' (de novo ali, saem da grade);'
      + ' as setas passam de célula; Esc desfaz só o que está sendo digitado na célula; Ctrl+Z, fora de uma célula sendo digitada,'
      + ' desfaz a última gravação desta aba (como o botão Desfazer);'
      + ' valores importados ou de planos pedem confirmação antes de mudar; colar de uma planilha preenche para baixo;'
      + ' Ctrl+Home e Ctrl+End levam à primeira e à última célula, de onde Tab sai da grade.'));
}
