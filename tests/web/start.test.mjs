// Opening the page: it starts clean on an empty data folder, every screen opens there (the month
// open and closed) with a name on every field, a closed working month finds the open month after it
// in one read, the skip link leads into the screen shown, and a password set elsewhere puts the lock
// screen in front of everything until the right password is typed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  testWorld, openPage, newPage, screenshot, waitForText, textOf, goTo, whileClosed, clickText, waitMs,
} from './support.mjs';

const world = testWorld();

test('the page opens on the working month with no error and no refused request', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program);
  const state = await program.api.state();
  const [year, month] = state.settings.current_month.split('-');
  await page.waitForSelector('#mes-trabalho');
  assert.equal(await page.$eval('#mes-trabalho', (input) => input.value), `${month}/${year}`);
  const menu = await textOf(page, '#menu');
  for (const screen of ['Mês', 'Funcionários', 'Recibos', 'Relatório', 'Auditoria']) {
    assert.ok(menu.includes(screen), `menu lacks ${screen}`);
  }
  assert.equal(await textOf(page, '#situacao-mes'), 'Aberto');
  await screenshot(page, 'inicio');
  page.checkClean();
  await page.close();
});

test('every screen opens on an empty data folder, the month open and closed, each field with a name', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program);
  const { month } = await program.api.state();
  const screens = await page.$$eval('#menu a', (links) => links.map((a) => [a.dataset.tela, a.textContent]));
  // Reads what each screen shows, and the controls no label, aria-label or text names.
  const tour = async (shown) => {
    for (const [id, title] of screens) {
      await goTo(page, title);
      await page.waitForNetworkIdle({ idleTime: waitMs(150) });
      await waitForText(page, '#situacao-mes', shown);
      const nameless = await page.evaluate(() => [...document.querySelectorAll('#pagina input, #pagina select, #pagina textarea, #pagina button')]
        .filter((node) => node.getClientRects().length > 0 && !node.labels?.length && !node.getAttribute('aria-label')
          && !node.getAttribute('aria-labelledby') && !(node.tagName === 'BUTTON' && node.textContent.trim()))
        .map((node) => node.outerHTML.slice(0, 80)));
      assert.deepEqual(nameless, [], `controls without a name on ${id}`);
      assert.equal(await page.$eval('#falha', (node) => node.hidden), true, `${id} failed`);
    }
  };
  await tour('Aberto');
  await whileClosed(program, month, async () => {
    await page.reload({ waitUntil: 'networkidle0' });
    await tour('Fechado em');
    await screenshot(page, 'vazio-fechado');
  });
  page.checkClean();
  await page.close();
});

test('a closed working month reaches the open month after it in one read, with the reopening the program allows', async () => {
  const { program, browser } = world;
  const { month } = await program.api.state();
  const after = (m, n) => {
    const [year, number] = m.split('-').map(Number);
    const index = year * 12 + number - 1 + n;
    return `${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, '0')}`;
  };
  // The working month and the two after it closed: the register is read from the third after it,
  // the first open month, and no closed month between is read to find it.
  await whileClosed(program, month, () => whileClosed(program, after(month, 1), () => whileClosed(program, after(month, 2), async () => {
    const page = await openPage(browser, program, { hash: '#funcionarios' });
    await waitForText(page, '#situacao-mes', 'Fechado em');
    const reads = (await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name)))
      .map((name) => new URL(name)).filter((url) => url.pathname.startsWith('/api/'));
    assert.deepEqual(reads.filter((url) => url.pathname === '/api/state').map((url) => url.searchParams.get('month')).sort(),
      [month, after(month, 3)]);
    assert.equal(reads.filter((url) => url.pathname === '/api/inicio').length, 1);
    // Closed a moment ago: within the days the program gives, so the bar offers the reopening.
    assert.equal(await page.$eval('.barra-mes', (bar) => [...bar.querySelectorAll('button')]
      .some((button) => button.textContent === 'Reabrir mês' && !button.hidden)), true);
    page.checkClean();
    await page.close();
  })));
});

test('a password set elsewhere locks the page; a wrong one is refused in the server\'s words', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program);
  await program.api.post('acesso/definir', { senha: 'segredo-forte' });
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForSelector('#bloqueio-senha', { visible: true });
  await screenshot(page, 'bloqueio');

  page.expectRefusal('acesso/entrar', 401);
  await page.type('#bloqueio-senha', 'errada');
  await page.keyboard.press('Enter');
  await waitForText(page, '#bloqueio-mensagem', 'Senha incorreta.');

  await page.$eval('#bloqueio-senha', (input) => { input.value = ''; });
  await page.type('#bloqueio-senha', 'segredo-forte');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#bloqueio', { hidden: true });
  await page.waitForSelector('#mes-trabalho', { visible: true });
  await waitForText(page, '#situacao-mes', 'Aberto');
  page.checkClean();
  await page.close();
  await program.api.post('acesso/remover', { senha_atual: 'segredo-forte' });
});

test('the skip link leads the keyboard into the screen shown, not to another screen', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program, { hash: '#vales' });
  await waitForText(page, '#tela-titulo', 'Vales');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Ir para o conteúdo');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tela');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.getElementById('tela').contains(document.activeElement)), true);
  assert.deepEqual(await page.evaluate(() => [location.hash, document.getElementById('tela-titulo').textContent]), ['#vales', 'Vales']);
  page.checkClean();
  await page.close();
});

test('an unexpected failure shows the server\'s words and what the person can do', async () => {
  const { program, browser } = world;
  const page = await openPage(browser, program);
  await page.waitForSelector('#mes-trabalho');
  // A database held by another program past the wait ends in the server's 500: stand in for it.
  const failure = 'Erro interno (código 0a1b2c3d4e5f). Ele foi registrado para o suporte.';
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/api/prepare-month')) {
      request.respond({ status: 500, contentType: 'application/json; charset=utf-8', body: JSON.stringify({ error: failure }) });
    } else {
      request.continue();
    }
  });
  page.expectRefusal('prepare-month', 500);
  await clickText(page, 'Preparar mês', '.barra-mes');
  await waitForText(page, '.barra-mes .mensagem', `${failure} Tente de novo em instantes; se continuar, veja a tela Erros.`);
  page.checkClean();
  await page.close();
});

test('a failure at start leaves the menu usable: the Erros screen it points to opens', async () => {
  const { program, browser } = world;
  const page = await newPage(browser);
  await page.setViewport({ width: 1366, height: 900 });
  // The month cannot be read (a database held past its wait, say): every reading of it fails.
  const failure = 'Erro interno (código 0a1b2c3d4e5f). Ele foi registrado para o suporte.';
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/state') {
      request.respond({ status: 500, contentType: 'application/json; charset=utf-8', body: JSON.stringify({ error: failure }) });
    } else {
      request.continue();
    }
  });
  await page.goto(program.url, { waitUntil: 'networkidle0' });
  await waitForText(page, '#falha', failure);
  await goTo(page, 'Erros');
  await waitForText(page, '.pendentes', 'envio ao suporte');
  await screenshot(page, 'inicio-com-falha');
  await page.close();
});
