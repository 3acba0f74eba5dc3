// What page_scale.mjs installs in every document before the page's own scripts
// (page.evaluateOnNewDocument(scaleProbe, expected)): it watches what a person sees and notes when
// it is right, so the measures hold however the page is written. It leans only on these marks of
// the month grid: each person's row carries data-funcionario="<id>" and has the net in a cell of
// class grade-liquido among its children, the typed cells carry data-rubrica, the month's net is
// in #grade-total (and #grade-liquido, when there is one); a receipt is an element of class
// recibo with data-funcionario.
//
// `expected` is { nets: { id: text }, count, total, zero } for the month on screen at load (or
// null): nets the net each person's row must show ('' for none, which may show as zero), count the
// rows of the month, total the month's net.
// Results land in window.__escala.results; times are milliseconds from the navigation's start.
export function scaleProbe(expected) {
  const FIRST_ROWS = 20;
  const probe = {
    results: {}, longTasks: [], keys: [], writes: 0, onWrite: new Set(), expected,
  };
  window.__escala = probe;

  const observe = (type, take, options = {}) => {
    try {
      new PerformanceObserver((list) => list.getEntries().forEach(take)).observe({ type, buffered: true, ...options });
    } catch {
      // An entry type this browser lacks leaves its figure empty.
    }
  };
  observe('longtask', (e) => probe.longTasks.push([e.startTime, e.duration]));
  // A key's wait: from the moment it was pressed to the frame that shows what it did.
  observe('event', (e) => {
    if (e.name === 'keydown') probe.keys.push([e.startTime, e.duration, e.processingStart - e.startTime]);
  }, { durationThreshold: 16 });
  observe('paint', (e) => {
    probe.results[e.name] = e.startTime;
  });

  // Saves in flight: "saved" is when the last request that changes something has its answer.
  const plainFetch = window.fetch;
  window.fetch = function fetchWatched(resource, init) {
    const method = String(init?.method ?? resource?.method ?? 'GET').toUpperCase();
    const reply = plainFetch.call(this, resource, init);
    if (method === 'GET' || method === 'HEAD') return reply;
    probe.writes++;
    reply.catch(() => {}).finally(() => {
      probe.writes--;
      for (const listener of probe.onWrite) listener();
    });
    return reply;
  };

  // The net cells and the receipts in the document, kept as the document changes: counting them
  // again after every change would cost more than the page's own drawing on a long list.
  const NET_CELL = '[data-funcionario] > .grade-liquido';
  const RECEIPT = '.recibo[data-funcionario]';
  const kept = { [NET_CELL]: new Set(), [RECEIPT]: new Set() };
  const visit = (node, keep) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    for (const [selector, set] of Object.entries(kept)) {
      keep(set, node, node.matches(selector));
      for (const inner of node.querySelectorAll(selector)) keep(set, inner, true);
    }
  };
  const add = (set, node, matches) => matches && set.add(node);
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') {
        // A mark changed on a node in the document: it, and for a row its cells, looked at again.
        const nodes = record.attributeName === 'class' ? [record.target] : [record.target, ...record.target.children];
        for (const node of nodes) {
          for (const [selector, set] of Object.entries(kept)) {
            if (node.isConnected && node.matches(selector)) set.add(node);
            else set.delete(node);
          }
        }
        continue;
      }
      for (const node of record.removedNodes) visit(node, (set, n) => set.delete(n));
      for (const node of record.addedNodes) if (node.isConnected) visit(node, add);
    }
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-funcionario', 'class'] });
  const nets = kept[NET_CELL];
  probe.counts = () => ({ nets: nets.size, receipts: kept[RECEIPT].size });

  const text = (node) => (node ? node.textContent.trim() : null);
  const netOf = (id) => text(document.querySelector(`[data-funcionario="${id}"] > .grade-liquido`));
  // The month's net where the grid shows it: the footer and, when the page has one, the summary.
  const totalIs = (total) => text(document.getElementById('grade-total')) === total
    && [null, total].includes(text(document.getElementById('grade-liquido')));
  // A person without values may show an empty net or a zero one.
  const rowsRight = (month, cells) => {
    for (const cell of cells) {
      const shown = text(cell);
      const net = month.nets[cell.parentElement.dataset.funcionario];
      if (shown !== net && !(net === '' && shown === month.zero)) return false;
    }
    return true;
  };
  // The first screenful of rows shows its nets and has cells to type in.
  const firstRows = (month) => () => {
    const count = Math.min(FIRST_ROWS, month.count);
    if (nets.size < count) return false;
    const cells = [...document.querySelectorAll(NET_CELL)].slice(0, count);
    return rowsRight(month, cells) && cells[0].parentElement.querySelector('[data-rubrica]') !== null;
  };
  const everyRow = (month) => () => nets.size === month.count && rowsRight(month, nets);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // Resolves with the end of the frame after `test()` first holds, tested after each change to the
  // document and each answered save, at most every `every` ms (tests over every row are not free).
  probe.when = (test, every = 0) => new Promise((resolve) => {
    let last = -Infinity;
    let timer = 0;
    let done = false;
    let watcher = null;
    const check = () => {
      timer = 0;
      if (done) return;
      last = performance.now();
      if (!test()) return;
      done = true;
      watcher.disconnect();
      probe.onWrite.delete(soon);
      frame().then(() => resolve(performance.now()));
    };
    const soon = () => {
      if (done || timer) return;
      const wait = last + every - performance.now();
      if (wait <= 0) check();
      else timer = setTimeout(check, wait);
    };
    watcher = new MutationObserver(soon);
    watcher.observe(document, { childList: true, subtree: true, characterData: true });
    probe.onWrite.add(soon);
    soon();
  });

  // The next trusted event of `type` (a key, a click), from when the person made it.
  const nextEvent = (type, accept = () => true) => new Promise((resolve) => {
    const heard = (event) => {
      if (!event.isTrusted || !accept(event)) return;
      removeEventListener(type, heard, true);
      resolve(event.timeStamp);
    };
    addEventListener(type, heard, true);
  });

  const longestIn = (start, end) => Math.max(0, ...probe.longTasks
    .filter(([at, length]) => at + length > start && at < end).map(([, length]) => length));
  // What had arrived by `end`: every body whose last byte came by then (the document, its scripts
  // and styles, the API's answers) and the API's answers alone.
  const readBy = (end) => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
    .filter((e) => e.responseEnd > 0 && e.responseEnd <= end)
    .reduce((sum, e) => ({
      bytes: sum.bytes + (e.encodedBodySize || 0),
      api: sum.api + (e.initiatorType === 'fetch' ? e.encodedBodySize || 0 : 0),
    }), { bytes: 0, api: 0 });
  const readIn = (start, end) => performance.getEntriesByType('resource')
    .filter((e) => e.startTime >= start && e.startTime < end && e.initiatorType === 'fetch')
    .reduce((sum, e) => ({ requests: sum.requests + 1, bytes: sum.bytes + (e.encodedBodySize || 0) }), { requests: 0, bytes: 0 });
  const record = (name, work) => {
    probe.results[name] = null;
    work().then((value) => {
      probe.results[name] = value;
    }, (error) => {
      probe.results[name] = { error: String(error?.message ?? error) };
    });
  };

  // A load: navigation → the first rows right (and what was read by then), → every row right.
  if (expected) {
    record('firstRows', () => probe.when(firstRows(expected)).then((at) => {
      probe.results.readBeforeFirstRows = readBy(at);
      return at;
    }));
    record('everyRow', () => probe.when(everyRow(expected), 20));
  }

  // Enter in a cell: from the key to the person's net and the month's net showing the saved value.
  probe.armEnter = (id, net, total) => record('enter', async () => {
    const start = await nextEvent('keydown', (event) => event.key === 'Enter');
    const end = await probe.when(() => netOf(id) === net && totalIs(total));
    return { time: end - start, longest: longestIn(start, end), ...readIn(start, end) };
  });

  // A typist's values: from the first key to every value saved and every net shown.
  probe.armTypist = (nets, total) => record('typist', async () => {
    const start = await nextEvent('keydown');
    const ids = Object.keys(nets);
    const end = await probe.when(() => probe.writes === 0 && totalIs(total) && ids.every((id) => netOf(id) === nets[id]), 20);
    const keys = probe.keys.filter(([at]) => at >= start && at < end);
    return {
      time: end - start,
      longest: longestIn(start, end),
      keyWait: Math.max(0, ...keys.map(([, duration]) => duration)),
      keyDelay: Math.max(0, ...keys.map(([, , delay]) => delay)),
      ...readIn(start, end),
    };
  });

  // A click that brings another month: from the click to its first rows and to every row.
  probe.armMonth = (month) => record('month', async () => {
    const start = await nextEvent('click');
    const first = probe.when(firstRows(month), 10);
    const every = probe.when(everyRow(month), 20);
    return { first: await first - start, every: await every - start };
  });

  // A click that opens the receipts: to the first receipt and to every receipt made.
  probe.armReceipts = (count) => record('receipts', async () => {
    const start = await nextEvent('click');
    const receipts = kept[RECEIPT];
    const first = probe.when(() => receipts.size > 0);
    const every = probe.when(() => receipts.size === count);
    return { first: await first - start, every: await every - start };
  });
}

// A fixed piece of script work, timed in the page: how much slower the CPU runs than unthrottled.
export function calibrate() {
  const start = performance.now();
  let x = 0;
  for (let i = 0; i < 1e7; i++) x = (x * 31 + i) % 1000003;
  return { ms: performance.now() - start, x };
}

// Resolves once ten messages the page sends itself in a row come through in under 50 ms, three
// times in a row (or after 30 s: a page that never rests must not stall the run). Work the page
// still has queued (rows made in short tasks, a reply drawn) takes turns with them and holds them
// back. (Idle callbacks would be simpler, but a focused field's caret keeps them from ever coming.)
export function settled() {
  return new Promise((resolve) => {
    const until = performance.now() + 30000;
    const channel = new MessageChannel();
    let hops = 0;
    let start = 0;
    let calm = 0;
    const round = () => {
      hops = 0;
      start = performance.now();
      channel.port2.postMessage(0);
    };
    channel.port1.onmessage = () => {
      if (++hops < 10) {
        channel.port2.postMessage(0);
        return;
      }
      calm = performance.now() - start < 50 ? calm + 1 : 0;
      if (calm < 3 && performance.now() < until) {
        setTimeout(round, 30);
        return;
      }
      channel.port1.close();
      resolve();
    };
    round();
  });
}
