// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../leituras.js
import { act, el, mark, personName } from "./app.js";
var MONEY = "valor";
function peopleOf(state) {
  return new Map((state.employees ?? []).map((e) => [e.id, e]));
}
function nameOf(people, id) {
  const person = people.get(id);
  return person ? personName(person) : `Funcionário ${id}`;
}
function scroller(node) {
  return el("div", { class: "rolagem" }, node);
}
function withId(node, id) {
  node.id = id;
  return node;
}
var newest = /* @__PURE__ */ new WeakMap();
async function show(holder, line, view, read, draw) {
  const ticket = (newest.get(holder) ?? 0) + 1;
  newest.set(holder, ticket);
  return act(null, line, async () => {
    const replies = await read();
    if (newest.get(holder) !== ticket)
      return;
    mark(`gestao:${view}:resposta`);
    holder.replaceChildren(...[].concat(draw(...replies)));
    mark(`gestao:${view}:desenhado`);
  });
}
function part(title, ...children) {
  return el("section", { class: "parte" }, el("h2", {}, title), ...children);
}

// ../relatorio.js
import {
  amount,
  api,
  el as el2,
  indicator,
  indicators,
  messageLine,
  pendingTag,
  RUBRIC_KINDS,
  sumOf,
  table,
  tag
} from "./app.js";
import { formatDate, formatTimestamp, monthName, plural } from "./inputs.js";
async function drawReport(container, ctx) {
  const line = messageLine();
  const holder = el2("div", { class: "relatorio" });
  container.append(line, holder);
  const refresh = () => show(
    holder,
    line,
    "relatorio",
    () => Promise.all([api.get("report", { month: ctx.month }), ctx.state()]),
    (report, state) => reportView(report, peopleOf(state))
  );
  ctx.onState(refresh);
  await refresh();
}
function reportView(report, people) {
  const general = report.general;
  return [
    closedNotice(report),
    part("Totais por setor", scroller(sectorTable(report))),
    part("Rubricas por setor", scroller(rubricTable(report))),
    part("Indicadores do mês", reportFigures(report)),
    part("Férias pagas na competência", scroller(vacationTable(report, people))),
    part("Rescisões da competência", scroller(terminationTable(report, people))),
    part(
      "Saldos negativos",
      el2(
        "p",
        { class: "dica" },
        "Quem tem mais débitos que créditos não recebe no mês; ao fechar, o saldo vira débito na competência seguinte."
      ),
      scroller(negativeTable(report, people, general))
    )
  ];
}
function closedNotice(report) {
  const title = `Relatório de ${monthName(report.month)}`;
  if (!report.closed)
    return el2("p", { class: "resumo-mes" }, `${title}: competência aberta, valores calculados agora.`);
  return el2(
    "p",
    { class: "aviso-caixa", id: "relatorio-fechado" },
    `${title}: competência fechada em ${formatTimestamp(report.closed_at)}. O relatório mostra os valores guardados no fechamento.`
  );
}
function sectorTable(report) {
  const columns = [
    { label: "Setor", value: (b) => b.label },
    { label: "Pessoas", class: MONEY, value: (b) => String(b.people) },
    { label: "Dias de freelancer", class: MONEY, value: (b) => String(b.days) },
    { label: "Créditos", class: MONEY, value: (b) => amount(b.credits) },
    { label: "CLT", class: MONEY, value: (b) => amount(b.clt) },
    { label: "Freelancers", class: MONEY, value: (b) => amount(b.freelancer) },
    { label: "Débitos", class: MONEY, value: (b) => amount(b.debits) },
    { label: "Líquido", class: MONEY, value: (b) => amount(b.net) },
    { label: "Rescisões", class: MONEY, value: (b) => String(b.rescisoes ?? 0) },
    { label: "FGTS", class: MONEY, value: (b) => amount(b.fgts ?? 0) }
  ];
  const footer = columns.map((c) => c.value(report.general));
  return withId(table(columns, report.sectors, {
    caption: "Cada setor e, na última linha, o consolidado geral",
    footer,
    empty: "Nenhum valor lançado na competência."
  }), "relatorio-setores");
}
function reportRubrics(report) {
  const catalogue = new Map(report.rubrics.map((r) => [r.id, r]));
  return Object.keys(report.general.rubrics).map((id) => catalogue.get(id) ?? { id, label: id, kind: null }).filter((r) => !r.oculta || report.sectors.some((b) => b.rubrics[r.id]) || report.general.rubrics[r.id]);
}
function rubricTable(report) {
  const blocks = [report.general, ...report.sectors];
  const columns = [
    { label: "Rubrica", value: (r) => r.label },
    { label: "Tipo", value: (r) => tag(RUBRIC_KINDS[r.kind] ?? "—", r.kind === "credit" ? "ativo" : "inativo") },
    ...blocks.map((b) => ({ label: b.label, class: MONEY, value: (r) => amount(b.rubrics[r.id] ?? 0) }))
  ];
  return withId(table(columns, reportRubrics(report), {
    caption: "Soma de cada rubrica no consolidado geral e em cada setor",
    footer: ["Líquido", "", ...blocks.map((b) => amount(b.net))]
  }), "relatorio-rubricas");
}
function reportFigures(report) {
  const g = report.general;
  const figure = (key, label, value, hint) => indicator(label, value, { key, hint, amount: true });
  return indicators([
    figure("net", "Líquido do mês", amount(g.net)),
    figure("saldo_negativo", "Saldos negativos", amount(g.saldo_negativo), plural(report.negative_count, "pessoa", "pessoas")),
    figure("efetivo", "Efetivo a pagar", amount(g.efetivo), "Líquido mais os saldos negativos"),
    figure("ferias", "Férias pagas", String(g.ferias), `${report.ferias_pendentes} sem valores`),
    figure("ferias_bruto", "Férias: bruto", amount(g.ferias_bruto)),
    figure("ferias_desc", "Férias: descontos", amount(g.ferias_desc)),
    figure("rescisoes", "Rescisões", String(g.rescisoes), `${report.rescisoes_pendentes} sem valores`),
    figure("verbas", "Verbas rescisórias", amount(g.verbas)),
    figure("fgts", "FGTS das rescisões", amount(g.fgts)),
    figure("held_count", "Itens retidos", String(report.held_count), "Programações fora do total do mês"),
    figure("unassigned", "Pessoas sem setor", String(report.unassigned))
  ], "relatorio-indicadores");
}
function vacationTable(report, people) {
  const rows = report.ferias;
  const columns = [
    { label: "Pessoa", value: (f) => nameOf(people, f.employee_id) },
    { label: "Início", value: (f) => formatDate(f.inicio) },
    { label: "Fim", value: (f) => formatDate(f.fim) },
    { label: "Dias", class: MONEY, value: (f) => String(f.dias ?? "") },
    { label: "Bruto", class: MONEY, value: (f) => amount(f.bruto_cents) },
    { label: "Descontos", class: MONEY, value: (f) => amount(f.desc_cents) },
    { label: "Líquido", class: MONEY, value: (f) => amount(f.liquido_cents) },
    { label: "Valores", value: (f) => pendingTag(f.pendente) }
  ];
  const g = report.general;
  return withId(table(columns, rows, {
    empty: "Nenhum pagamento de férias nesta competência.",
    footer: rows.length ? [
      `Total (${g.ferias})`,
      "",
      "",
      String(sumOf(rows, (f) => f.dias)),
      amount(g.ferias_bruto),
      amount(g.ferias_desc),
      amount(sumOf(rows, (f) => f.liquido_cents)),
      `${report.ferias_pendentes} pendente(s)`
    ] : null
  }), "relatorio-ferias");
}
function terminationTable(report, people) {
  const rows = report.rescisoes;
  const columns = [
    { label: "Pessoa", value: (r) => nameOf(people, r.employee_id) },
    { label: "Tipo", value: (r) => r.tipo_label || r.tipo },
    { label: "Data", value: (r) => formatDate(r.data) },
    { label: "Fim do aviso", value: (r) => formatDate(r.aviso_fim) },
    { label: "Verbas", class: MONEY, value: (r) => amount(r.verbas_cents) },
    { label: "FGTS", class: MONEY, value: (r) => amount(r.fgts_cents) },
    { label: "Valores", value: (r) => pendingTag(r.pendente) }
  ];
  const g = report.general;
  return withId(table(columns, rows, {
    empty: "Nenhuma rescisão nesta competência.",
    footer: rows.length ? [
      `Total (${g.rescisoes})`,
      "",
      "",
      "",
      amount(g.verbas),
      amount(g.fgts),
      `${report.rescisoes_pendentes} pendente(s)`
    ] : null
  }), "relatorio-rescisoes");
}
function negativeTable(report, people, general) {
  const columns = [
    { label: "Pessoa", value: (n) => nameOf(people, n.employee_id) },
    { label: "Setor", value: (n) => people.get(n.employee_id)?.sector || "Não informado" },
    { label: "Saldo negativo", class: MONEY, value: (n) => amount(n.cents) }
  ];
  return withId(table(columns, report.negativos, {
    empty: "Ninguém com saldo negativo.",
    footer: report.negativos.length ? [plural(report.negative_count, "pessoa", "pessoas"), "", amount(general.saldo_negativo)] : null
  }), "relatorio-negativos");
}

// ../auditoria.js
import { api as api2, el as el3, messageLine as messageLine2, table as table2 } from "./app.js";
import { formatTimestamp as formatTimestamp2 } from "./inputs.js";
async function drawAudits(container, ctx) {
  const line = messageLine2();
  const holder = el3("div");
  container.append(el3("p", { class: "dica" }, "As 70 ações mais recentes, da mais nova para a mais antiga."), line, holder);
  const refresh = () => show(holder, line, "auditoria", async () => [await api2.get("audits")], (reply) => scroller(withId(table2([
    { label: "Data e hora", value: (a) => el3("time", { dateTime: a.created_at }, formatTimestamp2(a.created_at)) },
    { label: "Ação", value: (a) => a.action },
    { label: "Detalhe", value: (a) => a.detail }
  ], reply.items, { empty: "Nenhuma ação registrada." }), "auditoria-lista")));
  ctx.onState(refresh);
  await refresh();
}

// ../gestao.js
import {
  act as act2,
  amount as amount2,
  api as api3,
  append,
  el as el4,
  indicator as indicator2,
  indicators as indicators2,
  keepPlace,
  longTable,
  messageLine as messageLine3,
  monthCalendar,
  periodsTable,
  RUBRIC_KINDS as RUBRIC_KINDS2,
  situationTag,
  sumOf as sumOf2,
  table as table3,
  tabs,
  tag as tag2,
  tagOf,
  VACATION_SITUATIONS
} from "./app.js";
import { formatDate as formatDate2, formatMoneyBRL, formatMonth, formatPercent, monthName as monthName2, plural as plural2 } from "./inputs.js";
var TABS = [
  { id: "resumo", title: "Resumo e origens", draw: drawSummary },
  { id: "evolucao", title: "Evolução", draw: drawEvolution },
  { id: "pendencias", title: "Pendências", draw: drawChecklist },
  { id: "comparativo", title: "Comparativo", draw: drawComparison },
  { id: "periodos", title: "Períodos de férias", draw: drawPeriods },
  { id: "calendario", title: "Calendário", draw: drawCalendar },
  { id: "lembretes", title: "Lembretes", draw: drawReminders }
];
async function drawManagement(container, ctx, params) {
  const panel = el4("div", { id: "gestao-painel", class: "painel-aba", tabIndex: 0 });
  let current = TABS.find((t) => t.id === params?.get("aba")) ?? TABS[0];
  const place = { meses: params?.get("meses") };
  let ticket = 0;
  const open = async () => {
    const tab = current;
    keepPlace({ aba: tab.id });
    const mine = ++ticket;
    const holder = el4("div");
    const line = messageLine3();
    panel.replaceChildren(line, holder);
    const state = await act2(null, line, () => ctx.state());
    if (!state || mine !== ticket)
      return;
    await tab.draw(holder, line, ctx, peopleOf(state), place);
  };
  const list = tabs(TABS, {
    label: "Relatórios de gestão",
    selected: current.id,
    panel,
    onChoose: (id) => {
      current = TABS.find((t) => t.id === id);
      open();
    }
  });
  container.append(list.node, panel);
  ctx.onState(() => open());
  await open();
}
async function drawSummary(holder, line, ctx) {
  await show(holder, line, "resumo", async () => [await api3.get("gestao/painel", { month: ctx.month })], (panel) => {
    const totals = panel.comparativo.totais;
    const figure = (key, label, value) => indicator2(label, value, { key, amount: true });
    const origins = panel.origens;
    const columns = [
      { label: "Origem", value: (o) => o.label },
      { label: "Pessoas", class: MONEY, value: (o) => String(o.pessoas) },
      { label: "Créditos", class: MONEY, value: (o) => amount2(o.credits) },
      { label: "Débitos", class: MONEY, value: (o) => amount2(o.debits) },
      { label: "Líquido", class: MONEY, value: (o) => amount2(o.net) }
    ];
    return [
      part(`Resumo de ${monthName2(ctx.month)}`, indicators2([
        figure("credits", "Créditos", amount2(totals.credits.atual)),
        figure("debits", "Débitos", amount2(totals.debits.atual)),
        figure("net", "Líquido", amount2(totals.net.atual)),
        figure("efetivo", "Efetivo a pagar", amount2(totals.efetivo.atual)),
        figure("pessoas", "Pessoas com valores", String(panel.comparativo.pessoas_qtd.atual))
      ], "gestao-resumo")),
      part("Origens dos pagamentos", scroller(withId(table3(columns, origins, {
        caption: "De onde vêm os valores do mês (itens retidos ficam de fora)",
        footer: [
          "Total",
          "",
          amount2(sumOf2(origins, (o) => o.credits)),
          amount2(sumOf2(origins, (o) => o.debits)),
          amount2(sumOf2(origins, (o) => o.net))
        ]
      }), "gestao-origens")))
    ];
  });
}
var SERIES = [
  { key: "credits", label: "Créditos" },
  { key: "debits", label: "Débitos" },
  { key: "net", label: "Líquido" },
  { key: "efetivo", label: "Efetivo a pagar" }
];
var MONTH_CHOICES = [3, 6, 12, 18, 24];
async function drawEvolution(holder, line, ctx, people, place) {
  const chosen = MONTH_CHOICES.includes(Number(place.meses)) ? Number(place.meses) : 12;
  const months = el4(
    "select",
    { id: "evolucao-meses" },
    MONTH_CHOICES.map((n) => el4("option", { value: String(n), selected: n === chosen }, `${n} meses`))
  );
  const chart = el4("div");
  const controls = el4("div", { class: "acoes" }, el4("label", { htmlFor: "evolucao-meses" }, "Período"), months);
  const load = () => show(
    chart,
    line,
    "evolucao",
    async () => [await api3.get("gestao/evolucao", { month: ctx.month, n: months.value })],
    (series) => evolutionView(series.meses)
  );
  months.addEventListener("change", () => {
    place.meses = months.value;
    keepPlace({ meses: months.value });
    load();
  });
  holder.replaceChildren(controls, chart);
  await load();
}
function evolutionView(meses) {
  return [
    part("Evolução mês a mês", evolutionChart(meses), legend()),
    part("Números do gráfico", scroller(evolutionTable(meses))),
    part("Líquido por setor", scroller(sectorEvolutionTable(meses)))
  ];
}
function legend() {
  return el4(
    "ul",
    { class: "legenda", "aria-hidden": "true" },
    SERIES.map((s) => el4("li", {}, el4("span", { class: `amostra serie-${s.key}` }), s.label)),
    el4("li", {}, el4("span", { class: "amostra vazio" }), "Mês sem lançamentos")
  );
}
var SVG = "http://www.w3.org/2000/svg";
function svg(tag3, attributes = {}, ...children) {
  const node = document.createElementNS(SVG, tag3);
  for (const [key, value] of Object.entries(attributes))
    node.setAttribute(key, String(value));
  for (const child of children)
    node.append(child);
  return node;
}
function niceStep(range, count) {
  const raw = Math.max(range / count, 100);
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((f) => f * power).find((s) => s >= raw);
  return Math.max(100, Math.round(step / 100) * 100);
}
var CHART = { width: 880, height: 320, left: 104, right: 16, top: 14, bottom: 44 };
function evolutionChart(meses) {
  const value = (m, key) => m.vazio ? 0 : Number(m[key] ?? 0);
  const all = meses.flatMap((m) => SERIES.map((s) => value(m, s.key)));
  let low = Math.min(0, ...all);
  let high = Math.max(0, ...all);
  if (high === low)
    high = low + 1e5;
  const step = niceStep(high - low, 5);
  low = Math.floor(low / step) * step;
  high = Math.ceil(high / step) * step;
  const { width, height, left, right, top, bottom } = CHART;
  const plotWidth = width - left - right;
  const plotHeight = height - top - bottom;
  const slot = plotWidth / Math.max(meses.length, 1);
  const x = (i) => left + slot * (i + 0.5);
  const y = (v) => top + plotHeight * (1 - (v - low) / (high - low));
  const chart = svg(
    "svg",
    {
      viewBox: `0 0 ${width} ${height}`,
      class: "grafico",
      role: "img",
      id: "evolucao-grafico",
      "aria-labelledby": "evolucao-grafico-titulo evolucao-grafico-desc"
    },
    svg("title", { id: "evolucao-grafico-titulo" }, `Evolução de ${formatMonth(meses[0]?.month)} a ${formatMonth(meses.at(-1)?.month)}`),
    svg("desc", { id: "evolucao-grafico-desc" }, "Créditos, débitos, líquido e efetivo a pagar de cada mês, em reais; os mesmos números estão na tabela abaixo do gráfico.")
  );
  const axis = svg("g", { class: "eixo" });
  for (let tick = low; tick <= high; tick += step) {
    axis.append(
      svg("line", { x1: left, x2: width - right, y1: y(tick), y2: y(tick), class: tick === 0 ? "zero" : "grade" }),
      svg("text", { x: left - 8, y: y(tick), "text-anchor": "end", "dominant-baseline": "middle" }, formatMoneyBRL(tick))
    );
  }
  const every = Math.max(1, Math.ceil(meses.length / Math.floor(plotWidth / 70)));
  meses.forEach((m, i) => {
    if ((meses.length - 1 - i) % every !== 0)
      return;
    axis.append(svg("text", { x: x(i), y: height - bottom + 18, "text-anchor": "middle" }, formatMonth(m.month)));
  });
  chart.append(axis);
  for (const s of SERIES) {
    const points = meses.map((m, i) => `${x(i).toFixed(1)},${y(value(m, s.key)).toFixed(1)}`);
    const group = svg(
      "g",
      { class: `serie serie-${s.key}`, "data-serie": s.key },
      svg("polyline", { points: points.join(" "), fill: "none" })
    );
    meses.forEach((m, i) => {
      const text = m.vazio ? `${formatMonth(m.month)}: sem lançamentos` : `${formatMonth(m.month)} · ${s.label}: ${formatMoneyBRL(m[s.key])}`;
      group.append(svg("circle", {
        cx: x(i).toFixed(1),
        cy: y(value(m, s.key)).toFixed(1),
        r: 4,
        class: m.vazio ? "ponto vazio" : "ponto",
        "data-mes": m.month
      }, svg("title", {}, text)));
    });
    chart.append(group);
  }
  return el4("div", { class: "grafico-caixa" }, chart);
}
function monthSituation(m) {
  if (m.vazio)
    return "Sem lançamentos";
  return m.fechada ? "Fechada" : "Aberta";
}
function evolutionTable(meses) {
  const figures = meses.filter((m) => !m.vazio);
  const cell = (key) => (m) => m.vazio ? "—" : amount2(m[key]);
  const columns = [
    { label: "Mês", value: (m) => formatMonth(m.month) },
    { label: "Situação", value: monthSituation },
    { label: "Pessoas", class: MONEY, value: (m) => m.vazio ? "—" : String(m.pessoas) },
    ...SERIES.map((s) => ({ label: s.label, class: MONEY, value: cell(s.key) }))
  ];
  return withId(table3(columns, meses, {
    caption: "Valores de cada mês do gráfico",
    footer: [
      "Total do período",
      plural2(figures.length, "mês com valores", "meses com valores"),
      "",
      ...SERIES.map((s) => amount2(sumOf2(figures, (m) => m[s.key])))
    ]
  }), "evolucao-tabela");
}
function sectorEvolutionTable(meses) {
  const sectors = [];
  for (const m of meses)
    for (const name of Object.keys(m.setores ?? {}))
      if (!sectors.includes(name))
        sectors.push(name);
  const columns = [
    { label: "Setor", value: (name) => name },
    ...meses.map((m) => ({
      label: formatMonth(m.month),
      class: MONEY,
      value: (name) => m.vazio ? "—" : amount2(m.setores[name] ?? 0)
    }))
  ];
  return withId(table3(columns, sectors, {
    caption: "Líquido de cada setor por mês (créditos menos débitos das pessoas do setor)",
    empty: "Nenhum mês com valores no período.",
    footer: sectors.length ? ["Líquido do mês", ...meses.map((m) => m.vazio ? "—" : amount2(m.net))] : null
  }), "evolucao-setores");
}
var FIXES = {
  sem_salario: [
    ["mes", "Lançar no Mês", (item) => ({ funcionario: item.funcionarios[0], rubrica: "salary" })],
    ["importar", "Importar a folha"]
  ],
  sem_setor: [["funcionarios", "Abrir Funcionários"]],
  ferias_pendentes: [["ferias", "Abrir Férias"]],
  rescisoes_pendentes: [["rescisoes", "Abrir Rescisões"]],
  retidos: [["vales", "Abrir Vales"]],
  negativos: [["mes", "Abrir o Mês"]],
  freelancers_sem_dias: [["freelancers", "Abrir Freelancers"]]
};
var GRAVITY = {
  alta: ["Alta", "inativo"],
  media: ["Média", "alerta"],
  info: ["Informativa", ""]
};
function checklistButtons(ctx, item) {
  return goButtons(ctx, FIXES[item.id] ?? [], item);
}
function goButtons(ctx, targets, item) {
  return targets.map(([screen, label, params]) => el4("button", {
    type: "button",
    class: "link",
    dataset: { tela: screen },
    onclick: () => ctx.go(screen, item?.funcionarios?.length ? params?.(item) : void 0)
  }, label));
}
async function drawChecklist(holder, line, ctx, people) {
  await show(holder, line, "pendencias", async () => [await api3.get("gestao/painel", { month: ctx.month })], (panel) => {
    const checklist = panel.pendencias;
    const names = (item) => {
      const shown = item.funcionarios.map((id) => nameOf(people, id)).join(", ");
      const more = item.quantidade - item.funcionarios.length;
      return more > 0 ? `${shown} e mais ${more}` : shown;
    };
    const columns = [
      { label: "Verificação", value: (i) => i.label },
      { label: "Gravidade", value: (i) => tagOf(GRAVITY, i.gravidade) },
      { label: "Casos", class: MONEY, value: (i) => String(i.quantidade) },
      { label: "Pessoas", value: (i) => i.quantidade ? names(i) : el4("span", { class: "ok" }, "Nada encontrado") },
      { label: "O que fazer", value: (i) => el4("div", { class: "dica-acao" }, el4("span", {}, i.dica), ...checklistButtons(ctx, i)) }
    ];
    const node = withId(table3(columns, checklist.itens, {
      caption: `Antes de fechar ${formatMonth(ctx.month)}`,
      footer: ["Total (sem as informativas)", "", String(checklist.total), "", ""]
    }), "gestao-pendencias");
    checklist.itens.forEach((item, i) => {
      const row = node.tBodies[0].rows[i];
      row.dataset.item = item.id;
      if (item.quantidade === 0)
        row.classList.add("resolvido");
    });
    const summary = el4(
      "p",
      { class: checklist.alta ? "aviso-caixa" : "resumo-mes", id: "pendencias-resumo" },
      checklist.alta ? `${plural2(checklist.alta, "pendência importante", "pendências importantes")} (gravidade alta) antes de fechar.` : "Nenhuma pendência de gravidade alta."
    );
    return [summary, scroller(node)];
  });
}
async function drawComparison(holder, line, ctx, people) {
  await show(holder, line, "comparativo", async () => [await api3.get("gestao/painel", { month: ctx.month })], (panel) => {
    const c = panel.comparativo;
    const before = formatMonth(c.anterior);
    const now = formatMonth(c.atual);
    const totalRows = [
      ["credits", "Créditos"],
      ["debits", "Débitos"],
      ["net", "Líquido"],
      ["efetivo", "Efetivo a pagar"]
    ].map(([key, label]) => ({ key, label, ...c.totais[key], money: true }));
    totalRows.push({
      key: "pessoas",
      label: "Pessoas com valores",
      anterior: c.pessoas_qtd.anterior,
      atual: c.pessoas_qtd.atual,
      diferenca: c.pessoas_qtd.atual - c.pessoas_qtd.anterior,
      money: false
    });
    const figure = (row, key) => row.money ? amount2(row[key]) : String(row[key]);
    const totals = withId(table3([
      { label: "Total", value: (r) => r.label },
      { label: before, class: MONEY, value: (r) => figure(r, "anterior") },
      { label: now, class: MONEY, value: (r) => figure(r, "atual") },
      { label: "Diferença", class: MONEY, value: (r) => figure(r, "diferenca") }
    ], totalRows, { caption: `Totais de ${before} e ${now}` }), "comparativo-totais");
    const rubrics = withId(table3([
      { label: "Rubrica", value: (r) => r.label },
      { label: "Tipo", value: (r) => RUBRIC_KINDS2[r.kind] ?? "—" },
      { label: before, class: MONEY, value: (r) => amount2(r.anterior) },
      { label: now, class: MONEY, value: (r) => amount2(r.atual) },
      { label: "Diferença", class: MONEY, value: (r) => amount2(r.diferenca) },
      { label: "Variação", class: MONEY, value: (r) => formatPercent(r.pct) }
    ], c.rubricas, {
      caption: "Rubricas com valor em um dos dois meses, da maior diferença para a menor",
      empty: "Nenhuma rubrica com valor nos dois meses."
    }), "comparativo-rubricas");
    const changes = c.pessoas;
    const persons = withId(table3([
      { label: "Pessoa", value: (p) => nameOf(people, p.employee_id) },
      { label: before, class: MONEY, value: (p) => amount2(p.anterior) },
      { label: now, class: MONEY, value: (p) => amount2(p.atual) },
      { label: "Diferença", class: MONEY, value: (p) => amount2(p.diferenca) },
      { label: "Observação", value: (p) => p.novo ? "Sem valores no mês anterior" : p.saiu ? "Sem valores neste mês" : "" }
    ], changes, {
      caption: "Pessoas cujo líquido mudou ao menos R$ 100,00 e 20% (as 30 maiores diferenças)",
      empty: "Nenhuma mudança grande de líquido.",
      footer: changes.length ? [
        plural2(changes.length, "pessoa", "pessoas"),
        amount2(sumOf2(changes, (p) => p.anterior)),
        amount2(sumOf2(changes, (p) => p.atual)),
        amount2(sumOf2(changes, (p) => p.diferenca)),
        ""
      ] : null
    }), "comparativo-pessoas");
    return [
      part(`${before} comparado com ${now}`, scroller(totals)),
      part("Rubricas", scroller(rubrics)),
      part("Pessoas", scroller(persons))
    ];
  });
}
var OWED = /* @__PURE__ */ new Set(["vencido", "vencendo", "a_gozar"]);
function owed(item) {
  const due = item.periodos.filter((p) => OWED.has(p.situacao));
  return { days: sumOf2(due, (p) => p.saldo), next: due[0] ?? null };
}
async function drawPeriods(holder, line, ctx, people) {
  await show(holder, line, "periodos", async () => [await api3.get("gestao/periodos", { month: ctx.month })], (reply) => {
    const items = reply.items;
    const counts = VACATION_SITUATIONS.map((situation) => ({ situation, count: items.filter((i) => i.situacao === situation).length })).filter((c) => c.count > 0);
    const summary = withId(table3([
      { label: "Situação", value: (c) => situationTag(c.situation) },
      { label: "Pessoas", class: MONEY, value: (c) => String(c.count) }
    ], counts, { empty: "Nenhum funcionário CLT em vigor.", footer: ["Total", String(items.length)] }), "periodos-situacoes");
    const due = new Map(items.map((i) => [i, owed(i)]));
    const columns = [
      { label: "Pessoa", value: (i) => nameOf(people, i.employee_id) },
      { label: "Início do contrato", value: (i) => formatDate2(people.get(i.employee_id)?.hired_on) },
      { label: "Situação", value: (i) => situationTag(i.situacao) },
      { label: "Dias devidos", class: MONEY, value: (i) => String(due.get(i).days) },
      { label: "Próximo prazo", value: (i) => formatDate2(due.get(i).next?.concessivo_fim) },
      { label: "Dias até o prazo", class: MONEY, value: (i) => due.get(i).next ? String(due.get(i).next.dias_para_vencer) : "" },
      { label: "Quitadas até", value: (i) => formatDate2(i.quitado_ate) },
      { label: "Períodos", value: (i) => i.periodos.length ? el4(
        "button",
        { type: "button", class: "link", "aria-expanded": "false", dataset: { periodos: String(i.employee_id) } },
        `Ver ${plural2(i.periodos.length, "período", "períodos")}`
      ) : "" }
    ];
    const list = longTable(columns, items, {
      id: "periodos-lista",
      label: "Férias de cada funcionário CLT em vigor, com a situação de hoje",
      widths: "minmax(10rem, 2.2fr) 7.5rem minmax(9rem, 1.2fr) 6rem 7.5rem 7rem 7.5rem 8.5rem",
      empty: "Nenhum funcionário CLT em vigor.",
      footer: ["Total", "", "", String(sumOf2(items, (i) => due.get(i).days)), "", "", "", ""]
    });
    const byId = new Map(items.map((i) => [String(i.employee_id), i]));
    list.addEventListener("click", (event) => {
      const button = event.target.closest("button[data-periodos]");
      if (button)
        togglePeriods(button, byId.get(button.dataset.periodos));
    });
    return [part("Situação das férias", scroller(summary)), part("Por funcionário", list)];
  });
}
function togglePeriods(button, item) {
  const row = button.closest('[role="row"]');
  const open = button.getAttribute("aria-expanded") === "true";
  button.setAttribute("aria-expanded", String(!open));
  if (open) {
    row.nextElementSibling?.remove();
    return;
  }
  const periods = periodsTable(item.periodos);
  periods.classList.add("periodos");
  row.after(el4("div", { role: "row", class: "linha inteira detalhe" }, el4("div", { role: "cell", class: "celula" }, periods)));
}
var EVENT_KINDS = {
  ferias: "Início de férias",
  retorno: "Retorno de férias",
  aviso: "Fim do aviso prévio",
  desligamento: "Desligamento",
  casa: "Aniversário de empresa",
  ferias_limite: "Prazo para conceder férias",
  parcela: "Última parcela de vale",
  fechamento: "Fechamento do mês"
};
async function drawCalendar(holder, line, ctx) {
  await show(
    holder,
    line,
    "calendario",
    async () => [await api3.get("gestao/calendario", { month: ctx.month })],
    (calendar) => [
      part(`Calendário de ${monthName2(calendar.month)}`, scroller(monthGrid(calendar))),
      part("Eventos por tipo", scroller(eventCounts(calendar.eventos)))
    ]
  );
}
function monthGrid(calendar) {
  const byDay = /* @__PURE__ */ new Map();
  for (const event of calendar.eventos) {
    const day = event.data.slice(0, 10);
    if (!byDay.has(day))
      byDay.set(day, []);
    byDay.get(day).push(event);
  }
  const caption = `${plural2(calendar.eventos.length, "evento", "eventos")} no mês`;
  const table4 = { caption, id: "gestao-calendario", className: "calendario eventos-mes" };
  return monthCalendar(calendar.month, table4, (td, iso, day) => {
    const events = byDay.get(iso) ?? [];
    if (events.length)
      td.className = "com-eventos";
    td.dataset.dia = String(day);
    append(td, [el4("span", { class: "dia" }, String(day)), dayEvents(events)]);
  });
}
var LISTED_PER_KIND = 3;
function dayEvents(events) {
  if (!events.length)
    return null;
  const item = (e) => el4("li", { class: `evento evento-${e.tipo}`, title: EVENT_KINDS[e.tipo] ?? e.tipo }, e.texto);
  const kinds = [];
  for (const e of events) {
    const group = kinds.find((k) => k.tipo === e.tipo);
    if (group)
      group.events.push(e);
    else
      kinds.push({ tipo: e.tipo, events: [e] });
  }
  return el4("ul", {}, kinds.flatMap((k) => k.events.length <= LISTED_PER_KIND ? k.events.map(item) : el4("li", { class: `evento evento-${k.tipo}` }, el4(
    "details",
    {},
    el4("summary", {}, `${k.events.length} × ${EVENT_KINDS[k.tipo] ?? k.tipo}`),
    el4("ul", {}, k.events.map(item))
  ))));
}
function eventCounts(events) {
  const rows = Object.entries(EVENT_KINDS).map(([kind, label]) => ({ kind, label, count: events.filter((e) => e.tipo === kind).length })).filter((r) => r.count > 0);
  return withId(table3([
    { label: "Evento", value: (r) => el4("span", {}, el4("span", { class: `amostra evento-${r.kind}` }), r.label) },
    { label: "Quantidade", class: MONEY, value: (r) => String(r.count) }
  ], rows, { footer: ["Total", String(events.length)] }), "calendario-tipos");
}
var REMINDER_SCREENS = {
  ferias: ["ferias", "Abrir Férias"],
  employees: ["funcionarios", "Abrir Funcionários"],
  rescisoes: ["rescisoes", "Abrir Rescisões"],
  monthsheet: ["mes", "Abrir o Mês"],
  settings: ["backups", "Abrir Backups"]
};
var PRIORITIES = { alta: ["Alta", "inativo"], media: ["Média", "alerta"], info: ["Informação", ""] };
async function drawReminders(holder, line, ctx) {
  await show(holder, line, "lembretes", async () => [await api3.get("gestao/lembretes", { month: ctx.month })], (reply) => {
    const items = reply.items;
    const count = (p) => items.filter((i) => i.prioridade === p).length;
    const columns = [
      { label: "Prioridade", value: (r) => tagOf(PRIORITIES, r.prioridade) },
      { label: "Lembrete", value: (r) => r.texto },
      { label: "Onde resolver", value: (r) => goButtons(ctx, REMINDER_SCREENS[r.acao] ? [REMINDER_SCREENS[r.acao]] : []) }
    ];
    return part("Lembretes de hoje", longTable(columns, items, {
      id: "gestao-lembretes",
      label: "Do mais urgente ao informativo",
      widths: "7rem minmax(16rem, 1fr) 10rem",
      empty: "Nada a lembrar.",
      footer: ["Total", `${plural2(items.length, "lembrete", "lembretes")}: ${count("alta")} de prioridade alta, ${count("media")} média, ${count("info")} de informação`, ""]
    }));
  });
}
export {
  checklistButtons,
  drawAudits,
  drawManagement,
  drawReport
};
