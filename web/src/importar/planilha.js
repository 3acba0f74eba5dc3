// The employee sheet: many people registered at once.
import { importFlow } from './envio.js';
import { notice, previewList } from './pecas.js';
import { api, CONTRACTS, el, indicator, indicators, table, tag } from '../servidos/app.js';
import { formatDate, formatMoney, plural } from '../servidos/inputs.js';

// ---- Employee sheet -----------------------------------------------------------------------------

// A line already registered or refused says why, in the reader's words.
function batchStatus(row) {
  if (row.status === 'novo') return tag('Novo', 'ativo');
  if (row.status === 'existe') return tag(row.motivo || 'Já cadastrado');
  return el('span', {}, tag('Erro', 'inativo'), ' ', row.motivo);
}

function batchPreview(reply, file) {
  const rows = reply.linhas;
  const summary = indicators([
    indicator('Novos', String(reply.novos)),
    indicator('Já cadastrados', String(reply.existentes)),
    indicator('Com erro', String(reply.erros))]);
  const list = previewList('previa-lote-linhas', `Linhas da planilha (${rows.length})`,
    '4rem 6rem minmax(9rem, 1.4fr) minmax(7rem, 1fr) 8.5rem minmax(6rem, 0.8fr) minmax(6rem, 0.8fr) 6rem 7.5rem minmax(10rem, 1.4fr)', [
    { label: 'Linha', class: 'valor', value: (r) => String(r.linha) },
    { label: 'Registro', value: (r) => r.reg },
    { label: 'Nome completo', value: (r) => r.full_name },
    { label: 'Nome abreviado', value: (r) => r.short_name },
    { label: 'Contrato', value: (r) => CONTRACTS[r.contract] ?? r.contract },
    { label: 'Setor', value: (r) => r.sector },
    { label: 'Função', value: (r) => r.job_title },
    { label: 'Diária', class: 'valor', value: (r) => (r.daily_cents ? formatMoney(r.daily_cents) : '') },
    { label: 'Início', value: (r) => formatDate(r.hired_on) },
    { label: 'Situação', value: batchStatus },
  ], rows);
  return {
    nodes: [el('h3', {}, `Prévia: ${file.name}`), summary,
      reply.novos ? null : notice('Nenhum funcionário novo na planilha: nada a cadastrar.'), list],
    ready: () => reply.novos > 0,
    body: () => ({}),
    confirm: () => [`Cadastrar ${plural(reply.novos, 'funcionário novo', 'funcionários novos')}?`, [
      'Cada linha nova vira um cadastro ativo; as linhas já cadastradas e as com erro ficam de fora, e nenhum '
        + 'cadastro existente é alterado.',
      'Uma cópia de segurança do banco é feita antes.',
    ], 'Cadastrar'],
  };
}

function batchResult(reply) {
  const done = el('p', {}, `${plural(reply.criados, 'funcionário cadastrado', 'funcionários cadastrados')}.`);
  if (!reply.falhas.length) return done;
  return el('div', {}, done, table([
    { label: 'Linha', class: 'valor', value: (f) => String(f.linha) },
    { label: 'Motivo', value: (f) => f.motivo },
  ], reply.falhas, { caption: `${plural(reply.falhas.length, 'linha recusada', 'linhas recusadas')}` }));
}

export function batchPart() {
  const flow = importFlow({
    id: 'lote',
    label: 'Planilha de funcionários (CSV)',
    accept: '.csv,text/csv,text/plain',
    hint: 'Preencha a planilha modelo e salve como CSV (separado por ponto e vírgula).',
    commitLabel: 'Cadastrar funcionários',
    read: (file) => api.upload('funcionarios/lote/preview', file),
    show: batchPreview,
    working: 'Cadastrando os funcionários…',
    commit: (body) => api.post('funcionarios/lote/commit', body),
    applied: batchResult,
  });
  return {
    nodes: [
      el('p', { class: 'dica' }, 'Cadastra de uma vez os funcionários de uma planilha. ',
        el('a', { href: api.address('funcionarios/modelo.csv'), download: 'KAVU_modelo_funcionarios.csv' }, 'Baixar a planilha modelo'),
        ' com as colunas e dois exemplos.'),
      flow],
    redraw: () => {},
  };
}
