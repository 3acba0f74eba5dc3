// The API client: the local key on every request that changes something, every reply's `error`
// turned into a message, a 401 back to the lock screen.
import { showLock } from './barra.js';
import { formSaved, programAnswered, programStopped } from './rotas.js';

// ---- API client ---------------------------------------------------------------------------------

// A refusal in the program's words (`body` is its whole reply), or status 0 when the program did
// not answer.
export class ApiError extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

// What the page says when the program does not answer: it was closed, or stopped. Started again,
// it listens on another address, where it opens the browser itself.
export const STOPPED = 'O programa foi encerrado ou reiniciado. Abra-o de novo pelo atalho';
export const NOT_ANSWERING = `${STOPPED}.`;

export let localKey = '';
// Where the program keeps its database, as the bootstrap says: it tells the program's system.
export let storagePath = '';

// The local key is new at every start of the program: a page that outlived one (reached through
// an address that stayed the same) reads it again. True when it changed.
export async function renewLocalKey() {
  try {
    const boot = await (await fetch('/api/bootstrap', { cache: 'no-store' })).json();
    if (typeof boot?.storage_path === 'string') storagePath = boot.storage_path;
    if (typeof boot?.token !== 'string' || boot.token === localKey) return false;
    localKey = boot.token;
    return true;
  } catch {
    return false;
  }
}

// Routes whose 401 is an answer about a password typed in a form, not a lost session.
const PASSWORD_ROUTES = new Set(['acesso/entrar', 'acesso/recuperar', 'acesso/definir', 'acesso/remover']);

// The address of a route, with the query keys that have a value.
function address(path, query) {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query ?? {})) {
    if (value !== undefined && value !== null && value !== '') params.set(key, value);
  }
  const text = params.toString();
  return `/api/${path}${text ? `?${text}` : ''}`;
}

async function request(method, path, options = {}, renewed = false) {
  const { query, json, bytes, type } = options;
  const url = address(path, query);
  const headers = {};
  let body;
  if (method !== 'GET') headers['X-Local-Key'] = localKey;
  if (json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(json);
  } else if (bytes !== undefined) {
    headers['Content-Type'] = type || 'application/octet-stream';
    body = bytes;
  }
  // A change the program takes saves the typing of the form it was sent from.
  const form = method === 'GET' ? null : document.activeElement?.closest?.('form');
  let response;
  try {
    response = await fetch(url, { method, headers, body, credentials: 'same-origin', cache: 'no-store' });
  } catch {
    programStopped();
    throw new ApiError(0, NOT_ANSWERING);
  }
  programAnswered();
  // Refused for its key: the program started again since the page read it. Once, with the new key.
  if (response.status === 403 && method !== 'GET' && !renewed && await renewLocalKey()) {
    return request(method, path, options, true);
  }
  if (!response.ok) {
    let message = `Erro ${response.status}.`;
    let reply = null;
    try {
      reply = await response.json();
      if (reply && typeof reply.error === 'string') message = reply.error;
    } catch {
      // A reply without a JSON body keeps the status text.
    }
    // An unexpected failure (a database held by another program past its wait, say) says only
    // that it was logged: the page adds what the person can do about it.
    if (response.status === 500) message += ' Tente de novo em instantes; se continuar, veja a tela Erros.';
    if (response.status === 401 && !PASSWORD_ROUTES.has(path)) showLock(message);
    throw new ApiError(response.status, message, reply);
  }
  formSaved(form);
  return response;
}

export const api = {
  async get(path, query) {
    return (await request('GET', path, { query })).json();
  },
  async post(path, json = {}) {
    return (await request('POST', path, { json })).json();
  },
  // A POST without a body (backup now, lock, send errors).
  async postEmpty(path) {
    return (await request('POST', path)).json();
  },
  async put(path, json) {
    return (await request('PUT', path, { json })).json();
  },
  async del(path) {
    return (await request('DELETE', path)).json();
  },
  // A file sent as it is, with the query the route reads (the month of a preview, say).
  async upload(path, file, query) {
    return (await request('POST', path, { bytes: file, query, type: file.type })).json();
  },
  // What the browser itself fetches: an image, or a file a link downloads.
  address,
};
