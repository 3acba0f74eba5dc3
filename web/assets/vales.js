// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../vales.js
import {
  act,
  actAndReload,
  advanceNumber,
  api,
  append,
  clear,
  confirmDialog,
  el,
  facts,
  field,
  isInternalRubric,
  markLong,
  messageLine,
  MOVEMENT_LABELS,
  OPERATIONS,
  personName,
  personSelect,
  PLAN_KINDS,
  planAmount,
  planNumber,
  planPeriod,
  planSituation,
  recurringNumber,
  say,
  stateText,
  table
} from "./app.js";
import {
  formatMoney,
  formatMoneyBRL,
  formatMonth,
  formatTimestamp,
  moneyForServer,
  moneyInput,
  monthForServer,
  monthInput,
  readMonth,
  searchKey,
  shiftMonth
} from "./inputs.js";
function planOperation(schedule, { tipo, modo, month, valorAgora }) {
  const items = schedule.map((item) => ({ ...item }));
  const unpaid = items.filter((item) => !item.paga);
  const current = unpaid.filter((item) => item.competence === month);
  const later = unpaid.filter((item) => item.competence > month).sort((a, b) => a.competence.localeCompare(b.competence) || a.no - b.no);
  const moves = [];
  const move = (item, to, cents = item.cents) => {
    const target = items.find((other) => other !== item && other.competence === to && other.no === item.no);
    moves.push({ no: item.no, total: item.total, from: item.competence, to, cents, of: item.cents, merged: Boolean(target) });
    if (target)
      target.cents += cents;
    else
      items.push({ ...item, competence: to, cents, paga: false });
    if (cents === item.cents)
      items.splice(items.indexOf(item), 1);
    else
      item.cents -= cents;
  };
  let split = null;
  if (tipo === "antecipar") {
    if (!later.length)
      return null;
    move(later[0], month);
    if (modo === "todas")
      for (const item of later.slice(1))
        move(item, shiftMonth(item.competence, -1));
  } else if (tipo === "prorrogar") {
    if (!current.length)
      return null;
    if (modo === "todas") {
      const latestFirst = [...later].sort((a, b) => b.competence.localeCompare(a.competence) || a.no - b.no);
      for (const item of latestFirst)
        move(item, shiftMonth(item.competence, 1));
    }
    for (const item of current)
      move(item, shiftMonth(month, 1));
  } else if (tipo === "dividir") {
    if (!current.length)
      return null;
    const total = current.reduce((sum, item) => sum + item.cents, 0);
    const now = valorAgora === void 0 ? Math.floor(total / 2) : valorAgora;
    if (!Number.isInteger(now) || now <= 0 || now >= total)
      return null;
    split = { total, now, rest: total - now };
    let rest = split.rest;
    for (const item of [...current].sort((a, b) => b.no - a.no)) {
      if (rest <= 0)
        break;
      const cents = Math.min(rest, item.cents);
      move(item, shiftMonth(month, 1), cents);
      rest -= cents;
    }
  } else {
    return null;
  }
  const end = items.reduce((last, item) => item.competence > last ? item.competence : last, "");
  return { moves, split, end };
}
function describeOperation(plan, request, outcome) {
  const lines = [];
  const m = formatMonth(request.month);
  if (outcome.split) {
    lines.push(`Em ${m} ficam ${formatMoneyBRL(outcome.split.now)} de ${formatMoneyBRL(outcome.split.total)}; ${formatMoneyBRL(outcome.split.rest)} passam para ${formatMonth(shiftMonth(request.month, 1))}.`);
  }
  for (const mv of outcome.moves) {
    const who = `parcela ${mv.no}/${mv.total}`;
    const whole = mv.cents === mv.of;
    let line = whole ? `A ${who} (${formatMoneyBRL(mv.cents)}) passa de ${formatMonth(mv.from)} para ${formatMonth(mv.to)}` : `${formatMoneyBRL(mv.cents)} da ${who} passam de ${formatMonth(mv.from)} para ${formatMonth(mv.to)}; ficam ${formatMoneyBRL(mv.of - mv.cents)} em ${formatMonth(mv.from)}`;
    if (mv.merged)
      line += `, somando-se à parte dessa parcela que já está em ${formatMonth(mv.to)}`;
    lines.push(`${line}.`);
  }
  if (request.tipo !== "dividir") {
    lines.push(request.modo === "todas" ? "As parcelas seguintes acompanham a mudança." : "As demais parcelas ficam onde estão.");
  }
  lines.push(outcome.end === plan.end_month ? `O vale continua terminando em ${formatMonth(outcome.end)}; o saldo não muda.` : `O vale passa a terminar em ${formatMonth(outcome.end)} (antes ${formatMonth(plan.end_month)}); o saldo não muda.`);
  return lines;
}
async function drawPlans(container, ctx, params) {
  const screen = { ctx, plans: [], searched: /* @__PURE__ */ new Map(), open: null, refreshing: Promise.resolve(), ticket: 0 };
  screen.items = itemsByPlan(await ctx.state());
  screen.live = await ctx.liveState();
  const form = creationForm(screen);
  screen.list = el("div", { class: "vales-lista rolagem" });
  screen.listLine = messageLine();
  screen.listLine.id = "vales-lista-mensagem";
  screen.panel = el("section", { class: "vales-painel", "aria-labelledby": "vales-painel-titulo", hidden: true });
  screen.panelLine = messageLine();
  screen.panelLine.id = "vales-painel-mensagem";
  append(container, [form, screen.panel, el("h2", {}, "Programações"), listFilters(screen), screen.listLine, screen.list]);
  ctx.onState((state) => {
    screen.items = itemsByPlan(state);
    screen.refreshing = refresh(screen);
  });
  const wanted = Number(params?.get("plano"));
  if (Number.isInteger(wanted) && wanted > 0)
    screen.open = wanted;
  screen.refreshing = refresh(screen);
  await screen.refreshing;
}
async function refresh(screen) {
  const ticket = ++screen.ticket;
  const reply = await act(null, screen.listLine, () => api.get("plans"));
  if (!reply || ticket !== screen.ticket)
    return;
  const plans = reply.items;
  screen.plans = plans;
  screen.searched = new Map(plans.map((p) => [p.id, searchKey(`${planNumber(p)} ${p.short_name} ${p.reg} ${p.sector}`)]));
  drawList(screen);
  const plan = plans.find((p) => p.id === screen.open);
  if (plan)
    await drawPanel(screen, plan, ticket);
  else
    screen.panel.hidden = true;
}
function rubricLabel(screen, id) {
  return screen.live.rubrics.find((r) => r.id === id)?.label ?? id;
}
function itemsOf(state, planId) {
  return (state?.scheduled_items ?? []).filter((item) => item.plan_id === planId);
}
function creationForm(screen) {
  const { ctx } = screen;
  const person = personSelect(screen.live.employees, null);
  const kind = el(
    "select",
    {},
    el("option", { value: "installment" }, PLAN_KINDS.installment),
    el("option", { value: "recurring" }, PLAN_KINDS.recurring)
  );
  const rubrics = screen.live.rubrics.filter((r) => !isInternalRubric(r.id) && !r.oculta);
  const rubric = el("select", {}, rubrics.map((r) => el("option", { value: r.id, selected: r.id === "vale" }, r.label)));
  const start = monthInput(ctx.month);
  const amount = moneyInput(null);
  const mode = el(
    "select",
    {},
    el("option", { value: "total" }, "o total do vale"),
    el("option", { value: "each" }, "cada parcela")
  );
  const count = el("input", { type: "text", inputMode: "numeric", autocomplete: "off", class: "vales-quantidade" });
  const end = monthInput("");
  const note = el("input", { type: "text", autocomplete: "off", class: "vales-descricao" });
  const replace = el("input", { type: "checkbox", id: "vales-substituir" });
  const create = el("button", { type: "submit", class: "primario" }, "Criar programação");
  const line = messageLine();
  line.id = "vales-nova-mensagem";
  const amountField = field("Valor", amount);
  const installmentFields = [field("O valor é", mode), field("Quantidade de parcelas", count, "De 1 a 120.")];
  const recurringFields = [field("Competência final", end, "Vazio: sem data final.")];
  const adjust = () => {
    const advance = kind.value === "installment";
    if (advance)
      rubric.value = "vale";
    rubric.disabled = advance;
    amountField.querySelector("label").textContent = advance ? "Valor" : "Valor mensal";
    for (const f of installmentFields)
      f.hidden = !advance;
    for (const f of recurringFields)
      f.hidden = advance;
  };
  kind.addEventListener("change", adjust);
  adjust();
  const form = el(
    "form",
    { class: "vales-nova", "aria-labelledby": "vales-nova-titulo" },
    el(
      "fieldset",
      {},
      el("legend", { id: "vales-nova-titulo" }, "Nova programação"),
      el(
        "div",
        { class: "campos" },
        field("Pessoa", person),
        field("Tipo", kind, "O parcelamento vale só para a rubrica Vales."),
        field("Rubrica", rubric),
        field("Competência inicial", start, "MM/AAAA"),
        amountField,
        ...installmentFields,
        ...recurringFields,
        field("Descrição", note, "Opcional; até 160 caracteres.")
      ),
      el(
        "div",
        { class: "vales-opcao" },
        replace,
        el("label", { htmlFor: replace.id }, "Apagar o valor já lançado desta rubrica para a pessoa na competência inicial")
      ),
      el("div", { class: "acoes" }, create),
      line
    )
  );
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const advance = kind.value === "installment";
    const body = {
      employee_id: person.value ? Number(person.value) : null,
      rubric: rubric.value,
      kind: kind.value,
      start_month: monthForServer(start.value),
      amount_cents: moneyForServer(amount.value),
      note: note.value
    };
    if (advance) {
      const typed = count.value.trim();
      body.count = /^\d+$/.test(typed) ? Number(typed) : typed;
      body.amount_mode = mode.value;
    } else {
      body.end_month = monthForServer(end.value);
    }
    if (replace.checked)
      body.replace_manual_first = true;
    const reply = await actAndReload(create, line, async () => {
      const created = await api.post("plans", body);
      screen.open = created.plan_id;
      return created;
    });
    if (!reply)
      return;
    amount.value = "";
    count.value = "";
    note.value = "";
    replace.checked = false;
    await screen.refreshing;
    const parts = reply.installments;
    say(line, advance ? `Vale ${advanceNumber(reply.plan_id)} criado: ${parts.length} parcela(s) de ${[...new Set(parts.map(formatMoney))].join(" ou ")}.` : `Programação ${recurringNumber(reply.plan_id)} criada.`, "ok");
  });
  return form;
}
var LIST_COLUMNS = [
  { label: "Número", class: "inteiro", text: (p) => planNumber(p) },
  { label: "Pessoa", text: (p) => personName(p) },
  { label: "Rubrica", text: (p, screen) => rubricLabel(screen, p.rubric) },
  { label: "Tipo", text: (p) => PLAN_KINDS[p.kind] ?? p.kind },
  { label: "Período", text: (p) => planPeriod(p) },
  { label: "Valor", class: "valor inteiro", text: (p) => planAmount(p) },
  { label: "Operações", class: "valor", text: (p) => String(p.operacoes) },
  { label: "Situação", text: (p, screen) => planSituation(p, screen.ctx.month) },
  { label: "Em", heading: (month) => `Em ${formatMonth(month)}`, text: (p, screen, items) => monthItemsText(items) }
];
var PAGE = 200;
function listFilters(screen) {
  const month = formatMonth(screen.ctx.month);
  screen.search = el("input", { type: "search", autocomplete: "off", class: "vales-busca" });
  screen.scope = el(
    "select",
    {},
    el("option", { value: "vigentes" }, `Em curso em ${month} ou depois`),
    el("option", { value: "todas" }, "Todas, inclusive concluídas e encerradas")
  );
  screen.limit = PAGE;
  screen.count = el("span", { class: "dica", role: "status" });
  screen.more = el("button", { type: "button", hidden: true }, `Mostrar mais ${PAGE}`);
  const redraw = () => {
    screen.limit = PAGE;
    drawList(screen);
  };
  screen.search.addEventListener("input", redraw);
  screen.scope.addEventListener("change", redraw);
  screen.more.addEventListener("click", () => {
    screen.limit += PAGE;
    drawList(screen);
  });
  return el(
    "div",
    { class: "campos vales-filtros" },
    field("Buscar por pessoa, matrícula ou número", screen.search),
    field("Mostrar", screen.scope),
    el("div", { class: "vales-contagem" }, screen.count, screen.more)
  );
}
function listed(screen) {
  const month = screen.ctx.month;
  const words = searchKey(screen.search.value).split(" ").filter(Boolean);
  const all = screen.scope.value === "todas";
  return screen.plans.filter((p) => {
    if (!all && (p.cancelled_from && p.cancelled_from <= month || p.end_month && p.end_month < month))
      return false;
    if (!words.length)
      return true;
    const text = screen.searched.get(p.id);
    return words.every((w) => text.includes(w));
  });
}
function drawList(screen) {
  if (!screen.listBody) {
    screen.listBody = el("tbody");
    screen.listRows = /* @__PURE__ */ new Map();
    const head = el("tr", {}, LIST_COLUMNS.map((c) => el(
      "th",
      { scope: "col", class: c.class },
      c.heading ? c.heading(screen.ctx.month) : c.label
    )), el("th", { scope: "col" }, "Ações"));
    screen.list.replaceChildren(el("table", { class: "lista vales-planos" }, el("thead", {}, head), screen.listBody));
  }
  const body = screen.listBody;
  const matching = listed(screen);
  const shown = matching.slice(0, screen.limit);
  screen.count.textContent = `${shown.length} de ${matching.length} programação(ões) nesta busca; ${screen.plans.length} no total.`;
  screen.more.hidden = shown.length >= matching.length;
  if (!shown.length) {
    body.replaceChildren(el("tr", {}, el(
      "td",
      { colSpan: LIST_COLUMNS.length + 1, class: "vazio" },
      screen.plans.length ? "Nenhuma programação nesta busca." : "Nenhuma programação cadastrada."
    )));
    return;
  }
  const ids = new Set(shown.map((p) => p.id));
  for (const row of [...body.rows])
    if (!ids.has(Number(row.dataset.plano)))
      row.remove();
  let previous = null;
  for (const plan of shown) {
    const items = screen.items.get(plan.id) ?? [];
    let row = screen.listRows.get(plan.id);
    if (!row) {
      row = el(
        "tr",
        { dataset: { plano: String(plan.id) } },
        LIST_COLUMNS.map((c) => el("td", { class: c.class })),
        el("td")
      );
      screen.listRows.set(plan.id, row);
    }
    LIST_COLUMNS.forEach((c, i) => {
      const text = c.text(plan, screen, items);
      if (row.cells[i].textContent !== text)
        markLong(Object.assign(row.cells[i], { textContent: text }));
    });
    const held = items.some((item) => item.state === "held");
    const actions = row.cells[LIST_COLUMNS.length];
    if (actions.dataset.retido !== String(held)) {
      actions.dataset.retido = String(held);
      actions.replaceChildren(listActions(screen, plan, held));
    }
    row.classList.toggle("aberta", plan.id === screen.open);
    const place = previous ? previous.nextSibling : body.firstChild;
    if (row !== place)
      body.insertBefore(row, place);
    previous = row;
  }
}
function itemsByPlan(state) {
  const groups = /* @__PURE__ */ new Map();
  for (const item of state?.scheduled_items ?? []) {
    if (!groups.has(item.plan_id))
      groups.set(item.plan_id, []);
    groups.get(item.plan_id).push(item);
  }
  return groups;
}
function monthItemsText(items) {
  const counts = /* @__PURE__ */ new Map();
  for (const item of items)
    counts.set(stateText(item), (counts.get(stateText(item)) ?? 0) + 1);
  return [...counts].map(([text, n]) => n > 1 ? `${text} (${n})` : text).join("; ") || "—";
}
function listActions(screen, plan, held) {
  const current = () => screen.plans.find((p) => p.id === plan.id) ?? plan;
  const open = el("button", { type: "button", "aria-label": `Abrir ${planNumber(plan)}` }, "Abrir");
  open.addEventListener("click", async () => {
    screen.open = plan.id;
    drawList(screen);
    await drawPanel(screen, current(), screen.ticket);
    screen.panel.querySelector("h2")?.focus();
  });
  const box = el("div", { class: "vales-acoes" }, open);
  if (held) {
    const release = el("button", { type: "button", "aria-label": `Liberar ${planNumber(plan)} em ${formatMonth(screen.ctx.month)}` }, "Liberar");
    release.addEventListener("click", () => releaseItem(screen, current(), screen.ctx.month, release, screen.listLine, screen.listLine));
    box.append(release);
  }
  return box;
}
async function change(screen, button, line, outcome, work, success) {
  say(screen.panelLine, "");
  const done = await actAndReload(button, line, work);
  if (!done)
    return void 0;
  await screen.refreshing;
  say(outcome, typeof success === "function" ? success(done) : success, "ok");
  return done;
}
async function releaseItem(screen, plan, month, button, line, outcome) {
  const held = (screen.items.get(plan.id) ?? []).filter((item) => item.state === "held" && month === screen.ctx.month);
  const lines = held.map((item) => `${rubricLabel(screen, plan.rubric)} de ${formatMoneyBRL(item.cents)}: ${stateText(item)}.`);
  const sure = await confirmDialog(`Liberar o item retido de ${planNumber(plan)} em ${formatMonth(month)}?`, [
    `${personName(plan)}.`,
    ...lines,
    "Liberado, o item conta no total do mês mesmo com a pessoa fora de atividade. A liberação pode ser desfeita depois."
  ], "Liberar");
  if (!sure)
    return void 0;
  const done = await change(
    screen,
    button,
    line,
    outcome,
    () => api.post("plans/release", { plan_id: plan.id, month }),
    `Item retido de ${planNumber(plan)} em ${formatMonth(month)} liberado: passa a contar no mês.`
  );
  if (done)
    offerUndo(screen, plan, month, outcome);
  return done;
}
function offerUndo(screen, plan, month, outcome) {
  const undo = el("button", { type: "button", class: "desfazer" }, "Desfazer");
  undo.setAttribute("aria-label", `Desfazer a liberação de ${planNumber(plan)} em ${formatMonth(month)}`);
  undo.addEventListener("click", () => change(
    screen,
    undo,
    outcome,
    outcome,
    () => api.post("plans/release/undo", { plan_id: plan.id, month }),
    `Liberação desfeita: o item de ${planNumber(plan)} em ${formatMonth(month)} voltou a ficar retido enquanto a pessoa não conta no mês.`
  ));
  outcome.append(" ", undo);
}
async function drawPanel(screen, plan, ticket) {
  const read = await act(null, screen.listLine, async () => {
    if (plan.kind !== "installment")
      return { view: null, states: /* @__PURE__ */ new Map() };
    const schedule = await api.get("vales", { plan_id: plan.id });
    return { view: schedule, states: await monthStates(screen, schedule) };
  });
  if (!read || ticket !== screen.ticket)
    return;
  const { view, states } = read;
  const panel = screen.panel;
  const title = `${planNumber(plan)} · ${personName(plan)}`;
  const close = el("button", { type: "button", class: "vales-fechar" }, "Fechar");
  close.addEventListener("click", () => {
    screen.open = null;
    panel.hidden = true;
    drawList(screen);
    screen.listRows.get(plan.id)?.querySelector("button")?.focus();
  });
  if (screen.panelPlan !== plan.id)
    say(screen.panelLine, "");
  screen.panelPlan = plan.id;
  clear(panel).append(
    el("div", { class: "vales-painel-topo" }, el("h2", { id: "vales-painel-titulo", tabIndex: -1 }, title), close),
    screen.panelLine
  );
  panel.hidden = false;
  panel.append(summary(screen, plan, view));
  if (view) {
    panel.append(scheduleTable(screen, plan, view, states));
    panel.append(plan.cancelled_from ? el("p", { class: "aviso-caixa" }, "Vale encerrado: não aceita operações.") : operationForm(screen, plan, view));
    panel.append(history(view));
  }
  panel.append(cancelForm(screen, plan, view));
  if ((screen.items.get(plan.id) ?? []).some((item) => item.state === "held"))
    panel.append(releaseForm(screen, plan));
}
async function monthStates(screen, view) {
  const months = new Set(view.cronograma.map((item) => item.competence));
  const cut = view.plan.cancelled_from;
  if (cut) {
    const last = view.operacoes.length ? view.operacoes[view.operacoes.length - 1].depois : null;
    const placed = last ? last.map((item) => item.competence) : Array.from({ length: view.plan.installments }, (_, i) => shiftMonth(view.plan.start_month, i));
    for (const month of placed)
      if (month >= cut)
        months.add(month);
  }
  const entries = await Promise.all([...months].map(async (month) => [month, await screen.ctx.stateOf(month)]));
  return new Map(entries);
}
function summary(screen, plan, view) {
  const rows = [
    ["Pessoa", view ? `${view.employee.full_name} (${view.employee.reg})` : personName(plan)],
    ["Rubrica", rubricLabel(screen, plan.rubric)],
    ["Tipo", PLAN_KINDS[plan.kind] ?? plan.kind],
    ["Período", planPeriod(plan)],
    ["Situação", planSituation(plan, screen.ctx.month)]
  ];
  if (plan.kind === "installment") {
    rows.push(["Total", `${formatMoneyBRL(plan.total_cents)} em ${plan.installments} parcela(s)`]);
    rows.push(["Saldo a pagar", formatMoneyBRL(view.saldo_cents)]);
    rows.push(["Último salário líquido", view.salario_ref_comp ? `${formatMoneyBRL(view.salario_ref_cents)} (${formatMonth(view.salario_ref_comp)})` : "nenhum lançado"]);
  } else {
    rows.push(["Valor mensal", formatMoneyBRL(plan.amount_cents)]);
  }
  if (plan.note)
    rows.push(["Descrição", plan.note]);
  return facts(rows);
}
function scheduleTable(screen, plan, view, states) {
  const stateOf = (id, month) => itemsOf(states.get(month), plan.id).find((item) => item.id === id);
  const rows = view.cronograma.map((item) => ({ ...item, record: stateOf(item.id, item.competence) }));
  for (const [month, state] of states) {
    for (const item of itemsOf(state, plan.id)) {
      if (item.state !== "cancelled")
        continue;
      rows.push({
        id: item.id,
        no: item.installment_no,
        total: item.installment_total,
        competence: month,
        comp_original: item.comp_original || month,
        cents: item.cents,
        paga: false,
        movimento: "",
        record: item
      });
    }
  }
  rows.sort((a, b) => a.no - b.no || a.competence.localeCompare(b.competence));
  const live = !plan.cancelled_from;
  const firstLater = view.cronograma.filter((i) => !i.paga && i.competence > screen.ctx.month).sort((a, b) => a.competence.localeCompare(b.competence) || a.no - b.no)[0];
  const columns = [
    { label: "Parcela", value: (r) => `${r.no}/${r.total}` },
    { label: "Competência", value: (r) => formatMonth(r.competence) },
    { label: "Valor", class: "valor", value: (r) => formatMoney(r.cents) },
    { label: "Situação", value: (r) => `${stateText(r.record, r.competence > screen.ctx.month)}${r.paga ? " · mês fechado" : ""}` },
    { label: "Competência original", value: (r) => formatMonth(r.comp_original) },
    { label: "Movimento", value: (r) => MOVEMENT_LABELS[r.movimento] ?? "" },
    {
      label: "Ações",
      value: (r) => {
        if (r.paga || r.record?.state === "cancelled")
          return "";
        const box = el("div", { class: "vales-acoes" });
        const named = `parcela ${r.no}/${r.total} de ${formatMonth(r.competence)}`;
        if (live) {
          if (r.competence > screen.ctx.month) {
            const month = r.id === firstLater?.id ? screen.ctx.month : shiftMonth(r.competence, -1);
            box.append(operationButton(screen, "antecipar", month, named));
          }
          box.append(operationButton(screen, "prorrogar", r.competence, named));
          box.append(operationButton(screen, "dividir", r.competence, named));
        }
        if (r.record?.state === "held") {
          const release = el("button", { type: "button", "aria-label": `Liberar ${named}` }, "Liberar");
          release.addEventListener("click", () => releaseItem(screen, plan, r.competence, release, screen.scheduleLine, screen.panelLine));
          box.append(release);
        }
        return box;
      }
    }
  ];
  const list = table(columns, rows, {
    caption: `Parcelas de ${advanceNumber(plan.id)}`,
    footer: ["Saldo a pagar", "", formatMoney(view.saldo_cents), "", "", "", ""],
    empty: "Nenhuma parcela."
  });
  list.classList.add("vales-cronograma");
  list.tBodies[0].querySelectorAll("tr").forEach((row, i) => {
    if (rows[i]?.record?.state === "cancelled")
      row.classList.add("cancelada");
  });
  screen.scheduleLine = messageLine();
  return el("div", {}, el("h3", {}, "Cronograma"), el("div", { class: "rolagem" }, list), screen.scheduleLine);
}
function operationButton(screen, tipo, month, named) {
  const op = OPERATIONS.find((o) => o.tipo === tipo);
  const button = el("button", { type: "button", "aria-label": `${op.label} ${named}` }, op.label);
  button.addEventListener("click", () => {
    const f = screen.operation;
    f.tipo.value = tipo;
    f.month.value = formatMonth(month);
    f.adjust();
    f.form.scrollIntoView({ block: "nearest" });
    (tipo === "dividir" ? f.valor : f.review).focus();
  });
  return button;
}
function operationForm(screen, plan, view) {
  const tipo = el("select", {}, OPERATIONS.map((o) => el("option", { value: o.tipo }, o.title)));
  const month = monthInput(screen.ctx.month);
  const modo = el(
    "select",
    {},
    el("option", { value: "uma" }, "ficam onde estão"),
    el("option", { value: "todas" }, "acompanham a mudança")
  );
  const valor = moneyInput(null);
  const review = el("button", { type: "submit", class: "primario" }, "Revisar operação");
  const line = messageLine();
  const modoField = field("As demais parcelas", modo);
  const valorField = field("Valor pago agora", valor, "Vazio: metade do que a competência tem do vale.");
  const hint = el("p", { class: "dica" });
  const adjust = () => {
    const t = tipo.value;
    modoField.hidden = t === "dividir";
    valorField.hidden = t !== "dividir";
    valor.disabled = t !== "dividir";
    hint.textContent = {
      antecipar: "Traz para a competência a próxima parcela posterior a ela.",
      prorrogar: "Leva as parcelas da competência para o mês seguinte.",
      dividir: "Paga parte das parcelas da competência agora e leva o restante para o mês seguinte."
    }[t];
  };
  tipo.addEventListener("change", adjust);
  adjust();
  const form = el(
    "form",
    { class: "vales-operacao", "aria-labelledby": "vales-operacao-titulo" },
    el(
      "fieldset",
      {},
      el("legend", { id: "vales-operacao-titulo" }, "Operação no vale"),
      el("div", { class: "campos" }, field("Operação", tipo), field("Competência", month, "MM/AAAA"), modoField, valorField),
      hint,
      el("div", { class: "acoes" }, review),
      line
    )
  );
  screen.operation = { form, tipo, month, valor, review, adjust };
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const request = { plan_id: plan.id, month: monthForServer(month.value), tipo: tipo.value, modo: tipo.value === "dividir" ? "uma" : modo.value };
    if (tipo.value === "dividir" && valor.value.trim() !== "")
      request.valor_agora_cents = moneyForServer(valor.value);
    const fresh = await act(review, line, () => api.get("vales", { plan_id: plan.id }));
    if (!fresh)
      return;
    const outcome = readMonth(month.value) ? planOperation(fresh.cronograma, { ...request, valorAgora: request.valor_agora_cents }) : null;
    if (outcome) {
      const title = `${OPERATIONS.find((o) => o.tipo === request.tipo).title} em ${advanceNumber(plan.id)}?`;
      const sure = await confirmDialog(title, describeOperation(fresh.plan, request, outcome), "Confirmar");
      if (!sure)
        return;
    }
    await change(
      screen,
      review,
      line,
      screen.panelLine,
      () => api.post("vales/operacao", request),
      (done) => `Operação nº ${done.operacao_id} registrada; o antes e o depois estão no histórico de operações.`
    );
  });
  return form;
}
function history(view) {
  const box = el("div", { class: "vales-historico" }, el("h3", {}, "Histórico de operações"));
  if (!view.operacoes.length)
    box.append(el("p", { class: "dica" }, "Nenhuma operação feita neste vale."));
  view.operacoes.forEach((op, index) => {
    const valueLabel = { antecipar: "antecipado", prorrogar: "prorrogado", dividir: "passado ao mês seguinte" }[op.tipo] ?? "";
    const parts = [
      `${index + 1}. ${op.tipo_label} em ${formatMonth(op.competencia)}`,
      op.tipo === "dividir" ? null : op.modo === "todas" ? "demais acompanham" : "demais mantidas",
      `${formatMoneyBRL(op.valor_cents)} ${valueLabel}`,
      `${op.parcelas} parcela(s)`,
      formatTimestamp(op.criado)
    ].filter(Boolean);
    const numbers = [...new Set([...op.antes, ...op.depois].map((i) => i.no))].sort((a, b) => a - b);
    const cell = (list2, no) => list2.filter((i) => i.no === no).map((i) => `${formatMonth(i.competence)}: ${formatMoney(i.cents)}`).join(" · ") || "—";
    const rows = numbers.map((no) => ({ no, total: [...op.antes, ...op.depois].find((i) => i.no === no).total, before: cell(op.antes, no), after: cell(op.depois, no) }));
    const list = table([
      { label: "Parcela", value: (r) => `${r.no}/${r.total}` },
      { label: "Antes", value: (r) => r.before },
      { label: "Depois", value: (r) => r.before === r.after ? r.after : el("strong", {}, r.after) }
    ], rows);
    list.tBodies[0].querySelectorAll("tr").forEach((row, i) => {
      if (rows[i] && rows[i].before !== rows[i].after)
        row.classList.add("mudou");
    });
    box.append(el(
      "details",
      { class: "vales-operacao-feita", open: index === view.operacoes.length - 1 },
      el("summary", {}, parts.join(" · ")),
      list
    ));
  });
  return box;
}
function cancelForm(screen, plan, view) {
  const month = monthInput(screen.ctx.month);
  const button = el("button", { type: "submit", class: "perigo" }, "Encerrar…");
  const line = messageLine();
  const form = el(
    "form",
    { class: "vales-encerrar" },
    el(
      "fieldset",
      {},
      el("legend", {}, "Encerrar a programação"),
      plan.cancelled_from ? el("p", {}, `Encerrada a partir de ${formatMonth(plan.cancelled_from)}. Um novo encerramento só pode trazer essa data para antes.`) : null,
      el("div", { class: "campos" }, field("A partir de", month, "MM/AAAA")),
      el("div", { class: "acoes" }, button),
      line
    )
  );
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const from = monthForServer(month.value);
    if (readMonth(month.value)) {
      const sure = await confirmDialog(
        `Encerrar ${planNumber(plan)} a partir de ${formatMonth(from)}?`,
        cancelLines(screen, plan, view, from),
        "Encerrar"
      );
      if (!sure)
        return;
    }
    await change(
      screen,
      button,
      line,
      screen.panelLine,
      () => api.post("plans/cancel", { plan_id: plan.id, from_month: from }),
      `${planNumber(plan)} encerrada a partir de ${formatMonth(plan.cancelled_from && plan.cancelled_from < from ? plan.cancelled_from : from)}.`
    );
  });
  return form;
}
function cancelLines(screen, plan, view, from) {
  const cut = plan.cancelled_from && plan.cancelled_from < from ? plan.cancelled_from : from;
  const lines = [];
  if (cut !== from)
    lines.push(`Ela já está encerrada a partir de ${formatMonth(cut)}; essa data fica.`);
  if (plan.kind === "installment") {
    const stopping = view.cronograma.filter((item) => item.competence >= cut);
    if (stopping.length) {
      lines.push("Deixam de ser descontadas:");
      for (const item of stopping)
        lines.push(`Parcela ${item.no}/${item.total} de ${formatMonth(item.competence)}: ${formatMoneyBRL(item.cents)}`);
      lines.push(`Total que deixa de ser descontado: ${formatMoneyBRL(stopping.reduce((sum, item) => sum + item.cents, 0))}.`);
    } else {
      lines.push(`Nenhuma parcela do vale fica em ${formatMonth(cut)} ou depois.`);
    }
    lines.push("Um vale encerrado não aceita mais operações.");
  } else {
    lines.push(`${rubricLabel(screen, plan.rubric)} de ${formatMoneyBRL(plan.amount_cents)} por mês para ${personName(plan)} deixa de ser lançado a partir de ${formatMonth(cut)} (hoje ${plan.end_month ? `vai até ${formatMonth(plan.end_month)}` : "sem data final"}).`);
    lines.push(`Itens já criados de ${formatMonth(cut)} em diante são cancelados.`);
  }
  lines.push(`Os meses anteriores a ${formatMonth(cut)} ficam como estão.`);
  return lines;
}
function releaseForm(screen, plan) {
  const month = screen.ctx.month;
  const button = el("button", { type: "button" }, `Liberar item retido de ${formatMonth(month)}`);
  const line = messageLine();
  button.addEventListener("click", () => releaseItem(screen, plan, month, button, line, screen.panelLine));
  return el(
    "div",
    { class: "vales-liberar" },
    el("h3", {}, "Item retido"),
    el("p", { class: "dica" }, "Um item fica retido quando a pessoa não está ativa nem em aviso prévio no mês (afastada pelo INSS, em férias, demitida, inativa ou ainda sem começar); liberá-lo faz com que conte no mês mesmo assim."),
    el("div", { class: "acoes" }, button),
    line
  );
}
export {
  drawPlans
};
