// The month bar (closing and reopening), the lock screen and the page's own errors.
import { api, ApiError } from './api.js';
import { act, actAndReload, confirmDialog, el, field, messageLine, say } from './dom.js';
import { ctx, reopenDays } from './estado.js';
import { tellStopped, unsavedWork } from './rotas.js';
import { formatMonth, formatTimestamp, monthForServer, monthInput, readMonth, shiftMonth } from '../servidos/inputs.js';

// ---- The month bar ------------------------------------------------------------------------------

const bar = {};

export function buildMonthBar() {
  bar.input = monthInput(ctx.month, { id: 'mes-trabalho', title: 'Competência de trabalho (MM/AAAA)' });
  bar.previous = el('button', { type: 'button', class: 'icone', title: 'Mês anterior', 'aria-label': 'Mês anterior' }, '‹');
  bar.next = el('button', { type: 'button', class: 'icone', title: 'Mês seguinte', 'aria-label': 'Mês seguinte' }, '›');
  bar.status = el('span', { class: 'situacao', id: 'situacao-mes' });
  bar.prepare = el('button', { type: 'button' }, 'Preparar mês');
  bar.close = el('button', { type: 'button', class: 'primario' }, 'Fechar mês');
  bar.reopen = el('button', { type: 'button', hidden: true }, 'Reabrir mês');
  bar.line = messageLine();
  const form = el('form', { class: 'barra-mes', 'aria-label': 'Competência' },
    el('label', { htmlFor: 'mes-trabalho' }, 'Competência'), bar.previous, bar.input, bar.next,
    bar.status, bar.prepare, bar.close, bar.reopen, bar.line);
  document.getElementById('barra-mes').replaceChildren(form);

  // The month the bar shows is the one asked for last, before the program answers: ‹ and › count
  // from it, as the person sees it. Choices go one after the other; of those made while one is on
  // its way only the last is sent.
  bar.shown = ctx.month;
  let wanted = null;
  let choosing = false;
  const choose = async (month, typed = false) => {
    bar.shown = month;
    if (!typed) bar.input.value = formatMonth(month);
    wanted = month;
    if (choosing) return;
    choosing = true;
    try {
      while (wanted !== null) {
        const next = wanted;
        wanted = null;
        const reply = await act(null, bar.line, () => ctx.setMonth(next));
        if (!reply && wanted === null) bar.shown = ctx.month;
        // Stayed for unsaved work: the bar shows the month still worked.
        if (reply === null && wanted === null) bar.input.value = formatMonth(ctx.month);
      }
    } finally {
      choosing = false;
    }
  };
  bar.pending = () => choosing;
  // Enter in the field commits it as a change; the form itself never submits.
  form.addEventListener('submit', (event) => event.preventDefault());
  bar.input.addEventListener('change', () => choose(monthForServer(bar.input.value), true));
  bar.previous.addEventListener('click', () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, -1)));
  bar.next.addEventListener('click', () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, 1)));
  bar.prepare.addEventListener('click', () => actAndReload(bar.prepare, bar.line, () => api.post('prepare-month', { month: ctx.month }),
    (reply) => (reply.changed ? 'Mês preparado: itens programados atualizados.' : 'Mês já estava preparado.')));
  bar.close.addEventListener('click', async () => {
    const month = ctx.month;
    const [notSaved, checklist] = await Promise.all([unsavedOf(month), openChecks(month)]);
    const open = notSaved.length > 0 || checklist.items.length > 0 || Boolean(checklist.unread);
    const sure = await confirmDialog(`Fechar ${formatMonth(month)}?`, [
      'Fechar guarda um retrato imutável dos valores e cadastros do mês; nada do mês poderá ser alterado até reabri-lo.',
      'Saldos negativos de cada pessoa passam para o mês seguinte como débito.',
      `A reabertura só é possível até ${reopenDays()} dias depois do fechamento. Uma cópia de segurança é feita antes.`,
      ...closingNotSaved(notSaved),
      ...closingChecks(checklist),
      open ? el('p', { class: 'aviso-caixa' }, 'Há itens em aberto acima. Fechar assim mesmo?') : null,
    ], open ? 'Fechar assim mesmo' : 'Fechar mês');
    if (!sure) return;
    const closed = await actAndReload(bar.close, bar.line, () => api.post('month/close', { month }), 'Mês fechado.');
    // The button pressed has left the bar: the keyboard goes on from the one that undoes it.
    if (closed) (bar.reopen.hidden ? bar.input : bar.reopen).focus();
  });
  bar.reopen.addEventListener('click', async () => {
    const sure = await confirmDialog(`Reabrir ${formatMonth(ctx.month)}?`, [
      'O retrato do fechamento é apagado e os valores do mês voltam a ser editáveis.',
      'Os saldos negativos levados ao mês seguinte saem dele. Uma cópia de segurança é feita antes.',
    ], 'Reabrir mês');
    if (!sure) return;
    const reopened = await actAndReload(bar.reopen, bar.line, () => api.post('month/reopen', { month: ctx.month }), 'Mês reaberto.');
    if (reopened) bar.close.focus();
  });
}

// The values of `month` typed in this tab and not saved that can be reached (the grid's).
async function unsavedOf(month) {
  return unsavedWork().filter((item) => item.month === month && item.go);
}

// The open items of the pre-closing checklist of `month`: { items, unread } (the program's words
// when it could not be read), with the buttons that lead to each fix.
async function openChecks(month) {
  try {
    const [panel, gestao] = await Promise.all([api.get('gestao/painel', { month }), import('../servidos/gestao.js')]);
    const items = (panel.pendencias?.itens ?? []).filter((item) => item.quantidade > 0 && item.gravidade !== 'info');
    return { items, buttons: (item) => gestao.checklistButtons(ctx, item) };
  } catch (error) {
    if (!(error instanceof ApiError)) throw error;
    return { items: [], unread: error.message };
  }
}

function closingNotSaved(items) {
  if (!items.length) return [];
  return [
    el('h3', {}, 'Valores digitados nesta aba e não gravados neste mês'),
    el('p', { class: 'dica' }, 'Só esta aba é vista aqui: o que outras janelas ou abas tenham deixado sem gravar não aparece.'),
    el('ul', { class: 'fechar-nao-salvos' }, items.map((item) => el('li', {}, item.text, ' ',
      el('button', { type: 'button', class: 'link sai', onclick: () => item.go() }, 'Ir à célula')))),
  ];
}

function closingChecks({ items, unread, buttons }) {
  if (unread) return [el('p', { class: 'mensagem erro' }, `A lista de pendências não pôde ser lida: ${unread}`)];
  if (!items.length) return [el('p', {}, 'Pendências antes de fechar: nenhuma em aberto.')];
  return [
    el('h3', {}, 'Pendências antes de fechar'),
    el('ul', { class: 'fechar-pendencias' }, items.map((item) => el('li', { dataset: { item: item.id } },
      `${item.label}: ${item.quantidade}. `, item.dica ?? '', ' ', buttons(item).map((button) => {
        button.classList.add('sai');
        return button;
      })))),
  ];
}

// Reopening is allowed for the program's number of days of 24 hours after the closing (the server
// decides; the button is only offered while it can succeed).
function canReopen(closedAt) {
  const closed = Date.parse(closedAt ?? '');
  return Number.isFinite(closed) && Date.now() <= closed + reopenDays() * 24 * 3600 * 1000;
}

export function updateMonthBar(state) {
  if (!bar.input || state.month !== ctx.month) return;
  // A month asked for and not yet answered stays shown.
  if (!bar.pending()) {
    bar.shown = state.month;
    if (document.activeElement !== bar.input) bar.input.value = formatMonth(state.month);
  }
  const closed = state.closed === true;
  bar.status.textContent = closed ? `Fechado em ${formatTimestamp(state.closed_at)}` : 'Aberto';
  bar.status.className = `situacao ${closed ? 'fechado' : 'aberto'}`;
  bar.prepare.hidden = closed;
  bar.close.hidden = closed;
  bar.reopen.hidden = !(closed && canReopen(state.closed_at));
  const company = state.settings?.company ?? '';
  document.getElementById('empresa').textContent = company;
}

export const monthBarListener = (state) => updateMonthBar(state);

// ---- Lock screen --------------------------------------------------------------------------------

let unlockWaiters = [];

export function showLock(message) {
  const lock = document.getElementById('bloqueio');
  const wasHidden = lock.hidden;
  lock.hidden = false;
  document.getElementById('pagina').inert = true;
  say(document.getElementById('bloqueio-mensagem'), message && wasHidden ? message : '', 'erro');
  if (wasHidden) document.getElementById('bloqueio-senha').focus();
}

function hideLock() {
  document.getElementById('bloqueio').hidden = true;
  document.getElementById('pagina').inert = false;
  for (const resolve of unlockWaiters) resolve();
  unlockWaiters = [];
}

// Resolves once the lock screen is gone (at once when it is not shown).
export function unlocked() {
  if (document.getElementById('bloqueio').hidden) return Promise.resolve();
  return new Promise((resolve) => unlockWaiters.push(resolve));
}

export function buildLock() {
  const password = el('input', { type: 'password', id: 'bloqueio-senha', autocomplete: 'current-password' });
  const code = el('input', { type: 'text', id: 'bloqueio-codigo', autocomplete: 'off', placeholder: 'XXXX-XXXX-XXXX-XXXX' });
  const line = el('p', { class: 'mensagem', id: 'bloqueio-mensagem', role: 'alert' });
  const enter = el('button', { type: 'submit', class: 'primario' }, 'Entrar');
  const recover = el('button', { type: 'submit', class: 'primario' }, 'Entrar com o código');
  const toggle = el('button', { type: 'button', class: 'link' }, 'Esqueci a senha: usar o código de recuperação');
  const passwordForm = el('form', { class: 'bloqueio-form' }, field('Senha de acesso', password), enter);
  const codeForm = el('form', { class: 'bloqueio-form', hidden: true },
    field('Código de recuperação', code, 'Entrar com o código remove a senha; defina outra depois em Acesso.'), recover);
  // Either form sends what its field holds: accepted, the lock goes; refused, the server says why.
  const unlockWith = (form, button, input, route, key, refused) => form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!await act(button, line, () => api.post(route, { [key]: input.value }))) {
      refused?.();
      return;
    }
    input.value = '';
    hideLock();
  });
  unlockWith(passwordForm, enter, password, 'acesso/entrar', 'senha', () => password.select());
  unlockWith(codeForm, recover, code, 'acesso/recuperar', 'codigo');
  toggle.addEventListener('click', () => {
    const useCode = codeForm.hidden;
    codeForm.hidden = !useCode;
    passwordForm.hidden = useCode;
    toggle.textContent = useCode ? 'Voltar para a senha' : 'Esqueci a senha: usar o código de recuperação';
    say(line, '');
    (useCode ? code : password).focus();
  });
  document.getElementById('bloqueio').replaceChildren(el('div', { class: 'bloqueio-caixa', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'bloqueio-titulo' },
    el('h1', { id: 'bloqueio-titulo' }, 'Sistema bloqueado'),
    el('p', {}, 'Digite a senha de acesso para continuar.'),
    passwordForm, codeForm, toggle, line));
}

// ---- The page's own errors ----------------------------------------------------------------------

// Errors of the page already sent to the log, with what the banner said of them.
const reported = new Map();

export async function pageFailed(error, where) {
  if (error instanceof ApiError) {
    // A refusal no screen caught: still told, in the server's words.
    showFailure(error.message);
    return;
  }
  const message = String(error?.message ?? error ?? 'Erro desconhecido');
  const key = `${message}|${where}`;
  if (reported.has(key)) {
    showFailure(reported.get(key));
    return;
  }
  const failed = 'Algo deu errado nesta página; recarregue a página para continuar.';
  showFailure(failed);
  reported.set(key, failed);
  // The banner says the error was kept only once the program has it.
  let told;
  try {
    await api.post('erros/tela', {
      tipo: String(error?.name ?? 'Erro'),
      mensagem: message,
      onde: `${location.hash || '#mes'} ${where}`.trim(),
      pilha: String(error?.stack ?? ''),
    });
    told = 'Algo deu errado nesta página. O erro foi guardado no registro de erros (tela Erros); recarregue a página para continuar.';
    reported.set(key, told);
  } catch (failure) {
    reported.delete(key);
    // The program stopped: the banner says so, with the values it did not save.
    if (failure instanceof ApiError && failure.status === 0) {
      tellStopped();
      return;
    }
    told = 'Algo deu errado nesta página, e o erro não pôde ser guardado no registro de erros. Recarregue a página para continuar.';
  }
  showFailure(told);
}

export function showFailure(text) {
  const banner = document.getElementById('falha');
  banner.hidden = false;
  banner.querySelector('span').textContent = text;
}

export function watchErrors() {
  window.addEventListener('error', (event) => {
    pageFailed(event.error ?? event.message, event.filename ? `${event.filename.replace(location.origin, '')}:${event.lineno}` : '');
  });
  window.addEventListener('unhandledrejection', (event) => pageFailed(event.reason, ''));
  const banner = document.getElementById('falha');
  banner.querySelector('button').addEventListener('click', () => {
    banner.hidden = true;
  });
}
