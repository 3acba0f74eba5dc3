// Time to draw each import's preview of 1,000 rows once its reply has arrived, measured in the
// browser on a large store:
//
//   build/bench/bench_generate_store /tmp/g1000i 1000 24
//   KAVU_BINARY=$PWD/build/bench/kavu node bench/web/imports.mjs /tmp/g1000i [2025-06] [10]
//
// The program runs on the given data folder with the page files beside it. Three files of 1,000
// rows are made from the store's own employees: a purchases sheet (one person a row, two
// purchases and a SUBTOTAL line each, one name in ten misspelt so it is matched by similarity),
// an employee sheet of 1,000 new people, and a payroll PDF of 1,000 salary lines over 13 pages
// (printed without the number the generated names end in, so every row is matched by registration
// with a name to check: a person button and a check box on every row). Each file is read once through
// its field and then again with "Ler de novo", 10 times in all. The screen marks the moment a
// reply is in hand and the moment the preview is in the document (importar:<part>:resposta and
// importar:<part>:desenhado); a script loaded before the page waits from the second mark for the
// next frame, so layout and paint are counted, and records the time from the first mark. The
// median is printed, with the script part alone beside it.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startProgram, openBrowser, openPage } from '../../tests/web/support.mjs';
import {
  benchArguments, measure, printMedians, watchDrawing,
} from './page_marks.mjs';
import { employeeSheet, payrollPdf, purchasesSheet } from '../../tests/web/import_files.mjs';

const { folder, month, runs: RUNS } = benchArguments('imports.mjs');
const ROWS = 1000;

// The three files, from the store's employees.
function makeFiles(employees) {
  const people = employees.slice(0, ROWS);
  const [year, m] = month.split('-');
  const purchases = purchasesSheet(people.map((e, i) => ({
    name: i % 10 === 3 ? e.full_name.replace(/a/, 'e') : e.full_name,
    purchases: [[`0${1 + (i % 9)}/${m}/${year}`, 'VALE AUTORIZADO PDV', 1000 + i], [`1${i % 9}/${m}/${year}`, 'AÇOUGUE', 2500]],
  })));
  const header = 'Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato';
  const sheet = employeeSheet(header, Array.from({ length: ROWS }, (_, i) => [
    String(900000 + i), `Pessoa Nova Número ${i}`, '', i % 5 ? 'CLT' : 'FREELANCER', 'Caixa', 'Operador',
    i % 5 ? '' : '120,00', i % 3 ? '01/02/2024' : '']));
  const pdf = payrollPdf(month, people.map((e, i) => [e.reg, e.full_name.replace(/\s*\d+$/, '').toUpperCase(), 150000 + i]));
  return { purchases, sheet, pdf };
}

const program = await startProgram({ dataDir: folder });
const browser = await openBrowser();
const scratch = await mkdtemp(path.join(os.tmpdir(), 'kavu-bench-imports-'));
try {
  await program.api.post('month', { month });
  const state = await program.api.state(month);
  const made = makeFiles(state.employees);
  const targets = {};
  for (const [name, bytes] of [['compras.csv', made.purchases], ['funcionarios.csv', made.sheet], ['folha.pdf', made.pdf]]) {
    targets[name] = path.join(scratch, name);
    await writeFile(targets[name], bytes);
  }

  const page = await openPage(browser, program, { hash: '#importar' });
  await page.evaluateOnNewDocument(watchDrawing, 'importar');
  await page.reload({ waitUntil: 'networkidle0' });

  // The first reading through the field, the others with "Ler de novo" beside it.
  const readAgain = (part) => page.evaluate((p) => document.querySelector(`#arquivo-${p}`)
    .closest('.escolha-arquivo').querySelector('button').click(), part);
  async function time(part, file) {
    await page.click(`#aba-${part}`);
    return measure(page, part, RUNS, async (i) => {
      if (i === 0) await (await page.$(`#arquivo-${part}`)).uploadFile(file);
      else await readAgain(part);
    });
  }

  const results = [
    ['Planilha de compras (1.000 pessoas)', await time('compras', targets['compras.csv'])],
    ['Planilha de funcionários (1.000 linhas)', await time('lote', targets['funcionarios.csv'])],
    ['PDF da folha (1.000 linhas, 13 páginas)', await time('pdf', targets['folha.pdf'])],
  ];
  printMedians(`Loja: ${folder}, competência ${month}, ${RUNS} prévias de cada`, results);
  page.checkClean();
} finally {
  await browser.close();
  await program.stop();
  await rm(scratch, { recursive: true, force: true });
}
