// Freelancers: their day calendars.
import {
  act, api, append, clear, confirmDialog, declareUnsaved, el, field, messageLine, monthCalendar, personSelect, say,
  table,
} from './servidos/app.js';
import {
  formatDate, formatMoney, formatMoneyBRL, formatMonth, lastDayOfMonth, monthName, weekdayName,
} from './servidos/inputs.js';

// ---- Freelancers ---------------------------------------------------------------------------------

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Freelancers who could work some day of the month, or who have days saved in it.
function ofTheMonth(employee, month, withDays) {
  if (withDays.has(employee.id)) return true;
  if (employee.active !== 1) return false;
  if (employee.terminated_on && employee.terminated_on < `${month}-01`) return false;
  if (employee.hired_on && employee.hired_on > lastDayOfMonth(month)) return false;
  return true;
}

export async function drawFreelancers(container, ctx, params) {
  const state = await ctx.state();
  const freelancers = state.employees.filter((e) => e.contract === 'FREELANCER');
  const withDays = new Set(state.components.filter((c) => c.type === 'freelance').map((c) => c.employee_id));
  const ofMonth = freelancers.filter((e) => ofTheMonth(e, state.month, withDays));
  const chosen = Number(params.get('id')) || null;

  const select = personSelect(freelancers, chosen, { withArchived: true, blank: `Todos os freelancers do mês (${ofMonth.length})` });
  select.id = 'freelancer-escolha';
  select.addEventListener('change', () => ctx.go('freelancers', select.value ? { id: select.value } : undefined));
  container.append(el('div', { class: 'barra-busca' }, field('Freelancer', select)));

  const shown = chosen ? [chosen] : ofMonth.map((e) => e.id);
  if (shown.length === 0) {
    container.append(el('p', { class: 'vazio-lista' }, freelancers.length
      ? `Nenhum freelancer trabalha em ${formatMonth(state.month)}.`
      : 'Nenhum freelancer cadastrado. Cadastre em Funcionários com o contrato "Freelancer".'));
    return;
  }
  const calendars = shown.map((id) => freelancerCalendar(ctx, id));
  container.append(...calendars.map((c) => c.node));
  // Closing or reopening the month from the month bar locks or frees the days at once.
  let closed = state.closed;
  ctx.onState((now) => {
    if (now.closed === closed) return;
    closed = now.closed;
    for (const c of calendars) c.load();
  });
  await Promise.all(calendars.map((c) => c.load()));
}

// One freelancer's month: the days as toggle buttons, each with its price, the saved total and
// what the total would be with the changes not yet saved.
function freelancerCalendar(ctx, employeeId) {
  const month = ctx.month;
  const heading = el('h2', { id: `diarias-${employeeId}` });
  const info = el('p', { class: 'diarias-info' });
  const grid = el('table', { class: 'calendario diarias-mes' });
  const saved = el('p', { class: 'diarias-total' });
  const pending = el('p', { class: 'diarias-pendente', 'aria-live': 'polite' });
  const save = el('button', { type: 'button', class: 'primario', disabled: true }, 'Salvar dias');
  const undo = el('button', { type: 'button', disabled: true }, 'Desfazer');
  const reprice = el('button', { type: 'button', hidden: true }, 'Salvar com a diária atual em todos os dias');
  const line = messageLine();
  const node = el('section', { class: 'diarias', 'aria-labelledby': heading.id },
    heading, info, grid, saved, pending, el('div', { class: 'acoes' }, save, undo, reprice, line));

  let calendar = null;
  let stored = new Map();
  const ticked = new Set();
  const buttons = [];

  function priceOf(day) {
    return stored.get(day) ?? calendar.employee.daily_cents;
  }

  function dayNote(day) {
    const e = calendar.employee;
    if (calendar.absences.some((a) => a.start_date <= day && (a.end_date === '' || a.end_date >= day))) return 'afastado';
    if (e.hired_on && day < e.hired_on) return 'antes do início';
    if (e.terminated_on && day > e.terminated_on) return 'desligado';
    return '';
  }

  function drawGrid() {
    buttons.length = 0;
    const table = monthCalendar(month, { caption: capitalised(monthName(month)) }, (td, day, d) => {
      const button = el('button', { type: 'button', class: 'dia', dataset: { dia: day }, tabIndex: -1 });
      button.addEventListener('click', () => toggle(day));
      button.addEventListener('keydown', (event) => move(event, d - 1));
      buttons.push(button);
      td.append(button);
    });
    grid.replaceChildren(...table.childNodes);
    buttons[0].tabIndex = 0;
  }

  // Arrows walk the days (a week up or down), Home and End go to the month's ends; the calendar
  // is one stop of the Tab key.
  function move(event, index) {
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    let target;
    if (event.key in steps) target = index + steps[event.key];
    else if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = buttons.length - 1;
    else return;
    event.preventDefault();
    target = Math.max(0, Math.min(buttons.length - 1, target));
    buttons[index].tabIndex = -1;
    buttons[target].tabIndex = 0;
    buttons[target].focus();
  }

  function toggle(day) {
    if (ticked.has(day)) ticked.delete(day);
    else ticked.add(day);
    const index = buttons.findIndex((b) => b.dataset.dia === day);
    for (const b of buttons) b.tabIndex = -1;
    buttons[index].tabIndex = 0;
    paint();
  }

  function changed() {
    if (ticked.size !== stored.size) return true;
    for (const day of ticked) if (!stored.has(day)) return true;
    return false;
  }

  function paint() {
    const closed = calendar.closed;
    for (const button of buttons) {
      const day = button.dataset.dia;
      const on = ticked.has(day);
      const note = dayNote(day);
      const d = Number(day.slice(8));
      const weekday = weekdayName(day);
      button.setAttribute('aria-pressed', String(on));
      button.disabled = closed;
      button.classList.toggle('marcado', on);
      button.classList.toggle('novo', on && !stored.has(day));
      button.classList.toggle('restrito', note !== '');
      button.title = note ? `Dia ${note}` : '';
      append(clear(button), [
        el('span', { class: 'dia-numero' }, String(d)),
        el('span', { class: 'dia-valor valor' }, on ? formatMoney(priceOf(day)) : ''),
        note ? el('span', { class: 'dia-nota' }, note) : null]);
      button.setAttribute('aria-label', `${formatDate(day)}, ${weekday}${on ? `, ${formatMoneyBRL(priceOf(day))}` : ''}${note ? `, ${note}` : ''}`);
    }
    const dirty = changed();
    let total = 0;
    for (const day of ticked) total += priceOf(day);
    pending.textContent = dirty ? `Alterações não salvas: ${ticked.size} dia(s), ${formatMoneyBRL(total)} ao salvar.` : '';
    save.disabled = closed || !dirty;
    undo.disabled = !dirty;
    const rate = calendar.employee.daily_cents;
    reprice.hidden = closed || ![...ticked].some((day) => priceOf(day) !== rate);
  }

  async function load() {
    calendar = await api.get('freelance', { employee_id: employeeId, month });
    const e = calendar.employee;
    stored = new Map(calendar.days.map((d) => [d.work_date, d.cents]));
    ticked.clear();
    for (const day of stored.keys()) ticked.add(day);
    heading.textContent = `${e.full_name} (registro ${e.reg})`;
    info.textContent = `Diária atual: ${formatMoneyBRL(e.daily_cents)}`
      + (e.hired_on ? ` · início ${formatDate(e.hired_on)}` : '')
      + (e.terminated_on ? ` · desligamento ${formatDate(e.terminated_on)}` : '')
      + (calendar.closed ? ' · Mês fechado: os dias ficam como foram salvos; reabra o mês para alterar.' : '');
    saved.textContent = `Total salvo em ${formatMonth(month)}: ${formatMoneyBRL(calendar.total_cents)} (${calendar.days.length} dia(s))`;
    if (!buttons.length) drawGrid();
    paint();
  }

  async function send(withCurrentRate) {
    const days = [...ticked].sort();
    const body = { month, employee_id: employeeId, days };
    if (withCurrentRate) body.reprice = true;
    const button = withCurrentRate ? reprice : save;
    const reply = await act(button, line, async () => {
      const result = await api.post('freelance/days', body);
      await load();
      await ctx.reload();
      return result;
    });
    paint();
    if (reply) say(line, `Dias salvos: ${reply.days} dia(s), ${formatMoneyBRL(reply.total_cents)}.`, 'ok');
  }

  save.addEventListener('click', () => send(false));
  reprice.addEventListener('click', async () => {
    const rate = formatMoneyBRL(calendar.employee.daily_cents);
    const sure = await confirmDialog('Reaplicar a diária atual?', [
      `Todos os dias marcados em ${formatMonth(month)} passam a valer ${rate}, inclusive os já salvos com outro valor.`,
    ], 'Salvar com a diária atual');
    if (sure) send(true);
  });
  undo.addEventListener('click', () => {
    ticked.clear();
    for (const day of stored.keys()) ticked.add(day);
    say(line, '');
    paint();
  });

  // Days ticked or unticked and not saved: the page asks before anything leaves them.
  declareUnsaved(() => {
    if (!calendar || !changed()) return [];
    const e = calendar.employee;
    const added = [...ticked].filter((day) => !stored.has(day)).length;
    const removed = [...stored.keys()].filter((day) => !ticked.has(day)).length;
    const what = [added ? `${added} dia(s) marcado(s)` : '', removed ? `${removed} dia(s) desmarcado(s)` : ''].filter(Boolean).join(' e ');
    return [{ text: `Freelancers · ${e.full_name} (${e.reg}) · diárias de ${formatMonth(month)}: ${what}, não salvos`, month }];
  }, ctx.leaving);

  // The first reading: a refusal (a person who is no freelancer) is told where the calendar would be.
  async function open() {
    await act(null, line, load);
  }

  return { node, load: open };
}
