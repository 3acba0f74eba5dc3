// The payroll PDF: each employee's net salary of the month.
import { importFlow, readInMonth } from './envio.js';
import { Choices, mappedPreview, notice, previewList } from './pecas.js';
import { act, api, el, indicator, indicators, messageLine, table, tag, tagOf } from '../servidos/app.js';
import {
  byName, formatDate, formatMoney, formatMonth, formatTimestamp, lastDayOfMonth, plural,
} from '../servidos/inputs.js';

// ---- Payroll PDF --------------------------------------------------------------------------------

const PDF_STATUS = {
  matched: ['Confere', 'ativo'],
  review: ['Nome diferente do cadastro', 'alerta'],
  unmatched: ['Não encontrado', 'inativo'],
  duplicate: ['Registro repetido no PDF', 'inativo'],
};

function pdfStatus(row) {
  if (row.status === 'review' && row.sugestao_por_nome) return tag('Registro não encontrado; sugestão pelo nome', 'alerta');
  return tagOf(PDF_STATUS, row.status);
}

// The lines whose net the PDF printed negative: never imported, each shown with its person,
// amount and the server's reason. The printed total agrees when it is the sum of the imported
// lines, or that sum with these taken off, as a report that totals everyone prints it.
function negativeNets(reply) {
  const lines = reply.liquidos_negativos ?? [];
  const negative = lines.reduce((sum, l) => sum + l.cents, 0);
  const agrees = reply.pdf_total_cents === null || reply.pdf_total_cents === reply.sum_cents
    || reply.pdf_total_cents === reply.sum_cents + negative;
  const nodes = lines.length ? [el('section', { class: 'liquidos-negativos' },
    notice(`${plural(lines.length, 'linha tem', 'linhas têm')} líquido negativo no PDF: `
      + `${lines.length === 1 ? 'fica' : 'ficam'} fora da importação e ninguém recebe esse valor.`),
    table([
      { label: 'Registro', value: (l) => l.reg_raw },
      { label: 'Nome no PDF', value: (l) => l.name },
      { label: 'Valor', class: 'valor', value: (l) => formatMoney(l.cents) },
      { label: 'Situação', value: (l) => tag(l.motivo, 'inativo') },
    ], lines, { caption: 'Linhas não importadas' }))] : [];
  return { agrees, nodes };
}

// An amount of the reconciliation: cents, or a list of records with cents.
function centsOf(value) {
  if (Array.isArray(value)) return value.reduce((sum, v) => sum + Number(v?.cents ?? 0), 0);
  return Number(value ?? 0);
}

// How the sum of the salaries reaches the PDF's total, as the server worked it out: "Soma dos
// salários 5.531,05 − líquidos negativos 312,40 = 5.218,65 = Total do PDF", the difference when it
// does not; and the amounts the PDF prints apart from any salary, each with its person.
function reconciliation(reply) {
  const c = reply.conciliacao;
  const apart = reply.valores_a_parte ?? [];
  const nodes = [];
  if (c) nodes.push(reconciliationLine(c));
  if (apart.length) {
    nodes.push(el('section', { class: 'valores-a-parte' }, table([
      { label: 'Registro', value: (v) => v.reg },
      { label: 'Nome', value: (v) => v.nome },
      { label: 'Trechos do PDF', value: (v) => (v.fragmentos ?? []).join(' · ') },
      { label: 'Motivo', value: (v) => v.motivo },
    ], apart, { caption: `${plural(apart.length, 'valor listado', 'valores listados')} à parte, fora dos salários` })));
  }
  return { differs: c ? totalDiffers(c) : null, nodes };
}

// Whether the PDF prints a total that the sum, as reconciled, does not reach.
function totalDiffers(c) {
  return c.total_pdf !== null && c.total_pdf !== undefined && Boolean(c.diferenca);
}

function reconciliationLine(c) {
  // The printed total may take the negative nets off or leave them out: they are a term of the
  // sum only when the total is reached with them taken off.
  const counted = centsOf(c.soma_linhas) + centsOf(c.valores_a_parte) + centsOf(c.ja_importados);
  const allNegatives = Math.abs(centsOf(c.liquidos_negativos));
  const negatives = c.total_pdf !== null && c.total_pdf !== undefined && counted - allNegatives === c.total_pdf
    ? allNegatives : 0;
  const terms = [['−', 'líquidos negativos', negatives], ['+', 'valores à parte', centsOf(c.valores_a_parte)],
    ['+', 'já importados', centsOf(c.ja_importados)]].filter(([, , cents]) => cents);
  const reached = counted - negatives;
  let sentence = `Soma dos salários ${formatMoney(c.soma_linhas)}`
    + terms.map(([sign, label, cents]) => ` ${sign} ${label} ${formatMoney(cents)}`).join('')
    + (terms.length ? ` = ${formatMoney(reached)}` : '');
  const differs = totalDiffers(c);
  if (c.total_pdf === null || c.total_pdf === undefined) sentence += '; o PDF não imprime total.';
  else if (!differs) sentence += ' = Total do PDF';
  else sentence += `, mas o Total do PDF é ${formatMoney(c.total_pdf)}: diferença de ${formatMoney(Math.abs(c.diferenca))}.`;
  return el('p', { class: differs ? 'conciliacao aviso-caixa' : 'conciliacao', id: 'conciliacao-pdf' }, sentence);
}

// Rows whose registration found the employee and whose name alone differs from the register,
// still given to that employee and to no other row, and not yet checked.
function nameOnlyRows(choices) {
  return choices.rows.filter((row) => row.status === 'review' && !row.sugestao_por_nome && !row.duplicate
    && choices.chosen[row.index].employeeId === row.employee_id && !choices.chosen[row.index].approved
    && !choices.sharing(row.index).length);
}

// Those rows checked in one action, each pair (name in the PDF → registered name) in view and
// their count on the button. A row the registration did not find, or a repeated one, is never
// among them: the person looks at each of those.
function checkAllNames(choices) {
  const box = el('section', { class: 'conferir-nomes', id: 'conferir-nomes', 'aria-labelledby': 'conferir-nomes-titulo' });
  let shown = null;
  const update = () => {
    const rows = nameOnlyRows(choices);
    const key = rows.map((r) => r.index).join(',');
    if (key === shown) return;
    shown = key;
    if (!rows.length) {
      box.replaceChildren();
      return;
    }
    const button = el('button', { type: 'button' }, `Conferir todas (${rows.length})`);
    button.addEventListener('click', () => choices.approve(rows.map((r) => r.index)));
    box.replaceChildren(
      el('h3', { id: 'conferir-nomes-titulo' }, `${plural(rows.length, 'linha tem', 'linhas têm')} o registro `
        + 'encontrado e só o nome diferente do cadastro'),
      el('div', { class: 'rolagem pares-nomes' }, el('ol', {}, rows.map((r) => el('li', {},
        `Linha ${r.index + 1}: `, el('span', { class: 'nome-arquivo' }, r.name), ' → ',
        el('span', { class: 'nome-cadastro' }, r.employee_name))))),
      el('div', { class: 'acoes' }, button));
  };
  choices.watch(update);
  update();
  return box;
}

// Instead of the import, for a PDF of another month: the working month changed to the PDF's and
// the same file read there.
function otherMonth(ctx, reply, file) {
  const detected = reply.detected_month;
  const line = messageLine();
  const button = el('button', { type: 'button', class: 'primario' }, `Trabalhar em ${formatMonth(detected)} e ler o PDF lá`);
  button.addEventListener('click', () => act(button, line, () => readInMonth(ctx, 'pdf', file, detected)));
  return el('div', { class: 'pdf-outro-mes' }, button, line);
}

function pdfPreview(ctx, state, reply, file) {
  const negatives = negativeNets(reply);
  const reconciled = reconciliation(reply);
  const month = ctx.month;
  const rows = reply.rows;
  const people = state.employees ?? [];
  // Only CLT employees are paid by the payroll; freelancers are paid by their days.
  const choices = new Choices(rows, people.filter((e) => e.contract === 'CLT'), {
    // A row is taken as it stands only when the registration found the employee and the names
    // agree, and it goes to that employee; anything else is the person's call.
    needsCheck: (row, id) => row.status !== 'matched' || row.employee_id !== id,
    cannotCheck: (row) => (row.duplicate ? 'Corrija o PDF' : ''),
    rowsLabel: 'Linhas a importar',
    rowName: (i) => String(rows[i].index + 1),
    statusOf: pdfStatus,
    twice: 'Mesmo funcionário',
  });

  const warnings = [];
  const wrongMonth = Boolean(reply.detected_month) && reply.detected_month !== month;
  // The reconciliation the server sends decides; without it, the figures of the reply.
  const sumDiffers = reconciled.differs ?? !negatives.agrees;
  if (wrongMonth) {
    warnings.push(notice(`O PDF é da competência ${formatMonth(reply.detected_month)} e a competência de trabalho é `
      + `${formatMonth(month)}: ele não pode ser importado aqui. Para importá-lo, trabalhe em `
      + `${formatMonth(reply.detected_month)} (botão no fim da prévia).`));
  }
  if (sumDiffers) {
    warnings.push(notice(reply.conciliacao
      ? 'A soma não chega ao total impresso no PDF: a importação seria recusada. Confira as linhas abaixo e o relatório de origem.'
      : `A soma das linhas reconhecidas (${formatMoney(reply.sum_cents)}) difere do total impresso no PDF `
        + `(${formatMoney(reply.pdf_total_cents)}), uma diferença de `
        + `${formatMoney(Math.abs(reply.pdf_total_cents - reply.sum_cents))}: a importação seria recusada. `
        + 'Confira as linhas abaixo e o relatório de origem.'));
  }
  const duplicates = rows.filter((r) => r.duplicate).length;
  if (duplicates) {
    warnings.push(notice(`${plural(duplicates, 'linha tem', 'linhas têm')} registro repetido no PDF: a importação é `
      + 'recusada enquanto uma delas for importada. Corrija o arquivo de origem ou escolha "Não importar" nelas.'));
  }
  if (reply.valor_zero) {
    warnings.push(notice(`${plural(reply.valor_zero, 'linha tem', 'linhas têm')} valor zero: o salário do mês `
      + 'desses funcionários será apagado.'));
  }
  if (reply.linhas_ignoradas) {
    warnings.push(notice(`${plural(reply.linhas_ignoradas, 'linha terminada em valor não foi reconhecida', 'linhas terminadas em valor não foram reconhecidas')} `
      + 'como salário (sem registro, nome e valor na mesma linha).'));
  }

  const summary = indicators([
    indicator('Linhas lidas', `${rows.length} em ${plural(reply.pages, 'página', 'páginas')}`),
    indicator('Formato', reply.format),
    indicator('Competência do PDF', reply.detected_month ? formatMonth(reply.detected_month) : 'não encontrada'),
    indicator('Soma reconhecida', formatMoney(reply.sum_cents)),
    indicator('Total do PDF', reply.pdf_total_cents === null ? 'não impresso' : formatMoney(reply.pdf_total_cents)),
    choices.live.rows, choices.live.waiting]);

  const list = previewList('previa-pdf-linhas', `Linhas do PDF (${rows.length})`,
    '4rem 6rem minmax(9rem, 1.4fr) 7rem minmax(9rem, 1.2fr) minmax(12rem, 1.3fr) 8.5rem', [
    { label: 'Linha', value: (r) => String(r.index + 1) },
    { label: 'Registro', value: (r) => r.reg_raw },
    { label: 'Nome no PDF', value: (r) => r.name },
    { label: 'Valor', class: 'valor', value: (r) => formatMoney(r.cents) },
    { label: 'Situação', value: (r) => choices.statusCell(r.index) },
    { label: 'Funcionário', value: (r) => choices.picker(r.index, `Funcionário da linha ${r.index + 1}`) },
    { label: 'Conferência', value: (r) => choices.checkCell(r.index, `Linha ${r.index + 1} conferida`) },
  ], rows);

  const missing = missingFromPdf(choices, reply.sem_salario, state, month);
  // A document that will be refused whatever is chosen offers the way to fix it, not the import.
  let blocked = null;
  if (wrongMonth) blocked = otherMonth(ctx, reply, file);
  else if (sumDiffers) blocked = notice('Nada a importar deste PDF enquanto a soma não conferir com o total impresso.');
  const nodes = [summary, ...warnings, ...reconciled.nodes, blocked ? null : checkAllNames(choices), list,
    ...negatives.nodes, missing];

  const chosenWhere = (test) => () => choices.named((row, choice) => test(row, choice.employeeId));
  const contract = new Map(people.map((e) => [e.id, e.contract]));
  const salaryPlans = new Set((state.scheduled_items ?? []).filter((i) => i.rubric === 'salary').map((i) => i.employee_id));
  const REPEATED = 'Linhas ou funcionários repetidos.';
  const UNCHECKED = 'Há divergências que precisam de aprovação explícita.';
  return mappedPreview(choices, file, month, nodes, (c) => [
    `Importar ${plural(c.employees, 'salário', 'salários')} em ${formatMonth(month)}?`, [
      `O salário líquido de ${formatMonth(month)} de cada funcionário escolhido passa a ser o valor do PDF `
        + `(soma ${formatMoney(c.cents)}); um valor zero apaga o salário do mês.`,
      'Uma cópia de segurança do banco é feita antes, e o PDF fica guardado para baixar depois.',
    ], 'Importar salários'], {
    [REPEATED]: () => choices.repeated(),
    [UNCHECKED]: () => choices.unchecked(),
    'Há registro duplicado no PDF. Corrija o arquivo de origem.': chosenWhere((row) => row.duplicate),
    'Freelancer deve ser lancado no calendario de diarias.': chosenWhere((row, id) => contract.get(id) === 'FREELANCER'),
    'Funcionário não existe mais.': chosenWhere((row, id) => !contract.has(id)),
    'Ha salario recorrente para um funcionario selecionado. Encerre essa recorrencia na competencia antes de importar o PDF, para evitar pagamento duplicado.':
      chosenWhere((row, id) => salaryPlans.has(id)),
    // The server names the document's month as it stores it: said again as the screen says months.
    [`Competência do PDF difere da selecionada. Selecione ${reply.detected_month}.`]: () => `O PDF é de `
      + `${formatMonth(reply.detected_month)}: escolha ${formatMonth(reply.detected_month)} no topo e leia o arquivo de novo.`,
  }, { foreseen: [REPEATED, UNCHECKED], blocked });
}

// Why a CLT employee is not expected in the month's payroll: on INSS leave the whole month, hired
// after it or terminated before it; '' when expected. A termination within the month or a
// vacation leaves the month's salary to be paid.
function outsideMonth(employee, absences, month) {
  if (!employee) return '';
  const first = `${month}-01`;
  const last = lastDayOfMonth(month);
  if (employee.hired_on && employee.hired_on > last) return `Início do contrato em ${formatDate(employee.hired_on)}`;
  if (employee.terminated_on && employee.terminated_on < first) return `Desligado em ${formatDate(employee.terminated_on)}`;
  const leave = absences.find((a) => a.employee_id === employee.id && a.kind === 'inss' && a.start_date <= first
    && (!a.end_date || a.end_date >= last));
  if (leave) return `Afastado pelo INSS o mês todo (desde ${formatDate(leave.start_date)})`;
  return '';
}

// The CLT employees the PDF leaves out, less those the person has given a row since; those not
// expected in the month's payroll stand apart, each with the reason.
function missingFromPdf(choices, unlisted, state, month) {
  const box = el('div');
  const byId = new Map((state.employees ?? []).map((e) => [e.id, e]));
  const absences = state.absences ?? [];
  const reasons = new Map(unlisted.map((e) => [e.employee_id, outsideMonth(byId.get(e.employee_id), absences, month)]));
  const leftOut = () => {
    const chosen = new Set(choices.chosen.map((c) => c.employeeId));
    return unlisted.filter((e) => !chosen.has(e.employee_id));
  };
  const draw = (remaining) => {
    const left = byName(remaining.filter((e) => !reasons.get(e.employee_id)), (e) => e.name);
    const outside = byName(remaining.filter((e) => reasons.get(e.employee_id)), (e) => e.name);
    const given = unlisted.length - remaining.length;
    const note = given ? ` (${plural(given, 'outro foi escolhido', 'outros foram escolhidos')} numa linha)` : '';
    const previous = box.querySelector('details.sem-salario')?.open;
    // replaceChildren() would write a part left out as "null".
    box.replaceChildren(...[left.length
      ? el('details', { class: 'sem-salario', open: previous },
        el('summary', {}, `${plural(left.length, 'funcionário CLT ativo não aparece', 'funcionários CLT ativos não aparecem')} no PDF${note}`),
        table([
          { label: 'Registro', value: (e) => e.reg },
          { label: 'Nome', value: (e) => e.name },
          { label: 'Setor', value: (e) => e.sector },
        ], left))
      : el('p', { class: 'dica sem-salario' }, `Todos os funcionários CLT ativos aparecem no PDF${note}.`),
    outside.length
      ? el('div', { class: 'fora-do-mes' },
        el('p', {}, `Fora do mês: ${outside.map((e) => e.name).join(', ')}.`),
        table([
          { label: 'Registro', value: (e) => e.reg },
          { label: 'Nome', value: (e) => e.name },
          { label: 'Motivo', value: (e) => reasons.get(e.employee_id) },
        ], outside, { caption: `${plural(outside.length, 'funcionário CLT não aparece', 'funcionários CLT não aparecem')} no PDF e não ${outside.length === 1 ? 'trabalhou' : 'trabalharam'} no mês` }))
      : null].filter(Boolean));
  };
  // Drawn again only when who is left changed, not at every row chosen.
  let shown = null;
  const update = () => {
    const remaining = leftOut();
    const key = remaining.map((e) => e.employee_id).join(',');
    if (key === shown) return;
    shown = key;
    draw(remaining);
  };
  choices.watch(update);
  update();
  return box;
}

// The PDFs imported for the month, each downloadable as the server kept it.
function storedPdfs(state) {
  const imports = state.imports ?? [];
  return el('section', { class: 'parte', id: 'pdfs-importados' },
    el('h2', {}, `PDFs importados em ${formatMonth(state.month)}`),
    table([
      { label: 'Importado em', value: (i) => formatTimestamp(i.created_at) },
      { label: 'Arquivo', value: (i) => i.filename },
      { label: 'Linhas aplicadas', class: 'valor', value: (i) => `${i.rows_applied} de ${i.rows_found}` },
      { label: 'Soma', class: 'valor', value: (i) => formatMoney(i.sum_cents) },
      { label: 'Total do PDF', class: 'valor', value: (i) => (i.pdf_total_cents === null ? '—' : formatMoney(i.pdf_total_cents)) },
      {
        label: 'PDF',
        value: (i) => el('a', { href: api.address('pdf/original', { id: i.id }), download: `folha_${i.competence}.pdf` }, 'Baixar PDF'),
      },
    ], imports, { empty: 'Nenhum PDF importado nesta competência.' }));
}

export function pdfPart(ctx, state) {
  const stored = el('div');
  let current = state;
  const flow = importFlow({
    id: 'pdf',
    label: 'Arquivo PDF da folha',
    accept: '.pdf,application/pdf',
    hint: 'O resumo de líquidos do sistema de folha, em PDF com texto. Importa para a competência de trabalho.',
    commitLabel: 'Importar salários',
    read: (file) => api.upload('pdf/preview', file, { month: ctx.month }),
    show: (reply, file) => pdfPreview(ctx, current, reply, file),
    working: 'Importando os salários…',
    commit: (body) => api.post('pdf/commit', body),
    applied: (r) => el('p', {}, `${plural(r.applied, 'salário importado', 'salários importados')}, `
      + `soma ${formatMoney(r.sum_cents)}. O PDF ficou guardado na lista abaixo.`),
  });
  // The register may change meanwhile (a sheet of new people imported): later previews offer it.
  const redraw = (s) => {
    current = s;
    stored.replaceChildren(storedPdfs(s));
  };
  redraw(state);
  return { nodes: [el('p', { class: 'dica' }, 'Lê o salário líquido de cada funcionário no PDF e o lança como '
    + 'Salário líquido da competência.'), flow, stored], redraw };
}
