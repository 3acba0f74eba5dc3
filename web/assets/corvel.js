// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../pessoas.js
import { labelOfStatus } from "./app.js";
import { byName } from "./inputs.js";
var absenceKinds = () => ({ inss: labelOfStatus("inss"), vacation: labelOfStatus("vacation") });
async function readRegister(ctx) {
  const state = await ctx.state();
  const statuses = new Map(state.employees.map((e) => [e.id, e.status]));
  const live = await ctx.liveState();
  return { state, statuses, employees: byName(live.employees) };
}
function isArchived(employee, status) {
  if (status)
    return status === "dismissed" || status === "inactive";
  return employee.active !== 1 || employee.terminated_on !== "";
}
function statusLabel(status) {
  return status ? labelOfStatus(status) : "—";
}
function withoutLeadingZeros(digits) {
  return digits.replace(/^0+(?=\d)/, "");
}
function matches(entry, words) {
  return words.every((word) => entry.text.includes(word) || /^\d+$/.test(word) && entry.reg.includes(withoutLeadingZeros(word)));
}

// ../funcionarios.js
import {
  actAndReload,
  amount,
  api,
  clear,
  confirmDialog,
  CONTRACTS,
  el,
  field,
  markLong,
  messageLine,
  periodsTable,
  personLink,
  PLAN_KINDS,
  planNumber,
  planSituation,
  say,
  situationTag,
  sumOf,
  table,
  tabs,
  tag
} from "./app.js";
import {
  dateForServer,
  dateInput,
  formatDate,
  formatMoney,
  formatMonth,
  moneyForServer,
  moneyInput,
  readDate,
  searchKey
} from "./inputs.js";
async function drawEmployees(container, ctx, params) {
  if (params.has("novo"))
    return drawNewEmployee(container, ctx, params);
  const id = Number(params.get("id"));
  if (Number.isSafeInteger(id) && id > 0)
    return drawPerson(container, ctx, id, params);
  return drawRegister(container, ctx, params);
}
function listHash(params) {
  const keep = new URLSearchParams();
  if (params.get("busca"))
    keep.set("busca", params.get("busca"));
  if (params.get("aba") === "arquivados")
    keep.set("aba", "arquivados");
  const text = keep.toString();
  return `#funcionarios${text ? `?${text}` : ""}`;
}
var REGISTER_TABS = [{ id: "ativos", title: "Ativos" }, { id: "arquivados", title: "Arquivados" }];
async function drawRegister(container, ctx, params) {
  const search = el("input", {
    type: "search",
    id: "busca-funcionarios",
    autocomplete: "off",
    value: params.get("busca") ?? ""
  });
  const create = el("button", { type: "button", class: "primario" }, "Novo funcionário");
  let tabName = params.get("aba") === "arquivados" ? "arquivados" : "ativos";
  const body = el("tbody");
  const empty = el("p", { class: "vazio-lista", hidden: true });
  const note = el("p", { class: "dica" });
  const list = el(
    "table",
    { class: "lista funcionarios" },
    el("caption", { class: "so-leitor" }, "Funcionários"),
    el("thead", {}, el("tr", {}, ["Registro", "Nome", "Nome abreviado", "Setor", "Função", "Contrato", "Situação"].map((label) => el("th", { scope: "col" }, label)))),
    body
  );
  const panel = el("div", { id: "lista-funcionarios", class: "rolagem" }, list);
  const tabList = tabs(REGISTER_TABS, {
    label: "Cadastros",
    selected: tabName,
    panel,
    onChoose: (id) => {
      tabName = id;
      applyFilter();
      remember();
    }
  });
  container.append(
    el(
      "div",
      { class: "barra-busca" },
      field("Buscar", search, "Nome, setor ou registro; acentos, pontuação e maiúsculas não importam."),
      create
    ),
    tabList.node,
    note,
    panel,
    empty
  );
  const rows = /* @__PURE__ */ new Map();
  function rowFor(employee) {
    let row = rows.get(employee.id);
    if (!row) {
      const link = personLink(employee, {
        text: employee.full_name,
        back: listKept
      });
      const cells = Array.from({ length: 7 }, () => el("td"));
      cells[1].append(link);
      row = { tr: el("tr", {}, cells), cells, link };
      rows.set(employee.id, row);
    }
    return row;
  }
  function fill(row, employee, status) {
    const [reg, , shortName, sector, job, contract, situation] = row.cells;
    reg.textContent = employee.reg;
    row.link.textContent = employee.full_name;
    shortName.textContent = employee.short_name;
    sector.textContent = employee.sector;
    job.textContent = employee.job_title;
    contract.textContent = CONTRACTS[employee.contract] ?? employee.contract;
    situation.replaceChildren(tag(statusLabel(status), statusClass(status)));
    if (employee.terminated_on)
      situation.append(" ", el("small", {}, `desligamento ${formatDate(employee.terminated_on)}`));
    for (const cell of row.cells)
      markLong(cell);
    row.archived = isArchived(employee, status);
    row.text = searchKey(`${employee.full_name} ${employee.short_name} ${employee.sector}`);
    row.reg = employee.reg;
  }
  function applyFilter() {
    const words = searchKey(search.value).split(" ").filter(Boolean);
    const counts = { ativos: 0, arquivados: 0 };
    for (const row of rows.values()) {
      const found = matches(row, words);
      const tab = row.archived ? "arquivados" : "ativos";
      if (found)
        counts[tab]++;
      row.tr.hidden = !found || tab !== tabName;
    }
    for (const tab of REGISTER_TABS)
      tabList.button(tab.id).textContent = `${tab.title} (${counts[tab.id]})`;
    empty.hidden = counts[tabName] > 0;
    empty.textContent = words.length ? "Nenhum funcionário encontrado com essa busca." : tabName === "ativos" ? 'Nenhum funcionário ativo. Use "Novo funcionário" para cadastrar.' : "Nenhum funcionário arquivado.";
    panel.hidden = !empty.hidden;
  }
  function listKept() {
    const kept = {};
    if (search.value.trim())
      kept.busca = search.value.trim();
    if (tabName === "arquivados")
      kept.aba = tabName;
    return kept;
  }
  function remember() {
    history.replaceState(null, "", listHash(new URLSearchParams(listKept())));
  }
  async function update() {
    const { state, statuses, employees } = await readRegister(ctx);
    const ordered = employees.map((employee) => {
      const row = rowFor(employee);
      fill(row, employee, statuses.get(employee.id));
      return row.tr;
    });
    const current = body.children;
    if (ordered.length !== current.length || ordered.some((tr, i) => current[i] !== tr))
      body.replaceChildren(...ordered);
    note.textContent = `Situação em ${formatMonth(state.month)}. Arquivados: desligados até o fim desta competência ou com cadastro inativo.` + (state.closed ? " Competência fechada: a situação é a do fechamento; os dados do cadastro são os atuais." : "");
    applyFilter();
  }
  search.addEventListener("input", () => {
    applyFilter();
    remember();
  });
  create.addEventListener("click", () => ctx.go("funcionarios", { novo: "1" }));
  ctx.onState(() => update());
  await update();
}
function statusClass(status) {
  if (status === "active")
    return "ativo";
  if (status === "dismissed" || status === "inactive")
    return "inativo";
  if (status)
    return "alerta";
  return "";
}
function employeeForm(prefix) {
  const input = (name, attrs = {}) => el("input", { type: "text", id: `${prefix}-${name}`, autocomplete: "off", ...attrs });
  const controls = {
    reg: input("reg", { inputMode: "numeric" }),
    full_name: input("nome"),
    short_name: input("abreviado"),
    sector: input("setor"),
    job_title: input("funcao"),
    contract: el(
      "select",
      { id: `${prefix}-contrato` },
      Object.entries(CONTRACTS).map(([value, label]) => el("option", { value }, label))
    ),
    daily_cents: moneyInput(null, { id: `${prefix}-diaria` }),
    hired_on: dateInput("", { id: `${prefix}-inicio` }),
    active: el("input", { type: "checkbox", id: `${prefix}-ativo`, checked: true })
  };
  const fields = el(
    "div",
    { class: "campos cadastro" },
    field("Registro", controls.reg, "Somente números."),
    field("Nome completo", controls.full_name),
    field("Nome abreviado", controls.short_name, "Como aparece nas listas de Vales, Férias, Rescisões e Gestão. O mês e os recibos mostram o nome completo."),
    field("Setor", controls.sector),
    field("Função", controls.job_title),
    field("Contrato", controls.contract),
    field("Diária (R$)", controls.daily_cents, "Valor de cada dia; obrigatória para freelancer."),
    field("Início do contrato", controls.hired_on, "dd/mm/aaaa; pode ficar em branco."),
    el(
      "div",
      { class: "campo marcar" },
      controls.active,
      el("label", { htmlFor: controls.active.id }, "Cadastro ativo")
    )
  );
  let stored = null;
  const read = {
    reg: () => controls.reg.value.trim(),
    full_name: () => controls.full_name.value,
    short_name: () => controls.short_name.value,
    sector: () => controls.sector.value,
    job_title: () => controls.job_title.value,
    contract: () => controls.contract.value,
    daily_cents: () => controls.daily_cents.value.trim() === "" ? 0 : moneyForServer(controls.daily_cents.value),
    hired_on: () => dateForServer(controls.hired_on.value),
    active: () => controls.active.checked
  };
  const shown = (key, e) => {
    if (key === "daily_cents")
      return e.daily_cents ? formatMoney(e.daily_cents) : "";
    if (key === "hired_on")
      return formatDate(e.hired_on);
    return String(e[key] ?? "");
  };
  return {
    fields,
    controls,
    focus: () => controls.reg.focus(),
    // Shows a record; a field the person has changed since the last load keeps what was typed.
    load(employee) {
      for (const [key, control] of Object.entries(controls)) {
        if (key === "active") {
          if (!stored || control.checked === (stored.active === 1))
            control.checked = employee.active === 1;
          continue;
        }
        if (!stored || control.value === shown(key, stored))
          control.value = shown(key, employee);
      }
      stored = employee;
    },
    forget() {
      stored = null;
    },
    reset() {
      const previous = stored;
      stored = null;
      if (previous)
        this.load(previous);
    },
    clear() {
      for (const [key, control] of Object.entries(controls)) {
        if (key === "active")
          control.checked = true;
        else if (key === "contract")
          control.value = "CLT";
        else
          control.value = "";
      }
    },
    body() {
      const body = {};
      for (const [key, value] of Object.entries(read))
        body[key] = value();
      if (controls.daily_cents.value.trim() === "")
        delete body.daily_cents;
      return body;
    },
    changes() {
      const body = {};
      if (!stored)
        return body;
      for (const [key, value] of Object.entries(read)) {
        const now = value();
        const before = key === "active" ? stored.active === 1 : stored[key];
        if (now !== before)
          body[key] = now;
      }
      return body;
    }
  };
}
async function drawNewEmployee(container, ctx, params) {
  const form = employeeForm("novo");
  const save = el("button", { type: "submit", class: "primario" }, "Cadastrar");
  const line = messageLine();
  const formNode = el(
    "form",
    { class: "ficha-cadastro", "aria-label": "Novo funcionário" },
    el("h2", {}, "Novo funcionário"),
    form.fields,
    el("div", { class: "acoes" }, save, line)
  );
  container.append(el("p", {}, el("a", { href: listHash(params) }, "‹ Todos os funcionários")), formNode);
  formNode.addEventListener("submit", async (event) => {
    event.preventDefault();
    const body = form.body();
    const reply = await actAndReload(save, line, () => api.post("employees", body));
    if (!reply)
      return;
    say(line, `Funcionário cadastrado: ${body.full_name.trim()} (registro ${body.reg}).`, "ok");
    line.append(" ", el("a", { href: `#funcionarios?id=${reply.employee_id}` }, "Abrir cadastro"));
    form.clear();
    form.focus();
  });
  form.focus();
}
async function drawPerson(container, ctx, id, params) {
  const title = el("h2", { class: "pessoa-nome" });
  const summary = el("p", { class: "pessoa-resumo" });
  const header = el("div", { class: "pessoa-cabecalho" }, title, summary);
  const form = employeeForm(`pessoa-${id}`);
  const save = el("button", { type: "submit", class: "primario" }, "Salvar alterações");
  const undo = el("button", { type: "button" }, "Desfazer alterações");
  const formLine = messageLine();
  const formNode = el(
    "form",
    { class: "ficha-cadastro", "aria-labelledby": `cadastro-${id}` },
    el("h2", { id: `cadastro-${id}` }, "Cadastro"),
    form.fields,
    el("div", { class: "acoes" }, save, undo, formLine)
  );
  const archive = archiveSection(id);
  const absences = absenceSection(id);
  const sheet = el("section", { class: "ficha-funcionario", "aria-labelledby": `ficha-${id}` });
  const missing = el("p", { class: "aviso-caixa", hidden: true }, "Funcionário não encontrado.");
  const columns = el("div", { class: "pessoa-colunas" }, formNode, el("div", {}, archive.node, absences.node));
  container.append(
    el("p", {}, el("a", { href: listHash(params) }, "‹ Todos os funcionários")),
    missing,
    header,
    columns,
    sheet
  );
  let ticket = 0;
  async function refresh() {
    const mine = ++ticket;
    const [{ state, statuses, employees }, record] = await Promise.all([
      readRegister(ctx),
      api.get("funcionario/ficha", { month: ctx.month, employee_id: id })
    ]);
    if (mine !== ticket)
      return;
    const employee = employees.find((e) => e.id === id);
    missing.hidden = Boolean(employee);
    for (const node of [header, columns, sheet])
      node.hidden = !employee;
    if (!employee)
      return;
    const status = statuses.get(id);
    title.textContent = `${employee.full_name} (registro ${employee.reg})`;
    summary.replaceChildren(
      [
        CONTRACTS[employee.contract] ?? employee.contract,
        employee.sector,
        employee.job_title,
        `Situação em ${formatMonth(state.month)}: `
      ].filter(Boolean).join(" · "),
      tag(statusLabel(status), statusClass(status))
    );
    if (employee.contract === "FREELANCER") {
      summary.append(el("a", { href: `#freelancers?id=${id}` }, "Calendário de diárias"));
    }
    form.load(employee);
    archive.load(employee);
    absences.load(record.ausencias);
    drawSheet(sheet, id, record, state);
  }
  formNode.addEventListener("submit", async (event) => {
    event.preventDefault();
    const changes = form.changes();
    if (Object.keys(changes).length === 0) {
      say(formLine, "Nenhuma alteração para salvar.", "ok");
      return;
    }
    await actAndReload(save, formLine, async () => {
      const reply = await api.put(`employees/${id}`, changes);
      form.forget();
      return reply;
    }, "Cadastro salvo.");
  });
  undo.addEventListener("click", () => {
    form.reset();
    say(formLine, "");
  });
  ctx.onState(() => refresh());
  await refresh();
}
function archiveSection(id) {
  const situation = el("p");
  const date = dateInput("", { id: `arquivar-data-${id}` });
  const archive = el("button", { type: "button" }, "Arquivar");
  const unarchive = el("button", { type: "button" }, "Desarquivar");
  const line = messageLine();
  const node = el(
    "section",
    { class: "bloco", "aria-labelledby": `arquivo-${id}` },
    el("h2", { id: `arquivo-${id}` }, "Arquivamento"),
    situation,
    el("div", { class: "campos" }, field("Data do desligamento", date, "dd/mm/aaaa")),
    el("div", { class: "acoes" }, archive, unarchive, line)
  );
  let employee = null;
  archive.addEventListener("click", async () => {
    const iso = dateForServer(date.value);
    const readable = formatDate(readDate(date.value));
    if (readable) {
      const sure = await confirmDialog(`Arquivar ${employee.full_name}?`, [
        `O desligamento fica registrado em ${readable}${employee.terminated_on ? ` (no lugar de ${formatDate(employee.terminated_on)})` : ""}.`,
        'Do mês desse dia em diante a situação passa a ser "Demitido" e os itens programados ficam retidos.',
        "Nada é apagado: lançamentos, planos, diárias e afastamentos continuam guardados."
      ], "Arquivar");
      if (!sure)
        return;
    }
    const done = await actAndReload(
      archive,
      line,
      () => api.post("employees/archive", { employee_id: id, date: iso }),
      "Cadastro arquivado."
    );
    if (done)
      date.value = "";
  });
  unarchive.addEventListener("click", async () => {
    const sure = await confirmDialog(`Desarquivar ${employee.full_name}?`, [
      employee.terminated_on ? `A data de desligamento (${formatDate(employee.terminated_on)}) é apagada e o cadastro volta a ficar ativo.` : "O cadastro volta a ficar ativo.",
      "É uma correção do cadastro, não uma readmissão. Um desligamento registrado em Rescisões continua registrado."
    ], "Desarquivar");
    if (!sure)
      return;
    await actAndReload(unarchive, line, () => api.post("employees/unarchive", { employee_id: id }), "Arquivamento desfeito.");
  });
  return {
    node,
    load(record) {
      employee = record;
      const parts = [];
      if (record.terminated_on)
        parts.push(`Desligamento em ${formatDate(record.terminated_on)}.`);
      if (record.active !== 1)
        parts.push("Cadastro inativo.");
      situation.textContent = parts.length ? parts.join(" ") : "Cadastro em atividade, sem data de desligamento.";
      archive.textContent = record.terminated_on ? "Alterar data do desligamento" : "Arquivar";
      unarchive.hidden = !record.terminated_on && record.active === 1;
    }
  };
}
function absenceSection(id) {
  const listArea = el("div");
  const kind = el(
    "select",
    { id: `afast-tipo-${id}` },
    Object.entries(absenceKinds()).map(([value, label]) => el("option", { value }, label))
  );
  const start = dateInput("", { id: `afast-inicio-${id}` });
  const end = dateInput("", { id: `afast-fim-${id}` });
  const note = el("input", { type: "text", id: `afast-obs-${id}`, autocomplete: "off", maxLength: 250 });
  const add = el("button", { type: "submit" }, "Registrar afastamento");
  const line = messageLine();
  const form = el(
    "form",
    { class: "afastamento-novo", "aria-label": "Novo afastamento" },
    el(
      "div",
      { class: "campos" },
      field("Tipo", kind),
      field("Início", start, "dd/mm/aaaa"),
      field("Fim", end, "Em branco: sem retorno definido."),
      field("Observação", note)
    ),
    el("div", { class: "acoes" }, add, line)
  );
  const node = el(
    "section",
    { class: "bloco", "aria-labelledby": `afast-${id}` },
    el("h2", { id: `afast-${id}` }, "Afastamentos"),
    listArea,
    form
  );
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const body = { employee_id: id, kind: kind.value, start_date: dateForServer(start.value), note: note.value };
    if (end.value.trim())
      body.end_date = dateForServer(end.value);
    if (await actAndReload(add, line, () => api.post("absences", body), "Afastamento registrado.")) {
      start.value = "";
      end.value = "";
      note.value = "";
    }
  });
  async function remove(absence, button) {
    const period = absence.end_date ? `de ${formatDate(absence.start_date)} a ${formatDate(absence.end_date)}` : `desde ${formatDate(absence.start_date)}, sem retorno definido`;
    const sure = await confirmDialog("Remover afastamento?", [
      `${statusLabel(absence.kind)} ${period}.`,
      "O registro é apagado; a situação dos meses que ele cobria volta a ser calculada sem ele."
    ], "Remover");
    if (!sure)
      return;
    await actAndReload(button, line, () => api.post("absences/remove", { absence_id: absence.id }), "Afastamento removido.");
  }
  return {
    node,
    load(absences) {
      listArea.replaceChildren(table([
        { label: "Tipo", value: (a) => statusLabel(a.kind) },
        { label: "Início", value: (a) => formatDate(a.start_date) },
        { label: "Fim", value: (a) => a.end_date ? formatDate(a.end_date) : "sem retorno definido" },
        { label: "Observação", value: (a) => a.note },
        {
          label: "Ações",
          value: (a) => {
            const button = el("button", { type: "button", class: "perigo" }, "Remover");
            button.setAttribute("aria-label", `Remover afastamento iniciado em ${formatDate(a.start_date)}`);
            button.addEventListener("click", () => remove(a, button));
            return button;
          }
        }
      ], absences, { caption: "Afastamentos registrados", empty: "Nenhum afastamento registrado." }));
    }
  };
}
var total = (rows, key) => sumOf(rows, (row) => row[key]);
function drawSheet(section, id, sheet, state) {
  const labels = new Map((state.rubrics ?? []).map((r) => [r.id, r.label]));
  const history2 = table([
    { label: "Competência", value: (h) => formatMonth(h.month) },
    { label: "Créditos", class: "valor", value: (h) => formatMoney(h.credits) },
    { label: "Débitos", class: "valor", value: (h) => formatMoney(h.debits) },
    { label: "Líquido", class: "valor", value: (h) => amount(h.net) },
    { label: "Mês", value: (h) => h.fechada ? "Fechado" : "Aberto" }
  ], sheet.historico, {
    caption: `Pagamentos dos 12 meses até ${formatMonth(state.month)}`,
    empty: "Nenhum pagamento nesses meses.",
    footer: sheet.historico.length ? [
      "Total",
      formatMoney(total(sheet.historico, "credits")),
      formatMoney(total(sheet.historico, "debits")),
      amount(total(sheet.historico, "net")),
      ""
    ] : null
  });
  const vacations = table([
    { label: "Início", value: (f) => formatDate(f.inicio) },
    { label: "Fim", value: (f) => formatDate(f.fim) },
    { label: "Paga em", value: (f) => formatMonth(f.competencia) },
    { label: "Bruto", class: "valor", value: (f) => formatMoney(f.bruto_cents) },
    { label: "Descontos", class: "valor", value: (f) => formatMoney(f.desc_cents) },
    { label: "Observação", value: (f) => f.obs }
  ], sheet.ferias, {
    caption: "Férias registradas",
    empty: "Nenhum período de férias registrado.",
    footer: sheet.ferias.length ? ["Total", "", "", formatMoney(total(sheet.ferias, "bruto_cents")), formatMoney(total(sheet.ferias, "desc_cents")), ""] : null
  });
  const plans = table([
    { label: "Plano", value: (p) => planNumber(p) },
    { label: "Rubrica", value: (p) => labels.get(p.rubric) ?? p.rubric },
    { label: "Tipo", value: (p) => PLAN_KINDS[p.kind] ?? p.kind },
    { label: "De", value: (p) => formatMonth(p.start_month) },
    { label: "Até", value: (p) => p.end_month ? formatMonth(p.end_month) : "sem fim" },
    { label: "Valor", class: "valor", value: (p) => formatMoney(p.amount_cents) },
    { label: "Total", class: "valor", value: (p) => p.kind === "installment" ? formatMoney(p.total_cents) : "" },
    { label: "Parcelas", class: "valor", value: (p) => p.kind === "installment" ? String(p.installments) : "" },
    { label: "Situação", value: (p) => planSituation(p, state.month) },
    { label: "Operações", class: "valor", value: (p) => String(p.operacoes) },
    { label: "Observação", value: (p) => p.note }
  ], sheet.planos, { caption: "Planos e vales", empty: "Nenhum plano ou vale." });
  section.replaceChildren(
    el("h2", { id: `ficha-${id}` }, "Ficha do funcionário"),
    el("div", { class: "rolagem" }, history2),
    vacationPeriods(sheet.periodos),
    el("div", { class: "rolagem" }, vacations),
    el("div", { class: "rolagem" }, plans)
  );
}
function vacationPeriods(standing) {
  const box = el("div", { class: "ferias-periodos" }, el("h3", {}, "Férias: períodos aquisitivos"));
  if (!standing) {
    box.append(el("p", { class: "dica" }, "Não se aplica: só para CLT ativo e sem data de desligamento."));
    return box;
  }
  if (standing.sem_admissao) {
    box.append(el("p", {}, "Sem data de início do contrato: informe-a no cadastro para calcular os períodos."));
    return box;
  }
  box.append(el(
    "p",
    {},
    "Situação: ",
    situationTag(standing.situacao),
    standing.quitado_ate ? ` · períodos quitados até ${formatDate(standing.quitado_ate)}` : ""
  ));
  box.append(el("div", { class: "rolagem" }, periodsTable(standing.periodos, "Períodos")));
  return box;
}

// ../freelancers.js
import {
  act,
  api as api2,
  append,
  clear as clear2,
  confirmDialog as confirmDialog2,
  declareUnsaved,
  el as el2,
  field as field2,
  messageLine as messageLine2,
  monthCalendar,
  personSelect,
  say as say2,
  table as table2
} from "./app.js";
import {
  formatDate as formatDate2,
  formatMoney as formatMoney2,
  formatMoneyBRL,
  formatMonth as formatMonth2,
  lastDayOfMonth,
  monthName,
  weekdayName
} from "./inputs.js";
function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
function ofTheMonth(employee, month, withDays) {
  if (withDays.has(employee.id))
    return true;
  if (employee.active !== 1)
    return false;
  if (employee.terminated_on && employee.terminated_on < `${month}-01`)
    return false;
  if (employee.hired_on && employee.hired_on > lastDayOfMonth(month))
    return false;
  return true;
}
async function drawFreelancers(container, ctx, params) {
  const state = await ctx.state();
  const freelancers = state.employees.filter((e) => e.contract === "FREELANCER");
  const withDays = new Set(state.components.filter((c) => c.type === "freelance").map((c) => c.employee_id));
  const ofMonth = freelancers.filter((e) => ofTheMonth(e, state.month, withDays));
  const chosen = Number(params.get("id")) || null;
  const select = personSelect(freelancers, chosen, { withArchived: true, blank: `Todos os freelancers do mês (${ofMonth.length})` });
  select.id = "freelancer-escolha";
  select.addEventListener("change", () => ctx.go("freelancers", select.value ? { id: select.value } : void 0));
  container.append(el2("div", { class: "barra-busca" }, field2("Freelancer", select)));
  const shown = chosen ? [chosen] : ofMonth.map((e) => e.id);
  if (shown.length === 0) {
    container.append(el2("p", { class: "vazio-lista" }, freelancers.length ? `Nenhum freelancer trabalha em ${formatMonth2(state.month)}.` : 'Nenhum freelancer cadastrado. Cadastre em Funcionários com o contrato "Freelancer".'));
    return;
  }
  const calendars = shown.map((id) => freelancerCalendar(ctx, id));
  container.append(...calendars.map((c) => c.node));
  let closed = state.closed;
  ctx.onState((now) => {
    if (now.closed === closed)
      return;
    closed = now.closed;
    for (const c of calendars)
      c.load();
  });
  await Promise.all(calendars.map((c) => c.load()));
}
function freelancerCalendar(ctx, employeeId) {
  const month = ctx.month;
  const heading = el2("h2", { id: `diarias-${employeeId}` });
  const info = el2("p", { class: "diarias-info" });
  const grid = el2("table", { class: "calendario diarias-mes" });
  const saved = el2("p", { class: "diarias-total" });
  const pending = el2("p", { class: "diarias-pendente", "aria-live": "polite" });
  const save = el2("button", { type: "button", class: "primario", disabled: true }, "Salvar dias");
  const undo = el2("button", { type: "button", disabled: true }, "Desfazer");
  const reprice = el2("button", { type: "button", hidden: true }, "Salvar com a diária atual em todos os dias");
  const line = messageLine2();
  const node = el2(
    "section",
    { class: "diarias", "aria-labelledby": heading.id },
    heading,
    info,
    grid,
    saved,
    pending,
    el2("div", { class: "acoes" }, save, undo, reprice, line)
  );
  let calendar = null;
  let stored = /* @__PURE__ */ new Map();
  const ticked = /* @__PURE__ */ new Set();
  const buttons = [];
  function priceOf(day) {
    return stored.get(day) ?? calendar.employee.daily_cents;
  }
  function dayNote(day) {
    const e = calendar.employee;
    if (calendar.absences.some((a) => a.start_date <= day && (a.end_date === "" || a.end_date >= day)))
      return "afastado";
    if (e.hired_on && day < e.hired_on)
      return "antes do início";
    if (e.terminated_on && day > e.terminated_on)
      return "desligado";
    return "";
  }
  function drawGrid() {
    buttons.length = 0;
    const table3 = monthCalendar(month, { caption: capitalised(monthName(month)) }, (td, day, d) => {
      const button = el2("button", { type: "button", class: "dia", dataset: { dia: day }, tabIndex: -1 });
      button.addEventListener("click", () => toggle(day));
      button.addEventListener("keydown", (event) => move(event, d - 1));
      buttons.push(button);
      td.append(button);
    });
    grid.replaceChildren(...table3.childNodes);
    buttons[0].tabIndex = 0;
  }
  function move(event, index) {
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    let target;
    if (event.key in steps)
      target = index + steps[event.key];
    else if (event.key === "Home")
      target = 0;
    else if (event.key === "End")
      target = buttons.length - 1;
    else
      return;
    event.preventDefault();
    target = Math.max(0, Math.min(buttons.length - 1, target));
    buttons[index].tabIndex = -1;
    buttons[target].tabIndex = 0;
    buttons[target].focus();
  }
  function toggle(day) {
    if (ticked.has(day))
      ticked.delete(day);
    else
      ticked.add(day);
    const index = buttons.findIndex((b) => b.dataset.dia === day);
    for (const b of buttons)
      b.tabIndex = -1;
    buttons[index].tabIndex = 0;
    paint();
  }
  function changed() {
    if (ticked.size !== stored.size)
      return true;
    for (const day of ticked)
      if (!stored.has(day))
        return true;
    return false;
  }
  function paint() {
    const closed = calendar.closed;
    for (const button of buttons) {
      const day = button.dataset.dia;
      const on = ticked.has(day);
      const note = dayNote(day);
      const d = Number(day.slice(8));
      const weekday = weekdayName(day);
      button.setAttribute("aria-pressed", String(on));
      button.disabled = closed;
      button.classList.toggle("marcado", on);
      button.classList.toggle("novo", on && !stored.has(day));
      button.classList.toggle("restrito", note !== "");
      button.title = note ? `Dia ${note}` : "";
      append(clear2(button), [
        el2("span", { class: "dia-numero" }, String(d)),
        el2("span", { class: "dia-valor valor" }, on ? formatMoney2(priceOf(day)) : ""),
        note ? el2("span", { class: "dia-nota" }, note) : null
      ]);
      button.setAttribute("aria-label", `${formatDate2(day)}, ${weekday}${on ? `, ${formatMoneyBRL(priceOf(day))}` : ""}${note ? `, ${note}` : ""}`);
    }
    const dirty = changed();
    let total2 = 0;
    for (const day of ticked)
      total2 += priceOf(day);
    pending.textContent = dirty ? `Alterações não salvas: ${ticked.size} dia(s), ${formatMoneyBRL(total2)} ao salvar.` : "";
    save.disabled = closed || !dirty;
    undo.disabled = !dirty;
    const rate = calendar.employee.daily_cents;
    reprice.hidden = closed || ![...ticked].some((day) => priceOf(day) !== rate);
  }
  async function load() {
    calendar = await api2.get("freelance", { employee_id: employeeId, month });
    const e = calendar.employee;
    stored = new Map(calendar.days.map((d) => [d.work_date, d.cents]));
    ticked.clear();
    for (const day of stored.keys())
      ticked.add(day);
    heading.textContent = `${e.full_name} (registro ${e.reg})`;
    info.textContent = `Diária atual: ${formatMoneyBRL(e.daily_cents)}` + (e.hired_on ? ` · início ${formatDate2(e.hired_on)}` : "") + (e.terminated_on ? ` · desligamento ${formatDate2(e.terminated_on)}` : "") + (calendar.closed ? " · Mês fechado: os dias ficam como foram salvos; reabra o mês para alterar." : "");
    saved.textContent = `Total salvo em ${formatMonth2(month)}: ${formatMoneyBRL(calendar.total_cents)} (${calendar.days.length} dia(s))`;
    if (!buttons.length)
      drawGrid();
    paint();
  }
  async function send(withCurrentRate) {
    const days = [...ticked].sort();
    const body = { month, employee_id: employeeId, days };
    if (withCurrentRate)
      body.reprice = true;
    const button = withCurrentRate ? reprice : save;
    const reply = await act(button, line, async () => {
      const result = await api2.post("freelance/days", body);
      await load();
      await ctx.reload();
      return result;
    });
    paint();
    if (reply)
      say2(line, `Dias salvos: ${reply.days} dia(s), ${formatMoneyBRL(reply.total_cents)}.`, "ok");
  }
  save.addEventListener("click", () => send(false));
  reprice.addEventListener("click", async () => {
    const rate = formatMoneyBRL(calendar.employee.daily_cents);
    const sure = await confirmDialog2("Reaplicar a diária atual?", [
      `Todos os dias marcados em ${formatMonth2(month)} passam a valer ${rate}, inclusive os já salvos com outro valor.`
    ], "Salvar com a diária atual");
    if (sure)
      send(true);
  });
  undo.addEventListener("click", () => {
    ticked.clear();
    for (const day of stored.keys())
      ticked.add(day);
    say2(line, "");
    paint();
  });
  declareUnsaved(() => {
    if (!calendar || !changed())
      return [];
    const e = calendar.employee;
    const added = [...ticked].filter((day) => !stored.has(day)).length;
    const removed = [...stored.keys()].filter((day) => !ticked.has(day)).length;
    const what = [added ? `${added} dia(s) marcado(s)` : "", removed ? `${removed} dia(s) desmarcado(s)` : ""].filter(Boolean).join(" e ");
    return [{ text: `Freelancers · ${e.full_name} (${e.reg}) · diárias de ${formatMonth2(month)}: ${what}, não salvos`, month }];
  }, ctx.leaving);
  async function open() {
    await act(null, line, load);
  }
  return { node, load: open };
}
export {
  drawEmployees,
  drawFreelancers
};
