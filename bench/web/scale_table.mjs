// The figures of page_scale.mjs as a table, a column per size and CPU speed, then the counts and
// the single figures behind each cell.
import { median, percentile } from './page_marks.mjs';

const ms = (value) => (Number.isFinite(value) ? `${Math.round(value).toLocaleString('en-US')} ms` : '—');
const seconds = (value) => `${(value / 1000).toFixed(1)} s`;
const thousands = (value) => (value >= 10000 ? `${Math.round(value / 1000)}k` : String(value));
const max = (values) => Math.max(...values);
const megabytes = (value) => `${(value / 1e6).toFixed(2)} MB`;

// A build's loads (`which`: live, or old for the compared build) against the static table's.
const firstRows = (which) => (r) => r.loads?.[0]?.[which] && (() => {
  const live = r.loads.map((p) => p[which].firstRows);
  const floor = r.loads.map((p) => p.still.firstPaint);
  const ratio = median(r.loads.map((p) => p[which].firstRows / p.still.firstPaint));
  return `${ms(median(live))} (static table's first paint ${ms(median(floor))}: ${ratio.toFixed(1)}×)`;
})();
const everyRow = (which) => (r) => r.loads?.[0]?.[which] && (() => {
  const every = r.loads.map((p) => p[which].everyRow);
  const floor = median(r.loads.map((p) => p.still.everyRow));
  return `${ms(median(every))} (p90 ${ms(percentile(every, 0.9))}; static table ${ms(floor)}: ${(median(every) / floor).toFixed(1)}×)`;
})();
const readFirst = (which) => (r) => r.loads?.[0]?.[which]?.read && (() => {
  const read = r.loads.map((p) => p[which].read);
  return `${megabytes(median(read.map((x) => x.bytes)))} (API ${megabytes(median(read.map((x) => x.api)))})`;
})();

// Each row: its label and the text of its cell for a run (null when the run did not measure it).
const ROWS = [
  ['navigation → first rows usable', firstRows('live')],
  ['compared build: navigation → first rows usable', firstRows('old')],
  ['navigation → every row present', everyRow('live')],
  ['compared build: navigation → every row present', everyRow('old')],
  ['read before the first rows (all, API)', readFirst('live')],
  ['compared build: read before the first rows', readFirst('old')],
  ['Enter → the row\'s net and the totals redrawn', (r) => r.enters && (() => {
    const times = r.enters.map((e) => e.time);
    return `${ms(median(times))} (p90 ${ms(percentile(times, 0.9))}, max ${ms(max(times))})`;
  })()],
  ['longest task while typing', (r) => (r.enters || r.typists) && [
    r.enters ? `${ms(max(r.enters.map((e) => e.longest)))} (Enter)` : null,
    r.typists ? `${ms(max(r.typists.map((t) => t.longest)))} (typist)` : null].filter(Boolean).join('; ')],
  ['20 values typed by a fast typist', (r) => r.typists && (() => {
    const times = r.typists.map((t) => t.time);
    const after = median(r.typists.map((t) => t.time - t.typing));
    return `${seconds(median(times))} (keys alone ${seconds(r.typists[0].typing)}, then ${ms(after)}); `
      + `a key waits up to ${ms(max(r.typists.map((t) => t.keyWait)))}`;
  })()],
  ['switching month → first rows (every row)', (r) => r.switches
    && `${ms(median(r.switches.map((s) => s.first)))} (${ms(median(r.switches.map((s) => s.every)))})`],
  ['document nodes: first round → last round of every screen', (r) => r.memory && (() => {
    const first = r.memory.counts[0].nodes;
    const last = r.memory.counts.at(-1).nodes;
    return `${thousands(first)} → ${thousands(last)} after ${r.memory.counts.length} (${(last / first).toFixed(2)}×)`;
  })()],
  ['Recibos opened → every receipt made', (r) => r.receipts
    && `${ms(median(r.receipts.map((x) => x.every)))} (first ${ms(median(r.receipts.map((x) => x.first)))})`],
  ['read per Enter (requests, bytes)', (r) => r.enters
    && `${median(r.enters.map((e) => e.requests))} requests, ${(median(r.enters.map((e) => e.bytes)) / 1e6).toFixed(2)} MB`],
  ['script slowdown felt in the page', (r) => Number.isFinite(r.slowdown) && `${r.slowdown.toFixed(1)}×`],
  ['repetitions (loads, Enters, typists)', (r) => [r.loads?.length ?? 0, r.enters?.length ?? 0, r.typists?.length ?? 0].join(', ')],
];

export function printTable(runs) {
  const heads = runs.map((r) => `${r.size.toLocaleString('en-US')} people, CPU ×${r.rate}`);
  console.log(`| | ${heads.join(' | ')} |`);
  console.log(`|---|${heads.map(() => '---').join('|')}|`);
  for (const [label, cell] of ROWS) {
    const cells = runs.map((r) => cell(r) || '—');
    if (cells.every((c) => c === '—')) continue;
    console.log(`| ${label} | ${cells.join(' | ')} |`);
  }
  for (const r of runs) {
    console.log(`\n${r.size} people (${r.rows} rows), CPU ×${r.rate}${r.failure ? `: stopped, ${r.failure}` : ''}`);
    const each = (label, values) => values?.length && console.log(`  ${label}: ${values.map((v) => Math.round(v)).join(' ')}`);
    each('first rows (ms)', r.loads?.map((p) => p.live.firstRows));
    if (r.loads?.[0]?.old) each('compared build, first rows (ms)', r.loads.map((p) => p.old.firstRows));
    each('static first paint (ms)', r.loads?.map((p) => p.still.firstPaint));
    each('every row (ms)', r.loads?.map((p) => p.live.everyRow));
    if (r.loads?.[0]?.old) each('compared build, every row (ms)', r.loads.map((p) => p.old.everyRow));
    each('static every row (ms)', r.loads?.map((p) => p.still.everyRow));
    each('Enter (ms)', r.enters?.map((e) => e.time));
    each('longest task per Enter (ms)', r.enters?.map((e) => e.longest));
    each('typist (ms)', r.typists?.map((t) => t.time));
    each('typist: longest key wait, to its frame (ms)', r.typists?.map((t) => t.keyWait));
    each('typist: longest key delay, to its handler (ms)', r.typists?.map((t) => t.keyDelay));
    each('month switch, first rows (ms)', r.switches?.map((s) => s.first));
    each('month switch, every row (ms)', r.switches?.map((s) => s.every));
    each('receipts, every one (ms)', r.receipts?.map((x) => x.every));
    each('nodes after each round', r.memory?.counts.map((c) => c.nodes));
    each('elements in the document after each round', r.memory?.counts.map((c) => c.inDocument));
    each('JS heap after each round (MB)', r.memory?.counts.map((c) => c.heap / 1e6));
    each('fixed script piece (ms)', r.costs);
  }
}
