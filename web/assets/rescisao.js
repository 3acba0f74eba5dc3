// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../rescisao.js
import {
  actAndReload,
  api,
  confirmDialog,
  el,
  field,
  messageLine,
  monthButton,
  monthCards,
  pendingTag,
  personLink,
  personName,
  personSelect,
  say,
  table
} from "./app.js";
import {
  byName,
  dateForServer,
  dateInput,
  forgetTyped,
  formatDate,
  formatMoney,
  formatMoneyBRL,
  formatMonth,
  moneyForServer,
  moneyInput,
  showStored
} from "./inputs.js";
var WORKED_NOTICE = "aviso_trabalhado";
var monthOf = (date) => String(date ?? "").slice(0, 7);
async function drawTerminations(container, ctx) {
  const state = await ctx.state();
  const register = registerForm(ctx, await ctx.liveState());
  const month = monthTerminations();
  const notices = terminationList(
    "aviso",
    "Em aviso prévio no fim do mês",
    "Ninguém cumpre aviso prévio no fim desta competência."
  );
  const others = terminationList(
    "outros",
    "Desligamentos de outras competências",
    "Nenhum outro desligamento registrado."
  );
  container.append(register.node, month.node, notices.node, others.node);
  const update = (current) => {
    const kinds = current.tipos_desligamento ?? {};
    const people = new Map(current.employees.map((e) => [e.id, e]));
    month.load(current, people);
    const inMonth = new Set(current.rescisoes.map((r) => r.employee_id));
    const inNotice = new Set(current.em_aviso.map((n) => n.employee_id));
    notices.load(current.em_aviso.map((n) => people.get(n.employee_id)).filter(Boolean), kinds, current);
    others.load(byName(current.employees.filter((e) => e.deslig_tipo !== null && e.deslig_tipo !== void 0 && !inMonth.has(e.id) && !inNotice.has(e.id))), kinds, current);
  };
  ctx.onState(update);
  update(state);
}
function registerForm(ctx, state) {
  const person = personSelect(state.employees, null);
  person.id = "desl-pessoa";
  const kind = el(
    "select",
    { id: "desl-tipo" },
    el("option", { value: "" }, "Escolha o tipo"),
    Object.entries(state.tipos_desligamento ?? {}).map(([value, label]) => el("option", { value }, label))
  );
  const noticeStart = dateInput("", { id: "desl-aviso-inicio" });
  const noticeEnd = dateInput("", { id: "desl-aviso-fim" });
  const date = dateInput("", { id: "desl-data" });
  const reason = el("input", { type: "text", id: "desl-motivo", autocomplete: "off" });
  const noticeFields = [
    field("Início do aviso", noticeStart, "dd/mm/aaaa"),
    field("Fim do aviso", noticeEnd, "O último dia do aviso é a data do desligamento.")
  ];
  const dateField = field("Data do desligamento", date, "dd/mm/aaaa");
  const save = el("button", { type: "submit", class: "primario" }, "Registrar desligamento");
  const line = messageLine();
  const go = el("span");
  const form = el(
    "form",
    { class: "bloco desligamento-novo", "aria-labelledby": "desl-novo" },
    el("h2", { id: "desl-novo" }, "Registrar desligamento"),
    el(
      "div",
      { class: "campos" },
      field("Funcionário", person),
      field("Tipo de desligamento", kind),
      ...noticeFields,
      dateField,
      field("Observação", reason, "Opcional; até 250 caracteres.")
    ),
    el("div", { class: "acoes" }, save, go, line)
  );
  const showDates = () => {
    const worked = kind.value === WORKED_NOTICE;
    for (const node of noticeFields)
      node.hidden = !worked;
    dateField.hidden = worked;
  };
  kind.addEventListener("change", showDates);
  showDates();
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    go.replaceChildren();
    const body = { employee_id: person.value ? Number(person.value) : null, tipo: kind.value, motivo: reason.value };
    if (kind.value === WORKED_NOTICE) {
      body.aviso_inicio = dateForServer(noticeStart.value);
      body.aviso_fim = dateForServer(noticeEnd.value);
    } else {
      body.data = dateForServer(date.value);
    }
    const chosen = state.employees.find((e) => e.id === body.employee_id);
    const label = kind.selectedOptions[0]?.textContent ?? "";
    const reply = await actAndReload(save, line, () => api.post("desligamentos", body));
    if (!reply)
      return;
    const target = reply.competencia_rescisao;
    const here = target === ctx.month;
    say(line, `Desligamento registrado: ${personName(chosen)}, ${label}. As verbas rescisórias vão para a competência ${formatMonth(target)}${here ? ", esta" : ""}: lance os valores nela.`, "ok");
    if (!here)
      go.replaceChildren(monthButton(target, line));
    for (const input of [noticeStart, noticeEnd, date, reason])
      input.value = "";
    person.value = "";
  });
  return { node: form };
}
function monthTerminations() {
  return monthCards({
    id: "desl-mes",
    title: (month) => `Rescisões de ${formatMonth(month)}`,
    hint: 'As verbas rescisórias entram no mês como crédito ("Verbas rescisórias"). O FGTS fica registrado com a rescisão e não é pago pela folha.',
    closed: "Competência fechada: os valores são os do fechamento. Reabra o mês para alterá-los.",
    empty: "Nenhum desligamento com data nesta competência.",
    className: "rescisoes",
    card: terminationCard,
    items: (state) => state.rescisoes,
    keyOf: (view) => view.employee_id
  });
}
function terminationCard(id, heading, sectionLine) {
  const title = el("h3", { id: `resc-${id}` });
  const badge = el("span");
  const facts = el("p", { class: "fatos" });
  const verbas = moneyInput(null, { id: `resc-${id}-verbas` });
  const fgts = moneyInput(null, { id: `resc-${id}-fgts` });
  const note = el("input", { type: "text", id: `resc-${id}-nota`, autocomplete: "off" });
  const save = el("button", { type: "submit", class: "primario" }, "Salvar valores");
  const cancel = el("button", { type: "button", class: "perigo" }, "Cancelar desligamento");
  const line = messageLine();
  const form = el(
    "form",
    { "aria-label": "Valores da rescisão" },
    el(
      "div",
      { class: "campos" },
      field("Verbas rescisórias (R$)", verbas),
      field("FGTS (R$)", fgts),
      field("Nota", note, "Opcional; até 250 caracteres.")
    ),
    el("div", { class: "acoes" }, save, cancel, line)
  );
  const node = el(
    "article",
    { class: "bloco rescisao", "aria-labelledby": title.id, dataset: { funcionario: id } },
    el("div", { class: "cabecalho-item" }, title, badge),
    facts,
    form
  );
  let view = null;
  let employee = null;
  let month = "";
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const body = { month, employee_id: id, nota: note.value };
    if (verbas.value.trim())
      body.verbas_cents = moneyForServer(verbas.value);
    if (fgts.value.trim())
      body.fgts_cents = moneyForServer(fgts.value);
    await actAndReload(save, line, async () => {
      const reply = await api.post("rescisoes", body);
      forgetTyped([verbas, fgts, note]);
      return reply;
    }, "Valores da rescisão salvos.");
  });
  cancel.addEventListener("click", async () => {
    const done = await cancelTermination({ employee, label: view.tipo_label, month, view }, cancel, line, sectionLine);
    if (done)
      heading.focus();
  });
  return {
    node,
    load(current, state, people) {
      view = current;
      employee = people.get(id) ?? { id, reg: "?", full_name: `Funcionário ${id}` };
      month = state.month;
      title.replaceChildren(personLink(employee));
      badge.replaceChildren(pendingTag(view.pendente));
      const parts = [view.tipo_label];
      if (view.aviso_inicio)
        parts.push(`aviso de ${formatDate(view.aviso_inicio)} a ${formatDate(view.aviso_fim)}`);
      parts.push(`desligamento em ${formatDate(view.data)}`);
      if (employee.deslig_motivo)
        parts.push(`observação: ${employee.deslig_motivo}`);
      facts.textContent = parts.join(" · ");
      showStored(verbas, view.pendente && !view.verbas_cents ? "" : formatMoney(view.verbas_cents));
      showStored(fgts, view.pendente && !view.fgts_cents ? "" : formatMoney(view.fgts_cents));
      showStored(note, view.nota);
      for (const control of [verbas, fgts, note, save, cancel])
        control.disabled = state.closed === true;
    }
  };
}
function terminationList(key, caption, emptyText) {
  const heading = el("h2", { id: `desl-${key}`, tabIndex: -1 }, caption);
  const area = el("div", { class: "rolagem" });
  const line = messageLine();
  const node = el("section", { "aria-labelledby": heading.id, class: `desligamentos-${key}` }, heading, area, line);
  function actions(employee, kinds) {
    const month = monthOf(employee.deslig_data);
    const open = monthButton(month, line, `Abrir ${formatMonth(month)}, competência da rescisão de ${personName(employee)}`);
    const cancel = el("button", { type: "button", class: "perigo" }, "Cancelar desligamento");
    cancel.setAttribute("aria-label", `Cancelar desligamento de ${personName(employee)}`);
    cancel.addEventListener("click", async () => {
      const label = kinds[employee.deslig_tipo] ?? employee.deslig_tipo;
      if (await cancelTermination({ employee, label, month }, cancel, line, line))
        heading.focus();
    });
    return el("span", { class: "acoes-linha" }, open, cancel);
  }
  return {
    node,
    load(employees, kinds, state) {
      heading.textContent = `${caption} (${formatMonth(state.month)})`;
      area.replaceChildren(table([
        { label: "Funcionário", value: (e) => personLink(e) },
        { label: "Tipo", value: (e) => kinds[e.deslig_tipo] ?? e.deslig_tipo },
        { label: "Aviso prévio", value: (e) => e.aviso_inicio ? `${formatDate(e.aviso_inicio)} a ${formatDate(e.aviso_fim)}` : "—" },
        { label: "Data do desligamento", value: (e) => formatDate(e.deslig_data) },
        { label: "Rescisão na competência", value: (e) => formatMonth(monthOf(e.deslig_data)) },
        { label: "Ações", value: (e) => actions(e, kinds) }
      ], employees, { empty: emptyText }));
    }
  };
}
async function cancelTermination({ employee, label, month, view }, button, line, doneLine) {
  const amounts = view && !view.pendente ? ` (verbas ${formatMoneyBRL(view.verbas_cents)}, FGTS ${formatMoneyBRL(view.fgts_cents)})` : "";
  const sure = await confirmDialog(`Cancelar o desligamento de ${personName(employee)}?`, [
    `O desligamento (${label}, data ${formatDate(employee.deslig_data)}) deixa de valer e a data de desligamento sai do cadastro.`,
    `Os valores de rescisão lançados na competência ${formatMonth(month)}${amounts} são apagados.`,
    "O registro cancelado fica no histórico; para corrigir datas ou tipo, registre o desligamento de novo."
  ], "Cancelar desligamento");
  if (!sure)
    return false;
  const reply = await actAndReload(button, line, () => api.post("desligamentos/cancelar", { employee_id: employee.id }));
  if (!reply)
    return false;
  say(doneLine, `Desligamento de ${personName(employee)} cancelado.`, "ok");
  return true;
}
export {
  drawTerminations
};
