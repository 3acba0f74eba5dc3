// The audit trail.
import { scroller, show, withId } from './leituras.js';
import { api, el, messageLine, table } from './servidos/app.js';
import { formatTimestamp } from './servidos/inputs.js';

// ---- Audit trail --------------------------------------------------------------------------------

export async function drawAudits(container, ctx) {
  const line = messageLine();
  const holder = el('div');
  container.append(el('p', { class: 'dica' }, 'As 70 ações mais recentes, da mais nova para a mais antiga.'), line, holder);
  const refresh = () => show(holder, line, 'auditoria', async () => [await api.get('audits')], (reply) => scroller(withId(table([
    { label: 'Data e hora', value: (a) => el('time', { dateTime: a.created_at }, formatTimestamp(a.created_at)) },
    { label: 'Ação', value: (a) => a.action },
    { label: 'Detalhe', value: (a) => a.detail },
  ], reply.items, { empty: 'Nenhuma ação registrada.' }), 'auditoria-lista')));
  ctx.onState(refresh);
  await refresh();
}
