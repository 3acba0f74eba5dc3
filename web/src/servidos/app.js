// app.js as served: what every screen shares (the DOM builders, the API client with the local key,
// the one state cache, navigation, the month bar) and the page's start. Screens import it as
// "./app.js", left outside their own bundles, so the page holds one of each.
export * from '../app/dom.js';
export * from '../app/api.js';
export * from '../app/estado.js';
export * from '../app/rotas.js';
export * from '../app/barra.js';
export * from '../comum.js';
import '../app/inicio.js';
