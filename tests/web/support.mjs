// The world of a browser test: the built program on a fresh data folder, Debian's headless
// Chromium, a page that records every console error and every refused request, the API seen from
// outside the page, and screenshots in the build folder.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { before, after } from 'node:test';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const BINARY = process.env.KAVU_BINARY;
const SHOTS = process.env.KAVU_SHOTS ?? path.join(os.tmpdir(), 'kavu-web-shots');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

// Every limit on a wait of these tests, from a program's start to a cell's text, is its figure here
// times KAVU_TEST_WAIT (default 1), so a slow or loaded machine sets 2 or 3 rather than editing
// tests. It moves only how long a state may take to come: every wait is for a state.
const WAIT_FACTOR = (() => {
  const text = process.env.KAVU_TEST_WAIT ?? '';
  if (text === '') return 1;
  const factor = Number(text);
  if (!Number.isFinite(factor) || factor <= 0) throw new Error(`KAVU_TEST_WAIT must be a positive number, not "${text}"`);
  return factor;
})();

// `ms` scaled for this machine: the one way a test names how long it may wait.
export const waitMs = (ms) => Math.round(ms * WAIT_FACTOR);

// Puppeteer's own limit on a wait or a navigation that names none.
const PAGE_WAIT = 30000;

// Asks `probe` again every 50 ms until it gives something other than undefined, false or null,
// and resolves to that; fails after `timeout`, saying `what`.
export async function eventually(probe, what, timeout = waitMs(10000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const result = await probe();
    if (result !== undefined && result !== false && result !== null) return result;
    if (Date.now() > deadline) throw new Error(`still waiting after ${timeout} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// ---- The program --------------------------------------------------------------------------------

// A path of this machine as the program names it: the Windows program under Wine
// (KAVU_PROGRAM_PATHS=windows, set by the Windows build) sees Linux's root as its drive Z:.
export function programPath(p) {
  return process.env.KAVU_PROGRAM_PATHS === 'windows' ? `Z:${p.replaceAll('/', '\\')}` : p;
}

// Starts the program (another copy of it when `binary` names one) on a data folder of its own (a
// new one unless `dataDir` names one) and resolves once its banner names the address.
export async function startProgram({ dataDir, env = {}, binary = BINARY } = {}) {
  assert.ok(binary, 'KAVU_BINARY must name the built program (ctest sets it)');
  const dir = dataDir ?? await mkdtemp(path.join(os.tmpdir(), 'kavu-web-'));
  const child = spawn(binary, [], {
    env: { ...process.env, KAVU_DADOS: dir, KAVU_NO_BROWSER: '1', ASAN_OPTIONS: 'detect_leaks=0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the program printed no address:\n${output}`)), waitMs(60000));
    const read = (chunk) => {
      output += chunk;
      const m = /SITE: (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('exit', (code) => reject(new Error(`the program ended (${code}):\n${output}`)));
  });
  // Keep draining the console so the program never blocks on a full pipe.
  child.stdout.removeAllListeners('data');
  child.stdout.on('data', (chunk) => { output += chunk; });
  const program = {
    url,
    dir,
    api: await apiClient(url),
    // What the program wrote to its console so far.
    get output() { return output; },
    // Ctrl+C; resolves to the exit status. A program that does not end, or that a signal ended
    // (a crash as it closed), fails with what it wrote rather than leaving the test waiting.
    async stop({ keepData = false } = {}) {
      let hung = false;
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGINT');
        let timer;
        const late = new Promise((resolve) => { timer = setTimeout(resolve, waitMs(60000)); });
        await Promise.race([ended, late]);
        clearTimeout(timer);
        hung = child.exitCode === null && child.signalCode === null;
        if (hung) {
          child.kill('SIGKILL');
          await ended;
        }
      }
      if (!keepData && !dataDir) await rm(dir, { recursive: true, force: true });
      if (child.signalCode !== null) {
        throw new Error(`${hung ? 'the program did not end on Ctrl+C' : `the program ended by ${child.signalCode}`}:\n${output.slice(-4000)}`);
      }
      return child.exitCode;
    },
  };
  return program;
}

// An address that stays while the program behind it changes, as a local proxy keeps one: each
// request is passed on with the Host and Origin the program expects of its own address. `point(url)`
// moves it to another program.
export async function steadyAddress(programUrl) {
  let target = new URL(programUrl);
  const server = http.createServer((request, response) => {
    const headers = { ...request.headers, host: target.host };
    if (headers.origin) headers.origin = target.origin;
    const upstream = http.request({ host: target.hostname, port: target.port, method: request.method, path: request.url, headers },
      (reply) => {
        response.writeHead(reply.statusCode, reply.headers);
        reply.pipe(response);
      });
    upstream.on('error', () => {
      response.writeHead(502);
      response.end();
    });
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    point(url) {
      target = new URL(url);
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// The API as a second client sees it: the local key on every change, the session cookie once
// logged in. Every call resolves to { status, body }; `ok` variants assert a 200.
export async function apiClient(url) {
  const boot = await (await fetch(`${url}api/bootstrap`)).json();
  let cookie = '';
  async function call(method, route, { json, bytes, query } = {}) {
    const target = new URL(`api/${route}`, url);
    for (const [k, v] of Object.entries(query ?? {})) target.searchParams.set(k, v);
    const headers = { 'X-Local-Key': boot.token };
    if (cookie) headers.Cookie = cookie;
    let body;
    if (json !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(json);
    } else if (bytes !== undefined) {
      body = bytes;
    }
    const response = await fetch(target, { method, headers, body });
    const setCookie = response.headers.get('set-cookie');
    if (setCookie) cookie = setCookie.split(';')[0];
    const type = response.headers.get('content-type') ?? '';
    const reply = type.includes('json') ? await response.json() : Buffer.from(await response.arrayBuffer());
    return { status: response.status, body: reply };
  }
  const ok = async (method, route, options) => {
    const reply = await call(method, route, options);
    assert.equal(reply.status, 200, `${method} ${route}: ${JSON.stringify(reply.body)}`);
    return reply.body;
  };
  return {
    token: boot.token,
    call,
    get: (route, query) => ok('GET', route, { query }),
    post: (route, json) => ok('POST', route, { json: json ?? {} }),
    upload: (route, bytes, query) => ok('POST', route, { bytes, query }),
    put: (route, json) => ok('PUT', route, { json }),
    state: (month) => ok('GET', 'state', { query: month ? { month } : {} }),
    // Registers the people of `bodies`, { key: body } in order, and gives their ids by the same keys.
    async employees(bodies) {
      const ids = {};
      for (const [key, body] of Object.entries(bodies)) ids[key] = (await ok('POST', 'employees', { json: body })).employee_id;
      return ids;
    },
  };
}

// Cents as a Brazilian amount, worked out apart from the page's own formatting: "1.234,50".
const BRL = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2 });
export const brl = (cents) => BRL.format(cents / 100);

// The world of one test file: the program and the browser (and, when asked, a scratch folder for
// the files the tests write), made before its first test and ended after its last. The fields are
// filled once the file's tests run. A file's own set-up goes in a `before` of its own that awaits
// `world.ready` first: the test runner may start the hooks of a file together.
export function testWorld({ scratch = false } = {}) {
  const world = { program: null, browser: null, files: null };
  let made;
  world.ready = new Promise((resolve, reject) => {
    made = { resolve, reject };
  });
  // A world that could not be made fails the hook that made it; the promise need not say it again.
  world.ready.catch(() => {});
  before(async () => {
    try {
      world.program = await startProgram();
      world.browser = await openBrowser();
      if (scratch) world.files = await mkdtemp(path.join(os.tmpdir(), 'kavu-web-files-'));
      made.resolve(world);
    } catch (error) {
      made.reject(error);
      throw error;
    }
  });
  after(async () => {
    await world.browser?.close();
    await world.program?.stop();
    if (world.files) await rm(world.files, { recursive: true, force: true });
  });
  return world;
}

// Runs `work` with `month` closed through the API, and opens the month again afterwards, whatever
// happened: the tests after it find the month as it was.
export async function whileClosed(program, month, work) {
  await program.api.post('month/close', { month });
  try {
    return await work();
  } finally {
    await program.api.post('month/reopen', { month });
  }
}

// What the month state computes for `month`: each person's net from the totals by rubric kind,
// each rubric's column total and the month's net; the figures the page must show.
export async function monthFigures(program, month) {
  const state = await program.api.state(month);
  const kinds = new Map(state.rubrics.map((r) => [r.id, r.kind]));
  const net = new Map();
  const columns = new Map();
  let total = 0;
  for (const entry of state.entries) {
    const signed = kinds.get(entry.rubric) === 'credit' ? entry.cents : -entry.cents;
    net.set(entry.employee_id, (net.get(entry.employee_id) ?? 0) + signed);
    columns.set(entry.rubric, (columns.get(entry.rubric) ?? 0) + entry.cents);
    total += signed;
  }
  return { state, net, columns, month: total };
}

// ---- The browser --------------------------------------------------------------------------------

export async function openBrowser() {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'kavu-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    timeout: waitMs(30000),
    protocolTimeout: waitMs(180000),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--lang=pt-BR'],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    await rm(profile, { recursive: true, force: true });
  };
  return browser;
}

// A new page of `browser` (or of one of its contexts) whose waits and navigations that name no
// limit of their own have this machine's.
export async function newPage(browser) {
  const page = await browser.newPage();
  page.setDefaultTimeout(waitMs(PAGE_WAIT));
  page.setDefaultNavigationTimeout(waitMs(PAGE_WAIT));
  return page;
}

// A page on the program's address that keeps what went wrong: console errors, uncaught
// exceptions, requests without an answer and every reply of 400 or above. A test that provokes a
// refusal says so with page.expectRefusal(route, status), one that throws in the page with
// page.expectPageError(message), one that stops the program with page.expectNoAnswer(path) for each
// request that then goes unanswered; checkClean() fails on anything else.
export async function openPage(browser, program, { width = 1366, height = 900, hash = '' } = {}) {
  const page = await newPage(browser);
  await page.setViewport({ width, height });
  const problems = [];
  const expected = [];
  const expectedErrors = [];
  const unanswered = [];
  let stopped = false;
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => {
    const index = expectedErrors.indexOf(error.message);
    if (index >= 0) expectedErrors.splice(index, 1);
    else problems.push(`page error: ${error.message}`);
  });
  page.on('requestfailed', (request) => {
    const failure = request.failure()?.errorText ?? '';
    // A download or an aborted navigation is not a failure of the page.
    if (/ERR_ABORTED/.test(failure)) return;
    const index = unanswered.indexOf(new URL(request.url()).pathname);
    if (index >= 0) unanswered.splice(index, 1);
    else problems.push(`request failed: ${request.url()} ${failure}`);
  });
  page.on('response', (response) => {
    if (response.status() < 400) return;
    const url = new URL(response.url());
    const index = expected.findIndex((e) => url.pathname === `/api/${e.route}` && e.status === response.status());
    if (index >= 0) expected.splice(index, 1);
    else problems.push(`reply ${response.status()}: ${url.pathname}`);
  });
  page.expectRefusal = (route, status) => expected.push({ route, status });
  // An error the test itself throws inside the page, with this message.
  page.expectPageError = (message) => expectedErrors.push(message);
  // A request to `path` ("/api/entries/checked", "/assets/ferias.js") that will find no program.
  page.expectNoAnswer = (path) => {
    stopped = true;
    unanswered.push(path);
  };
  page.checkClean = () => {
    // Console lines that only echo a refused reply the test expected are not problems.
    // Nor, once the test stopped the program, the browser's own lines about the requests that
    // found nobody.
    const left = problems.filter((p) => !/^console: Failed to load resource: the server responded with a status of (4\d\d|5\d\d)/.test(p)
      && !(stopped && /^console: (Failed to load resource: net::ERR_CONNECTION_REFUSED|.*Failed to fetch)/.test(p)));
    assert.deepEqual(left, [], `the page had problems:\n${left.join('\n')}`);
  };
  await page.goto(`${program.url}${hash}`, { waitUntil: 'networkidle0' });
  return page;
}

// The page's node count as the browser keeps it, detached nodes included, after a garbage
// collection: what a screen left behind still counts. Returns a function that measures.
export async function nodeCounter(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  return async () => {
    await session.send('HeapProfiler.collectGarbage');
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'Nodes').value;
  };
}

export async function screenshot(page, name) {
  await mkdir(SHOTS, { recursive: true });
  // Boxes laid out only when in view (content-visibility) are painted a frame after they come
  // into it: the page in front, two frames, then the picture.
  await page.bringToFront();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

// ---- Working the page as a person does ----------------------------------------------------------

// Waits until the element that `selector` names shows `text` (a string it contains, or a RegExp).
export async function waitForText(page, selector, text, timeout = waitMs(10000)) {
  const pattern = text instanceof RegExp ? { source: text.source, flags: text.flags } : { plain: text };
  await page.waitForFunction((sel, p) => {
    const node = document.querySelector(sel);
    if (!node) return false;
    const content = node.innerText ?? node.textContent;
    return p.plain !== undefined ? content.includes(p.plain) : new RegExp(p.source, p.flags).test(content);
  }, { timeout }, selector, pattern);
}

export async function textOf(page, selector) {
  return page.$eval(selector, (node) => node.innerText.trim());
}

// Clicks the button or link whose visible text is `label` (inside `scope`, when given).
export async function clickText(page, label, scope = 'body') {
  const handle = await page.waitForFunction((sel, text) => {
    const root = document.querySelector(sel);
    if (!root) return null;
    return [...root.querySelectorAll('button, a, [role="button"], summary')]
      .find((node) => node.offsetParent !== null && node.textContent.trim() === text && !node.disabled) ?? null;
  }, { timeout: waitMs(10000) }, scope, label);
  await handle.asElement().click();
}

// Answers the page's confirmation with the button `label`, once the dialog says each of `says`.
export async function answerConfirmation(page, label, says = []) {
  await page.waitForSelector('dialog.confirmacao[open]');
  for (const text of says) await waitForText(page, 'dialog.confirmacao', text);
  await clickText(page, label, 'dialog.confirmacao');
  await page.waitForSelector('dialog.confirmacao', { hidden: true });
}

// The control that the visible label `label` names (a file input to upload into, a select to
// choose in).
export async function controlOf(page, label, scope = 'body') {
  const handle = await page.waitForFunction((sel, text) => {
    const root = document.querySelector(sel);
    if (!root) return null;
    const labelNode = [...root.querySelectorAll('label')]
      .find((node) => node.offsetParent !== null && node.textContent.trim() === text);
    return labelNode?.control ?? null;
  }, { timeout: waitMs(10000) }, scope, label);
  return handle.asElement();
}

// Types into the field whose label is `label`, replacing what it holds.
export async function fillField(page, label, value, scope = 'body') {
  const input = await controlOf(page, label, scope);
  await input.click({ clickCount: 3 });
  await input.evaluate((node) => {
    if (node.tagName !== 'SELECT') node.value = '';
  });
  await input.type(String(value));
  return input;
}

export async function goTo(page, screenTitle) {
  await clickText(page, screenTitle, '#menu');
  await waitForText(page, '#tela-titulo', screenTitle);
}

// The receipts as paper shows them, print media emulated (the page is left so; screen media comes
// back with page.emulateMediaType('screen')): each one's person, net in figures and in words, and
// whole text.
export async function printedReceipts(page) {
  await page.emulateMediaType('print');
  return page.$$eval('article.recibo', (receipts) => receipts
    .filter((r) => getComputedStyle(r).display !== 'none')
    .map((r) => ({
      id: Number(r.dataset.funcionario),
      net: r.querySelector('.recibo-liquido-valor').textContent,
      words: r.querySelector('.recibo-extenso').textContent,
      text: r.innerText,
    })));
}

// Waits until the group of fields titled `legend` (a fieldset) says `text`: the outcome told
// beside the action that caused it.
export async function waitForGroupText(page, legend, text, timeout = waitMs(10000)) {
  await page.waitForFunction((title, expected) => [...document.querySelectorAll('fieldset')]
    .some((group) => group.querySelector('legend')?.textContent.trim() === title
      && group.innerText.includes(expected)), { timeout }, legend, text);
}

// ---- The month grid -----------------------------------------------------------------------------

export const gridCell = (id, rubric) => `table.grade tr[data-funcionario="${id}"] td[data-rubrica="${rubric}"]`;

// The cell that holds the keyboard, as "employee id:rubric".
export function activeCell(page) {
  return page.evaluate(() => {
    const td = document.querySelector('table.grade td.ativa');
    return `${td.parentElement.dataset.funcionario}:${td.dataset.rubrica}`;
  });
}

// A paste into what holds the focus, as a spreadsheet's copy gives it (tab-separated lines).
export async function pasteText(page, text) {
  await page.evaluate((value) => {
    const data = new DataTransfer();
    data.setData('text/plain', value);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Counts the grid's saves sent from `page` from now on: `saves()` tells how many, `stop()` ends it.
export function countSaves(page) {
  let saves = 0;
  const count = (request) => {
    if (request.url().endsWith('/api/entries/checked')) saves++;
  };
  page.on('request', count);
  return { saves: () => saves, stop: () => page.off('request', count) };
}

// Waits until every queued save has gone and the month was read again.
export async function gridSettled(page) {
  await page.waitForFunction(() => !document.querySelector('table.grade td[data-origem="salvando"]'));
  await page.waitForNetworkIdle({ idleTime: waitMs(150) });
}

// The browser's print dialog replaced by a count of the times it was asked for (printCount).
export async function countPrints(page) {
  await page.evaluate(() => {
    window.print = () => { window.impressoes = (window.impressoes ?? 0) + 1; };
  });
}

export const printCount = (page) => page.evaluate(() => window.impressoes);
