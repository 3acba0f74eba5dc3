// ferias.js as served: vacations.
export { drawVacations } from '../ferias.js';
