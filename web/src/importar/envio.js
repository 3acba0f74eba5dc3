// One import: the file, its preview, the commit. A preview lives only on the server and may be gone
// by the commit: the same file is then read again, from the File the field holds.
import { act, actAndReload, ApiError, confirmDialog, el, field, mark, messageLine, say } from '../servidos/app.js';

// ---- One import: the file, its preview, the commit ----------------------------------------------

// A file whose preview sent the person to another working month, read again there at once.
let carried = null;

// Changes the working month to `month` and reads `file` there in the import `id`.
export async function readInMonth(ctx, id, file, month) {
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
export function importFlow(kind) {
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
