// GET /api/state at 1,000 people from the Linux build and from kavu.exe under Wine, both running at
// once on copies of one store and asked in turn, request by request, so the machine's load falls on
// both alike:
//
//   build/release/bench_generate_store /tmp/g1000 1000 24
//   KAVU_BINARY=$PWD/build/release/kavu KAVU_WINDOWS_BINARY=$PWD/build/windows/kavu-emulated \
//     node bench/web/state_wine.mjs /tmp/g1000 [2025-06] [RUNS] [NAME=PROGRAM ...]
//
// Each NAME=PROGRAM after the figures adds one more program to the round (a variant build of either
// system, started as the browser tests start a program).
// Times are from the request sent to the last byte of the reply read (not parsed).
// Warm: the store's newest month asked again and again (after a first asking, answered from the
// program's cache of month states). Cold: the months walked oldest to newest, more of them than
// the cache keeps, so each is read and computed. The medians, the range and the load are printed.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { startProgram } from '../../tests/web/support.mjs';
import { median } from './page_marks.mjs';

const [source, newest = '2025-06', runsText = '20', ...variants] = process.argv.slice(2);
const programs = [['Linux', process.env.KAVU_BINARY], ['Windows (Wine)', process.env.KAVU_WINDOWS_BINARY],
  ...variants.map((v) => [v.slice(0, v.indexOf('=')), v.slice(v.indexOf('=') + 1)])]
  .filter(([name, binary]) => name && binary);
if (!source || programs.length === 0) {
  console.error('uso: KAVU_BINARY=… KAVU_WINDOWS_BINARY=… node bench/web/state_wine.mjs PASTA_DO_BANCO [AAAA-MM] [VEZES] [NOME=PROGRAMA ...]');
  process.exit(2);
}
const RUNS = Number(runsText);

// The 24 months up to `newest`, oldest first.
const months = (newest) => {
  const [year, month] = newest.split('-').map(Number);
  return Array.from({ length: 24 }, (_, i) => {
    const n = year * 12 + (month - 1) - 23 + i;
    return `${Math.floor(n / 12)}-${String((n % 12) + 1).padStart(2, '0')}`;
  });
};

const running = [];
try {
  for (const [name, binary] of programs) {
    const folder = await mkdtemp(path.join(os.tmpdir(), 'kavu-bench-state-'));
    await cp(source, folder, { recursive: true });
    running.push({ name, folder, program: await startProgram({ dataDir: folder, binary }), warm: [], cold: [], bytes: 0 });
  }
  const all = months(newest);
  const timed = async (r, month, into) => {
    const started = performance.now();
    const reply = await fetch(`${r.program.url}api/state?month=${month}`, { headers: { 'X-Local-Key': r.program.api.token } });
    const body = await reply.arrayBuffer();
    into.push(performance.now() - started);
    if (reply.status !== 200) throw new Error(`${r.name}: ${reply.status}`);
    r.bytes = body.byteLength;
  };
  const loads = [os.loadavg()[0]];
  for (const r of running) await timed(r, newest, []);
  for (let i = 0; i < RUNS; i++) for (const r of running) await timed(r, newest, r.warm);
  loads.push(os.loadavg()[0]);
  for (let i = 0; i < Math.max(RUNS, all.length); i++) for (const r of running) await timed(r, all[i % all.length], r.cold);
  loads.push(os.loadavg()[0]);
  const show = (values) => `mediana ${median(values).toFixed(1)} ms (mín ${Math.min(...values).toFixed(1)}, máx ${Math.max(...values).toFixed(1)})`;
  console.log(`carga (1 min): ${loads.map((l) => l.toFixed(1)).join(' → ')}`);
  for (const r of running) {
    console.log(`${r.name}: ~${(r.bytes / 1e6).toFixed(2)} MB de JSON`);
    console.log(`  quente (cache): ${show(r.warm)}`);
    console.log(`  frio (calculado): ${show(r.cold)}`);
  }
} finally {
  for (const r of running) {
    await r.program.stop({ keepData: true });
    await rm(r.folder, { recursive: true, force: true });
  }
}
