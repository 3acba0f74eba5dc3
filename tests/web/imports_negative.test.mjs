// A payroll PDF that prints one person's net as negative: the preview lists that line apart as not
// imported, with the person, the amount and the server's reason; the total the report prints
// (which takes the negative net off) is no reason for a warning, and the commit books only the
// positive net.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { testWorld, openPage, screenshot, waitForText, textOf, clickText, answerConfirmation } from './support.mjs';
import { textPdf } from './import_files.mjs';

const MONTH = '2025-03';

const world = testWorld({ scratch: true });
let program;
let browser;
let files;
const ids = {};

before(async () => {
  ({ program, browser, files } = await world.ready);
  for (const [key, reg, full_name] of [['jose', '12', 'José da Silva'], ['pedro', '14', 'Pedro Alves']]) {
    ids[key] = (await program.api.post('employees', { reg, full_name, short_name: full_name.split(' ')[0] })).employee_id;
  }
  await program.api.post('month', { month: MONTH });
});

test('a negative net is shown as not imported and the honest total still commits', async () => {
  const pdf = textPdf([[
    'EMPRESA EXEMPLO LTDA', 'Resumo de Líquidos', 'Período: 01/03/2025 a 31/03/2025',
    '0012 JOSÉ DA SILVA 1.000,00', '0014 PEDRO ALVES -457,31', 'Total por Empresa => 542,69',
  ]]);
  const target = path.join(files, 'folha_negativa.pdf');
  await writeFile(target, pdf);
  const page = await openPage(browser, program, { hash: '#importar?aba=pdf' });
  await waitForText(page, '#tela-titulo', 'Importar');
  await (await page.waitForSelector('#arquivo-pdf')).uploadFile(target);
  await page.waitForSelector('.liquidos-negativos');

  assert.deepEqual(await page.$$eval('.liquidos-negativos tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent))),
    [['0014', 'PEDRO ALVES', '-457,31', 'Líquido negativo no PDF: não importado.']]);
  assert.match(await textOf(page, '.liquidos-negativos'), /1 linha tem líquido negativo no PDF/);
  // The printed total agrees once the negative net is taken off: no warning of a refusal.
  assert.doesNotMatch(await textOf(page, '#previa-pdf'), /difere do total impresso/);
  // Pedro is in the document, so he is not among those it leaves out.
  assert.doesNotMatch(await textOf(page, '#previa-pdf'), /não aparece no PDF/);
  await screenshot(page, 'importar-pdf-liquido-negativo');

  await clickText(page, 'Importar salários');
  await answerConfirmation(page, 'Importar salários');
  await waitForText(page, '#resultado-pdf', '1 salário importado, soma 1.000,00');
  const state = await program.api.state(MONTH);
  const salaries = state.entries.filter((e) => e.rubric === 'salary').map((e) => [e.employee_id, e.cents]);
  assert.deepEqual(salaries, [[ids.jose, 100000]]);
  await page.close();
});
