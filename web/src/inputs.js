// Money, dates and months as people type and read them, and as the API carries them; counts and
// searched text as people read and type them. Amounts travel as integer cents, dates as
// YYYY-MM-DD and months as YYYY-MM; on screen they are "1.234,56", dd/mm/aaaa and MM/AAAA. Only
// this file converts between the two.
//
// The server judges every value: what cannot be read here is sent as typed, so its refusal comes
// back in the server's own words instead of a second set of messages written on the page.

const SPACES = /[\s\u00a0\u202f]/g;

// "1.234,56", "1234,5", "-12", "R$ 10", "10.5" (a decimal point from a spreadsheet in another
// language), "1.234" (thousands). Returns integer cents, or null when the text is no amount.
export function parseMoney(text) {
  let s = String(text ?? '').replace(SPACES, '').replace(/^R\$/i, '');
  if (s === '') return null;
  let sign = 1;
  if (s.startsWith('-') || s.startsWith('\u2212')) {
    sign = -1;
    s = s.slice(1).replace(/^R\$/i, '');
  }
  let whole;
  let fraction = '';
  let m;
  if ((m = /^(\d{1,3}(?:\.\d{3})+|\d+),(\d{1,2})?$/.exec(s))) {
    whole = m[1].replaceAll('.', '');
    fraction = m[2] ?? '';
  } else if ((m = /^(\d{1,3}(?:\.\d{3})+)$/.exec(s))) {
    whole = m[1].replaceAll('.', '');
  } else if ((m = /^(\d+)(?:\.(\d{1,2}))?$/.exec(s))) {
    whole = m[1];
    fraction = m[2] ?? '';
  } else {
    return null;
  }
  const cents = Number(whole) * 100 + Number(fraction.padEnd(2, '0'));
  if (!Number.isSafeInteger(cents)) return null;
  return sign * cents;
}

// The largest amount the program stores, in cents (999.999.999,99), and the server's sentence for
// an amount it refuses, said by the money field before anything is sent.
export const MONEY_LIMIT = 99999999999;
export const MONEY_REFUSAL = 'Valor inválido: informe reais com até duas casas decimais, sem letras.';

// The refusal of a typed amount beyond what the program stores, or '' (what cannot be read at all
// is left to the server, which says so in the same words).
export function moneyRefusal(text) {
  const cents = parseMoney(text);
  return cents !== null && Math.abs(cents) > MONEY_LIMIT ? MONEY_REFUSAL : '';
}

// What goes on the wire for a typed amount: cents when it reads as one, the text itself otherwise.
export function moneyForServer(text) {
  const cents = parseMoney(text);
  return cents === null ? String(text ?? '').trim() : cents;
}

const GROUPS = new Intl.NumberFormat('pt-BR', { useGrouping: true, maximumFractionDigits: 0 });

// 123456 → "1.234,56"; -5 → "-0,05". Integer arithmetic only.
export function formatMoney(cents) {
  const n = Number(cents) || 0;
  const abs = Math.abs(n);
  const whole = Math.floor(abs / 100);
  const fraction = String(abs % 100).padStart(2, '0');
  return `${n < 0 ? '-' : ''}${GROUPS.format(whole)},${fraction}`;
}

export function formatMoneyBRL(cents) {
  return `R$ ${formatMoney(cents)}`;
}

// An amount added to another, its sign always written: "+12,50", "-3,00".
export function formatSignedMoney(cents) {
  return `${Number(cents) > 0 ? '+' : ''}${formatMoney(cents)}`;
}

// 12.345 → "12,3 %"; no figure → "—".
export function formatPercent(value) {
  if (value === null || value === undefined) return '—';
  return `${Number(value).toFixed(1).replace('.', ',')} %`;
}

// "1 pessoa", "3 pessoas".
export function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}

// Text as a person searches it: no accents, no case, no punctuation, single spaces. Punctuation
// goes without leaving a space, so "davila" finds D'Ávila (as a payroll PDF spells it) and
// "anamaria" finds Ana-Maria; a word typed is looked for anywhere in the key.
export function searchKey(text) {
  return String(text ?? '').normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, '').replace(/\s+/g, ' ').trim();
}

// People in the order Brazilians file them: Álvaro among the A's, Íris among the I's, case and
// accents only deciding between names otherwise equal, "Pessoa 9" before "Pessoa 10".
const NAME_ORDER = new Intl.Collator('pt-BR', { numeric: true });

export function compareNames(a, b) {
  return NAME_ORDER.compare(String(a ?? ''), String(b ?? ''));
}

// A copy of `people` in that order, by `nameOf(person)` (the full name unless said otherwise).
export function byName(people, nameOf = (person) => person.full_name) {
  return [...people].sort((a, b) => compareNames(nameOf(a), nameOf(b)));
}

// dd/mm/aaaa (or d/m/aaaa) → YYYY-MM-DD; anything else goes as typed: an ISO date, and eight
// digits (ddmmaaaa), which the server reads itself.
export function dateForServer(text) {
  const s = String(text ?? '').trim();
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(s);
  return m ? `${m[3]}-${m[2].padStart(2, '0')}-${m[1].padStart(2, '0')}` : s;
}

// A typed date as the server will read it, in ISO form, or '' when the page cannot read it (the
// server then says what is wrong): for what the page works out from a date before sending it.
export function readDate(text) {
  const typed = dateForServer(text);
  const m = /^(\d{2})(\d{2})(\d{4})$/.exec(typed);
  const iso = m ? `${m[3]}-${m[2]}-${m[1]}` : typed;
  return /^\d{4}-\d{2}-\d{2}$/.test(iso) ? iso : '';
}

// The day `days` days after an ISO date (before it when negative), as an ISO date.
export function addDays(iso, days) {
  const [y, m, d] = iso.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

// How many days from one ISO date to another: 0 for the same day, negative when `to` comes first.
export function daysBetween(from, to) {
  const day = (iso) => Date.UTC(...iso.split('-').map((n, i) => Number(n) - (i === 1 ? 1 : 0)));
  return Math.round((day(to) - day(from)) / 86400000);
}

export function formatDate(iso) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(iso ?? ''));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '';
}

// "2024-06-01T09:30:12-03:00" → "01/06/2024 09:30".
export function formatTimestamp(stamp) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})/.exec(String(stamp ?? ''));
  return m ? `${m[3]}/${m[2]}/${m[1]} ${m[4]}:${m[5]}` : String(stamp ?? '');
}

// MM/AAAA, M/AAAA, MMAAAA or AAAA-MM → YYYY-MM; anything else goes as typed.
export function monthForServer(text) {
  const s = String(text ?? '').trim();
  let m;
  if ((m = /^(\d{1,2})\s*[/.-]\s*(\d{4})$/.exec(s))) return `${m[2]}-${m[1].padStart(2, '0')}`;
  if ((m = /^(\d{2})(\d{4})$/.exec(s))) return `${m[2]}-${m[1]}`;
  return s;
}

// A typed month as YYYY-MM when it is one (month 01 to 12), else ''.
export function readMonth(text) {
  const month = monthForServer(text);
  return /^\d{4}-(0[1-9]|1[0-2])$/.test(month) ? month : '';
}

export function formatMonth(month) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month ?? ''));
  return m ? `${m[2]}/${m[1]}` : String(month ?? '');
}

const MONTH_NAMES = ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto',
  'setembro', 'outubro', 'novembro', 'dezembro'];

export function monthName(month) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month ?? ''));
  return m ? `${MONTH_NAMES[Number(m[2]) - 1]} de ${m[1]}` : String(month ?? '');
}

// The month `offset` months after `month` (YYYY-MM), with floor division for negative shifts.
export function shiftMonth(month, offset) {
  const [y, m] = month.split('-').map(Number);
  const q = y * 12 + (m - 1) + offset;
  const year = Math.floor(q / 12);
  return `${String(year).padStart(4, '0')}-${String(q - year * 12 + 1).padStart(2, '0')}`;
}

export function daysInMonth(month) {
  const [y, m] = month.split('-').map(Number);
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}

export function lastDayOfMonth(month) {
  return `${month}-${String(daysInMonth(month)).padStart(2, '0')}`;
}

const WEEKDAY_NAMES = ['domingo', 'segunda-feira', 'terça-feira', 'quarta-feira', 'quinta-feira', 'sexta-feira',
  'sábado'];

// 0 for Sunday to 6 for Saturday, of an ISO date.
export function weekdayOf(iso) {
  return new Date(`${iso.slice(0, 10)}T12:00:00Z`).getUTCDay();
}

export function weekdayName(iso) {
  return WEEKDAY_NAMES[weekdayOf(iso)];
}

export function currentMonth(now = new Date()) {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
}

// ---- Amounts in words, as Brazilian receipts carry them -----------------------------------------

const UNITS = ['zero', 'um', 'dois', 'três', 'quatro', 'cinco', 'seis', 'sete', 'oito', 'nove', 'dez',
  'onze', 'doze', 'treze', 'catorze', 'quinze', 'dezesseis', 'dezessete', 'dezoito', 'dezenove'];
const TENS = ['', '', 'vinte', 'trinta', 'quarenta', 'cinquenta', 'sessenta', 'setenta', 'oitenta',
  'noventa'];
const HUNDREDS = ['', 'cento', 'duzentos', 'trezentos', 'quatrocentos', 'quinhentos', 'seiscentos',
  'setecentos', 'oitocentos', 'novecentos'];
// Far beyond any amount the store accepts in a cell: a person's net sums many of them, and the
// largest integer a page reads exactly (about 90 trillion reais) still has its words.
const SCALES = [['', ''], ['mil', 'mil'], ['milhão', 'milhões'], ['bilhão', 'bilhões'], ['trilhão', 'trilhões'],
  ['quatrilhão', 'quatrilhões'], ['quintilhão', 'quintilhões'], ['sextilhão', 'sextilhões'], ['septilhão', 'septilhões']];

function belowThousand(n) {
  if (n === 100) return 'cem';
  const parts = [];
  if (n >= 100) parts.push(HUNDREDS[Math.floor(n / 100)]);
  const rest = n % 100;
  if (rest >= 20) {
    parts.push(TENS[Math.floor(rest / 10)]);
    if (rest % 10) parts.push(UNITS[rest % 10]);
  } else if (rest > 0) {
    parts.push(UNITS[rest]);
  }
  return parts.join(' e ');
}

// Whole number in words (a BigInt): 1234n → "mil duzentos e trinta e quatro".
function numberInWords(n) {
  if (n === 0n) return 'zero';
  const groups = [];
  for (let rest = n; rest > 0n; rest /= 1000n) groups.push(Number(rest % 1000n));
  const words = [];
  let last = -1;
  for (let i = groups.length - 1; i >= 0; i--) if (groups[i]) last = i;
  for (let i = groups.length - 1; i >= 0; i--) {
    const g = groups[i];
    if (!g) continue;
    let text = i === 1 && g === 1 ? 'mil' : belowThousand(g);
    if (i > 1) text += ` ${g === 1 ? SCALES[i][0] : SCALES[i][1]}`;
    else if (i === 1 && g !== 1) text += ' mil';
    // "mil e duzentos", "dois mil e cinco", but "mil duzentos e trinta": the last group takes "e"
    // when it is below a hundred or a round hundred.
    if (words.length && i === last && (g < 100 || g % 100 === 0)) words.push('e');
    words.push(text);
  }
  return words.join(' ');
}

// 123456 → "mil duzentos e trinta e quatro reais e cinquenta e seis centavos". Counted in BigInt:
// the cents of any amount the page holds, whole to the last one.
export function moneyInWords(cents) {
  const n = Number.isFinite(Number(cents)) ? BigInt(Math.trunc(Number(cents))) : 0n;
  const abs = n < 0n ? -n : n;
  const reais = abs / 100n;
  const centavos = abs % 100n;
  const parts = [];
  if (reais > 0n || centavos === 0n) {
    // "um milhão de reais", but "um milhão e duzentos mil reais".
    const exactMillions = reais >= 1_000_000n && reais % 1_000_000n === 0n;
    parts.push(`${numberInWords(reais)}${exactMillions ? ' de' : ''} ${reais === 1n ? 'real' : 'reais'}`);
  }
  if (centavos > 0n) parts.push(`${numberInWords(centavos)} ${centavos === 1n ? 'centavo' : 'centavos'}`);
  return `${n < 0n ? 'menos ' : ''}${parts.join(' e ')}`;
}

// ---- Fields -----------------------------------------------------------------------------------

function textInput(className, inputMode, value, attributes) {
  const input = document.createElement('input');
  input.type = 'text';
  input.inputMode = inputMode;
  input.autocomplete = 'off';
  input.className = className;
  input.value = value;
  Object.assign(input, attributes);
  return input;
}

// A text input for an amount: right-aligned figures, Brazilian format shown on leaving the field.
// An amount beyond what the program stores makes the field invalid with the server's sentence, so
// its form is not sent: the browser shows the sentence at the field.
export function moneyInput(cents, attributes = {}) {
  const empty = cents === null || cents === undefined || cents === '';
  const input = textInput('valor', 'decimal', empty ? '' : formatMoney(cents), attributes);
  const judge = () => {
    const refusal = moneyRefusal(input.value);
    input.setCustomValidity(refusal);
    if (refusal) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  };
  input.addEventListener('input', judge);
  input.addEventListener('blur', () => {
    const parsed = parseMoney(input.value);
    if (parsed !== null) input.value = formatMoney(parsed);
    judge();
  });
  return input;
}

// A date typed as dd/mm/aaaa or ddmmaaaa; dateForServer() reads it.
export function dateInput(iso, attributes = {}) {
  const input = textInput('data', 'numeric', formatDate(iso), { placeholder: 'dd/mm/aaaa', ...attributes });
  input.addEventListener('blur', () => {
    const digits = /^(\d{2})(\d{2})(\d{4})$/.exec(input.value.trim());
    if (digits) input.value = `${digits[1]}/${digits[2]}/${digits[3]}`;
  });
  return input;
}

// A month typed as MM/AAAA; monthForServer() reads it. A month it can read ("1/2027", "012027")
// is written back as MM/AAAA once typed.
export function monthInput(month, attributes = {}) {
  const input = textInput('mes', 'numeric', formatMonth(month), { placeholder: 'MM/AAAA', ...attributes });
  const tidy = () => {
    const read = readMonth(input.value);
    if (read) input.value = formatMonth(read);
  };
  input.addEventListener('change', tidy);
  input.addEventListener('blur', tidy);
  // A month is typed whole: the month shown is chosen on entering the field, so what is typed
  // replaces it instead of being added to it, also when the field is entered with a click (whose
  // release would otherwise put the caret where it landed).
  let clicked = false;
  input.addEventListener('pointerdown', () => {
    clicked = document.activeElement !== input;
  });
  input.addEventListener('focus', () => input.select());
  input.addEventListener('mouseup', (event) => {
    if (clicked) event.preventDefault();
    clicked = false;
  });
  return input;
}

// Shows a stored value in a field that is read again after every change, unless the person has
// typed something else there since the value last shown: a reload never wipes unsaved typing.
export function showStored(input, text) {
  if (input.dataset.guardado === undefined || input.value === input.dataset.guardado) input.value = text;
  input.dataset.guardado = text;
}

// After a save, before the reload: the stored values win again over what was typed in `inputs`,
// since the server keeps them in its own form.
export function forgetTyped(inputs) {
  for (const input of inputs) delete input.dataset.guardado;
}
