// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../ferias.js
import {
  actAndReload,
  amount,
  api,
  BASES,
  baseSection,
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
  table,
  tag
} from "./app.js";
import {
  addDays,
  byName,
  dateForServer,
  dateInput,
  daysBetween,
  forgetTyped,
  formatDate,
  formatMoney,
  formatMoneyBRL,
  formatMonth,
  formatSignedMoney,
  moneyForServer,
  moneyInput,
  readDate,
  shiftMonth,
  showStored
} from "./inputs.js";
var isClt = (e) => e.contract === "CLT";
async function drawVacations(container, ctx) {
  const state = await ctx.state();
  const live = await ctx.liveState();
  const register = registerForm(live);
  const month = monthVacations();
  const base = baseSection();
  const settled = settledSection(live);
  container.append(register.node, month.node, base.node, settled.node);
  const update = (current, stored) => {
    month.load(current, {
      people: new Map(current.employees.map((e) => [e.id, e])),
      rubrics: new Map(current.rubrics.map((r) => [r.id, r.label]))
    });
    base.load(stored, current);
    settled.load(stored);
  };
  ctx.onState(async (current) => update(current, await ctx.liveState()));
  update(state, live);
}
function registerForm(state) {
  const person = personSelect(state.employees.filter(isClt), null);
  person.id = "ferias-pessoa";
  const start = dateInput("", { id: "ferias-inicio" });
  const end = dateInput("", { id: "ferias-fim" });
  const days = el("input", { type: "text", inputMode: "numeric", autocomplete: "off", id: "ferias-dias", class: "ferias-dias" });
  const period = el("p", { class: "dica ferias-periodo", role: "status" });
  const paid = el(
    "select",
    { id: "ferias-pagamento" },
    el("option", { value: "inicio" }),
    el("option", { value: "anterior" })
  );
  const note = el("input", { type: "text", id: "ferias-obs", autocomplete: "off" });
  const save = el("button", { type: "submit", class: "primario" }, "Registrar férias");
  const go = el("span");
  const line = messageLine();
  const form = el(
    "form",
    { class: "bloco ferias-nova", "aria-labelledby": "ferias-nova" },
    el("h2", { id: "ferias-nova" }, "Registrar férias"),
    el(
      "div",
      { class: "campos" },
      field("Funcionário", person, "Só funcionários CLT têm férias."),
      field("Primeiro dia", start, "dd/mm/aaaa"),
      field("Último dia", end, "De 5 a 30 dias, contando os dois."),
      field("Ou quantos dias", days, "A partir do primeiro dia."),
      field("Competência de pagamento", paid),
      field("Observação", note, "Opcional; até 250 caracteres.")
    ),
    period,
    el("div", { class: "acoes" }, save, go, line)
  );
  let byCount = false;
  const showPeriod = () => {
    const first = readDate(start.value);
    const count = Number(days.value.trim());
    if (byCount && first && Number.isInteger(count) && count > 0 && count <= 366) {
      end.value = formatDate(addDays(first, count - 1));
    }
    const last = readDate(end.value);
    const length = first && last ? daysBetween(first, last) + 1 : 0;
    if (!byCount)
      days.value = length > 0 ? String(length) : "";
    period.textContent = length > 0 ? `De ${formatDate(first)} a ${formatDate(last)}: ${length} ${length === 1 ? "dia" : "dias"}; volta ao trabalho em ${formatDate(addDays(last, 1))}.` : "";
  };
  days.addEventListener("input", () => {
    byCount = days.value.trim() !== "";
    showPeriod();
  });
  end.addEventListener("input", () => {
    byCount = false;
    showPeriod();
  });
  for (const input of [start, end])
    input.addEventListener("blur", showPeriod);
  start.addEventListener("input", showPeriod);
  const startMonth = () => readDate(start.value).slice(0, 7);
  const nameMonths = () => {
    const month = startMonth();
    const [own, before] = paid.options;
    own.textContent = month ? `Mês do início (${formatMonth(month)})` : "Mês do início";
    before.textContent = month ? `Mês anterior ao início (${formatMonth(shiftMonth(month, -1))})` : "Mês anterior ao início";
  };
  start.addEventListener("input", nameMonths);
  start.addEventListener("blur", nameMonths);
  nameMonths();
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    go.replaceChildren();
    const body = {
      employee_id: person.value ? Number(person.value) : null,
      inicio: dateForServer(start.value),
      fim: dateForServer(end.value),
      obs: note.value
    };
    if (paid.value === "anterior" && startMonth())
      body.competencia = shiftMonth(startMonth(), -1);
    const chosen = state.employees.find((e) => e.id === body.employee_id);
    const reply = await actAndReload(save, line, () => api.post("ferias", body));
    if (!reply)
      return;
    const target = reply.competencia;
    say(line, `Férias registradas: ${personName(chosen)}, de ${formatDate(readDate(start.value))} a ${formatDate(readDate(end.value))}, pagas em ${formatMonth(target)}. Lance o valor bruto e os descontos.`, "ok");
    const amount2 = document.getElementById(`ferias-${reply.ferias_id}-bruto`);
    if (amount2)
      amount2.focus();
    else
      go.replaceChildren(monthButton(target, line));
    for (const input of [start, end, days, note])
      input.value = "";
    byCount = false;
    person.value = "";
    paid.value = "inicio";
    nameMonths();
    showPeriod();
  });
  return { node: form };
}
function monthVacations() {
  return monthCards({
    id: "ferias-mes",
    title: (month) => `Férias de ${formatMonth(month)}`,
    hint: "Cada férias mostra as competências que toca e os ajustes de cada uma: valores de planos antecipados para o mês do pagamento e créditos proporcionais aos dias trabalhados.",
    closed: "Competência fechada: férias e ajustes são os do fechamento. Reabra o mês para alterar valores.",
    empty: "Nenhuma férias paga ou gozada nesta competência.",
    className: "ferias-lista",
    card: vacationCard,
    items: (state) => state.ferias,
    keyOf: (view) => view.id
  });
}
function vacationCard(id, heading, sectionLine) {
  const title = el("h3", { id: `ferias-${id}` });
  const badges = el("span", { class: "etiquetas" });
  const facts = el("p", { class: "fatos" });
  const gross = moneyInput(null, { id: `ferias-${id}-bruto` });
  const deductions = moneyInput(null, { id: `ferias-${id}-desc` });
  const note = el("input", { type: "text", id: `ferias-${id}-obs`, autocomplete: "off" });
  const save = el("button", { type: "submit", class: "primario" }, "Salvar valores");
  const cancel = el("button", { type: "button", class: "perigo" }, "Cancelar férias");
  const line = messageLine();
  const form = el(
    "form",
    { "aria-label": "Valores das férias" },
    el(
      "div",
      { class: "campos" },
      field("Valor bruto (R$)", gross),
      field("Descontos (R$)", deductions, "INSS, IRRF e outros, somados."),
      field("Observação", note, "Opcional; até 250 caracteres.")
    ),
    el("div", { class: "acoes" }, save, cancel, line)
  );
  const figures = el("div", { class: "ferias-resumo" });
  const adjustments = el("div", { class: "rolagem ferias-ajustes" });
  const node = el(
    "article",
    { class: "bloco ferias-item", "aria-labelledby": title.id, dataset: { ferias: id } },
    el("div", { class: "cabecalho-item" }, title, badges),
    facts,
    form,
    el("div", { class: "ferias-colunas" }, figures, adjustments)
  );
  let view = null;
  let employee = null;
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const body = { ferias_id: id, obs: note.value };
    if (gross.value.trim())
      body.bruto_cents = moneyForServer(gross.value);
    if (deductions.value.trim())
      body.desc_cents = moneyForServer(deductions.value);
    await actAndReload(save, line, async () => {
      const reply = await api.post("ferias/valores", body);
      forgetTyped([gross, deductions, note]);
      return reply;
    }, "Valores das férias salvos.");
  });
  cancel.addEventListener("click", async () => {
    const amounts = view.pendente ? "" : ` O valor bruto (${formatMoneyBRL(view.bruto_cents)}) e os descontos (${formatMoneyBRL(view.desc_cents)}) deixam de ir para ${formatMonth(view.competencia)}.`;
    const sure = await confirmDialog(`Cancelar as férias de ${personName(employee)}?`, [
      `Férias de ${formatDate(view.inicio)} a ${formatDate(view.fim)} (${view.dias} dias), pagas em ${formatMonth(view.competencia)}.${amounts}`,
      `Os ajustes em ${view.competencias.map(formatMonth).join(", ")} são desfeitos. Todas essas competências precisam estar abertas.`,
      "O registro cancelado fica no histórico; para corrigir datas ou pagamento, registre as férias de novo."
    ], "Cancelar férias");
    if (!sure)
      return;
    const reply = await actAndReload(cancel, line, () => api.post("ferias/cancelar", { ferias_id: id }));
    if (!reply)
      return;
    say(sectionLine, `Férias de ${personName(employee)} (${formatDate(view.inicio)} a ${formatDate(view.fim)}) canceladas.`, "ok");
    heading.focus();
  });
  return {
    node,
    load(current, state, { people, rubrics }) {
      view = current;
      employee = people.get(view.employee_id) ?? { id: view.employee_id, reg: "?", full_name: `Funcionário ${view.employee_id}` };
      title.replaceChildren(personLink(employee), ` — ${formatDate(view.inicio)} a ${formatDate(view.fim)}`);
      badges.replaceChildren(
        pendingTag(view.pendente),
        tag(view.paga_nesta ? "Paga nesta competência" : `Paga em ${formatMonth(view.competencia)}`)
      );
      facts.textContent = [
        `${view.dias} dias`,
        `retorno em ${formatDate(view.retorno)}`,
        `pagamento em ${formatMonth(view.competencia)}`,
        `dias trabalhados no mês do pagamento: ${view.dias_trabalhados_saida}`,
        `base: ${BASES[view.base] ?? view.base}`
      ].join(" · ");
      showStored(gross, view.pendente && !view.bruto_cents ? "" : formatMoney(view.bruto_cents));
      showStored(deductions, view.pendente && !view.desc_cents ? "" : formatMoney(view.desc_cents));
      showStored(note, view.obs);
      for (const control of [gross, deductions, note, save, cancel])
        control.disabled = state.closed === true;
      figures.replaceChildren(summary(view));
      adjustments.replaceChildren(adjustmentTable(view, state.month, rubrics));
    }
  };
}
function summary(view) {
  const rows = [
    ["Valor bruto", view.bruto_cents, ""],
    ["Descontos", -view.desc_cents, "debito"],
    ["Débitos de planos no pagamento", -view.debitos_cents, "debito"],
    ["Créditos antecipados", view.antecipados_cents, "credito"]
  ];
  const net = view.liquido_cents;
  return table([
    { label: "Recibo de férias", value: (r) => r[0] },
    { label: "Valor (R$)", class: "valor", value: (r) => el("span", { class: r[1] ? r[2] : "" }, formatMoney(r[1])) }
  ], rows, { footer: ["Líquido", amount(net)] });
}
function adjustmentTable(view, month, rubrics) {
  const body = el("tbody");
  for (const competence of view.competencias) {
    const own = view.ajustes.filter((a) => a.competence === competence);
    const marks = [];
    if (competence === view.competencia)
      marks.push("pagamento");
    if (competence === month)
      marks.push("esta competência");
    const monthCell = () => el(
      "th",
      { scope: "row", rowSpan: Math.max(own.length, 1) },
      formatMonth(competence),
      marks.length ? el("small", {}, ` (${marks.join(", ")})`) : null
    );
    if (own.length === 0) {
      body.append(el(
        "tr",
        { dataset: { competencia: competence }, class: competence === month ? "atual" : "" },
        monthCell(),
        el("td", { colSpan: 3, class: "vazio" }, "Sem ajustes.")
      ));
      continue;
    }
    own.forEach((a, i) => {
      body.append(el(
        "tr",
        { class: `ajuste${competence === month ? " atual" : ""}`, dataset: { competencia: competence } },
        i === 0 ? monthCell() : null,
        el("td", {}, rubrics.get(a.rubric) ?? a.rubric),
        el("td", {}, a.label),
        // Added to its rubric's amount in its month, whatever the rubric's kind: the sign always shows.
        el("td", { class: "valor" }, formatSignedMoney(a.cents))
      ));
    });
  }
  return el(
    "table",
    { class: "lista" },
    el(
      "caption",
      {},
      "Ajustes por competência",
      el("small", {}, " — somados à rubrica no mês: + aumenta o crédito ou o desconto, − diminui")
    ),
    el("thead", {}, el("tr", {}, ["Competência", "Rubrica", "Descrição", "Valor (R$)"].map((label, i) => el("th", { scope: "col", class: i === 3 ? "valor" : "" }, label)))),
    body
  );
}
function settledSection(state) {
  const person = personSelect(state.employees.filter(isClt), null);
  person.id = "ferias-quitadas-pessoa";
  const date = dateInput("", { id: "ferias-quitadas-data" });
  const save = el("button", { type: "submit" }, "Salvar");
  const line = messageLine();
  const listArea = el("div", { class: "rolagem" });
  const form = el(
    "form",
    { class: "bloco", "aria-labelledby": "ferias-quitadas" },
    el("h2", { id: "ferias-quitadas" }, "Férias anteriores ao sistema"),
    el("p", { class: "dica" }, "Para quem já tinha férias tiradas ou pagas antes do sistema: os períodos aquisitivos que terminam até a data informada contam como em dia."),
    el(
      "div",
      { class: "campos" },
      field("Funcionário", person),
      field("Em dia até", date, "dd/mm/aaaa; em branco apaga a data.")
    ),
    el("div", { class: "acoes" }, save, line),
    listArea
  );
  let people = new Map(state.employees.map((e) => [e.id, e]));
  person.addEventListener("change", () => {
    const chosen = people.get(Number(person.value));
    date.value = formatDate(chosen?.ferias_quitado_ate);
  });
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const id = person.value ? Number(person.value) : null;
    const iso = dateForServer(date.value);
    const reply = await actAndReload(save, line, () => api.post("ferias/anteriores", { employee_id: id, quitado_ate: iso }));
    if (!reply)
      return;
    const name = personName(people.get(id));
    say(line, iso === "" ? `${name}: data de férias anteriores apagada.` : `${name}: férias em dia até ${formatDate(iso) || date.value.trim()}.`, "ok");
  });
  return {
    node: form,
    // The register as stored now: the dates are records of the person, not of the month.
    load(live) {
      people = new Map(live.employees.map((e) => [e.id, e]));
      const settled = byName(live.employees.filter((e) => e.ferias_quitado_ate));
      listArea.replaceChildren(table([
        { label: "Funcionário", value: (e) => personLink(e) },
        { label: "Em dia até", value: (e) => formatDate(e.ferias_quitado_ate) }
      ], settled, { caption: "Datas informadas", empty: "Nenhuma data informada." }));
    }
  };
}
export {
  drawVacations
};
