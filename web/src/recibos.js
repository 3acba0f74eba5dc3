// Receipts printed from the month state.
import { makeRestLater } from './mes/fatias.js';
import { monthColumns, MonthFigures, netOf } from './mes/figuras.js';
import { api, clear, ctx, el, mark, messageLine, say } from './servidos/app.js';
import {
  byName, formatMoney, formatMoneyBRL, formatTimestamp, moneyInWords, monthName, shiftMonth,
} from './servidos/inputs.js';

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

// Receipts go into blocks of this many that the browser skips while out of view (receipts.css):
// it watches a block, not each of thousands of receipts, at every frame while the rest are made.
const RECEIPTS_BLOCK = 25;
// The list of people to tick goes in blocks of this many: whole rows of its grid at any number of
// columns up to six, so the blocks follow one another as one grid.
const LIST_BLOCK = 60;

// Two receipts share an A4 page up to this many lines of values; one with more takes a page of its
// own (receipts.css).
const HALF_PAGE_LINES = 15;

class Receipts {
  constructor(container, ctx) {
    this.month = ctx.month;
    this.unticked = new Set();
    this.generation = 0;
    this.listing = { generation: 0 };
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
    this.figures = new MonthFigures(state);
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
    this.showCount();
    // The first names and receipts with the screen, the rest in short tasks after it: the screen
    // takes clicks and keys while five thousand of each are made.
    this.ensureBoxes(LIST_BLOCK);
    this.ensureReceipts(FIRST_RECEIPTS);
    makeRestLater(this.listing, LIST_BLOCK, () => this.boxes.length, this.people.length, (n) => this.ensureBoxes(n));
    makeRestLater(this, RECEIPTS_STEP, () => this.receipts.length, this.people.length, (n) => this.ensureReceipts(n));
  }

  // A box per person, made without el(), told apart by their place, in blocks the browser skips
  // while they are scrolled out of the list's view (receipts.css).
  ensureBoxes(count) {
    appendInBlocks(this.list, this.boxes.length, Math.min(count, this.people.length), LIST_BLOCK, 'recibos-lista-bloco', (i) => {
      const employee = this.people[i];
      const net = netOf(this.figures.people.get(employee.id));
      const box = node('input');
      box.type = 'checkbox';
      box.checked = !this.unticked.has(employee.id);
      box.value = String(employee.id);
      box.dataset.i = String(i);
      const label = node('label', 'recibos-pessoa');
      label.append(box, node('span', 'recibos-nome', `${employee.full_name} (${employee.reg})`),
        node('span', net < 0 ? 'valor negativo' : 'valor', formatMoney(net)));
      this.boxes.push(box);
      return label;
    });
  }

  ensureReceipts(count) {
    const end = Math.min(count, this.people.length);
    if (this.receipts.length >= end) return;
    appendInBlocks(this.sheets, this.receipts.length, end, RECEIPTS_BLOCK, 'recibos-bloco', (i) => {
      const employee = this.people[i];
      const receipt = this.maker.make(employee, this.figures.people.get(employee.id));
      receipt.hidden = this.unticked.has(employee.id);
      this.receipts.push(receipt);
      return receipt;
    });
    if (this.receipts.length === this.people.length) mark('recibos:todos:desenhado');
  }

  // Counted by the people, whose boxes may not all be made yet.
  ticked() {
    return this.people.reduce((n, employee) => (this.unticked.has(employee.id) ? n : n + 1), 0);
  }

  tickAll(on) {
    this.people.forEach((employee, i) => {
      if (on) this.unticked.delete(employee.id);
      else this.unticked.add(employee.id);
      if (this.boxes[i]) this.boxes[i].checked = on;
      if (this.receipts[i]) this.receipts[i].hidden = !on;
    });
    this.showCount();
  }

  showCount() {
    this.count.textContent = `${this.ticked()} de ${this.people.length} recibo(s) marcado(s)`;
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

// Appends to `into` the nodes `make(i)` for i from `from` up to `end`, in blocks of `size` (of
// class `className`) that the browser skips while out of view; the last block is filled first.
function appendInBlocks(into, from, end, size, className, make) {
  const made = document.createDocumentFragment();
  let block = into.lastElementChild?.className === className ? into.lastElementChild : null;
  for (let i = from; i < end; i++) {
    if (!block || block.childElementCount >= size) {
      block = node('div', className);
      made.append(block);
    }
    block.append(make(i));
  }
  into.append(made);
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

  // Walks the copies by their siblings, not by lists of children: five thousand receipts of some
  // ten lines each.
  make(employee, p) {
    const receipt = this.prototype.cloneNode(true);
    receipt.setAttribute('data-funcionario', employee.id);
    const person = receipt.firstElementChild.nextElementSibling;
    const values = person.nextElementSibling;
    let fact = person.firstElementChild;
    for (const text of [employee.full_name, employee.reg, employee.sector, employee.job_title]) {
      fact.lastChild.textContent = text || '—';
      fact = fact.nextElementSibling;
    }
    const body = values.firstElementChild.nextElementSibling;
    let lines = 0;
    for (const column of this.columns) {
      const total = p.totals.get(column.id);
      if (!total) continue;
      const row = this.line.cloneNode(true);
      const label = row.firstChild;
      label.textContent = this.label(column, employee);
      (column.kind === 'credit' ? label.nextSibling : row.lastChild).textContent = formatMoney(total.cents);
      body.append(row);
      lines++;
    }
    if (lines > HALF_PAGE_LINES) receipt.classList.add('recibo-longo');
    const debits = body.nextElementSibling.firstChild.lastChild;
    debits.previousSibling.textContent = formatMoney(p.credits);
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
      const amountLine = end.firstChild;
      amountLine.lastChild.textContent = formatMoneyBRL(net);
      amountLine.nextSibling.textContent = `(${moneyInWords(net)})`;
      end.lastChild.lastChild.textContent = employee.full_name;
    }
    receipt.append(end);
    return receipt;
  }
}
