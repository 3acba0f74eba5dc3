// The access and error-log screens: a password set through the page, its recovery code shown once
// and then used on the lock screen; a page error reaching the log, the sending switch and a send
// that the unreachable support server refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, screenshot, waitForText, waitForGroupText, clickText,
  fillField, goTo, textOf, eventually,
} from './support.mjs';

const world = testWorld();

const accessStatus = async () => (await world.program.api.call('GET', 'acesso/status')).body;

test('a password set through the page locks it; the recovery code shown once opens it again', async () => {
  const page = await openPage(world.browser, world.program, { hash: '#acesso' });
  await waitForText(page, '.situacao-acesso', 'Sem senha');

  // Two different passwords never leave the page.
  await fillField(page, 'Nova senha', 'segredo-forte');
  await fillField(page, 'Repita a nova senha', 'segredo-forts');
  await clickText(page, 'Definir senha');
  await waitForGroupText(page, 'Definir senha', 'As duas senhas novas não são iguais.');
  assert.equal((await accessStatus()).senha_definida, false);

  await fillField(page, 'Repita a nova senha', 'segredo-forte');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#codigo-recuperacao', { visible: true });
  const code = await page.$eval('#codigo-recuperacao', (n) => n.textContent);
  assert.match(code, /^[0-9A-F]{4}(-[0-9A-F]{4}){3}$/);
  await waitForText(page, '.codigo-recuperacao', 'Anote este código agora');
  // What the box says, line by line: a first password replaces no earlier code, and no line says so.
  assert.deepEqual((await textOf(page, '.codigo-recuperacao')).split('\n').filter((line) => line.trim()), [
    'Anote o código de recuperação', code,
    'Anote este código agora e guarde-o longe do computador: ele não será mostrado de novo.',
    'Se a senha for esquecida, o código abre o programa na tela de bloqueio e remove a senha.',
    'Já anotei o código',
  ]);
  await waitForText(page, '.situacao-acesso', 'Com senha');
  assert.equal((await accessStatus()).senha_definida, true);
  await screenshot(page, 'acesso');

  // A change with a wrong current password is refused in the server's words, without locking.
  page.expectRefusal('acesso/definir', 401);
  await fillField(page, 'Senha atual', 'nao-e-esta');
  await fillField(page, 'Nova senha', 'outra-senha');
  await fillField(page, 'Repita a nova senha', 'outra-senha');
  await clickText(page, 'Trocar senha');
  await waitForGroupText(page, 'Trocar senha', 'Senha atual incorreta.');
  assert.equal(await page.$eval('#bloqueio', (n) => n.hidden), true);

  // The code is not kept once the screen is left.
  await goTo(page, 'Erros');
  await goTo(page, 'Acesso');
  await waitForText(page, '.situacao-acesso', 'Com senha');
  assert.equal(await page.$('#codigo-recuperacao'), null);
  assert.equal((await page.content()).includes(code), false);

  await clickText(page, 'Bloquear agora');
  await page.waitForSelector('#bloqueio-senha', { visible: true });
  await clickText(page, 'Esqueci a senha: usar o código de recuperação', '#bloqueio');
  await page.type('#bloqueio-codigo', code);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#bloqueio', { hidden: true });
  // Opening with the code removes the password, and the screen says so.
  await waitForText(page, '.situacao-acesso', 'Sem senha');
  assert.equal((await accessStatus()).senha_definida, false);

  // Set again and opened with the new code without leaving the screen: the form shown again does
  // not still say "Senha definida." beside "Sem senha".
  await fillField(page, 'Nova senha', 'segredo-forte');
  await fillField(page, 'Repita a nova senha', 'segredo-forte');
  await clickText(page, 'Definir senha');
  await page.waitForSelector('#codigo-recuperacao', { visible: true });
  const second = await page.$eval('#codigo-recuperacao', (n) => n.textContent);
  await clickText(page, 'Bloquear agora');
  // The lock screen opens as it was left: on the recovery code.
  await page.waitForSelector('#bloqueio-codigo', { visible: true });
  await page.type('#bloqueio-codigo', second);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#bloqueio', { hidden: true });
  await waitForText(page, '.situacao-acesso', 'Sem senha');
  const defineGroup = await page.$$eval('fieldset', (sets) => sets.find((f) => f.querySelector('legend')?.textContent === 'Definir senha')?.innerText);
  assert.doesNotMatch(defineGroup, /Senha definida\./);
  await screenshot(page, 'acesso-depois-do-codigo');
  page.checkClean();
  await page.close();
});

test('an error of the page reaches the log; the sending switch and a refused send are shown as the server has them', async () => {
  const page = await openPage(world.browser, world.program);
  // The browser hides the message of an error thrown by code the test evaluates ("Script error."),
  // as it does for any script not the page's own; an inline script of the page is its own, so
  // this page alone lets one run.
  await page.setBypassCSP(true);
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('#mes-trabalho');
  page.expectPageError('teste');
  await page.addScriptTag({ content: "setTimeout(() => { throw new Error('teste'); });" });
  await page.waitForSelector('#falha', { visible: true });
  // The report is sent in the background; wait until the log has it.
  const log = await eventually(async () => {
    const now = await world.program.api.get('erros');
    return now.items.some((r) => r.mensagem === 'teste') && now;
  }, 'the error log holds the page\'s error');
  const record = log.items.find((r) => r.mensagem === 'teste');
  assert.equal(record?.origem, 'tela');

  await goTo(page, 'Erros');
  await waitForText(page, 'table.erros tbody', 'teste');
  const row = await page.$$eval('table.erros tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.innerText.trim()))
    .find((cells) => cells[3].startsWith('teste')));
  assert.equal(row[1], 'tela');
  assert.equal(row[2], 'Error');
  assert.equal(row[5], 'Pendente');
  assert.equal(row[6], record.id);
  await waitForText(page, '.pendentes', log.pendentes === 1 ? 'Um registro aguarda' : `${log.pendentes} registros aguardam`);

  assert.equal((await accessStatus()).envio_erros, true);
  assert.equal(await page.$eval('#erros-envio-auto', (box) => box.checked), true);
  await page.click('#erros-envio-auto');
  await waitForGroupText(page, 'Envio ao suporte', 'Envio automático desligado.');
  assert.equal((await accessStatus()).envio_erros, false);
  assert.equal(await page.$eval('#erros-envio-auto', (box) => box.checked), false);

  // The support server cannot be reached from here: the page shows the refusal as it comes.
  page.expectRefusal('erros/enviar', 503);
  await clickText(page, 'Enviar agora');
  await waitForGroupText(page, 'Envio ao suporte', 'Não foi possível falar com o suporte agora (');
  const shown = await page.$eval('fieldset .acoes + .mensagem', (n) => n.textContent);
  const refusal = await world.program.api.call('POST', 'erros/enviar');
  assert.equal(refusal.status, 503);
  assert.equal(shown, refusal.body.error);
  assert.equal((await world.program.api.get('erros')).pendentes, log.pendentes);
  await clickText(page, 'Fechar', '#falha');
  await screenshot(page, 'erros');
  page.checkClean();
  await page.close();
});
