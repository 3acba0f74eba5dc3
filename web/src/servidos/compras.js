// compras.js as served: the three imports.
export { drawImports } from '../importar/tela.js';
