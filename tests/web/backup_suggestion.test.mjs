// The first start on Windows: the page suggests choosing the extra backup folder while none is set
// and no backup exists but the one the start made. The program's database path says which system
// it runs on; here the bootstrap reply is rewritten to the path a Windows program gives, since the
// page cannot tell which program answered it otherwise.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { testWorld, openPage, screenshot } from './support.mjs';

const world = testWorld({ scratch: true });

// Reloads `page` with the bootstrap's `storage_path` replaced by `storagePath` (left as the
// program gives it when null) and resolves to the suggestion's text, or null once the start has
// drawn the screen without one.
async function suggestionAfterReload(page, storagePath) {
  await page.setRequestInterception(true);
  const rewrite = async (request) => {
    if (storagePath === null || new URL(request.url()).pathname !== '/api/bootstrap') {
      request.continue();
      return;
    }
    const reply = await (await fetch(request.url())).json();
    request.respond({ status: 200, contentType: 'application/json; charset=utf-8',
      body: JSON.stringify({ ...reply, storage_path: storagePath }) });
  };
  page.on('request', rewrite);
  try {
    await page.reload({ waitUntil: 'networkidle0' });
  } finally {
    page.off('request', rewrite);
    await page.setRequestInterception(false);
  }
  return page.$eval('.topo', (bar) => bar.querySelector('.sugestao-backup')?.textContent ?? null);
}

test('the page suggests the extra backup folder at a first start on Windows only', async () => {
  const page = await openPage(world.browser, world.program);
  const windowsPath = 'C:\\Users\\João da Silva\\AppData\\Local\\Programs\\KAVU\\data\\kavu.sqlite3';

  assert.equal(await suggestionAfterReload(page, null), null, 'a Linux path asks for nothing');
  const said = await suggestionAfterReload(page, windowsPath);
  assert.match(said ?? '', /Escolha uma pasta extra/);
  await screenshot(page, 'sugestao-pasta-extra');

  // The link leads to the backups screen and the suggestion goes.
  await page.click('.sugestao-backup a');
  await page.waitForFunction(() => location.hash === '#backups' && !document.querySelector('.sugestao-backup'));

  // A share's path is Windows' too.
  assert.match(await suggestionAfterReload(page, '\\\\servidor\\kavu\\data\\kavu.sqlite3') ?? '', /pasta extra/);
  await page.click('.sugestao-backup button');
  assert.equal(await page.$('.sugestao-backup'), null, '"Agora não" closes it');

  const extra = path.join(world.files, 'Cópias OneDrive');
  await mkdir(extra);
  await world.program.api.post('backup/config', { pasta: extra });
  assert.equal(await suggestionAfterReload(page, windowsPath), null, 'a chosen folder ends the suggestion');
  // Dropping the folder later asks nothing again: the backups made since say this is no first start.
  await world.program.api.post('backup/config', { pasta: '' });
  assert.ok((await world.program.api.get('backup/status')).quantidade > 1);
  assert.equal(await suggestionAfterReload(page, windowsPath), null, 'a later start asks for nothing');
  page.checkClean();
  await page.close();
});
