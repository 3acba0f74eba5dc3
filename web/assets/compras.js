// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../importar/envio.js
import { act, actAndReload, ApiError, confirmDialog, el, field, mark, messageLine, say } from "./app.js";
var carried = null;
async function readInMonth(ctx, id, file, month) {
  carried = { id, file };
  try {
    return await ctx.setMonth(month);
  } catch (error) {
    carried = null;
    throw error;
  }
}
function importFlow(kind) {
  const input = el("input", { type: "file", accept: kind.accept, id: `arquivo-${kind.id}` });
  const again = el("button", { type: "button", hidden: true }, "Ler de novo");
  const line = messageLine();
  const holder = el("div", { class: "previa", id: `previa-${kind.id}` });
  let file = null;
  let reading = 0;
  async function read(button) {
    if (!file)
      return;
    const mine = ++reading;
    holder.replaceChildren();
    const reply = await act(button, line, () => kind.read(file), void 0, "Lendo o arquivo…");
    if (!reply || mine !== reading)
      return;
    say(line, "");
    mark(`importar:${kind.id}:resposta`);
    holder.replaceChildren(...previewOf(reply, file));
    mark(`importar:${kind.id}:desenhado`);
  }
  function previewOf(reply, source) {
    const view = kind.show(reply, source);
    if (view.blocked)
      return [...view.nodes.filter(Boolean), el("div", { class: "acoes acoes-importar" }, view.blocked)];
    const commit = el("button", { type: "button", class: "primario" }, kind.commitLabel);
    const commitLine = messageLine();
    const reread = el("button", { type: "button", hidden: true }, "Ler o arquivo de novo");
    reread.addEventListener("click", () => read(reread));
    commit.disabled = !view.ready();
    view.watch?.((ready) => {
      commit.disabled = !ready;
      if (commitLine.classList.contains("erro"))
        say(commitLine, "");
    });
    commit.addEventListener("click", async () => {
      const refused = view.refusal?.();
      if (refused) {
        say(commitLine, refused, "erro");
        commitLine.scrollIntoView({ block: "nearest" });
        return;
      }
      say(commitLine, "");
      const [title, lines, label] = view.confirm();
      if (!await confirmDialog(title, lines, label))
        return;
      reread.hidden = true;
      let expired = false;
      const result = await actAndReload(commit, commitLine, async () => {
        try {
          return await kind.commit({ preview_id: reply.preview_id, ...view.body() });
        } catch (error) {
          if (!(error instanceof ApiError))
            throw error;
          expired = error.status === 410;
          const rows = view.explain?.(error.message);
          throw rows ? new ApiError(error.status, `${error.message} ${rows}`) : error;
        }
      }, void 0, kind.working);
      if (!result)
        commitLine.scrollIntoView({ block: "nearest" });
      if (expired) {
        commit.disabled = true;
        reread.hidden = false;
        reread.focus();
        return;
      }
      if (!result)
        return;
      const done = el(
        "div",
        { class: "resultado", id: `resultado-${kind.id}`, tabIndex: -1 },
        el("h3", {}, "Importação concluída"),
        kind.applied(result)
      );
      holder.replaceChildren(done);
      done.focus();
    });
    return [...view.nodes.filter(Boolean), el("div", { class: "acoes acoes-importar" }, commit, reread, commitLine)];
  }
  input.addEventListener("change", () => {
    file = input.files[0] ?? null;
    again.hidden = !file;
    if (file)
      read(null);
    else
      holder.replaceChildren();
  });
  again.addEventListener("click", () => read(again));
  if (carried?.id === kind.id) {
    ({ file } = carried);
    carried = null;
    const list = new DataTransfer();
    list.items.add(file);
    input.files = list.files;
    again.hidden = false;
    read(null);
  }
  return el(
    "div",
    { class: "importacao" },
    el("div", { class: "escolha-arquivo" }, field(kind.label, input, kind.hint), again),
    line,
    holder
  );
}

// ../importar/pecas.js
import { el as el2, indicator, longTable, personSelect, tag } from "./app.js";
import { formatMoney, formatMonth } from "./inputs.js";
function notice(text) {
  return el2("p", { class: "aviso-caixa" }, text);
}
function previewList(id, label, widths, columns, rows) {
  return el2("div", { class: "rolagem previa-linhas" }, longTable(columns, rows, { id, label, widths, empty: "Nenhuma linha." }));
}
function rowList(names) {
  const shown = names.slice(0, 10);
  const more = names.length - shown.length;
  if (more > 0)
    return `${shown.join(", ")} e mais ${more}`;
  return shown.length > 1 ? `${shown.slice(0, -1).join(", ")} e ${shown.at(-1)}` : shown.join("");
}
var Choices = class {
  constructor(rows, people, { needsCheck, cannotCheck, rowsLabel, rowName, statusOf, twice }) {
    this.rows = rows;
    this.prototype = personSelect(people, null, { withArchived: true, blank: "Não importar" });
    this.names = new Map([...this.prototype.options].map((o) => [o.value, o.textContent]));
    this.chosen = rows.map((row) => ({ employeeId: row.employee_id ?? null, approved: false, byHand: false }));
    this.needsCheck = needsCheck;
    this.cannotCheck = cannotCheck;
    this.rowName = rowName;
    this.statusOf = statusOf;
    this.twice = twice;
    this.checkCells = [];
    this.statusCells = [];
    this.byEmployee = /* @__PURE__ */ new Map();
    this.chosen.forEach((choice, i) => this.place(i, choice.employeeId));
    this.live = { rows: indicator(rowsLabel, ""), waiting: indicator("A conferir", "") };
    this.watchers = [];
    this.changed();
  }
  watch(fn) {
    this.watchers.push(fn);
  }
  changed() {
    const c = this.count();
    this.live.rows.dd.textContent = `${c.rows} (${formatMoney(c.cents)})`;
    this.live.waiting.dd.textContent = String(c.unchecked);
    for (const fn of this.watchers)
      fn(c);
  }
  place(i, id) {
    if (id === null)
      return;
    if (!this.byEmployee.has(id))
      this.byEmployee.set(id, /* @__PURE__ */ new Set());
    this.byEmployee.get(id).add(i);
  }
  // The other rows given to row `i`'s employee.
  sharing(i) {
    const id = this.chosen[i].employeeId;
    return id === null ? [] : [...this.byEmployee.get(id)].filter((j) => j !== i).sort((a, b) => a - b);
  }
  // Row `i` given to employee `id` (null: not imported) by the person.
  choose(i, id) {
    const choice = this.chosen[i];
    const before = choice.employeeId;
    if (before !== null)
      this.byEmployee.get(before).delete(i);
    choice.employeeId = id;
    choice.byHand = true;
    choice.approved = id !== null;
    this.place(i, id);
    const touched = /* @__PURE__ */ new Set([i, ...before === null ? [] : this.byEmployee.get(before), ...id === null ? [] : this.byEmployee.get(id)]);
    for (const j of touched)
      this.drawStatus(j);
    this.drawCheck(i);
    this.changed();
  }
  // How the choice `id` reads in the select, also for an employee outside the list offered (a
  // freelancer the PDF names is still shown as found).
  nameOf(id) {
    const key = id === null ? "" : String(id);
    return this.names.get(key) ?? this.rows.find((r) => r.employee_id === id)?.employee_name ?? `Funcionário ${id}`;
  }
  // Row `i`'s employee; `label` names the row for a reader.
  picker(i, label) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "pessoa-linha";
    const name = this.nameOf(this.chosen[i].employeeId);
    button.textContent = name;
    button.setAttribute("aria-label", `${label}: ${name}. Trocar`);
    button.addEventListener("click", () => {
      const select = this.select(i, label);
      button.replaceWith(select);
      select.focus();
    });
    return button;
  }
  select(i, label) {
    const select = this.prototype.cloneNode(true);
    select.className = "pessoa-linha";
    select.setAttribute("aria-label", label);
    const current = this.chosen[i].employeeId;
    if (current !== null && !this.names.has(String(current))) {
      select.options[0].after(el2("option", { value: String(current) }, this.nameOf(current)));
    }
    select.value = current === null ? "" : String(current);
    select.addEventListener("change", () => this.choose(i, select.value === "" ? null : Number(select.value)));
    return select;
  }
  // The cell that tells row `i`'s situation: as the file was read, until the person changes it.
  statusCell(i) {
    const cell = document.createElement("span");
    cell.className = "situacao-linha";
    this.statusCells[i] = cell;
    this.drawStatus(i);
    return cell;
  }
  drawStatus(i) {
    const cell = this.statusCells[i];
    if (!cell)
      return;
    const choice = this.chosen[i];
    const others = this.sharing(i);
    let node;
    if (others.length) {
      node = tag(`${this.twice} ${others.length > 1 ? "nas linhas" : "na linha"} ${rowList(others.map((j) => this.rowName(j)))}`, "inativo");
    } else if (choice.byHand && choice.employeeId === null) {
      node = tag("Não importar");
    } else if (choice.byHand && choice.employeeId !== this.rows[i].employee_id) {
      node = tag("Escolhido na prévia", "ativo");
    } else {
      node = this.statusOf(this.rows[i]);
    }
    cell.classList.toggle("repetido", others.length > 0);
    cell.replaceChildren(node);
  }
  // The cell that holds row `i`'s check box, drawn again whenever its employee changes.
  checkCell(i, label) {
    const cell = document.createElement("span");
    cell.className = "conferencia";
    this.checkCells[i] = { cell, label };
    this.drawCheck(i);
    return cell;
  }
  drawCheck(i) {
    const { cell, label } = this.checkCells[i] ?? {};
    if (!cell)
      return;
    const choice = this.chosen[i];
    const row = this.rows[i];
    if (choice.employeeId === null || !this.needsCheck(row, choice.employeeId)) {
      choice.approved = false;
      cell.textContent = choice.employeeId === null ? "" : "—";
      return;
    }
    const why = this.cannotCheck?.(row);
    if (why) {
      cell.replaceChildren(tag(why, "inativo"));
      return;
    }
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = choice.approved;
    box.setAttribute("aria-label", label);
    box.addEventListener("change", () => {
      choice.approved = box.checked;
      this.changed();
    });
    const wrap = document.createElement("label");
    wrap.append(box, " Conferida");
    cell.replaceChildren(wrap);
  }
  // Rows `indices` checked in one action, as if each box had been ticked.
  approve(indices) {
    for (const i of indices) {
      this.chosen[i].approved = true;
      this.drawCheck(i);
    }
    this.changed();
  }
  // The commit's mapping: every row with an employee, in the preview's order.
  mapping() {
    const items = [];
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId === null)
        return;
      items.push({ index: this.rows[i].index, employee_id: choice.employeeId, approved: choice.approved });
    });
    return items;
  }
  // How many rows go, their sum, and how many still wait for a check.
  count() {
    let rows = 0;
    let cents = 0;
    let unchecked = 0;
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId === null)
        return;
      rows += 1;
      cents += Number(this.rows[i].cents ?? 0);
      if (this.needsCheck(this.rows[i], choice.employeeId) && !choice.approved)
        unchecked += 1;
    });
    return { rows, cents, unchecked, employees: [...this.byEmployee.values()].filter((set) => set.size).length };
  }
  // The names of the rows that go (an employee chosen) and pass `test(row, choice)`.
  named(test) {
    const names = [];
    this.chosen.forEach((choice, i) => {
      if (choice.employeeId !== null && test(this.rows[i], choice, i))
        names.push(this.rowName(i));
    });
    return names;
  }
  // The rows given to an employee that another row also has.
  repeated() {
    return this.named((row, choice, i) => this.sharing(i).length > 0);
  }
  unchecked() {
    return this.named((row, choice) => this.needsCheck(row, choice.employeeId) && !choice.approved);
  }
};
function mappedPreview(choices, file, month, nodes, confirm, refusals, { foreseen = [], blocked = null } = {}) {
  const explain = (message) => {
    const rows = refusals[message]?.() ?? [];
    if (typeof rows === "string")
      return rows;
    if (!rows.length)
      return "";
    return `${rows.length > 1 ? "Linhas" : "Linha"} em questão: ${rowList(rows)}.`;
  };
  return {
    nodes: [el2("h3", {}, `Prévia: ${file.name} para ${formatMonth(month)}`), ...nodes],
    blocked,
    refusal: () => {
      const message = foreseen.find((m) => refusals[m]().length);
      return message ? `${message} ${explain(message)}` : "";
    },
    ready: () => choices.count().rows > 0,
    watch: (fn) => choices.watch((c) => fn(c.rows > 0)),
    body: () => ({ mapping: choices.mapping(), filename: file.name }),
    confirm: () => confirm(choices.count()),
    explain
  };
}

// ../importar/loja.js
import { act as act2, amount, api, el as el3, indicator as indicator2, indicators, messageLine as messageLine2, table, tag as tag2 } from "./app.js";
import { byName, formatDate, formatMoney as formatMoney2, formatMonth as formatMonth2, plural } from "./inputs.js";
function purchaseStatus(row) {
  switch (row.status) {
    case "matched":
      return tag2("Nome confere", "ativo");
    case "review":
      return tag2(`Nome parecido (${row.similaridade}%)`, "alerta");
    case "homonimo":
      return tag2("Mais de um funcionário com este nome", "inativo");
    case "duplicate":
      return tag2("Funcionário sugerido para mais de uma pessoa", "alerta");
    case "unmatched":
      return tag2("Não encontrado", "inativo");
    default:
      return tag2(row.status);
  }
}
function subtotalOf(row) {
  if (row.subtotal_cents === null)
    return "—";
  if (!row.subtotal_diverge)
    return formatMoney2(row.subtotal_cents);
  return el3(
    "span",
    { class: "negativo" },
    formatMoney2(row.subtotal_cents),
    " ",
    el3("small", { class: "nao-bate" }, `não bate: ${row.linhas_subtotal.length > 1 ? "linhas" : "linha"} ${row.linhas_subtotal.join(", ")}`)
  );
}
function purchasesPreview(ctx, people, rubricLabel, reply, file) {
  const month = ctx.month;
  const rows = reply.linhas;
  const choices = new Choices(rows, people, {
    needsCheck: (row, id) => row.status !== "matched" || row.employee_id !== id || row.subtotal_diverge,
    rowsLabel: "Pessoas a lançar",
    rowName: (i) => `${rows[i].primeira_linha} (${rows[i].nome})`,
    statusOf: purchaseStatus,
    // Allowed (the purchases are added up) but seldom meant.
    twice: "Mesmo funcionário (compras somadas)"
  });
  const warnings = [];
  if (reply.competencia_detectada && reply.competencia_detectada !== month) {
    warnings.push(notice(`As compras da planilha são de ${formatMonth2(reply.competencia_detectada)}; serão lançadas na competência de trabalho, ${formatMonth2(month)}.`));
  }
  if (reply.competencias_encontradas.length > 1) {
    warnings.push(notice(`A planilha tem compras de mais de um mês: ${reply.competencias_encontradas.map(formatMonth2).join(", ")}.`));
  }
  const posted = postedBefore(reply, month);
  if (posted)
    warnings.push(notice(posted.sentence));
  if (reply.subtotais_divergentes) {
    warnings.push(notice(`${plural(reply.subtotais_divergentes, "subtotal da planilha não bate", "subtotais da planilha não batem")} com a soma das compras acima dele: confira as pessoas marcadas antes de importar.`));
  }
  const problems = reply.linhas_com_problema.length ? el3(
    "details",
    { class: "linhas-problema" },
    el3("summary", {}, `${plural(reply.linhas_com_problema.length, "linha não foi lida", "linhas não foram lidas")}${reply.linhas_com_problema.length >= 50 ? " (as 50 primeiras)" : ""}`),
    table([
      { label: "Linha", class: "valor", value: (p) => String(p.linha) },
      { label: "Motivo", value: (p) => p.motivo === "sem nome" ? "Sem nome" : "Valor ilegível" }
    ], reply.linhas_com_problema)
  ) : null;
  const summary = indicators([
    indicator2("Pessoas na planilha", String(rows.length)),
    indicator2("Compras", String(reply.compras)),
    indicator2("Total da planilha", amount(reply.total_cents)),
    indicator2("Subtotais conferidos", reply.subtotais_divergentes ? `${reply.subtotais} (${reply.subtotais_divergentes} não ${reply.subtotais_divergentes === 1 ? "bate" : "batem"})` : String(reply.subtotais)),
    indicator2("Mês das compras", reply.competencia_detectada ? formatMonth2(reply.competencia_detectada) : "sem datas"),
    choices.live.rows,
    choices.live.waiting
  ]);
  const list = previewList(
    "previa-compras-linhas",
    `Pessoas da planilha (${rows.length})`,
    "4rem minmax(9rem, 1.4fr) 5.5rem 7rem 8.5rem minmax(9rem, 1.1fr) minmax(12rem, 1.3fr) 8.5rem",
    [
      { label: "Linha", class: "valor", value: (r) => String(r.primeira_linha) },
      { label: "Nome na planilha", value: (r) => r.nome },
      { label: "Compras", class: "valor", value: (r) => String(r.itens) },
      { label: "Valor", class: "valor", value: (r) => amount(r.cents) },
      { label: "Subtotal", class: "valor", value: subtotalOf },
      { label: "Situação", value: (r) => choices.statusCell(r.index) },
      { label: "Funcionário", value: (r) => choices.picker(r.index, `Funcionário de ${r.nome}`) },
      { label: "Conferência", value: (r) => choices.checkCell(r.index, `${r.nome} conferido`) }
    ],
    rows
  );
  const question = (c) => {
    const lines = [
      `As compras e o valor de ${rubricLabel} de ${formatMonth2(month)} de cada funcionário escolhido são substituídos pelos da planilha (total ${formatMoney2(c.cents)}); os dos outros funcionários ficam como estão.`,
      "Um total zero ou negativo apaga o valor do mês. Uma cópia de segurança do banco é feita antes."
    ];
    if (!posted?.elsewhere) {
      return [`Lançar as compras de ${plural(c.employees, "funcionário", "funcionários")} em ${formatMonth2(month)}?`, lines, "Lançar compras"];
    }
    return [`Lançar de novo compras já lançadas em ${posted.elsewhere}?`, [
      posted.sentence,
      `Lançadas também em ${formatMonth2(month)}, estas compras são descontadas outra vez dos mesmos funcionários.`,
      ...lines
    ], "Lançar de novo"];
  };
  const UNCHECKED = "Há nomes ou subtotais divergentes que precisam ser marcados como conferidos.";
  return mappedPreview(choices, file, month, [summary, ...warnings, problems, list], question, {
    [UNCHECKED]: () => choices.unchecked(),
    "Funcionário não existe mais.": () => choices.named((row, choice) => !people.some((e) => e.id === choice.employeeId))
  }, { foreseen: [UNCHECKED] });
}
function postedBefore(reply, month) {
  const found = reply.ja_lancadas;
  if (!found?.iguais)
    return null;
  const where = (imports) => rowList(imports.map((i) => `${formatMonth2(i.competencia)} (importação de ${formatDate(i.importado_em)})`));
  const which = found.iguais === found.compras ? "Estas compras" : `${found.iguais} das ${found.compras} compras desta planilha`;
  const verb = found.iguais === 1 && found.compras !== 1 ? "já foi lançada" : "já foram lançadas";
  let sentence = `${which} ${verb} em ${where(found.lancamentos)}.`;
  const others = found.lancamentos.filter((i) => i.competencia !== month);
  if (!others.length) {
    sentence += " Lançar de novo nesta competência substitui as compras dos funcionários escolhidos, sem somá-las.";
  }
  return { sentence, elsewhere: rowList([...new Set(others.map((i) => formatMonth2(i.competencia)))]) };
}
function purchaseItems(month, reply) {
  const items = byName(reply.items ?? []);
  const booked = Object.values(reply.lancado ?? {}).reduce((s, v) => s + Number(v), 0);
  const people = new Set(items.map((i) => i.employee_id)).size;
  return el3(
    "section",
    { class: "parte", id: "compras-lancadas" },
    el3("h2", {}, `Compras lançadas em ${formatMonth2(month)}`),
    items.length ? el3("p", { class: "resumo-mes" }, `${plural(items.length, "compra", "compras")} de ${plural(people, "funcionário", "funcionários")}; valor lançado no mês: ${formatMoney2(booked)}.`) : null,
    el3("div", { class: "rolagem previa-linhas" }, table([
      { label: "Funcionário", value: (i) => `${i.full_name} (${i.reg})` },
      { label: "Data", value: (i) => formatDate(i.data) },
      { label: "Histórico", value: (i) => i.historico },
      { label: "Origem", value: (i) => i.origem },
      { label: "Valor", class: "valor", value: (i) => amount(i.cents) },
      { label: "Nome na planilha", value: (i) => i.nome_planilha },
      { label: "Arquivo", value: (i) => `${i.arquivo}, linha ${i.linha}` }
    ], items, { empty: "Nenhuma compra lançada nesta competência." }))
  );
}
function sheetForm() {
  return el3(
    "details",
    { class: "formato-planilha", id: "formato-compras" },
    el3("summary", {}, "Como a planilha deve estar: colunas Funcionário e Valor (Emissão, Histórico, Origem e Baixa quando houver), e uma linha SUBTOTAL depois das compras de cada pessoa"),
    el3(
      "ul",
      {},
      el3("li", {}, "Primeira linha com os títulos das colunas. Obrigatórias: Funcionário (ou Nome, Colaborador, Cliente) e Valor (ou Valor R$, Total). Lidas quando existem: Emissão (ou Data), Histórico (ou Descrição), Origem (ou PDV, Caixa) e Baixa (ou Vencimento)."),
      el3("li", {}, 'Uma linha por compra: o nome do funcionário como na planilha do caixa, a data (dd/mm/aaaa) e o valor ("R$ 45,90", "45,90"; negativo com "-" ou entre parênteses).'),
      el3("li", {}, "Depois das compras de cada pessoa, a linha de subtotal: SUBTOTAL na coluna do funcionário e a soma das compras dela na coluna do valor. As linhas TOTAL e TOTAL GERAL são ignoradas.")
    ),
    el3("pre", { class: "exemplo-planilha" }, [
      "Funcionário;Emissão;Baixa;Origem;Histórico;Valor",
      "JOSÉ DA SILVA;03/03/2025;;PDV - 1;PADARIA;R$ 45,90",
      "JOSÉ DA SILVA;10/03/2025;;PDV - 1;AÇOUGUE;R$ 120,00",
      "SUBTOTAL;;;;;R$ 165,90"
    ].join("\n"))
  );
}
function purchasesPart(ctx, state) {
  const stored = el3("div");
  let people = state.employees ?? [];
  const line = messageLine2();
  const rubricLabel = (state.rubrics ?? []).find((r) => r.id === "comp_merc")?.label ?? "Compras de mercado";
  const flow = importFlow({
    id: "compras",
    label: "Planilha de compras (CSV)",
    accept: ".csv,text/csv,text/plain",
    hint: "A planilha do mês exportada do caixa, salva como CSV (separado por ponto e vírgula). Lança na competência de trabalho.",
    commitLabel: "Lançar compras",
    read: (file) => api.upload("compras/preview", file, { month: ctx.month }),
    show: (reply, file) => purchasesPreview(ctx, people, rubricLabel, reply, file),
    working: "Lançando as compras…",
    commit: (body) => api.post("compras/commit", body),
    applied: (r) => el3("p", {}, `Compras lançadas para ${plural(r.aplicados, "funcionário", "funcionários")}, total ${formatMoney2(r.total_cents)}. As compras do mês estão na lista abaixo.`)
  });
  const redraw = async (s) => {
    people = s.employees ?? [];
    const reply = await act2(null, line, () => api.get("compras/itens", { month: s.month }));
    if (reply)
      stored.replaceChildren(purchaseItems(s.month, reply));
  };
  redraw(state);
  return {
    nodes: [
      el3("p", { class: "dica" }, `Lança as compras de cada funcionário na rubrica ${rubricLabel} da competência.`),
      sheetForm(),
      flow,
      line,
      stored
    ],
    redraw
  };
}

// ../importar/folha.js
import { act as act3, api as api2, el as el4, indicator as indicator3, indicators as indicators2, messageLine as messageLine3, table as table2, tag as tag3, tagOf } from "./app.js";
import {
  byName as byName2,
  formatDate as formatDate2,
  formatMoney as formatMoney3,
  formatMonth as formatMonth3,
  formatTimestamp,
  lastDayOfMonth,
  plural as plural2
} from "./inputs.js";
var PDF_STATUS = {
  matched: ["Confere", "ativo"],
  review: ["Nome diferente do cadastro", "alerta"],
  unmatched: ["Não encontrado", "inativo"],
  duplicate: ["Registro repetido no PDF", "inativo"]
};
function pdfStatus(row) {
  if (row.status === "review" && row.sugestao_por_nome)
    return tag3("Registro não encontrado; sugestão pelo nome", "alerta");
  return tagOf(PDF_STATUS, row.status);
}
function negativeNets(reply) {
  const lines = reply.liquidos_negativos ?? [];
  const negative = lines.reduce((sum, l) => sum + l.cents, 0);
  const agrees = reply.pdf_total_cents === null || reply.pdf_total_cents === reply.sum_cents || reply.pdf_total_cents === reply.sum_cents + negative;
  const nodes = lines.length ? [el4(
    "section",
    { class: "liquidos-negativos" },
    notice(`${plural2(lines.length, "linha tem", "linhas têm")} líquido negativo no PDF: ${lines.length === 1 ? "fica" : "ficam"} fora da importação e ninguém recebe esse valor.`),
    table2([
      { label: "Registro", value: (l) => l.reg_raw },
      { label: "Nome no PDF", value: (l) => l.name },
      { label: "Valor", class: "valor", value: (l) => formatMoney3(l.cents) },
      { label: "Situação", value: (l) => tag3(l.motivo, "inativo") }
    ], lines, { caption: "Linhas não importadas" })
  )] : [];
  return { agrees, nodes };
}
function centsOf(value) {
  if (Array.isArray(value))
    return value.reduce((sum, v) => sum + Number(v?.cents ?? 0), 0);
  return Number(value ?? 0);
}
function reconciliation(reply) {
  const c = reply.conciliacao;
  const apart = reply.valores_a_parte ?? [];
  const nodes = [];
  if (c)
    nodes.push(reconciliationLine(c));
  if (apart.length) {
    nodes.push(el4("section", { class: "valores-a-parte" }, table2([
      { label: "Registro", value: (v) => v.reg },
      { label: "Nome", value: (v) => v.nome },
      { label: "Trechos do PDF", value: (v) => (v.fragmentos ?? []).join(" · ") },
      { label: "Motivo", value: (v) => v.motivo }
    ], apart, { caption: `${plural2(apart.length, "valor listado", "valores listados")} à parte, fora dos salários` })));
  }
  return { differs: c ? totalDiffers(c) : null, nodes };
}
function totalDiffers(c) {
  return c.total_pdf !== null && c.total_pdf !== void 0 && Boolean(c.diferenca);
}
function reconciliationLine(c) {
  const counted = centsOf(c.soma_linhas) + centsOf(c.valores_a_parte) + centsOf(c.ja_importados);
  const allNegatives = Math.abs(centsOf(c.liquidos_negativos));
  const negatives = c.total_pdf !== null && c.total_pdf !== void 0 && counted - allNegatives === c.total_pdf ? allNegatives : 0;
  const terms = [
    ["−", "líquidos negativos", negatives],
    ["+", "valores à parte", centsOf(c.valores_a_parte)],
    ["+", "já importados", centsOf(c.ja_importados)]
  ].filter(([, , cents]) => cents);
  const reached = counted - negatives;
  let sentence = `Soma dos salários ${formatMoney3(c.soma_linhas)}` + terms.map(([sign, label, cents]) => ` ${sign} ${label} ${formatMoney3(cents)}`).join("") + (terms.length ? ` = ${formatMoney3(reached)}` : "");
  const differs = totalDiffers(c);
  if (c.total_pdf === null || c.total_pdf === void 0)
    sentence += "; o PDF não imprime total.";
  else if (!differs)
    sentence += " = Total do PDF";
  else
    sentence += `, mas o Total do PDF é ${formatMoney3(c.total_pdf)}: diferença de ${formatMoney3(Math.abs(c.diferenca))}.`;
  return el4("p", { class: differs ? "conciliacao aviso-caixa" : "conciliacao", id: "conciliacao-pdf" }, sentence);
}
function nameOnlyRows(choices) {
  return choices.rows.filter((row) => row.status === "review" && !row.sugestao_por_nome && !row.duplicate && choices.chosen[row.index].employeeId === row.employee_id && !choices.chosen[row.index].approved && !choices.sharing(row.index).length);
}
function checkAllNames(choices) {
  const box = el4("section", { class: "conferir-nomes", id: "conferir-nomes", "aria-labelledby": "conferir-nomes-titulo" });
  let shown = null;
  const update = () => {
    const rows = nameOnlyRows(choices);
    const key = rows.map((r) => r.index).join(",");
    if (key === shown)
      return;
    shown = key;
    if (!rows.length) {
      box.replaceChildren();
      return;
    }
    const button = el4("button", { type: "button" }, `Conferir todas (${rows.length})`);
    button.addEventListener("click", () => choices.approve(rows.map((r) => r.index)));
    box.replaceChildren(
      el4("h3", { id: "conferir-nomes-titulo" }, `${plural2(rows.length, "linha tem", "linhas têm")} o registro encontrado e só o nome diferente do cadastro`),
      el4("div", { class: "rolagem pares-nomes" }, el4("ol", {}, rows.map((r) => el4(
        "li",
        {},
        `Linha ${r.index + 1}: `,
        el4("span", { class: "nome-arquivo" }, r.name),
        " → ",
        el4("span", { class: "nome-cadastro" }, r.employee_name)
      )))),
      el4("div", { class: "acoes" }, button)
    );
  };
  choices.watch(update);
  update();
  return box;
}
function otherMonth(ctx, reply, file) {
  const detected = reply.detected_month;
  const line = messageLine3();
  const button = el4("button", { type: "button", class: "primario" }, `Trabalhar em ${formatMonth3(detected)} e ler o PDF lá`);
  button.addEventListener("click", () => act3(button, line, () => readInMonth(ctx, "pdf", file, detected)));
  return el4("div", { class: "pdf-outro-mes" }, button, line);
}
function pdfPreview(ctx, state, reply, file) {
  const negatives = negativeNets(reply);
  const reconciled = reconciliation(reply);
  const month = ctx.month;
  const rows = reply.rows;
  const people = state.employees ?? [];
  const choices = new Choices(rows, people.filter((e) => e.contract === "CLT"), {
    // A row is taken as it stands only when the registration found the employee and the names
    // agree, and it goes to that employee; anything else is the person's call.
    needsCheck: (row, id) => row.status !== "matched" || row.employee_id !== id,
    cannotCheck: (row) => row.duplicate ? "Corrija o PDF" : "",
    rowsLabel: "Linhas a importar",
    rowName: (i) => String(rows[i].index + 1),
    statusOf: pdfStatus,
    twice: "Mesmo funcionário"
  });
  const warnings = [];
  const wrongMonth = Boolean(reply.detected_month) && reply.detected_month !== month;
  const sumDiffers = reconciled.differs ?? !negatives.agrees;
  if (wrongMonth) {
    warnings.push(notice(`O PDF é da competência ${formatMonth3(reply.detected_month)} e a competência de trabalho é ${formatMonth3(month)}: ele não pode ser importado aqui. Para importá-lo, trabalhe em ${formatMonth3(reply.detected_month)} (botão no fim da prévia).`));
  }
  if (sumDiffers) {
    warnings.push(notice(reply.conciliacao ? "A soma não chega ao total impresso no PDF: a importação seria recusada. Confira as linhas abaixo e o relatório de origem." : `A soma das linhas reconhecidas (${formatMoney3(reply.sum_cents)}) difere do total impresso no PDF (${formatMoney3(reply.pdf_total_cents)}), uma diferença de ${formatMoney3(Math.abs(reply.pdf_total_cents - reply.sum_cents))}: a importação seria recusada. Confira as linhas abaixo e o relatório de origem.`));
  }
  const duplicates = rows.filter((r) => r.duplicate).length;
  if (duplicates) {
    warnings.push(notice(`${plural2(duplicates, "linha tem", "linhas têm")} registro repetido no PDF: a importação é recusada enquanto uma delas for importada. Corrija o arquivo de origem ou escolha "Não importar" nelas.`));
  }
  if (reply.valor_zero) {
    warnings.push(notice(`${plural2(reply.valor_zero, "linha tem", "linhas têm")} valor zero: o salário do mês desses funcionários será apagado.`));
  }
  if (reply.linhas_ignoradas) {
    warnings.push(notice(`${plural2(reply.linhas_ignoradas, "linha terminada em valor não foi reconhecida", "linhas terminadas em valor não foram reconhecidas")} como salário (sem registro, nome e valor na mesma linha).`));
  }
  const summary = indicators2([
    indicator3("Linhas lidas", `${rows.length} em ${plural2(reply.pages, "página", "páginas")}`),
    indicator3("Formato", reply.format),
    indicator3("Competência do PDF", reply.detected_month ? formatMonth3(reply.detected_month) : "não encontrada"),
    indicator3("Soma reconhecida", formatMoney3(reply.sum_cents)),
    indicator3("Total do PDF", reply.pdf_total_cents === null ? "não impresso" : formatMoney3(reply.pdf_total_cents)),
    choices.live.rows,
    choices.live.waiting
  ]);
  const list = previewList(
    "previa-pdf-linhas",
    `Linhas do PDF (${rows.length})`,
    "4rem 6rem minmax(9rem, 1.4fr) 7rem minmax(9rem, 1.2fr) minmax(12rem, 1.3fr) 8.5rem",
    [
      { label: "Linha", value: (r) => String(r.index + 1) },
      { label: "Registro", value: (r) => r.reg_raw },
      { label: "Nome no PDF", value: (r) => r.name },
      { label: "Valor", class: "valor", value: (r) => formatMoney3(r.cents) },
      { label: "Situação", value: (r) => choices.statusCell(r.index) },
      { label: "Funcionário", value: (r) => choices.picker(r.index, `Funcionário da linha ${r.index + 1}`) },
      { label: "Conferência", value: (r) => choices.checkCell(r.index, `Linha ${r.index + 1} conferida`) }
    ],
    rows
  );
  const missing = missingFromPdf(choices, reply.sem_salario, state, month);
  let blocked = null;
  if (wrongMonth)
    blocked = otherMonth(ctx, reply, file);
  else if (sumDiffers)
    blocked = notice("Nada a importar deste PDF enquanto a soma não conferir com o total impresso.");
  const nodes = [
    summary,
    ...warnings,
    ...reconciled.nodes,
    blocked ? null : checkAllNames(choices),
    list,
    ...negatives.nodes,
    missing
  ];
  const chosenWhere = (test) => () => choices.named((row, choice) => test(row, choice.employeeId));
  const contract = new Map(people.map((e) => [e.id, e.contract]));
  const salaryPlans = new Set((state.scheduled_items ?? []).filter((i) => i.rubric === "salary").map((i) => i.employee_id));
  const REPEATED = "Linhas ou funcionários repetidos.";
  const UNCHECKED = "Há divergências que precisam de aprovação explícita.";
  return mappedPreview(choices, file, month, nodes, (c) => [
    `Importar ${plural2(c.employees, "salário", "salários")} em ${formatMonth3(month)}?`,
    [
      `O salário líquido de ${formatMonth3(month)} de cada funcionário escolhido passa a ser o valor do PDF (soma ${formatMoney3(c.cents)}); um valor zero apaga o salário do mês.`,
      "Uma cópia de segurança do banco é feita antes, e o PDF fica guardado para baixar depois."
    ],
    "Importar salários"
  ], {
    [REPEATED]: () => choices.repeated(),
    [UNCHECKED]: () => choices.unchecked(),
    "Há registro duplicado no PDF. Corrija o arquivo de origem.": chosenWhere((row) => row.duplicate),
    "Freelancer deve ser lancado no calendario de diarias.": chosenWhere((row, id) => contract.get(id) === "FREELANCER"),
    "Funcionário não existe mais.": chosenWhere((row, id) => !contract.has(id)),
    "Ha salario recorrente para um funcionario selecionado. Encerre essa recorrencia na competencia antes de importar o PDF, para evitar pagamento duplicado.": chosenWhere((row, id) => salaryPlans.has(id)),
    // The server names the document's month as it stores it: said again as the screen says months.
    [`Competência do PDF difere da selecionada. Selecione ${reply.detected_month}.`]: () => `O PDF é de ${formatMonth3(reply.detected_month)}: escolha ${formatMonth3(reply.detected_month)} no topo e leia o arquivo de novo.`
  }, { foreseen: [REPEATED, UNCHECKED], blocked });
}
function outsideMonth(employee, absences, month) {
  if (!employee)
    return "";
  const first = `${month}-01`;
  const last = lastDayOfMonth(month);
  if (employee.hired_on && employee.hired_on > last)
    return `Início do contrato em ${formatDate2(employee.hired_on)}`;
  if (employee.terminated_on && employee.terminated_on < first)
    return `Desligado em ${formatDate2(employee.terminated_on)}`;
  const leave = absences.find((a) => a.employee_id === employee.id && a.kind === "inss" && a.start_date <= first && (!a.end_date || a.end_date >= last));
  if (leave)
    return `Afastado pelo INSS o mês todo (desde ${formatDate2(leave.start_date)})`;
  return "";
}
function missingFromPdf(choices, unlisted, state, month) {
  const box = el4("div");
  const byId = new Map((state.employees ?? []).map((e) => [e.id, e]));
  const absences = state.absences ?? [];
  const reasons = new Map(unlisted.map((e) => [e.employee_id, outsideMonth(byId.get(e.employee_id), absences, month)]));
  const leftOut = () => {
    const chosen = new Set(choices.chosen.map((c) => c.employeeId));
    return unlisted.filter((e) => !chosen.has(e.employee_id));
  };
  const draw = (remaining) => {
    const left = byName2(remaining.filter((e) => !reasons.get(e.employee_id)), (e) => e.name);
    const outside = byName2(remaining.filter((e) => reasons.get(e.employee_id)), (e) => e.name);
    const given = unlisted.length - remaining.length;
    const note = given ? ` (${plural2(given, "outro foi escolhido", "outros foram escolhidos")} numa linha)` : "";
    const previous = box.querySelector("details.sem-salario")?.open;
    box.replaceChildren(...[
      left.length ? el4(
        "details",
        { class: "sem-salario", open: previous },
        el4("summary", {}, `${plural2(left.length, "funcionário CLT ativo não aparece", "funcionários CLT ativos não aparecem")} no PDF${note}`),
        table2([
          { label: "Registro", value: (e) => e.reg },
          { label: "Nome", value: (e) => e.name },
          { label: "Setor", value: (e) => e.sector }
        ], left)
      ) : el4("p", { class: "dica sem-salario" }, `Todos os funcionários CLT ativos aparecem no PDF${note}.`),
      outside.length ? el4(
        "div",
        { class: "fora-do-mes" },
        el4("p", {}, `Fora do mês: ${outside.map((e) => e.name).join(", ")}.`),
        table2([
          { label: "Registro", value: (e) => e.reg },
          { label: "Nome", value: (e) => e.name },
          { label: "Motivo", value: (e) => reasons.get(e.employee_id) }
        ], outside, { caption: `${plural2(outside.length, "funcionário CLT não aparece", "funcionários CLT não aparecem")} no PDF e não ${outside.length === 1 ? "trabalhou" : "trabalharam"} no mês` })
      ) : null
    ].filter(Boolean));
  };
  let shown = null;
  const update = () => {
    const remaining = leftOut();
    const key = remaining.map((e) => e.employee_id).join(",");
    if (key === shown)
      return;
    shown = key;
    draw(remaining);
  };
  choices.watch(update);
  update();
  return box;
}
function storedPdfs(state) {
  const imports = state.imports ?? [];
  return el4(
    "section",
    { class: "parte", id: "pdfs-importados" },
    el4("h2", {}, `PDFs importados em ${formatMonth3(state.month)}`),
    table2([
      { label: "Importado em", value: (i) => formatTimestamp(i.created_at) },
      { label: "Arquivo", value: (i) => i.filename },
      { label: "Linhas aplicadas", class: "valor", value: (i) => `${i.rows_applied} de ${i.rows_found}` },
      { label: "Soma", class: "valor", value: (i) => formatMoney3(i.sum_cents) },
      { label: "Total do PDF", class: "valor", value: (i) => i.pdf_total_cents === null ? "—" : formatMoney3(i.pdf_total_cents) },
      {
        label: "PDF",
        value: (i) => el4("a", { href: api2.address("pdf/original", { id: i.id }), download: `folha_${i.competence}.pdf` }, "Baixar PDF")
      }
    ], imports, { empty: "Nenhum PDF importado nesta competência." })
  );
}
function pdfPart(ctx, state) {
  const stored = el4("div");
  let current = state;
  const flow = importFlow({
    id: "pdf",
    label: "Arquivo PDF da folha",
    accept: ".pdf,application/pdf",
    hint: "O resumo de líquidos do sistema de folha, em PDF com texto. Importa para a competência de trabalho.",
    commitLabel: "Importar salários",
    read: (file) => api2.upload("pdf/preview", file, { month: ctx.month }),
    show: (reply, file) => pdfPreview(ctx, current, reply, file),
    working: "Importando os salários…",
    commit: (body) => api2.post("pdf/commit", body),
    applied: (r) => el4("p", {}, `${plural2(r.applied, "salário importado", "salários importados")}, soma ${formatMoney3(r.sum_cents)}. O PDF ficou guardado na lista abaixo.`)
  });
  const redraw = (s) => {
    current = s;
    stored.replaceChildren(storedPdfs(s));
  };
  redraw(state);
  return { nodes: [el4("p", { class: "dica" }, "Lê o salário líquido de cada funcionário no PDF e o lança como Salário líquido da competência."), flow, stored], redraw };
}

// ../importar/planilha.js
import { api as api3, CONTRACTS, el as el5, indicator as indicator4, indicators as indicators3, table as table3, tag as tag4 } from "./app.js";
import { formatDate as formatDate3, formatMoney as formatMoney4, plural as plural3 } from "./inputs.js";
function batchStatus(row) {
  if (row.status === "novo")
    return tag4("Novo", "ativo");
  if (row.status === "existe")
    return tag4(row.motivo || "Já cadastrado");
  return el5("span", {}, tag4("Erro", "inativo"), " ", row.motivo);
}
function batchPreview(reply, file) {
  const rows = reply.linhas;
  const summary = indicators3([
    indicator4("Novos", String(reply.novos)),
    indicator4("Já cadastrados", String(reply.existentes)),
    indicator4("Com erro", String(reply.erros))
  ]);
  const list = previewList(
    "previa-lote-linhas",
    `Linhas da planilha (${rows.length})`,
    "4rem 6rem minmax(9rem, 1.4fr) minmax(7rem, 1fr) 8.5rem minmax(6rem, 0.8fr) minmax(6rem, 0.8fr) 6rem 7.5rem minmax(10rem, 1.4fr)",
    [
      { label: "Linha", class: "valor", value: (r) => String(r.linha) },
      { label: "Registro", value: (r) => r.reg },
      { label: "Nome completo", value: (r) => r.full_name },
      { label: "Nome abreviado", value: (r) => r.short_name },
      { label: "Contrato", value: (r) => CONTRACTS[r.contract] ?? r.contract },
      { label: "Setor", value: (r) => r.sector },
      { label: "Função", value: (r) => r.job_title },
      { label: "Diária", class: "valor", value: (r) => r.daily_cents ? formatMoney4(r.daily_cents) : "" },
      { label: "Início", value: (r) => formatDate3(r.hired_on) },
      { label: "Situação", value: batchStatus }
    ],
    rows
  );
  return {
    nodes: [
      el5("h3", {}, `Prévia: ${file.name}`),
      summary,
      reply.novos ? null : notice("Nenhum funcionário novo na planilha: nada a cadastrar."),
      list
    ],
    ready: () => reply.novos > 0,
    body: () => ({}),
    confirm: () => [`Cadastrar ${plural3(reply.novos, "funcionário novo", "funcionários novos")}?`, [
      "Cada linha nova vira um cadastro ativo; as linhas já cadastradas e as com erro ficam de fora, e nenhum cadastro existente é alterado.",
      "Uma cópia de segurança do banco é feita antes."
    ], "Cadastrar"]
  };
}
function batchResult(reply) {
  const done = el5("p", {}, `${plural3(reply.criados, "funcionário cadastrado", "funcionários cadastrados")}.`);
  if (!reply.falhas.length)
    return done;
  return el5("div", {}, done, table3([
    { label: "Linha", class: "valor", value: (f) => String(f.linha) },
    { label: "Motivo", value: (f) => f.motivo }
  ], reply.falhas, { caption: `${plural3(reply.falhas.length, "linha recusada", "linhas recusadas")}` }));
}
function batchPart() {
  const flow = importFlow({
    id: "lote",
    label: "Planilha de funcionários (CSV)",
    accept: ".csv,text/csv,text/plain",
    hint: "Preencha a planilha modelo e salve como CSV (separado por ponto e vírgula).",
    commitLabel: "Cadastrar funcionários",
    read: (file) => api3.upload("funcionarios/lote/preview", file),
    show: batchPreview,
    working: "Cadastrando os funcionários…",
    commit: (body) => api3.post("funcionarios/lote/commit", body),
    applied: batchResult
  });
  return {
    nodes: [
      el5(
        "p",
        { class: "dica" },
        "Cadastra de uma vez os funcionários de uma planilha. ",
        el5("a", { href: api3.address("funcionarios/modelo.csv"), download: "KAVU_modelo_funcionarios.csv" }, "Baixar a planilha modelo"),
        " com as colunas e dois exemplos."
      ),
      flow
    ],
    redraw: () => {
    }
  };
}

// ../importar/tela.js
import { act as act4, el as el6, keepPlace, messageLine as messageLine4, tabs } from "./app.js";
import { formatMonth as formatMonth4 } from "./inputs.js";
var PARTS = [
  { id: "pdf", title: "PDF da folha", build: pdfPart },
  { id: "compras", title: "Planilha de compras", build: purchasesPart },
  { id: "lote", title: "Planilha de funcionários", build: batchPart }
];
async function drawImports(container, ctx, params) {
  const line = messageLine4();
  container.append(line);
  const state = await act4(null, line, () => ctx.state());
  if (!state)
    return;
  const closed = el6(
    "p",
    { class: "aviso-caixa", hidden: !state.closed },
    `A competência ${formatMonth4(state.month)} está fechada: reabra-a antes de importar salários ou compras.`
  );
  const parts = PARTS.map((part) => {
    const built = part.build(ctx, state);
    const panel = el6("div", { class: "painel-aba", id: `painel-${part.id}` }, built.nodes);
    return { id: part.id, title: part.title, panel, redraw: built.redraw };
  });
  const list = tabs(parts, {
    label: "Importações",
    selected: params.get("aba"),
    // The tab is kept in the address, so a reload opens it again; no re-draw is asked.
    onChoose: (id) => keepPlace({ aba: id })
  });
  container.append(closed, list.node, ...parts.map((p) => p.panel));
  ctx.onState((s) => {
    closed.hidden = !s.closed;
    for (const part of parts)
      part.redraw(s);
  });
}
export {
  drawImports
};
