// The served scripts are built from web/src: what is committed in web/assets is what the sources
// make, and what the screens share lives once, in app.js, so that a tour of every screen reads the
// local key once and the working month's state once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { testWorld, openPage, goTo, waitMs } from './support.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const SCREEN_FILES = ['modules', 'corvel', 'rescisao', 'compras', 'extras', 'ferias', 'vales', 'gestao'];

test('web/assets holds what scripts/bundle makes of web/src', () => {
  execFileSync(`${ROOT}scripts/bundle`, ['--check'], { stdio: 'pipe' });
});

const world = testWorld();

test('the page holds one API client, one state cache and one local key', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program);
  const { month } = await program.api.state();
  const screens = await page.$$eval('#menu a', (links) => links.map((a) => a.textContent));
  for (const title of screens) {
    await goTo(page, title);
    await page.waitForNetworkIdle({ idleTime: waitMs(150) });
  }
  // Every request of the page since it opened, the first screen's included.
  const reads = (await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name)))
    .map((name) => new URL(name));
  const served = new Set(reads.map((url) => url.pathname));
  for (const name of SCREEN_FILES) assert.ok(served.has(`/assets/${name}.js`), `${name}.js was not loaded`);
  assert.equal(reads.filter((url) => url.pathname === '/api/bootstrap').length, 1);
  assert.equal(reads.filter((url) => url.pathname === '/api/state' && url.searchParams.get('month') === month).length, 1);
  // No screen's bundle carries a client, a cache or a key of its own: each takes them from app.js.
  for (const name of SCREEN_FILES) {
    const text = await (await fetch(`${program.url}assets/${name}.js`)).text();
    assert.match(text, /from "\.\/app\.js"/, `${name}.js`);
    for (const own of ['/api/bootstrap', 'kavu:mes', 'X-Local-Key']) {
      assert.ok(!text.includes(own), `${name}.js carries ${own}`);
    }
  }
  page.checkClean();
  await page.close();
});
