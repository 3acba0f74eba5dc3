// The imports' screen: the payroll PDF, the purchases sheet and the employee sheet, a tab each.
import { purchasesPart } from './loja.js';
import { pdfPart } from './folha.js';
import { batchPart } from './planilha.js';
import { act, el, keepPlace, messageLine, tabs } from '../servidos/app.js';
import { formatMonth } from '../servidos/inputs.js';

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
