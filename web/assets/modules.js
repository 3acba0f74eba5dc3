// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../mes/fatias.js
import { ctx } from "./app.js";
var TASK_MS = 12;
var taskChannel = new MessageChannel();
var nextTasks = [];
taskChannel.port1.onmessage = () => nextTasks.shift()?.();
function nextTask(run) {
  nextTasks.push(run);
  taskChannel.port2.postMessage(0);
}
function inSlices(owner, step, done) {
  const generation = ++owner.generation;
  const left = ctx.leaving;
  const run = () => {
    const until = performance.now() + TASK_MS;
    while (generation === owner.generation && !left.aborted) {
      if (!step()) {
        done?.();
        return;
      }
      if (performance.now() >= until) {
        nextTask(run);
        return;
      }
    }
  };
  requestAnimationFrame(() => nextTask(run));
}
function makeRestLater(owner, step, made, total, make) {
  inSlices(owner, () => {
    if (made() < total)
      make(made() + step);
    return made() < total;
  });
}

// ../mes/gravacoes.js
import { formatMoney } from "./inputs.js";
var cellKey = (employeeId, rubric) => `${employeeId}|${rubric}`;
var UNDO_DEPTH = 50;
var PERSON_READS = 24;
var UNSENT = "Não enviado: uma coluna à esquerda desta colagem foi recusada. Corrija os valores ou descarte-os.";
var NEGATIVE = "O valor digitado é negativo: digite-o sem o sinal de menos (os descontos ficam nas colunas de débito).";
var OFFLINE_KEPT = "O valor digitado continua nesta célula, marcado como não salvo.";
function pasteNote(columns, refused) {
  if (columns === 1)
    return "Nada desta colagem foi gravado: o lote é gravado inteiro ou recusado inteiro.";
  const saved = refused === 0 ? "nenhuma coluna foi gravada" : `${refused === 1 ? "a coluna à esquerda desta foi gravada" : `as ${refused} colunas à esquerda desta foram gravadas`}`;
  return `Nada desta coluna da colagem foi gravado (cada coluna é gravada inteira ou recusada inteira); ${saved}${refused < columns - 1 ? " e as da direita não foram enviadas" : ""}.`;
}
var expectation = (entry) => entry ? { cents: entry.cents, source: entry.source, updated_at: entry.updated_at } : null;
var isRefusal = (error) => Number.isInteger(error?.status);
var unsaved = /* @__PURE__ */ new Map();
function unsavedOf(month) {
  let cells = unsaved.get(month);
  if (!cells) {
    cells = /* @__PURE__ */ new Map();
    unsaved.set(month, cells);
  }
  return cells;
}
var histories = /* @__PURE__ */ new Map();
function historyOf(month) {
  let history = histories.get(month);
  if (!history) {
    history = [];
    histories.set(month, history);
  }
  return history;
}
var actions = 0;
var newAction = () => ++actions;
var Saves = class {
  constructor(month, view, io) {
    this.month = month;
    this.view = view;
    this.io = io;
    this.pending = /* @__PURE__ */ new Map();
    this.drafts = unsavedOf(month);
    this.known = /* @__PURE__ */ new Map();
    this.history = historyOf(month);
    this.queue = Promise.resolve();
    this.outstanding = 0;
    this.changed = false;
    this.ticket = 0;
    this.asking = null;
    this.shownAt = 0;
    this.personAt = /* @__PURE__ */ new Map();
  }
  // ---- Readings ----
  // A reading of the whole month numbered `asked`: false when older than what the grid shows.
  // Taken, it shows what it holds except for the people read alone since, which are returned.
  takeMonth(asked) {
    if (asked && asked < this.shownAt)
      return null;
    const newer = [];
    for (const [id, at] of this.personAt) {
      if (at > asked)
        newer.push(id);
      else
        this.personAt.delete(id);
    }
    this.shownAt = asked;
    return newer;
  }
  // Whether a reading of person `id` numbered `asked` is newer than what their row shows.
  newerPerson(id, asked) {
    return asked > (this.personAt.get(id) ?? this.shownAt);
  }
  // The row of person `id` now shows the reading numbered `asked`.
  showPerson(id, asked) {
    this.personAt.set(id, asked);
  }
  // What the reading numbered `asked` shows, the page no longer keeps aside: amounts saved before
  // it was asked for, and rows this page wrote that it lists (`stateEntry(key)` gives the row the
  // reading holds). Only person `id`'s, when given.
  settle(asked, stateEntry, id = null) {
    const mine = (key) => id === null || key.startsWith(`${id}|`);
    for (const [key, pending] of this.pending) {
      if (pending.saved && pending.saved < asked && mine(key))
        this.pending.delete(key);
    }
    for (const [key, known] of this.known) {
      if (mine(key) && (stateEntry(key)?.updated_at ?? "") >= known.at)
        this.known.delete(key);
    }
  }
  // People read again alone, at once and side by side; more than PERSON_READS, the whole month.
  async readPeople(ids) {
    if (ids.length > PERSON_READS) {
      await this.readWhole();
      return;
    }
    await Promise.all(ids.map(async (id) => {
      try {
        await this.io.readPerson(id);
      } catch (error) {
        if (!isRefusal(error))
          throw error;
        this.changed = true;
      }
    }));
  }
  async readWhole() {
    try {
      await this.io.readWhole();
    } catch (error) {
      if (!isRefusal(error))
        throw error;
      this.view.tell(error.message, "erro");
    }
  }
  // ---- Questions ----
  // One question at a time; the grid takes the keyboard back when it is answered.
  async ask(title, lines, confirmLabel) {
    while (this.asking)
      await this.asking;
    let answered;
    this.asking = new Promise((resolve) => {
      answered = resolve;
    });
    try {
      return await this.view.confirm(title, lines, confirmLabel);
    } finally {
      this.asking = null;
      answered();
      this.view.answered();
    }
  }
  // ---- The queue ----
  // Queues one request; the cells show what is being saved until its people are read again.
  enqueue(rubric, lines, { action = newAction(), paste = null, column = 0 } = {}) {
    const job = { rubric, lines, action, paste, column, undo: false };
    this.hold(job);
    this.queue = this.queue.then(() => this.send(job)).catch((error) => queueMicrotask(() => {
      throw error;
    }));
  }
  // The columns of one paste, each a request of its own under one action, from the left: a column
  // refused holds back those to its right.
  enqueuePaste(columns) {
    const sent = { columns: columns.length, refused: false };
    const action = newAction();
    columns.forEach(({ rubric, lines }, j) => {
      if (lines.length)
        this.enqueue(rubric, lines, { action, paste: sent, column: j });
    });
  }
  // The cells of a job show it on its way.
  hold(job) {
    job.ticket = ++this.ticket;
    for (const line of job.lines) {
      const key = cellKey(line.employee_id, job.rubric);
      this.pending.set(key, { cents: line.cents, text: line.text, source: line.source, ticket: job.ticket, saved: 0 });
      this.view.render(key);
    }
    this.outstanding++;
  }
  // Sends one job over what the page showed for its cells. Each person it saved is read again
  // alone; the whole month only once the queue is empty after a refusal that says the month
  // changed (closed elsewhere).
  async send(job) {
    const { rubric, lines } = job;
    const items = lines.map((line) => {
      const item = { employee_id: line.employee_id, cents: line.cents, expected: expectation(this.view.storedEntry(cellKey(line.employee_id, rubric))) };
      if (line.source)
        item.source = line.source;
      return item;
    });
    if (job.paste?.refused) {
      this.failed(job, null);
    } else {
      try {
        const reply = await this.io.save(rubric, items);
        this.saved(job, items, reply);
      } catch (error) {
        if (!isRefusal(error))
          queueMicrotask(() => {
            throw error;
          });
        if (isRefusal(error) && error.status === 409 && Array.isArray(error.body?.atuais))
          await this.conflicted(job, error.body.atuais);
        else
          this.failed(job, error);
      }
    }
    this.outstanding--;
    if (this.outstanding === 0 && this.changed) {
      this.changed = false;
      await this.readWhole();
    }
  }
  // The lines of a job that are still this job's to show (a later one may have taken the cell).
  *ownLines(job) {
    for (const line of job.lines) {
      const key = cellKey(line.employee_id, job.rubric);
      if (this.pending.get(key)?.ticket === job.ticket)
        yield [key, line];
    }
  }
  saved(job, items, reply) {
    const claim = this.io.tick();
    this.io.forget();
    const records = [];
    job.lines.forEach((line, i) => {
      const key = cellKey(line.employee_id, job.rubric);
      const after = line.cents ? { cents: line.cents, source: line.source ?? "manual", updated_at: reply.updated_at } : null;
      this.known.set(key, { entry: after, at: reply.updated_at });
      this.drafts.delete(key);
      records.push({ employee_id: line.employee_id, before: items[i].expected, after });
    });
    for (const [key] of [...this.ownLines(job)]) {
      this.pending.get(key).saved = claim;
      this.view.render(key);
    }
    const people = [...new Set(job.lines.map((line) => line.employee_id))];
    for (const id of people)
      this.personAt.set(id, claim);
    this.readPeople(people);
    this.view.renderProblems();
    if (job.undo) {
      this.view.tell(`Desfeito: ${this.view.changeText(job.rubric, records, "voltou de")}.`, "ok");
      return;
    }
    let change = this.history.at(-1);
    if (change?.action !== job.action) {
      change = { action: job.action, columns: /* @__PURE__ */ new Map() };
      this.history.push(change);
      if (this.history.length > UNDO_DEPTH)
        this.history.shift();
    }
    change.columns.set(job.rubric, records);
    const said = [...change.columns].map(([rubric, saved]) => this.view.changeText(rubric, saved, "de"));
    this.view.tell(`Gravado: ${said.join("; ")}.`, "ok", { undo: change.action });
  }
  // A refusal, or no answer at all: each value stays typed in its cell, marked, with the whole
  // message beside the grid, until fixed or discarded. `error` null: a paste's column not sent
  // because one to its left was refused.
  failed(job, error) {
    const offline = isRefusal(error) && error.status === 0;
    let message = UNSENT;
    if (isRefusal(error))
      message = offline ? `${error.message} ${OFFLINE_KEPT}` : error.message;
    else if (error)
      message = "Algo deu errado nesta página ao gravar este valor.";
    if (isRefusal(error) && !offline) {
      if (job.lines.some((line2) => typeof line2.cents === "number" && line2.cents < 0))
        message += ` ${NEGATIVE}`;
      if (job.paste)
        message += ` ${pasteNote(job.paste.columns, job.column)}`;
      if (error.status === 409)
        this.changed = true;
    }
    if (job.paste && error)
      job.paste.refused = true;
    const own = [...this.ownLines(job)];
    for (const [key2] of own)
      this.pending.delete(key2);
    if (job.undo) {
      for (const [key2] of own)
        this.view.render(key2);
      this.view.tell(`Não foi possível desfazer: ${message}`, "erro");
      return;
    }
    for (const [key2, line2] of own) {
      this.drafts.set(key2, {
        text: line2.text,
        cents: line2.cents,
        source: line2.source,
        rubric: job.rubric,
        offline,
        message,
        group: `${job.action}|${job.rubric}`,
        place: this.view.placeName(line2.employee_id, job.rubric)
      });
      this.view.render(key2);
    }
    if (!own.length)
      return;
    this.view.renderProblems();
    this.view.drafted(own.map(([key2]) => key2));
    const [key, line] = own[0];
    const [employeeId] = key.split("|");
    this.view.tell(`${this.view.placeName(Number(employeeId), job.rubric)}${own.length > 1 ? ` e mais ${own.length - 1}` : ""}: “${line.text}” não foi salvo. ${message}`, "erro");
  }
  // Values changed elsewhere since the page showed them: nothing of the job was saved. Its people
  // are read again so that the new values show, then the person says whether what was typed goes
  // over them. The queue waits for the answer, so no later save overtakes it.
  async conflicted(job, atuais) {
    const own = [...this.ownLines(job)];
    for (const [key] of own) {
      this.pending.delete(key);
      this.view.render(key);
    }
    for (const { employee_id: id } of atuais)
      this.known.delete(cellKey(id, job.rubric));
    await this.readPeople(atuais.map(({ employee_id: id }) => id));
    if (!own.length)
      return;
    const again = await this.ask(
      job.undo ? "Desfazer sobre um valor alterado em outra janela?" : "Valor alterado em outra janela",
      [...this.view.conflictLines(job, atuais), job.undo ? "O valor mudou depois da gravação que você quer desfazer." : `Nada do que foi digitado${job.lines.length > 1 ? " nesta coluna" : ""} foi gravado. A grade já mostra o valor novo.`],
      job.undo ? "Desfazer assim mesmo" : "Gravar o que digitei"
    );
    if (!again) {
      this.view.tell(job.undo ? "Nada foi desfeito." : "Mantido o valor gravado em outra janela; o que foi digitado aqui foi descartado.", "ok");
      return;
    }
    const retry = { ...job };
    this.hold(retry);
    await this.send(retry);
  }
  // ---- Undo ----
  // The last change saved from the grid, undone by saving back what each of its cells held before
  // (an imported value as imported), over what the change wrote. It waits for the saves before it.
  // `action`: the change a "Desfazer" button was shown for, undone only while it is the last.
  undoLast(action = null) {
    this.queue = this.queue.then(async () => {
      const change = this.history.at(-1);
      if (!change) {
        this.view.tell("Nada a desfazer nesta aba.", "ok");
        return;
      }
      if (this.view.closed()) {
        this.view.tell("Mês fechado: nada pode ser desfeito. Para alterar valores, reabra o mês na barra de competência.", "erro");
        return;
      }
      if (action !== null && change.action !== action) {
        this.view.tell("Esta gravação já não é a última desta aba: Ctrl+Z desfaz a última, que é outra.", "erro");
        return;
      }
      this.history.pop();
      for (const [rubric, records] of change.columns) {
        const job = {
          rubric,
          action: change.action,
          undo: true,
          lines: records.map((r) => ({
            employee_id: r.employee_id,
            cents: r.before?.cents ?? 0,
            source: r.before?.source,
            text: r.before ? formatMoney(r.before.cents) : ""
          }))
        };
        this.hold(job);
        await this.send(job);
      }
    }).catch((error) => queueMicrotask(() => {
      throw error;
    }));
    return this.queue;
  }
  // ---- Values left unsaved ----
  // Sends again values the program never received.
  retry(keys) {
    const byRubric = /* @__PURE__ */ new Map();
    for (const key of keys) {
      const draft = this.drafts.get(key);
      if (!draft)
        continue;
      const [employeeId] = key.split("|");
      if (!byRubric.has(draft.rubric))
        byRubric.set(draft.rubric, []);
      byRubric.get(draft.rubric).push({ employee_id: Number(employeeId), cents: draft.cents, text: draft.text, source: draft.source });
    }
    const action = newAction();
    for (const [rubric, lines] of byRubric)
      this.enqueue(rubric, lines, { action });
  }
};

// ../mes/figuras.js
import { isInternalRubric, labelOfStatus } from "./app.js";
import { byName, formatMoney as formatMoney2 } from "./inputs.js";
var IN_MONTH = /* @__PURE__ */ new Set(["active", "notice", "inss", "vacation"]);
var SOURCES = {
  manual: "Digitado",
  pdf: "Importado do PDF da folha",
  compras: "Importado da planilha de compras",
  scheduled: "Item de plano ou adiantamento",
  calendar: "Diárias do calendário",
  rescisao: "Rescisão",
  ferias: "Férias",
  saldo: "Saldo negativo transportado",
  mixed: "Origens diversas"
};
var sourceName = (source) => SOURCES[source] ?? source;
function peopleFigures(records, kind) {
  const people = /* @__PURE__ */ new Map();
  const person = (id) => {
    let p = people.get(id);
    if (!p) {
      p = { totals: /* @__PURE__ */ new Map(), parts: /* @__PURE__ */ new Map(), manual: /* @__PURE__ */ new Map(), credits: 0, debits: 0 };
      people.set(id, p);
    }
    return p;
  };
  for (const total of records.entries ?? []) {
    const p = person(total.employee_id);
    p.totals.set(total.rubric, total);
    if (kind(total.rubric) === "credit")
      p.credits += total.cents;
    else
      p.debits += total.cents;
  }
  for (const part of records.components ?? []) {
    const parts = person(part.employee_id).parts;
    const list = parts.get(part.rubric);
    if (list)
      list.push(part);
    else
      parts.set(part.rubric, [part]);
  }
  for (const entry of records.manual_entries ?? [])
    person(entry.employee_id).manual.set(entry.rubric, entry);
  return people;
}
var MonthFigures = class {
  constructor(state) {
    const kinds = /* @__PURE__ */ new Map();
    for (const rubric of state.rubrics ?? [])
      kinds.set(rubric.id, rubric.kind);
    this.kind = (id) => kinds.get(id) === "credit" ? "credit" : "debit";
    this.people = /* @__PURE__ */ new Map();
    this.sums = /* @__PURE__ */ new Map();
    this.used = /* @__PURE__ */ new Map();
    this.credits = 0;
    this.debits = 0;
    for (const [id, p] of peopleFigures(state, this.kind))
      this.put(id, p);
  }
  // Person `id` as `records` (their part of the month state) tell it.
  putPart(id, records) {
    this.put(id, peopleFigures(records, this.kind).get(id) ?? null);
  }
  put(id, p) {
    const old = this.people.get(id);
    if (old)
      this.count(old, -1);
    if (p) {
      this.people.set(id, p);
      this.count(p, 1);
    } else {
      this.people.delete(id);
    }
  }
  count(p, sign) {
    for (const total of p.totals.values())
      this.sums.set(total.rubric, (this.sums.get(total.rubric) ?? 0) + sign * total.cents);
    this.credits += sign * p.credits;
    this.debits += sign * p.debits;
    for (const rubric of /* @__PURE__ */ new Set([...p.totals.keys(), ...p.manual.keys()])) {
      const held = (this.used.get(rubric) ?? 0) + sign;
      if (held)
        this.used.set(rubric, held);
      else
        this.used.delete(rubric);
    }
  }
};
var netOf = (p) => p ? p.credits - p.debits : 0;
function monthColumns(state, figures) {
  const columns = [];
  const seen = /* @__PURE__ */ new Set();
  for (const rubric of state.rubrics ?? []) {
    if (seen.has(rubric.id))
      continue;
    seen.add(rubric.id);
    const hidden = rubric.oculta === true;
    if (hidden && !figures.used.has(rubric.id))
      continue;
    const internal = isInternalRubric(rubric.id);
    columns.push({
      id: rubric.id,
      label: rubric.label,
      hint: rubric.hint ?? "",
      kind: figures.kind(rubric.id),
      internal,
      hidden,
      typed: !internal && !hidden
    });
  }
  for (const id of figures.used.keys()) {
    if (!seen.has(id))
      columns.push({ id, label: id, hint: "", kind: "debit", internal: false, hidden: true, typed: false });
  }
  return [...columns.filter((c) => c.kind === "credit"), ...columns.filter((c) => c.kind !== "credit")];
}
var inMonth = (employee, month, figures) => IN_MONTH.has(employee.status) || figures.people.has(employee.id) || String(employee.terminated_on ?? "").startsWith(month);
function monthPeople(month, employees, figures) {
  return byName([...employees].filter((e) => inMonth(e, month, figures)));
}
function statusText(employee) {
  const status = labelOfStatus(employee.status);
  return employee.contract === "FREELANCER" ? `${status} · Freelancer` : status;
}
function partText(part, rubricLabel) {
  const what = [];
  if (part.label && part.label !== rubricLabel)
    what.push(part.label);
  if (part.type === "installment" && part.installment_total)
    what.push(`parcela ${part.installment_no}/${part.installment_total}`);
  if (part.note)
    what.push(part.note);
  return `${sourceName(part.source)}${what.length ? ` (${what.join(", ")})` : ""}`;
}
function totalLines(total, parts, rubricLabel) {
  if (!total && !parts?.length)
    return ["Sem valor"];
  if (total && parts?.length === 1)
    return [`${formatMoney2(total.cents)} · ${partText(parts[0], rubricLabel)}`];
  return [
    total ? `Total ${formatMoney2(total.cents)} (${sourceName(total.source)})` : "Sem valor no mês",
    ...(parts ?? []).map((part) => `${partText(part, rubricLabel)}: ${formatMoney2(part.cents)}`)
  ];
}

// ../mes/grade.js
import {
  api,
  ApiError,
  confirmDialog,
  ctx as ctx2,
  declareUnsaved,
  el,
  keepPlace,
  messageLine,
  say,
  tellStopped
} from "./app.js";
import { formatMoney as formatMoney3, formatMonth, formatTimestamp, moneyForServer, monthName } from "./inputs.js";
async function drawMonth(container, ctx4, params) {
  const grid = new MonthGrid(container, ctx4);
  grid.show(await ctx4.state());
  ctx4.onState((state) => grid.show(state));
  const person = Number(params?.get("funcionario"));
  if (person)
    grid.focusCell(person, params.get("rubrica") || "salary");
}
function pastedBlock(text) {
  const lines = String(text ?? "").replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
  return lines.map((line) => line.split("	"));
}
function typedCents(text) {
  const trimmed = String(text ?? "").trim();
  return trimmed === "" ? 0 : moneyForServer(trimmed);
}
var FIRST_ROWS = 40;
var BLOCK_ROWS = 40;
var ROW_PX = 24;
var gridShown = null;
function goToCell(month, key) {
  const [employeeId, rubric] = key.split("|");
  if (gridShown?.scroller.isConnected && gridShown.month === month && gridShown.focusCell(Number(employeeId), rubric))
    return;
  ctx2.go("mes", { funcionario: employeeId, rubrica: rubric }, { onlyLost: true });
}
declareUnsaved(() => {
  const items = [];
  for (const [month, cells] of unsaved) {
    for (const [key, draft] of cells) {
      items.push({
        text: `${draft.place}: ${draft.text} (${formatMonth(month)}, ${draft.offline ? "não enviado" : "recusado"})`,
        month,
        kept: true,
        go: () => goToCell(month, key)
      });
    }
  }
  const grid = gridShown;
  if (grid?.scroller.isConnected && grid.editKey && grid.editor.isConnected && grid.editor.value.trim() !== grid.editOriginal.trim()) {
    const key = grid.editKey;
    const [employeeId, rubric] = key.split("|");
    items.push({
      text: `${grid.placeName(Number(employeeId), rubric)}: ${grid.editor.value.trim() || "(apagado)"} (${formatMonth(grid.month)}, digitado e não salvo)`,
      month: grid.month,
      go: () => goToCell(grid.month, key)
    });
  }
  return items;
});
var PLACE_MS = 400;
function shortList(items, most = 6) {
  return items.length <= most ? items : [...items.slice(0, most), `e mais ${items.length - most}`];
}
var MonthGrid = class {
  constructor(container, ctx4) {
    this.ctx = ctx4;
    this.month = ctx4.month;
    this.closedNote = el("p", { class: "aviso-caixa grade-fechada", role: "status", hidden: true });
    this.summary = el("p", { class: "grade-resumo" });
    this.problems = el("section", { class: "grade-problemas", "aria-labelledby": "grade-problemas-titulo", hidden: true });
    this.detail = el("p", { class: "grade-detalhe", id: "grade-detalhe" });
    this.line = messageLine();
    this.notice = messageLine();
    this.scroller = el("div", { class: "rolagem grade-rolagem" });
    container.append(
      this.closedNote,
      this.summary,
      legend(),
      this.problems,
      el("div", { class: "grade-mensagens" }, this.line, this.notice),
      this.scroller,
      this.detail
    );
    this.editor = el("input", {
      type: "text",
      class: "valor grade-editor",
      inputMode: "decimal",
      autocomplete: "off",
      spellcheck: false,
      "aria-describedby": "grade-detalhe"
    });
    this.editOriginal = "";
    this.editKey = "";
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
      closed: () => this.closed
    }, {
      save: (rubric, items) => api.post("entries/checked", { month: this.month, rubric, items }),
      readPerson: (id) => this.readPerson(id),
      readWhole: () => this.ctx.reload(),
      tick: () => this.ctx.tick(),
      forget: () => this.ctx.forget(this.month)
    });
    this.opened = false;
    this.parked = false;
    this.parkedStep = 1;
    this.parkedTyped = "";
    this.active = null;
    this.shape = "";
    this.left = ctx4.leaving;
    this.making = { generation: 0 };
    this.updating = { generation: 0 };
    this.scroller.addEventListener("keydown", (event) => this.onKey(event));
    this.scroller.addEventListener("mousedown", (event) => this.onPointer(event));
    this.scroller.addEventListener("mouseover", (event) => this.onHover(event));
    this.scroller.addEventListener("paste", (event) => this.onPaste(event));
    this.editor.addEventListener("input", () => {
      this.opened = true;
    });
    this.editor.addEventListener("blur", () => {
      if (document.hasFocus())
        this.leave();
    });
    gridShown = this;
    ctx4.leaving.addEventListener("abort", () => {
      if (gridShown === this)
        gridShown = null;
    }, { once: true });
    const back = () => this.readAgain();
    window.addEventListener("focus", back, { signal: ctx4.leaving });
    document.addEventListener("visibilitychange", back, { signal: ctx4.leaving });
  }
  // What the drawing shows of the saves: values on their way, values left unsaved, rows this page
  // wrote, the question open.
  get pending() {
    return this.saves.pending;
  }
  get drafts() {
    return this.saves.drafts;
  }
  get known() {
    return this.saves.known;
  }
  get outstanding() {
    return this.saves.outstanding;
  }
  get asking() {
    return this.saves.asking;
  }
  // A state of this month arrived: draw the grid, or only change what changed. People read again
  // alone after this state was asked for keep what their own reading said.
  show(state) {
    if (state.month !== this.month)
      return;
    const asked = this.ctx.asked(state);
    const newer = this.saves.takeMonth(asked);
    if (!newer)
      return;
    const figures = new MonthFigures(state);
    const employees = new Map((state.employees ?? []).map((e) => [e.id, e]));
    for (const id of newer) {
      figures.put(id, this.figures.people.get(id) ?? null);
      const employee = this.employees.get(id);
      if (employee)
        employees.set(id, employee);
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
    const shape = `${this.closed}|${columns.map((c) => `${c.id}${c.typed ? "+" : ""}`).join(",")}|${people.map((p) => p.id).join(",")}`;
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
    if (!this.scroller.isConnected)
      return;
    if (document.visibilityState !== "visible" || this.outstanding || this.asking || this.reading)
      return;
    this.reading = true;
    this.ctx.reload().catch((error) => {
      if (!(error instanceof ApiError))
        throw error;
    }).finally(() => {
      this.reading = false;
    });
  }
  showSummary() {
    const f = this.figures;
    this.summary.replaceChildren(
      el("span", {}, `${this.people.length} pessoa(s)`),
      el("span", {}, "Créditos: ", el("strong", { class: "valor", id: "grade-creditos" }, formatMoney3(f.credits))),
      el("span", {}, "Débitos: ", el("strong", { class: "valor", id: "grade-debitos" }, formatMoney3(f.debits))),
      el("span", {}, "Líquido do mês: ", el(
        "strong",
        { class: `valor ${f.credits < f.debits ? "negativo" : ""}`, id: "grade-liquido" },
        formatMoney3(f.credits - f.debits)
      ))
    );
    this.closedNote.hidden = !this.closed;
    this.closedNote.textContent = this.closed ? `Mês fechado em ${formatTimestamp(this.state.closed_at)}: os valores são só para leitura. Para alterá-los, reabra o mês na barra de competência.` : "";
  }
  // A message of the grid above it: `fleeting` ones are of the cell the keyboard is on; `undo`
  // (a change of the history) puts the button that undoes it beside the words.
  tell(text, kind = "ok", { fleeting = false, undo = null } = {}) {
    const line = fleeting ? this.notice : this.line;
    say(line, text, kind);
    if (undo) {
      line.append(" ", el("button", {
        type: "button",
        class: "link grade-desfazer",
        // The keyboard stays in the grid: nothing typed there is saved by pressing this.
        onmousedown: (event) => event.preventDefault(),
        onclick: () => this.saves.undoLast(undo)
      }, "Desfazer"));
    }
  }
  // ---- Drawing ----
  draw() {
    const hadFocus = this.scroller.contains(document.activeElement);
    const typing = this.editKey && this.editor.value !== this.editOriginal ? { key: this.editKey, text: this.editor.value } : null;
    const columns = this.columns;
    const credits = columns.filter((c) => c.kind === "credit").length;
    const debits = columns.length - credits;
    this.editor.remove();
    this.updating.generation++;
    const at = (node2, row, column, rows = 1, span = 1) => {
      node2.style.gridArea = `${row} / ${column} / span ${rows} / span ${span}`;
      node2.rowSpan = rows;
      node2.colSpan = span;
      if (rows > 1)
        node2.setAttribute("aria-rowspan", String(rows));
      if (span > 1)
        node2.setAttribute("aria-colspan", String(span));
      node2.setAttribute("aria-colindex", String(column));
      return node2;
    };
    const header = (props, text) => el("th", { role: "columnheader", scope: "col", ...props }, text);
    const heads = [
      at(header({ class: "grade-pessoa" }, "Pessoa"), 1, 1, 2),
      at(header({ class: "grade-situacao" }, "Situação"), 1, 2, 2),
      at(header({ class: "valor grade-liquido" }, "Líquido"), 1, 3, 2),
      credits ? at(header({ class: "grupo credito", scope: "colgroup" }, el("span", {}, "Créditos")), 1, 4, 1, credits) : null,
      debits ? at(header({ class: "grupo debito", scope: "colgroup" }, el("span", {}, "Débitos")), 1, 4 + credits, 1, debits) : null
    ];
    const rubricHeads = columns.map((c, i) => at(header({
      class: `valor ${c.kind === "credit" ? "credito" : "debito"}${c.typed ? "" : " somente-leitura"}`,
      title: [
        c.hint,
        c.internal ? "Calculada pelo sistema: não aceita digitação." : "",
        c.hidden ? "Rubrica oculta com valores neste mês: não aceita digitação." : ""
      ].filter(Boolean).join(" "),
      dataset: { rubrica: c.id }
    }, c.hidden && c.label !== c.id ? `${c.label} (oculta)` : c.label), 2, 4 + i));
    this.model = el(
      "tr",
      { role: "row" },
      el("th", { role: "rowheader", scope: "row", class: "grade-pessoa" }, "", " ", el("small")),
      el("td", { role: "gridcell", class: "grade-situacao" }),
      el("td", { role: "gridcell", class: "valor grade-liquido" }),
      columns.map((column, c) => el("td", {
        role: "gridcell",
        class: this.editable(c) ? "valor editavel" : "valor somente-leitura",
        "aria-readonly": this.editable(c) ? null : "true",
        dataset: { rubrica: column.id }
      }, ""))
    );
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
    this.footCells = columns.map((c) => el("td", { role: "gridcell", class: "valor", dataset: { rubrica: c.id } }));
    this.footNet = el("td", { role: "gridcell", class: "valor grade-liquido", id: "grade-total" });
    this.foot = el("tfoot", { role: "rowgroup" }, el(
      "tr",
      { role: "row" },
      el("th", { role: "rowheader", scope: "row", class: "grade-pessoa" }, "Totais do mês"),
      el("td", { role: "gridcell", class: "grade-situacao" }),
      this.footNet,
      this.footCells
    ));
    this.table = el("table", {
      class: "grade",
      role: "grid",
      "aria-label": `Valores de ${monthName(this.month)}`,
      "aria-readonly": this.closed ? "true" : null,
      // Rows not made yet still count: the two of the header, a person's each and the totals.
      "aria-rowcount": String(this.people.length + 3),
      "aria-colcount": String(columns.length + 3)
    }, el("thead", { role: "rowgroup" }, el("tr", { role: "row" }, heads), el("tr", { role: "row" }, rubricHeads)), this.foot);
    if (!this.people.length) {
      this.table.insertBefore(el(
        "tbody",
        { role: "rowgroup", class: "vazio" },
        el("tr", { class: "vazio" }, el("td", { class: "vazio" }, "Nenhuma pessoa neste mês."))
      ), this.foot);
    }
    this.table.style.setProperty("--valores", String(columns.length));
    this.ensureRows(FIRST_ROWS);
    this.updateTotals();
    this.scroller.replaceChildren(this.table);
    this.placeActive(hadFocus);
    if (typing && typing.key === this.editKey)
      this.editor.value = typing.text;
    makeRestLater(this.making, BLOCK_ROWS, () => this.cells.length, this.people.length, (n) => this.ensureRows(n));
  }
  // Makes the rows up to `count` (of the people of the month), each filled with its values as it
  // is made, a block at a time: a block goes into the table whole.
  ensureRows(count) {
    const end = Math.min(count, this.people.length);
    while (this.cells.length < end) {
      let block = this.block;
      if (!block || block.childElementCount >= BLOCK_ROWS) {
        block = el("tbody", { role: "rowgroup" });
        this.block = block;
        this.table.insertBefore(block, this.foot);
      }
      const rows = document.createDocumentFragment();
      const until = Math.min(end, this.cells.length + BLOCK_ROWS - block.childElementCount);
      while (this.cells.length < until)
        rows.append(this.makeRow(this.cells.length));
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
    this.origins.push(new Array(width).fill(""));
    this.netShown.push(null);
    this.statusShown.push("");
    this.updateRow(r);
    return tr;
  }
  // Puts each value where it changed, the rows a slice at a time (a month of thousands of people
  // read again never holds the keyboard), then the totals.
  updateAll() {
    let r = 0;
    inSlices(this.updating, () => {
      const end = Math.min(r + BLOCK_ROWS, this.cells.length);
      for (; r < end; r++)
        this.updateRow(r);
      return r < this.cells.length;
    }, () => this.updateTotals());
    this.updateTotals();
  }
  // The footer, the editor under a new value and the description of the active cell.
  updateTotals() {
    const f = this.figures;
    this.columns.forEach((column, c) => {
      const text = formatMoney3(f.sums.get(column.id) ?? 0);
      if (this.footCells[c].textContent !== text)
        this.footCells[c].textContent = text;
    });
    const net = formatMoney3(f.credits - f.debits);
    if (this.footNet.textContent !== net)
      this.footNet.textContent = net;
    this.footNet.classList.toggle("negativo", f.credits < f.debits);
    this.refreshEditor();
    const active = this.cellAt(this.active);
    if (active)
      this.showDetail(active.r, active.c);
  }
  // One row: its status, each cell and its net, each written only when it changed.
  updateRow(r) {
    const employee = this.people[r];
    const p = this.figures.people.get(employee.id);
    const name = this.names[r];
    if (name.firstChild.data !== employee.full_name)
      name.firstChild.data = employee.full_name;
    if (name.lastChild.textContent !== employee.reg)
      name.lastChild.textContent = employee.reg;
    const status = `${employee.status}|${employee.contract}`;
    if (this.statusShown[r] !== status) {
      this.statusShown[r] = status;
      this.statuses[r].textContent = statusText(employee);
      this.statuses[r].className = `grade-situacao situacao-${employee.status}`;
      const salary = this.colOf.get("salary");
      if (salary !== void 0 && this.editable(salary)) {
        const td = this.cells[r][salary];
        const typed = this.cellEditable(r, salary);
        td.classList.toggle("editavel", typed);
        td.classList.toggle("somente-leitura", !typed);
        if (typed)
          td.removeAttribute("aria-readonly");
        else
          td.setAttribute("aria-readonly", "true");
      }
    }
    const marked = this.pending.size > 0 || this.drafts.size > 0;
    const shown = this.shown[r];
    const origins = this.origins[r];
    for (let c = 0; c < this.columns.length; c++) {
      const total = p?.totals.get(this.columns[c].id);
      if (marked || shown[c] !== (total ? total.cents : null) || origins[c] !== (total ? total.source : ""))
        this.renderCell(r, c, p);
    }
    const net = p ? netOf(p) : null;
    if (this.netShown[r] !== net) {
      this.netShown[r] = net;
      this.nets[r].textContent = net === null ? "" : formatMoney3(net);
      this.nets[r].classList.toggle("negativo", net < 0);
    }
  }
  // A cell shows its total, the amount being saved, or a value typed and not saved (marked), with
  // the mark of where it came from; the text changes only when the amount does.
  renderCell(r, c, p = this.figures.people.get(this.people[r].id)) {
    const column = this.columns[c];
    const key = cellKey(this.people[r].id, column.id);
    const pending = this.pending.size ? this.pending.get(key) : void 0;
    const draft = !pending && this.drafts.size ? this.drafts.get(key) : void 0;
    let value = null;
    let origin = "";
    if (pending) {
      value = typeof pending.cents === "number" ? pending.cents || null : pending.text;
      origin = pending.saved ? value === null ? "" : pending.source ?? "manual" : "salvando";
    } else if (draft) {
      value = draft.text;
      origin = draft.offline ? "naosalvo" : "recusado";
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
      td.firstChild.data = value === null ? "" : typeof value === "number" ? formatMoney3(value) : value;
    }
    if (this.origins[r][c] !== origin) {
      this.origins[r][c] = origin;
      if (origin)
        td.dataset.origem = origin;
      else
        delete td.dataset.origem;
      td.classList.toggle("recusada", Boolean(draft));
    }
  }
  renderKey(key) {
    const [employeeId, rubric] = key.split("|");
    const r = this.rowOf.get(Number(employeeId));
    const c = this.colOf.get(rubric);
    if (r !== void 0 && c !== void 0 && r < this.cells.length)
      this.renderCell(r, c);
  }
  // ---- The active cell and the keyboard ----
  cellAt(position) {
    const r = this.rowOf.get(position?.employee);
    const c = this.colOf.get(position?.rubric);
    return r === void 0 || c === void 0 ? null : { r, c };
  }
  editable(c) {
    return !this.closed && this.columns[c].typed;
  }
  // Why a cell takes nothing typed, or '' when it does.
  lockReason(r, c) {
    const column = this.columns[c];
    if (this.closed)
      return "Mês fechado: os valores não podem ser alterados.";
    if (column.internal)
      return `A coluna “${column.label}” é calculada pelo sistema e não aceita digitação.`;
    if (!column.typed)
      return `A coluna “${column.label}” está oculta e não aceita digitação.`;
    const employee = this.people[r];
    if (column.id === "salary" && employee?.contract === "FREELANCER") {
      return `${employee.full_name} é freelancer: o salário vem das diárias do calendário (tela Freelancers) e não aceita digitação.`;
    }
    return "";
  }
  cellEditable(r, c) {
    return this.lockReason(r, c) === "";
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
    if (r === void 0)
      return false;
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
      const td2 = this.cells[previous.r][previous.c];
      td2.classList.remove("ativa");
      td2.removeAttribute("tabindex");
      td2.removeAttribute("aria-describedby");
    }
    const employee = this.people[r];
    const column = this.columns[c];
    this.active = { employee: employee.id, rubric: column.id };
    if (this.notice.textContent)
      say(this.notice, "");
    this.opened = false;
    this.parked = parked;
    const td = this.cells[r][c];
    td.classList.add("ativa");
    if (!parked && this.cellEditable(r, c)) {
      this.editKey = cellKey(employee.id, column.id);
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      this.editor.setAttribute("aria-label", `${column.label}: ${employee.full_name}`);
      td.append(this.editor);
      if (focus) {
        this.editor.focus({ preventScroll: true });
        this.editor.select();
      }
    } else {
      this.editKey = "";
      this.editor.remove();
      td.tabIndex = 0;
      td.setAttribute("aria-describedby", "grade-detalhe");
      if (focus)
        td.focus({ preventScroll: true });
    }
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
    td.scrollIntoView({ block: "nearest", inline: "nearest" });
    const scroller = this.scroller;
    const view = scroller.getBoundingClientRect();
    const box = td.getBoundingClientRect();
    const left = td.parentElement.firstElementChild.getBoundingClientRect().right;
    const right = view.left + scroller.clientLeft + scroller.clientWidth;
    const top = this.table.tHead.getBoundingClientRect().bottom;
    const bottom = Math.min(this.foot.getBoundingClientRect().top, view.top + scroller.clientTop + scroller.clientHeight);
    if (box.right > right)
      scroller.scrollLeft += Math.min(box.right - right, box.left - left);
    else if (box.left < left)
      scroller.scrollLeft -= left - box.left;
    if (box.bottom > bottom)
      scroller.scrollTop += Math.min(box.bottom - bottom, box.top - top);
    else if (box.top < top)
      scroller.scrollTop -= top - box.top;
    const moved = td.getBoundingClientRect();
    const dx = moved.right > innerWidth ? moved.right - innerWidth : Math.min(moved.left, 0);
    const dy = moved.bottom > innerHeight ? moved.bottom - innerHeight : Math.min(moved.top, 0);
    if (dx || dy)
      window.scrollBy(dx, dy);
  }
  // The cell the person went to, kept in the address (a reload or Back comes back to it): at
  // once, then at most every PLACE_MS while the keyboard runs over the grid, and never once the
  // address names another screen.
  keepPosition() {
    if (this.placeTimer) {
      this.placeWanted = true;
      return;
    }
    if (this.left.aborted || !this.active)
      return;
    keepPlace({ funcionario: this.active.employee, rubrica: this.active.rubric });
    this.placeHash = location.hash;
    this.placeTimer = setTimeout(() => {
      this.placeTimer = 0;
      if (this.placeWanted && location.hash === this.placeHash)
        this.keepPosition();
      this.placeWanted = false;
    }, PLACE_MS);
  }
  // The keyboard back on the active cell after a question took it, unless it went elsewhere.
  refocus() {
    const at = this.cellAt(this.active);
    if (!at || !this.scroller.isConnected)
      return;
    if (document.activeElement && document.activeElement !== document.body)
      return;
    if (this.editKey && this.editor.isConnected) {
      this.editor.focus({ preventScroll: true });
      this.editor.select();
    } else if (at.r < this.cells.length) {
      this.cells[at.r][at.c].focus({ preventScroll: true });
    }
  }
  // The row stored for a cell as the month state lists it (typed or imported), or null.
  stateEntry(key) {
    const [employeeId, rubric] = key.split("|");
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
    if (pending)
      return typeof pending.cents === "number" ? pending.cents ? formatMoney3(pending.cents) : "" : pending.text;
    const draft = this.drafts.get(key);
    if (draft)
      return draft.text;
    const entry = this.storedEntry(key);
    return entry ? formatMoney3(entry.cents) : "";
  }
  // A new state under the editor: it follows unless the person has typed something.
  refreshEditor() {
    if (!this.editKey || this.editor.value !== this.editOriginal)
      return;
    const text = this.typedText(this.editKey);
    if (text === this.editOriginal)
      return;
    const selected = this.editor.selectionStart === 0 && this.editor.selectionEnd === this.editor.value.length;
    this.editOriginal = text;
    this.editor.value = text;
    if (selected && document.activeElement === this.editor)
      this.editor.select();
  }
  // The values of a cell that were not typed: an imported entry (PDF, purchases sheet), plan
  // items, vacation adjustments. A typed value replaces the first and adds to the others.
  foreignParts(key) {
    const [employeeId, rubric] = key.split("|");
    const parts = (this.figures.people.get(Number(employeeId))?.parts.get(rubric) ?? []).filter((part) => part.type !== "manual");
    const entry = this.storedEntry(key);
    return entry && entry.source !== "manual" ? [{ ...entry, type: "manual", replaced: true }, ...parts] : parts;
  }
  description(r, c) {
    const employee = this.people[r];
    const column = this.columns[c];
    const p = this.figures.people.get(employee.id);
    const total = p?.totals.get(column.id);
    const lines = [`${employee.full_name} (${employee.reg}) · ${column.label}`];
    lines.push(...totalLines(total, p?.parts.get(column.id), column.label));
    const draft = this.drafts.get(cellKey(employee.id, column.id));
    if (draft)
      lines.push(`Não salvo: “${draft.text}”: ${draft.message}`);
    const entry = p?.manual.get(column.id);
    const lock = this.lockReason(r, c);
    if (lock)
      lines.push(lock.replace(/\.$/, ""));
    else if (total && total.source !== (entry?.source ?? "")) {
      lines.push(entry ? `O valor digitado substitui só o lançamento (${formatMoney3(entry.cents)}); os demais componentes continuam somando` : "O valor digitado soma-se aos componentes acima");
    }
    return lines;
  }
  showDetail(r, c) {
    this.detail.textContent = this.description(r, c).join(" · ");
  }
  onHover(event) {
    const name = event.target.closest?.("tbody th.grade-pessoa");
    if (name) {
      const employee = this.people[this.rowOf.get(Number(name.parentElement.dataset.funcionario))];
      if (employee)
        name.title = [employee.full_name, `Registro ${employee.reg}`, employee.sector, employee.job_title].filter(Boolean).join(" · ");
      return;
    }
    const td = event.target.closest?.("td[data-rubrica]");
    if (!td?.parentElement.dataset.funcionario)
      return;
    const r = this.rowOf.get(Number(td.parentElement.dataset.funcionario));
    const c = this.colOf.get(td.dataset.rubrica);
    if (r !== void 0 && c !== void 0)
      td.title = this.description(r, c).join("\n");
  }
  onPointer(event) {
    if (event.button !== 0)
      return;
    if (event.target === this.editor) {
      if (event.detail < 2) {
        event.preventDefault();
        this.editor.focus();
        this.editor.select();
      } else {
        this.opened = true;
      }
      return;
    }
    const td = event.target.closest?.("td[data-rubrica]");
    if (!td?.parentElement.dataset.funcionario)
      return;
    const at = { r: this.rowOf.get(Number(td.parentElement.dataset.funcionario)), c: this.colOf.get(td.dataset.rubrica) };
    if (at.r === void 0 || at.c === void 0)
      return;
    event.preventDefault();
    this.leave(() => this.activate(at.r, at.c));
  }
  // The next cell of the same row that takes a typed value (Tab), or the previous one (Shift+Tab).
  // Tab never carries into another person's row.
  nextTyped(r, c, step) {
    for (let i = c + step; i >= 0 && i < this.columns.length; i += step) {
      if (this.cellEditable(r, i))
        return { r, c: i };
    }
    return null;
  }
  onKey(event) {
    const at = this.cellAt(this.active);
    if (!at || event.altKey || event.metaKey || ["Shift", "Control", "Alt", "Meta"].includes(event.key))
      return;
    const parked = this.parked;
    const inEditor = event.target === this.editor;
    const move = (dr, dc) => {
      event.preventDefault();
      this.leave(() => this.activate(at.r + dr, at.c + dc));
    };
    if (event.ctrlKey && !event.shiftKey && event.key.toLowerCase() === "z") {
      if (inEditor && this.opened)
        return;
      event.preventDefault();
      this.saves.undoLast();
      return;
    }
    switch (event.key) {
      case "Enter":
        move(event.shiftKey ? -1 : 1, 0);
        break;
      case "ArrowDown":
        move(1, 0);
        break;
      case "ArrowUp":
        move(-1, 0);
        break;
      case "ArrowLeft":
      case "ArrowRight": {
        if (inEditor && !this.atEdge(event.key === "ArrowLeft"))
          return;
        move(0, event.key === "ArrowLeft" ? -1 : 1);
        break;
      }
      case "Tab": {
        const step = event.shiftKey ? -1 : 1;
        if (parked)
          break;
        const next = this.nextTyped(at.r, at.c, step);
        if (!next && ((step > 0 ? at.r === this.people.length - 1 : at.r === 0) || !this.columns.some((column, c) => this.cellEditable(at.r, c))))
          break;
        event.preventDefault();
        this.leave(() => next ? this.activate(next.r, next.c) : this.endOfRow(at, step));
        break;
      }
      case "Home":
      case "End": {
        if (!event.ctrlKey)
          return;
        event.preventDefault();
        const first = event.key === "Home";
        this.leave(() => this.activate(first ? 0 : this.people.length - 1, first ? 0 : this.columns.length - 1));
        break;
      }
      case "Escape": {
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
      case "F2":
        event.preventDefault();
        if (parked)
          this.activate(at.r, at.c);
        if (this.editKey && this.editor.isConnected) {
          this.opened = true;
          this.editor.setSelectionRange(this.editor.value.length, this.editor.value.length);
        }
        break;
      default:
        if (inEditor || event.key.length !== 1 || event.ctrlKey)
          break;
        if (parked) {
          event.preventDefault();
          this.parkedTyped += event.key;
          this.endOfRow(at, this.parkedStep, this.parkedTyped);
        } else {
          this.tell(this.lockReason(at.r, at.c), "erro", { fleeting: true });
        }
    }
  }
  // Tab at the last cell of a person's row (or Shift+Tab at the first) saves and stays there with
  // no editor open: the next value typed is neither taken into the next person's row unseen nor
  // put over the value just saved. A click or F2 opens the cell again.
  endOfRow(at, step, typed = "") {
    this.activate(at.r, at.c, true, true);
    this.parkedStep = step;
    this.parkedTyped = typed;
    const name = this.people[at.r].full_name;
    const start = typed ? `“${typed}” não entrou na célula. ` : "";
    this.tell(
      step > 0 ? `${start}Fim da linha de ${name}: Tab não passa para a próxima pessoa. Enter desce para a linha de baixo; Tab de novo sai da grade; F2 ou um clique altera esta célula.` : `${start}Início da linha de ${name}: Shift+Tab não passa para a pessoa de cima. Shift+Enter sobe para a linha de cima; Shift+Tab de novo sai da grade; F2 ou um clique altera esta célula.`,
      "ok",
      { fleeting: true }
    );
  }
  atEdge(left) {
    const { value, selectionStart: start, selectionEnd: end } = this.editor;
    if (start === 0 && end === value.length)
      return true;
    if (start !== end)
      return false;
    return left ? start === 0 : end === value.length;
  }
  // ---- Saving ----
  // The cell being typed, when what it holds changed: { key, rubric, line }.
  editedLine() {
    if (!this.editKey || !this.editor.isConnected)
      return null;
    const text = this.editor.value.trim();
    if (text === this.editOriginal.trim())
      return null;
    const key = this.editKey;
    const cents = typedCents(text);
    const draft = this.drafts.get(key);
    const before = draft ? this.storedEntry(key)?.cents ?? 0 : typedCents(this.editOriginal);
    if (typeof cents === "number" && cents === before) {
      this.editOriginal = this.editor.value;
      if (draft)
        this.discard([key], false);
      return null;
    }
    const [employeeId, rubric] = key.split("|");
    return { key, rubric, line: { employee_id: Number(employeeId), cents, text } };
  }
  // Leaves the cell being typed: what it holds is saved when it changed, then `then()` moves on.
  // A value that would replace or add to one that was not typed (an import, a plan) waits for the
  // person's answer first: "no" keeps the stored value and the keyboard in the cell. True when a
  // save left at once.
  leave(then) {
    if (this.asking)
      return false;
    const edit = this.editedLine();
    if (!edit) {
      then?.();
      return false;
    }
    const foreign = typeof edit.line.cents === "number" ? this.foreignParts(edit.key) : [];
    if (!foreign.length) {
      this.editOriginal = this.editor.value;
      this.saves.enqueue(edit.rubric, [edit.line]);
      then?.();
      return true;
    }
    this.askOverwrite([{ ...edit, foreign }]).then((yes) => {
      if (yes) {
        if (this.editKey === edit.key)
          this.editOriginal = this.editor.value;
        this.saves.enqueue(edit.rubric, [edit.line]);
        then?.();
      } else if (this.editKey === edit.key) {
        this.editor.value = this.editOriginal;
        this.editor.select();
        this.tell("Nada foi gravado: a célula mantém o valor que tinha.");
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
      const [employeeId] = key.split("|");
      const label = this.columns.find((c) => c.id === rubric)?.label ?? rubric;
      const from = foreign.map((part) => `${formatMoney3(part.cents)} (${partText(part, label)})`).join(" e ");
      const kept = foreign.filter((part) => !part.replaced).reduce((sum, part) => sum + part.cents, 0);
      let result = line.cents ? `o valor passa a ${formatMoney3(line.cents)}` : "o valor é apagado";
      if (kept)
        result = `o total fica em ${formatMoney3(kept + line.cents)}, pois o que não foi digitado continua somando`;
      return `${this.placeName(Number(employeeId), rubric)}: ${from}. Com o que foi digitado (${line.cents ? formatMoney3(line.cents) : "nada"}), ${result}.`;
    }));
    return this.saves.ask(
      replaces ? "Substituir um valor importado?" : "Somar a um valor de plano?",
      [...lines, replaces ? 'O valor importado não volta sozinho: só Ctrl+Z ou "Desfazer" logo depois da gravação desfaz a troca.' : "O item do plano continua; o valor digitado soma-se a ele."],
      replaces ? "Substituir" : "Gravar"
    );
  }
  // One person read again alone: a refusal when unread.
  async readPerson(id) {
    const asked = this.ctx.tick();
    const part = await api.get("state/person", { employee_id: id, month: this.month });
    if (!this.left.aborted)
      this.applyPerson(id, part, asked);
  }
  // One person's part of the month, read after `asked`: their row and the month's totals change by
  // what changed in it (their old figures out, the new ones in). A reading older than what the
  // row shows is dropped. The grid is drawn anew only when the person comes into the month or
  // leaves it, or a column comes or goes; the month closed or opened elsewhere is read whole.
  applyPerson(id, part, asked) {
    if (!this.saves.newerPerson(id, asked))
      return;
    if (part.closed === true !== this.closed) {
      this.saves.readWhole();
      return;
    }
    this.saves.showPerson(id, asked);
    this.figures.putPart(id, part);
    const employee = (part.employees ?? []).find((e) => e.id === id);
    if (employee)
      this.employees.set(id, employee);
    this.saves.settle(asked, (key) => this.stateEntry(key), id);
    const r = this.rowOf.get(id);
    const columns = monthColumns(this.state, this.figures);
    const sameColumns = columns.length === this.columns.length && columns.every((column, c) => column.id === this.columns[c].id && column.typed === this.columns[c].typed);
    const row = employee ? inMonth(employee, this.month, this.figures) : r !== void 0;
    const renamed = r !== void 0 && employee && employee.full_name !== this.people[r].full_name;
    if (!sameColumns || row !== (r !== void 0) || renamed) {
      this.arrange();
      return;
    }
    if (r === void 0)
      return;
    if (employee)
      this.people[r] = employee;
    if (r < this.cells.length)
      this.updateRow(r);
    this.updateTotals();
    this.showSummary();
  }
  // A change told with both of its values: "Gratificação de Ana Souza de vazio para 150,00", or,
  // undone, "… voltou de 150,00 para 2.750,81 (Importado do PDF da folha)"; many values of a
  // column at once are counted.
  changeText(rubric, records, from) {
    const label = this.columns.find((c) => c.id === rubric)?.label ?? rubric;
    if (records.length > 1) {
      return from === "de" ? `${records.length} valores de ${label}` : `${records.length} valores de ${label} voltaram ao que eram`;
    }
    const [record] = records;
    const name = this.employees?.get(record.employee_id)?.full_name ?? `pessoa ${record.employee_id}`;
    const value = (entry) => entry ? `${formatMoney3(entry.cents)}${entry.source && entry.source !== "manual" ? ` (${sourceName(entry.source)})` : ""}` : "vazio";
    return `${label} de ${name} ${from} ${value(record.before)} para ${value(record.after)}`;
  }
  // The values a conflict found, beside what was typed here.
  conflictLines(job, atuais) {
    const typed = new Map(job.lines.map((line) => [line.employee_id, line]));
    return shortList(atuais.map(({ employee_id: id, atual }) => {
      const now = atual ? `${formatMoney3(atual.cents)} (${sourceName(atual.source)}, gravado em ${formatTimestamp(atual.updated_at)})` : "sem valor (apagado em outra janela)";
      const line = typed.get(id);
      return `${this.placeName(id, job.rubric)}: agora ${now}; aqui foi digitado ${line?.text || "vazio"}.`;
    }));
  }
  // The editor of a cell left unsaved shows what was typed, unless the person has typed in it since.
  drafted(keys) {
    if (this.editKey && keys.includes(this.editKey) && this.editor.value === this.editOriginal) {
      this.editOriginal = this.typedText(this.editKey);
      this.editor.value = this.editOriginal;
      if (document.activeElement === this.editor)
        this.editor.select();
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
      if (document.activeElement === this.editor)
        this.editor.select();
    }
    if (tell)
      this.tell(keys.length > 1 ? `${keys.length} valores não salvos descartados.` : "Valor não salvo descartado.", "ok");
  }
  // Every value typed and not saved, with the program's whole message, above the grid (one line
  // per refused request), and what can be done with it.
  renderProblems() {
    tellStopped();
    const groups = /* @__PURE__ */ new Map();
    for (const [key, draft] of this.drafts) {
      const group = groups.get(draft.group);
      if (group)
        group.keys.push(key);
      else
        groups.set(draft.group, { draft, keys: [key] });
    }
    this.problems.hidden = groups.size === 0;
    if (!groups.size) {
      this.problems.replaceChildren();
      return;
    }
    const items = [...groups.values()].map(({ draft, keys }) => {
      const [employeeId, rubric] = keys[0].split("|");
      const where = this.placeName(Number(employeeId), rubric);
      const what = keys.length > 1 ? `${where} e mais ${keys.length - 1} célula(s) da coluna` : where;
      const button = (text, onclick) => el("button", { type: "button", class: "link", onclick }, text);
      return el(
        "li",
        { class: "grade-problema", dataset: { funcionario: employeeId, rubrica: rubric } },
        el("strong", {}, `${what}: `),
        `“${draft.text}” ${draft.offline ? "não salvo" : "recusado"}. `,
        el("span", { class: "grade-problema-mensagem" }, draft.message),
        " ",
        button("Ir à célula", () => this.focusCell(Number(employeeId), rubric)),
        draft.offline ? button("Tentar de novo", () => this.saves.retry(keys)) : null,
        button(keys.length > 1 ? "Descartar estes valores" : "Descartar", () => this.discard(keys))
      );
    });
    this.problems.replaceChildren(
      el("h2", { id: "grade-problemas-titulo" }, "Valores digitados e não salvos"),
      el("ul", {}, items)
    );
  }
  // ---- Paste from a spreadsheet ----
  onPaste(event) {
    const at = this.cellAt(this.active);
    if (!at)
      return;
    const block = pastedBlock(event.clipboardData?.getData("text/plain"));
    if (block.length === 1 && block[0].length === 1 && event.target === this.editor)
      return;
    event.preventDefault();
    const width = Math.max(...block.map((line) => line.length));
    const problem = this.pasteProblem(at, block.length, width);
    if (problem) {
      this.tell(problem, "erro");
      return;
    }
    this.tell("");
    this.ensureRows(at.r + block.length);
    const columns = [];
    const skipped = [];
    const foreign = [];
    for (let j = 0; j < width; j++) {
      const rubric = this.columns[at.c + j].id;
      const lines = [];
      block.forEach((values, i) => {
        const r = at.r + i;
        const text = (values[j] ?? "").trim();
        const employeeId = this.people[r].id;
        if (!this.cellEditable(r, at.c + j)) {
          if (text)
            skipped.push(`${this.placeName(employeeId, rubric)} (“${text}”)`);
          return;
        }
        const line = { employee_id: employeeId, cents: typedCents(text), text };
        const key = cellKey(employeeId, rubric);
        if (line.cents === (this.storedEntry(key)?.cents ?? 0) && !this.drafts.has(key))
          return;
        const parts = typeof line.cents === "number" ? this.foreignParts(key) : [];
        if (parts.length)
          foreign.push({ key, rubric, line, foreign: parts });
        lines.push(line);
      });
      columns.push({ rubric, lines });
    }
    const paste = () => {
      this.saves.enqueuePaste(columns);
      if (this.editKey) {
        this.editOriginal = this.typedText(this.editKey);
        this.editor.value = this.editOriginal;
        if (document.activeElement === this.editor)
          this.editor.select();
      }
      const count = columns.reduce((n, c) => n + c.lines.length, 0);
      if (!count && !skipped.length)
        this.tell("Nada a gravar: as células já têm os valores colados.", "ok");
      if (skipped.length) {
        this.tell(`${count} valor(es) colado(s) e enviado(s) para gravação. Não aceitam digitação e ficaram como estavam: ${shortList(skipped).join("; ")}.`, "erro", { fleeting: true });
      }
    };
    if (!foreign.length) {
      paste();
      return;
    }
    this.askOverwrite(foreign).then((yes) => {
      if (yes)
        paste();
      else
        this.tell("Nada desta colagem foi gravado.", "ok");
    });
  }
  pasteProblem(at, height, width) {
    if (this.closed)
      return "Mês fechado: os valores não podem ser alterados.";
    const below = this.people.length - at.r;
    if (height > below)
      return `A colagem tem ${height} linhas, mas só há ${below} pessoa(s) a partir da célula escolhida. Nada foi colado.`;
    for (let j = 0; j < width; j++) {
      const column = this.columns[at.c + j];
      if (!column)
        return `A colagem tem ${width} colunas, mais do que há a partir da célula escolhida. Nada foi colado.`;
      if (!this.editable(at.c + j))
        return `A colagem alcança a coluna “${column.label}”, que não aceita digitação. Nada foi colado.`;
    }
    return "";
  }
};
function legend() {
  const marks = [
    ["pdf", "PDF da folha"],
    ["compras", "planilha de compras"],
    ["scheduled", "plano ou adiantamento"],
    ["calendar", "diárias"],
    ["ferias", "férias"],
    ["rescisao", "rescisão"],
    ["saldo", "saldo transportado"],
    ["mixed", "várias origens"],
    ["recusado", "recusado"],
    ["naosalvo", "não salvo"]
  ];
  return el(
    "div",
    { class: "grade-legenda" },
    el(
      "p",
      {},
      "Origem: sem marca, digitado; ",
      marks.map(([origin, text]) => el("span", { class: "marca-origem", dataset: { origem: origin } }, text))
    ),
    el("p", {}, "Enter desce para a pessoa de baixo; Tab e Shift+Tab andam pela linha da pessoa e param no fim dela (de novo ali, saem da grade); as setas passam de célula; Esc desfaz só o que está sendo digitado na célula; Ctrl+Z, fora de uma célula sendo digitada, desfaz a última gravação desta aba (como o botão Desfazer); valores importados ou de planos pedem confirmação antes de mudar; colar de uma planilha preenche para baixo; Ctrl+Home e Ctrl+End levam à primeira e à última célula, de onde Tab sai da grade.")
  );
}

// ../recibos.js
import { api as api2, clear, ctx as ctx3, el as el2, mark, messageLine as messageLine2, say as say2 } from "./app.js";
import {
  byName as byName2,
  formatMoney as formatMoney4,
  formatMoneyBRL,
  formatTimestamp as formatTimestamp2,
  moneyInWords,
  monthName as monthName2,
  shiftMonth
} from "./inputs.js";
async function drawReceipts(container, ctx4) {
  const receipts = new Receipts(container, ctx4);
  receipts.show(await ctx4.state());
  ctx4.onState((state) => receipts.show(state));
}
var FIRST_RECEIPTS = 6;
var RECEIPTS_STEP = 50;
var RECEIPTS_BLOCK = 25;
var LIST_BLOCK = 60;
var HALF_PAGE_LINES = 15;
var Receipts = class {
  constructor(container, ctx4) {
    this.month = ctx4.month;
    this.unticked = /* @__PURE__ */ new Set();
    this.generation = 0;
    this.listing = { generation: 0 };
    this.info = el2("p", { class: "recibos-info" });
    this.count = el2("span", { class: "recibos-contagem", role: "status" });
    this.line = messageLine2();
    const print = el2("button", { type: "button", class: "primario" }, "Imprimir recibos");
    const all = el2("button", { type: "button" }, "Marcar todos");
    const none = el2("button", { type: "button" }, "Desmarcar todos");
    this.list = el2("div", { class: "recibos-lista" });
    this.sheets = el2("div", { class: "recibos" });
    container.append(
      el2(
        "div",
        { class: "nao-imprimir" },
        this.info,
        el2("div", { class: "acoes" }, print, all, none, this.count),
        this.line,
        el2("fieldset", { class: "recibos-escolha" }, el2("legend", {}, "Recibos a imprimir"), this.list)
      ),
      this.sheets
    );
    print.addEventListener("click", () => {
      if (!this.ticked()) {
        say2(this.line, "Marque ao menos uma pessoa para imprimir.", "erro");
        return;
      }
      say2(this.line, "");
      this.ensureReceipts(Infinity);
      window.print();
    });
    this.list.addEventListener("change", (event) => {
      const box = event.target;
      const i = Number(box.dataset.i);
      if (box.checked)
        this.unticked.delete(Number(box.value));
      else
        this.unticked.add(Number(box.value));
      if (this.receipts[i])
        this.receipts[i].hidden = !box.checked;
      this.showCount();
    });
    all.addEventListener("click", () => this.tickAll(true));
    none.addEventListener("click", () => this.tickAll(false));
    window.addEventListener("beforeprint", () => this.ensureReceipts(Infinity), { signal: ctx4.leaving });
  }
  show(state) {
    if (state.month !== this.month)
      return;
    mark("recibos:todos:resposta");
    this.figures = new MonthFigures(state);
    this.people = byName2((state.employees ?? []).filter((e) => this.figures.people.get(e.id)?.totals.size));
    this.maker = new ReceiptMaker(state, monthColumns(state, this.figures));
    this.info.textContent = `Competência: ${monthName2(state.month)}. ${state.closed ? `Mês fechado em ${formatTimestamp2(state.closed_at)}.` : "O mês está aberto: os valores ainda podem mudar até o fechamento."}`;
    this.boxes = [];
    this.receipts = [];
    clear(this.list);
    clear(this.sheets);
    if (!this.people.length) {
      this.list.append(el2("p", { class: "vazio" }, `Ninguém tem valores em ${monthName2(state.month)}.`));
    }
    this.showCount();
    this.ensureBoxes(LIST_BLOCK);
    this.ensureReceipts(FIRST_RECEIPTS);
    makeRestLater(this.listing, LIST_BLOCK, () => this.boxes.length, this.people.length, (n) => this.ensureBoxes(n));
    makeRestLater(this, RECEIPTS_STEP, () => this.receipts.length, this.people.length, (n) => this.ensureReceipts(n));
  }
  // A box per person, made without el(), told apart by their place, in blocks the browser skips
  // while they are scrolled out of the list's view (receipts.css).
  ensureBoxes(count) {
    appendInBlocks(this.list, this.boxes.length, Math.min(count, this.people.length), LIST_BLOCK, "recibos-lista-bloco", (i) => {
      const employee = this.people[i];
      const net = netOf(this.figures.people.get(employee.id));
      const box = node("input");
      box.type = "checkbox";
      box.checked = !this.unticked.has(employee.id);
      box.value = String(employee.id);
      box.dataset.i = String(i);
      const label = node("label", "recibos-pessoa");
      label.append(
        box,
        node("span", "recibos-nome", `${employee.full_name} (${employee.reg})`),
        node("span", net < 0 ? "valor negativo" : "valor", formatMoney4(net))
      );
      this.boxes.push(box);
      return label;
    });
  }
  ensureReceipts(count) {
    const end = Math.min(count, this.people.length);
    if (this.receipts.length >= end)
      return;
    appendInBlocks(this.sheets, this.receipts.length, end, RECEIPTS_BLOCK, "recibos-bloco", (i) => {
      const employee = this.people[i];
      const receipt = this.maker.make(employee, this.figures.people.get(employee.id));
      receipt.hidden = this.unticked.has(employee.id);
      this.receipts.push(receipt);
      return receipt;
    });
    if (this.receipts.length === this.people.length)
      mark("recibos:todos:desenhado");
  }
  // Counted by the people, whose boxes may not all be made yet.
  ticked() {
    return this.people.reduce((n, employee) => this.unticked.has(employee.id) ? n : n + 1, 0);
  }
  tickAll(on) {
    this.people.forEach((employee, i) => {
      if (on)
        this.unticked.delete(employee.id);
      else
        this.unticked.add(employee.id);
      if (this.boxes[i])
        this.boxes[i].checked = on;
      if (this.receipts[i])
        this.receipts[i].hidden = !on;
    });
    this.showCount();
  }
  showCount() {
    this.count.textContent = `${this.ticked()} de ${this.people.length} recibo(s) marcado(s)`;
  }
};
function node(tag, className, text) {
  const made = document.createElement(tag);
  if (className)
    made.className = className;
  if (text !== void 0)
    made.textContent = text;
  return made;
}
function appendInBlocks(into, from, end, size, className, make) {
  const made = document.createDocumentFragment();
  let block = into.lastElementChild?.className === className ? into.lastElementChild : null;
  for (let i = from; i < end; i++) {
    if (!block || block.childElementCount >= size) {
      block = node("div", className);
      made.append(block);
    }
    block.append(make(i));
  }
  into.append(made);
}
var ReceiptMaker = class {
  constructor(state, columns) {
    this.state = state;
    this.columns = columns;
    const settings = state.settings ?? {};
    this.company = settings.company ?? "";
    this.days = /* @__PURE__ */ new Map();
    for (const part of state.components ?? []) {
      if (part.type === "freelance")
        this.days.set(part.employee_id, part);
    }
    this.carried = new Map((state.saldos_transportados ?? []).map((c) => [c.employee_id, c.destino]));
    this.prototype = this.skeleton(settings);
    this.line = node("tr");
    this.line.append(node("td"), node("td", "valor"), node("td", "valor"));
    this.paid = this.payingEnd();
    this.owed = this.owingEnd();
  }
  skeleton(settings) {
    const company = this.company;
    const receipt = node("article", "recibo");
    const top = node("header", "recibo-topo");
    if (this.state.has_logo) {
      const logo = node("img", "recibo-logo");
      logo.src = api2.address("logo");
      logo.alt = `Logo de ${company || "a empresa"}`;
      top.append(logo);
    }
    const who = node("div", "recibo-empresa");
    if (company)
      who.append(node("strong", "", company));
    if (settings.cnpj)
      who.append(node("span", "", `CNPJ ${settings.cnpj}`));
    const title = node("div", "recibo-titulo");
    title.append(node("strong", "", "Recibo de pagamento"), node("span", "recibo-competencia", `Competência: ${monthName2(this.state.month)}`));
    top.append(who, title);
    const person = node("dl", "recibo-pessoa");
    for (const label of ["Nome", "Registro", "Setor", "Cargo"]) {
      const pair = node("div");
      pair.append(node("dt", "", label), node("dd"));
      person.append(pair);
    }
    const values = node("table", "recibo-valores");
    const head = node("tr");
    const th = (text, className) => {
      const cell = node("th", className, text);
      cell.scope = "col";
      return cell;
    };
    head.append(th("Descrição"), th("Créditos", "valor"), th("Débitos", "valor"));
    const foot = node("tr");
    const total = node("th", "", "Totais");
    total.scope = "row";
    foot.append(total, node("td", "valor"), node("td", "valor"));
    values.append(node("thead"), node("tbody"), node("tfoot"));
    values.tHead.append(head);
    values.tFoot.append(foot);
    receipt.append(top, person, values);
    return receipt;
  }
  // A net of zero or more: the amount in figures and words, and the line the person signs.
  payingEnd() {
    const company = this.company;
    const amountLine = node("p", "recibo-liquido", "Valor líquido: ");
    amountLine.append(node("strong", "valor recibo-liquido-valor"));
    const signature = node("div", "recibo-assinatura");
    signature.append(
      node("p", "recibo-local", "______________________, ____ de ______________ de ______"),
      node("p", "recibo-linha")
    );
    const end = document.createDocumentFragment();
    end.append(
      amountLine,
      node("p", "recibo-extenso"),
      node("p", "recibo-declaracao", `Recebi${company ? ` de ${company}` : ""} a importância líquida acima, referente aos valores de ${monthName2(this.state.month)} discriminados neste recibo.`),
      signature
    );
    return end;
  }
  // A net below zero: nothing to receive and nothing to sign for; what is owed goes to the next
  // month as a debit, as the closing carries it.
  owingEnd() {
    const amountLine = node("p", "recibo-liquido", "Valor a receber: ");
    amountLine.append(node("strong", "valor recibo-liquido-valor", formatMoneyBRL(0)));
    const end = document.createDocumentFragment();
    end.append(amountLine, node("p", "recibo-extenso", `(${moneyInWords(0)})`), node("p", "recibo-saldo"));
    return end;
  }
  // The line of a rubric: its label, and for the freelancer's days how many at what rate.
  label(column, employee) {
    const days = column.id === "freelance" ? this.days.get(employee.id) : null;
    if (!days?.days)
      return column.label;
    const rate = days.cents % days.days === 0 ? days.cents / days.days : null;
    const count = `${days.days} ${days.days === 1 ? "dia" : "dias"}`;
    return `${column.label}: ${rate === null ? `${count} de valores diferentes` : `${count} × ${formatMoneyBRL(rate)}`}`;
  }
  // Walks the copies by their siblings, not by lists of children: five thousand receipts of some
  // ten lines each.
  make(employee, p) {
    const receipt = this.prototype.cloneNode(true);
    receipt.setAttribute("data-funcionario", employee.id);
    const person = receipt.firstElementChild.nextElementSibling;
    const values = person.nextElementSibling;
    let fact = person.firstElementChild;
    for (const text of [employee.full_name, employee.reg, employee.sector, employee.job_title]) {
      fact.lastChild.textContent = text || "—";
      fact = fact.nextElementSibling;
    }
    const body = values.firstElementChild.nextElementSibling;
    let lines = 0;
    for (const column of this.columns) {
      const total = p.totals.get(column.id);
      if (!total)
        continue;
      const row = this.line.cloneNode(true);
      const label = row.firstChild;
      label.textContent = this.label(column, employee);
      (column.kind === "credit" ? label.nextSibling : row.lastChild).textContent = formatMoney4(total.cents);
      body.append(row);
      lines++;
    }
    if (lines > HALF_PAGE_LINES)
      receipt.classList.add("recibo-longo");
    const debits = body.nextElementSibling.firstChild.lastChild;
    debits.previousSibling.textContent = formatMoney4(p.credits);
    debits.textContent = formatMoney4(p.debits);
    const net = netOf(p);
    const end = (net < 0 ? this.owed : this.paid).cloneNode(true);
    if (net < 0) {
      const month = this.state.month;
      const next = this.carried.get(employee.id) ?? shiftMonth(month, 1);
      end.lastChild.textContent = `Saldo devedor de ${formatMoneyBRL(-net)}: ${this.state.closed === true ? "passou" : "passa"} para ${monthName2(next)} como débito no fechamento de ${monthName2(month)}.`;
      receipt.classList.add("recibo-devedor");
    } else {
      const amountLine = end.firstChild;
      amountLine.lastChild.textContent = formatMoneyBRL(net);
      amountLine.nextSibling.textContent = `(${moneyInWords(net)})`;
      end.lastChild.lastChild.textContent = employee.full_name;
    }
    receipt.append(end);
    return receipt;
  }
};
export {
  drawMonth,
  drawReceipts
};
