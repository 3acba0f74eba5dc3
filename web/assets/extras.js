// The program's own settings and upkeep: the company's identity and logo, the vacation base and the
// rubric catalogue; backups and restoring one; the access password; the error log.
import {
  RUBRIC_KINDS, act, actAndReload, api, append, clear, confirmDialog, el, facts, field, messageLine, say, showLock, table, tag,
  unlocked,
} from './app.js';
import { forgetTyped, formatTimestamp, showStored } from './inputs.js';
import { baseSection } from './ferias.js';

// ---- Pieces shared by these screens -------------------------------------------------------------

function group(title, ...children) {
  return el('fieldset', {}, el('legend', {}, title), ...children);
}

// A form whose submit (a click or Enter in a field) runs `onSubmit`; the page never navigates.
function form(onSubmit, ...children) {
  const node = el('form', { class: 'extras-form' }, ...children);
  node.addEventListener('submit', (event) => {
    event.preventDefault();
    onSubmit();
  });
  return node;
}

function button(label, props = {}) {
  return el('button', { type: 'button', ...props }, label);
}

// ---- Configurações ------------------------------------------------------------------------------

// The settings as stored now: a closed working month keeps those of its closing, and says so
// beside the rubrics.
export async function drawSettings(container, ctx) {
  const identity = identityForm();
  const vacation = baseSection();
  const logo = logoForm();
  const rubrics = rubricPanel();
  container.append(identity.node, vacation.node, logo.node, rubrics.node);
  const show = async (current) => {
    const live = await ctx.liveState();
    identity.show(live);
    vacation.load(live, current);
    logo.show(live);
    return live;
  };
  // Every change here reads the month again (the company's name tops the page): the forms follow.
  ctx.onState(show);
  const current = await ctx.state();
  const live = await show(current);
  rubrics.show(live.rubrics, current.closed === true ? current.month : null);
}

function identityForm() {
  const company = el('input', { type: 'text', autocomplete: 'organization', class: 'largo' });
  const cnpj = el('input', { type: 'text', autocomplete: 'off' });
  const save = el('button', { type: 'submit', class: 'primario' }, 'Salvar identidade');
  const line = messageLine();
  const node = form(() => actAndReload(save, line, async () => {
    const reply = await api.post('settings', { company: company.value, cnpj: cnpj.value });
    // What the server keeps (spaces folded) replaces what was typed.
    forgetTyped([company, cnpj]);
    return reply;
  }, 'Nome e CNPJ da empresa salvos.'), group('Empresa',
    el('p', { class: 'nota' }, 'O nome e o CNPJ saem nos recibos e no topo da página.'),
    el('div', { class: 'campos' }, field('Nome da empresa', company), field('CNPJ', cnpj)),
    el('div', { class: 'acoes' }, save), line));
  return {
    node,
    // A field typed in and not saved keeps what was typed when another change reads the month.
    show(state) {
      showStored(company, state.settings?.company ?? '');
      showStored(cnpj, state.settings?.cnpj ?? '');
    },
  };
}

function logoForm() {
  const image = el('img', { class: 'logo-atual', alt: 'Logo atual da empresa', hidden: true });
  const none = el('p', { class: 'vazio' }, 'Nenhuma logo cadastrada.');
  const file = el('input', { type: 'file', accept: 'image/png,image/jpeg,image/webp' });
  const send = el('button', { type: 'submit', class: 'primario' }, 'Enviar logo');
  const remove = button('Remover logo', { class: 'perigo', hidden: true });
  const line = messageLine();
  const node = form(() => {
    const chosen = file.files[0];
    if (!chosen) {
      say(line, 'Escolha o arquivo da logo.', 'erro');
      file.focus();
      return undefined;
    }
    return actAndReload(send, line, async () => {
      const reply = await api.upload('logo', chosen);
      file.value = '';
      return reply;
    }, 'Logo enviada.');
  }, group('Logo',
    el('div', { class: 'logo-caixa' }, image, none),
    field('Arquivo da logo', file, 'PNG, JPEG ou WebP, com até 3 MB. Aparece nos recibos; uma nova substitui a atual.'),
    el('div', { class: 'acoes' }, send, remove), line));
  remove.addEventListener('click', async () => {
    const sure = await confirmDialog('Remover a logo?', [
      'O arquivo da logo é apagado da pasta de dados e os recibos passam a sair sem ela.',
      'Para voltar a usá-la, envie o arquivo de novo.',
    ], 'Remover logo');
    if (!sure) return;
    await actAndReload(remove, line, () => api.del('logo'), 'Logo removida.');
  });
  return {
    node,
    show(state) {
      const has = state.has_logo === true;
      image.hidden = !has;
      none.hidden = has;
      remove.hidden = !has;
      // A new address on every reading, so a replaced logo is not taken from the browser's cache.
      if (has) image.src = api.address('logo', { v: Date.now() });
      else image.removeAttribute('src');
    },
  };
}

const KIND_CLASSES = { credit: 'credito', debit: 'debito' };
// The net salary is the one rubric that can never be hidden.
const NEVER_HIDDEN = 'salary';

function rubricPanel() {
  const rows = el('tbody');
  const line = messageLine();
  const frozen = el('p', { class: 'aviso-caixa', hidden: true });
  const catalogue = el('div', { class: 'rolagem' }, el('table', { class: 'lista rubricas' },
    el('caption', {}, 'Rubricas do catálogo'),
    el('thead', {}, el('tr', {}, ['Rubrica', 'Tipo', 'Explicação', 'Situação', 'Ações']
      .map((title) => el('th', { scope: 'col' }, title)))),
    rows));
  let known = [];

  // One catalogue change; on success the server's catalogue is drawn and the focus goes back to
  // the rubric acted on, since its row is drawn anew.
  async function change(trigger, rowLine, request, success) {
    say(line, '');
    const reply = await actAndReload(trigger, rowLine, () => api.post('rubricas', request));
    if (!reply) return undefined;
    const before = new Set(known.map((r) => r.id));
    show(reply.rubricas);
    const created = known.find((r) => !before.has(r.id));
    say(line, success(created ?? known.find((r) => r.id === request.id)), 'ok');
    const focusId = request.id ?? created?.id;
    rows.querySelector(`tr[data-id="${CSS.escape(focusId ?? '')}"] button`)?.focus();
    return reply;
  }

  function row(rubric) {
    const rowLine = messageLine();
    const labelCell = el('td', {}, el('strong', {}, rubric.label), ' ', el('code', { class: 'codigo-rubrica' }, rubric.id));
    const rename = button('Renomear', { 'aria-label': `Renomear ${rubric.label}` });
    const visible = rubric.oculta !== true;
    const toggle = visible && rubric.id === NEVER_HIDDEN ? null
      : button(visible ? 'Ocultar' : 'Mostrar', { 'aria-label': `${visible ? 'Ocultar' : 'Mostrar'} ${rubric.label}` });
    const tr = el('tr', { dataset: { id: rubric.id }, class: visible ? '' : 'oculta' },
      labelCell,
      el('td', { class: KIND_CLASSES[rubric.kind] }, RUBRIC_KINDS[rubric.kind] ?? rubric.kind),
      el('td', { class: 'dica-rubrica' }, rubric.hint ?? ''),
      el('td', {}, visible ? tag('Visível', 'ativo') : tag('Oculta', 'inativo'), ' ',
        rubric.custom ? tag('Personalizada', 'alerta') : tag('Padrão')),
      el('td', { class: 'acoes-rubrica' }, el('div', { class: 'acoes' }, rename, toggle), rowLine));
    rename.addEventListener('click', () => openRename(rubric, labelCell, rowLine));
    toggle?.addEventListener('click', () => change(toggle, rowLine,
      { acao: visible ? 'ocultar' : 'mostrar', id: rubric.id },
      (r) => (visible ? `Rubrica ocultada: ${r.label}. Os valores já lançados nela continuam contando.` : `Rubrica visível de novo: ${r.label}.`)));
    return tr;
  }

  function openRename(rubric, cell, rowLine) {
    const input = el('input', { type: 'text', value: rubric.label });
    const save = el('button', { type: 'submit', class: 'primario' }, 'Salvar nome');
    const cancel = button('Cancelar');
    const close = () => {
      clear(cell).append(el('strong', {}, rubric.label), ' ', el('code', { class: 'codigo-rubrica' }, rubric.id));
      say(rowLine, '');
      cell.closest('tr').querySelector('button')?.focus();
    };
    const editor = form(() => change(save, rowLine, { acao: 'renomear', id: rubric.id, label: input.value },
      (r) => `Rubrica renomeada: ${r.label}.`),
    field(`Novo nome de ${rubric.label}`, input), el('div', { class: 'acoes' }, save, cancel));
    cancel.addEventListener('click', close);
    editor.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') close();
    });
    clear(cell).append(editor);
    input.select();
  }

  function show(list, closedMonth) {
    known = list.filter((r) => typeof r.custom === 'boolean');
    rows.replaceChildren(...known.map(row));
    if (closedMonth !== undefined) {
      frozen.hidden = !closedMonth;
      frozen.textContent = closedMonth
        ? 'A competência de trabalho está fechada: ela guarda as rubricas como estavam no fechamento. As mudanças abaixo valem para os meses abertos.'
        : '';
    }
  }

  const create = createRubricForm((trigger, createLine, request) => change(trigger, createLine, request,
    (r) => `Rubrica criada: ${r?.label ?? request.label}.`));
  const node = el('section', { class: 'rubricas-painel', 'aria-labelledby': 'rubricas-titulo' },
    el('h2', { id: 'rubricas-titulo' }, 'Rubricas'),
    el('p', { class: 'nota' }, 'Uma rubrica oculta sai das telas de lançamento, mas os valores já lançados nela continuam valendo. Nenhuma rubrica é apagada.'),
    frozen, line, catalogue, create);
  return { node, show };
}

function createRubricForm(change) {
  const label = el('input', { type: 'text', class: 'largo' });
  const kind = el('select', {}, el('option', { value: '' }, 'Escolha'),
    Object.entries(RUBRIC_KINDS).map(([value, name]) => el('option', { value }, name)));
  const hint = el('input', { type: 'text', class: 'largo' });
  const create = el('button', { type: 'submit', class: 'primario' }, 'Criar rubrica');
  const line = messageLine();
  return form(async () => {
    const request = { acao: 'criar', label: label.value, hint: hint.value };
    if (kind.value) request.kind = kind.value;
    const reply = await change(create, line, request);
    if (!reply) return;
    label.value = '';
    hint.value = '';
    kind.value = '';
  }, group('Nova rubrica',
    el('div', { class: 'campos' },
      field('Nome da rubrica', label),
      field('Crédito ou débito', kind),
      field('Explicação', hint, 'Opcional: aparece como ajuda ao lançar valores.')),
    el('div', { class: 'acoes' }, create), line));
}

// ---- Backups ------------------------------------------------------------------------------------

export async function drawBackups(container) {
  const status = el('div', { class: 'situacao-backup' });
  const now = button('Fazer backup agora', { class: 'primario' });
  const nowLine = messageLine();
  const folder = extraFolderForm(() => readStatus());
  const restore = restoreForm();
  const copies = el('div', { class: 'copias-seguranca' });
  container.append(
    group('Situação', status, el('div', { class: 'acoes' }, now), nowLine),
    folder.node,
    group('Cópia do banco de dados',
      el('p', {}, 'Um arquivo com todos os dados do programa, para guardar fora deste computador.'),
      el('div', { class: 'acoes' }, el('a', { href: api.address('backup'), download: '', class: 'botao' },
        'Baixar cópia do banco de dados'))),
    restore.node,
    group('Cópias de segurança', el('p', {}, 'O programa guarda uma cópia de todos os dados antes de restaurar um backup, '
      + 'importar um arquivo, fechar ou reabrir um mês. Para desfazer uma dessas ações, restaure a cópia feita antes dela.'),
    copies));
  restore.tellRestored();

  async function readStatus() {
    const [s, kept] = await Promise.all([api.get('backup/status'), api.get('backup/copias')]);
    copies.replaceChildren(safetyCopies(kept));
    status.replaceChildren(facts([
      ['Último backup', s.ultimo ? formatTimestamp(s.ultimo) : 'Nenhum backup feito ainda.'],
      ['Backups guardados', `${s.quantidade} em ${s.pasta_local}`],
      ['Mais recentes', s.recentes.length ? el('ul', { class: 'recentes' }, s.recentes.map((name) => el('li', {}, name))) : 'Nenhum.'],
      ['Pasta extra', s.pasta_extra || 'Nenhuma.'],
      ['Falha da última cópia extra', s.erro ? el('span', { class: 'erro-texto' }, s.erro) : null],
    ]));
    folder.show(s);
  }

  now.addEventListener('click', async () => {
    const result = await act(now, nowLine, async () => {
      const reply = await api.postEmpty('backup/agora');
      await readStatus();
      return reply;
    });
    if (!result) return;
    const extra = result.pasta_extra ? ` Cópia também em ${result.pasta_extra}.` : '';
    say(nowLine, `Backup feito: ${result.arquivo}.${extra}${result.erro ? ` ${result.erro}` : ''}`, result.erro ? 'erro' : 'ok');
  });
  await readStatus();
}

function extraFolderForm(readStatus) {
  const path = el('input', { type: 'text', class: 'largo', autocomplete: 'off', spellcheck: false });
  const save = el('button', { type: 'submit', class: 'primario' }, 'Salvar pasta');
  const drop = button('Não usar pasta extra', { hidden: true });
  const line = messageLine();
  const send = async (trigger, pasta) => {
    const reply = await act(trigger, line, async () => {
      const result = await api.post('backup/config', { pasta });
      await readStatus();
      return result;
    });
    if (!reply) return;
    if (!reply.arquivo) say(line, 'Pasta extra desligada: os backups ficam só na pasta local.', 'ok');
    else if (reply.erro) say(line, `Pasta salva. ${reply.erro}`, 'erro');
    else say(line, `Pasta salva. Backup feito e copiado para ${reply.pasta_extra}.`, 'ok');
  };
  const node = form(() => send(save, path.value), group('Pasta extra de backup',
    el('p', {}, 'Cada backup é copiado também para esta pasta (outro disco, um pen drive ou uma pasta sincronizada), na subpasta KAVU_backups. O programa testa se consegue gravar nela antes de aceitá-la.'),
    field('Caminho completo da pasta', path, 'Por exemplo E:\\ ou C:\\Users\\Voce\\OneDrive.'),
    el('div', { class: 'acoes' }, save, drop), line));
  drop.addEventListener('click', () => send(drop, ''));
  return {
    node,
    show(s) {
      if (document.activeElement !== path) path.value = s.pasta_extra;
      drop.hidden = !s.pasta_extra;
    },
  };
}

// The safety copies the program took, the newest first, with what each was taken before.
const COPY_REASONS = [
  ['antes_restauracao', 'Antes de restaurar um backup'],
  ['antes_importacao', 'Antes de importar o PDF da folha'],
  ['antes_compras', 'Antes de importar a planilha de compras'],
  ['antes_lote_funcionarios', 'Antes de cadastrar pela planilha de funcionários'],
  ['antes_fechamento', 'Antes de fechar um mês'],
  ['antes_reabertura', 'Antes de reabrir um mês'],
  ['antes_migracao', 'Antes de atualizar o banco para esta versão'],
];

function copyReason(name) {
  const lower = name.toLowerCase();
  return COPY_REASONS.find(([reason]) => lower.includes(`_${reason}`))?.[1] ?? 'Cópia de segurança';
}

function safetyCopies({ pasta, copias }) {
  return el('div', {},
    el('p', { class: 'nota' }, `Na pasta ${pasta} (as 12 mais recentes ficam guardadas).`),
    el('div', { class: 'rolagem' }, table([
      { label: 'Feita em', value: (c) => formatTimestamp(c.criado) },
      { label: 'Antes de quê', value: (c) => copyReason(c.arquivo) },
      { label: 'Arquivo', class: 'arquivo', value: (c) => c.arquivo },
    ], copias, { empty: 'Nenhuma cópia de segurança ainda.' })));
}

// What the page says once it is loaded again after a restore: kept for the reload in the
// session, shown once.
const RESTORED = 'kavu:restaurado';

function restoreForm() {
  const file = el('input', { type: 'file' });
  const restore = el('button', { type: 'submit', class: 'perigo' }, 'Restaurar backup');
  const line = messageLine();
  const node = form(async () => {
    const chosen = file.files[0];
    if (!chosen) {
      say(line, 'Escolha o arquivo de backup.', 'erro');
      file.focus();
      return;
    }
    const sure = await confirmDialog(`Restaurar o backup ${chosen.name}?`, [
      'Todos os dados do programa serão substituídos pelos do arquivo: funcionários, meses e fechamentos, valores lançados, planos e vales, férias, rescisões, importações e configurações (empresa, rubricas, senha de acesso).',
      'Antes de trocar, o programa faz uma cópia de segurança dos dados atuais na pasta de backups.',
      'Depois, a página é carregada de novo com os dados restaurados.',
    ], 'Restaurar');
    if (!sure) return;
    const done = await act(restore, line, () => api.upload('restore', chosen), undefined, 'Restaurando o backup…');
    if (!done) return;
    // The copy of the data as it was: the newest taken before a restore, this one.
    const kept = await api.get('backup/copias').catch(() => null);
    const copy = kept?.copias.find((c) => c.arquivo.toLowerCase().includes('_antes_restauracao'));
    const where = copy ? `estão na cópia de segurança ${copy.arquivo}, na pasta ${kept.pasta}`
      : 'estão numa cópia de segurança na pasta de backups';
    sessionStorage.setItem(RESTORED, `Backup ${chosen.name} restaurado: os dados do programa agora são os desse arquivo. `
      + `Os dados de antes da restauração ${where}; para voltar a eles, restaure essa cópia.`);
    say(line, 'Backup restaurado. Carregando os dados restaurados…', 'ok');
    location.reload();
  }, group('Restaurar um backup',
    el('p', {}, 'Volta todos os dados ao que o arquivo guarda: um backup automático, uma cópia baixada acima ou uma cópia de segurança.'),
    field('Arquivo de backup', file), el('div', { class: 'acoes' }, restore), line));
  return {
    node,
    tellRestored() {
      const told = sessionStorage.getItem(RESTORED);
      if (!told) return;
      sessionStorage.removeItem(RESTORED);
      say(line, told, 'ok');
    },
  };
}

// ---- Acesso -------------------------------------------------------------------------------------

export async function drawAccess(container) {
  const status = el('p', { class: 'situacao-acesso' });
  // The recovery code lives only in this box, which goes with the screen (or when locking).
  const code = el('div', { class: 'codigo-recuperacao', hidden: true, tabIndex: -1, role: 'region', 'aria-label': 'Código de recuperação' });
  const define = passwordForm({ withCurrent: false, title: 'Definir senha', action: 'Definir senha', onDone: (c) => showCode(c, false) });
  const change = passwordForm({ withCurrent: true, title: 'Trocar senha', action: 'Trocar senha', onDone: (c) => showCode(c, true) });
  const remove = removeForm(() => readStatus());
  const lock = button('Bloquear agora', { class: 'primario' });
  const lockLine = messageLine();
  const lockGroup = group('Bloquear',
    el('p', {}, 'Fecha o programa nesta janela até que a senha (ou o código de recuperação) seja digitada de novo.'),
    el('div', { class: 'acoes' }, lock), lockLine);
  container.append(status, code, define.node, change.node, remove.node, lockGroup);

  async function readStatus() {
    const s = await api.get('acesso/status');
    const set = s.senha_definida === true;
    status.replaceChildren(set
      ? el('span', {}, tag('Com senha', 'ativo'), ` O programa pede senha para abrir${s.definida_em ? ` (definida em ${formatTimestamp(s.definida_em)})` : ''}.`)
      : el('span', {}, tag('Sem senha', 'alerta'), ' O programa abre sem pedir senha.'));
    // A form shown again after the access changed elsewhere (the recovery code at the lock screen
    // removes the password) starts without the words of its last use.
    for (const [part, hidden] of [[define, set], [change, !set], [remove, !set], [{ node: lockGroup, line: lockLine }, !set]]) {
      if (part.node.hidden && !hidden) say(part.line, '');
      part.node.hidden = hidden;
    }
  }

  async function showCode(recovery, replaced) {
    await readStatus();
    const written = button('Já anotei o código');
    // append() leaves out the line that does not apply; replaceChildren() would write it as "null".
    append(clear(code), [
      el('h2', {}, 'Anote o código de recuperação'),
      el('p', { class: 'codigo', id: 'codigo-recuperacao' }, recovery),
      el('p', {}, el('strong', {}, 'Anote este código agora e guarde-o longe do computador: ele não será mostrado de novo.')),
      el('p', {}, 'Se a senha for esquecida, o código abre o programa na tela de bloqueio e remove a senha.'),
      replaced ? el('p', {}, 'O código anterior deixou de valer.') : null,
      el('div', { class: 'acoes' }, written)]);
    code.hidden = false;
    code.focus();
    written.addEventListener('click', forgetCode);
  }

  function forgetCode() {
    clear(code).hidden = true;
  }

  lock.addEventListener('click', async () => {
    const done = await act(lock, lockLine, async () => {
      await api.postEmpty('acesso/bloquear');
      return true;
    });
    if (!done) return;
    forgetCode();
    for (const input of container.querySelectorAll('input')) input.value = '';
    showLock('');
    await unlocked();
    await readStatus();
  });
  await readStatus();
}

function passwordInput(autocomplete) {
  return el('input', { type: 'password', autocomplete });
}

// Setting a password (and, with the current one, changing it): the new one typed twice, and the
// two must agree before anything is sent.
function passwordForm({ withCurrent, title, action, onDone }) {
  const current = withCurrent ? passwordInput('current-password') : null;
  const fresh = passwordInput('new-password');
  const again = passwordInput('new-password');
  const save = el('button', { type: 'submit', class: 'primario' }, action);
  const line = messageLine();
  const node = form(async () => {
    if (fresh.value !== again.value) {
      say(line, 'As duas senhas novas não são iguais. Digite a mesma senha nos dois campos.', 'erro');
      again.select();
      return;
    }
    const body = { senha: fresh.value };
    if (current) body.senha_atual = current.value;
    const reply = await act(save, line, () => api.post('acesso/definir', body));
    if (!reply) return;
    for (const input of [current, fresh, again]) if (input) input.value = '';
    say(line, withCurrent ? 'Senha trocada.' : 'Senha definida.', 'ok');
    await onDone(reply.codigo_recuperacao);
  }, group(title,
    el('div', { class: 'campos' },
      current ? field('Senha atual', current) : null,
      field('Nova senha', fresh, 'De 6 a 128 caracteres, sem espaço no começo nem no fim.'),
      field('Repita a nova senha', again)),
    el('div', { class: 'acoes' }, save), line));
  return { node, line };
}

function removeForm(readStatus) {
  const current = passwordInput('current-password');
  const remove = el('button', { type: 'submit', class: 'perigo' }, 'Remover senha');
  const line = messageLine();
  const node = form(async () => {
    const sure = await confirmDialog('Remover a senha de acesso?', [
      'O programa passará a abrir sem pedir senha neste computador, e o código de recuperação deixa de valer.',
    ], 'Remover senha');
    if (!sure) return;
    const done = await act(remove, line, () => api.post('acesso/remover', { senha_atual: current.value }));
    if (!done) return;
    current.value = '';
    await readStatus();
    say(line, 'Senha removida.', 'ok');
  }, group('Remover senha', el('div', { class: 'campos' }, field('Senha atual', current)),
    el('div', { class: 'acoes' }, remove), line));
  return { node, line };
}

// ---- Erros --------------------------------------------------------------------------------------

const ERROR_COLUMNS = ['Quando', 'Origem', 'Tipo', 'Mensagem', 'Onde', 'Situação', 'Código'];

export async function drawErrors(container) {
  const pending = el('p', { class: 'pendentes' });
  const automatic = el('input', { type: 'checkbox', id: 'erros-envio-auto' });
  const switchLine = messageLine();
  const send = button('Enviar agora', { class: 'primario' });
  const reread = button('Atualizar lista');
  const sendLine = messageLine();
  const rows = el('tbody');
  container.append(
    group('Envio ao suporte',
      el('div', { class: 'chave' }, automatic,
        el('label', { htmlFor: automatic.id }, 'Enviar os erros ao suporte automaticamente')),
      el('p', { class: 'nota' }, 'A cada hora o programa envia ao suporte os registros pendentes, com o CNPJ da empresa. CPF, CNPJ, e-mails e valores são tirados dos textos antes de guardar.'),
      switchLine,
      pending,
      el('div', { class: 'acoes' }, send, reread), sendLine),
    el('div', { class: 'rolagem' }, el('table', { class: 'lista erros' },
      el('caption', {}, 'Registros de erro, os mais novos primeiro (até 100)'),
      el('thead', {}, el('tr', {}, ERROR_COLUMNS.map((title) => el('th', { scope: 'col' }, title)))),
      rows)));

  async function readSwitch() {
    const s = await api.get('acesso/status');
    automatic.checked = s.envio_erros === true;
  }

  async function readList() {
    const log = await api.get('erros');
    pending.textContent = log.pendentes === 0 ? 'Nenhum registro aguarda envio ao suporte.'
      : log.pendentes === 1 ? 'Um registro aguarda envio ao suporte.' : `${log.pendentes} registros aguardam envio ao suporte.`;
    rows.replaceChildren(...(log.items.length ? log.items.map(errorRow)
      : [el('tr', {}, el('td', { colSpan: ERROR_COLUMNS.length, class: 'vazio' }, 'Nenhum erro registrado.'))]));
  }

  automatic.addEventListener('change', async () => {
    const on = automatic.checked;
    const done = await act(automatic, switchLine, async () => {
      await api.post('erros/config', { ligado: on });
      return true;
    }, on ? 'Envio automático ligado.' : 'Envio automático desligado.');
    // Whatever happened, the box shows what the server keeps.
    await readSwitch();
    return done;
  });
  send.addEventListener('click', async () => {
    const reply = await act(send, sendLine, () => api.postEmpty('erros/enviar'));
    await readList();
    if (!reply) return;
    say(sendLine, reply.enviados === 0 ? 'Nenhum registro foi enviado.'
      : reply.enviados === 1 ? 'Um registro enviado ao suporte.' : `${reply.enviados} registros enviados ao suporte.`, 'ok');
  });
  reread.addEventListener('click', () => act(reread, sendLine, readList));
  await Promise.all([readSwitch(), readList()]);
}

// A record counts as pending while its mark is absent or false-like, as the log itself reads it.
function wasSent(mark) {
  if (Array.isArray(mark)) return mark.length > 0;
  if (mark && typeof mark === 'object') return Object.keys(mark).length > 0;
  return Boolean(mark);
}

function errorRow(record) {
  const message = el('td', { class: 'mensagem-erro' }, record.mensagem ?? '');
  if (record.pilha) {
    message.append(el('details', {}, el('summary', {}, 'Pilha'), el('pre', {}, record.pilha)));
  }
  const sent = wasSent(record.enviado);
  return el('tr', {},
    el('td', { class: 'quando' }, formatTimestamp(record.quando)),
    el('td', {}, tag(record.origem ?? '', record.origem === 'tela' ? 'alerta' : '')),
    el('td', {}, record.tipo ?? ''),
    message,
    el('td', {}, record.onde ?? ''),
    el('td', {}, sent ? tag('Enviado', 'ativo') : tag('Pendente', 'inativo')),
    el('td', {}, el('code', {}, record.id ?? '')));
}
