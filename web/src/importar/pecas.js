// Pieces the three imports share: notices, preview lists and choosing each row's employee.
import { el, indicator, longTable, personSelect, tag } from '../servidos/app.js';
import { formatMoney, formatMonth } from '../servidos/inputs.js';

// ---- Shared pieces ------------------------------------------------------------------------------

export function notice(text) {
  return el('p', { class: 'aviso-caixa' }, text);
}

// A preview's rows: a thousand of them, in blocks laid out only when scrolled to, inside a box
// of its own so the commit below stays in reach.
export function previewList(id, label, widths, columns, rows) {
  return el('div', { class: 'rolagem previa-linhas' }, longTable(columns, rows, { id, label, widths, empty: 'Nenhuma linha.' }));
}

// ---- Choosing each row's employee ---------------------------------------------------------------

// "2", "2 e 5", "2, 5 e 9", the first ten and how many more: rows named in a sentence.
export function rowList(names) {
  const shown = names.slice(0, 10);
  const more = names.length - shown.length;
  if (more > 0) return `${shown.join(', ')} e mais ${more}`;
  return shown.length > 1 ? `${shown.slice(0, -1).join(', ')} e ${shown.at(-1)}` : shown.join('');
}

// The employee of every row of a preview, and whether the person checked it. A row shows its
// employee on a button; pressed, the button becomes a select of every person, focused. A select
// per row from the start would cost more than the rest of a thousand-row preview together, and
// hold a million options. A person chosen by hand is the row checked: the person looked at it to
// choose. The row's situation follows the choice, and a person chosen for two rows is told on both.
export class Choices {
  constructor(rows, people, { needsCheck, cannotCheck, rowsLabel, rowName, statusOf, twice }) {
    this.rows = rows;
    this.prototype = personSelect(people, null, { withArchived: true, blank: 'Não importar' });
    this.names = new Map([...this.prototype.options].map((o) => [o.value, o.textContent]));
    this.chosen = rows.map((row) => ({ employeeId: row.employee_id ?? null, approved: false, byHand: false }));
    this.needsCheck = needsCheck;
    this.cannotCheck = cannotCheck;
    this.rowName = rowName;
    this.statusOf = statusOf;
    this.twice = twice;
    this.checkCells = [];
    this.statusCells = [];
    // Rows by employee: who is chosen for more than one row.
    this.byEmployee = new Map();
    this.chosen.forEach((choice, i) => this.place(i, choice.employeeId));
    // The figures that follow the choices, and who hears of each change.
    this.live = { rows: indicator(rowsLabel, ''), waiting: indicator('A conferir', '') };
    this.watchers = [];
    this.changed();
  }

  watch(fn) {
    this.watchers.push(fn);
  }

  changed() {
    const c = this.count();
    this.live.rows.dd.textContent = `${c.rows} (${formatMoney(c.cents)})`;
    this.live.waiting.dd.textContent = String(c.unchecked);
    for (const fn of this.watchers) fn(c);
  }

  place(i, id) {
    if (id === null) return;
    if (!this.byEmployee.has(id)) this.byEmployee.set(id, new Set());
    this.byEmployee.get(id).add(i);
  }

  // The other rows given to row `i`'s employee.
  sharing(i) {
    const id = this.chosen[i].employeeId;
    return id === null ? [] : [...this.byEmployee.get(id)].filter((j) => j !== i).sort((a, b) => a - b);
  }

  // Row `i` given to employee `id` (null: not imported) by the person.
  choose(i, id) {
    const choice = this.chosen[i];
    const before = choice.employeeId;
    if (before !== null) this.byEmployee.get(before).delete(i);
    choice.employeeId = id;
    choice.byHand = true;
    choice.approved = id !== null;
    this.place(i, id);
    const touched = new Set([i, ...(before === null ? [] : this.byEmployee.get(before)), ...(id === null ? [] : this.byEmployee.get(id))]);
    for (const j of touched) this.drawStatus(j);
    this.drawCheck(i);
    this.changed();
  }

  // How the choice `id` reads in the select, also for an employee outside the list offered (a
  // freelancer the PDF names is still shown as found).
  nameOf(id) {
    const key = id === null ? '' : String(id);
    return this.names.get(key) ?? this.rows.find((r) => r.employee_id === id)?.employee_name ?? `Funcionário ${id}`;
  }

  // Row `i`'s employee; `label` names the row for a reader.
  picker(i, label) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'pessoa-linha';
    const name = this.nameOf(this.chosen[i].employeeId);
    button.textContent = name;
    button.setAttribute('aria-label', `${label}: ${name}. Trocar`);
    button.addEventListener('click', () => {
      const select = this.select(i, label);
      button.replaceWith(select);
      select.focus();
    });
    return button;
  }

  select(i, label) {
    const select = this.prototype.cloneNode(true);
    select.className = 'pessoa-linha';
    select.setAttribute('aria-label', label);
    const current = this.chosen[i].employeeId;
    if (current !== null && !this.names.has(String(current))) {
      select.options[0].after(el('option', { value: String(current) }, this.nameOf(current)));
    }
    select.value = current === null ? '' : String(current);
    select.addEventListener('change', () => this.choose(i, select.value === '' ? null : Number(select.value)));
    return select;
  }

  // The cell that tells row `i`'s situation: as the file was read, until the person changes it.
  statusCell(i) {
    const cell = document.createElement('span');
    cell.className = 'situacao-linha';
    this.statusCells[i] = cell;
    this.drawStatus(i);
    return cell;
  }

  drawStatus(i) {
    const cell = this.statusCells[i];
    if (!cell) return;
    const choice = this.chosen[i];
    const others = this.sharing(i);
    let node;
    if (others.length) {
      node = tag(`${this.twice} ${others.length > 1 ? 'nas linhas' : 'na linha'} ${rowList(others.map((j) => this.rowName(j)))}`, 'inativo');
    } else if (choice.byHand && choice.employeeId === null) {
      node = tag('Não importar');
    } else if (choice.byHand && choice.employeeId !== this.rows[i].employee_id) {
      node = tag('Escolhido na prévia', 'ativo');
    } else {
      node = this.statusOf(this.rows[i]);
    }
    cell.classList.toggle('repetido', others.length > 0);
    cell.replaceChildren(node);
  }

  // The cell that holds row `i`'s check box, drawn again whenever its employee changes.
  checkCell(i, label) {
    const cell = document.createElement('span');
    cell.className = 'conferencia';
    this.checkCells[i] = { cell, label };
    this.drawCheck(i);
    return cell;
  }

  drawCheck(i) {
    const { cell, label } = this.checkCells[i] ?? {};
    if (!cell) return;
    const choice = this.chosen[i];
    const row = this.rows[i];
    if (choice.employeeId === null || !this.needsCheck(row, choice.employeeId)) {
      choice.approved = false;
      cell.textContent = choice.employeeId === null ? '' : '—';
      return;
    }
    const why = this.cannotCheck?.(row);
    if (why) {
      cell.replaceChildren(tag(why, 'inativo'));
      return;
    }
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = choice.approved;
    box.setAttribute('aria-label', label);
    box.addEventListener('change', () => {
      choice.approved = box.checked;
      this.changed();
    });
    const wrap = document.createElement('label');
    wrap.append(box, ' Conferida');
    cell.replaceChildren(wrap);
  }

  // Rows `indices` checked in one action, as if each box had been ticked.
  approve(indices) {
    for (const i of indices) {
      this.chosen[i].approved = true;
      this.drawCheck(i);
    }
    this.changed();
  }

  // The commit's mapping: every row with an employee, in the preview's order.
  mapping() {
    const items = [];
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId === null) return;
      items.push({ index: this.rows[i].index, employee_id: choice.employeeId, approved: choice.approved });
    });
    return items;
  }

  // How many rows go, their sum, and how many still wait for a check.
  count() {
    let rows = 0;
    let cents = 0;
    let unchecked = 0;
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId === null) return;
      rows += 1;
      cents += Number(this.rows[i].cents ?? 0);
      if (this.needsCheck(this.rows[i], choice.employeeId) && !choice.approved) unchecked += 1;
    });
    return { rows, cents, unchecked, employees: [...this.byEmployee.values()].filter((set) => set.size).length };
  }

  // The names of the rows that go (an employee chosen) and pass `test(row, choice)`.
  named(test) {
    const names = [];
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId !== null && test(this.rows[i], choice, i)) names.push(this.rowName(i));
    });
    return names;
  }

  // The rows given to an employee that another row also has.
  repeated() {
    return this.named((row, choice, i) => this.sharing(i).length > 0);
  }

  unchecked() {
    return this.named((row, choice) => this.needsCheck(row, choice.employeeId) && !choice.approved);
  }
}

// A preview whose rows are given to employees for `month`, as the import flow takes it: the commit
// sends the mapping and the file's name; `confirm(count)` words the question from what is chosen.
// `refusals` tells, for a refusal of the commit in the server's words, which rows it concerns:
// { message: () → names of rows }, or a function of the message for a sentence of its own.
// `foreseen` lists the server's messages the page can tell before asking (the rows are in view):
// the first whose rows are not empty is said at once, and nothing is asked or sent. `blocked`, a
// node, stands in place of the commit when the document as read will be refused whatever is chosen.
export function mappedPreview(choices, file, month, nodes, confirm, refusals, { foreseen = [], blocked = null } = {}) {
  const explain = (message) => {
    const rows = refusals[message]?.() ?? [];
    if (typeof rows === 'string') return rows;
    if (!rows.length) return '';
    return `${rows.length > 1 ? 'Linhas' : 'Linha'} em questão: ${rowList(rows)}.`;
  };
  return {
    nodes: [el('h3', {}, `Prévia: ${file.name} para ${formatMonth(month)}`), ...nodes],
    blocked,
    refusal: () => {
      const message = foreseen.find((m) => refusals[m]().length);
      return message ? `${message} ${explain(message)}` : '';
    },
    ready: () => choices.count().rows > 0,
    watch: (fn) => choices.watch((c) => fn(c.rows > 0)),
    body: () => ({ mapping: choices.mapping(), filename: file.name }),
    confirm: () => confirm(choices.count()),
    explain,
  };
}
