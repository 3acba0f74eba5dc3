// corvel.js as served: the employees and the freelancers.
export { drawEmployees } from '../funcionarios.js';
export { drawFreelancers } from '../freelancers.js';
