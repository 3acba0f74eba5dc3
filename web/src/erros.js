// The error log.
import { button, group } from './formularios.js';
import { act, api, el, messageLine, say, table, tag } from './servidos/app.js';
import { formatTimestamp } from './servidos/inputs.js';

// ---- Erros --------------------------------------------------------------------------------------

const ERROR_COLUMNS = ['Quando', 'Origem', 'Tipo', 'Mensagem', 'Onde', 'Situação', 'Código'];

export async function drawErrors(container) {
  const pending = el('p', { class: 'pendentes' });
  const automatic = el('input', { type: 'checkbox', id: 'erros-envio-auto' });
  const switchLine = messageLine();
  const send = button('Enviar agora', { class: 'primario' });
  const reread = button('Atualizar lista');
  const sendLine = messageLine();
  const rows = el('tbody');
  container.append(
    group('Envio ao suporte',
      el('div', { class: 'chave' }, automatic,
        el('label', { htmlFor: automatic.id }, 'Enviar os erros ao suporte automaticamente')),
      el('p', { class: 'nota' }, 'A cada hora o programa envia ao suporte os registros pendentes, com o CNPJ da empresa. CPF, CNPJ, e-mails e valores são tirados dos textos antes de guardar.'),
      switchLine,
      pending,
      el('div', { class: 'acoes' }, send, reread), sendLine),
    el('div', { class: 'rolagem' }, el('table', { class: 'lista erros' },
      el('caption', {}, 'Registros de erro, os mais novos primeiro (até 100)'),
      el('thead', {}, el('tr', {}, ERROR_COLUMNS.map((title) => el('th', { scope: 'col' }, title)))),
      rows)));

  async function readSwitch() {
    const s = await api.get('acesso/status');
    automatic.checked = s.envio_erros === true;
  }

  async function readList() {
    const log = await api.get('erros');
    pending.textContent = log.pendentes === 0 ? 'Nenhum registro aguarda envio ao suporte.'
      : log.pendentes === 1 ? 'Um registro aguarda envio ao suporte.' : `${log.pendentes} registros aguardam envio ao suporte.`;
    rows.replaceChildren(...(log.items.length ? log.items.map(errorRow)
      : [el('tr', {}, el('td', { colSpan: ERROR_COLUMNS.length, class: 'vazio' }, 'Nenhum erro registrado.'))]));
  }

  automatic.addEventListener('change', async () => {
    const on = automatic.checked;
    const done = await act(automatic, switchLine, async () => {
      await api.post('erros/config', { ligado: on });
      return true;
    }, on ? 'Envio automático ligado.' : 'Envio automático desligado.');
    // Whatever happened, the box shows what the server keeps.
    await readSwitch();
    return done;
  });
  send.addEventListener('click', async () => {
    const reply = await act(send, sendLine, () => api.postEmpty('erros/enviar'));
    await readList();
    if (!reply) return;
    say(sendLine, reply.enviados === 0 ? 'Nenhum registro foi enviado.'
      : reply.enviados === 1 ? 'Um registro enviado ao suporte.' : `${reply.enviados} registros enviados ao suporte.`, 'ok');
  });
  reread.addEventListener('click', () => act(reread, sendLine, readList));
  await Promise.all([readSwitch(), readList()]);
}

// A record counts as pending while its mark is absent or false-like, as the log itself reads it.
function wasSent(mark) {
  if (Array.isArray(mark)) return mark.length > 0;
  if (mark && typeof mark === 'object') return Object.keys(mark).length > 0;
  return Boolean(mark);
}

function errorRow(record) {
  const message = el('td', { class: 'mensagem-erro' }, record.mensagem ?? '');
  if (record.pilha) {
    message.append(el('details', {}, el('summary', {}, 'Pilha'), el('pre', {}, record.pilha)));
  }
  const sent = wasSent(record.enviado);
  return el('tr', {},
    el('td', { class: 'quando' }, formatTimestamp(record.quando)),
    el('td', {}, tag(record.origem ?? '', record.origem === 'tela' ? 'alerta' : '')),
    el('td', {}, record.tipo ?? ''),
    message,
    el('td', {}, record.onde ?? ''),
    el('td', {}, sent ? tag('Enviado', 'ativo') : tag('Pendente', 'inativo')),
    el('td', {}, el('code', {}, record.id ?? '')));
}
