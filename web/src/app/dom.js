// DOM builders every screen uses: elements, fields, tables, tabs, calendars, dialogs; nothing
// here ever parses HTML.
import { ApiError } from './api.js';
import { ctx } from './estado.js';
import { byName, daysInMonth, formatMoney, formatMonth, weekdayOf } from '../servidos/inputs.js';

// ---- DOM helpers --------------------------------------------------------------------------------

// el('button', {class: 'primario', type: 'button', onclick: fn}, 'Salvar'). Keys that name a
// property of the element are set as properties, "on…" keys add listeners, the rest are attributes.
// Text children become text nodes: nothing here ever parses HTML.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props ?? {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key.startsWith('on') && typeof value === 'function') node.addEventListener(key.slice(2), value);
    else if (key in node && !key.includes('-')) node[key] = value;
    else node.setAttribute(key, value === true ? '' : value);
  }
  append(node, children);
  if (tag === 'td' || tag === 'th') markLong(node);
  return node;
}

// A table's columns are as wide as their longest words, so a cell whose text has a word too long
// to be read as one (a name or label written without spaces) is marked to break anywhere
// (app.css); every other word stays whole. Cells written after they are made are marked again.
const LONG_WORD = 25;

export function markLong(cell) {
  cell.classList.toggle('longo', hasLongWord(cell.textContent));
  return cell;
}

// Whether `text` has a run of LONG_WORD characters without whitespace. A plain walk, not a regular
// expression: a backtracking match over a name of ten million characters (one a crafted restore
// can hold) runs out of stack.
export function hasLongWord(text) {
  let run = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const space = code === 32 || (code >= 9 && code <= 13) || code === 0xa0 || code === 0x1680
      || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f
      || code === 0x205f || code === 0x3000 || code === 0xfeff;
    run = space ? 0 : run + 1;
    if (run >= LONG_WORD) return true;
  }
  return false;
}

export function append(node, children) {
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

export function clear(node) {
  node.replaceChildren();
  return node;
}

let fieldCount = 0;

// A labelled field: the label names the control for readers and clicks.
export function field(label, control, hint) {
  if (!control.id) control.id = `campo-${++fieldCount}`;
  const hintNode = hint ? el('small', { class: 'dica', id: `${control.id}-dica` }, hint) : null;
  if (hintNode) control.setAttribute('aria-describedby', hintNode.id);
  return el('div', { class: 'campo' }, el('label', { htmlFor: control.id }, label), control, hintNode);
}

// The place beside an action where its outcome is told: the server's message on a refusal.
export function messageLine() {
  return el('p', { class: 'mensagem', role: 'status', 'aria-live': 'polite' });
}

export function say(line, text, kind = 'ok') {
  if (!line) return;
  line.textContent = text ?? '';
  line.className = `mensagem ${text ? kind : ''}`;
  line.setAttribute('role', kind === 'erro' ? 'alert' : 'status');
}

// Work under way, told in `line` until `done()` is called: a turning mark, what is being done
// and the seconds gone. Without a `label` it shows only once the work has taken a second (app.css),
// so quick work does not blink; the seconds are for the eye, not read out every second.
export function working(line, label) {
  if (!line) return () => {};
  const started = performance.now();
  const seconds = el('span', { class: 'segundos', 'aria-hidden': 'true' });
  const node = el('span', { class: label ? 'trabalhando' : 'trabalhando demorado' },
    el('span', { class: 'girando', 'aria-hidden': 'true' }), label ?? 'Trabalhando…', seconds);
  say(line, '');
  line.append(node);
  const timer = setInterval(() => {
    seconds.textContent = ` ${Math.floor((performance.now() - started) / 1000)} s`;
  }, 1000);
  return () => {
    clearInterval(timer);
    node.remove();
  };
}

// Runs an action started by `button`: the button is held while it runs, which `line` tells once
// it takes a while (in the words of `label` at once, when given); a refusal is told in `line` in
// the server's words and the action's result (or undefined on refusal) is returned.
export async function act(button, line, work, success, label) {
  if (button) button.disabled = true;
  const done = working(line, label);
  try {
    const result = await work();
    if (success) say(line, typeof success === 'function' ? success(result) : success, 'ok');
    return result;
  } catch (error) {
    if (!(error instanceof ApiError)) throw error;
    say(line, error.message, 'erro');
    forgetOnChange(line);
    return undefined;
  } finally {
    done();
    if (button) button.disabled = false;
  }
}

// A refusal told in a form is about what the form held when it was sent: once the person changes
// anything in it, the words no longer fit and go, unless something else was said meanwhile.
function forgetOnChange(line) {
  const told = line?.textContent;
  const form = line?.closest('form');
  if (!form) return;
  const forget = () => {
    if (line.textContent === told) say(line, '');
  };
  form.addEventListener('input', forget, { once: true });
  form.addEventListener('change', forget, { once: true });
}

// An action that changes what the server keeps: run as act() does, then the month state read
// again, so whatever listens redraws from the server's word before the success is told. Returns the
// reply, or undefined on refusal.
export function actAndReload(button, line, work, success, label) {
  return act(button, line, async () => {
    const reply = await work();
    await ctx.reload();
    return reply;
  }, success, label);
}

// A table of records: columns are { label, value(row) → text or node, class }. Amount columns
// take the class "valor". `footer` is one row of cells (text or node) under the body.
export function table(columns, rows, { caption, footer, empty = 'Nada a mostrar.' } = {}) {
  const head = el('thead', {}, el('tr', {}, columns.map((c) => el('th', { scope: 'col', class: c.class }, c.label))));
  const body = el('tbody', {}, rows.length
    ? rows.map((row) => el('tr', {}, columns.map((c) => el('td', { class: c.class }, c.value(row)))))
    : el('tr', {}, el('td', { colSpan: columns.length, class: 'vazio' }, empty)));
  const foot = footer
    ? el('tfoot', {}, el('tr', {}, footer.map((cell, i) => el('td', { class: columns[i]?.class }, cell))))
    : null;
  return el('table', { class: 'lista' }, caption ? el('caption', {}, caption) : null, head, body, foot);
}

// Term and value pairs, a term beside its value; a pair whose value is null is left out.
export function facts(pairs) {
  return el('dl', { class: 'pares' }, pairs.filter(([, value]) => value !== null)
    .map(([term, value]) => el('div', {}, el('dt', {}, term), el('dd', {}, value))));
}

// The total of `pick(row)` over rows, for a table's footer.
export function sumOf(rows, pick) {
  return rows.reduce((total, row) => total + (Number(pick(row)) || 0), 0);
}

// A status label. Made without el(): a long list has one on every row.
export function tag(text, kind) {
  const node = document.createElement('span');
  node.className = kind ? `etiqueta ${kind}` : 'etiqueta';
  node.textContent = text;
  return node;
}

// The label `words[key]` names, a table of { key: [text, kind] }; a key it lacks shows as it is.
export function tagOf(words, key) {
  const [text, kind] = words[key] ?? [key, ''];
  return tag(text, kind);
}

// An amount in a cell: Brazilian format, a negative one marked (a node only then, since a long
// list has one on every row).
export function amount(cents) {
  const value = Number(cents ?? 0);
  if (value >= 0) return formatMoney(value);
  const node = document.createElement('span');
  node.className = 'negativo';
  node.textContent = formatMoney(value);
  return node;
}

// Nodes kept per key and updated in place: each read of the server's document shows its items in
// their order, an item seen before keeps its node (and what is typed in it), one gone is dropped.
// `make(key)` builds { node, load(item, ...rest) }; the returned function shows a list.
function keyedNodes(container, make) {
  let kept = new Map();
  return (items, keyOf, ...rest) => {
    const shown = new Map();
    for (const item of items) {
      const key = keyOf(item);
      const entry = kept.get(key) ?? make(key);
      entry.load(item, ...rest);
      shown.set(key, entry);
    }
    kept = shown;
    const nodes = [...shown.values()].map((entry) => entry.node);
    const current = container.children;
    // Moving a node takes the focus from it: the list is rebuilt only when its order changed.
    if (nodes.length !== current.length || nodes.some((node, i) => current[i] !== node)) container.replaceChildren(...nodes);
  };
}

// A summary as a row of figures, each a name over its value: `indicators(items, id)` holds the
// figures `indicator()` makes. A figure's `dd` stays for a value that changes in place; `key`
// names the figure for whoever reads the page, `hint` says a word under the value, `amount`
// aligns the value as an amount.
export function indicator(label, value, { key, hint, amount: isAmount } = {}) {
  const dd = el('dd', { class: isAmount ? 'valor' : null }, value);
  const node = el('div', { class: 'indicador', dataset: key ? { chave: key } : null },
    el('dt', {}, label), dd, hint ? el('dd', { class: 'dica' }, hint) : null);
  return { node, dd };
}

export function indicators(items, id) {
  return el('dl', { class: 'indicadores', id }, items.map((item) => item.node));
}

// The working month's records of one kind (its vacations, its terminations), a card each, kept
// across readings as keyedNodes keeps them. The heading names the month and takes the focus back
// when a card leaves; `line` under it tells what became of that card; a closed month says so.
// `items(state)` lists the records, `keyOf(item)` names each, `card(key, heading, line)` makes a
// card; `load(state, ...rest)` shows the month, each card loaded with (item, state, ...rest).
export function monthCards({ id, title, hint, closed, empty, className, card, items, keyOf }) {
  const heading = el('h2', { id, tabIndex: -1 });
  const line = messageLine();
  const closedNote = el('p', { class: 'aviso-caixa', hidden: true }, closed);
  const none = el('p', { class: 'vazio-lista' }, empty);
  const list = el('div', { class: className });
  const show = keyedNodes(list, (key) => card(key, heading, line));
  return {
    node: el('section', { 'aria-labelledby': id }, heading, el('p', { class: 'dica' }, hint), closedNote, line, none, list),
    load(state, ...rest) {
      const records = items(state);
      heading.textContent = title(state.month);
      closedNote.hidden = !state.closed;
      none.hidden = records.length > 0;
      show(records, keyOf, state, ...rest);
    },
  };
}

// A list with a row per person (a thousand on a large staff), as a table of rows in blocks: a
// block off screen is not laid out until it is scrolled to (content-visibility), so the list
// draws in the time of the rows on screen. `widths` is the CSS grid template of the columns.
const BLOCK_ROWS = 40;

export function longTable(columns, rows, { id, label, widths, footer, empty }) {
  // Built without el(): a thousand rows of eight cells are most of the drawing's script time.
  const cell = (role, column, content) => {
    const node = document.createElement('div');
    node.setAttribute('role', role);
    node.className = column.class ? `celula ${column.class}` : 'celula';
    if (typeof content === 'string') node.textContent = content;
    else append(node, [content]);
    return node;
  };
  const row = (cells, className) => {
    const node = document.createElement('div');
    node.setAttribute('role', 'row');
    node.className = className ? `linha ${className}` : 'linha';
    node.append(...[].concat(cells));
    return node;
  };
  const head = el('div', { role: 'rowgroup', class: 'cabeca' },
    row(columns.map((c) => cell('columnheader', c, c.label))));
  const blocks = [];
  for (let i = 0; i < rows.length; i += BLOCK_ROWS) {
    blocks.push(el('div', { role: 'rowgroup', class: 'bloco-linhas' },
      rows.slice(i, i + BLOCK_ROWS).map((r) => row(columns.map((c) => cell('cell', c, c.value(r)))))));
  }
  if (!rows.length) blocks.push(el('div', { role: 'rowgroup' }, row(el('div', { role: 'cell', class: 'celula vazio' }, empty), 'inteira')));
  const foot = footer && rows.length
    ? el('div', { role: 'rowgroup', class: 'rodape' }, row(footer.map((content, i) => cell('cell', columns[i], content))))
    : null;
  const node = el('div', { role: 'table', class: 'lista-longa', id, 'aria-labelledby': `${id}-titulo` }, head, blocks, foot);
  node.style.setProperty('--colunas', widths);
  return el('div', {}, el('p', { class: 'legenda-lista', id: `${id}-titulo` }, label), node);
}

// Tabs. Items are { id, title, panel }: the panels all stay in the document and only the chosen
// one shows, so what another holds (a preview, a half-filled form) is still there when its tab is
// chosen again. Items without a panel of their own share `panel`, which the screen fills anew on
// each choice. Arrows, Home and End move along the tabs and choose the one reached; `onChoose(id)`
// hears every choice after the first, the tab already shown chosen again included (a report
// read anew). Returns the tab list and each tab's button by id (to change its title).
export function tabs(items, { label, selected, onChoose, panel } = {}) {
  if (panel) panel.setAttribute('role', 'tabpanel');
  const buttons = items.map((item) => {
    const controlled = item.panel ?? panel;
    if (!controlled.id) controlled.id = `painel-${item.id}`;
    if (item.panel) {
      item.panel.setAttribute('role', 'tabpanel');
      item.panel.setAttribute('aria-labelledby', `aba-${item.id}`);
    }
    const button = el('button', { type: 'button', role: 'tab', id: `aba-${item.id}`, 'aria-controls': controlled.id }, item.title);
    button.addEventListener('click', () => choose(items.indexOf(item), false));
    return button;
  });
  const list = el('div', { role: 'tablist', class: 'abas', 'aria-label': label }, buttons);
  let current = Math.max(0, items.findIndex((item) => item.id === selected));
  function choose(index, focus, first = false) {
    current = index;
    items.forEach((item, i) => {
      buttons[i].setAttribute('aria-selected', String(i === index));
      buttons[i].tabIndex = i === index ? 0 : -1;
      if (item.panel) item.panel.hidden = i !== index;
    });
    if (panel) panel.setAttribute('aria-labelledby', buttons[index].id);
    if (focus) buttons[index].focus();
    if (!first && onChoose) onChoose(items[index].id);
  }
  list.addEventListener('keydown', (event) => {
    const moves = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0, End: items.length - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    choose((moves[event.key] + items.length) % items.length, true);
  });
  choose(current, false, true);
  return { node: list, button: (id) => buttons[items.findIndex((item) => item.id === id)] };
}

// A month as a calendar: a week per row from Sunday, the days of other months left empty (class
// "fora"). `fill(td, iso, day)` fills each day's cell.
const WEEKDAYS = [['Dom', 'Domingo'], ['Seg', 'Segunda-feira'], ['Ter', 'Terça-feira'], ['Qua', 'Quarta-feira'],
  ['Qui', 'Quinta-feira'], ['Sex', 'Sexta-feira'], ['Sáb', 'Sábado']];

export function monthCalendar(month, { caption, id, className = 'calendario' }, fill) {
  const days = daysInMonth(month);
  const weeks = [];
  let week = Array.from({ length: weekdayOf(`${month}-01`) }, () => el('td', { class: 'fora' }));
  for (let day = 1; day <= days; day++) {
    const td = el('td');
    fill(td, `${month}-${String(day).padStart(2, '0')}`, day);
    week.push(td);
    if (week.length === 7 || day === days) {
      while (week.length < 7) week.push(el('td', { class: 'fora' }));
      weeks.push(el('tr', {}, week));
      week = [];
    }
  }
  return el('table', { class: className, id },
    el('caption', {}, caption),
    el('thead', {}, el('tr', {}, WEEKDAYS.map(([short, long]) => el('th', { scope: 'col', abbr: long, title: long }, short)))),
    el('tbody', {}, weeks));
}

// How a person is named on screen: the short name, with the registration for telling apart.
export function personName(employee) {
  if (!employee) return '';
  return `${employee.short_name || employee.full_name} (${employee.reg})`;
}

// A person's name leading to their page among the employees. `back()` gives what the address
// keeps for the way back (the list's search), read when the link is followed.
export function personLink(employee, { text = personName(employee), back } = {}) {
  return el('a', {
    href: `#funcionarios?id=${employee.id}`,
    onclick: (event) => {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      ctx.go('funcionarios', { id: employee.id, ...back?.() });
    },
  }, text);
}

// A button that makes `month` the working month: where what was registered here is typed.
export function monthButton(month, line, label = `Abrir ${formatMonth(month)}`) {
  const button = el('button', { type: 'button' }, `Abrir ${formatMonth(month)}`);
  if (label !== button.textContent) button.setAttribute('aria-label', label);
  button.addEventListener('click', () => act(button, line, () => ctx.setMonth(month)));
  return button;
}

// Marks a moment of a drawing (the reply in hand, the view in the document) for the page
// benchmarks under bench/web; only the latest mark of a name is kept, so they do not pile up.
export function mark(name) {
  performance.clearMarks(name);
  performance.mark(name);
}

// A select of people, by full name in Brazilian order; archived people only when asked (or when
// already chosen).
export function personSelect(employees, selectedId, { withArchived = false, blank = 'Escolha a pessoa' } = {}) {
  const select = el('select', {}, el('option', { value: '' }, blank));
  for (const e of byName(employees)) {
    if (!withArchived && e.active !== 1 && e.id !== selectedId) continue;
    select.append(el('option', { value: String(e.id), selected: e.id === selectedId },
      `${e.full_name} (${e.reg})${e.active === 1 ? '' : ' — arquivado'}`));
  }
  return select;
}

// A question in a dialog of the page's own: true for `confirmLabel`, false for "Cancelar" or Esc.
// `lines` are texts, each a paragraph, or nodes put as they are; a button among them that has the
// class "sai" answers false and closes the dialog before its own action runs (a way to go and fix
// something first).
export function confirmDialog(title, lines, confirmLabel) {
  return new Promise((resolve) => {
    const ok = el('button', { type: 'button', class: 'primario' }, confirmLabel);
    const cancel = el('button', { type: 'button' }, 'Cancelar');
    const dialog = el('dialog', { class: 'confirmacao', 'aria-labelledby': 'confirmacao-titulo' },
      el('h2', { id: 'confirmacao-titulo' }, title),
      ...[].concat(lines).filter((line) => line !== null && line !== undefined)
        .map((line) => (line instanceof Node ? line : el('p', {}, line))),
      el('div', { class: 'acoes' }, ok, cancel));
    let answered = false;
    const finish = (answer) => {
      if (answered) return;
      answered = true;
      dialog.close();
      dialog.remove();
      resolve(answer);
    };
    ok.addEventListener('click', () => finish(true));
    cancel.addEventListener('click', () => finish(false));
    dialog.addEventListener('click', (event) => {
      if (event.target.closest?.('button.sai')) finish(false);
    }, { capture: true });
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      finish(false);
    });
    document.body.append(dialog);
    dialog.showModal();
    cancel.focus();
  });
}
