// The month: its grid of values per person and rubric, and the receipts printed from it.
import { el } from './app.js';

export async function drawMonth(container, ctx) {
  const state = await ctx.state();
  container.append(el('p', {}, `${state.employees.length} funcionário(s).`));
}

export async function drawReceipts(container) {
  container.append(el('p', {}, 'Recibos do mês.'));
}
