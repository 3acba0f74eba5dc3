// rescisao.js as served: terminations.
export { drawTerminations } from '../rescisao.js';
