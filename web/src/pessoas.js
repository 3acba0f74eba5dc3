// The register as it stands, shared by the employees' and the freelancers' screens.
import { labelOfStatus } from './servidos/app.js';
import { byName } from './servidos/inputs.js';

// The kinds of absence, named as the statuses they give (asked for when shown: the words come with
// the page's start).
export const absenceKinds = () => ({ inss: labelOfStatus('inss'), vacation: labelOfStatus('vacation') });

// ---- The register as it stands -------------------------------------------------------------------

// The register as stored now, and the working month's state for the statuses.
export async function readRegister(ctx) {
  const state = await ctx.state();
  const statuses = new Map(state.employees.map((e) => [e.id, e.status]));
  const live = await ctx.liveState();
  return { state, statuses, employees: byName(live.employees) };
}

// Archived for the working month: gone by its end, or a record switched off. A person with no
// status there (registered after the month was closed) is judged by the record alone.
export function isArchived(employee, status) {
  if (status) return status === 'dismissed' || status === 'inactive';
  return employee.active !== 1 || employee.terminated_on !== '';
}

export function statusLabel(status) {
  return status ? labelOfStatus(status) : '—';
}

function withoutLeadingZeros(digits) {
  return digits.replace(/^0+(?=\d)/, '');
}

// Every word typed must be found in the name, short name or sector; a number also finds the
// registration it is, whatever zeros lead it.
export function matches(entry, words) {
  return words.every((word) => entry.text.includes(word)
    || (/^\d+$/.test(word) && entry.reg.includes(withoutLeadingZeros(word))));
}
