// Ctrl+C while pages are asking: the program ends cleanly, status 0 and its closing line, however
// many connections end with it. The test that stops a program twice would otherwise wait for ever
// on one that a crash at its end had already taken away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, eventually, waitMs } from './support.mjs';

const MONTH = '2025-03';
const ASKING = 12;

test('Ctrl+C with requests under way on many connections ends the program cleanly', async () => {
  for (let round = 0; round < 3; round += 1) {
    const program = await startProgram();
    let asking = true;
    const askers = [];
    try {
      await program.api.post('month', { month: MONTH });
      let answered = 0;
      for (let i = 0; i < ASKING; i += 1) {
        askers.push((async () => {
          while (asking) {
            try {
              await program.api.state(MONTH);
              answered += 1;
            } catch {
              return;  // the program ended the connection: what Ctrl+C does
            }
          }
        })());
      }
      await eventually(() => answered >= 2 * ASKING, 'the first answers to every connection', waitMs(60000));
      const status = await program.stop();
      assert.equal(status, 0, `round ${round}:\n${program.output.slice(-3000)}`);
      assert.match(program.output, /Sistema encerrado\. Seus dados permanecem no disco\.\n$/);
    } finally {
      asking = false;
      await Promise.all(askers);
      await program.stop();
    }
  }
});
