// The measures of page_scale.mjs, each on a page that page_scale.mjs made (its CPU already slowed)
// for a program on a store of a given size. Every measure reads what the month must show from the
// API first and lets the probe (scale_probe.mjs) see it on screen; none asserts anything.
import { calibrate, scaleProbe, settled } from './scale_probe.mjs';
import { afterTyping, monthView } from './scale_month.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for the probe's result `name`, asking the page every 200 ms (a single long evaluation
// would end at the protocol's own time limit).
async function result(page, name, timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate((n) => window.__escala?.results?.[n] ?? null, name);
    if (value?.error) throw new Error(`${name}: ${value.error}`);
    if (value !== null) return value;
    if (Date.now() > deadline) {
      const seen = await page.evaluate(() => window.__escala?.counts());
      throw new Error(`${name}: nothing after ${Math.round(timeout / 1000)} s (on screen: ${JSON.stringify(seen)})`);
    }
    await sleep(200);
  }
}

// Until nothing is on its way and the page has had nothing to do for a while.
async function quiet(page, timeout) {
  await page.waitForNetworkIdle({ idleTime: 250, timeout });
  await page.evaluate(settled);
}

// One navigation to `url` with the probe expecting `expected`; the probe stays for what follows.
export async function load(page, url, expected, timeout) {
  const { identifier } = await page.evaluateOnNewDocument(scaleProbe, expected);
  try {
    await page.goto(url, { waitUntil: 'load', timeout });
    const everyRow = await result(page, 'everyRow', timeout);
    const { firstRows, 'first-contentful-paint': firstPaint, readBeforeFirstRows: read } = await page.evaluate(() => window.__escala.results);
    return { firstRows, everyRow, firstPaint, read };
  } finally {
    await page.removeScriptToEvaluateOnNewDocument(identifier);
  }
}

// How long a fixed piece of script takes on this page: against the same at CPU ×1, the slowdown the
// page really had (on a busy machine the slowdown asked for is only roughly what it gets).
export async function scriptCost(page) {
  return (await page.evaluate(calibrate)).ms;
}

// Loads in pairs, the static table then the page, so that the load of the machine weighs on both
// alike, each pair followed by a look at the slowdown; one pair first, not counted, warms up the
// program and the browser. With `compared` ({ url, expected } of another build on a copy of the
// same store), each pair takes its load too, between the two, as `old`.
export async function loads(page, { program, compared, floor, view, count, timeout }) {
  const pairs = [];
  for (let i = 0; i <= count; i++) {
    const still = await load(page, floor.url, floor.expected, timeout);
    const old = compared ? await load(page, compared.url, compared.expected, timeout) : undefined;
    const live = await load(page, program.url, view.expected, timeout);
    if (i > 0) pairs.push({ still, old, live, cost: await scriptCost(page) });
  }
  return pairs;
}

const amountText = (cents) => `${Math.floor(cents / 100)},${String(cents % 100).padStart(2, '0')}`;
const cellOf = (id, rubric) => `[data-funcionario="${id}"] > [data-rubrica="${rubric}"]`;

async function clickCell(page, selector) {
  await page.$eval(selector, (node) => node.scrollIntoView({ block: 'center', inline: 'center' }));
  await page.click(selector);
}

// Enter in a bonus cell, one value at a time, each measured alone: people spread over the whole
// month, CLT and working, each given a bonus.
export async function enters(page, { program, month, count, timeout }) {
  let view = monthView(await program.api.state(month));
  await load(page, program.url, view.expected, timeout);
  // A bonus, a column nothing is imported into: an imported salary asks before being replaced.
  const staff = view.people.filter((e) => e.contract === 'CLT' && e.status === 'active' && view.totals.get(e.id)?.has('salary')
    && !view.totals.get(e.id)?.has('bonif'));
  const chosen = Array.from({ length: count }, (_, i) => staff[Math.floor(((i + 0.5) * staff.length) / count)]);
  const saves = [];
  for (const [i, person] of chosen.entries()) {
    const cents = 10000 + 100 * (i + 1);
    const expected = afterTyping(view, 'bonif', [[person.id, cents]]);
    await clickCell(page, cellOf(person.id, 'bonif'));
    await page.keyboard.type(amountText(cents));
    await page.evaluate((id, net, total) => window.__escala.armEnter(id, net, total), person.id, expected.nets[person.id], expected.total);
    await page.keyboard.press('Enter');
    saves.push(await result(page, 'enter', timeout));
    await quiet(page, timeout);
    view = monthView(await program.api.state(month));
    if (view.expected.nets[person.id] !== expected.nets[person.id]) {
      console.warn(`  warning: ${person.full_name}'s net is ${view.expected.nets[person.id]} after the save, not ${expected.nets[person.id]}`);
    }
  }
  return saves;
}

const KEYS = {
  ',': { code: 'Comma', windowsVirtualKeyCode: 188 },
  Enter: { code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
};
for (let d = 0; d <= 9; d++) KEYS[String(d)] = { code: `Digit${d}`, windowsVirtualKeyCode: 48 + d };

// A typist's 20 values down the bonus column from a third of the way down the month, one key
// every `keyMs` whatever the page is doing (the keys are not held back until the page takes
// them), until every value is saved and every net and the month's net show it. Each `round` types
// other values.
export async function typist(page, { program, month, round, keyMs, timeout }) {
  const view = monthView(await program.api.state(month));
  const rubric = view.columns.some((c) => c.id === 'bonif') ? 'bonif' : 'passage';
  await load(page, program.url, view.expected, timeout);
  const order = await page.$$eval('[data-funcionario] > .grade-liquido', (cells) => cells.map((c) => Number(c.parentElement.dataset.funcionario)));
  const from = Math.floor(order.length / 3);
  const values = order.slice(from, from + 20).map((id, k) => [id, 10000 + 5000 * round + 100 * k + 11]);
  const expected = afterTyping(view, rubric, values);
  await clickCell(page, cellOf(values[0][0], rubric));
  await page.evaluate((nets, total) => window.__escala.armTypist(nets, total), expected.nets, expected.total);

  const client = await page.createCDPSession();
  const keys = values.flatMap(([, cents]) => [...amountText(cents), 'Enter']);
  const started = Date.now();
  const sent = [];
  for (const [j, key] of keys.entries()) {
    const wait = started + j * keyMs - Date.now();
    if (wait > 0) await sleep(wait);
    const { code, windowsVirtualKeyCode, text = key } = KEYS[key];
    sent.push(client.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, windowsVirtualKeyCode, text, unmodifiedText: text }));
    sent.push(client.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode }));
  }
  await Promise.all(sent);
  const measured = await result(page, 'typist', timeout);
  await client.detach();
  await quiet(page, timeout);

  const after = monthView(await program.api.state(month));
  const wrong = values.filter(([id, cents]) => after.totals.get(id)?.get(rubric) !== cents).length;
  if (wrong) console.warn(`  warning: ${wrong} of the typist's 20 values are not what was typed`);
  return { ...measured, keys: keys.length, typing: (keys.length - 1) * keyMs };
}

// Back and forth between the month and the one before it with the month bar's arrows, each click
// measured to the new month's first rows and to its every row.
export async function monthSwitches(page, { program, month, before, count, timeout }) {
  const views = { [month]: monthView(await program.api.state(month)), [before]: monthView(await program.api.state(before)) };
  await load(page, program.url, views[month].expected, timeout);
  // The first rows of one month must not pass for the other's, or a click would seem answered at once.
  const first = (await page.$$eval('[data-funcionario] > .grade-liquido', (cells) => cells.slice(0, 20)
    .map((c) => c.parentElement.dataset.funcionario)));
  if (first.every((id) => views[month].expected.nets[id] === views[before].expected.nets[id])) {
    console.warn(`  warning: the first rows show the same nets in ${month} and ${before}: the switches measure nothing`);
  }
  const switches = [];
  for (let i = 0; i < count; i++) {
    const [button, target] = i % 2 === 0 ? ['Mês anterior', before] : ['Mês seguinte', month];
    await page.evaluate((expected) => window.__escala.armMonth(expected), views[target].expected);
    await page.click(`button[aria-label="${button}"]`);
    switches.push(await result(page, 'month', timeout));
    await quiet(page, timeout);
  }
  // The working month as it was, whatever the count.
  if (count % 2) await program.api.post('month', { month });
  return switches;
}

// The receipts screen opened from the month's grid, to every receipt made; back to the grid
// between openings.
export async function receipts(page, { program, month, count, timeout }) {
  const view = monthView(await program.api.state(month));
  await load(page, program.url, view.expected, timeout);
  const made = [];
  for (let i = 0; i < count; i++) {
    await page.evaluate((n) => window.__escala.armReceipts(n), view.receipts);
    await page.click('a[href="#recibos"]');
    made.push(await result(page, 'receipts', timeout));
    await quiet(page, timeout);
    await page.click('a[href="#mes"]');
    await quiet(page, timeout);
  }
  return made;
}

// The document's nodes (as the renderer counts them after a collection, the ones no longer in the
// document but still held included) after each of `rounds` visits to every screen of the menu.
export async function memory(page, { program, month, rounds, timeout }) {
  const view = monthView(await program.api.state(month));
  await load(page, program.url, view.expected, timeout);
  const client = await page.createCDPSession();
  const screens = await page.$$eval('#menu a[href^="#"]', (links) => links.map((a) => a.getAttribute('href')));
  const counts = [];
  for (let round = 1; round <= rounds; round++) {
    for (const screen of screens) {
      await page.click(`#menu a[href="${screen}"]`);
      await quiet(page, timeout);
    }
    await client.send('HeapProfiler.collectGarbage');
    const { nodes } = await client.send('Memory.getDOMCounters');
    const { usedSize } = await client.send('Runtime.getHeapUsage');
    const inDocument = await page.evaluate(() => document.getElementsByTagName('*').length);
    counts.push({ nodes, inDocument, heap: usedSize });
  }
  await client.detach();
  return { screens: screens.length, counts };
}
