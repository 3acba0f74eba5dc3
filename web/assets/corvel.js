// People: the employee register, absences and each person's sheet.
import { el } from './app.js';

export async function drawEmployees(container) {
  container.append(el('p', {}, 'Funcionários.'));
}
