// The grid's save rules without a browser: a program of its own here answers the checked save as
// the real one does (a row changed since the page showed it is a conflict, nothing of the request
// written), and the page's questions wait until the test answers them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setImmediate as tick } from 'node:timers/promises';
import { Saves } from '../../web/src/mes/gravacoes.js';

let months = 0;

// Saves over a program holding `rows` (cell key → entry); the page shows the same until it reads
// a person again. Each world has a month of its own: undo histories and unsaved values are kept by
// month for the tab's whole life.
function world(rows = {}) {
  const program = new Map(Object.entries(rows));
  const shown = new Map(program);
  const sent = [];
  const told = [];
  const questions = [];
  let stamp = 0;
  let clock = 10;
  let refuse = null; // a rubric the program refuses, as a value it cannot take
  const same = (a, b) => (a === null && b === undefined)
    || (a && b && a.cents === b.cents && a.source === b.source && a.updated_at === b.updated_at);
  const view = {
    storedEntry: (key) => (saves.known.has(key) ? saves.known.get(key).entry : shown.get(key) ?? null),
    render() {},
    renderProblems() {},
    tell: (text, kind) => told.push([text, kind]),
    changeText: (rubric, records, from) => `${rubric} ${from} ${records.map((r) => r.before?.cents ?? 'vazio').join(',')}`,
    placeName: (id, rubric) => `${id}·${rubric}`,
    confirm: (title, lines, label) => new Promise((answer) => questions.push({ title, label, answer })),
    answered() {},
    conflictLines: () => [],
    drafted() {},
    closed: () => false,
  };
  const io = {
    async save(rubric, items) {
      sent.push({ rubric, items: structuredClone(items) });
      await tick();
      if (rubric === refuse) throw Object.assign(new Error('Valor recusado.'), { status: 400, body: {} });
      const atuais = items.filter((item) => !same(item.expected, program.get(`${item.employee_id}|${rubric}`)))
        .map((item) => ({ employee_id: item.employee_id, atual: program.get(`${item.employee_id}|${rubric}`) ?? null }));
      if (atuais.length) throw Object.assign(new Error('Conflito.'), { status: 409, body: { atuais } });
      const updated_at = `2026-01-01 00:00:${String(++stamp).padStart(2, '0')}`;
      for (const item of items) {
        const key = `${item.employee_id}|${rubric}`;
        if (item.cents) program.set(key, { cents: item.cents, source: item.source ?? 'manual', updated_at });
        else program.delete(key);
      }
      return { updated_at };
    },
    async readPerson(id) {
      await tick();
      for (const key of [...shown.keys()]) if (key.startsWith(`${id}|`)) shown.delete(key);
      for (const [key, entry] of program) if (key.startsWith(`${id}|`)) shown.set(key, entry);
    },
    async readWhole() {},
    tick: () => ++clock,
    forget() {},
  };
  const saves = new Saves(`2030-${String(++months).padStart(2, '0')}`, view, io);
  const until = async (done) => {
    for (let i = 0; i < 200 && !done(); i++) await tick();
    assert.ok(done(), 'the page never got there');
  };
  return {
    saves, program, shown, sent, told, questions, until,
    refuse: (rubric) => { refuse = rubric; },
    line: (id, cents) => ({ employee_id: id, cents, text: String(cents / 100) }),
  };
}

const typed = (cents, updated_at = '2025-12-01 10:00:00') => ({ cents, source: 'manual', updated_at });

test('a conflict found while another question is open asks after it, and no later save overtakes it', async () => {
  for (const again of [true, false]) {
    const w = world({ '1|bonus': typed(100) });
    const other = w.saves.ask('Outra pergunta', [], 'Sim');
    w.program.set('1|bonus', typed(500, '2025-12-02 09:00:00')); // changed in another window
    w.saves.enqueue('bonus', [w.line(1, 200)]);
    w.saves.enqueue('bonus', [w.line(2, 300)]);
    await w.until(() => w.shown.get('1|bonus')?.cents === 500);
    await tick();
    assert.equal(w.questions.length, 1, 'the conflict asks only once the open question is answered');
    assert.equal(w.sent.length, 1, 'the save queued after the conflict waits for its answer');
    w.questions[0].answer(true);
    assert.equal(await other, true);
    await w.until(() => w.questions.length === 2);
    assert.equal(w.questions[1].title, 'Valor alterado em outra janela');
    assert.equal(w.sent.length, 1);
    w.questions[1].answer(again);
    await w.saves.queue;
    assert.deepEqual(w.sent.map(({ items: [item] }) => [item.employee_id, item.cents, item.expected?.cents ?? null]),
      again ? [[1, 200, 100], [1, 200, 500], [2, 300, null]] : [[1, 200, 100], [2, 300, null]]);
    assert.equal(w.program.get('1|bonus').cents, again ? 200 : 500);
    assert.equal(w.saves.pending.size, 2 - (again ? 0 : 1), 'saved values show until a reading after them');
    if (!again) {
      assert.ok(w.told.some(([text]) => text.startsWith('Mantido o valor gravado em outra janela')));
    }
  }
});

test('an undo over a value changed elsewhere asks first, and writes the value from before only when told to', async () => {
  for (const again of [true, false]) {
    const w = world({ '1|bonus': typed(100) });
    w.saves.enqueue('bonus', [w.line(1, 200)]);
    await w.saves.queue;
    assert.equal(w.saves.history.length, 1);
    w.program.set('1|bonus', typed(700, '2025-12-03 08:00:00'));
    const undone = w.saves.undoLast();
    await w.until(() => w.questions.length === 1);
    assert.equal(w.questions[0].title, 'Desfazer sobre um valor alterado em outra janela?');
    assert.equal(w.questions[0].label, 'Desfazer assim mesmo');
    w.questions[0].answer(again);
    await undone;
    assert.deepEqual(w.program.get('1|bonus'), again ? { ...typed(100), updated_at: w.program.get('1|bonus').updated_at } : typed(700, '2025-12-03 08:00:00'));
    assert.equal(w.saves.history.length, 0, 'the change asked about is not undone twice');
    assert.deepEqual(w.told.at(-1), again ? ['Desfeito: bonus voltou de 700.', 'ok'] : ['Nada foi desfeito.', 'ok']);
  }
});

test('a reading asked before a save never takes back what the save shows; one asked after settles it', async () => {
  const w = world();
  assert.deepEqual(w.saves.takeMonth(2), []);
  w.saves.enqueue('bonus', [w.line(1, 200)]);
  await w.saves.queue;
  const claim = w.saves.pending.get('1|bonus').saved;
  assert.equal(claim, 11);
  const entry = (key) => (key === '1|bonus' ? w.program.get(key) : null);
  // The person's own reading, and the month's, both asked before the save was answered.
  assert.equal(w.saves.newerPerson(1, claim - 1), false);
  assert.deepEqual(w.saves.takeMonth(claim - 1), [1], 'the person keeps what the save showed');
  w.saves.settle(claim - 1, () => null);
  assert.ok(w.saves.pending.has('1|bonus'));
  assert.ok(w.saves.known.has('1|bonus'));
  // A month reading older than the one on show is dropped whole.
  assert.equal(w.saves.takeMonth(claim - 2), null);
  // Asked after the save: it shows it, and the page keeps nothing aside any more.
  assert.equal(w.saves.newerPerson(1, claim + 1), true);
  w.saves.showPerson(1, claim + 1);
  w.saves.settle(claim + 1, entry, 1);
  assert.equal(w.saves.pending.size, 0);
  assert.equal(w.saves.known.size, 0);
  assert.equal(w.saves.newerPerson(1, claim), false, 'nor does an older reading of the person then');
  assert.deepEqual(w.saves.takeMonth(claim + 2), [], 'a newer month reading shows everyone');
});

test('a paste over an imported value replaces exactly that row, and one undo brings it back as imported', async () => {
  const imported = { cents: 250000, source: 'pdf', updated_at: '2025-12-01 08:00:00' };
  const w = world({ '1|salary': imported, '2|salary': typed(1000) });
  w.saves.enqueuePaste([
    { rubric: 'salary', lines: [w.line(1, 300000), w.line(2, 0)] },
    { rubric: 'bonus', lines: [w.line(1, 5000)] },
  ]);
  await w.saves.queue;
  assert.deepEqual(w.sent[0].items[0].expected, imported);
  assert.equal(w.program.get('1|salary').source, 'manual');
  assert.equal(w.program.has('2|salary'), false);
  assert.equal(w.saves.history.length, 1, 'the paste is one change');
  await w.saves.undoLast();
  assert.deepEqual(w.sent.slice(2).map(({ rubric, items }) => [rubric, items.map((i) => [i.employee_id, i.cents, i.source ?? null])]), [
    ['salary', [[1, 250000, 'pdf'], [2, 1000, 'manual']]],
    ['bonus', [[1, 0, null]]],
  ]);
  assert.equal(w.program.get('1|salary').source, 'pdf');
  assert.equal(w.program.get('1|salary').cents, 250000);
  assert.equal(w.program.has('1|bonus'), false);
});

test('a paste column refused holds back the columns to its right, each value left unsaved with why', async () => {
  const w = world();
  w.refuse('salary');
  w.saves.enqueuePaste([
    { rubric: 'bonus', lines: [w.line(1, 100)] },
    { rubric: 'salary', lines: [w.line(1, 200)] },
    { rubric: 'extra', lines: [w.line(1, 300)] },
  ]);
  await w.saves.queue;
  assert.deepEqual(w.sent.map((s) => s.rubric), ['bonus', 'salary']);
  assert.equal(w.program.get('1|bonus').cents, 100);
  assert.deepEqual([...w.saves.drafts.keys()], ['1|salary', '1|extra']);
  assert.match(w.saves.drafts.get('1|salary').message, /^Valor recusado\. Nada desta coluna da colagem foi gravado .*a coluna à esquerda desta foi gravada e as da direita não foram enviadas\.$/);
  assert.match(w.saves.drafts.get('1|extra').message, /^Não enviado: uma coluna à esquerda desta colagem foi recusada/);
});
