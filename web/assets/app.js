// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../app/rotas.js
import { formatMonth } from "./inputs.js";
var position = 0;
var drawnHash = "";
var agreedRoute = null;
var returning = false;
function stepPlace() {
  history.pushState({ ...placeOf(++position), kavuMes: ctx.month }, "", location.href);
}
function agreeTo(hash) {
  agreedRoute = hash;
}
function takePlace() {
  position = Number.isInteger(history.state?.kavuPos) ? history.state.kavuPos : 0;
}
function placeOf(index) {
  return { ...history.state ?? {}, kavuPos: index };
}
function stampPlace() {
  history.replaceState({ ...placeOf(position), kavuMes: ctx.month }, "", location.href);
}
async function routeChanged() {
  const entry = history.state ?? {};
  const index = Number.isInteger(entry.kavuPos) ? entry.kavuPos : null;
  const month = /^\d{4}-\d{2}$/.test(entry.kavuMes ?? "") ? entry.kavuMes : ctx.month;
  if (returning) {
    returning = index !== null && index !== position;
    return;
  }
  if (location.hash === drawnHash && month === ctx.month) {
    if (index === null)
      stampPlace();
    return;
  }
  const agreed = agreedRoute === location.hash;
  agreedRoute = null;
  if (!agreed && !await mayLeave()) {
    returning = true;
    if (index !== null && index !== position)
      history.go(position - index);
    else
      history.back();
    return;
  }
  position = index ?? position + 1;
  if (index === null)
    stampPlace();
  if (month !== ctx.month) {
    try {
      await ctx.setMonth(month, { step: false });
    } catch (error) {
      pageFailed(error, "voltar ao mês");
    }
    return;
  }
  drawScreen();
}
var declared = /* @__PURE__ */ new Set();
function declareUnsaved(list, signal) {
  const entry = { list };
  declared.add(entry);
  const remove = () => declared.delete(entry);
  signal?.addEventListener("abort", remove, { once: true });
  return remove;
}
function unsavedWork() {
  return [...declared].flatMap((entry) => entry.list() ?? []).concat(typedForms());
}
var typedFields = /* @__PURE__ */ new Map();
var focusValues = /* @__PURE__ */ new WeakMap();
function tracked(node) {
  if (!(node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement))
    return false;
  if (["search", "checkbox", "radio", "file", "hidden", "password"].includes(node.type))
    return false;
  return Boolean(node.closest("#tela form")) && !node.closest('.barra-busca, [role="search"]');
}
function watchForms() {
  const screen = document.getElementById("tela");
  screen.addEventListener("focusin", (event) => {
    if (tracked(event.target) && !typedFields.has(event.target))
      focusValues.set(event.target, event.target.value);
  });
  screen.addEventListener("input", (event) => {
    const node = event.target;
    if (tracked(node) && !typedFields.has(node))
      typedFields.set(node, focusValues.get(node) ?? "");
  });
}
function typedForms() {
  const items = [];
  const title = document.getElementById("tela-titulo")?.textContent ?? "";
  for (const [node, before] of typedFields) {
    if (!node.isConnected) {
      typedFields.delete(node);
      continue;
    }
    const stored = node.dataset.guardado ?? before;
    if (node.value.trim() === stored.trim())
      continue;
    const label = node.labels?.[0]?.textContent.trim() || node.getAttribute("aria-label") || "campo";
    const value = node instanceof HTMLSelectElement ? node.selectedOptions[0]?.textContent ?? "" : node.value.trim();
    items.push({ text: `${title} · ${label}: ${value || "(apagado)"}` });
  }
  return items;
}
function formSaved(form) {
  if (!form)
    return;
  for (const node of [...typedFields.keys()]) {
    if (form.contains(node))
      typedFields.delete(node);
  }
}
var agreedTo = "";
async function mayLeave({ onlyLost = false } = {}) {
  const items = unsavedWork();
  if (!items.length || onlyLost && items.every((item) => item.kept))
    return true;
  const key = items.map((item) => item.text).join("\n");
  if (key === agreedTo)
    return true;
  const lost = items.filter((item) => !item.kept);
  const kept = items.filter((item) => item.kept);
  const list = (group) => el("ul", { class: "nao-salvos" }, group.map((item) => el("li", {}, item.text)));
  const yes = await confirmDialog("Há valores não salvos", [
    lost.length ? "Ao sair, estes valores não salvos se perdem:" : null,
    lost.length ? list(lost) : null,
    kept.length ? "Estes valores não foram gravados; continuam marcados nesta aba até serem corrigidos ou descartados (fechar a aba os perde):" : null,
    kept.length ? list(kept) : null
  ], "Sair assim mesmo");
  if (yes)
    agreedTo = key;
  return yes;
}
window.addEventListener("beforeunload", (event) => {
  if (!unsavedWork().length)
    return;
  event.preventDefault();
  event.returnValue = "";
});
var stopped = false;
function programStopped() {
  stopped = true;
  setTimeout(tellStopped, 0);
}
function tellStopped() {
  if (!stopped)
    return;
  const items = unsavedWork();
  showFailure(items.length ? `${STOPPED}; estes valores não foram gravados: ${items.map((item) => item.text).join("; ")}.` : `${STOPPED}.`);
}
function programAnswered() {
  if (!stopped)
    return;
  stopped = false;
  const banner = document.getElementById("falha");
  if (banner.querySelector("span").textContent.startsWith(STOPPED))
    banner.hidden = true;
}
var SCREENS = [
  { id: "mes", title: "Mês", file: "./modules.js", draw: "drawMonth" },
  { id: "recibos", title: "Recibos", file: "./modules.js", draw: "drawReceipts" },
  { id: "funcionarios", title: "Funcionários", file: "./corvel.js", draw: "drawEmployees" },
  { id: "freelancers", title: "Freelancers", file: "./corvel.js", draw: "drawFreelancers" },
  { id: "vales", title: "Vales", file: "./vales.js", draw: "drawPlans" },
  { id: "ferias", title: "Férias", file: "./ferias.js", draw: "drawVacations" },
  { id: "rescisoes", title: "Rescisões", file: "./rescisao.js", draw: "drawTerminations" },
  { id: "importar", title: "Importar", file: "./compras.js", draw: "drawImports" },
  { id: "relatorio", title: "Relatório", file: "./gestao.js", draw: "drawReport" },
  { id: "gestao", title: "Gestão", file: "./gestao.js", draw: "drawManagement" },
  { id: "auditoria", title: "Auditoria", file: "./gestao.js", draw: "drawAudits" },
  { id: "configuracoes", title: "Configurações", file: "./extras.js", draw: "drawSettings" },
  { id: "backups", title: "Backups", file: "./extras.js", draw: "drawBackups" },
  { id: "acesso", title: "Acesso", file: "./extras.js", draw: "drawAccess" },
  { id: "erros", title: "Erros", file: "./extras.js", draw: "drawErrors" }
];
var screenListeners = [];
var screenLeft = new AbortController();
var drawing = 0;
function currentRoute() {
  const [id, query] = location.hash.replace(/^#/, "").split("?");
  const screen = SCREENS.find((s) => s.id === id) ?? SCREENS[0];
  return { screen, params: new URLSearchParams(query ?? "") };
}
function keepPlace(values) {
  const { screen, params } = currentRoute();
  for (const [key, value] of Object.entries(values)) {
    if (value === void 0 || value === null || value === "")
      params.delete(key);
    else
      params.set(key, String(value));
  }
  const query = params.toString();
  history.replaceState(history.state, "", `#${screen.id}${query ? `?${query}` : ""}`);
  drawnHash = location.hash;
}
async function drawScreen() {
  const ticket = ++drawing;
  const { screen, params } = currentRoute();
  screenLeft.abort();
  screenLeft = new AbortController();
  for (const listener of screenListeners)
    listeners.delete(listener);
  screenListeners = [monthBarListener];
  listeners.add(monthBarListener);
  for (const link of document.querySelectorAll("#menu a")) {
    if (link.dataset.tela === screen.id)
      link.setAttribute("aria-current", "page");
    else
      link.removeAttribute("aria-current");
  }
  drawnHash = location.hash;
  const main = document.getElementById("tela");
  const module = await import(screen.file);
  if (ticket !== drawing)
    return;
  const container = el(
    "section",
    { class: `tela tela-${screen.id}`, "aria-labelledby": "tela-titulo" },
    el("h1", { id: "tela-titulo", tabIndex: -1 }, screen.title)
  );
  main.replaceChildren(container);
  document.title = `${screen.title} · ${formatMonth(ctx.month)} · KAVU`;
  ctx.state().then(updateMonthBar, () => {
  });
  await module[screen.draw](container, ctx, params);
}
function buildMenu() {
  const menu = document.getElementById("menu");
  clear(menu).append(el("ul", {}, SCREENS.map((s) => el(
    "li",
    {},
    el("a", { href: `#${s.id}`, dataset: { tela: s.id } }, s.title)
  ))));
  menu.addEventListener("click", (event) => {
    const link = event.target.closest("a[data-tela]");
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey)
      return;
    event.preventDefault();
    if (location.hash !== `#${link.dataset.tela}`)
      ctx.go(link.dataset.tela);
  });
  document.querySelector(".pular").addEventListener("click", (event) => {
    event.preventDefault();
    document.getElementById("tela").focus();
  });
}

// ../app/estado.js
import { currentMonth } from "./inputs.js";
var listeners = /* @__PURE__ */ new Set();
var states = /* @__PURE__ */ new Map();
var clock = 0;
var askedAt = /* @__PURE__ */ new WeakMap();
function stateOf(month) {
  let promise = states.get(month);
  if (!promise) {
    const asked = ++clock;
    promise = api.get("state", { month }).then((state) => {
      askedAt.set(state, asked);
      return state;
    });
    states.set(month, promise);
    promise.catch(() => {
      if (states.get(month) === promise)
        states.delete(month);
    });
  }
  return promise;
}
var MONTH_HINT = "kavu:mes";
function monthHint() {
  try {
    const month = sessionStorage.getItem(MONTH_HINT) ?? "";
    return /^\d{4}-\d{2}$/.test(month) ? month : "";
  } catch {
    return "";
  }
}
function keepMonthHint(month) {
  try {
    sessionStorage.setItem(MONTH_HINT, month);
  } catch {
  }
}
var rules = { statuses: {}, internalRubrics: /* @__PURE__ */ new Set(), reopenDays: 0 };
var labelOfStatus = (status) => Object.hasOwn(rules.statuses, status) ? rules.statuses[status] : status;
var isInternalRubric = (id) => rules.internalRubrics.has(id);
var reopenDays = () => rules.reopenDays;
var start = null;
function startRead() {
  if (!start) {
    const promise = api.get("inicio").then((reply) => {
      rules.statuses = reply.situacoes ?? {};
      rules.internalRubrics = new Set(reply.rubricas_internas ?? []);
      rules.reopenDays = Number.isInteger(reply.prazo_reabertura_dias) ? reply.prazo_reabertura_dias : 0;
      return reply;
    });
    start = promise;
    promise.catch(() => {
      if (start === promise)
        start = null;
    });
  }
  return start;
}
var ctx = {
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
    if (state.closed !== true)
      return state;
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
    states = /* @__PURE__ */ new Map();
    start = null;
    const state = await ctx.state();
    if (state.month !== ctx.month)
      return ctx.state();
    for (const listener of [...listeners])
      listener(state);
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
    if (step && !await mayLeave())
      return null;
    const reply = await api.post("month", { month });
    const changed = reply.month !== ctx.month;
    ctx.month = reply.month;
    keepMonthHint(ctx.month);
    states = /* @__PURE__ */ new Map();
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
    const hash = `#${screenId}${params ? `?${new URLSearchParams(params)}` : ""}`;
    if (!await mayLeave({ onlyLost }))
      return false;
    if (location.hash === hash) {
      drawScreen();
    } else {
      agreeTo(hash);
      location.hash = hash;
    }
    return true;
  }
};

// ../app/barra.js
import { formatMonth as formatMonth2, formatTimestamp, monthForServer, monthInput, readMonth, shiftMonth } from "./inputs.js";
var bar = {};
function buildMonthBar() {
  bar.input = monthInput(ctx.month, { id: "mes-trabalho", title: "Competência de trabalho (MM/AAAA)" });
  bar.previous = el("button", { type: "button", class: "icone", title: "Mês anterior", "aria-label": "Mês anterior" }, "‹");
  bar.next = el("button", { type: "button", class: "icone", title: "Mês seguinte", "aria-label": "Mês seguinte" }, "›");
  bar.status = el("span", { class: "situacao", id: "situacao-mes" });
  bar.prepare = el("button", { type: "button" }, "Preparar mês");
  bar.close = el("button", { type: "button", class: "primario" }, "Fechar mês");
  bar.reopen = el("button", { type: "button", hidden: true }, "Reabrir mês");
  bar.line = messageLine();
  const form = el(
    "form",
    { class: "barra-mes", "aria-label": "Competência" },
    el("label", { htmlFor: "mes-trabalho" }, "Competência"),
    bar.previous,
    bar.input,
    bar.next,
    bar.status,
    bar.prepare,
    bar.close,
    bar.reopen,
    bar.line
  );
  document.getElementById("barra-mes").replaceChildren(form);
  bar.shown = ctx.month;
  let wanted = null;
  let choosing = false;
  const choose = async (month, typed = false) => {
    bar.shown = month;
    if (!typed)
      bar.input.value = formatMonth2(month);
    wanted = month;
    if (choosing)
      return;
    choosing = true;
    try {
      while (wanted !== null) {
        const next = wanted;
        wanted = null;
        const reply = await act(null, bar.line, () => ctx.setMonth(next));
        if (!reply && wanted === null)
          bar.shown = ctx.month;
        if (reply === null && wanted === null)
          bar.input.value = formatMonth2(ctx.month);
      }
    } finally {
      choosing = false;
    }
  };
  bar.pending = () => choosing;
  form.addEventListener("submit", (event) => event.preventDefault());
  bar.input.addEventListener("change", () => choose(monthForServer(bar.input.value), true));
  bar.previous.addEventListener("click", () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, -1)));
  bar.next.addEventListener("click", () => choose(shiftMonth(readMonth(bar.shown) || ctx.month, 1)));
  bar.prepare.addEventListener("click", () => actAndReload(
    bar.prepare,
    bar.line,
    () => api.post("prepare-month", { month: ctx.month }),
    (reply) => reply.changed ? "Mês preparado: itens programados atualizados." : "Mês já estava preparado."
  ));
  bar.close.addEventListener("click", async () => {
    const month = ctx.month;
    const [notSaved, checklist] = await Promise.all([unsavedOf(month), openChecks(month)]);
    const open = notSaved.length > 0 || checklist.items.length > 0 || Boolean(checklist.unread);
    const sure = await confirmDialog(`Fechar ${formatMonth2(month)}?`, [
      "Fechar guarda um retrato imutável dos valores e cadastros do mês; nada do mês poderá ser alterado até reabri-lo.",
      "Saldos negativos de cada pessoa passam para o mês seguinte como débito.",
      `A reabertura só é possível até ${reopenDays()} dias depois do fechamento. Uma cópia de segurança é feita antes.`,
      ...closingNotSaved(notSaved),
      ...closingChecks(checklist),
      open ? el("p", { class: "aviso-caixa" }, "Há itens em aberto acima. Fechar assim mesmo?") : null
    ], open ? "Fechar assim mesmo" : "Fechar mês");
    if (!sure)
      return;
    const closed = await actAndReload(bar.close, bar.line, () => api.post("month/close", { month }), "Mês fechado.");
    if (closed)
      (bar.reopen.hidden ? bar.input : bar.reopen).focus();
  });
  bar.reopen.addEventListener("click", async () => {
    const sure = await confirmDialog(`Reabrir ${formatMonth2(ctx.month)}?`, [
      "O retrato do fechamento é apagado e os valores do mês voltam a ser editáveis.",
      "Os saldos negativos levados ao mês seguinte saem dele. Uma cópia de segurança é feita antes."
    ], "Reabrir mês");
    if (!sure)
      return;
    const reopened = await actAndReload(bar.reopen, bar.line, () => api.post("month/reopen", { month: ctx.month }), "Mês reaberto.");
    if (reopened)
      bar.close.focus();
  });
}
async function unsavedOf(month) {
  return unsavedWork().filter((item) => item.month === month && item.go);
}
async function openChecks(month) {
  try {
    const [panel, gestao] = await Promise.all([api.get("gestao/painel", { month }), import("./gestao.js")]);
    const items = (panel.pendencias?.itens ?? []).filter((item) => item.quantidade > 0 && item.gravidade !== "info");
    return { items, buttons: (item) => gestao.checklistButtons(ctx, item) };
  } catch (error) {
    if (!(error instanceof ApiError))
      throw error;
    return { items: [], unread: error.message };
  }
}
function closingNotSaved(items) {
  if (!items.length)
    return [];
  return [
    el("h3", {}, "Valores digitados nesta aba e não gravados neste mês"),
    el("p", { class: "dica" }, "Só esta aba é vista aqui: o que outras janelas ou abas tenham deixado sem gravar não aparece."),
    el("ul", { class: "fechar-nao-salvos" }, items.map((item) => el(
      "li",
      {},
      item.text,
      " ",
      el("button", { type: "button", class: "link sai", onclick: () => item.go() }, "Ir à célula")
    )))
  ];
}
function closingChecks({ items, unread, buttons }) {
  if (unread)
    return [el("p", { class: "mensagem erro" }, `A lista de pendências não pôde ser lida: ${unread}`)];
  if (!items.length)
    return [el("p", {}, "Pendências antes de fechar: nenhuma em aberto.")];
  return [
    el("h3", {}, "Pendências antes de fechar"),
    el("ul", { class: "fechar-pendencias" }, items.map((item) => el(
      "li",
      { dataset: { item: item.id } },
      `${item.label}: ${item.quantidade}. `,
      item.dica ?? "",
      " ",
      buttons(item).map((button) => {
        button.classList.add("sai");
        return button;
      })
    )))
  ];
}
function canReopen(closedAt) {
  const closed = Date.parse(closedAt ?? "");
  return Number.isFinite(closed) && Date.now() <= closed + reopenDays() * 24 * 3600 * 1e3;
}
function updateMonthBar(state) {
  if (!bar.input || state.month !== ctx.month)
    return;
  if (!bar.pending()) {
    bar.shown = state.month;
    if (document.activeElement !== bar.input)
      bar.input.value = formatMonth2(state.month);
  }
  const closed = state.closed === true;
  bar.status.textContent = closed ? `Fechado em ${formatTimestamp(state.closed_at)}` : "Aberto";
  bar.status.className = `situacao ${closed ? "fechado" : "aberto"}`;
  bar.prepare.hidden = closed;
  bar.close.hidden = closed;
  bar.reopen.hidden = !(closed && canReopen(state.closed_at));
  const company = state.settings?.company ?? "";
  document.getElementById("empresa").textContent = company;
}
var monthBarListener = (state) => updateMonthBar(state);
var unlockWaiters = [];
function showLock(message) {
  const lock = document.getElementById("bloqueio");
  const wasHidden = lock.hidden;
  lock.hidden = false;
  document.getElementById("pagina").inert = true;
  say(document.getElementById("bloqueio-mensagem"), message && wasHidden ? message : "", "erro");
  if (wasHidden)
    document.getElementById("bloqueio-senha").focus();
}
function hideLock() {
  document.getElementById("bloqueio").hidden = true;
  document.getElementById("pagina").inert = false;
  for (const resolve of unlockWaiters)
    resolve();
  unlockWaiters = [];
}
function unlocked() {
  if (document.getElementById("bloqueio").hidden)
    return Promise.resolve();
  return new Promise((resolve) => unlockWaiters.push(resolve));
}
function buildLock() {
  const password = el("input", { type: "password", id: "bloqueio-senha", autocomplete: "current-password" });
  const code = el("input", { type: "text", id: "bloqueio-codigo", autocomplete: "off", placeholder: "XXXX-XXXX-XXXX-XXXX" });
  const line = el("p", { class: "mensagem", id: "bloqueio-mensagem", role: "alert" });
  const enter = el("button", { type: "submit", class: "primario" }, "Entrar");
  const recover = el("button", { type: "submit", class: "primario" }, "Entrar com o código");
  const toggle = el("button", { type: "button", class: "link" }, "Esqueci a senha: usar o código de recuperação");
  const passwordForm = el("form", { class: "bloqueio-form" }, field("Senha de acesso", password), enter);
  const codeForm = el(
    "form",
    { class: "bloqueio-form", hidden: true },
    field("Código de recuperação", code, "Entrar com o código remove a senha; defina outra depois em Acesso."),
    recover
  );
  const unlockWith = (form, button, input, route, key, refused) => form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!await act(button, line, () => api.post(route, { [key]: input.value }))) {
      refused?.();
      return;
    }
    input.value = "";
    hideLock();
  });
  unlockWith(passwordForm, enter, password, "acesso/entrar", "senha", () => password.select());
  unlockWith(codeForm, recover, code, "acesso/recuperar", "codigo");
  toggle.addEventListener("click", () => {
    const useCode = codeForm.hidden;
    codeForm.hidden = !useCode;
    passwordForm.hidden = useCode;
    toggle.textContent = useCode ? "Voltar para a senha" : "Esqueci a senha: usar o código de recuperação";
    say(line, "");
    (useCode ? code : password).focus();
  });
  document.getElementById("bloqueio").replaceChildren(el(
    "div",
    { class: "bloqueio-caixa", role: "dialog", "aria-modal": "true", "aria-labelledby": "bloqueio-titulo" },
    el("h1", { id: "bloqueio-titulo" }, "Sistema bloqueado"),
    el("p", {}, "Digite a senha de acesso para continuar."),
    passwordForm,
    codeForm,
    toggle,
    line
  ));
}
var reported = /* @__PURE__ */ new Map();
async function pageFailed(error, where) {
  if (error instanceof ApiError) {
    showFailure(error.message);
    return;
  }
  const message = String(error?.message ?? error ?? "Erro desconhecido");
  const key = `${message}|${where}`;
  if (reported.has(key)) {
    showFailure(reported.get(key));
    return;
  }
  const failed = "Algo deu errado nesta página; recarregue a página para continuar.";
  showFailure(failed);
  reported.set(key, failed);
  let told;
  try {
    await api.post("erros/tela", {
      tipo: String(error?.name ?? "Erro"),
      mensagem: message,
      onde: `${location.hash || "#mes"} ${where}`.trim(),
      pilha: String(error?.stack ?? "")
    });
    told = "Algo deu errado nesta página. O erro foi guardado no registro de erros (tela Erros); recarregue a página para continuar.";
    reported.set(key, told);
  } catch (failure) {
    reported.delete(key);
    if (failure instanceof ApiError && failure.status === 0) {
      tellStopped();
      return;
    }
    told = "Algo deu errado nesta página, e o erro não pôde ser guardado no registro de erros. Recarregue a página para continuar.";
  }
  showFailure(told);
}
function showFailure(text) {
  const banner = document.getElementById("falha");
  banner.hidden = false;
  banner.querySelector("span").textContent = text;
}
function watchErrors() {
  window.addEventListener("error", (event) => {
    pageFailed(event.error ?? event.message, event.filename ? `${event.filename.replace(location.origin, "")}:${event.lineno}` : "");
  });
  window.addEventListener("unhandledrejection", (event) => pageFailed(event.reason, ""));
  const banner = document.getElementById("falha");
  banner.querySelector("button").addEventListener("click", () => {
    banner.hidden = true;
  });
}

// ../app/api.js
var ApiError = class extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.body = body;
  }
};
var STOPPED = "O programa foi encerrado ou reiniciado. Abra-o de novo pelo atalho";
var NOT_ANSWERING = `${STOPPED}.`;
var localKey = "";
var storagePath = "";
async function renewLocalKey() {
  try {
    const boot = await (await fetch("/api/bootstrap", { cache: "no-store" })).json();
    if (typeof boot?.storage_path === "string")
      storagePath = boot.storage_path;
    if (typeof boot?.token !== "string" || boot.token === localKey)
      return false;
    localKey = boot.token;
    return true;
  } catch {
    return false;
  }
}
var PASSWORD_ROUTES = /* @__PURE__ */ new Set(["acesso/entrar", "acesso/recuperar", "acesso/definir", "acesso/remover"]);
function address(path, query) {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query ?? {})) {
    if (value !== void 0 && value !== null && value !== "")
      params.set(key, value);
  }
  const text = params.toString();
  return `/api/${path}${text ? `?${text}` : ""}`;
}
async function request(method, path, options = {}, renewed = false) {
  const { query, json, bytes, type } = options;
  const url = address(path, query);
  const headers = {};
  let body;
  if (method !== "GET")
    headers["X-Local-Key"] = localKey;
  if (json !== void 0) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(json);
  } else if (bytes !== void 0) {
    headers["Content-Type"] = type || "application/octet-stream";
    body = bytes;
  }
  const form = method === "GET" ? null : document.activeElement?.closest?.("form");
  let response;
  try {
    response = await fetch(url, { method, headers, body, credentials: "same-origin", cache: "no-store" });
  } catch {
    programStopped();
    throw new ApiError(0, NOT_ANSWERING);
  }
  programAnswered();
  if (response.status === 403 && method !== "GET" && !renewed && await renewLocalKey()) {
    return request(method, path, options, true);
  }
  if (!response.ok) {
    let message = `Erro ${response.status}.`;
    let reply = null;
    try {
      reply = await response.json();
      if (reply && typeof reply.error === "string")
        message = reply.error;
    } catch {
    }
    if (response.status === 500)
      message += " Tente de novo em instantes; se continuar, veja a tela Erros.";
    if (response.status === 401 && !PASSWORD_ROUTES.has(path))
      showLock(message);
    throw new ApiError(response.status, message, reply);
  }
  formSaved(form);
  return response;
}
var api = {
  async get(path, query) {
    return (await request("GET", path, { query })).json();
  },
  async post(path, json = {}) {
    return (await request("POST", path, { json })).json();
  },
  // A POST without a body (backup now, lock, send errors).
  async postEmpty(path) {
    return (await request("POST", path)).json();
  },
  async put(path, json) {
    return (await request("PUT", path, { json })).json();
  },
  async del(path) {
    return (await request("DELETE", path)).json();
  },
  // A file sent as it is, with the query the route reads (the month of a preview, say).
  async upload(path, file, query) {
    return (await request("POST", path, { bytes: file, query, type: file.type })).json();
  },
  // What the browser itself fetches: an image, or a file a link downloads.
  address
};

// ../app/dom.js
import { byName, daysInMonth, formatMoney, formatMonth as formatMonth3, weekdayOf } from "./inputs.js";
function el(tag2, props = {}, ...children) {
  const node = document.createElement(tag2);
  for (const [key, value] of Object.entries(props ?? {})) {
    if (value === void 0 || value === null || value === false)
      continue;
    if (key === "class")
      node.className = value;
    else if (key === "text")
      node.textContent = value;
    else if (key === "dataset")
      Object.assign(node.dataset, value);
    else if (key.startsWith("on") && typeof value === "function")
      node.addEventListener(key.slice(2), value);
    else if (key in node && !key.includes("-"))
      node[key] = value;
    else
      node.setAttribute(key, value === true ? "" : value);
  }
  append(node, children);
  if (tag2 === "td" || tag2 === "th")
    markLong(node);
  return node;
}
var LONG_WORD = 25;
function markLong(cell) {
  cell.classList.toggle("longo", hasLongWord(cell.textContent));
  return cell;
}
function hasLongWord(text) {
  let run = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const space = code === 32 || code >= 9 && code <= 13 || code === 160 || code === 5760 || code >= 8192 && code <= 8202 || code === 8232 || code === 8233 || code === 8239 || code === 8287 || code === 12288 || code === 65279;
    run = space ? 0 : run + 1;
    if (run >= LONG_WORD)
      return true;
  }
  return false;
}
function append(node, children) {
  for (const child of children.flat()) {
    if (child === void 0 || child === null || child === false)
      continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}
function clear(node) {
  node.replaceChildren();
  return node;
}
var fieldCount = 0;
function field(label, control, hint) {
  if (!control.id)
    control.id = `campo-${++fieldCount}`;
  const hintNode = hint ? el("small", { class: "dica", id: `${control.id}-dica` }, hint) : null;
  if (hintNode)
    control.setAttribute("aria-describedby", hintNode.id);
  return el("div", { class: "campo" }, el("label", { htmlFor: control.id }, label), control, hintNode);
}
function messageLine() {
  return el("p", { class: "mensagem", role: "status", "aria-live": "polite" });
}
function say(line, text, kind = "ok") {
  if (!line)
    return;
  line.textContent = text ?? "";
  line.className = `mensagem ${text ? kind : ""}`;
  line.setAttribute("role", kind === "erro" ? "alert" : "status");
}
function working(line, label) {
  if (!line)
    return () => {
    };
  const started = performance.now();
  const seconds = el("span", { class: "segundos", "aria-hidden": "true" });
  const node = el(
    "span",
    { class: label ? "trabalhando" : "trabalhando demorado" },
    el("span", { class: "girando", "aria-hidden": "true" }),
    label ?? "Trabalhando…",
    seconds
  );
  say(line, "");
  line.append(node);
  const timer = setInterval(() => {
    seconds.textContent = ` ${Math.floor((performance.now() - started) / 1e3)} s`;
  }, 1e3);
  return () => {
    clearInterval(timer);
    node.remove();
  };
}
async function act(button, line, work, success, label) {
  if (button)
    button.disabled = true;
  const done = working(line, label);
  try {
    const result = await work();
    if (success)
      say(line, typeof success === "function" ? success(result) : success, "ok");
    return result;
  } catch (error) {
    if (!(error instanceof ApiError))
      throw error;
    say(line, error.message, "erro");
    forgetOnChange(line);
    return void 0;
  } finally {
    done();
    if (button)
      button.disabled = false;
  }
}
function forgetOnChange(line) {
  const told = line?.textContent;
  const form = line?.closest("form");
  if (!form)
    return;
  const forget = () => {
    if (line.textContent === told)
      say(line, "");
  };
  form.addEventListener("input", forget, { once: true });
  form.addEventListener("change", forget, { once: true });
}
function actAndReload(button, line, work, success, label) {
  return act(button, line, async () => {
    const reply = await work();
    await ctx.reload();
    return reply;
  }, success, label);
}
function table(columns, rows, { caption, footer, empty = "Nada a mostrar." } = {}) {
  const head = el("thead", {}, el("tr", {}, columns.map((c) => el("th", { scope: "col", class: c.class }, c.label))));
  const body = el("tbody", {}, rows.length ? rows.map((row) => el("tr", {}, columns.map((c) => el("td", { class: c.class }, c.value(row))))) : el("tr", {}, el("td", { colSpan: columns.length, class: "vazio" }, empty)));
  const foot = footer ? el("tfoot", {}, el("tr", {}, footer.map((cell, i) => el("td", { class: columns[i]?.class }, cell)))) : null;
  return el("table", { class: "lista" }, caption ? el("caption", {}, caption) : null, head, body, foot);
}
function facts(pairs) {
  return el("dl", { class: "pares" }, pairs.filter(([, value]) => value !== null).map(([term, value]) => el("div", {}, el("dt", {}, term), el("dd", {}, value))));
}
function sumOf(rows, pick) {
  return rows.reduce((total, row) => total + (Number(pick(row)) || 0), 0);
}
function tag(text, kind) {
  const node = document.createElement("span");
  node.className = kind ? `etiqueta ${kind}` : "etiqueta";
  node.textContent = text;
  return node;
}
function tagOf(words, key) {
  const [text, kind] = words[key] ?? [key, ""];
  return tag(text, kind);
}
function amount(cents) {
  const value = Number(cents ?? 0);
  if (value >= 0)
    return formatMoney(value);
  const node = document.createElement("span");
  node.className = "negativo";
  node.textContent = formatMoney(value);
  return node;
}
function keyedNodes(container, make) {
  let kept = /* @__PURE__ */ new Map();
  return (items, keyOf, ...rest) => {
    const shown = /* @__PURE__ */ new Map();
    for (const item of items) {
      const key = keyOf(item);
      const entry = kept.get(key) ?? make(key);
      entry.load(item, ...rest);
      shown.set(key, entry);
    }
    kept = shown;
    const nodes = [...shown.values()].map((entry) => entry.node);
    const current = container.children;
    if (nodes.length !== current.length || nodes.some((node, i) => current[i] !== node))
      container.replaceChildren(...nodes);
  };
}
function indicator(label, value, { key, hint, amount: isAmount } = {}) {
  const dd = el("dd", { class: isAmount ? "valor" : null }, value);
  const node = el(
    "div",
    { class: "indicador", dataset: key ? { chave: key } : null },
    el("dt", {}, label),
    dd,
    hint ? el("dd", { class: "dica" }, hint) : null
  );
  return { node, dd };
}
function indicators(items, id) {
  return el("dl", { class: "indicadores", id }, items.map((item) => item.node));
}
function monthCards({ id, title, hint, closed, empty, className, card, items, keyOf }) {
  const heading = el("h2", { id, tabIndex: -1 });
  const line = messageLine();
  const closedNote = el("p", { class: "aviso-caixa", hidden: true }, closed);
  const none = el("p", { class: "vazio-lista" }, empty);
  const list = el("div", { class: className });
  const show = keyedNodes(list, (key) => card(key, heading, line));
  return {
    node: el("section", { "aria-labelledby": id }, heading, el("p", { class: "dica" }, hint), closedNote, line, none, list),
    load(state, ...rest) {
      const records = items(state);
      heading.textContent = title(state.month);
      closedNote.hidden = !state.closed;
      none.hidden = records.length > 0;
      show(records, keyOf, state, ...rest);
    }
  };
}
var BLOCK_ROWS = 40;
function longTable(columns, rows, { id, label, widths, footer, empty }) {
  const cell = (role, column, content) => {
    const node2 = document.createElement("div");
    node2.setAttribute("role", role);
    node2.className = column.class ? `celula ${column.class}` : "celula";
    if (typeof content === "string")
      node2.textContent = content;
    else
      append(node2, [content]);
    return node2;
  };
  const row = (cells, className) => {
    const node2 = document.createElement("div");
    node2.setAttribute("role", "row");
    node2.className = className ? `linha ${className}` : "linha";
    node2.append(...[].concat(cells));
    return node2;
  };
  const head = el(
    "div",
    { role: "rowgroup", class: "cabeca" },
    row(columns.map((c) => cell("columnheader", c, c.label)))
  );
  const blocks = [];
  for (let i = 0; i < rows.length; i += BLOCK_ROWS) {
    blocks.push(el(
      "div",
      { role: "rowgroup", class: "bloco-linhas" },
      rows.slice(i, i + BLOCK_ROWS).map((r) => row(columns.map((c) => cell("cell", c, c.value(r)))))
    ));
  }
  if (!rows.length)
    blocks.push(el("div", { role: "rowgroup" }, row(el("div", { role: "cell", class: "celula vazio" }, empty), "inteira")));
  const foot = footer && rows.length ? el("div", { role: "rowgroup", class: "rodape" }, row(footer.map((content, i) => cell("cell", columns[i], content)))) : null;
  const node = el("div", { role: "table", class: "lista-longa", id, "aria-labelledby": `${id}-titulo` }, head, blocks, foot);
  node.style.setProperty("--colunas", widths);
  return el("div", {}, el("p", { class: "legenda-lista", id: `${id}-titulo` }, label), node);
}
function tabs(items, { label, selected, onChoose, panel } = {}) {
  if (panel)
    panel.setAttribute("role", "tabpanel");
  const buttons = items.map((item) => {
    const controlled = item.panel ?? panel;
    if (!controlled.id)
      controlled.id = `painel-${item.id}`;
    if (item.panel) {
      item.panel.setAttribute("role", "tabpanel");
      item.panel.setAttribute("aria-labelledby", `aba-${item.id}`);
    }
    const button = el("button", { type: "button", role: "tab", id: `aba-${item.id}`, "aria-controls": controlled.id }, item.title);
    button.addEventListener("click", () => choose(items.indexOf(item), false));
    return button;
  });
  const list = el("div", { role: "tablist", class: "abas", "aria-label": label }, buttons);
  let current = Math.max(0, items.findIndex((item) => item.id === selected));
  function choose(index, focus, first = false) {
    current = index;
    items.forEach((item, i) => {
      buttons[i].setAttribute("aria-selected", String(i === index));
      buttons[i].tabIndex = i === index ? 0 : -1;
      if (item.panel)
        item.panel.hidden = i !== index;
    });
    if (panel)
      panel.setAttribute("aria-labelledby", buttons[index].id);
    if (focus)
      buttons[index].focus();
    if (!first && onChoose)
      onChoose(items[index].id);
  }
  list.addEventListener("keydown", (event) => {
    const moves = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0, End: items.length - 1 };
    if (!(event.key in moves))
      return;
    event.preventDefault();
    choose((moves[event.key] + items.length) % items.length, true);
  });
  choose(current, false, true);
  return { node: list, button: (id) => buttons[items.findIndex((item) => item.id === id)] };
}
var WEEKDAYS = [
  ["Dom", "Domingo"],
  ["Seg", "Segunda-feira"],
  ["Ter", "Terça-feira"],
  ["Qua", "Quarta-feira"],
  ["Qui", "Quinta-feira"],
  ["Sex", "Sexta-feira"],
  ["Sáb", "Sábado"]
];
function monthCalendar(month, { caption, id, className = "calendario" }, fill) {
  const days = daysInMonth(month);
  const weeks = [];
  let week = Array.from({ length: weekdayOf(`${month}-01`) }, () => el("td", { class: "fora" }));
  for (let day = 1; day <= days; day++) {
    const td = el("td");
    fill(td, `${month}-${String(day).padStart(2, "0")}`, day);
    week.push(td);
    if (week.length === 7 || day === days) {
      while (week.length < 7)
        week.push(el("td", { class: "fora" }));
      weeks.push(el("tr", {}, week));
      week = [];
    }
  }
  return el(
    "table",
    { class: className, id },
    el("caption", {}, caption),
    el("thead", {}, el("tr", {}, WEEKDAYS.map(([short, long]) => el("th", { scope: "col", abbr: long, title: long }, short)))),
    el("tbody", {}, weeks)
  );
}
function personName(employee) {
  if (!employee)
    return "";
  return `${employee.short_name || employee.full_name} (${employee.reg})`;
}
function personLink(employee, { text = personName(employee), back } = {}) {
  return el("a", {
    href: `#funcionarios?id=${employee.id}`,
    onclick: (event) => {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey)
        return;
      event.preventDefault();
      ctx.go("funcionarios", { id: employee.id, ...back?.() });
    }
  }, text);
}
function monthButton(month, line, label = `Abrir ${formatMonth3(month)}`) {
  const button = el("button", { type: "button" }, `Abrir ${formatMonth3(month)}`);
  if (label !== button.textContent)
    button.setAttribute("aria-label", label);
  button.addEventListener("click", () => act(button, line, () => ctx.setMonth(month)));
  return button;
}
function mark(name) {
  performance.clearMarks(name);
  performance.mark(name);
}
function personSelect(employees, selectedId, { withArchived = false, blank = "Escolha a pessoa" } = {}) {
  const select = el("select", {}, el("option", { value: "" }, blank));
  for (const e of byName(employees)) {
    if (!withArchived && e.active !== 1 && e.id !== selectedId)
      continue;
    select.append(el(
      "option",
      { value: String(e.id), selected: e.id === selectedId },
      `${e.full_name} (${e.reg})${e.active === 1 ? "" : " — arquivado"}`
    ));
  }
  return select;
}
function confirmDialog(title, lines, confirmLabel) {
  return new Promise((resolve) => {
    const ok = el("button", { type: "button", class: "primario" }, confirmLabel);
    const cancel = el("button", { type: "button" }, "Cancelar");
    const dialog = el(
      "dialog",
      { class: "confirmacao", "aria-labelledby": "confirmacao-titulo" },
      el("h2", { id: "confirmacao-titulo" }, title),
      ...[].concat(lines).filter((line) => line !== null && line !== void 0).map((line) => line instanceof Node ? line : el("p", {}, line)),
      el("div", { class: "acoes" }, ok, cancel)
    );
    let answered = false;
    const finish = (answer) => {
      if (answered)
        return;
      answered = true;
      dialog.close();
      dialog.remove();
      resolve(answer);
    };
    ok.addEventListener("click", () => finish(true));
    cancel.addEventListener("click", () => finish(false));
    dialog.addEventListener("click", (event) => {
      if (event.target.closest?.("button.sai"))
        finish(false);
    }, { capture: true });
    dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      finish(false);
    });
    document.body.append(dialog);
    dialog.showModal();
    cancel.focus();
  });
}

// ../comum.js
import { formatDate, formatMoney as formatMoney2, formatMonth as formatMonth4 } from "./inputs.js";
var CONTRACTS = { CLT: "CLT", FREELANCER: "Freelancer" };
var RUBRIC_KINDS = { credit: "Crédito", debit: "Débito" };
function pendingTag(pending) {
  return pending ? tag("Valores pendentes", "alerta") : tag("Valores lançados", "ativo");
}
var STATE_LABELS = { posted: "Lançado", held: "Retido", released: "Liberado", cancelled: "Cancelado" };
var PLAN_KINDS = { installment: "Vale parcelado", recurring: "Valor recorrente" };
var MOVEMENT_LABELS = { antecipada: "Antecipada", prorrogada: "Prorrogada" };
var OPERATIONS = [
  { tipo: "antecipar", label: "Antecipar", title: "Antecipação de parcela" },
  { tipo: "prorrogar", label: "Prorrogar", title: "Prorrogação de parcela" },
  { tipo: "dividir", label: "Dividir", title: "Divisão de parcela" }
];
function advanceNumber(id) {
  return `V-${String(id).padStart(6, "0")}`;
}
function recurringNumber(id) {
  return `R-${String(id).padStart(6, "0")}`;
}
function planNumber(plan) {
  return plan.kind === "installment" ? advanceNumber(plan.id) : recurringNumber(plan.id);
}
function stateText(item, future = false) {
  if (!item)
    return "—";
  const label = future && item.state === "posted" ? "Previsto" : STATE_LABELS[item.state] ?? item.state;
  if (!item.reason)
    return label;
  return item.reason.toLowerCase().startsWith(label.toLowerCase()) ? item.reason : `${label}: ${item.reason}`;
}
function planSituation(plan, month) {
  if (plan.cancelled_from)
    return `Encerrada a partir de ${formatMonth4(plan.cancelled_from)}`;
  if (plan.end_month && plan.end_month < month)
    return "Concluída";
  if (plan.start_month > month)
    return "A começar";
  return "Em andamento";
}
function planPeriod(plan) {
  const start3 = formatMonth4(plan.start_month);
  return plan.end_month ? `${start3} a ${formatMonth4(plan.end_month)}` : `${start3} em diante, sem data final`;
}
function planAmount(plan) {
  if (plan.kind === "installment")
    return `${formatMoney2(plan.total_cents)} em ${plan.installments}x`;
  return `${formatMoney2(plan.amount_cents)} por mês`;
}
var BASES = {
  30: "30 dias comerciais",
  mes: "Dias reais do mês"
};
function baseSection() {
  const inForce = el("p", { class: "base-vigente" });
  const radios = Object.entries(BASES).map(([value, label]) => {
    const radio = el("input", { type: "radio", name: "ferias-base", id: `ferias-base-${value}`, value });
    return { radio, node: el("div", { class: "campo marcar" }, radio, el("label", { htmlFor: radio.id }, label)) };
  });
  const save = el("button", { type: "submit" }, "Salvar base");
  const line = messageLine();
  const form = el(
    "form",
    { class: "bloco", "aria-labelledby": "ferias-base" },
    el("h2", { id: "ferias-base" }, "Base de cálculo das férias"),
    el("p", { class: "dica" }, "Decide como os dias trabalhados de cada mês tocado pelas férias são contados e, com eles, os créditos proporcionais."),
    inForce,
    el("fieldset", { class: "opcoes" }, el("legend", {}, "Proporcional por"), radios.map((r) => r.node)),
    el("div", { class: "acoes" }, save, line)
  );
  let current = "";
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const chosen = radios.find((r) => r.radio.checked)?.radio.value;
    if (chosen === current) {
      say(line, `A base em vigor já é ${BASES[current]}.`, "ok");
      return;
    }
    const sure = await confirmDialog("Mudar a base de cálculo das férias?", [
      `Os ajustes das férias passam a ser proporcionais por ${BASES[chosen].toLowerCase()} em todas as competências abertas.`,
      "Competências fechadas guardam o cálculo do fechamento."
    ], "Mudar a base");
    if (!sure)
      return;
    await actAndReload(save, line, () => api.post("ferias/base", { base: chosen }), `Base em vigor: ${BASES[chosen]}.`);
  });
  return {
    node: form,
    // The base in force is the stored one (`live`); a closed working month keeps the one of its
    // closing, which is told apart when it differs.
    load(live, state = live) {
      const changed = current !== live.ferias_base;
      current = live.ferias_base;
      const kept = state.closed && state.ferias_base !== current ? ` A competência ${formatMonth4(state.month)}, fechada, guarda o cálculo por ${(BASES[state.ferias_base] ?? state.ferias_base).toLowerCase()}.` : "";
      inForce.textContent = `Em vigor: ${BASES[current] ?? current}.${kept}`;
      if (changed)
        for (const { radio } of radios)
          radio.checked = radio.value === current;
    }
  };
}
var SITUATIONS = {
  vencido: ["Vencidas", "inativo"],
  vencendo: ["Vencendo", "alerta"],
  a_gozar: ["A gozar", ""],
  em_aquisicao: ["Em aquisição", ""],
  quitado: ["Quitadas", "ativo"],
  sem_admissao: ["Sem data de início do contrato", "alerta"]
};
var VACATION_SITUATIONS = Object.keys(SITUATIONS);
function situationTag(situation) {
  return tagOf(SITUATIONS, situation);
}
function periodsTable(periods, caption) {
  return table([
    { label: "Período aquisitivo", value: (p) => `${formatDate(p.aquisitivo_inicio)} a ${formatDate(p.aquisitivo_fim)}` },
    { label: "Conceder até", value: (p) => formatDate(p.concessivo_fim) },
    { label: "Dias gozados", class: "valor", value: (p) => String(p.dias_gozados) },
    { label: "Saldo (dias)", class: "valor", value: (p) => String(p.saldo) },
    { label: "Dias até o prazo", class: "valor", value: (p) => String(p.dias_para_vencer) },
    { label: "Situação", value: (p) => el("span", {}, situationTag(p.situacao), p.anterior ? " (antes do sistema)" : "") }
  ], periods, {
    caption,
    empty: "Nenhum período aquisitivo iniciado.",
    footer: periods.length ? [
      "Total",
      "",
      String(sumOf(periods, (p) => p.dias_gozados)),
      String(sumOf(periods, (p) => p.saldo)),
      "",
      ""
    ] : null
  });
}

// ../app/inicio.js
async function start2() {
  watchErrors();
  buildLock();
  buildMenu();
  watchForms();
  let routing = Promise.resolve();
  const route = () => {
    routing = routing.then(routeChanged).catch((error) => pageFailed(error, "navegação"));
  };
  window.addEventListener("hashchange", route);
  window.addEventListener("popstate", route);
  try {
    const hint = monthHint();
    const key = renewLocalKey();
    const access = api.get("acesso/status");
    access.then((status) => {
      if (status.senha_definida && !status.liberado)
        return;
      startRead().catch(() => {
      });
      if (hint)
        stateOf(hint).catch(() => {
        });
    }, () => {
    });
    import(currentRoute().screen.file).catch(() => {
    });
    if (!await key && !localKey)
      throw new ApiError(0, NOT_ANSWERING);
    const { senha_definida: password, liberado: open } = await access;
    if (password && !open)
      showLock("");
    await unlocked();
    const { mes: month } = await startRead();
    if (/^\d{4}-\d{2}$/.test(month ?? ""))
      ctx.month = month;
    keepMonthHint(ctx.month);
    if (hint && hint !== ctx.month)
      states.delete(hint);
  } catch (error) {
    pageFailed(error, "início");
  }
  takePlace();
  stampPlace();
  buildMonthBar();
  await drawScreen();
  suggestBackupFolder();
}
var WINDOWS_PATH = /^[A-Za-z]:|\\/;
async function suggestBackupFolder() {
  try {
    if (!WINDOWS_PATH.test(storagePath))
      return;
    const status = await api.get("backup/status");
    if (status.pasta_extra || status.quantidade > 1)
      return;
  } catch {
    return;
  }
  const note = el(
    "div",
    { class: "aviso-caixa sugestao-backup", role: "note" },
    "Os backups estão só neste computador. Escolha uma pasta extra (um pen drive ou uma pasta do OneDrive): cada backup será copiado também para ela. ",
    el("a", { href: "#backups", onclick: () => note.remove() }, "Escolher a pasta extra"),
    " ",
    el("button", { type: "button", onclick: () => note.remove() }, "Agora não")
  );
  document.querySelector(".topo").append(note);
}
start2().catch((error) => pageFailed(error, "início"));
export {
  ApiError,
  BASES,
  CONTRACTS,
  MOVEMENT_LABELS,
  NOT_ANSWERING,
  OPERATIONS,
  PLAN_KINDS,
  RUBRIC_KINDS,
  STOPPED,
  VACATION_SITUATIONS,
  act,
  actAndReload,
  advanceNumber,
  agreeTo,
  amount,
  api,
  append,
  baseSection,
  buildLock,
  buildMenu,
  buildMonthBar,
  clear,
  confirmDialog,
  ctx,
  currentRoute,
  declareUnsaved,
  drawScreen,
  el,
  facts,
  field,
  formSaved,
  hasLongWord,
  indicator,
  indicators,
  isInternalRubric,
  keepMonthHint,
  keepPlace,
  labelOfStatus,
  listeners,
  localKey,
  longTable,
  mark,
  markLong,
  mayLeave,
  messageLine,
  monthBarListener,
  monthButton,
  monthCalendar,
  monthCards,
  monthHint,
  pageFailed,
  pendingTag,
  periodsTable,
  personLink,
  personName,
  personSelect,
  planAmount,
  planNumber,
  planPeriod,
  planSituation,
  programAnswered,
  programStopped,
  recurringNumber,
  renewLocalKey,
  reopenDays,
  routeChanged,
  say,
  screenLeft,
  screenListeners,
  showFailure,
  showLock,
  situationTag,
  stampPlace,
  startRead,
  stateOf,
  stateText,
  states,
  stepPlace,
  storagePath,
  sumOf,
  table,
  tabs,
  tag,
  tagOf,
  takePlace,
  tellStopped,
  unlocked,
  unsavedWork,
  updateMonthBar,
  watchErrors,
  watchForms,
  working
};
