// The backups screen: a backup now, the extra folder the server tests, and a copy of the database
// downloaded through the page's link and restored through its file field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readdir, readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  testWorld, openPage, screenshot, waitForText, waitForGroupText, clickText, programPath,
  fillField, controlOf,
} from './support.mjs';

const world = testWorld({ scratch: true });

async function openBackups() {
  const page = await openPage(world.browser, world.program, { hash: '#backups' });
  await waitForText(page, '#tela-titulo', 'Backups');
  await waitForGroupText(page, 'Situação', 'Último backup');
  return page;
}

test('a backup made now shows in the status; the extra folder is tested by the server', async () => {
  const page = await openBackups();
  await clickText(page, 'Fazer backup agora');
  await waitForGroupText(page, 'Situação', 'Backup feito: kavu_auto_');
  const said = await page.$eval('.situacao-backup + .acoes + .mensagem', (n) => n.textContent);
  const made = /Backup feito: (kavu_auto_\d{8}_\d{6}\.sqlite3)\./.exec(said)[1];
  const status = await world.program.api.get('backup/status');
  assert.equal(status.recentes[0], made);
  await waitForText(page, '.situacao-backup', made);

  page.expectRefusal('backup/config', 400);
  await fillField(page, 'Caminho completo da pasta', 'pasta-relativa');
  await clickText(page, 'Salvar pasta');
  await waitForGroupText(page, 'Pasta extra de backup',
    'Pasta não encontrada. Informe o caminho completo, por exemplo E:\\ ou C:\\Users\\Voce\\OneDrive.');
  assert.equal((await world.program.api.get('backup/status')).pasta_extra, '');

  const extra = path.join(world.files, 'extra');
  await mkdir(extra);
  await fillField(page, 'Caminho completo da pasta', programPath(extra));
  await page.keyboard.press('Enter');
  await waitForGroupText(page, 'Pasta extra de backup',
    `Backup feito e copiado para ${programPath(path.join(extra, 'KAVU_backups'))}.`);
  const withFolder = await world.program.api.get('backup/status');
  assert.equal(withFolder.pasta_extra, programPath(extra));
  assert.deepEqual(await readdir(path.join(extra, 'KAVU_backups')), [withFolder.recentes[0]]);
  await waitForText(page, '.situacao-backup', programPath(extra));
  await screenshot(page, 'backups');

  await clickText(page, 'Não usar pasta extra');
  await waitForGroupText(page, 'Pasta extra de backup', 'Pasta extra desligada');
  assert.equal((await world.program.api.get('backup/status')).pasta_extra, '');
  page.checkClean();
  await page.close();
});

// Downloads land in `folder` under the browser's own id for each; resolves to the file's path and
// the name the server offered.
async function downloadInto(folder) {
  const session = await world.browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  let offered;
  session.on('Browser.downloadWillBegin', (event) => {
    offered = event.suggestedFilename;
  });
  return new Promise((resolve, reject) => {
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve({ file: path.join(folder, event.guid), offered });
      if (event.state === 'canceled') reject(new Error('the download was cancelled'));
    });
  });
}

test('a downloaded copy is restored through the page and the data is back as it was', async () => {
  const state = await world.program.api.state();
  const month = state.month;
  const { employee_id: ana } = await world.program.api.post('employees', {
    reg: '101', full_name: 'Ana Souza', short_name: 'Ana', sector: 'Loja', job_title: 'Caixa', contract: 'CLT',
  });
  await world.program.api.post('entries/bulk', { month, rubric: 'salary', items: [{ employee_id: ana, cents: 150000 }] });
  await world.program.api.post('settings', { company: 'Empresa Antes', cnpj: '11.111.111/0001-11' });
  const before = await world.program.api.state(month);

  const page = await openBackups();
  const downloads = await mkdtemp(path.join(world.files, 'downloads-'));
  const downloaded = downloadInto(downloads);
  await clickText(page, 'Baixar cópia do banco de dados');
  const { file: saved, offered } = await downloaded;
  assert.match(offered, /^KAVU_BACKUP_\d{4}-\d{2}-\d{2}\.sqlite3$/);
  // Under the name the server offered, as a person's browser keeps it.
  const file = path.join(downloads, offered);
  await rename(saved, file);
  assert.equal((await readFile(file)).subarray(0, 16).toString('latin1'), 'SQLite format 3\0');

  // Everything changes after the copy.
  await world.program.api.post('entries/bulk', { month, rubric: 'salary', items: [{ employee_id: ana, cents: 99900 }] });
  await world.program.api.post('employees', { reg: '102', full_name: 'Bruno Lima', short_name: 'Bruno', contract: 'CLT' });
  await world.program.api.post('settings', { company: 'Empresa Depois', cnpj: '22.222.222/0001-22' });

  // A file that is no database is refused in the server's words, and nothing changes.
  const text = path.join(world.files, 'nao-e-banco.sqlite3');
  await writeFile(text, 'isto não é um banco de dados, apenas texto que ocupa mais de cem bytes para o leitor do SQLite.');
  const refusal = await world.program.api.call('POST', 'restore', { bytes: await readFile(text) });
  assert.equal(refusal.status, 400);
  page.expectRefusal('restore', 400);
  await (await controlOf(page, 'Arquivo de backup')).uploadFile(text);
  await clickText(page, 'Restaurar backup');
  await clickText(page, 'Restaurar', 'dialog');
  await waitForGroupText(page, 'Restaurar um backup', refusal.body.error);
  assert.match(refusal.body.error, /^Banco inválido: /);
  assert.equal((await world.program.api.state(month)).settings.company, 'Empresa Depois');

  // Cancelling the confirmation sends nothing.
  await (await controlOf(page, 'Arquivo de backup')).uploadFile(file);
  await clickText(page, 'Restaurar backup');
  await page.waitForSelector('dialog[open]');
  const question = await page.$eval('dialog[open]', (n) => n.innerText);
  assert.match(question, /funcionários, meses/);
  assert.match(question, /cópia de segurança dos dados atuais/);
  await screenshot(page, 'backups-restaurar');
  await clickText(page, 'Cancelar', 'dialog');
  assert.equal((await world.program.api.state(month)).settings.company, 'Empresa Depois');

  await clickText(page, 'Restaurar backup');
  const reloaded = page.waitForNavigation({ waitUntil: 'networkidle0' });
  await clickText(page, 'Restaurar', 'dialog');
  await reloaded;
  await waitForText(page, '#empresa', 'Empresa Antes');

  const after = await world.program.api.state(month);
  assert.deepEqual(after.entries, before.entries);
  assert.deepEqual(after.employees, before.employees);
  assert.equal(after.settings.company, 'Empresa Antes');
  assert.equal(after.settings.cnpj, '11.111.111/0001-11');
  // The data replaced was kept first; the page, loaded again, says what was restored and where
  // that copy is, and lists it among the safety copies.
  const safety = (await readdir(path.join(world.program.dir, 'backups'))).filter((n) => n.endsWith('_antes_restauracao.sqlite3'));
  assert.equal(safety.length, 1);
  const folder = path.join(world.program.dir, 'backups');
  await waitForGroupText(page, 'Restaurar um backup', `Backup ${offered} restaurado: os dados do programa agora são os desse `
    + `arquivo. Os dados de antes da restauração estão na cópia de segurança ${safety[0]}, na pasta ${programPath(folder)}; `
    + 'para voltar a eles, restaure essa cópia.');
  await waitForGroupText(page, 'Cópias de segurança', safety[0]);
  const copies = await page.$$eval('.copias-seguranca tbody tr', (rows) => rows.map((r) => [r.cells[1].textContent, r.cells[2].textContent]));
  assert.deepEqual(copies[0], ['Antes de restaurar um backup', safety[0]]);
  await screenshot(page, 'backups-restaurado');
  // Told once: the next visit to the screen no longer says it.
  await page.reload({ waitUntil: 'networkidle0' });
  await waitForGroupText(page, 'Cópias de segurança', safety[0]);
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('fieldset')]
    .find((f) => f.querySelector('legend').textContent === 'Restaurar um backup').querySelector('.mensagem').textContent), '');
  page.checkClean();
  await page.close();
});
