// Long work in slices: what shows first, then the rest in short tasks between the person's keys
// and clicks.
import { ctx } from '../servidos/app.js';

// A long list is drawn in parts: what shows first, then the rest after the first frame, in tasks
// of about this many milliseconds so that typing and clicks get through between them.
const TASK_MS = 12;

// The next task, without the wait that a timer set from a timer gets: work done in many short
// tasks goes at the pace of the work, and keys and clicks still come first between them.
const taskChannel = new MessageChannel();
const nextTasks = [];
taskChannel.port1.onmessage = () => nextTasks.shift()?.();

function nextTask(run) {
  nextTasks.push(run);
  taskChannel.port2.postMessage(0);
}

// Runs `step()` until it returns false, in tasks of about TASK_MS from the task after the next
// frame (so that what was drawn first shows first), then `done()`. A newer run for the same
// owner stops it, and so does leaving the screen: work for a screen no longer shown is not done,
// nor does it keep the screen alive.
export function inSlices(owner, step, done) {
  const generation = ++owner.generation;
  const left = ctx.leaving;
  const run = () => {
    const until = performance.now() + TASK_MS;
    while (generation === owner.generation && !left.aborted) {
      if (!step()) {
        done?.();
        return;
      }
      if (performance.now() >= until) {
        nextTask(run);
        return;
      }
    }
  };
  requestAnimationFrame(() => nextTask(run));
}

// Makes the rest of a long list after the first frame: `make(n)` makes its items up to n, `made()`
// tells how many exist, `total` how many there are.
export function makeRestLater(owner, step, made, total, make) {
  inSlices(owner, () => {
    if (made() < total) make(made() + step);
    return made() < total;
  });
}
