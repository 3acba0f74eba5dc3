// The access password.
import { button, form, group } from './formularios.js';
import {
  act, api, append, clear, confirmDialog, el, field, messageLine, say, showLock, tag, unlocked,
} from './servidos/app.js';
import { formatTimestamp } from './servidos/inputs.js';

// ---- Acesso -------------------------------------------------------------------------------------

export async function drawAccess(container) {
  const status = el('p', { class: 'situacao-acesso' });
  // The recovery code lives only in this box, which goes with the screen (or when locking).
  const code = el('div', { class: 'codigo-recuperacao', hidden: true, tabIndex: -1, role: 'region', 'aria-label': 'Código de recuperação' });
  const define = passwordForm({ withCurrent: false, title: 'Definir senha', action: 'Definir senha', onDone: (c) => showCode(c, false) });
  const change = passwordForm({ withCurrent: true, title: 'Trocar senha', action: 'Trocar senha', onDone: (c) => showCode(c, true) });
  const remove = removeForm(() => readStatus());
  const lock = button('Bloquear agora', { class: 'primario' });
  const lockLine = messageLine();
  const lockGroup = group('Bloquear',
    el('p', {}, 'Fecha o programa nesta janela até que a senha (ou o código de recuperação) seja digitada de novo.'),
    el('div', { class: 'acoes' }, lock), lockLine);
  container.append(status, code, define.node, change.node, remove.node, lockGroup);

  async function readStatus() {
    const s = await api.get('acesso/status');
    const set = s.senha_definida === true;
    status.replaceChildren(set
      ? el('span', {}, tag('Com senha', 'ativo'), ` O programa pede senha para abrir${s.definida_em ? ` (definida em ${formatTimestamp(s.definida_em)})` : ''}.`)
      : el('span', {}, tag('Sem senha', 'alerta'), ' O programa abre sem pedir senha.'));
    // A form shown again after the access changed elsewhere (the recovery code at the lock screen
    // removes the password) starts without the words of its last use.
    for (const [part, hidden] of [[define, set], [change, !set], [remove, !set], [{ node: lockGroup, line: lockLine }, !set]]) {
      if (part.node.hidden && !hidden) say(part.line, '');
      part.node.hidden = hidden;
    }
  }

  async function showCode(recovery, replaced) {
    await readStatus();
    const written = button('Já anotei o código');
    // append() leaves out the line that does not apply; replaceChildren() would write it as "null".
    append(clear(code), [
      el('h2', {}, 'Anote o código de recuperação'),
      el('p', { class: 'codigo', id: 'codigo-recuperacao' }, recovery),
      el('p', {}, el('strong', {}, 'Anote este código agora e guarde-o longe do computador: ele não será mostrado de novo.')),
      el('p', {}, 'Se a senha for esquecida, o código abre o programa na tela de bloqueio e remove a senha.'),
      replaced ? el('p', {}, 'O código anterior deixou de valer.') : null,
      el('div', { class: 'acoes' }, written)]);
    code.hidden = false;
    code.focus();
    written.addEventListener('click', forgetCode);
  }

  function forgetCode() {
    clear(code).hidden = true;
  }

  lock.addEventListener('click', async () => {
    const done = await act(lock, lockLine, async () => {
      await api.postEmpty('acesso/bloquear');
      return true;
    });
    if (!done) return;
    forgetCode();
    for (const input of container.querySelectorAll('input')) input.value = '';
    showLock('');
    await unlocked();
    await readStatus();
  });
  await readStatus();
}

function passwordInput(autocomplete) {
  return el('input', { type: 'password', autocomplete });
}

// Setting a password (and, with the current one, changing it): the new one typed twice, and the
// two must agree before anything is sent.
function passwordForm({ withCurrent, title, action, onDone }) {
  const current = withCurrent ? passwordInput('current-password') : null;
  const fresh = passwordInput('new-password');
  const again = passwordInput('new-password');
  const save = el('button', { type: 'submit', class: 'primario' }, action);
  const line = messageLine();
  const node = form(async () => {
    if (fresh.value !== again.value) {
      say(line, 'As duas senhas novas não são iguais. Digite a mesma senha nos dois campos.', 'erro');
      again.select();
      return;
    }
    const body = { senha: fresh.value };
    if (current) body.senha_atual = current.value;
    const reply = await act(save, line, () => api.post('acesso/definir', body));
    if (!reply) return;
    for (const input of [current, fresh, again]) if (input) input.value = '';
    say(line, withCurrent ? 'Senha trocada.' : 'Senha definida.', 'ok');
    await onDone(reply.codigo_recuperacao);
  }, group(title,
    el('div', { class: 'campos' },
      current ? field('Senha atual', current) : null,
      field('Nova senha', fresh, 'De 6 a 128 caracteres, sem espaço no começo nem no fim.'),
      field('Repita a nova senha', again)),
    el('div', { class: 'acoes' }, save), line));
  return { node, line };
}

function removeForm(readStatus) {
  const current = passwordInput('current-password');
  const remove = el('button', { type: 'submit', class: 'perigo' }, 'Remover senha');
  const line = messageLine();
  const node = form(async () => {
    const sure = await confirmDialog('Remover a senha de acesso?', [
      'O programa passará a abrir sem pedir senha neste computador, e o código de recuperação deixa de valer.',
    ], 'Remover senha');
    if (!sure) return;
    const done = await act(remove, line, () => api.post('acesso/remover', { senha_atual: current.value }));
    if (!done) return;
    current.value = '';
    await readStatus();
    say(line, 'Senha removida.', 'ok');
  }, group('Remover senha', el('div', { class: 'campos' }, field('Senha atual', current)),
    el('div', { class: 'acoes' }, remove), line));
  return { node, line };
}
