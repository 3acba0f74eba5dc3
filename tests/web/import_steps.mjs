// The steps of an import as a person takes them, shared by the import tests: the screen opened on
// one of its tabs, a file chosen, a row given to a person.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { openPage, waitForText } from './support.mjs';

// `bytes` written as `name` in `folder`, for a file field to take.
export async function writeInto(folder, name, bytes) {
  const target = path.join(folder, name);
  await writeFile(target, bytes);
  return target;
}

export async function openImportsPage(browser, program, tab, viewport = {}) {
  const page = await openPage(browser, program, { hash: `#importar?aba=${tab}`, ...viewport });
  await waitForText(page, '#tela-titulo', 'Importar');
  return page;
}

// Chooses the file in the import's field, which reads its preview (or its refusal).
export async function choose(page, part, target) {
  const input = await page.waitForSelector(`#arquivo-${part}`);
  await input.uploadFile(target);
}

// Gives the row whose employee is labelled `label` to the employee `id`, as a person does with
// the keyboard: the button that names the row's employee pressed, and the person picked in the
// select it becomes.
export async function giveRow(page, label, id) {
  const selector = `select[aria-label="${label}"]`;
  if (!await page.$(selector)) {
    await page.focus(`button[aria-label^="${label}:"]`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), {}, selector);
  }
  await page.select(selector, String(id));
}
