// Navigation: the tab's history, work not saved, the program stopped, and the screens loaded from
// their asset files when first opened.
import { STOPPED } from './api.js';
import { monthBarListener, pageFailed, showFailure, updateMonthBar } from './barra.js';
import { clear, confirmDialog, el } from './dom.js';
import { ctx, listeners } from './estado.js';
import { formatMonth } from '../servidos/inputs.js';

// ---- The tab's history --------------------------------------------------------------------------

// Each entry of the tab's history holds, beside its address (the screen and its place), its index
// among the tab's entries and the working month it showed: Back and Forward restore both, and a
// person who stays where unsaved work is goes back to the entry they were on.
let position = 0;
let drawnHash = '';
let agreedRoute = null; // an address already agreed to, reached without asking again
let returning = false; // on the way back to the entry the person chose to stay on

// A new entry of the tab's history, for the month the person chose.
export function stepPlace() {
  history.pushState({ ...placeOf(++position), kavuMes: ctx.month }, '', location.href);
}

// An address the person already agreed to go to: reached without asking again.
export function agreeTo(hash) {
  agreedRoute = hash;
}

// The entry the tab is on: its index kept from before a reload.
export function takePlace() {
  position = Number.isInteger(history.state?.kavuPos) ? history.state.kavuPos : 0;
}

function placeOf(index) {
  return { ...(history.state ?? {}), kavuPos: index };
}

export function stampPlace() {
  history.replaceState({ ...placeOf(position), kavuMes: ctx.month }, '', location.href);
}

export async function routeChanged() {
  const entry = history.state ?? {};
  const index = Number.isInteger(entry.kavuPos) ? entry.kavuPos : null;
  const month = /^\d{4}-\d{2}$/.test(entry.kavuMes ?? '') ? entry.kavuMes : ctx.month;
  if (returning) {
    returning = index !== null && index !== position;
    return;
  }
  // The second event of a step (popstate and hashchange), or the place kept within the screen.
  if (location.hash === drawnHash && month === ctx.month) {
    if (index === null) stampPlace();
    return;
  }
  const agreed = agreedRoute === location.hash;
  agreedRoute = null;
  if (!agreed && !await mayLeave()) {
    // Back where the person was: across the entries stepped over, or off a new one.
    returning = true;
    if (index !== null && index !== position) history.go(position - index);
    else history.back();
    return;
  }
  position = index ?? position + 1;
  if (index === null) stampPlace();
  if (month !== ctx.month) {
    try {
      await ctx.setMonth(month, { step: false });
    } catch (error) {
      pageFailed(error, 'voltar ao mês');
    }
    return;
  }
  drawScreen();
}

// ---- Work not saved -----------------------------------------------------------------------------

// What the screens hold that the program has not saved. A screen declares it with
// declareUnsaved(list, signal): `list()` gives the items as they are at the moment it is called,
// each { text, month, go, kept }: `text` names the screen or person, what and the value; `month`
// (YYYY-MM) the month it belongs to, `go()` takes the person to it, `kept` says it stays in the tab
// when the screen is left (only closing the tab loses it). The declaration ends when `signal` (a
// screen's ctx.leaving) aborts, or when the function returned is called.
const declared = new Set();

export function declareUnsaved(list, signal) {
  const entry = { list };
  declared.add(entry);
  const remove = () => declared.delete(entry);
  signal?.addEventListener('abort', remove, { once: true });
  return remove;
}

export function unsavedWork() {
  return [...declared].flatMap((entry) => entry.list() ?? []).concat(typedForms());
}

// Fields of a form on the screen that the person typed into and no save took yet: a form half
// filled. Each field is kept with what it held before the typing (or what the program keeps, for a
// field that shows a stored value); a field that leaves the page leaves the list.
const typedFields = new Map();
const focusValues = new WeakMap();

function tracked(node) {
  if (!(node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement)) return false;
  if (['search', 'checkbox', 'radio', 'file', 'hidden', 'password'].includes(node.type)) return false;
  return Boolean(node.closest('#tela form')) && !node.closest('.barra-busca, [role="search"]');
}

export function watchForms() {
  const screen = document.getElementById('tela');
  screen.addEventListener('focusin', (event) => {
    if (tracked(event.target) && !typedFields.has(event.target)) focusValues.set(event.target, event.target.value);
  });
  screen.addEventListener('input', (event) => {
    const node = event.target;
    if (tracked(node) && !typedFields.has(node)) typedFields.set(node, focusValues.get(node) ?? '');
  });
}

function typedForms() {
  const items = [];
  const title = document.getElementById('tela-titulo')?.textContent ?? '';
  for (const [node, before] of typedFields) {
    if (!node.isConnected) {
      typedFields.delete(node);
      continue;
    }
    const stored = node.dataset.guardado ?? before;
    if (node.value.trim() === stored.trim()) continue;
    const label = node.labels?.[0]?.textContent.trim() || node.getAttribute('aria-label') || 'campo';
    const value = node instanceof HTMLSelectElement ? node.selectedOptions[0]?.textContent ?? '' : node.value.trim();
    items.push({ text: `${title} · ${label}: ${value || '(apagado)'}` });
  }
  return items;
}

// A write the program took: the typing of the form it came from (the one the keyboard was in when
// it was sent) is saved.
export function formSaved(form) {
  if (!form) return;
  for (const node of [...typedFields.keys()]) {
    if (form.contains(node)) typedFields.delete(node);
  }
}

// Asks before the screen or the month changes while something is not saved, listing every value.
// An answer holds for the same list: the month bar's several choices ask once.
let agreedTo = '';

export async function mayLeave({ onlyLost = false } = {}) {
  const items = unsavedWork();
  if (!items.length || (onlyLost && items.every((item) => item.kept))) return true;
  const key = items.map((item) => item.text).join('\n');
  if (key === agreedTo) return true;
  const lost = items.filter((item) => !item.kept);
  const kept = items.filter((item) => item.kept);
  const list = (group) => el('ul', { class: 'nao-salvos' }, group.map((item) => el('li', {}, item.text)));
  const yes = await confirmDialog('Há valores não salvos', [
    lost.length ? 'Ao sair, estes valores não salvos se perdem:' : null,
    lost.length ? list(lost) : null,
    kept.length ? 'Estes valores não foram gravados; continuam marcados nesta aba até serem corrigidos ou descartados (fechar a aba os perde):' : null,
    kept.length ? list(kept) : null,
  ], 'Sair assim mesmo');
  if (yes) agreedTo = key;
  return yes;
}

// Closing or reloading the tab: only the browser's own question can be asked.
window.addEventListener('beforeunload', (event) => {
  if (!unsavedWork().length) return;
  event.preventDefault();
  event.returnValue = '';
});

// ---- The program stopped ------------------------------------------------------------------------

let stopped = false;

export function programStopped() {
  stopped = true;
  // The values a failed save leaves unsaved are declared once its failure is handled.
  setTimeout(tellStopped, 0);
}

// The banner of a program that stopped answering, with every value it did not save, so that they
// can be typed again in the program opened anew. Screens call it when their unsaved values change.
export function tellStopped() {
  if (!stopped) return;
  const items = unsavedWork();
  showFailure(items.length ? `${STOPPED}; estes valores não foram gravados: ${items.map((item) => item.text).join('; ')}.` : `${STOPPED}.`);
}

export function programAnswered() {
  if (!stopped) return;
  stopped = false;
  const banner = document.getElementById('falha');
  if (banner.querySelector('span').textContent.startsWith(STOPPED)) banner.hidden = true;
}

// ---- Screens ------------------------------------------------------------------------------------

// The menu: screen id, its name, the asset file that draws it and the function it exports.
const SCREENS = [
  { id: 'mes', title: 'Mês', file: './modules.js', draw: 'drawMonth' },
  { id: 'recibos', title: 'Recibos', file: './modules.js', draw: 'drawReceipts' },
  { id: 'funcionarios', title: 'Funcionários', file: './corvel.js', draw: 'drawEmployees' },
  { id: 'freelancers', title: 'Freelancers', file: './corvel.js', draw: 'drawFreelancers' },
  { id: 'vales', title: 'Vales', file: './vales.js', draw: 'drawPlans' },
  { id: 'ferias', title: 'Férias', file: './ferias.js', draw: 'drawVacations' },
  { id: 'rescisoes', title: 'Rescisões', file: './rescisao.js', draw: 'drawTerminations' },
  { id: 'importar', title: 'Importar', file: './compras.js', draw: 'drawImports' },
  { id: 'relatorio', title: 'Relatório', file: './gestao.js', draw: 'drawReport' },
  { id: 'gestao', title: 'Gestão', file: './gestao.js', draw: 'drawManagement' },
  { id: 'auditoria', title: 'Auditoria', file: './gestao.js', draw: 'drawAudits' },
  { id: 'configuracoes', title: 'Configurações', file: './extras.js', draw: 'drawSettings' },
  { id: 'backups', title: 'Backups', file: './extras.js', draw: 'drawBackups' },
  { id: 'acesso', title: 'Acesso', file: './extras.js', draw: 'drawAccess' },
  { id: 'erros', title: 'Erros', file: './extras.js', draw: 'drawErrors' },
];

export let screenListeners = [];
export let screenLeft = new AbortController();
let drawing = 0;

export function currentRoute() {
  const [id, query] = location.hash.replace(/^#/, '').split('?');
  const screen = SCREENS.find((s) => s.id === id) ?? SCREENS[0];
  return { screen, params: new URLSearchParams(query ?? '') };
}

// The place on the screen shown (its tab, a report's period, the cell of a grid), kept in the
// address with the screen: a reload draws it again there, and Back returns to it as it was left.
// Each key of `values` is set in the address, or taken out when empty; nothing is drawn again.
// A screen reads its place from the `params` its drawing is given.
export function keepPlace(values) {
  const { screen, params } = currentRoute();
  for (const [key, value] of Object.entries(values)) {
    if (value === undefined || value === null || value === '') params.delete(key);
    else params.set(key, String(value));
  }
  const query = params.toString();
  history.replaceState(history.state, '', `#${screen.id}${query ? `?${query}` : ''}`);
  drawnHash = location.hash;
}

export async function drawScreen() {
  const ticket = ++drawing;
  const { screen, params } = currentRoute();
  screenLeft.abort();
  screenLeft = new AbortController();
  for (const listener of screenListeners) listeners.delete(listener);
  screenListeners = [monthBarListener];
  listeners.add(monthBarListener);
  for (const link of document.querySelectorAll('#menu a')) {
    if (link.dataset.tela === screen.id) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  drawnHash = location.hash;
  const main = document.getElementById('tela');
  const module = await import(screen.file);
  if (ticket !== drawing) return;
  const container = el('section', { class: `tela tela-${screen.id}`, 'aria-labelledby': 'tela-titulo' },
    el('h1', { id: 'tela-titulo', tabIndex: -1 }, screen.title));
  main.replaceChildren(container);
  document.title = `${screen.title} · ${formatMonth(ctx.month)} · KAVU`;
  ctx.state().then(updateMonthBar, () => {});
  await module[screen.draw](container, ctx, params);
}

export function buildMenu() {
  const menu = document.getElementById('menu');
  clear(menu).append(el('ul', {}, SCREENS.map((s) => el('li', {},
    el('a', { href: `#${s.id}`, dataset: { tela: s.id } }, s.title)))));
  // The menu asks before leaving unsaved work, with nothing to undo in the tab's history.
  menu.addEventListener('click', (event) => {
    const link = event.target.closest('a[data-tela]');
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    if (location.hash !== `#${link.dataset.tela}`) ctx.go(link.dataset.tela);
  });
  // The skip link leads into the screen shown; followed as an address, it would open the first
  // screen instead (the addresses name screens).
  document.querySelector('.pular').addEventListener('click', (event) => {
    event.preventDefault();
    document.getElementById('tela').focus();
  });
}
