// The working month and the month states read for it, one cache for the whole page.
import { api } from './api.js';
import { agreeTo, drawScreen, mayLeave, screenLeft, screenListeners, stampPlace, stepPlace } from './rotas.js';
import { currentMonth } from '../servidos/inputs.js';

// ---- Working month and the month state ----------------------------------------------------------

// What every screen shares: the working month and the month state read for it. A month's state is
// read once per change: a screen that changes something calls ctx.reload(), which forgets every
// state read, reads the working month's again and hands it to whoever listens (the month bar and
// the screen on show).
export const listeners = new Set();
export let states = new Map();

// Every reading is numbered when asked for, and so is any moment a screen marks (a save answered):
// a reading numbered after a save shows it, one numbered before may not.
let clock = 0;
const askedAt = new WeakMap();

export function stateOf(month) {
  let promise = states.get(month);
  if (!promise) {
    const asked = ++clock;
    promise = api.get('state', { month }).then((state) => {
      askedAt.set(state, asked);
      return state;
    });
    states.set(month, promise);
    promise.catch(() => {
      if (states.get(month) === promise) states.delete(month);
    });
  }
  return promise;
}

// The month this tab worked in last, so that a reload asks for its state at once, beside the
// reading that says which month is the working one; only a hint: the program's word decides.
const MONTH_HINT = 'kavu:mes';

export function monthHint() {
  try {
    const month = sessionStorage.getItem(MONTH_HINT) ?? '';
    return /^\d{4}-\d{2}$/.test(month) ? month : '';
  } catch {
    return '';
  }
}

export function keepMonthHint(month) {
  try {
    sessionStorage.setItem(MONTH_HINT, month);
  } catch {
    // A browser that keeps nothing for the tab reads the month after the working month is known.
  }
}

// ---- The page's start and the rules the program applies ------------------------------------------

// What the program decides and the page only shows or offers: the statuses' words, the rubrics no
// cell or plan takes, the days a closed month may still be reopened. Filled by the start read,
// before the first screen is drawn; until then (or when it failed) nothing is internal, a status
// shows its id and no month offers its reopening: the program refuses what it must all the same.
const rules = { statuses: {}, internalRubrics: new Set(), reopenDays: 0 };

export const labelOfStatus = (status) => (Object.hasOwn(rules.statuses, status) ? rules.statuses[status] : status);
export const isInternalRubric = (id) => rules.internalRubrics.has(id);
export const reopenDays = () => rules.reopenDays;

// The start read: the working month, whether it is open and the open month to read the records as
// stored now from, beside the rules above. Read once; read again after a change of the working
// month or a reload, when asked for the open month.
let start = null;

export function startRead() {
  if (!start) {
    const promise = api.get('inicio').then((reply) => {
      rules.statuses = reply.situacoes ?? {};
      rules.internalRubrics = new Set(reply.rubricas_internas ?? []);
      rules.reopenDays = Number.isInteger(reply.prazo_reabertura_dias) ? reply.prazo_reabertura_dias : 0;
      return reply;
    });
    start = promise;
    promise.catch(() => {
      if (start === promise) start = null;
    });
  }
  return start;
}

export const ctx = {
  month: currentMonth(),
  state() {
    return stateOf(ctx.month);
  },
  // The state of any month, read once until the next change.
  stateOf,
  // The records as stored now (employees, settings, rubrics): the working month's state when it is
  // open; else that of the open month the program names (any open month holds them as stored now),
  // or the closed month's own picture when no month is open.
  async liveState() {
    const state = await ctx.state();
    if (state.closed !== true) return state;
    const { mes_aberto: open } = await startRead();
    return open ? stateOf(open) : state;
  },
  // The number of a reading of the month state (0 for a state not read through here), and a new
  // number for a moment after every reading asked for until now.
  asked: (state) => askedAt.get(state) ?? 0,
  tick: () => ++clock,
  // Forgets the state read of `month`, which a screen changed and showed itself: the next screen
  // to ask reads it anew.
  forget(month) {
    states.delete(month);
  },
  async reload() {
    states = new Map();
    start = null;
    const state = await ctx.state();
    // The working month changed while this reading was on its way: the new month's screen reads
    // its own state, and this one would put the old month on it.
    if (state.month !== ctx.month) return ctx.state();
    for (const listener of [...listeners]) listener(state);
    return state;
  },
  // A screen's listener lives until another screen is drawn.
  onState(listener) {
    listeners.add(listener);
    screenListeners.push(listener);
  },
  // Aborted when the screen drawn now is left: what it hung on the window goes with it (give it as
  // the `signal` of addEventListener), so nothing keeps the screen's nodes alive after it.
  get leaving() {
    return screenLeft.signal;
  },
  // The person chose `month`: asked first when something is not saved (null when they stay), then a
  // step of the tab's history, so that Back returns to the month left.
  async setMonth(month, { step = true } = {}) {
    if (step && !await mayLeave()) return null;
    const reply = await api.post('month', { month });
    const changed = reply.month !== ctx.month;
    ctx.month = reply.month;
    keepMonthHint(ctx.month);
    states = new Map();
    start = null;
    if (step && changed) {
      stepPlace();
    } else {
      stampPlace();
    }
    drawScreen();
    return reply;
  },
  // Another screen (or the same one anew), asked first when something is not saved; false when
  // the person stays. `onlyLost`: asked only when something would be lost (going to fix a value
  // the tab keeps).
  async go(screenId, params, { onlyLost = false } = {}) {
    const hash = `#${screenId}${params ? `?${new URLSearchParams(params)}` : ''}`;
    if (!await mayLeave({ onlyLost })) return false;
    if (location.hash === hash) {
      drawScreen();
    } else {
      agreeTo(hash);
      location.hash = hash;
    }
    return true;
  },
};
