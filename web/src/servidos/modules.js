// modules.js as served: the month's grid and the receipts.
export { drawMonth } from '../mes/grade.js';
export { drawReceipts } from '../recibos.js';
