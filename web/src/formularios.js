// Form pieces shared by the settings, backups and access screens.
import { el } from './servidos/app.js';

// ---- Pieces shared by these screens -------------------------------------------------------------

export function group(title, ...children) {
  return el('fieldset', {}, el('legend', {}, title), ...children);
}

// A form whose submit (a click or Enter in a field) runs `onSubmit`; the page never navigates.
export function form(onSubmit, ...children) {
  const node = el('form', { class: 'extras-form' }, ...children);
  node.addEventListener('submit', (event) => {
    event.preventDefault();
    onSubmit();
  });
  return node;
}

export function button(label, props = {}) {
  return el('button', { type: 'button', ...props }, label);
}
