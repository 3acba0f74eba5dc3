// Built by scripts/bundle from web/src: change the sources there, not this file.

// ../formularios.js
import { el } from "./app.js";
function group(title, ...children) {
  return el("fieldset", {}, el("legend", {}, title), ...children);
}
function form(onSubmit, ...children) {
  const node = el("form", { class: "extras-form" }, ...children);
  node.addEventListener("submit", (event) => {
    event.preventDefault();
    onSubmit();
  });
  return node;
}
function button(label, props = {}) {
  return el("button", { type: "button", ...props }, label);
}

// ../configuracoes.js
import {
  actAndReload,
  api,
  baseSection,
  clear,
  confirmDialog,
  el as el2,
  field,
  messageLine,
  RUBRIC_KINDS,
  say,
  table,
  tag
} from "./app.js";
import { forgetTyped, showStored } from "./inputs.js";
async function drawSettings(container, ctx) {
  const identity = identityForm();
  const vacation = baseSection();
  const logo = logoForm();
  const rubrics = rubricPanel();
  container.append(identity.node, vacation.node, logo.node, rubrics.node);
  const show = async (current2) => {
    const live2 = await ctx.liveState();
    identity.show(live2);
    vacation.load(live2, current2);
    logo.show(live2);
    return live2;
  };
  ctx.onState(show);
  const current = await ctx.state();
  const live = await show(current);
  rubrics.show(live.rubrics, current.closed === true ? current.month : null);
}
function identityForm() {
  const company = el2("input", { type: "text", autocomplete: "organization", class: "largo" });
  const cnpj = el2("input", { type: "text", autocomplete: "off" });
  const save = el2("button", { type: "submit", class: "primario" }, "Salvar identidade");
  const line = messageLine();
  const node = form(() => actAndReload(save, line, async () => {
    const reply = await api.post("settings", { company: company.value, cnpj: cnpj.value });
    forgetTyped([company, cnpj]);
    return reply;
  }, "Nome e CNPJ da empresa salvos."), group(
    "Empresa",
    el2("p", { class: "nota" }, "O nome e o CNPJ saem nos recibos e no topo da página."),
    el2("div", { class: "campos" }, field("Nome da empresa", company), field("CNPJ", cnpj)),
    el2("div", { class: "acoes" }, save),
    line
  ));
  return {
    node,
    // A field typed in and not saved keeps what was typed when another change reads the month.
    show(state) {
      showStored(company, state.settings?.company ?? "");
      showStored(cnpj, state.settings?.cnpj ?? "");
    }
  };
}
function logoForm() {
  const image = el2("img", { class: "logo-atual", alt: "Logo atual da empresa", hidden: true });
  const none = el2("p", { class: "vazio" }, "Nenhuma logo cadastrada.");
  const file = el2("input", { type: "file", accept: "image/png,image/jpeg,image/webp" });
  const send = el2("button", { type: "submit", class: "primario" }, "Enviar logo");
  const remove = button("Remover logo", { class: "perigo", hidden: true });
  const line = messageLine();
  const node = form(() => {
    const chosen = file.files[0];
    if (!chosen) {
      say(line, "Escolha o arquivo da logo.", "erro");
      file.focus();
      return void 0;
    }
    return actAndReload(send, line, async () => {
      const reply = await api.upload("logo", chosen);
      file.value = "";
      return reply;
    }, "Logo enviada.");
  }, group(
    "Logo",
    el2("div", { class: "logo-caixa" }, image, none),
    field("Arquivo da logo", file, "PNG, JPEG ou WebP, com até 3 MB. Aparece nos recibos; uma nova substitui a atual."),
    el2("div", { class: "acoes" }, send, remove),
    line
  ));
  remove.addEventListener("click", async () => {
    const sure = await confirmDialog("Remover a logo?", [
      "O arquivo da logo é apagado da pasta de dados e os recibos passam a sair sem ela.",
      "Para voltar a usá-la, envie o arquivo de novo."
    ], "Remover logo");
    if (!sure)
      return;
    await actAndReload(remove, line, () => api.del("logo"), "Logo removida.");
  });
  return {
    node,
    show(state) {
      const has = state.has_logo === true;
      image.hidden = !has;
      none.hidden = has;
      remove.hidden = !has;
      if (has)
        image.src = api.address("logo", { v: Date.now() });
      else
        image.removeAttribute("src");
    }
  };
}
var KIND_CLASSES = { credit: "credito", debit: "debito" };
var NEVER_HIDDEN = "salary";
function rubricPanel() {
  const rows = el2("tbody");
  const line = messageLine();
  const frozen = el2("p", { class: "aviso-caixa", hidden: true });
  const catalogue = el2("div", { class: "rolagem" }, el2(
    "table",
    { class: "lista rubricas" },
    el2("caption", {}, "Rubricas do catálogo"),
    el2("thead", {}, el2("tr", {}, ["Rubrica", "Tipo", "Explicação", "Situação", "Ações"].map((title) => el2("th", { scope: "col" }, title)))),
    rows
  ));
  let known = [];
  async function change(trigger, rowLine, request, success) {
    say(line, "");
    const reply = await actAndReload(trigger, rowLine, () => api.post("rubricas", request));
    if (!reply)
      return void 0;
    const before = new Set(known.map((r) => r.id));
    show(reply.rubricas);
    const created = known.find((r) => !before.has(r.id));
    say(line, success(created ?? known.find((r) => r.id === request.id)), "ok");
    const focusId = request.id ?? created?.id;
    rows.querySelector(`tr[data-id="${CSS.escape(focusId ?? "")}"] button`)?.focus();
    return reply;
  }
  function row(rubric) {
    const rowLine = messageLine();
    const labelCell = el2("td", {}, el2("strong", {}, rubric.label), " ", el2("code", { class: "codigo-rubrica" }, rubric.id));
    const rename = button("Renomear", { "aria-label": `Renomear ${rubric.label}` });
    const visible = rubric.oculta !== true;
    const toggle = visible && rubric.id === NEVER_HIDDEN ? null : button(visible ? "Ocultar" : "Mostrar", { "aria-label": `${visible ? "Ocultar" : "Mostrar"} ${rubric.label}` });
    const tr = el2(
      "tr",
      { dataset: { id: rubric.id }, class: visible ? "" : "oculta" },
      labelCell,
      el2("td", { class: KIND_CLASSES[rubric.kind] }, RUBRIC_KINDS[rubric.kind] ?? rubric.kind),
      el2("td", { class: "dica-rubrica" }, rubric.hint ?? ""),
      el2(
        "td",
        {},
        visible ? tag("Visível", "ativo") : tag("Oculta", "inativo"),
        " ",
        rubric.custom ? tag("Personalizada", "alerta") : tag("Padrão")
      ),
      el2("td", { class: "acoes-rubrica" }, el2("div", { class: "acoes" }, rename, toggle), rowLine)
    );
    rename.addEventListener("click", () => openRename(rubric, labelCell, rowLine));
    toggle?.addEventListener("click", () => change(
      toggle,
      rowLine,
      { acao: visible ? "ocultar" : "mostrar", id: rubric.id },
      (r) => visible ? `Rubrica ocultada: ${r.label}. Os valores já lançados nela continuam contando.` : `Rubrica visível de novo: ${r.label}.`
    ));
    return tr;
  }
  function openRename(rubric, cell, rowLine) {
    const input = el2("input", { type: "text", value: rubric.label });
    const save = el2("button", { type: "submit", class: "primario" }, "Salvar nome");
    const cancel = button("Cancelar");
    const close = () => {
      clear(cell).append(el2("strong", {}, rubric.label), " ", el2("code", { class: "codigo-rubrica" }, rubric.id));
      say(rowLine, "");
      cell.closest("tr").querySelector("button")?.focus();
    };
    const editor = form(
      () => change(
        save,
        rowLine,
        { acao: "renomear", id: rubric.id, label: input.value },
        (r) => `Rubrica renomeada: ${r.label}.`
      ),
      field(`Novo nome de ${rubric.label}`, input),
      el2("div", { class: "acoes" }, save, cancel)
    );
    cancel.addEventListener("click", close);
    editor.addEventListener("keydown", (event) => {
      if (event.key === "Escape")
        close();
    });
    clear(cell).append(editor);
    input.select();
  }
  function show(list, closedMonth) {
    known = list.filter((r) => typeof r.custom === "boolean");
    rows.replaceChildren(...known.map(row));
    if (closedMonth !== void 0) {
      frozen.hidden = !closedMonth;
      frozen.textContent = closedMonth ? "A competência de trabalho está fechada: ela guarda as rubricas como estavam no fechamento. As mudanças abaixo valem para os meses abertos." : "";
    }
  }
  const create = createRubricForm((trigger, createLine, request) => change(
    trigger,
    createLine,
    request,
    (r) => `Rubrica criada: ${r?.label ?? request.label}.`
  ));
  const node = el2(
    "section",
    { class: "rubricas-painel", "aria-labelledby": "rubricas-titulo" },
    el2("h2", { id: "rubricas-titulo" }, "Rubricas"),
    el2("p", { class: "nota" }, "Uma rubrica oculta sai das telas de lançamento, mas os valores já lançados nela continuam valendo. Nenhuma rubrica é apagada."),
    frozen,
    line,
    catalogue,
    create
  );
  return { node, show };
}
function createRubricForm(change) {
  const label = el2("input", { type: "text", class: "largo" });
  const kind = el2(
    "select",
    {},
    el2("option", { value: "" }, "Escolha"),
    Object.entries(RUBRIC_KINDS).map(([value, name]) => el2("option", { value }, name))
  );
  const hint = el2("input", { type: "text", class: "largo" });
  const create = el2("button", { type: "submit", class: "primario" }, "Criar rubrica");
  const line = messageLine();
  return form(async () => {
    const request = { acao: "criar", label: label.value, hint: hint.value };
    if (kind.value)
      request.kind = kind.value;
    const reply = await change(create, line, request);
    if (!reply)
      return;
    label.value = "";
    hint.value = "";
    kind.value = "";
  }, group(
    "Nova rubrica",
    el2(
      "div",
      { class: "campos" },
      field("Nome da rubrica", label),
      field("Crédito ou débito", kind),
      field("Explicação", hint, "Opcional: aparece como ajuda ao lançar valores.")
    ),
    el2("div", { class: "acoes" }, create),
    line
  ));
}

// ../backups.js
import { act, api as api2, confirmDialog as confirmDialog2, el as el3, facts, field as field2, messageLine as messageLine2, say as say2, table as table2 } from "./app.js";
import { formatTimestamp } from "./inputs.js";
async function drawBackups(container) {
  const status = el3("div", { class: "situacao-backup" });
  const now = button("Fazer backup agora", { class: "primario" });
  const nowLine = messageLine2();
  const folder = extraFolderForm(() => readStatus());
  const restore = restoreForm();
  const copies = el3("div", { class: "copias-seguranca" });
  container.append(
    group("Situação", status, el3("div", { class: "acoes" }, now), nowLine),
    folder.node,
    group(
      "Cópia do banco de dados",
      el3("p", {}, "Um arquivo com todos os dados do programa, para guardar fora deste computador."),
      el3("div", { class: "acoes" }, el3(
        "a",
        { href: api2.address("backup"), download: "", class: "botao" },
        "Baixar cópia do banco de dados"
      ))
    ),
    restore.node,
    group(
      "Cópias de segurança",
      el3("p", {}, "O programa guarda uma cópia de todos os dados antes de restaurar um backup, importar um arquivo, fechar ou reabrir um mês. Para desfazer uma dessas ações, restaure a cópia feita antes dela."),
      copies
    )
  );
  restore.tellRestored();
  async function readStatus() {
    const [s, kept] = await Promise.all([api2.get("backup/status"), api2.get("backup/copias")]);
    copies.replaceChildren(safetyCopies(kept));
    status.replaceChildren(facts([
      ["Último backup", s.ultimo ? formatTimestamp(s.ultimo) : "Nenhum backup feito ainda."],
      ["Backups guardados", `${s.quantidade} em ${s.pasta_local}`],
      ["Mais recentes", s.recentes.length ? el3("ul", { class: "recentes" }, s.recentes.map((name) => el3("li", {}, name))) : "Nenhum."],
      ["Pasta extra", s.pasta_extra || "Nenhuma."],
      ["Falha da última cópia extra", s.erro ? el3("span", { class: "erro-texto" }, s.erro) : null]
    ]));
    folder.show(s);
  }
  now.addEventListener("click", async () => {
    const result = await act(now, nowLine, async () => {
      const reply = await api2.postEmpty("backup/agora");
      await readStatus();
      return reply;
    });
    if (!result)
      return;
    const extra = result.pasta_extra ? ` Cópia também em ${result.pasta_extra}.` : "";
    say2(nowLine, `Backup feito: ${result.arquivo}.${extra}${result.erro ? ` ${result.erro}` : ""}`, result.erro ? "erro" : "ok");
  });
  await readStatus();
}
function extraFolderForm(readStatus) {
  const path = el3("input", { type: "text", class: "largo", autocomplete: "off", spellcheck: false });
  const save = el3("button", { type: "submit", class: "primario" }, "Salvar pasta");
  const drop = button("Não usar pasta extra", { hidden: true });
  const line = messageLine2();
  const send = async (trigger, pasta) => {
    const reply = await act(trigger, line, async () => {
      const result = await api2.post("backup/config", { pasta });
      await readStatus();
      return result;
    });
    if (!reply)
      return;
    if (!reply.arquivo)
      say2(line, "Pasta extra desligada: os backups ficam só na pasta local.", "ok");
    else if (reply.erro)
      say2(line, `Pasta salva. ${reply.erro}`, "erro");
    else
      say2(line, `Pasta salva. Backup feito e copiado para ${reply.pasta_extra}.`, "ok");
  };
  const node = form(() => send(save, path.value), group(
    "Pasta extra de backup",
    el3("p", {}, "Cada backup é copiado também para esta pasta (outro disco, um pen drive ou uma pasta sincronizada), na subpasta KAVU_backups. O programa testa se consegue gravar nela antes de aceitá-la."),
    field2("Caminho completo da pasta", path, "Por exemplo E:\\ ou C:\\Users\\Voce\\OneDrive."),
    el3("div", { class: "acoes" }, save, drop),
    line
  ));
  drop.addEventListener("click", () => send(drop, ""));
  return {
    node,
    show(s) {
      if (document.activeElement !== path)
        path.value = s.pasta_extra;
      drop.hidden = !s.pasta_extra;
    }
  };
}
var COPY_REASONS = [
  ["antes_restauracao", "Antes de restaurar um backup"],
  ["antes_importacao", "Antes de importar o PDF da folha"],
  ["antes_compras", "Antes de importar a planilha de compras"],
  ["antes_lote_funcionarios", "Antes de cadastrar pela planilha de funcionários"],
  ["antes_fechamento", "Antes de fechar um mês"],
  ["antes_reabertura", "Antes de reabrir um mês"],
  ["antes_migracao", "Antes de atualizar o banco para esta versão"]
];
function copyReason(name) {
  const lower = name.toLowerCase();
  return COPY_REASONS.find(([reason]) => lower.includes(`_${reason}`))?.[1] ?? "Cópia de segurança";
}
function safetyCopies({ pasta, copias }) {
  return el3(
    "div",
    {},
    el3("p", { class: "nota" }, `Na pasta ${pasta} (as 12 mais recentes ficam guardadas).`),
    el3("div", { class: "rolagem" }, table2([
      { label: "Feita em", value: (c) => formatTimestamp(c.criado) },
      { label: "Antes de quê", value: (c) => copyReason(c.arquivo) },
      { label: "Arquivo", class: "arquivo", value: (c) => c.arquivo }
    ], copias, { empty: "Nenhuma cópia de segurança ainda." }))
  );
}
var RESTORED = "kavu:restaurado";
function restoreForm() {
  const file = el3("input", { type: "file" });
  const restore = el3("button", { type: "submit", class: "perigo" }, "Restaurar backup");
  const line = messageLine2();
  const node = form(async () => {
    const chosen = file.files[0];
    if (!chosen) {
      say2(line, "Escolha o arquivo de backup.", "erro");
      file.focus();
      return;
    }
    const sure = await confirmDialog2(`Restaurar o backup ${chosen.name}?`, [
      "Todos os dados do programa serão substituídos pelos do arquivo: funcionários, meses e fechamentos, valores lançados, planos e vales, férias, rescisões, importações e configurações (empresa, rubricas, senha de acesso).",
      "Antes de trocar, o programa faz uma cópia de segurança dos dados atuais na pasta de backups.",
      "Depois, a página é carregada de novo com os dados restaurados."
    ], "Restaurar");
    if (!sure)
      return;
    const done = await act(restore, line, () => api2.upload("restore", chosen), void 0, "Restaurando o backup…");
    if (!done)
      return;
    const kept = await api2.get("backup/copias").catch(() => null);
    const copy = kept?.copias.find((c) => c.arquivo.toLowerCase().includes("_antes_restauracao"));
    const where = copy ? `estão na cópia de segurança ${copy.arquivo}, na pasta ${kept.pasta}` : "estão numa cópia de segurança na pasta de backups";
    sessionStorage.setItem(RESTORED, `Backup ${chosen.name} restaurado: os dados do programa agora são os desse arquivo. Os dados de antes da restauração ${where}; para voltar a eles, restaure essa cópia.`);
    say2(line, "Backup restaurado. Carregando os dados restaurados…", "ok");
    location.reload();
  }, group(
    "Restaurar um backup",
    el3("p", {}, "Volta todos os dados ao que o arquivo guarda: um backup automático, uma cópia baixada acima ou uma cópia de segurança."),
    field2("Arquivo de backup", file),
    el3("div", { class: "acoes" }, restore),
    line
  ));
  return {
    node,
    tellRestored() {
      const told = sessionStorage.getItem(RESTORED);
      if (!told)
        return;
      sessionStorage.removeItem(RESTORED);
      say2(line, told, "ok");
    }
  };
}

// ../acesso.js
import {
  act as act2,
  api as api3,
  append,
  clear as clear2,
  confirmDialog as confirmDialog3,
  el as el4,
  field as field3,
  messageLine as messageLine3,
  say as say3,
  showLock,
  tag as tag2,
  unlocked
} from "./app.js";
import { formatTimestamp as formatTimestamp2 } from "./inputs.js";
async function drawAccess(container) {
  const status = el4("p", { class: "situacao-acesso" });
  const code = el4("div", { class: "codigo-recuperacao", hidden: true, tabIndex: -1, role: "region", "aria-label": "Código de recuperação" });
  const define = passwordForm({ withCurrent: false, title: "Definir senha", action: "Definir senha", onDone: (c) => showCode(c, false) });
  const change = passwordForm({ withCurrent: true, title: "Trocar senha", action: "Trocar senha", onDone: (c) => showCode(c, true) });
  const remove = removeForm(() => readStatus());
  const lock = button("Bloquear agora", { class: "primario" });
  const lockLine = messageLine3();
  const lockGroup = group(
    "Bloquear",
    el4("p", {}, "Fecha o programa nesta janela até que a senha (ou o código de recuperação) seja digitada de novo."),
    el4("div", { class: "acoes" }, lock),
    lockLine
  );
  container.append(status, code, define.node, change.node, remove.node, lockGroup);
  async function readStatus() {
    const s = await api3.get("acesso/status");
    const set = s.senha_definida === true;
    status.replaceChildren(set ? el4("span", {}, tag2("Com senha", "ativo"), ` O programa pede senha para abrir${s.definida_em ? ` (definida em ${formatTimestamp2(s.definida_em)})` : ""}.`) : el4("span", {}, tag2("Sem senha", "alerta"), " O programa abre sem pedir senha."));
    for (const [part, hidden] of [[define, set], [change, !set], [remove, !set], [{ node: lockGroup, line: lockLine }, !set]]) {
      if (part.node.hidden && !hidden)
        say3(part.line, "");
      part.node.hidden = hidden;
    }
  }
  async function showCode(recovery, replaced) {
    await readStatus();
    const written = button("Já anotei o código");
    append(clear2(code), [
      el4("h2", {}, "Anote o código de recuperação"),
      el4("p", { class: "codigo", id: "codigo-recuperacao" }, recovery),
      el4("p", {}, el4("strong", {}, "Anote este código agora e guarde-o longe do computador: ele não será mostrado de novo.")),
      el4("p", {}, "Se a senha for esquecida, o código abre o programa na tela de bloqueio e remove a senha."),
      replaced ? el4("p", {}, "O código anterior deixou de valer.") : null,
      el4("div", { class: "acoes" }, written)
    ]);
    code.hidden = false;
    code.focus();
    written.addEventListener("click", forgetCode);
  }
  function forgetCode() {
    clear2(code).hidden = true;
  }
  lock.addEventListener("click", async () => {
    const done = await act2(lock, lockLine, async () => {
      await api3.postEmpty("acesso/bloquear");
      return true;
    });
    if (!done)
      return;
    forgetCode();
    for (const input of container.querySelectorAll("input"))
      input.value = "";
    showLock("");
    await unlocked();
    await readStatus();
  });
  await readStatus();
}
function passwordInput(autocomplete) {
  return el4("input", { type: "password", autocomplete });
}
function passwordForm({ withCurrent, title, action, onDone }) {
  const current = withCurrent ? passwordInput("current-password") : null;
  const fresh = passwordInput("new-password");
  const again = passwordInput("new-password");
  const save = el4("button", { type: "submit", class: "primario" }, action);
  const line = messageLine3();
  const node = form(async () => {
    if (fresh.value !== again.value) {
      say3(line, "As duas senhas novas não são iguais. Digite a mesma senha nos dois campos.", "erro");
      again.select();
      return;
    }
    const body = { senha: fresh.value };
    if (current)
      body.senha_atual = current.value;
    const reply = await act2(save, line, () => api3.post("acesso/definir", body));
    if (!reply)
      return;
    for (const input of [current, fresh, again])
      if (input)
        input.value = "";
    say3(line, withCurrent ? "Senha trocada." : "Senha definida.", "ok");
    await onDone(reply.codigo_recuperacao);
  }, group(
    title,
    el4(
      "div",
      { class: "campos" },
      current ? field3("Senha atual", current) : null,
      field3("Nova senha", fresh, "De 6 a 128 caracteres, sem espaço no começo nem no fim."),
      field3("Repita a nova senha", again)
    ),
    el4("div", { class: "acoes" }, save),
    line
  ));
  return { node, line };
}
function removeForm(readStatus) {
  const current = passwordInput("current-password");
  const remove = el4("button", { type: "submit", class: "perigo" }, "Remover senha");
  const line = messageLine3();
  const node = form(async () => {
    const sure = await confirmDialog3("Remover a senha de acesso?", [
      "O programa passará a abrir sem pedir senha neste computador, e o código de recuperação deixa de valer."
    ], "Remover senha");
    if (!sure)
      return;
    const done = await act2(remove, line, () => api3.post("acesso/remover", { senha_atual: current.value }));
    if (!done)
      return;
    current.value = "";
    await readStatus();
    say3(line, "Senha removida.", "ok");
  }, group(
    "Remover senha",
    el4("div", { class: "campos" }, field3("Senha atual", current)),
    el4("div", { class: "acoes" }, remove),
    line
  ));
  return { node, line };
}

// ../erros.js
import { act as act3, api as api4, el as el5, messageLine as messageLine4, say as say4, table as table3, tag as tag3 } from "./app.js";
import { formatTimestamp as formatTimestamp3 } from "./inputs.js";
var ERROR_COLUMNS = ["Quando", "Origem", "Tipo", "Mensagem", "Onde", "Situação", "Código"];
async function drawErrors(container) {
  const pending = el5("p", { class: "pendentes" });
  const automatic = el5("input", { type: "checkbox", id: "erros-envio-auto" });
  const switchLine = messageLine4();
  const send = button("Enviar agora", { class: "primario" });
  const reread = button("Atualizar lista");
  const sendLine = messageLine4();
  const rows = el5("tbody");
  container.append(
    group(
      "Envio ao suporte",
      el5(
        "div",
        { class: "chave" },
        automatic,
        el5("label", { htmlFor: automatic.id }, "Enviar os erros ao suporte automaticamente")
      ),
      el5("p", { class: "nota" }, "A cada hora o programa envia ao suporte os registros pendentes, com o CNPJ da empresa. CPF, CNPJ, e-mails e valores são tirados dos textos antes de guardar."),
      switchLine,
      pending,
      el5("div", { class: "acoes" }, send, reread),
      sendLine
    ),
    el5("div", { class: "rolagem" }, el5(
      "table",
      { class: "lista erros" },
      el5("caption", {}, "Registros de erro, os mais novos primeiro (até 100)"),
      el5("thead", {}, el5("tr", {}, ERROR_COLUMNS.map((title) => el5("th", { scope: "col" }, title)))),
      rows
    ))
  );
  async function readSwitch() {
    const s = await api4.get("acesso/status");
    automatic.checked = s.envio_erros === true;
  }
  async function readList() {
    const log = await api4.get("erros");
    pending.textContent = log.pendentes === 0 ? "Nenhum registro aguarda envio ao suporte." : log.pendentes === 1 ? "Um registro aguarda envio ao suporte." : `${log.pendentes} registros aguardam envio ao suporte.`;
    rows.replaceChildren(...log.items.length ? log.items.map(errorRow) : [el5("tr", {}, el5("td", { colSpan: ERROR_COLUMNS.length, class: "vazio" }, "Nenhum erro registrado."))]);
  }
  automatic.addEventListener("change", async () => {
    const on = automatic.checked;
    const done = await act3(automatic, switchLine, async () => {
      await api4.post("erros/config", { ligado: on });
      return true;
    }, on ? "Envio automático ligado." : "Envio automático desligado.");
    await readSwitch();
    return done;
  });
  send.addEventListener("click", async () => {
    const reply = await act3(send, sendLine, () => api4.postEmpty("erros/enviar"));
    await readList();
    if (!reply)
      return;
    say4(sendLine, reply.enviados === 0 ? "Nenhum registro foi enviado." : reply.enviados === 1 ? "Um registro enviado ao suporte." : `${reply.enviados} registros enviados ao suporte.`, "ok");
  });
  reread.addEventListener("click", () => act3(reread, sendLine, readList));
  await Promise.all([readSwitch(), readList()]);
}
function wasSent(mark) {
  if (Array.isArray(mark))
    return mark.length > 0;
  if (mark && typeof mark === "object")
    return Object.keys(mark).length > 0;
  return Boolean(mark);
}
function errorRow(record) {
  const message = el5("td", { class: "mensagem-erro" }, record.mensagem ?? "");
  if (record.pilha) {
    message.append(el5("details", {}, el5("summary", {}, "Pilha"), el5("pre", {}, record.pilha)));
  }
  const sent = wasSent(record.enviado);
  return el5(
    "tr",
    {},
    el5("td", { class: "quando" }, formatTimestamp3(record.quando)),
    el5("td", {}, tag3(record.origem ?? "", record.origem === "tela" ? "alerta" : "")),
    el5("td", {}, record.tipo ?? ""),
    message,
    el5("td", {}, record.onde ?? ""),
    el5("td", {}, sent ? tag3("Enviado", "ativo") : tag3("Pendente", "inativo")),
    el5("td", {}, el5("code", {}, record.id ?? ""))
  );
}
export {
  drawAccess,
  drawBackups,
  drawErrors,
  drawSettings
};
