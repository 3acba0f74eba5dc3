// The purchases sheet: what employees bought at the store, charged to the month.
import { importFlow } from './envio.js';
import { Choices, mappedPreview, notice, previewList, rowList } from './pecas.js';
import { act, amount, api, el, indicator, indicators, messageLine, table, tag } from '../servidos/app.js';
import { byName, formatDate, formatMoney, formatMonth, plural } from '../servidos/inputs.js';

// ---- Purchases sheet ----------------------------------------------------------------------------

function purchaseStatus(row) {
  switch (row.status) {
    case 'matched': return tag('Nome confere', 'ativo');
    case 'review': return tag(`Nome parecido (${row.similaridade}%)`, 'alerta');
    case 'homonimo': return tag('Mais de um funcionário com este nome', 'inativo');
    case 'duplicate': return tag('Funcionário sugerido para mais de uma pessoa', 'alerta');
    case 'unmatched': return tag('Não encontrado', 'inativo');
    default: return tag(row.status);
  }
}

function subtotalOf(row) {
  if (row.subtotal_cents === null) return '—';
  if (!row.subtotal_diverge) return formatMoney(row.subtotal_cents);
  return el('span', { class: 'negativo' }, formatMoney(row.subtotal_cents), ' ',
    el('small', { class: 'nao-bate' }, `não bate: ${row.linhas_subtotal.length > 1 ? 'linhas' : 'linha'} ${row.linhas_subtotal.join(', ')}`));
}

function purchasesPreview(ctx, people, rubricLabel, reply, file) {
  const month = ctx.month;
  const rows = reply.linhas;
  const choices = new Choices(rows, people, {
    needsCheck: (row, id) => row.status !== 'matched' || row.employee_id !== id || row.subtotal_diverge,
    rowsLabel: 'Pessoas a lançar',
    rowName: (i) => `${rows[i].primeira_linha} (${rows[i].nome})`,
    statusOf: purchaseStatus,
    // Allowed (the purchases are added up) but seldom meant.
    twice: 'Mesmo funcionário (compras somadas)',
  });

  const warnings = [];
  if (reply.competencia_detectada && reply.competencia_detectada !== month) {
    warnings.push(notice(`As compras da planilha são de ${formatMonth(reply.competencia_detectada)}; serão lançadas `
      + `na competência de trabalho, ${formatMonth(month)}.`));
  }
  if (reply.competencias_encontradas.length > 1) {
    warnings.push(notice(`A planilha tem compras de mais de um mês: ${reply.competencias_encontradas.map(formatMonth).join(', ')}.`));
  }
  const posted = postedBefore(reply, month);
  if (posted) warnings.push(notice(posted.sentence));
  if (reply.subtotais_divergentes) {
    warnings.push(notice(`${plural(reply.subtotais_divergentes, 'subtotal da planilha não bate', 'subtotais da planilha não batem')} `
      + 'com a soma das compras acima dele: confira as pessoas marcadas antes de importar.'));
  }
  const problems = reply.linhas_com_problema.length
    ? el('details', { class: 'linhas-problema' },
      el('summary', {}, `${plural(reply.linhas_com_problema.length, 'linha não foi lida', 'linhas não foram lidas')}`
        + `${reply.linhas_com_problema.length >= 50 ? ' (as 50 primeiras)' : ''}`),
      table([
        { label: 'Linha', class: 'valor', value: (p) => String(p.linha) },
        { label: 'Motivo', value: (p) => (p.motivo === 'sem nome' ? 'Sem nome' : 'Valor ilegível') },
      ], reply.linhas_com_problema))
    : null;

  const summary = indicators([
    indicator('Pessoas na planilha', String(rows.length)),
    indicator('Compras', String(reply.compras)),
    indicator('Total da planilha', amount(reply.total_cents)),
    indicator('Subtotais conferidos', reply.subtotais_divergentes
      ? `${reply.subtotais} (${reply.subtotais_divergentes} não ${reply.subtotais_divergentes === 1 ? 'bate' : 'batem'})`
      : String(reply.subtotais)),
    indicator('Mês das compras', reply.competencia_detectada ? formatMonth(reply.competencia_detectada) : 'sem datas'),
    choices.live.rows, choices.live.waiting]);

  const list = previewList('previa-compras-linhas', `Pessoas da planilha (${rows.length})`,
    '4rem minmax(9rem, 1.4fr) 5.5rem 7rem 8.5rem minmax(9rem, 1.1fr) minmax(12rem, 1.3fr) 8.5rem', [
    { label: 'Linha', class: 'valor', value: (r) => String(r.primeira_linha) },
    { label: 'Nome na planilha', value: (r) => r.nome },
    { label: 'Compras', class: 'valor', value: (r) => String(r.itens) },
    { label: 'Valor', class: 'valor', value: (r) => amount(r.cents) },
    { label: 'Subtotal', class: 'valor', value: subtotalOf },
    { label: 'Situação', value: (r) => choices.statusCell(r.index) },
    { label: 'Funcionário', value: (r) => choices.picker(r.index, `Funcionário de ${r.nome}`) },
    { label: 'Conferência', value: (r) => choices.checkCell(r.index, `${r.nome} conferido`) },
  ], rows);

  const question = (c) => {
    const lines = [
      `As compras e o valor de ${rubricLabel} de ${formatMonth(month)} de cada funcionário escolhido são substituídos `
        + `pelos da planilha (total ${formatMoney(c.cents)}); os dos outros funcionários ficam como estão.`,
      'Um total zero ou negativo apaga o valor do mês. Uma cópia de segurança do banco é feita antes.',
    ];
    if (!posted?.elsewhere) {
      return [`Lançar as compras de ${plural(c.employees, 'funcionário', 'funcionários')} em ${formatMonth(month)}?`, lines, 'Lançar compras'];
    }
    return [`Lançar de novo compras já lançadas em ${posted.elsewhere}?`, [posted.sentence,
      `Lançadas também em ${formatMonth(month)}, estas compras são descontadas outra vez dos mesmos funcionários.`,
      ...lines], 'Lançar de novo'];
  };
  const UNCHECKED = 'Há nomes ou subtotais divergentes que precisam ser marcados como conferidos.';
  return mappedPreview(choices, file, month, [summary, ...warnings, problems, list], question, {
    [UNCHECKED]: () => choices.unchecked(),
    'Funcionário não existe mais.': () => choices.named((row, choice) => !people.some((e) => e.id === choice.employeeId)),
  }, { foreseen: [UNCHECKED] });
}

// Where the sheet's purchases were posted before, as the server found them (by employee, date and
// amount): { sentence, elsewhere (the other months, or '' when only this one) }, or null.
function postedBefore(reply, month) {
  const found = reply.ja_lancadas;
  if (!found?.iguais) return null;
  const where = (imports) => rowList(imports.map((i) => `${formatMonth(i.competencia)} (importação de ${formatDate(i.importado_em)})`));
  const which = found.iguais === found.compras ? 'Estas compras'
    : `${found.iguais} das ${found.compras} compras desta planilha`;
  const verb = found.iguais === 1 && found.compras !== 1 ? 'já foi lançada' : 'já foram lançadas';
  let sentence = `${which} ${verb} em ${where(found.lancamentos)}.`;
  const others = found.lancamentos.filter((i) => i.competencia !== month);
  if (!others.length) {
    sentence += ' Lançar de novo nesta competência substitui as compras dos funcionários escolhidos, sem somá-las.';
  }
  return { sentence, elsewhere: rowList([...new Set(others.map((i) => formatMonth(i.competencia)))]) };
}

// The purchases stored for the month, person by person, with what each was charged.
function purchaseItems(month, reply) {
  // In the order Brazilians file names (Álvaro among the A's), each person's purchases as stored.
  const items = byName(reply.items ?? []);
  const booked = Object.values(reply.lancado ?? {}).reduce((s, v) => s + Number(v), 0);
  const people = new Set(items.map((i) => i.employee_id)).size;
  return el('section', { class: 'parte', id: 'compras-lancadas' },
    el('h2', {}, `Compras lançadas em ${formatMonth(month)}`),
    items.length ? el('p', { class: 'resumo-mes' }, `${plural(items.length, 'compra', 'compras')} de `
      + `${plural(people, 'funcionário', 'funcionários')}; valor lançado no mês: ${formatMoney(booked)}.`) : null,
    el('div', { class: 'rolagem previa-linhas' }, table([
      { label: 'Funcionário', value: (i) => `${i.full_name} (${i.reg})` },
      { label: 'Data', value: (i) => formatDate(i.data) },
      { label: 'Histórico', value: (i) => i.historico },
      { label: 'Origem', value: (i) => i.origem },
      { label: 'Valor', class: 'valor', value: (i) => amount(i.cents) },
      { label: 'Nome na planilha', value: (i) => i.nome_planilha },
      { label: 'Arquivo', value: (i) => `${i.arquivo}, linha ${i.linha}` },
    ], items, { empty: 'Nenhuma compra lançada nesta competência.' })));
}

// The sheet as the reader takes it: the columns it looks for by their title on the first line,
// and how the line that closes each person's purchases must look.
function sheetForm() {
  return el('details', { class: 'formato-planilha', id: 'formato-compras' },
    el('summary', {}, 'Como a planilha deve estar: colunas Funcionário e Valor (Emissão, Histórico, Origem e Baixa '
      + 'quando houver), e uma linha SUBTOTAL depois das compras de cada pessoa'),
    el('ul', {},
      el('li', {}, 'Primeira linha com os títulos das colunas. Obrigatórias: Funcionário (ou Nome, Colaborador, '
        + 'Cliente) e Valor (ou Valor R$, Total). Lidas quando existem: Emissão (ou Data), Histórico (ou '
        + 'Descrição), Origem (ou PDV, Caixa) e Baixa (ou Vencimento).'),
      el('li', {}, 'Uma linha por compra: o nome do funcionário como na planilha do caixa, a data (dd/mm/aaaa) e o '
        + 'valor ("R$ 45,90", "45,90"; negativo com "-" ou entre parênteses).'),
      el('li', {}, 'Depois das compras de cada pessoa, a linha de subtotal: SUBTOTAL na coluna do funcionário e a '
        + 'soma das compras dela na coluna do valor. As linhas TOTAL e TOTAL GERAL são ignoradas.')),
    el('pre', { class: 'exemplo-planilha' }, [
      'Funcionário;Emissão;Baixa;Origem;Histórico;Valor',
      'JOSÉ DA SILVA;03/03/2025;;PDV - 1;PADARIA;R$ 45,90',
      'JOSÉ DA SILVA;10/03/2025;;PDV - 1;AÇOUGUE;R$ 120,00',
      'SUBTOTAL;;;;;R$ 165,90'].join('\n')));
}

export function purchasesPart(ctx, state) {
  const stored = el('div');
  let people = state.employees ?? [];
  const line = messageLine();
  const rubricLabel = (state.rubrics ?? []).find((r) => r.id === 'comp_merc')?.label ?? 'Compras de mercado';
  const flow = importFlow({
    id: 'compras',
    label: 'Planilha de compras (CSV)',
    accept: '.csv,text/csv,text/plain',
    hint: 'A planilha do mês exportada do caixa, salva como CSV (separado por ponto e vírgula). Lança na competência de trabalho.',
    commitLabel: 'Lançar compras',
    read: (file) => api.upload('compras/preview', file, { month: ctx.month }),
    show: (reply, file) => purchasesPreview(ctx, people, rubricLabel, reply, file),
    working: 'Lançando as compras…',
    commit: (body) => api.post('compras/commit', body),
    applied: (r) => el('p', {}, `Compras lançadas para ${plural(r.aplicados, 'funcionário', 'funcionários')}, `
      + `total ${formatMoney(r.total_cents)}. As compras do mês estão na lista abaixo.`),
  });
  const redraw = async (s) => {
    people = s.employees ?? [];
    const reply = await act(null, line, () => api.get('compras/itens', { month: s.month }));
    if (reply) stored.replaceChildren(purchaseItems(s.month, reply));
  };
  redraw(state);
  return {
    nodes: [el('p', { class: 'dica' }, `Lança as compras de cada funcionário na rubrica ${rubricLabel} da competência.`),
      sheetForm(), flow, line, stored],
    redraw,
  };
}
