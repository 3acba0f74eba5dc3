// extras.js as served: settings, backups, access and the error log.
export { drawSettings } from '../configuracoes.js';
export { drawBackups } from '../backups.js';
export { drawAccess } from '../acesso.js';
export { drawErrors } from '../erros.js';
