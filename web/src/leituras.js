// Pieces the report screens share: each view reads its route again whenever it is shown or the
// month state changes.
import { act, el, mark, personName } from './servidos/app.js';

// ---- Shared pieces ------------------------------------------------------------------------------

export const MONEY = 'valor';

// People by id, from the month state (every employee, archived ones included).
export function peopleOf(state) {
  return new Map((state.employees ?? []).map((e) => [e.id, e]));
}

export function nameOf(people, id) {
  const person = people.get(id);
  return person ? personName(person) : `Funcionário ${id}`;
}

export function scroller(node) {
  return el('div', { class: 'rolagem' }, node);
}

export function withId(node, id) {
  node.id = id;
  return node;
}

// The newest reading asked of each holder: a reply to an older one (a period changed while the
// last was on its way) must not draw over the newer view.
const newest = new WeakMap();

// Reads a view into `holder` while `line` tells a refusal in the server's words. `view` names
// the benchmark's marks (the reply in hand, the view in the document); `read` fetches, `draw`
// turns the replies into nodes.
export async function show(holder, line, view, read, draw) {
  const ticket = (newest.get(holder) ?? 0) + 1;
  newest.set(holder, ticket);
  return act(null, line, async () => {
    const replies = await read();
    if (newest.get(holder) !== ticket) return;
    mark(`gestao:${view}:resposta`);
    holder.replaceChildren(...[].concat(draw(...replies)));
    mark(`gestao:${view}:desenhado`);
  });
}

// A heading and what it introduces, kept together.
export function part(title, ...children) {
  return el('section', { class: 'parte' }, el('h2', {}, title), ...children);
}
