// The settings screen: the company's identity, the vacation base, the logo and the rubric
// catalogue, each changed through the page and checked in the month state the API serves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  testWorld, openPage, screenshot, waitForText, waitForGroupText, clickText,
  fillField, controlOf, answerConfirmation, whileClosed,
} from './support.mjs';

// The smallest valid PNG: one transparent pixel.
const PNG_1X1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const world = testWorld({ scratch: true });

async function openSettings() {
  const page = await openPage(world.browser, world.program, { hash: '#configuracoes' });
  await waitForText(page, '#tela-titulo', 'Configurações');
  await page.waitForSelector('.rubricas tbody tr');
  return page;
}

const rubric = async (id) => (await world.program.api.state()).rubrics.find((r) => r.id === id);

test('the company name and CNPJ are stored as the server keeps them; a refused CNPJ changes nothing', async () => {
  const page = await openSettings();
  await fillField(page, 'Nome da empresa', '  Padaria   Boa Massa ');
  await fillField(page, 'CNPJ', '12.345.678/0001-90');
  await clickText(page, 'Salvar identidade');
  await waitForGroupText(page, 'Empresa', 'Nome e CNPJ da empresa salvos.');
  let { settings } = await world.program.api.state();
  assert.equal(settings.company, 'Padaria Boa Massa');
  assert.equal(settings.cnpj, '12.345.678/0001-90');
  // The field shows the stored form again, and the header the new name.
  assert.equal(await (await controlOf(page, 'Nome da empresa')).evaluate((n) => n.value), 'Padaria Boa Massa');
  await waitForText(page, '#empresa', 'Padaria Boa Massa');

  page.expectRefusal('settings', 400);
  await fillField(page, 'Nome da empresa', 'Outra Empresa');
  await fillField(page, 'CNPJ', '1'.repeat(26));
  await page.keyboard.press('Enter');
  await waitForGroupText(page, 'Empresa', 'CNPJ deve conter entre 1 e 25 caracteres.');
  ({ settings } = await world.program.api.state());
  assert.equal(settings.company, 'Padaria Boa Massa');
  assert.equal(settings.cnpj, '12.345.678/0001-90');

  // The vacation base, changed as on the vacations screen. The refused name and CNPJ are still
  // there afterwards: another save on the screen does not wipe what was typed.
  await (await controlOf(page, 'Dias reais do mês')).click();
  await clickText(page, 'Salvar base');
  await answerConfirmation(page, 'Mudar a base', ['em todas as competências abertas']);
  await waitForText(page, '.base-vigente', 'Em vigor: Dias reais do mês.');
  assert.equal((await world.program.api.state()).ferias_base, 'mes');
  assert.equal(await (await controlOf(page, 'Nome da empresa')).evaluate((n) => n.value), 'Outra Empresa');
  page.checkClean();
  await page.close();
});

test('a logo is uploaded and shown, a file that is no image is refused, and the logo is removed', async () => {
  const png = path.join(world.files, 'logo.png');
  const text = path.join(world.files, 'logo.txt');
  await writeFile(png, PNG_1X1);
  await writeFile(text, 'não é uma imagem');
  const page = await openSettings();
  await waitForGroupText(page, 'Logo', 'Nenhuma logo cadastrada.');

  page.expectRefusal('logo', 415);
  await (await controlOf(page, 'Arquivo da logo')).uploadFile(text);
  await clickText(page, 'Enviar logo');
  await waitForGroupText(page, 'Logo', 'A logo deve ser PNG, JPEG ou WebP, com até 3 MB.');
  assert.equal((await world.program.api.state()).has_logo, false);

  await (await controlOf(page, 'Arquivo da logo')).uploadFile(png);
  await clickText(page, 'Enviar logo');
  await waitForGroupText(page, 'Logo', 'Logo enviada.');
  await page.waitForFunction(() => {
    const image = document.querySelector('img.logo-atual');
    return image && !image.hidden && image.complete && image.naturalWidth === 1;
  });
  assert.equal((await world.program.api.state()).has_logo, true);
  const served = await world.program.api.call('GET', 'logo');
  assert.deepEqual(served.body, PNG_1X1);
  await screenshot(page, 'configuracoes-logo');

  await clickText(page, 'Remover logo');
  await clickText(page, 'Remover logo', 'dialog');
  await waitForGroupText(page, 'Logo', 'Logo removida.');
  assert.equal((await world.program.api.state()).has_logo, false);
  assert.equal(await page.$eval('img.logo-atual', (image) => image.hidden), true);
  page.checkClean();
  await page.close();
});

test('a custom rubric is created, relabelled, hidden and shown again; a duplicate name is refused', async () => {
  const page = await openSettings();
  await fillField(page, 'Nome da rubrica', 'Vale gás');
  await (await controlOf(page, 'Crédito ou débito')).select('credit');
  await fillField(page, 'Explicação', 'Ajuda mensal para o gás.');
  await clickText(page, 'Criar rubrica');
  await waitForText(page, '.rubricas-painel', 'Rubrica criada: Vale gás.');
  assert.deepEqual(await rubric('r_vale_gas'), {
    id: 'r_vale_gas', label: 'Vale gás', kind: 'credit', hint: 'Ajuda mensal para o gás.', oculta: false, custom: true,
  });
  // The new row is in the table, and the form is empty for the next one.
  await waitForText(page, 'tr[data-id="r_vale_gas"]', 'Personalizada');
  assert.equal(await (await controlOf(page, 'Nome da rubrica')).evaluate((n) => n.value), '');

  // The built-in "Vales" already has this name, in another case.
  page.expectRefusal('rubricas', 400);
  await fillField(page, 'Nome da rubrica', 'VALES');
  await (await controlOf(page, 'Crédito ou débito')).select('debit');
  await clickText(page, 'Criar rubrica');
  await waitForGroupText(page, 'Nova rubrica', 'Já existe uma rubrica com esse nome.');

  const row = 'tr[data-id="r_vale_gas"]';
  const situation = `${row} td:nth-child(4)`;
  await clickText(page, 'Renomear', row);
  await fillField(page, 'Novo nome de Vale gás', 'Auxílio gás', row);
  await screenshot(page, 'configuracoes-renomear');
  await page.keyboard.press('Enter');
  await waitForText(page, '.rubricas-painel', 'Rubrica renomeada: Auxílio gás.');
  assert.equal((await rubric('r_vale_gas')).label, 'Auxílio gás');

  await clickText(page, 'Ocultar', row);
  await waitForText(page, situation, 'Oculta');
  assert.equal((await rubric('r_vale_gas')).oculta, true);
  // The focus stays on the rubric acted on, so the keyboard can show it again at once.
  assert.equal(await page.evaluate(() => document.activeElement.closest('tr')?.dataset.id), 'r_vale_gas');
  await screenshot(page, 'configuracoes-rubricas');

  await clickText(page, 'Mostrar', row);
  await waitForText(page, situation, 'Visível');
  assert.deepEqual(await rubric('r_vale_gas'), {
    id: 'r_vale_gas', label: 'Auxílio gás', kind: 'credit', hint: 'Ajuda mensal para o gás.', oculta: false, custom: true,
  });
  // The net salary can be relabelled but is never offered for hiding.
  const salaryButtons = await page.$$eval('tr[data-id="salary"] button', (nodes) => nodes.map((n) => n.textContent));
  assert.deepEqual(salaryButtons, ['Renomear']);
  await screenshot(page, 'configuracoes');
  page.checkClean();
  await page.close();
});

// A closed month keeps the settings and rubrics of its closing in its state; the screen shows
// them as they are now.
test('with the working month closed the screen shows the settings as they are now', async () => {
  const { month } = await world.program.api.state();
  await world.program.api.post('settings', { company: 'Antes do Fechamento', cnpj: '1' });
  await whileClosed(world.program, month, async () => {
    await world.program.api.post('settings', { company: 'Depois do Fechamento', cnpj: '2' });
    await world.program.api.post('rubricas', { acao: 'criar', label: 'Depois do fechamento', kind: 'debit' });
    const page = await openSettings();
    await waitForText(page, '.rubricas-painel', 'A competência de trabalho está fechada');
    assert.equal(await (await controlOf(page, 'Nome da empresa')).evaluate((n) => n.value), 'Depois do Fechamento');
    await waitForText(page, 'tr[data-id="r_depois_do_fechamento"]', 'Depois do fechamento');
    page.checkClean();
    await page.close();
  });
});
