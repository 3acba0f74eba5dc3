// The Windows packages as a clerk uses them, under Wine: the portable ZIP unpacked into a folder
// whose name has accents and spaces and started from elsewhere (as a shortcut starts it) with a
// data folder of the same kind; an update unpacked over it keeping data\; the per-user installer
// run silently, its shortcut, an update over it, a refusal while KAVU runs from its folder, and the
// uninstaller keeping data\ by default. ctest gives KAVU_SOURCE and KAVU_WINDOWS_BUILD.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { deflateSync } from 'node:zlib';
import { startProgram, openBrowser, openPage, screenshot } from '../web/support.mjs';
import { payrollPdf } from '../web/import_files.mjs';

const run = promisify(execFile);

// A PDF of a few hundred kilobytes whose one page the PDF library expands to `bytes` of drawn
// words, and gigabytes of extracted text: the reading program's limits end it.
function expandingPdf(bytes) {
  const line = `${'(KAVU) Tj 30 0 Td '.repeat(15)}-450 -9 Td\n`;
  const block = `${line.repeat(80)}0 720 Td\n`;
  const drawing = `BT /F1 8 Tf 40 800 Td\n${block.repeat(Math.ceil(bytes / block.length))}ET\n`;
  const stream = deflateSync(Buffer.from(drawing, 'latin1'));
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const parts = [Buffer.from('%PDF-1.4\n', 'latin1')];
  const offsets = [];
  let size = parts[0].length;
  const add = (buffer) => {
    parts.push(buffer);
    size += buffer.length;
  };
  objects.forEach((body, i) => {
    offsets.push(size);
    add(Buffer.from(`${i + 1} 0 obj\n${body}\nendobj\n`, 'latin1'));
  });
  offsets.push(size);
  add(Buffer.from(`5 0 obj\n<< /Length ${stream.length} /Filter /FlateDecode >>\nstream\n`, 'latin1'));
  add(stream);
  add(Buffer.from('\nendstream\nendobj\n', 'latin1'));
  const xref = size;
  add(Buffer.from(`xref\n0 6\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`
    + `trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`, 'latin1'));
  return Buffer.concat(parts);
}
const SOURCE = process.env.KAVU_SOURCE;
const BUILD = process.env.KAVU_WINDOWS_BUILD;
const MONTH = '2026-03';

let scratch;
let packages;

// Wine's name of a Linux path: the host's root is drive Z:.
const windowsPath = (linux) => `Z:${linux.replaceAll('/', '\\')}`;

// A program that startProgram can start: `exe` under Wine, with the data folder KAVU_DADOS names
// (or, for "-", none: the data\ folder beside the program).
async function launcher(exe, prefix) {
  const file = path.join(scratch, `iniciar-${path.basename(path.dirname(exe)).replace(/\W/g, '_')}.sh`);
  await writeFile(file, `#!/bin/sh\n[ "$KAVU_DADOS" = - ] && unset KAVU_DADOS\n${prefix ? `WINEPREFIX='${prefix}' ` : ''}`
    + `exec '${SOURCE}/scripts/wine-run' '${exe}'\n`);
  await chmod(file, 0o755);
  return file;
}

// A Windows program's status under Wine. Taken when the program ends, not when its output closes:
// the first window of a prefix starts Wine's explorer.exe /desktop, which inherits that output and
// lives as long as the prefix's server does (while KAVU runs, for minutes).
function wine(args, prefix) {
  const env = { ...process.env, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d' };
  if (prefix) env.WINEPREFIX = prefix;
  delete env.DISPLAY;
  return new Promise((resolve) => {
    const child = spawn('wine', args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => child.kill(), 240000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code ?? -1);
    });
    child.on('error', () => {
      clearTimeout(timer);
      resolve(-1);
    });
  });
}

before(async () => {
  // The build's Wine prefix made first, alone: made by the first start, it can take longer than
  // the wait for the program's banner (a fresh build folder has none).
  if (!existsSync(path.join(process.env.WINEPREFIX, 'system.reg'))) {
    assert.equal(await wine(['wineboot', '--init'], process.env.WINEPREFIX), 0);
  }
  scratch = await mkdtemp(path.join(os.tmpdir(), 'kavu-pacotes-'));
  const out = path.join(scratch, 'pacotes');
  await run(path.join(SOURCE, 'scripts/package-windows'), [out],
    { env: { ...process.env, KAVU_WINDOWS_BUILD: BUILD }, timeout: 600000 });
  const names = await readdir(out);
  packages = {
    zip: path.join(out, names.find((n) => n.endsWith('-portatil.zip'))),
    installer: path.join(out, names.find((n) => n.endsWith('-instalador.exe'))),
    staging: path.join(out, 'staging'),
  };
});

after(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

test('LEIA-ME.txt is UTF-8 with a byte-order mark and CRLF line ends', async () => {
  const bytes = await readFile(path.join(packages.staging, 'LEIA-ME.txt'));
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const text = bytes.subarray(3).toString('utf8');
  assert.equal(text.replaceAll('\r\n', '').includes('\n'), false, 'a line ends in LF alone');
  for (const said of ['Mais informações', 'Executar assim mesmo', 'data\\backups', 'Ctrl+C']) assert.ok(text.includes(said), said);
});

test('the ZIP unpacked into a folder with accents serves from elsewhere, and an update over it keeps data', async () => {
  const folder = path.join(scratch, 'Área de Trabalho', 'Folha São João');
  const data = path.join(scratch, 'Dados da Conceição');
  const extra = path.join(scratch, 'OneDrive - Padaria Três Irmãos', 'Cópias');
  await mkdir(folder, { recursive: true });
  await mkdir(extra, { recursive: true });
  await run('unzip', ['-q', packages.zip, '-d', folder]);
  const binary = await launcher(path.join(folder, 'kavu.exe'));

  // Started with the build folder as its working directory, as a shortcut elsewhere starts it.
  const program = await startProgram({ binary, dataDir: data });
  try {
    assert.match(program.output, /BANCO: Z:.*Dados da Conceição\\kavu\.sqlite3/);
    const browser = await openBrowser();
    try {
      const page = await openPage(browser, program);
      await page.waitForSelector('#mes-trabalho');
      await screenshot(page, 'windows-zip-inicio');
      page.checkClean();
    } finally {
      await browser.close();
    }

    const api = program.api;
    await api.post('month', { month: MONTH });
    const { employee_id: jose } = await api.post('employees', { reg: '0012', full_name: 'JOSÉ DA SILVA', short_name: 'José', contract: 'CLT' });
    // The PDF reader runs as kavu_pdf.exe in its Job Object.
    const preview = await api.upload('pdf/preview', payrollPdf(MONTH, [['0012', 'JOSÉ DA SILVA', 310050]]), { month: MONTH });
    await api.post('pdf/commit', { preview_id: preview.preview_id, mapping: [{ index: 0, employee_id: jose, approved: true }] });
    await api.post('entries/bulk', { month: MONTH, rubric: 'grat', items: [{ employee_id: jose, cents: 12345 }] });
    // A hostile one is refused within the reader's limits (the Job Object's committed memory, or
    // the wall deadline on a loaded machine), and the program serves on.
    const hostile = await api.call('POST', 'pdf/preview', { bytes: expandingPdf(50 << 20), query: { month: MONTH } });
    assert.equal(hostile.status, 400);
    assert.match(hostile.body.error, /^Não foi possível ler o PDF: a leitura passou do (limite de memória de 512 MiB|tempo limite de 10 s) e foi interrompida$/);
    const before = await api.state(MONTH);
    assert.ok(before.entries.some((e) => e.rubric === 'salary' && e.cents === 310050), 'the PDF\'s salary is saved');

    const saved = await api.post('backup/config', { pasta: windowsPath(extra) });
    assert.equal(saved.pasta_extra, `${windowsPath(extra)}\\KAVU_backups`);
    assert.deepEqual(await readdir(path.join(extra, 'KAVU_backups')), [saved.arquivo]);

    const copy = await api.call('GET', 'backup');
    assert.equal(copy.status, 200);
    await api.post('entries/bulk', { month: MONTH, rubric: 'grat', items: [{ employee_id: jose, cents: 99 }] });
    await api.upload('restore', copy.body);
    assert.deepEqual((await api.state(MONTH)).entries, before.entries);
  } finally {
    const status = await program.stop({ keepData: true });
    assert.match(program.output, /Sistema encerrado\. Seus dados permanecem no disco\./);
    assert.equal(status, 0);
  }

  // Its own data\ folder this time, then a newer ZIP unpacked over the folder.
  const own = await startProgram({ binary, dataDir: '-' });
  await own.api.post('employees', { reg: '7', full_name: 'MARIA DA CONCEIÇÃO', short_name: 'Maria', contract: 'CLT' });
  await own.stop({ keepData: true });
  const newer = path.join(scratch, 'nova.zip');
  const marked = path.join(scratch, 'nova');
  await mkdir(marked);
  await run('unzip', ['-q', packages.zip, '-d', marked]);
  await writeFile(path.join(marked, 'index.html'), `${await readFile(path.join(marked, 'index.html'), 'utf8')}<!-- nova -->\n`);
  await run('zip', ['-q', '-r', newer, '.'], { cwd: marked });
  await run('unzip', ['-q', '-o', newer, '-d', folder]);
  const updated = await startProgram({ binary, dataDir: '-' });
  try {
    assert.match(await (await fetch(updated.url)).text(), /<!-- nova -->/);
    const people = (await updated.api.state()).employees.map((e) => e.full_name);
    assert.deepEqual(people, ['MARIA DA CONCEIÇÃO']);
    assert.ok(existsSync(path.join(folder, 'data', 'kavu.sqlite3')));
  } finally {
    await updated.stop({ keepData: true });
  }
});

test('the installer installs per user, updates over itself keeping data, and the uninstaller keeps data', async () => {
  // A Wine prefix of its own: the installer writes the per-user folder, the Start menu and the
  // registry of that prefix alone.
  const prefix = path.join(scratch, 'wine');
  assert.equal(await wine(['wineboot', '--init'], prefix), 0);
  assert.equal(await wine([packages.installer, '/S'], prefix), 0);
  const users = path.join(prefix, 'drive_c', 'users');
  const user = (await readdir(users)).find((n) => n !== 'Public');
  const home = path.join(users, user);
  const folder = path.join(home, 'AppData', 'Local', 'Programs', 'KAVU');
  for (const name of ['kavu.exe', 'kavu_pdf.exe', 'index.html', 'assets/app.js', 'LEIA-ME.txt', 'Desinstalar KAVU.exe']) {
    assert.ok(existsSync(path.join(folder, name)), name);
  }
  const shortcut = path.join(home, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'KAVU.lnk');
  const link = (await readFile(shortcut)).toString('utf16le') + (await readFile(shortcut)).toString('latin1');
  assert.ok(link.includes(`C:\\users\\${user}\\AppData\\Local\\Programs\\KAVU\\kavu.exe`), 'the shortcut starts the installed program');
  assert.equal(existsSync(path.join(home, 'Desktop', 'KAVU.lnk')), false, 'no desktop shortcut unless asked');

  // The installed program keeps its data beside itself.
  const binary = await launcher(path.join(folder, 'kavu.exe'), prefix);
  const program = await startProgram({ binary, dataDir: '-' });
  let database;
  try {
    await program.api.post('employees', { reg: '1', full_name: 'ANA PAULA', short_name: 'Ana', contract: 'CLT' });
    database = await readFile(path.join(folder, 'data', 'kavu.sqlite3'));
    // While it runs from that folder the installer and the uninstaller refuse to go on (a silent
    // run ends with status 2).
    assert.equal(await wine([packages.installer, '/S'], prefix), 2);
    assert.equal(await wine([path.join(folder, 'Desinstalar KAVU.exe'), '/S', `_?=${`C:\\users\\${user}\\AppData\\Local\\Programs\\KAVU`}`], prefix), 2);
    assert.ok(existsSync(path.join(folder, 'kavu.exe')));
  } finally {
    await program.stop({ keepData: true });
  }

  assert.equal(await wine([packages.installer, '/S'], prefix), 0);
  assert.deepEqual(await readFile(path.join(folder, 'data', 'kavu.sqlite3')), database, 'an update keeps data\\');

  const uninstaller = path.join(folder, 'Desinstalar KAVU.exe');
  assert.equal(await wine([uninstaller, '/S', `_?=C:\\users\\${user}\\AppData\\Local\\Programs\\KAVU`], prefix), 0);
  assert.equal(existsSync(path.join(folder, 'kavu.exe')), false);
  assert.equal(existsSync(path.join(folder, 'assets')), false);
  assert.equal(existsSync(shortcut), false);
  assert.deepEqual(await readFile(path.join(folder, 'data', 'kavu.sqlite3')), database, 'the uninstaller keeps data\\ by default');
});
