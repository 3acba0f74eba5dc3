// gestao.js as served: the month report, the audit trail and the management reports.
export { drawReport } from '../relatorio.js';
export { drawAudits } from '../auditoria.js';
export { drawManagement, checklistButtons } from '../gestao.js';
