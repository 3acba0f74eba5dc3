// The page's start: the local key, the lock, the start read (the working month and the rules the
// program applies), then the screen in the address.
import { api, ApiError, localKey, NOT_ANSWERING, renewLocalKey, storagePath } from './api.js';
import { buildLock, buildMonthBar, pageFailed, showLock, unlocked, watchErrors } from './barra.js';
import { el } from './dom.js';
import { ctx, keepMonthHint, monthHint, startRead, stateOf, states } from './estado.js';
import { buildMenu, currentRoute, drawScreen, routeChanged, stampPlace, takePlace, watchForms } from './rotas.js';

// ---- Start --------------------------------------------------------------------------------------

async function start() {
  watchErrors();
  buildLock();
  // The menu comes first and stays whatever fails after it: the Erros screen it leads to is where
  // a failure at start is read.
  buildMenu();
  watchForms();
  // A step fires both events, handled one after the other: the second finds the step taken.
  let routing = Promise.resolve();
  const route = () => {
    routing = routing.then(routeChanged).catch((error) => pageFailed(error, 'navegação'));
  };
  window.addEventListener('hashchange', route);
  window.addEventListener('popstate', route);
  try {
    // Asked for at once, not one after the other: the local key, whether a password is set and the
    // screen's file; as soon as the program says the page may read, the start read (which names the
    // working month) and, beside it, the state of the month this tab worked in last, most often the
    // working month itself: a month of thousands of people is not waited for after the small read.
    const hint = monthHint();
    const key = renewLocalKey();
    const access = api.get('acesso/status');
    access.then((status) => {
      if (status.senha_definida && !status.liberado) return;
      startRead().catch(() => {});
      if (hint) stateOf(hint).catch(() => {});
    }, () => {});
    import(currentRoute().screen.file).catch(() => {});
    if (!await key && !localKey) throw new ApiError(0, NOT_ANSWERING);
    const { senha_definida: password, liberado: open } = await access;
    if (password && !open) showLock('');
    await unlocked();
    // The working month is the one the user chose last, kept by the program among the settings.
    const { mes: month } = await startRead();
    if (/^\d{4}-\d{2}$/.test(month ?? '')) ctx.month = month;
    keepMonthHint(ctx.month);
    // A hint the program contradicts was read for nothing: its reading goes.
    if (hint && hint !== ctx.month) states.delete(hint);
  } catch (error) {
    pageFailed(error, 'início');
  }
  // The entry the tab is on: its index kept from before a reload, the month the program says.
  takePlace();
  stampPlace();
  buildMonthBar();
  await drawScreen();
  suggestBackupFolder();
}

// On Windows the backups sit beside the program, on the PC's one disk: at the first start (no extra
// folder chosen, no backup yet but the one the start made) the page suggests choosing one. The
// program's database path tells its system: a drive letter or a backslash.
const WINDOWS_PATH = /^[A-Za-z]:|\\/;

async function suggestBackupFolder() {
  try {
    if (!WINDOWS_PATH.test(storagePath)) return;
    const status = await api.get('backup/status');
    if (status.pasta_extra || status.quantidade > 1) return;
  } catch {
    return;
  }
  const note = el('div', { class: 'aviso-caixa sugestao-backup', role: 'note' },
    'Os backups estão só neste computador. Escolha uma pasta extra (um pen drive ou uma pasta do OneDrive): cada backup será copiado também para ela. ',
    el('a', { href: '#backups', onclick: () => note.remove() }, 'Escolher a pasta extra'), ' ',
    el('button', { type: 'button', onclick: () => note.remove() }, 'Agora não'));
  document.querySelector('.topo').append(note);
}

start().catch((error) => pageFailed(error, 'início'));
