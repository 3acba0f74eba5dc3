// Start-up, the API client, navigation between screens, the working month, the lock screen and the
// page's own errors. Screens live in the other asset files and are loaded when first opened; each
// exports a function (container, ctx) that draws it.
import {
  byName, currentMonth, daysInMonth, formatMoney, formatMonth, formatTimestamp, monthForServer, monthInput, readMonth,
  shiftMonth, weekdayOf,
} from './inputs.js';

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

// ---- Words the screens share --------------------------------------------------------------------

// The statuses of a person in a month, with the words the payroll book gives them.
export const STATUS_LABELS = {
  notice: 'Em aviso prévio',
  active: 'Ativo',
  inss: 'Afastado INSS',
  vacation: 'Férias',
  dismissed: 'Demitido',
  inactive: 'Inativo',
  not_started: 'Ainda não iniciou',
};

export const CONTRACTS = { CLT: 'CLT', FREELANCER: 'Freelancer' };

// Rubrics fed by their own sources (the freelancer calendar, terminations, vacations, the balance
// carried from the month before): no cell of the grid takes them and no plan may produce them.
export const INTERNAL_RUBRICS = new Set(['freelance', 'rescisao', 'ferias', 'ferias_desc', 'saldo_neg']);

export const RUBRIC_KINDS = { credit: 'Crédito', debit: 'Débito' };

// Whether the amounts of a vacation or a termination were typed yet.
export function pendingTag(pending) {
  return pending ? tag('Valores pendentes', 'alerta') : tag('Valores lançados', 'ativo');
}

// ---- API client ---------------------------------------------------------------------------------

// A refusal in the program's words (`body` is its whole reply), or status 0 when the program did
// not answer.
export class ApiError extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

// What the page says when the program does not answer: it was closed, or stopped. Started again,
// it listens on another address, where it opens the browser itself.
const STOPPED = 'O programa foi encerrado ou reiniciado. Abra-o de novo pelo atalho';
export const NOT_ANSWERING = `${STOPPED}.`;

let localKey = '';

// The local key is new at every start of the program: a page that outlived one (reached through
// an address that stayed the same) reads it again. True when it changed.
async function renewLocalKey() {
  try {
    const boot = await (await fetch('/api/bootstrap', { cache: 'no-store' })).json();
    if (typeof boot?.token !== 'string' || boot.token === localKey) return false;
    localKey = boot.token;
    return true;
  } catch {
    return false;
  }
}

// Routes whose 401 is an answer about a password typed in a form, not a lost session.
const PASSWORD_ROUTES = new Set(['acesso/entrar', 'acesso/recuperar', 'acesso/definir', 'acesso/remover']);

// The address of a route, with the query keys that have a value.
function address(path, query) {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query ?? {})) {
    if (value !== undefined && value !== null && value !== '') params.set(key, value);
  }
  const text = params.toString();
  return `/api/${path}${text ? `?${text}` : ''}`;
}

async function request(method, path, options = {}, renewed = false) {
  const { query, json, bytes, type } = options;
  const url = address(path, query);
  const headers = {};
  let body;
  if (method !== 'GET') headers['X-Local-Key'] = localKey;
  if (json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(json);
  } else if (bytes !== undefined) {
    headers['Content-Type'] = type || 'application/octet-stream';
    body = bytes;
  }
  // A change the program takes saves the typing of the form it was sent from.
  const form = method === 'GET' ? null : document.activeElement?.closest?.('form');
  let response;
  try {
    response = await fetch(url, { method, headers, body, credentials: 'same-origin', cache: 'no-store' });
  } catch {
    programStopped();
    throw new ApiError(0, NOT_ANSWERING);
  }
  programAnswered();
  // Refused for its key: the program started again since the page read it. Once, with the new key.
  if (response.status === 403 && method !== 'GET' && !renewed && await renewLocalKey()) {
    return request(method, path, options, true);
  }
  if (!response.ok) {
    let message = `Erro ${response.status}.`;
    let reply = null;
    try {
      reply = await response.json();
      if (reply && typeof reply.error === 'string') message = reply.error;
    } catch {
      // A reply without a JSON body keeps the status text.
    }
    // An unexpected failure (a database held by another program past its wait, say) says only
    // that it was logged: the page adds what the person can do about it.
    if (response.status === 500) message += ' Tente de novo em instantes; se continuar, veja a tela Erros.';
    if (response.status === 401 && !PASSWORD_ROUTES.has(path)) showLock(message);
    throw new ApiError(response.status, message, reply);
  }
  formSaved(form);
  return response;
}

export const api = {
  async get(path, query) {
    return (await request('GET', path, { query })).json();
  },
  async post(path, json = {}) {
    return (await request('POST', path, { json })).json();
  },
  // A POST without a body (backup now, lock, send errors).
  async postEmpty(path) {
    return (await request('POST', path)).json();
  },
  async put(path, json) {
    return (await request('PUT', path, { json })).json();
  },
  async del(path) {
    return (await request('DELETE', path)).json();
  },
  // A file sent as it is, with the query the route reads (the month of a preview, say).
  async upload(path, file, query) {
    return (await request('POST', path, { bytes: file, query, type: file.type })).json();
  },
  // What the browser itself fetches: an image, or a file a link downloads.
  address,
};

// ---- Working month and the month state ----------------------------------------------------------

// What every screen shares: the working month and the month state read for it. A month's state is
// read once per change: a screen that changes something calls ctx.reload(), which forgets every
// state read, reads the working month's again and hands it to whoever listens (the month bar and
// the screen on show).
const listeners = new Set();
let states = new Map();
const LIVE_LOOK_AHEAD = 120;
const LAST_MONTH = '2199-12';

// Every reading is numbered when asked for, and so is any moment a screen marks (a save answered):
// a reading numbered after a save shows it, one numbered before may not.
let clock = 0;
const askedAt = new WeakMap();

function stateOf(month) {
  let promise = states.get(month);
  if (!promise) {
    const asked = ++clock;
    promise = api.get('state', { month }).then((state) => {
      askedAt.set(state, asked);
      return state;
    });
    states.set(month, promise);
    promise.catch(() => {
      if (states.get(month) === promise) states.delete(month);
    });
  }
  return promise;
}

// The month this tab worked in last, so that a reload asks for its state at once, beside the
// reading that says which month is the working one; only a hint: the program's word decides.
const MONTH_HINT = 'kavu:mes';

function monthHint() {
  try {
    const month = sessionStorage.getItem(MONTH_HINT) ?? '';
    return /^\d{4}-\d{2}$/.test(month) ? month : '';
  } catch {
    return '';
  }
}

function keepMonthHint(month) {
  try {
    sessionStorage.setItem(MONTH_HINT, month);
  } catch {
    // A browser that keeps nothing for the tab reads the month after the working month is known.
  }
}

// The first open month from `month` on. A closed month's state is the picture taken at its
// closing; an open month's holds the register, the settings and the catalogue as stored now, the
// same in every open month (no route gives them on their own).
async function openStateFrom(month) {
  let state = await stateOf(month);
  for (let step = 0; state.closed === true && step < LIVE_LOOK_AHEAD && state.month < LAST_MONTH; step++) {
    state = await stateOf(shiftMonth(state.month, 1));
  }
  return state;
}

export const ctx = {
  month: currentMonth(),
  state() {
    return stateOf(ctx.month);
  },
  // The state of any month, read once until the next change.
  stateOf,
  // The records as stored now (employees, settings, rubrics): the working month's state when it is
  // open, else that of an open month after it. Any open month will do, and months are closed in
  // their order: the search starts at the calendar's month when that is later, the one being worked.
  async liveState() {
    const state = await ctx.state();
    if (state.closed !== true) return state;
    const next = shiftMonth(state.month, 1);
    const today = currentMonth();
    return openStateFrom(today > next ? today : next);
  },
  // The number of a reading of the month state (0 for a state not read through here), and a new
  // number for a moment after every reading asked for until now.
  asked: (state) => askedAt.get(state) ?? 0,
  tick: () => ++clock,
  // Forgets the state read of `month`, which a screen changed and showed itself: the next screen
  // to ask reads it anew.
  forget(month) {
    states.delete(month);
  },
  async reload() {
    states = new Map();
    const state = await ctx.state();
    // The working month changed while this reading was on its way: the new month's screen reads
    // its own state, and this one would put the old month on it.
    if (state.month !== ctx.month) return ctx.state();
    for (const listener of [...listeners]) listener(state);
    return state;
  },
  // A screen's listener lives until another screen is drawn.
  onState(listener) {
    listeners.add(listener);
    screenListeners.push(listener);
  },
  // Aborted when the screen drawn now is left: what it hung on the window goes with it (give it as
  // the `signal` of addEventListener), so nothing keeps the screen's nodes alive after it.
  get leaving() {
    return screenLeft.signal;
  },
  // The person chose `month`: asked first when something is not saved (null when they stay), then a
  // step of the tab's history, so that Back returns to the month left.
  async setMonth(month, { step = true } = {}) {
    if (step && !await mayLeave()) return null;
    const reply = await api.post('month', { month });
    const changed = reply.month !== ctx.month;
    ctx.month = reply.month;
    keepMonthHint(ctx.month);
    states = new Map();
    if (step && changed) {
      history.pushState({ ...placeOf(++position), kavuMes: ctx.month }, '', location.href);
    } else {
      stampPlace();
    }
    drawScreen();
    return reply;
  },
  // Another screen (or the same one anew), asked first when something is not saved; false when
  // the person stays. `onlyLost`: asked only when something would be lost (going to fix a value
  // the tab keeps).
  async go(screenId, params, { onlyLost = false } = {}) {
    const hash = `#${screenId}${params ? `?${new URLSearchParams(params)}` : ''}`;
    if (!await mayLeave({ onlyLost })) return false;
    if (location.hash === hash) {
      drawScreen();
    } else {
      agreedRoute = hash;
      location.hash = hash;
    }
    return true;
  },
};

// ---- The tab's history --------------------------------------------------------------------------

// Each entry of the tab's history holds, beside its address (the screen and its place), its index
// among the tab's entries and the working month it showed: Back and Forward restore both, and a
// person who stays where unsaved work is goes back to the entry they were on.
let position = 0;
let drawnHash = '';
let agreedRoute = null; // an address already agreed to, reached without asking again
let returning = false; // on the way back to the entry the person chose to stay on

function placeOf(index) {
  return { ...(history.state ?? {}), kavuPos: index };
}

function stampPlace() {
  history.replaceState({ ...placeOf(position), kavuMes: ctx.month }, '', location.href);
}

async function routeChanged() {
  const entry = history.state ?? {};
  const index = Number.isInteger(entry.kavuPos) ? entry.kavuPos : null;
  const month = /^\d{4}-\d{2}$/.test(entry.kavuMes ?? '') ? entry.kavuMes : ctx.month;
  if (returning) {
    returning = index !== null && index !== position;
    return;
  }
  // The second event of a step (popstate and hashchange), or the place kept within the screen.
  if (location.hash === drawnHash && month === ctx.month) {
    if (index === null) stampPlace();
    return;
  }
  const agreed = agreedRoute === location.hash;
  agreedRoute = null;
  if (!agreed && !await mayLeave()) {
    // Back where the person was: across the entries stepped over, or off a new one.
    returning = true;
    if (index !== null && index !== position) history.go(position - index);
    else history.back();
    return;
  }
  position = index ?? position + 1;
  if (index === null) stampPlace();
  if (month !== ctx.month) {
    try {
      await ctx.setMonth(month, { step: false });
    } catch (error) {
      pageFailed(error, 'voltar ao mês');
    }
    return;
  }
  drawScreen();
}

// ---- Work not saved -----------------------------------------------------------------------------

// What the screens hold that the program has not saved. A screen declares it with
// declareUnsaved(list, signal): `list()` gives the items as they are at the moment it is called,
// each { text, month, go, kept }: `text` names the screen or person, what and the value; `month`
// (YYYY-MM) the month it belongs to, `go()` takes the person to it, `kept` says it stays in the tab
// when the screen is left (only closing the tab loses it). The declaration ends when `signal` (a
// screen's ctx.leaving) aborts, or when the function returned is called.
const declared = new Set();

export function declareUnsaved(list, signal) {
  const entry = { list };
  declared.add(entry);
  const remove = () => declared.delete(entry);
  signal?.addEventListener('abort', remove, { once: true });
  return remove;
}

export function unsavedWork() {
  return [...declared].flatMap((entry) => entry.list() ?? []).concat(typedForms());
}

// Fields of a form on the screen that the person typed into and no save took yet: a form half
// filled. Each field is kept with what it held before the typing (or what the program keeps, for a
// field that shows a stored value); a field that leaves the page leaves the list.
const typedFields = new Map();
const focusValues = new WeakMap();

function tracked(node) {
  if (!(node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement)) return false;
  if (['search', 'checkbox', 'radio', 'file', 'hidden', 'password'].includes(node.type)) return false;
  return Boolean(node.closest('#tela form')) && !node.closest('.barra-busca, [role="search"]');
}

function watchForms() {
  const screen = document.getElementById('tela');
  screen.addEventListener('focusin', (event) => {
    if (tracked(event.target) && !typedFields.has(event.target)) focusValues.set(event.target, event.target.value);
  });
  screen.addEventListener('input', (event) => {
    const node = event.target;
    if (tracked(node) && !typedFields.has(node)) typedFields.set(node, focusValues.get(node) ?? '');
  });
}

function typedForms() {
  const items = [];
  const title = document.getElementById('tela-titulo')?.textContent ?? '';
  for (const [node, before] of typedFields) {
    if (!node.isConnected) {
      typedFields.delete(node);
      continue;
    }
    const stored = node.dataset.guardado ?? before;
    if (node.value.trim() === stored.trim()) continue;
    const label = node.labels?.[0]?.textContent.trim() || node.getAttribute('aria-label') || 'campo';
    const value = node instanceof HTMLSelectElement ? node.selectedOptions[0]?.textContent ?? '' : node.value.trim();
    items.push({ text: `${title} · ${label}: ${value || '(apagado)'}` });
  }
  return items;
}

// A write the program took: the typing of the form it came from (the one the keyboard was in when
// it was sent) is saved.
function formSaved(form) {
  if (!form) return;
  for (const node of [...typedFields.keys()]) {
    if (form.contains(node)) typedFields.delete(node);
  }
}

// Asks before the screen or the month changes while something is not saved, listing every value.
// An answer holds for the same list: the month bar's several choices ask once.
let agreedTo = '';

export async function mayLeave({ onlyLost = false } = {}) {
  const items = unsavedWork();
  if (!items.length || (onlyLost && items.every((item) => item.kept))) return true;
  const key = items.map((item) => item.text).join('\n');
  if (key === agreedTo) return true;
  const lost = items.filter((item) => !item.kept);
  const kept = items.filter((item) => item.kept);
  const list = (group) => el('ul', { class: 'nao-salvos' }, group.map((item) => el('li', {}, item.text)));
  const yes = await confirmDialog('Há valores não salvos', [
    lost.length ? 'Ao sair, estes valores não salvos se perdem:' : null,
    lost.length ? list(lost) : null,
    kept.length ? 'Estes valores não foram gravados; continuam marcados nesta aba até serem corrigidos ou descartados (fechar a aba os perde):' : null,
    kept.length ? list(kept) : null,
  ], 'Sair assim mesmo');
  if (yes) agreedTo = key;
  return yes;
}

// Closing or reloading the tab: only the browser's own question can be asked.
window.addEventListener('beforeunload', (event) => {
  if (!unsavedWork().length) return;
  event.preventDefault();
  event.returnValue = '';
});

// ---- The program stopped ------------------------------------------------------------------------

let stopped = false;

function programStopped() {
  stopped = true;
  // The values a failed save leaves unsaved are declared once its failure is handled.
  setTimeout(tellStopped, 0);
}

// The banner of a program that stopped answering, with every value it did not save, so that they
// can be typed again in the program opened anew. Screens call it when their unsaved values change.
export function tellStopped() {
  if (!stopped) return;
  const items = unsavedWork();
  showFailure(items.length ? `${STOPPED}; estes valores não foram gravados: ${items.map((item) => item.text).join('; ')}.` : `${STOPPED}.`);
}

function programAnswered() {
  if (!stopped) return;
  stopped = false;
  const banner = document.getElementById('falha');
  if (banner.querySelector('span').textContent.startsWith(STOPPED)) banner.hidden = true;
}

// ---- Screens ------------------------------------------------------------------------------------

// The menu: screen id, its name, the asset file that draws it and the function it exports.
const SCREENS = [
  { id: 'mes', title: 'Mês', file: './modules.js', draw: 'drawMonth' },
  { id: 'recibos', title: 'Recibos', file: './modules.js', draw: 'drawReceipts' },
  { id: 'funcionarios', title: 'Funcionários', file: './corvel.js', draw: 'drawEmployees' },
  { id: 'freelancers', title: 'Freelancers', file: './corvel.js', draw: 'drawFreelancers' },
  { id: 'vales', title: 'Vales', file: './vales.js', draw: 'drawPlans' },
  { id: 'ferias', title: 'Férias', file: './ferias.js', draw: 'drawVacations' },
  { id: 'rescisoes', title: 'Rescisões', file: './rescisao.js', draw: 'drawTerminations' },
  { id: 'importar', title: 'Importar', file: './compras.js', draw: 'drawImports' },
  { id: 'relatorio', title: 'Relatório', file: './gestao.js', draw: 'drawReport' },
  { id: 'gestao', title: 'Gestão', file: './gestao.js', draw: 'drawManagement' },
  { id: 'auditoria', title: 'Auditoria', file: './gestao.js', draw: 'drawAudits' },
  { id: 'configuracoes', title: 'Configurações', file: './extras.js', draw: 'drawSettings' },
  { id: 'backups', title: 'Backups', file: './extras.js', draw: 'drawBackups' },
  { id: 'acesso', title: 'Acesso', file: './extras.js', draw: 'drawAccess' },
  { id: 'erros', title: 'Erros', file: './extras.js', draw: 'drawErrors' },
];

let screenListeners = [];
let screenLeft = new AbortController();
let drawing = 0;

function currentRoute() {
  const [id, query] = location.hash.replace(/^#/, '').split('?');
  const screen = SCREENS.find((s) => s.id === id) ?? SCREENS[0];
  return { screen, params: new URLSearchParams(query ?? '') };
}

// The place on the screen shown (its tab, a report's period, the cell of a grid), kept in the
// address with the screen: a reload draws it again there, and Back returns to it as it was left.
// Each key of `values` is set in the address, or taken out when empty; nothing is drawn again.
// A screen reads its place from the `params` its drawing is given.
export function keepPlace(values) {
  const { screen, params } = currentRoute();
  for (const [key, value] of Object.entries(values)) {
    if (value === undefined || value === null || value === '') params.delete(key);
    else params.set(key, String(value));
  }
  const query = params.toString();
  history.replaceState(history.state, '', `#${screen.id}${query ? `?${query}` : ''}`);
  drawnHash = location.hash;
}

async function drawScreen() {
  const ticket = ++drawing;
  const { screen, params } = currentRoute();
  screenLeft.abort();
  screenLeft = new AbortController();
  for (const listener of screenListeners) listeners.delete(listener);
  screenListeners = [monthBarListener];
  listeners.add(monthBarListener);
  for (const link of document.querySelectorAll('#menu a')) {
    if (link.dataset.tela === screen.id) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  drawnHash = location.hash;
  const main = document.getElementById('tela');
  const module = await import(screen.file);
  if (ticket !== drawing) return;
  const container = el('section', { class: `tela tela-${screen.id}`, 'aria-labelledby': 'tela-titulo' },
    el('h1', { id: 'tela-titulo', tabIndex: -1 }, screen.title));
  main.replaceChildren(container);
  document.title = `${screen.title} · ${formatMonth(ctx.month)} · KAVU`;
  ctx.state().then(updateMonthBar, () => {});
  await module[screen.draw](container, ctx, params);
}

function buildMenu() {
  const menu = document.getElementById('menu');
  clear(menu).append(el('ul', {}, SCREENS.map((s) => el('li', {},
    el('a', { href: `#${s.id}`, dataset: { tela: s.id } }, s.title)))));
  // The menu asks before leaving unsaved work, with nothing to undo in the tab's history.
  menu.addEventListener('click', (event) => {
    const link = event.target.closest('a[data-tela]');
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    if (location.hash !== `#${link.dataset.tela}`) ctx.go(link.dataset.tela);
  });
  // The skip link leads into the screen shown; followed as an address, it would open the first
  // screen instead (the addresses name screens).
  document.querySelector('.pular').addEventListener('click', (event) => {
    event.preventDefault();
    document.getElementById('tela').focus();
  });
}

// ---- The month bar ------------------------------------------------------------------------------

const REOPEN_DAYS = 5;
const bar = {};

function buildMonthBar() {
  bar.input = monthInput(ctx.month, { id: 'mes-trabalho', title: 'Competência de trabalho (MM/AAAA)' });
  bar.previous = el('button', { type: 'button', class: 'icone', title: 'Mês anterior', 'aria-label': 'Mês anterior' }, '‹');
  bar.next = el('button', { type: 'button', class: 'icone', title: 'Mês seguinte', 'aria-label': 'Mês seguinte' }, '›');
  bar.status = el('span', { class: 'situacao', id: 'situacao-mes' });
  bar.prepare = el('button', { type: 'button' }, 'Preparar mês');
  bar.close = el('button', { type: 'button', class: 'primario' }, 'Fechar mês');
  bar.reopen = el('button', { type: 'button', hidden: true }, 'Reabrir mês');
  bar.line = messageLine();
  const form = el('form', { class: 'barra-mes', 'aria-label': 'Competência' },
    el('label', { htmlFor: 'mes-trabalho' }, 'Competência'), bar.previous, bar.input, bar.next,
    bar.status, bar.prepare, bar.close, bar.reopen, bar.line);
  document.getElementById('barra-mes').replaceChildren(form);

  // The month the bar shows is the one asked for last, before the program answers: ‹ and › count
  // from it, as the person sees it. Choices go one after the other; of those made while one is on
  // its way only the last is sent.
  bar.shown = ctx.month;
  let wanted = null;
  let choosing = false;
  const choose = async (month, typed = false) => {
    bar.shown = month;
    if (!typed) bar.input.value = formatMonth(month);
    wanted = month;
    if (choosing) return;
    choosing = true;
    try {
      while (wanted !== null) {
        const next = wanted;
        wanted = null;
        const reply = await act(null, bar.line, () => ctx.setMonth(next));
        if (!reply && wanted === null) bar.shown = ctx.month;
        // Stayed for unsaved work: the bar shows the month still worked.
        if (reply === null && wanted === null) bar.input.value = formatMonth(ctx.month);
      }
    } finally {
      choosing = false;
    }
  };
  bar.pending = () => choosing;
  // Enter in the field commits it as a change; the form itself never submits.
  form.addEventListener('submit', (event) => event.preventDefault());
  bar.input.addEventListener('change', () => choose(monthForServer(bar.input.value), true));
  bar.previous.addEventListener('click', () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, -1)));
  bar.next.addEventListener('click', () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, 1)));
  bar.prepare.addEventListener('click', () => actAndReload(bar.prepare, bar.line, () => api.post('prepare-month', { month: ctx.month }),
    (reply) => (reply.changed ? 'Mês preparado: itens programados atualizados.' : 'Mês já estava preparado.')));
  bar.close.addEventListener('click', async () => {
    const month = ctx.month;
    const [notSaved, checklist] = await Promise.all([unsavedOf(month), openChecks(month)]);
    const open = notSaved.length > 0 || checklist.items.length > 0 || Boolean(checklist.unread);
    const sure = await confirmDialog(`Fechar ${formatMonth(month)}?`, [
      'Fechar guarda um retrato imutável dos valores e cadastros do mês; nada do mês poderá ser alterado até reabri-lo.',
      'Saldos negativos de cada pessoa passam para o mês seguinte como débito.',
      `A reabertura só é possível até ${REOPEN_DAYS} dias depois do fechamento. Uma cópia de segurança é feita antes.`,
      ...closingNotSaved(notSaved),
      ...closingChecks(checklist),
      open ? el('p', { class: 'aviso-caixa' }, 'Há itens em aberto acima. Fechar assim mesmo?') : null,
    ], open ? 'Fechar assim mesmo' : 'Fechar mês');
    if (!sure) return;
    const closed = await actAndReload(bar.close, bar.line, () => api.post('month/close', { month }), 'Mês fechado.');
    // The button pressed has left the bar: the keyboard goes on from the one that undoes it.
    if (closed) (bar.reopen.hidden ? bar.input : bar.reopen).focus();
  });
  bar.reopen.addEventListener('click', async () => {
    const sure = await confirmDialog(`Reabrir ${formatMonth(ctx.month)}?`, [
      'O retrato do fechamento é apagado e os valores do mês voltam a ser editáveis.',
      'Os saldos negativos levados ao mês seguinte saem dele. Uma cópia de segurança é feita antes.',
    ], 'Reabrir mês');
    if (!sure) return;
    const reopened = await actAndReload(bar.reopen, bar.line, () => api.post('month/reopen', { month: ctx.month }), 'Mês reaberto.');
    if (reopened) bar.close.focus();
  });
}

// The values of `month` typed in this tab and not saved that can be reached (the grid's).
async function unsavedOf(month) {
  return unsavedWork().filter((item) => item.month === month && item.go);
}

// The open items of the pre-closing checklist of `month`: { items, unread } (the program's words
// when it could not be read), with the buttons that lead to each fix.
async function openChecks(month) {
  try {
    const [panel, gestao] = await Promise.all([api.get('gestao/painel', { month }), import('./gestao.js')]);
    const items = (panel.pendencias?.itens ?? []).filter((item) => item.quantidade > 0 && item.gravidade !== 'info');
    return { items, buttons: (item) => gestao.checklistButtons(ctx, item) };
  } catch (error) {
    if (!(error instanceof ApiError)) throw error;
    return { items: [], unread: error.message };
  }
}

function closingNotSaved(items) {
  if (!items.length) return [];
  return [
    el('h3', {}, 'Valores digitados nesta aba e não gravados neste mês'),
    el('p', { class: 'dica' }, 'Só esta aba é vista aqui: o que outras janelas ou abas tenham deixado sem gravar não aparece.'),
    el('ul', { class: 'fechar-nao-salvos' }, items.map((item) => el('li', {}, item.text, ' ',
      el('button', { type: 'button', class: 'link sai', onclick: () => item.go() }, 'Ir à célula')))),
  ];
}

function closingChecks({ items, unread, buttons }) {
  if (unread) return [el('p', { class: 'mensagem erro' }, `A lista de pendências não pôde ser lida: ${unread}`)];
  if (!items.length) return [el('p', {}, 'Pendências antes de fechar: nenhuma em aberto.')];
  return [
    el('h3', {}, 'Pendências antes de fechar'),
    el('ul', { class: 'fechar-pendencias' }, items.map((item) => el('li', { dataset: { item: item.id } },
      `${item.label}: ${item.quantidade}. `, item.dica ?? '', ' ', buttons(item).map((button) => {
        button.classList.add('sai');
        return button;
      })))),
  ];
}

// Reopening is allowed up to five days after the closing (the server decides; the button is only
// offered while it can succeed).
function canReopen(closedAt) {
  const closed = Date.parse(closedAt ?? '');
  return Number.isFinite(closed) && Date.now() <= closed + REOPEN_DAYS * 24 * 3600 * 1000;
}

function updateMonthBar(state) {
  if (!bar.input || state.month !== ctx.month) return;
  // A month asked for and not yet answered stays shown.
  if (!bar.pending()) {
    bar.shown = state.month;
    if (document.activeElement !== bar.input) bar.input.value = formatMonth(state.month);
  }
  const closed = state.closed === true;
  bar.status.textContent = closed ? `Fechado em ${formatTimestamp(state.closed_at)}` : 'Aberto';
  bar.status.className = `situacao ${closed ? 'fechado' : 'aberto'}`;
  bar.prepare.hidden = closed;
  bar.close.hidden = closed;
  bar.reopen.hidden = !(closed && canReopen(state.closed_at));
  const company = state.settings?.company ?? '';
  document.getElementById('empresa').textContent = company;
}

const monthBarListener = (state) => updateMonthBar(state);

// ---- Lock screen --------------------------------------------------------------------------------

let unlockWaiters = [];

export function showLock(message) {
  const lock = document.getElementById('bloqueio');
  const wasHidden = lock.hidden;
  lock.hidden = false;
  document.getElementById('pagina').inert = true;
  say(document.getElementById('bloqueio-mensagem'), message && wasHidden ? message : '', 'erro');
  if (wasHidden) document.getElementById('bloqueio-senha').focus();
}

function hideLock() {
  document.getElementById('bloqueio').hidden = true;
  document.getElementById('pagina').inert = false;
  for (const resolve of unlockWaiters) resolve();
  unlockWaiters = [];
}

// Resolves once the lock screen is gone (at once when it is not shown).
export function unlocked() {
  if (document.getElementById('bloqueio').hidden) return Promise.resolve();
  return new Promise((resolve) => unlockWaiters.push(resolve));
}

function buildLock() {
  const password = el('input', { type: 'password', id: 'bloqueio-senha', autocomplete: 'current-password' });
  const code = el('input', { type: 'text', id: 'bloqueio-codigo', autocomplete: 'off', placeholder: 'XXXX-XXXX-XXXX-XXXX' });
  const line = el('p', { class: 'mensagem', id: 'bloqueio-mensagem', role: 'alert' });
  const enter = el('button', { type: 'submit', class: 'primario' }, 'Entrar');
  const recover = el('button', { type: 'submit', class: 'primario' }, 'Entrar com o código');
  const toggle = el('button', { type: 'button', class: 'link' }, 'Esqueci a senha: usar o código de recuperação');
  const passwordForm = el('form', { class: 'bloqueio-form' }, field('Senha de acesso', password), enter);
  const codeForm = el('form', { class: 'bloqueio-form', hidden: true },
    field('Código de recuperação', code, 'Entrar com o código remove a senha; defina outra depois em Acesso.'), recover);
  // Either form sends what its field holds: accepted, the lock goes; refused, the server says why.
  const unlockWith = (form, button, input, route, key, refused) => form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!await act(button, line, () => api.post(route, { [key]: input.value }))) {
      refused?.();
      return;
    }
    input.value = '';
    hideLock();
  });
  unlockWith(passwordForm, enter, password, 'acesso/entrar', 'senha', () => password.select());
  unlockWith(codeForm, recover, code, 'acesso/recuperar', 'codigo');
  toggle.addEventListener('click', () => {
    const useCode = codeForm.hidden;
    codeForm.hidden = !useCode;
    passwordForm.hidden = useCode;
    toggle.textContent = useCode ? 'Voltar para a senha' : 'Esqueci a senha: usar o código de recuperação';
    say(line, '');
    (useCode ? code : password).focus();
  });
  document.getElementById('bloqueio').replaceChildren(el('div', { class: 'bloqueio-caixa', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'bloqueio-titulo' },
    el('h1', { id: 'bloqueio-titulo' }, 'Sistema bloqueado'),
    el('p', {}, 'Digite a senha de acesso para continuar.'),
    passwordForm, codeForm, toggle, line));
}

// ---- The page's own errors ----------------------------------------------------------------------

// Errors of the page already sent to the log, with what the banner said of them.
const reported = new Map();

async function pageFailed(error, where) {
  if (error instanceof ApiError) {
    // A refusal no screen caught: still told, in the server's words.
    showFailure(error.message);
    return;
  }
  const message = String(error?.message ?? error ?? 'Erro desconhecido');
  const key = `${message}|${where}`;
  if (reported.has(key)) {
    showFailure(reported.get(key));
    return;
  }
  const failed = 'Algo deu errado nesta página; recarregue a página para continuar.';
  showFailure(failed);
  reported.set(key, failed);
  // The banner says the error was kept only once the program has it.
  let told;
  try {
    await api.post('erros/tela', {
      tipo: String(error?.name ?? 'Erro'),
      mensagem: message,
      onde: `${location.hash || '#mes'} ${where}`.trim(),
      pilha: String(error?.stack ?? ''),
    });
    told = 'Algo deu errado nesta página. O erro foi guardado no registro de erros (tela Erros); recarregue a página para continuar.';
    reported.set(key, told);
  } catch (failure) {
    reported.delete(key);
    // The program stopped: the banner says so, with the values it did not save.
    if (failure instanceof ApiError && failure.status === 0) {
      tellStopped();
      return;
    }
    told = 'Algo deu errado nesta página, e o erro não pôde ser guardado no registro de erros. Recarregue a página para continuar.';
  }
  showFailure(told);
}

function showFailure(text) {
  const banner = document.getElementById('falha');
  banner.hidden = false;
  banner.querySelector('span').textContent = text;
}

function watchErrors() {
  window.addEventListener('error', (event) => {
    pageFailed(event.error ?? event.message, event.filename ? `${event.filename.replace(location.origin, '')}:${event.lineno}` : '');
  });
  window.addEventListener('unhandledrejection', (event) => pageFailed(event.reason, ''));
  const banner = document.getElementById('falha');
  banner.querySelector('button').addEventListener('click', () => {
    banner.hidden = true;
  });
}

// ---- Start --------------------------------------------------------------------------------------

async function start() {
  watchErrors();
  buildLock();
  // The menu comes first and stays whatever fails after it: the Erros screen it leads to is where
  // a failure at start is read.
  buildMenu();
  watchForms();
  // A step fires both events, handled one after the other: the second finds the step taken.
  let routing = Promise.resolve();
  const route = () => {
    routing = routing.then(routeChanged).catch((error) => pageFailed(error, 'navegação'));
  };
  window.addEventListener('hashchange', route);
  window.addEventListener('popstate', route);
  try {
    // Asked for at once, not one after the other: the local key, whether a password is set and the
    // screen's file; as soon as the program says the page may read, the state of the month this tab
    // worked in last (most often the working month itself), or else the calendar month's. Either
    // holds the settings that name the working month; a month of thousands of people is read once.
    const today = currentMonth();
    const hint = monthHint();
    const key = renewLocalKey();
    const access = api.get('acesso/status');
    access.then((status) => {
      if (status.senha_definida && !status.liberado) return;
      stateOf(hint || today).catch(() => {});
    }, () => {});
    import(currentRoute().screen.file).catch(() => {});
    if (!await key && !localKey) throw new ApiError(0, NOT_ANSWERING);
    const { senha_definida: password, liberado: open } = await access;
    if (password && !open) showLock('');
    await unlocked();
    // The working month is the one the user chose last, kept by the server among the settings, which
    // only an open month's state holds as they are now: the tab's last month when it is open, else
    // the first open month from the calendar's.
    const fromToday = () => openStateFrom(today);
    const live = hint ? await stateOf(hint).then((state) => (state.closed === true ? fromToday() : state), fromToday)
      : await fromToday();
    const working = live.settings?.current_month;
    ctx.month = /^\d{4}-\d{2}$/.test(working ?? '') ? working : (await fromToday()).month;
    keepMonthHint(ctx.month);
    // A hint the program contradicts was read for nothing: its reading goes.
    if (hint && hint !== ctx.month && hint !== today) states.delete(hint);
  } catch (error) {
    pageFailed(error, 'início');
  }
  // The entry the tab is on: its index kept from before a reload, the month the program says.
  position = Number.isInteger(history.state?.kavuPos) ? history.state.kavuPos : 0;
  stampPlace();
  buildMonthBar();
  await drawScreen();
  suggestBackupFolder();
}

// On Windows the backups sit beside the program, on the PC's one disk: at the first start (no extra
// folder chosen, no backup yet but the one the start made) the page suggests choosing one. The
// program's database path tells its system: a drive letter or a backslash.
const WINDOWS_PATH = /^[A-Za-z]:|\\/;

async function suggestBackupFolder() {
  try {
    const boot = await (await fetch('/api/bootstrap', { cache: 'no-store' })).json();
    if (!WINDOWS_PATH.test(boot?.storage_path ?? '')) return;
    const status = await api.get('backup/status');
    if (status.pasta_extra || status.quantidade > 1) return;
  } catch {
    return;
  }
  const note = el('div', { class: 'aviso-caixa sugestao-backup', role: 'note' },
    'Os backups estão só neste computador. Escolha uma pasta extra (um pen drive ou uma pasta do OneDrive): cada backup será copiado também para ela. ',
    el('a', { href: '#backups', onclick: () => note.remove() }, 'Escolher a pasta extra'), ' ',
    el('button', { type: 'button', onclick: () => note.remove() }, 'Agora não'));
  document.querySelector('.topo').append(note);
}

start().catch((error) => pageFailed(error, 'início'));
