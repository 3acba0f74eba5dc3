// vales.js as served: plans and advances.
export { drawPlans } from '../vales.js';
