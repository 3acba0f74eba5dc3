// What the page benchmarks share: their arguments, the drawing times that a screen's marks give,
// read in the page, a run of drawings, and their medians printed.

// The data folder, the month (the generator's latest by default) and the number of runs, from
// the command line of `script`.
export function benchArguments(script) {
  const [folder, month = '2025-06', runs = '10'] = process.argv.slice(2);
  if (!folder) {
    console.error(`uso: KAVU_BINARY=build/bench/kavu node bench/web/${script} PASTA [AAAA-MM] [VEZES]`);
    process.exit(2);
  }
  return { folder, month, runs: Number(runs) };
}

// Runs in the page before its own scripts (page.evaluateOnNewDocument(watchDrawing, prefix)). A
// screen marks `<prefix>:<view>:resposta` when a reply is in hand and `<prefix>:<view>:desenhado`
// when the view is in the document; from the second mark this waits for the next frame, so layout
// and paint are counted, and records in window.medidas[view] the time from the first mark, with
// the script part alone beside it.
export function watchDrawing(prefix) {
  window.medidas = {};
  const drawn = new RegExp(`^${prefix}:(.+):desenhado$`);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      const m = drawn.exec(entry.name);
      if (!m) continue;
      const view = m[1];
      const arrived = performance.getEntriesByName(`${prefix}:${view}:resposta`, 'mark').at(-1);
      requestAnimationFrame(() => setTimeout(() => {
        (window.medidas[view] ??= []).push({ total: performance.now() - arrived.startTime, script: entry.startTime - arrived.startTime });
      }, 0));
    }
  }).observe({ type: 'mark' });
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The value that `share` (0.9 for the 90th percentile) of `values` do not exceed, by nearest rank.
export function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(share * sorted.length) - 1))];
}

// Draws `view` `runs` times, each by `trigger(i)`, and gives its times as watchDrawing recorded them.
export async function measure(page, view, runs, trigger) {
  const count = () => page.evaluate((v) => window.medidas[v]?.length ?? 0, view);
  for (let i = 0; i < runs; i++) {
    const before = await count();
    await trigger(i);
    await page.waitForFunction((v, n) => (window.medidas[v]?.length ?? 0) > n, { timeout: 300000 }, view, before);
  }
  return page.evaluate((v) => window.medidas[v], view);
}

// Prints each view's median time, with the script part alone beside it.
export function printMedians(heading, results) {
  console.log(`${heading}; mediana em ms (só o script entre parênteses)`);
  const width = Math.max(...results.map(([label]) => label.length)) + 2;
  for (const [label, runs] of results) {
    const total = median(runs.map((r) => r.total)).toFixed(1);
    const script = median(runs.map((r) => r.script)).toFixed(1);
    console.log(`${label.padEnd(width)} ${total.padStart(8)} ms  (${script} ms)`);
  }
}
