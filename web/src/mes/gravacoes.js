// The grid's save rules, apart from the document: the queue of checked saves, a conflict and its
// question, undo, a paste's columns, and which reading of the month or of a person is newer than
// what the grid shows. Nothing here touches the page: the grid gives a `view` that shows and asks,
// and an `io` that talks to the program, so node's test runner can run every rule alone.
//
// view: storedEntry(key) (the row the page last knew for a cell, or null), render(key) (a cell's
// pending or unsaved value changed), renderProblems(), tell(text, kind, options),
// changeText(rubric, records, from), placeName(employeeId, rubric), confirm(title, lines, label)
// (a question, true for `label`), answered() (a question closed), conflictLines(job, atuais),
// drafted(keys) (values just left unsaved), closed() (the month is closed).
// io: save(rubric, items) (the checked save; its reply, or a refusal with `status` and `body`),
// readPerson(id) (reads one person again; a refusal when unread), readWhole(), tick() (the
// number of the next moment), forget() (the month's state read is stale).
import { formatMoney } from '../servidos/inputs.js';

export const cellKey = (employeeId, rubric) => `${employeeId}|${rubric}`;

// How many changes saved from the grid can be undone, last first.
const UNDO_DEPTH = 50;

// More people than this saved at once (a long paste) are read again with the whole month.
const PERSON_READS = 24;

const UNSENT = 'Não enviado: uma coluna à esquerda desta colagem foi recusada. Corrija os valores ou descarte-os.';
const NEGATIVE = 'O valor digitado é negativo: digite-o sem o sinal de menos (os descontos ficam nas colunas de débito).';
const OFFLINE_KEPT = 'O valor digitado continua nesta célula, marcado como não salvo.';

// What became of a refused paste: each column goes in a request of its own, saved whole or refused
// whole, in order from the left; the first refusal stops the columns after it.
function pasteNote(columns, refused) {
  if (columns === 1) return 'Nada desta colagem foi gravado: o lote é gravado inteiro ou recusado inteiro.';
  const saved = refused === 0 ? 'nenhuma coluna foi gravada'
    : `${refused === 1 ? 'a coluna à esquerda desta foi gravada' : `as ${refused} colunas à esquerda desta foram gravadas`}`;
  return `Nada desta coluna da colagem foi gravado (cada coluna é gravada inteira ou recusada inteira); ${saved}`
    + `${refused < columns - 1 ? ' e as da direita não foram enviadas' : ''}.`;
}

// The entry row as the checked save compares it: what the page showed for the cell.
const expectation = (entry) => (entry ? { cents: entry.cents, source: entry.source, updated_at: entry.updated_at } : null);

// A refusal in the program's words carries its status (0: no answer); anything else is the page's
// own fault.
const isRefusal = (error) => Number.isInteger(error?.status);

// Values typed on the grid that the program refused or never received, by month and then by cell:
// they outlive a drawing of the grid and a visit to another screen or month, and stay until the
// person fixes or discards them. Each is { text, cents, source, rubric, offline, message, group,
// place }, `place` naming the person and the rubric.
export const unsaved = new Map();

function unsavedOf(month) {
  let cells = unsaved.get(month);
  if (!cells) {
    cells = new Map();
    unsaved.set(month, cells);
  }
  return cells;
}

// The changes saved from the grid in this tab, by month, last last: what Ctrl+Z and "Desfazer"
// undo, from any visit to the month.
const histories = new Map();

function historyOf(month) {
  let history = histories.get(month);
  if (!history) {
    history = [];
    histories.set(month, history);
  }
  return history;
}

// One person's action (a value typed, a paste) may save several columns; they are kept, told and
// undone together.
let actions = 0;
export const newAction = () => ++actions;

export class Saves {
  constructor(month, view, io) {
    this.month = month;
    this.view = view;
    this.io = io;
    this.pending = new Map(); // cell key → { cents, text, source, ticket, saved }: on its way to the program
    this.drafts = unsavedOf(month); // cell key → a value refused or never received
    this.known = new Map(); // cell key → { entry, at }: rows this page wrote, until a reading shows them
    this.history = historyOf(month); // changes saved, for undo: { action, columns: Map(rubric → records) }
    this.queue = Promise.resolve();
    this.outstanding = 0;
    this.changed = false;
    this.ticket = 0;
    this.asking = null; // the question on screen, when there is one
    // What the grid shows is as new as the reading of the month it drew (its number), or, for a
    // person read again alone since, as that reading: person id → its number. A save answered
    // takes a number too, so that no reading asked before it undoes what it shows.
    this.shownAt = 0;
    this.personAt = new Map();
  }

  // ---- Readings ----

  // A reading of the whole month numbered `asked`: false when older than what the grid shows.
  // Taken, it shows what it holds except for the people read alone since, which are returned.
  takeMonth(asked) {
    if (asked && asked < this.shownAt) return null;
    const newer = [];
    for (const [id, at] of this.personAt) {
      if (at > asked) newer.push(id);
      else this.personAt.delete(id);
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
      if (pending.saved && pending.saved < asked && mine(key)) this.pending.delete(key);
    }
    for (const [key, known] of this.known) {
      if (mine(key) && (stateEntry(key)?.updated_at ?? '') >= known.at) this.known.delete(key);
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
        if (!isRefusal(error)) throw error;
        // Unread (the program stopped, say): the saved values show as saved, and the whole month is
        // read once the saves are done or the page comes back into view.
        this.changed = true;
      }
    }));
  }

  async readWhole() {
    try {
      await this.io.readWhole();
    } catch (error) {
      if (!isRefusal(error)) throw error;
      this.view.tell(error.message, 'erro');
    }
  }

  // ---- Questions ----

  // One question at a time; the grid takes the keyboard back when it is answered.
  async ask(title, lines, confirmLabel) {
    while (this.asking) await this.asking;
    // Marked before the question shows: the focus it takes blurs the editor, which must not ask again.
    let answered;
    this.asking = new Promise((resolve) => { answered = resolve; });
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
    this.queue = this.queue.then(() => this.send(job))
      // A fault of the page's own in one save goes to the error log; the saves queued after it still go.
      .catch((error) => queueMicrotask(() => { throw error; }));
  }

  // The columns of one paste, each a request of its own under one action, from the left: a column
  // refused holds back those to its right.
  enqueuePaste(columns) {
    const sent = { columns: columns.length, refused: false };
    const action = newAction();
    columns.forEach(({ rubric, lines }, j) => {
      if (lines.length) this.enqueue(rubric, lines, { action, paste: sent, column: j });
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
      if (line.source) item.source = line.source;
      return item;
    });
    if (job.paste?.refused) {
      this.failed(job, null);
    } else {
      try {
        const reply = await this.io.save(rubric, items);
        this.saved(job, items, reply);
      } catch (error) {
        // The page's own fault goes to the error log; the queue carries on.
        if (!isRefusal(error)) queueMicrotask(() => { throw error; });
        if (isRefusal(error) && error.status === 409 && Array.isArray(error.body?.atuais)) await this.conflicted(job, error.body.atuais);
        else this.failed(job, error);
      }
    }
    this.outstanding--;
    if (this.outstanding === 0 && this.changed) {
      this.changed = false;
      await this.readWhole();
    }
  }

  // The lines of a job that are still this job's to show (a later one may have taken the cell).
  * ownLines(job) {
    for (const line of job.lines) {
      const key = cellKey(line.employee_id, job.rubric);
      if (this.pending.get(key)?.ticket === job.ticket) yield [key, line];
    }
  }

  saved(job, items, reply) {
    // Readings asked for before now do not show this save: the cells keep showing it until one
    // asked after does, and the state read of the month is forgotten for the screens after this.
    const claim = this.io.tick();
    this.io.forget();
    const records = [];
    job.lines.forEach((line, i) => {
      const key = cellKey(line.employee_id, job.rubric);
      const after = line.cents ? { cents: line.cents, source: line.source ?? 'manual', updated_at: reply.updated_at } : null;
      this.known.set(key, { entry: after, at: reply.updated_at });
      this.drafts.delete(key);
      records.push({ employee_id: line.employee_id, before: items[i].expected, after });
    });
    for (const [key] of [...this.ownLines(job)]) {
      this.pending.get(key).saved = claim;
      this.view.render(key);
    }
    const people = [...new Set(job.lines.map((line) => line.employee_id))];
    for (const id of people) this.personAt.set(id, claim);
    this.readPeople(people);
    this.view.renderProblems();
    if (job.undo) {
      this.view.tell(`Desfeito: ${this.view.changeText(job.rubric, records, 'voltou de')}.`, 'ok');
      return;
    }
    let change = this.history.at(-1);
    if (change?.action !== job.action) {
      change = { action: job.action, columns: new Map() };
      this.history.push(change);
      if (this.history.length > UNDO_DEPTH) this.history.shift();
    }
    change.columns.set(job.rubric, records);
    const said = [...change.columns].map(([rubric, saved]) => this.view.changeText(rubric, saved, 'de'));
    this.view.tell(`Gravado: ${said.join('; ')}.`, 'ok', { undo: change.action });
  }

  // A refusal, or no answer at all: each value stays typed in its cell, marked, with the whole
  // message beside the grid, until fixed or discarded. `error` null: a paste's column not sent
  // because one to its left was refused.
  failed(job, error) {
    const offline = isRefusal(error) && error.status === 0;
    let message = UNSENT;
    if (isRefusal(error)) message = offline ? `${error.message} ${OFFLINE_KEPT}` : error.message;
    else if (error) message = 'Algo deu errado nesta página ao gravar este valor.';
    if (isRefusal(error) && !offline) {
      if (job.lines.some((line) => typeof line.cents === 'number' && line.cents < 0)) message += ` ${NEGATIVE}`;
      if (job.paste) message += ` ${pasteNote(job.paste.columns, job.column)}`;
      // A conflict means the month changed under the page (closed elsewhere): read it again.
      if (error.status === 409) this.changed = true;
    }
    if (job.paste && error) job.paste.refused = true;
    const own = [...this.ownLines(job)];
    for (const [key] of own) this.pending.delete(key);
    if (job.undo) {
      for (const [key] of own) this.view.render(key);
      this.view.tell(`Não foi possível desfazer: ${message}`, 'erro');
      return;
    }
    for (const [key, line] of own) {
      this.drafts.set(key, {
        text: line.text, cents: line.cents, source: line.source, rubric: job.rubric, offline, message, group: `${job.action}|${job.rubric}`,
        place: this.view.placeName(line.employee_id, job.rubric),
      });
      this.view.render(key);
    }
    if (!own.length) return;
    this.view.renderProblems();
    this.view.drafted(own.map(([key]) => key));
    const [key, line] = own[0];
    const [employeeId] = key.split('|');
    this.view.tell(`${this.view.placeName(Number(employeeId), job.rubric)}${own.length > 1 ? ` e mais ${own.length - 1}` : ''}: “${line.text}” não foi salvo. ${message}`, 'erro');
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
    for (const { employee_id: id } of atuais) this.known.delete(cellKey(id, job.rubric));
    await this.readPeople(atuais.map(({ employee_id: id }) => id));
    if (!own.length) return;
    const again = await this.ask(job.undo ? 'Desfazer sobre um valor alterado em outra janela?' : 'Valor alterado em outra janela',
      [...this.view.conflictLines(job, atuais), job.undo
        ? 'O valor mudou depois da gravação que você quer desfazer.'
        : `Nada do que foi digitado${job.lines.length > 1 ? ' nesta coluna' : ''} foi gravado. A grade já mostra o valor novo.`],
      job.undo ? 'Desfazer assim mesmo' : 'Gravar o que digitei');
    if (!again) {
      this.view.tell(job.undo ? 'Nada foi desfeito.' : 'Mantido o valor gravado em outra janela; o que foi digitado aqui foi descartado.', 'ok');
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
        this.view.tell('Nada a desfazer nesta aba.', 'ok');
        return;
      }
      if (this.view.closed()) {
        this.view.tell('Mês fechado: nada pode ser desfeito. Para alterar valores, reabra o mês na barra de competência.', 'erro');
        return;
      }
      if (action !== null && change.action !== action) {
        this.view.tell('Esta gravação já não é a última desta aba: Ctrl+Z desfaz a última, que é outra.', 'erro');
        return;
      }
      this.history.pop();
      for (const [rubric, records] of change.columns) {
        const job = {
          rubric, action: change.action, undo: true,
          lines: records.map((r) => ({
            employee_id: r.employee_id, cents: r.before?.cents ?? 0, source: r.before?.source,
            text: r.before ? formatMoney(r.before.cents) : '',
          })),
        };
        this.hold(job);
        await this.send(job);
      }
    }).catch((error) => queueMicrotask(() => { throw error; }));
    return this.queue;
  }

  // ---- Values left unsaved ----

  // Sends again values the program never received.
  retry(keys) {
    const byRubric = new Map();
    for (const key of keys) {
      const draft = this.drafts.get(key);
      if (!draft) continue;
      const [employeeId] = key.split('|');
      if (!byRubric.has(draft.rubric)) byRubric.set(draft.rubric, []);
      byRubric.get(draft.rubric).push({ employee_id: Number(employeeId), cents: draft.cents, text: draft.text, source: draft.source });
    }
    const action = newAction();
    for (const [rubric, lines] of byRubric) this.enqueue(rubric, lines, { action });
  }
}
