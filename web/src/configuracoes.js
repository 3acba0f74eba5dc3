// Settings: the company's identity and logo, the vacation base and the rubric catalogue.
import { button, form, group } from './formularios.js';
import {
  actAndReload, api, baseSection, clear, confirmDialog, el, field, messageLine, RUBRIC_KINDS, say, table, tag,
} from './servidos/app.js';
import { forgetTyped, showStored } from './servidos/inputs.js';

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
