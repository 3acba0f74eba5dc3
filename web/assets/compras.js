// The three imports: the payroll PDF (each employee's net salary of the month), the purchases
// sheet (what employees bought at the store, charged to the month) and the employee sheet (many
// people registered at once). The server reads a file into a preview that it keeps under an id;
// the page shows how every row was read and matched, lets the person change a row's employee and
// mark what differs as checked, and commits the preview. A preview lives only on the server and
// may be gone by the commit: the same file is then read again, from the File the field holds.
import {
  ApiError, CONTRACTS, act, actAndReload, amount, api, confirmDialog, el, field, indicator, indicators, keepPlace, longTable,
  mark, messageLine, personSelect, say, table, tabs, tag, tagOf,
} from './app.js';
import {
  byName, formatDate, formatMoney, formatMonth, formatTimestamp, lastDayOfMonth, plural,
} from './inputs.js';

// ---- Shared pieces ------------------------------------------------------------------------------

function notice(text) {
  return el('p', { class: 'aviso-caixa' }, text);
}

// A preview's rows: a thousand of them, in blocks laid out only when scrolled to, inside a box
// of its own so the commit below stays in reach.
function previewList(id, label, widths, columns, rows) {
  return el('div', { class: 'rolagem previa-linhas' }, longTable(columns, rows, { id, label, widths, empty: 'Nenhuma linha.' }));
}

// ---- Choosing each row's employee ---------------------------------------------------------------

// "2", "2 e 5", "2, 5 e 9", the first ten and how many more: rows named in a sentence.
function rowList(names) {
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
class Choices {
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
function mappedPreview(choices, file, month, nodes, confirm, refusals, { foreseen = [], blocked = null } = {}) {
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

// ---- One import: the file, its preview, the commit ----------------------------------------------

// A file whose preview sent the person to another working month, read again there at once.
let carried = null;

// Changes the working month to `month` and reads `file` there in the import `id`.
async function readInMonth(ctx, id, file, month) {
  carried = { id, file };
  try {
    return await ctx.setMonth(month);
  } catch (error) {
    carried = null;
    throw error;
  }
}

// `kind`: `id`; `label`, `accept`, `hint` of the file field; `read(file)` sends the file for a
// preview; `show(reply, file)` turns the reply into { nodes, body(), ready(), watch(fn)?,
// confirm(), explain(message)?, refusal()?, blocked? } (`watch` hears whether anything is left to
// commit as choices change; `explain` names the rows a refusal concerns; `refusal` is what the
// server would refuse, said before anything is asked; `blocked` stands where the commit would be
// when the document cannot be imported as it is); `commit(body)` sends the commit;
// `applied(reply)` says what the commit did.
function importFlow(kind) {
  const input = el('input', { type: 'file', accept: kind.accept, id: `arquivo-${kind.id}` });
  const again = el('button', { type: 'button', hidden: true }, 'Ler de novo');
  const line = messageLine();
  const holder = el('div', { class: 'previa', id: `previa-${kind.id}` });
  let file = null;
  let reading = 0;

  async function read(button) {
    if (!file) return;
    // Only the latest reading is shown when another file was chosen meanwhile.
    const mine = ++reading;
    holder.replaceChildren();
    const reply = await act(button, line, () => kind.read(file), undefined, 'Lendo o arquivo…');
    if (!reply || mine !== reading) return;
    say(line, '');
    // Marks for the page benchmark: the reply in hand, the preview in the document.
    mark(`importar:${kind.id}:resposta`);
    holder.replaceChildren(...previewOf(reply, file));
    mark(`importar:${kind.id}:desenhado`);
  }

  function previewOf(reply, source) {
    const view = kind.show(reply, source);
    if (view.blocked) return [...view.nodes.filter(Boolean), el('div', { class: 'acoes acoes-importar' }, view.blocked)];
    const commit = el('button', { type: 'button', class: 'primario' }, kind.commitLabel);
    const commitLine = messageLine();
    const reread = el('button', { type: 'button', hidden: true }, 'Ler o arquivo de novo');
    reread.addEventListener('click', () => read(reread));
    commit.disabled = !view.ready();
    view.watch?.((ready) => {
      commit.disabled = !ready;
      // A refusal is about the choices it was given: once they change, its words go.
      if (commitLine.classList.contains('erro')) say(commitLine, '');
    });
    commit.addEventListener('click', async () => {
      // What the server would refuse whatever is answered is said before anything is asked.
      const refused = view.refusal?.();
      if (refused) {
        say(commitLine, refused, 'erro');
        commitLine.scrollIntoView({ block: 'nearest' });
        return;
      }
      say(commitLine, '');
      const [title, lines, label] = view.confirm();
      if (!await confirmDialog(title, lines, label)) return;
      reread.hidden = true;
      let expired = false;
      const result = await actAndReload(commit, commitLine, async () => {
        try {
          return await kind.commit({ preview_id: reply.preview_id, ...view.body() });
        } catch (error) {
          if (!(error instanceof ApiError)) throw error;
          expired = error.status === 410;
          // The server's words, then the rows they are about.
          const rows = view.explain?.(error.message);
          throw rows ? new ApiError(error.status, `${error.message} ${rows}`) : error;
        }
      }, undefined, kind.working);
      // Told beside the button, which the person may have scrolled far from.
      if (!result) commitLine.scrollIntoView({ block: 'nearest' });
      if (expired) {
        // The server no longer holds this preview: its message stays, and the file is offered
        // to be read again.
        commit.disabled = true;
        reread.hidden = false;
        reread.focus();
        return;
      }
      if (!result) return;
      const done = el('div', { class: 'resultado', id: `resultado-${kind.id}`, tabIndex: -1 },
        el('h3', {}, 'Importação concluída'), kind.applied(result));
      holder.replaceChildren(done);
      done.focus();
    });
    return [...view.nodes.filter(Boolean), el('div', { class: 'acoes acoes-importar' }, commit, reread, commitLine)];
  }

  input.addEventListener('change', () => {
    file = input.files[0] ?? null;
    again.hidden = !file;
    if (file) read(null);
    else holder.replaceChildren();
  });
  again.addEventListener('click', () => read(again));

  if (carried?.id === kind.id) {
    ({ file } = carried);
    carried = null;
    const list = new DataTransfer();
    list.items.add(file);
    input.files = list.files;
    again.hidden = false;
    read(null);
  }

  return el('div', { class: 'importacao' },
    el('div', { class: 'escolha-arquivo' }, field(kind.label, input, kind.hint), again),
    line, holder);
}

// ---- Payroll PDF --------------------------------------------------------------------------------

const PDF_STATUS = {
  matched: ['Confere', 'ativo'],
  review: ['Nome diferente do cadastro', 'alerta'],
  unmatched: ['Não encontrado', 'inativo'],
  duplicate: ['Registro repetido no PDF', 'inativo'],
};

function pdfStatus(row) {
  if (row.status === 'review' && row.sugestao_por_nome) return tag('Registro não encontrado; sugestão pelo nome', 'alerta');
  return tagOf(PDF_STATUS, row.status);
}

// The lines whose net the PDF printed negative: never imported, each shown with its person,
// amount and the server's reason. The printed total agrees when it is the sum of the imported
// lines, or that sum with these taken off, as a report that totals everyone prints it.
function negativeNets(reply) {
  const lines = reply.liquidos_negativos ?? [];
  const negative = lines.reduce((sum, l) => sum + l.cents, 0);
  const agrees = reply.pdf_total_cents === null || reply.pdf_total_cents === reply.sum_cents
    || reply.pdf_total_cents === reply.sum_cents + negative;
  const nodes = lines.length ? [el('section', { class: 'liquidos-negativos' },
    notice(`${plural(lines.length, 'linha tem', 'linhas têm')} líquido negativo no PDF: `
      + `${lines.length === 1 ? 'fica' : 'ficam'} fora da importação e ninguém recebe esse valor.`),
    table([
      { label: 'Registro', value: (l) => l.reg_raw },
      { label: 'Nome no PDF', value: (l) => l.name },
      { label: 'Valor', class: 'valor', value: (l) => formatMoney(l.cents) },
      { label: 'Situação', value: (l) => tag(l.motivo, 'inativo') },
    ], lines, { caption: 'Linhas não importadas' }))] : [];
  return { agrees, nodes };
}

// An amount of the reconciliation: cents, or a list of records with cents.
function centsOf(value) {
  if (Array.isArray(value)) return value.reduce((sum, v) => sum + Number(v?.cents ?? 0), 0);
  return Number(value ?? 0);
}

// How the sum of the salaries reaches the PDF's total, as the server worked it out: "Soma dos
// salários 5.531,05 − líquidos negativos 312,40 = 5.218,65 = Total do PDF", the difference when it
// does not; and the amounts the PDF prints apart from any salary, each with its person.
function reconciliation(reply) {
  const c = reply.conciliacao;
  const apart = reply.valores_a_parte ?? [];
  const nodes = [];
  if (c) nodes.push(reconciliationLine(c));
  if (apart.length) {
    nodes.push(el('section', { class: 'valores-a-parte' }, table([
      { label: 'Registro', value: (v) => v.reg },
      { label: 'Nome', value: (v) => v.nome },
      { label: 'Trechos do PDF', value: (v) => (v.fragmentos ?? []).join(' · ') },
      { label: 'Motivo', value: (v) => v.motivo },
    ], apart, { caption: `${plural(apart.length, 'valor listado', 'valores listados')} à parte, fora dos salários` })));
  }
  return { differs: c ? totalDiffers(c) : null, nodes };
}

// Whether the PDF prints a total that the sum, as reconciled, does not reach.
function totalDiffers(c) {
  return c.total_pdf !== null && c.total_pdf !== undefined && Boolean(c.diferenca);
}

function reconciliationLine(c) {
  const negatives = Math.abs(centsOf(c.liquidos_negativos));
  const terms = [['−', 'líquidos negativos', negatives], ['+', 'valores à parte', centsOf(c.valores_a_parte)],
    ['+', 'já importados', centsOf(c.ja_importados)]].filter(([, , cents]) => cents);
  const reached = centsOf(c.soma_linhas) - negatives + centsOf(c.valores_a_parte) + centsOf(c.ja_importados);
  let sentence = `Soma dos salários ${formatMoney(c.soma_linhas)}`
    + terms.map(([sign, label, cents]) => ` ${sign} ${label} ${formatMoney(cents)}`).join('')
    + (terms.length ? ` = ${formatMoney(reached)}` : '');
  const differs = totalDiffers(c);
  if (c.total_pdf === null || c.total_pdf === undefined) sentence += '; o PDF não imprime total.';
  else if (!differs) sentence += ' = Total do PDF';
  else sentence += `, mas o Total do PDF é ${formatMoney(c.total_pdf)}: diferença de ${formatMoney(Math.abs(c.diferenca))}.`;
  return el('p', { class: differs ? 'conciliacao aviso-caixa' : 'conciliacao', id: 'conciliacao-pdf' }, sentence);
}

// Rows whose registration found the employee and whose name alone differs from the register,
// still given to that employee and to no other row, and not yet checked.
function nameOnlyRows(choices) {
  return choices.rows.filter((row) => row.status === 'review' && !row.sugestao_por_nome && !row.duplicate
    && choices.chosen[row.index].employeeId === row.employee_id && !choices.chosen[row.index].approved
    && !choices.sharing(row.index).length);
}

// Those rows checked in one action, each pair (name in the PDF → registered name) in view and
// their count on the button. A row the registration did not find, or a repeated one, is never
// among them: the person looks at each of those.
function checkAllNames(choices) {
  const box = el('section', { class: 'conferir-nomes', id: 'conferir-nomes', 'aria-labelledby': 'conferir-nomes-titulo' });
  let shown = null;
  const update = () => {
    const rows = nameOnlyRows(choices);
    const key = rows.map((r) => r.index).join(',');
    if (key === shown) return;
    shown = key;
    if (!rows.length) {
      box.replaceChildren();
      return;
    }
    const button = el('button', { type: 'button' }, `Conferir todas (${rows.length})`);
    button.addEventListener('click', () => choices.approve(rows.map((r) => r.index)));
    box.replaceChildren(
      el('h3', { id: 'conferir-nomes-titulo' }, `${plural(rows.length, 'linha tem', 'linhas têm')} o registro `
        + 'encontrado e só o nome diferente do cadastro'),
      el('div', { class: 'rolagem pares-nomes' }, el('ol', {}, rows.map((r) => el('li', {},
        `Linha ${r.index + 1}: `, el('span', { class: 'nome-arquivo' }, r.name), ' → ',
        el('span', { class: 'nome-cadastro' }, r.employee_name))))),
      el('div', { class: 'acoes' }, button));
  };
  choices.watch(update);
  update();
  return box;
}

// Instead of the import, for a PDF of another month: the working month changed to the PDF's and
// the same file read there.
function otherMonth(ctx, reply, file) {
  const detected = reply.detected_month;
  const line = messageLine();
  const button = el('button', { type: 'button', class: 'primario' }, `Trabalhar em ${formatMonth(detected)} e ler o PDF lá`);
  button.addEventListener('click', () => act(button, line, () => readInMonth(ctx, 'pdf', file, detected)));
  return el('div', { class: 'pdf-outro-mes' }, button, line);
}

function pdfPreview(ctx, state, reply, file) {
  const negatives = negativeNets(reply);
  const reconciled = reconciliation(reply);
  const month = ctx.month;
  const rows = reply.rows;
  const people = state.employees ?? [];
  // Only CLT employees are paid by the payroll; freelancers are paid by their days.
  const choices = new Choices(rows, people.filter((e) => e.contract === 'CLT'), {
    // A row is taken as it stands only when the registration found the employee and the names
    // agree, and it goes to that employee; anything else is the person's call.
    needsCheck: (row, id) => row.status !== 'matched' || row.employee_id !== id,
    cannotCheck: (row) => (row.duplicate ? 'Corrija o PDF' : ''),
    rowsLabel: 'Linhas a importar',
    rowName: (i) => String(rows[i].index + 1),
    statusOf: pdfStatus,
    twice: 'Mesmo funcionário',
  });

  const warnings = [];
  const wrongMonth = Boolean(reply.detected_month) && reply.detected_month !== month;
  // The reconciliation the server sends decides; without it, the figures of the reply.
  const sumDiffers = reconciled.differs ?? !negatives.agrees;
  if (wrongMonth) {
    warnings.push(notice(`O PDF é da competência ${formatMonth(reply.detected_month)} e a competência de trabalho é `
      + `${formatMonth(month)}: ele não pode ser importado aqui. Para importá-lo, trabalhe em `
      + `${formatMonth(reply.detected_month)} (botão no fim da prévia).`));
  }
  if (sumDiffers) {
    warnings.push(notice(reply.conciliacao
      ? 'A soma não chega ao total impresso no PDF: a importação seria recusada. Confira as linhas abaixo e o relatório de origem.'
      : `A soma das linhas reconhecidas (${formatMoney(reply.sum_cents)}) difere do total impresso no PDF `
        + `(${formatMoney(reply.pdf_total_cents)}), uma diferença de `
        + `${formatMoney(Math.abs(reply.pdf_total_cents - reply.sum_cents))}: a importação seria recusada. `
        + 'Confira as linhas abaixo e o relatório de origem.'));
  }
  const duplicates = rows.filter((r) => r.duplicate).length;
  if (duplicates) {
    warnings.push(notice(`${plural(duplicates, 'linha tem', 'linhas têm')} registro repetido no PDF: a importação é `
      + 'recusada enquanto uma delas for importada. Corrija o arquivo de origem ou escolha "Não importar" nelas.'));
  }
  if (reply.valor_zero) {
    warnings.push(notice(`${plural(reply.valor_zero, 'linha tem', 'linhas têm')} valor zero: o salário do mês `
      + 'desses funcionários será apagado.'));
  }
  if (reply.linhas_ignoradas) {
    warnings.push(notice(`${plural(reply.linhas_ignoradas, 'linha terminada em valor não foi reconhecida', 'linhas terminadas em valor não foram reconhecidas')} `
      + 'como salário (sem registro, nome e valor na mesma linha).'));
  }

  const summary = indicators([
    indicator('Linhas lidas', `${rows.length} em ${plural(reply.pages, 'página', 'páginas')}`),
    indicator('Formato', reply.format),
    indicator('Competência do PDF', reply.detected_month ? formatMonth(reply.detected_month) : 'não encontrada'),
    indicator('Soma reconhecida', formatMoney(reply.sum_cents)),
    indicator('Total do PDF', reply.pdf_total_cents === null ? 'não impresso' : formatMoney(reply.pdf_total_cents)),
    choices.live.rows, choices.live.waiting]);

  const list = previewList('previa-pdf-linhas', `Linhas do PDF (${rows.length})`,
    '4rem 6rem minmax(9rem, 1.4fr) 7rem minmax(9rem, 1.2fr) minmax(12rem, 1.3fr) 8.5rem', [
    { label: 'Linha', value: (r) => String(r.index + 1) },
    { label: 'Registro', value: (r) => r.reg_raw },
    { label: 'Nome no PDF', value: (r) => r.name },
    { label: 'Valor', class: 'valor', value: (r) => formatMoney(r.cents) },
    { label: 'Situação', value: (r) => choices.statusCell(r.index) },
    { label: 'Funcionário', value: (r) => choices.picker(r.index, `Funcionário da linha ${r.index + 1}`) },
    { label: 'Conferência', value: (r) => choices.checkCell(r.index, `Linha ${r.index + 1} conferida`) },
  ], rows);

  const missing = missingFromPdf(choices, reply.sem_salario, state, month);
  // A document that will be refused whatever is chosen offers the way to fix it, not the import.
  let blocked = null;
  if (wrongMonth) blocked = otherMonth(ctx, reply, file);
  else if (sumDiffers) blocked = notice('Nada a importar deste PDF enquanto a soma não conferir com o total impresso.');
  const nodes = [summary, ...warnings, ...reconciled.nodes, blocked ? null : checkAllNames(choices), list,
    ...negatives.nodes, missing];

  const chosenWhere = (test) => () => choices.named((row, choice) => test(row, choice.employeeId));
  const contract = new Map(people.map((e) => [e.id, e.contract]));
  const salaryPlans = new Set((state.scheduled_items ?? []).filter((i) => i.rubric === 'salary').map((i) => i.employee_id));
  const REPEATED = 'Linhas ou funcionários repetidos.';
  const UNCHECKED = 'Há divergências que precisam de aprovação explícita.';
  return mappedPreview(choices, file, month, nodes, (c) => [
    `Importar ${plural(c.employees, 'salário', 'salários')} em ${formatMonth(month)}?`, [
      `O salário líquido de ${formatMonth(month)} de cada funcionário escolhido passa a ser o valor do PDF `
        + `(soma ${formatMoney(c.cents)}); um valor zero apaga o salário do mês.`,
      'Uma cópia de segurança do banco é feita antes, e o PDF fica guardado para baixar depois.',
    ], 'Importar salários'], {
    [REPEATED]: () => choices.repeated(),
    [UNCHECKED]: () => choices.unchecked(),
    'Há registro duplicado no PDF. Corrija o arquivo de origem.': chosenWhere((row) => row.duplicate),
    'Freelancer deve ser lancado no calendario de diarias.': chosenWhere((row, id) => contract.get(id) === 'FREELANCER'),
    'Funcionário não existe mais.': chosenWhere((row, id) => !contract.has(id)),
    'Ha salario recorrente para um funcionario selecionado. Encerre essa recorrencia na competencia antes de importar o PDF, para evitar pagamento duplicado.':
      chosenWhere((row, id) => salaryPlans.has(id)),
    // The server names the document's month as it stores it: said again as the screen says months.
    [`Competência do PDF difere da selecionada. Selecione ${reply.detected_month}.`]: () => `O PDF é de `
      + `${formatMonth(reply.detected_month)}: escolha ${formatMonth(reply.detected_month)} no topo e leia o arquivo de novo.`,
  }, { foreseen: [REPEATED, UNCHECKED], blocked });
}

// Why a CLT employee is not expected in the month's payroll: on INSS leave the whole month, hired
// after it or terminated before it; '' when expected. A termination within the month or a
// vacation leaves the month's salary to be paid.
function outsideMonth(employee, absences, month) {
  if (!employee) return '';
  const first = `${month}-01`;
  const last = lastDayOfMonth(month);
  if (employee.hired_on && employee.hired_on > last) return `Início do contrato em ${formatDate(employee.hired_on)}`;
  if (employee.terminated_on && employee.terminated_on < first) return `Desligado em ${formatDate(employee.terminated_on)}`;
  const leave = absences.find((a) => a.employee_id === employee.id && a.kind === 'inss' && a.start_date <= first
    && (!a.end_date || a.end_date >= last));
  if (leave) return `Afastado pelo INSS o mês todo (desde ${formatDate(leave.start_date)})`;
  return '';
}

// The CLT employees the PDF leaves out, less those the person has given a row since; those not
// expected in the month's payroll stand apart, each with the reason.
function missingFromPdf(choices, unlisted, state, month) {
  const box = el('div');
  const byId = new Map((state.employees ?? []).map((e) => [e.id, e]));
  const absences = state.absences ?? [];
  const reasons = new Map(unlisted.map((e) => [e.employee_id, outsideMonth(byId.get(e.employee_id), absences, month)]));
  const leftOut = () => {
    const chosen = new Set(choices.chosen.map((c) => c.employeeId));
    return unlisted.filter((e) => !chosen.has(e.employee_id));
  };
  const draw = (remaining) => {
    const left = byName(remaining.filter((e) => !reasons.get(e.employee_id)), (e) => e.name);
    const outside = byName(remaining.filter((e) => reasons.get(e.employee_id)), (e) => e.name);
    const given = unlisted.length - remaining.length;
    const note = given ? ` (${plural(given, 'outro foi escolhido', 'outros foram escolhidos')} numa linha)` : '';
    const previous = box.querySelector('details.sem-salario')?.open;
    // replaceChildren() would write a part left out as "null".
    box.replaceChildren(...[left.length
      ? el('details', { class: 'sem-salario', open: previous },
        el('summary', {}, `${plural(left.length, 'funcionário CLT ativo não aparece', 'funcionários CLT ativos não aparecem')} no PDF${note}`),
        table([
          { label: 'Registro', value: (e) => e.reg },
          { label: 'Nome', value: (e) => e.name },
          { label: 'Setor', value: (e) => e.sector },
        ], left))
      : el('p', { class: 'dica sem-salario' }, `Todos os funcionários CLT ativos aparecem no PDF${note}.`),
    outside.length
      ? el('div', { class: 'fora-do-mes' },
        el('p', {}, `Fora do mês: ${outside.map((e) => e.name).join(', ')}.`),
        table([
          { label: 'Registro', value: (e) => e.reg },
          { label: 'Nome', value: (e) => e.name },
          { label: 'Motivo', value: (e) => reasons.get(e.employee_id) },
        ], outside, { caption: `${plural(outside.length, 'funcionário CLT não aparece', 'funcionários CLT não aparecem')} no PDF e não ${outside.length === 1 ? 'trabalhou' : 'trabalharam'} no mês` }))
      : null].filter(Boolean));
  };
  // Drawn again only when who is left changed, not at every row chosen.
  let shown = null;
  const update = () => {
    const remaining = leftOut();
    const key = remaining.map((e) => e.employee_id).join(',');
    if (key === shown) return;
    shown = key;
    draw(remaining);
  };
  choices.watch(update);
  update();
  return box;
}

// The PDFs imported for the month, each downloadable as the server kept it.
function storedPdfs(state) {
  const imports = state.imports ?? [];
  return el('section', { class: 'parte', id: 'pdfs-importados' },
    el('h2', {}, `PDFs importados em ${formatMonth(state.month)}`),
    table([
      { label: 'Importado em', value: (i) => formatTimestamp(i.created_at) },
      { label: 'Arquivo', value: (i) => i.filename },
      { label: 'Linhas aplicadas', class: 'valor', value: (i) => `${i.rows_applied} de ${i.rows_found}` },
      { label: 'Soma', class: 'valor', value: (i) => formatMoney(i.sum_cents) },
      { label: 'Total do PDF', class: 'valor', value: (i) => (i.pdf_total_cents === null ? '—' : formatMoney(i.pdf_total_cents)) },
      {
        label: 'PDF',
        value: (i) => el('a', { href: api.address('pdf/original', { id: i.id }), download: `folha_${i.competence}.pdf` }, 'Baixar PDF'),
      },
    ], imports, { empty: 'Nenhum PDF importado nesta competência.' }));
}

function pdfPart(ctx, state) {
  const stored = el('div');
  let current = state;
  const flow = importFlow({
    id: 'pdf',
    label: 'Arquivo PDF da folha',
    accept: '.pdf,application/pdf',
    hint: 'O resumo de líquidos do sistema de folha, em PDF com texto. Importa para a competência de trabalho.',
    commitLabel: 'Importar salários',
    read: (file) => api.upload('pdf/preview', file, { month: ctx.month }),
    show: (reply, file) => pdfPreview(ctx, current, reply, file),
    working: 'Importando os salários…',
    commit: (body) => api.post('pdf/commit', body),
    applied: (r) => el('p', {}, `${plural(r.applied, 'salário importado', 'salários importados')}, `
      + `soma ${formatMoney(r.sum_cents)}. O PDF ficou guardado na lista abaixo.`),
  });
  // The register may change meanwhile (a sheet of new people imported): later previews offer it.
  const redraw = (s) => {
    current = s;
    stored.replaceChildren(storedPdfs(s));
  };
  redraw(state);
  return { nodes: [el('p', { class: 'dica' }, 'Lê o salário líquido de cada funcionário no PDF e o lança como '
    + 'Salário líquido da competência.'), flow, stored], redraw };
}

// ---- Purchases sheet ----------------------------------------------------------------------------

function purchaseStatus(row) {
  switch (row.status) {
    case 'matched': return tag('Nome confere', 'ativo');
    case 'review': return tag(`Nome parecido (${row.similaridade}%)`, 'alerta');
    case 'homonimo': return tag('Mais de um funcionário com este nome', 'inativo');
    case 'duplicate': return tag('Funcionário sugerido para mais de uma pessoa', 'alerta');
    case 'unmatched': return tag('Não encontrado', 'inativo');
    default: return tag(row.status);
  }
}

function subtotalOf(row) {
  if (row.subtotal_cents === null) return '—';
  if (!row.subtotal_diverge) return formatMoney(row.subtotal_cents);
  return el('span', { class: 'negativo' }, formatMoney(row.subtotal_cents), ' ',
    el('small', { class: 'nao-bate' }, `não bate: ${row.linhas_subtotal.length > 1 ? 'linhas' : 'linha'} ${row.linhas_subtotal.join(', ')}`));
}

function purchasesPreview(ctx, people, rubricLabel, reply, file) {
  const month = ctx.month;
  const rows = reply.linhas;
  const choices = new Choices(rows, people, {
    needsCheck: (row, id) => row.status !== 'matched' || row.employee_id !== id || row.subtotal_diverge,
    rowsLabel: 'Pessoas a lançar',
    rowName: (i) => `${rows[i].primeira_linha} (${rows[i].nome})`,
    statusOf: purchaseStatus,
    // Allowed (the purchases are added up) but seldom meant.
    twice: 'Mesmo funcionário (compras somadas)',
  });

  const warnings = [];
  if (reply.competencia_detectada && reply.competencia_detectada !== month) {
    warnings.push(notice(`As compras da planilha são de ${formatMonth(reply.competencia_detectada)}; serão lançadas `
      + `na competência de trabalho, ${formatMonth(month)}.`));
  }
  if (reply.competencias_encontradas.length > 1) {
    warnings.push(notice(`A planilha tem compras de mais de um mês: ${reply.competencias_encontradas.map(formatMonth).join(', ')}.`));
  }
  const posted = postedBefore(reply, month);
  if (posted) warnings.push(notice(posted.sentence));
  if (reply.subtotais_divergentes) {
    warnings.push(notice(`${plural(reply.subtotais_divergentes, 'subtotal da planilha não bate', 'subtotais da planilha não batem')} `
      + 'com a soma das compras acima dele: confira as pessoas marcadas antes de importar.'));
  }
  const problems = reply.linhas_com_problema.length
    ? el('details', { class: 'linhas-problema' },
      el('summary', {}, `${plural(reply.linhas_com_problema.length, 'linha não foi lida', 'linhas não foram lidas')}`
        + `${reply.linhas_com_problema.length >= 50 ? ' (as 50 primeiras)' : ''}`),
      table([
        { label: 'Linha', class: 'valor', value: (p) => String(p.linha) },
        { label: 'Motivo', value: (p) => (p.motivo === 'sem nome' ? 'Sem nome' : 'Valor ilegível') },
      ], reply.linhas_com_problema))
    : null;

  const summary = indicators([
    indicator('Pessoas na planilha', String(rows.length)),
    indicator('Compras', String(reply.compras)),
    indicator('Total da planilha', amount(reply.total_cents)),
    indicator('Subtotais conferidos', reply.subtotais_divergentes
      ? `${reply.subtotais} (${reply.subtotais_divergentes} não ${reply.subtotais_divergentes === 1 ? 'bate' : 'batem'})`
      : String(reply.subtotais)),
    indicator('Mês das compras', reply.competencia_detectada ? formatMonth(reply.competencia_detectada) : 'sem datas'),
    choices.live.rows, choices.live.waiting]);

  const list = previewList('previa-compras-linhas', `Pessoas da planilha (${rows.length})`,
    '4rem minmax(9rem, 1.4fr) 5.5rem 7rem 8.5rem minmax(9rem, 1.1fr) minmax(12rem, 1.3fr) 8.5rem', [
    { label: 'Linha', class: 'valor', value: (r) => String(r.primeira_linha) },
    { label: 'Nome na planilha', value: (r) => r.nome },
    { label: 'Compras', class: 'valor', value: (r) => String(r.itens) },
    { label: 'Valor', class: 'valor', value: (r) => amount(r.cents) },
    { label: 'Subtotal', class: 'valor', value: subtotalOf },
    { label: 'Situação', value: (r) => choices.statusCell(r.index) },
    { label: 'Funcionário', value: (r) => choices.picker(r.index, `Funcionário de ${r.nome}`) },
    { label: 'Conferência', value: (r) => choices.checkCell(r.index, `${r.nome} conferido`) },
  ], rows);

  const question = (c) => {
    const lines = [
      `As compras e o valor de ${rubricLabel} de ${formatMonth(month)} de cada funcionário escolhido são substituídos `
        + `pelos da planilha (total ${formatMoney(c.cents)}); os dos outros funcionários ficam como estão.`,
      'Um total zero ou negativo apaga o valor do mês. Uma cópia de segurança do banco é feita antes.',
    ];
    if (!posted?.elsewhere) {
      return [`Lançar as compras de ${plural(c.employees, 'funcionário', 'funcionários')} em ${formatMonth(month)}?`, lines, 'Lançar compras'];
    }
    return [`Lançar de novo compras já lançadas em ${posted.elsewhere}?`, [posted.sentence,
      `Lançadas também em ${formatMonth(month)}, estas compras são descontadas outra vez dos mesmos funcionários.`,
      ...lines], 'Lançar de novo'];
  };
  const UNCHECKED = 'Há nomes ou subtotais divergentes que precisam ser marcados como conferidos.';
  return mappedPreview(choices, file, month, [summary, ...warnings, problems, list], question, {
    [UNCHECKED]: () => choices.unchecked(),
    'Funcionário não existe mais.': () => choices.named((row, choice) => !people.some((e) => e.id === choice.employeeId)),
  }, { foreseen: [UNCHECKED] });
}

// Where the sheet's purchases were posted before, as the server found them (by employee, date and
// amount): { sentence, elsewhere (the other months, or '' when only this one) }, or null.
function postedBefore(reply, month) {
  const found = reply.ja_lancadas;
  if (!found?.iguais) return null;
  const where = (imports) => rowList(imports.map((i) => `${formatMonth(i.competencia)} (importação de ${formatDate(i.importado_em)})`));
  const which = found.iguais === found.compras ? 'Estas compras'
    : `${found.iguais} das ${found.compras} compras desta planilha`;
  const verb = found.iguais === 1 && found.compras !== 1 ? 'já foi lançada' : 'já foram lançadas';
  let sentence = `${which} ${verb} em ${where(found.lancamentos)}.`;
  const others = found.lancamentos.filter((i) => i.competencia !== month);
  if (!others.length) {
    sentence += ' Lançar de novo nesta competência substitui as compras dos funcionários escolhidos, sem somá-las.';
  }
  return { sentence, elsewhere: rowList([...new Set(others.map((i) => formatMonth(i.competencia)))]) };
}

// The purchases stored for the month, person by person, with what each was charged.
function purchaseItems(month, reply) {
  // In the order Brazilians file names (Álvaro among the A's), each person's purchases as stored.
  const items = byName(reply.items ?? []);
  const booked = Object.values(reply.lancado ?? {}).reduce((s, v) => s + Number(v), 0);
  const people = new Set(items.map((i) => i.employee_id)).size;
  return el('section', { class: 'parte', id: 'compras-lancadas' },
    el('h2', {}, `Compras lançadas em ${formatMonth(month)}`),
    items.length ? el('p', { class: 'resumo-mes' }, `${plural(items.length, 'compra', 'compras')} de `
      + `${plural(people, 'funcionário', 'funcionários')}; valor lançado no mês: ${formatMoney(booked)}.`) : null,
    el('div', { class: 'rolagem previa-linhas' }, table([
      { label: 'Funcionário', value: (i) => `${i.full_name} (${i.reg})` },
      { label: 'Data', value: (i) => formatDate(i.data) },
      { label: 'Histórico', value: (i) => i.historico },
      { label: 'Origem', value: (i) => i.origem },
      { label: 'Valor', class: 'valor', value: (i) => amount(i.cents) },
      { label: 'Nome na planilha', value: (i) => i.nome_planilha },
      { label: 'Arquivo', value: (i) => `${i.arquivo}, linha ${i.linha}` },
    ], items, { empty: 'Nenhuma compra lançada nesta competência.' })));
}

// The sheet as the reader takes it: the columns it looks for by their title on the first line,
// and how the line that closes each person's purchases must look.
function sheetForm() {
  return el('details', { class: 'formato-planilha', id: 'formato-compras' },
    el('summary', {}, 'Como a planilha deve estar: colunas Funcionário e Valor (Emissão, Histórico, Origem e Baixa '
      + 'quando houver), e uma linha SUBTOTAL depois das compras de cada pessoa'),
    el('ul', {},
      el('li', {}, 'Primeira linha com os títulos das colunas. Obrigatórias: Funcionário (ou Nome, Colaborador, '
        + 'Cliente) e Valor (ou Valor R$, Total). Lidas quando existem: Emissão (ou Data), Histórico (ou '
        + 'Descrição), Origem (ou PDV, Caixa) e Baixa (ou Vencimento).'),
      el('li', {}, 'Uma linha por compra: o nome do funcionário como na planilha do caixa, a data (dd/mm/aaaa) e o '
        + 'valor ("R$ 45,90", "45,90"; negativo com "-" ou entre parênteses).'),
      el('li', {}, 'Depois das compras de cada pessoa, a linha de subtotal: SUBTOTAL na coluna do funcionário e a '
        + 'soma das compras dela na coluna do valor. As linhas TOTAL e TOTAL GERAL são ignoradas.')),
    el('pre', { class: 'exemplo-planilha' }, [
      'Funcionário;Emissão;Baixa;Origem;Histórico;Valor',
      'JOSÉ DA SILVA;03/03/2025;;PDV - 1;PADARIA;R$ 45,90',
      'JOSÉ DA SILVA;10/03/2025;;PDV - 1;AÇOUGUE;R$ 120,00',
      'SUBTOTAL;;;;;R$ 165,90'].join('\n')));
}

function purchasesPart(ctx, state) {
  const stored = el('div');
  let people = state.employees ?? [];
  const line = messageLine();
  const rubricLabel = (state.rubrics ?? []).find((r) => r.id === 'comp_merc')?.label ?? 'Compras de mercado';
  const flow = importFlow({
    id: 'compras',
    label: 'Planilha de compras (CSV)',
    accept: '.csv,text/csv,text/plain',
    hint: 'A planilha do mês exportada do caixa, salva como CSV (separado por ponto e vírgula). Lança na competência de trabalho.',
    commitLabel: 'Lançar compras',
    read: (file) => api.upload('compras/preview', file, { month: ctx.month }),
    show: (reply, file) => purchasesPreview(ctx, people, rubricLabel, reply, file),
    working: 'Lançando as compras…',
    commit: (body) => api.post('compras/commit', body),
    applied: (r) => el('p', {}, `Compras lançadas para ${plural(r.aplicados, 'funcionário', 'funcionários')}, `
      + `total ${formatMoney(r.total_cents)}. As compras do mês estão na lista abaixo.`),
  });
  const redraw = async (s) => {
    people = s.employees ?? [];
    const reply = await act(null, line, () => api.get('compras/itens', { month: s.month }));
    if (reply) stored.replaceChildren(purchaseItems(s.month, reply));
  };
  redraw(state);
  return {
    nodes: [el('p', { class: 'dica' }, `Lança as compras de cada funcionário na rubrica ${rubricLabel} da competência.`),
      sheetForm(), flow, line, stored],
    redraw,
  };
}

// ---- Employee sheet -----------------------------------------------------------------------------

// A line already registered or refused says why, in the reader's words.
function batchStatus(row) {
  if (row.status === 'novo') return tag('Novo', 'ativo');
  if (row.status === 'existe') return tag(row.motivo || 'Já cadastrado');
  return el('span', {}, tag('Erro', 'inativo'), ' ', row.motivo);
}

function batchPreview(reply, file) {
  const rows = reply.linhas;
  const summary = indicators([
    indicator('Novos', String(reply.novos)),
    indicator('Já cadastrados', String(reply.existentes)),
    indicator('Com erro', String(reply.erros))]);
  const list = previewList('previa-lote-linhas', `Linhas da planilha (${rows.length})`,
    '4rem 6rem minmax(9rem, 1.4fr) minmax(7rem, 1fr) 8.5rem minmax(6rem, 0.8fr) minmax(6rem, 0.8fr) 6rem 7.5rem minmax(10rem, 1.4fr)', [
    { label: 'Linha', class: 'valor', value: (r) => String(r.linha) },
    { label: 'Registro', value: (r) => r.reg },
    { label: 'Nome completo', value: (r) => r.full_name },
    { label: 'Nome abreviado', value: (r) => r.short_name },
    { label: 'Contrato', value: (r) => CONTRACTS[r.contract] ?? r.contract },
    { label: 'Setor', value: (r) => r.sector },
    { label: 'Função', value: (r) => r.job_title },
    { label: 'Diária', class: 'valor', value: (r) => (r.daily_cents ? formatMoney(r.daily_cents) : '') },
    { label: 'Início', value: (r) => formatDate(r.hired_on) },
    { label: 'Situação', value: batchStatus },
  ], rows);
  return {
    nodes: [el('h3', {}, `Prévia: ${file.name}`), summary,
      reply.novos ? null : notice('Nenhum funcionário novo na planilha: nada a cadastrar.'), list],
    ready: () => reply.novos > 0,
    body: () => ({}),
    confirm: () => [`Cadastrar ${plural(reply.novos, 'funcionário novo', 'funcionários novos')}?`, [
      'Cada linha nova vira um cadastro ativo; as linhas já cadastradas e as com erro ficam de fora, e nenhum '
        + 'cadastro existente é alterado.',
      'Uma cópia de segurança do banco é feita antes.',
    ], 'Cadastrar'],
  };
}

function batchResult(reply) {
  const done = el('p', {}, `${plural(reply.criados, 'funcionário cadastrado', 'funcionários cadastrados')}.`);
  if (!reply.falhas.length) return done;
  return el('div', {}, done, table([
    { label: 'Linha', class: 'valor', value: (f) => String(f.linha) },
    { label: 'Motivo', value: (f) => f.motivo },
  ], reply.falhas, { caption: `${plural(reply.falhas.length, 'linha recusada', 'linhas recusadas')}` }));
}

function batchPart() {
  const flow = importFlow({
    id: 'lote',
    label: 'Planilha de funcionários (CSV)',
    accept: '.csv,text/csv,text/plain',
    hint: 'Preencha a planilha modelo e salve como CSV (separado por ponto e vírgula).',
    commitLabel: 'Cadastrar funcionários',
    read: (file) => api.upload('funcionarios/lote/preview', file),
    show: batchPreview,
    working: 'Cadastrando os funcionários…',
    commit: (body) => api.post('funcionarios/lote/commit', body),
    applied: batchResult,
  });
  return {
    nodes: [
      el('p', { class: 'dica' }, 'Cadastra de uma vez os funcionários de uma planilha. ',
        el('a', { href: api.address('funcionarios/modelo.csv'), download: 'KAVU_modelo_funcionarios.csv' }, 'Baixar a planilha modelo'),
        ' com as colunas e dois exemplos.'),
      flow],
    redraw: () => {},
  };
}

// ---- The screen ---------------------------------------------------------------------------------

const PARTS = [
  { id: 'pdf', title: 'PDF da folha', build: pdfPart },
  { id: 'compras', title: 'Planilha de compras', build: purchasesPart },
  { id: 'lote', title: 'Planilha de funcionários', build: batchPart },
];

export async function drawImports(container, ctx, params) {
  const line = messageLine();
  container.append(line);
  const state = await act(null, line, () => ctx.state());
  if (!state) return;
  const closed = el('p', { class: 'aviso-caixa', hidden: !state.closed },
    `A competência ${formatMonth(state.month)} está fechada: reabra-a antes de importar salários ou compras.`);
  const parts = PARTS.map((part) => {
    const built = part.build(ctx, state);
    const panel = el('div', { class: 'painel-aba', id: `painel-${part.id}` }, built.nodes);
    return { id: part.id, title: part.title, panel, redraw: built.redraw };
  });
  const list = tabs(parts, {
    label: 'Importações',
    selected: params.get('aba'),
    // The tab is kept in the address, so a reload opens it again; no re-draw is asked.
    onChoose: (id) => keepPlace({ aba: id }),
  });
  container.append(closed, list.node, ...parts.map((p) => p.panel));
  ctx.onState((s) => {
    closed.hidden = !s.closed;
    for (const part of parts) part.redraw(s);
  });
}
