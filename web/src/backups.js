// Backups and restoring one.
import { button, form, group } from './formularios.js';
import { act, api, confirmDialog, el, facts, field, messageLine, say, table } from './servidos/app.js';
import { formatTimestamp } from './servidos/inputs.js';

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
