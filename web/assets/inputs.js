// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../inputs.js
var SPACES = /[\s\u00a0\u202f]/g;
function parseMoney(text) {
  let s = String(text ?? "").replace(SPACES, "").replace(/^R\$/i, "");
  if (s === "")
    return null;
  let sign = 1;
  if (s.startsWith("-") || s.startsWith("−")) {
    sign = -1;
    s = s.slice(1).replace(/^R\$/i, "");
  }
  let whole;
  let fraction = "";
  let m;
  if (m = /^(\d{1,3}(?:\.\d{3})+|\d+),(\d{1,2})?$/.exec(s)) {
    whole = m[1].replaceAll(".", "");
    fraction = m[2] ?? "";
  } else if (m = /^(\d{1,3}(?:\.\d{3})+)$/.exec(s)) {
    whole = m[1].replaceAll(".", "");
  } else if (m = /^(\d+)(?:\.(\d{1,2}))?$/.exec(s)) {
    whole = m[1];
    fraction = m[2] ?? "";
  } else {
    return null;
  }
  const cents = Number(whole) * 100 + Number(fraction.padEnd(2, "0"));
  if (!Number.isSafeInteger(cents))
    return null;
  return sign * cents;
}
var MONEY_LIMIT = 99999999999;
var MONEY_REFUSAL = "Valor inválido: informe reais com até duas casas decimais, sem letras.";
function moneyRefusal(text) {
  const cents = parseMoney(text);
  return cents !== null && Math.abs(cents) > MONEY_LIMIT ? MONEY_REFUSAL : "";
}
function moneyForServer(text) {
  const cents = parseMoney(text);
  return cents === null ? String(text ?? "").trim() : cents;
}
var GROUPS = new Intl.NumberFormat("pt-BR", { useGrouping: true, maximumFractionDigits: 0 });
function formatMoney(cents) {
  const n = Number(cents) || 0;
  const abs = Math.abs(n);
  const whole = Math.floor(abs / 100);
  const fraction = String(abs % 100).padStart(2, "0");
  return `${n < 0 ? "-" : ""}${GROUPS.format(whole)},${fraction}`;
}
function formatMoneyBRL(cents) {
  return `R$ ${formatMoney(cents)}`;
}
function formatSignedMoney(cents) {
  return `${Number(cents) > 0 ? "+" : ""}${formatMoney(cents)}`;
}
function formatPercent(value) {
  if (value === null || value === void 0)
    return "—";
  return `${Number(value).toFixed(1).replace(".", ",")} %`;
}
function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}
function searchKey(text) {
  return String(text ?? "").normalize("NFKD").replace(/\p{M}/gu, "").toLowerCase().replace(/[^\p{L}\p{N}\s]/gu, "").replace(/\s+/g, " ").trim();
}
var NAME_ORDER = new Intl.Collator("pt-BR", { numeric: true });
function compareNames(a, b) {
  return NAME_ORDER.compare(String(a ?? ""), String(b ?? ""));
}
function byName(people, nameOf = (person) => person.full_name) {
  return [...people].sort((a, b) => compareNames(nameOf(a), nameOf(b)));
}
function dateForServer(text) {
  const s = String(text ?? "").trim();
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(s);
  return m ? `${m[3]}-${m[2].padStart(2, "0")}-${m[1].padStart(2, "0")}` : s;
}
function readDate(text) {
  const typed = dateForServer(text);
  const m = /^(\d{2})(\d{2})(\d{4})$/.exec(typed);
  const iso = m ? `${m[3]}-${m[2]}-${m[1]}` : typed;
  return /^\d{4}-\d{2}-\d{2}$/.test(iso) ? iso : "";
}
function addDays(iso, days) {
  const [y, m, d] = iso.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}
function daysBetween(from, to) {
  const day = (iso) => Date.UTC(...iso.split("-").map((n, i) => Number(n) - (i === 1 ? 1 : 0)));
  return Math.round((day(to) - day(from)) / 864e5);
}
function formatDate(iso) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(iso ?? ""));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "";
}
function formatTimestamp(stamp) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})/.exec(String(stamp ?? ""));
  return m ? `${m[3]}/${m[2]}/${m[1]} ${m[4]}:${m[5]}` : String(stamp ?? "");
}
function monthForServer(text) {
  const s = String(text ?? "").trim();
  let m;
  if (m = /^(\d{1,2})\s*[/.-]\s*(\d{4})$/.exec(s))
    return `${m[2]}-${m[1].padStart(2, "0")}`;
  if (m = /^(\d{2})(\d{4})$/.exec(s))
    return `${m[2]}-${m[1]}`;
  return s;
}
function readMonth(text) {
  const month = monthForServer(text);
  return /^\d{4}-(0[1-9]|1[0-2])$/.test(month) ? month : "";
}
function formatMonth(month) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month ?? ""));
  return m ? `${m[2]}/${m[1]}` : String(month ?? "");
}
var MONTH_NAMES = [
  "janeiro",
  "fevereiro",
  "março",
  "abril",
  "maio",
  "junho",
  "julho",
  "agosto",
  "setembro",
  "outubro",
  "novembro",
  "dezembro"
];
function monthName(month) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month ?? ""));
  return m ? `${MONTH_NAMES[Number(m[2]) - 1]} de ${m[1]}` : String(month ?? "");
}
function shiftMonth(month, offset) {
  const [y, m] = month.split("-").map(Number);
  const q = y * 12 + (m - 1) + offset;
  const year = Math.floor(q / 12);
  return `${String(year).padStart(4, "0")}-${String(q - year * 12 + 1).padStart(2, "0")}`;
}
function daysInMonth(month) {
  const [y, m] = month.split("-").map(Number);
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}
function lastDayOfMonth(month) {
  return `${month}-${String(daysInMonth(month)).padStart(2, "0")}`;
}
var WEEKDAY_NAMES = [
  "domingo",
  "segunda-feira",
  "terça-feira",
  "quarta-feira",
  "quinta-feira",
  "sexta-feira",
  "sábado"
];
function weekdayOf(iso) {
  return new Date(`${iso.slice(0, 10)}T12:00:00Z`).getUTCDay();
}
function weekdayName(iso) {
  return WEEKDAY_NAMES[weekdayOf(iso)];
}
function currentMonth(now = new Date()) {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
}
var UNITS = [
  "zero",
  "um",
  "dois",
  "três",
  "quatro",
  "cinco",
  "seis",
  "sete",
  "oito",
  "nove",
  "dez",
  "onze",
  "doze",
  "treze",
  "catorze",
  "quinze",
  "dezesseis",
  "dezessete",
  "dezoito",
  "dezenove"
];
var TENS = [
  "",
  "",
  "vinte",
  "trinta",
  "quarenta",
  "cinquenta",
  "sessenta",
  "setenta",
  "oitenta",
  "noventa"
];
var HUNDREDS = [
  "",
  "cento",
  "duzentos",
  "trezentos",
  "quatrocentos",
  "quinhentos",
  "seiscentos",
  "setecentos",
  "oitocentos",
  "novecentos"
];
var SCALES = [
  ["", ""],
  ["mil", "mil"],
  ["milhão", "milhões"],
  ["bilhão", "bilhões"],
  ["trilhão", "trilhões"],
  ["quatrilhão", "quatrilhões"],
  ["quintilhão", "quintilhões"],
  ["sextilhão", "sextilhões"],
  ["septilhão", "septilhões"]
];
function belowThousand(n) {
  if (n === 100)
    return "cem";
  const parts = [];
  if (n >= 100)
    parts.push(HUNDREDS[Math.floor(n / 100)]);
  const rest = n % 100;
  if (rest >= 20) {
    parts.push(TENS[Math.floor(rest / 10)]);
    if (rest % 10)
      parts.push(UNITS[rest % 10]);
  } else if (rest > 0) {
    parts.push(UNITS[rest]);
  }
  return parts.join(" e ");
}
function numberInWords(n) {
  if (n === 0n)
    return "zero";
  const groups = [];
  for (let rest = n; rest > 0n; rest /= 1000n)
    groups.push(Number(rest % 1000n));
  const words = [];
  let last = -1;
  for (let i = groups.length - 1; i >= 0; i--)
    if (groups[i])
      last = i;
  for (let i = groups.length - 1; i >= 0; i--) {
    const g = groups[i];
    if (!g)
      continue;
    let text = i === 1 && g === 1 ? "mil" : belowThousand(g);
    if (i > 1)
      text += ` ${g === 1 ? SCALES[i][0] : SCALES[i][1]}`;
    else if (i === 1 && g !== 1)
      text += " mil";
    if (words.length && i === last && (g < 100 || g % 100 === 0))
      words.push("e");
    words.push(text);
  }
  return words.join(" ");
}
function moneyInWords(cents) {
  const n = Number.isFinite(Number(cents)) ? BigInt(Math.trunc(Number(cents))) : 0n;
  const abs = n < 0n ? -n : n;
  const reais = abs / 100n;
  const centavos = abs % 100n;
  const parts = [];
  if (reais > 0n || centavos === 0n) {
    const exactMillions = reais >= 1000000n && reais % 1000000n === 0n;
    parts.push(`${numberInWords(reais)}${exactMillions ? " de" : ""} ${reais === 1n ? "real" : "reais"}`);
  }
  if (centavos > 0n)
    parts.push(`${numberInWords(centavos)} ${centavos === 1n ? "centavo" : "centavos"}`);
  return `${n < 0n ? "menos " : ""}${parts.join(" e ")}`;
}
function textInput(className, inputMode, value, attributes) {
  const input = document.createElement("input");
  input.type = "text";
  input.inputMode = inputMode;
  input.autocomplete = "off";
  input.className = className;
  input.value = value;
  Object.assign(input, attributes);
  return input;
}
function moneyInput(cents, attributes = {}) {
  const empty = cents === null || cents === void 0 || cents === "";
  const input = textInput("valor", "decimal", empty ? "" : formatMoney(cents), attributes);
  const judge = () => {
    const refusal = moneyRefusal(input.value);
    input.setCustomValidity(refusal);
    if (refusal)
      input.setAttribute("aria-invalid", "true");
    else
      input.removeAttribute("aria-invalid");
  };
  input.addEventListener("input", judge);
  input.addEventListener("blur", () => {
    const parsed = parseMoney(input.value);
    if (parsed !== null)
      input.value = formatMoney(parsed);
    judge();
  });
  return input;
}
function dateInput(iso, attributes = {}) {
  const input = textInput("data", "numeric", formatDate(iso), { placeholder: "dd/mm/aaaa", ...attributes });
  input.addEventListener("blur", () => {
    const digits = /^(\d{2})(\d{2})(\d{4})$/.exec(input.value.trim());
    if (digits)
      input.value = `${digits[1]}/${digits[2]}/${digits[3]}`;
  });
  return input;
}
function monthInput(month, attributes = {}) {
  const input = textInput("mes", "numeric", formatMonth(month), { placeholder: "MM/AAAA", ...attributes });
  const tidy = () => {
    const read = readMonth(input.value);
    if (read)
      input.value = formatMonth(read);
  };
  input.addEventListener("change", tidy);
  input.addEventListener("blur", tidy);
  let clicked = false;
  input.addEventListener("pointerdown", () => {
    clicked = document.activeElement !== input;
  });
  input.addEventListener("focus", () => input.select());
  input.addEventListener("mouseup", (event) => {
    if (clicked)
      event.preventDefault();
    clicked = false;
  });
  return input;
}
function showStored(input, text) {
  if (input.dataset.guardado === void 0 || input.value === input.dataset.guardado)
    input.value = text;
  input.dataset.guardado = text;
}
function forgetTyped(inputs) {
  for (const input of inputs)
    delete input.dataset.guardado;
}
export {
  MONEY_LIMIT,
  MONEY_REFUSAL,
  addDays,
  byName,
  compareNames,
  currentMonth,
  dateForServer,
  dateInput,
  daysBetween,
  daysInMonth,
  forgetTyped,
  formatDate,
  formatMoney,
  formatMoneyBRL,
  formatMonth,
  formatPercent,
  formatSignedMoney,
  formatTimestamp,
  lastDayOfMonth,
  moneyForServer,
  moneyInWords,
  moneyInput,
  moneyRefusal,
  monthForServer,
  monthInput,
  monthName,
  parseMoney,
  plural,
  readDate,
  readMonth,
  searchKey,
  shiftMonth,
  showStored,
  weekdayName,
  weekdayOf
};
