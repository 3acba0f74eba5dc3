// Reports: the month report by sector and rubric, and the audit trail.
import { el } from './app.js';

export async function drawReport(container) {
  container.append(el('p', {}, 'Relatório do mês.'));
}

export async function drawAudits(container) {
  container.append(el('p', {}, 'Auditoria.'));
}
