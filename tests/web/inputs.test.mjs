// The page's readings and writings of money, dates and months, and amounts in words: pure
// functions, checked without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseMoney, formatMoney, moneyForServer, dateForServer, formatDate, monthForServer, formatMonth,
  shiftMonth, moneyInWords, readDate, readMonth, daysInMonth, weekdayName, searchKey, byName, addDays, daysBetween,
  moneyRefusal, MONEY_REFUSAL,
} from '../../web/assets/inputs.js';

test('typed amounts read as Brazilians write them; anything else is left for the server to refuse', () => {
  const cases = [
    ['1.234,56', 123456], ['1234,5', 123450], ['1234,', 123400], ['-12', -1200], ['0,01', 1],
    ['R$ 1.000,00', 100000], [' 12 ', 1200], ['1.234', 123400], ['10.5', 1050], ['10.25', 1025],
    ['999.999.999,99', 99999999999], ['1\u00a0234,00', 123400],
    ['', null], ['abc', null], ['1,234', null], ['12,3,4', null], ['1.23.4', null], ['--1', null],
    ['1e5', null], ['99999999999999999999', null],
  ];
  for (const [text, cents] of cases) assert.equal(parseMoney(text), cents, text);
  assert.equal(moneyForServer('12,50'), 1250);
  assert.equal(moneyForServer(' 12 reais '), '12 reais');
});

test('an amount beyond 999.999.999,99 is refused in the server\'s words before it is sent', () => {
  assert.equal(MONEY_REFUSAL, 'Valor inválido: informe reais com até duas casas decimais, sem letras.');
  for (const text of ['1.000.000.000,00', '1000000000', '1.000.000.000,01', '-1.000.000.000',
    '999.999.999.999,99']) {
    assert.equal(moneyRefusal(text), MONEY_REFUSAL, text);
  }
  // The largest amount stored passes; text that is no amount (three decimals, letters, more digits
  // than a number holds) goes to the server, which refuses it in the same sentence.
  for (const text of ['999.999.999,99', '-999.999.999,99', '0,01', '', 'abc', '999.999.999,991', '99999999999999999999']) {
    assert.equal(moneyRefusal(text), '', text);
  }
});

test('amounts are written with thousands and two decimals, the sign in front', () => {
  const cases = [[0, '0,00'], [5, '0,05'], [123456, '1.234,56'], [-123456, '-1.234,56'],
    [99999999999, '999.999.999,99'], [100000000, '1.000.000,00']];
  for (const [cents, text] of cases) assert.equal(formatMoney(cents), text);
  for (const cents of [0, 7, 1999, 123456, 99999999999]) assert.equal(parseMoney(formatMoney(cents)), cents);
});

test('dates and months go to the wire in ISO form and come back as people read them', () => {
  assert.equal(dateForServer('05/03/2024'), '2024-03-05');
  assert.equal(dateForServer('5/3/2024'), '2024-03-05');
  assert.equal(dateForServer('05032024'), '05032024', 'eight digits are the server\'s own form');
  assert.equal(dateForServer('2024-03-05'), '2024-03-05');
  assert.equal(formatDate('2024-03-05'), '05/03/2024');
  assert.equal(formatDate(''), '');
  assert.equal(monthForServer('06/2024'), '2024-06');
  assert.equal(monthForServer('6/2024'), '2024-06');
  assert.equal(monthForServer('062024'), '2024-06');
  assert.equal(monthForServer('2024-06'), '2024-06');
  assert.equal(monthForServer('13/2024'), '2024-13', 'the server refuses it in its own words');
  assert.equal(formatMonth('2024-06'), '06/2024');
  assert.equal(shiftMonth('2024-12', 1), '2025-01');
  assert.equal(shiftMonth('2024-01', -1), '2023-12');
  assert.equal(shiftMonth('2023-05', 24), '2025-05');
});

test('what the page works out before sending reads dates and months as they are sent', () => {
  // The payment month of a vacation, the confirmation of an archiving: from the typed date.
  const dates = [['05/03/2024', '2024-03-05'], ['05032024', '2024-03-05'], ['2024-03-05', '2024-03-05'],
    [' 5/3/2024 ', '2024-03-05'], ['', ''], ['5/3/24', ''], ['ontem', '']];
  for (const [text, iso] of dates) assert.equal(readDate(text), iso, text);
  const months = [['03/2024', '2024-03'], ['032024', '2024-03'], ['2024-12', '2024-12'], ['13/2024', ''], ['00/2024', ''], ['', '']];
  for (const [text, month] of months) assert.equal(readMonth(text), month, text);
  assert.deepEqual(['2024-02', '2023-02', '2024-12'].map(daysInMonth), [29, 28, 31]);
  // A vacation's last day from its count of days, and back: across a year's end and a 29 February.
  const spans = [['2026-12-25', 14, '2027-01-08'], ['2024-02-20', 10, '2024-03-01'], ['2025-02-20', 10, '2025-03-02'],
    ['2025-06-01', 0, '2025-06-01']];
  for (const [from, days, to] of spans) {
    assert.equal(addDays(from, days), to, `${from} + ${days}`);
    assert.equal(daysBetween(from, to), days, `${from} to ${to}`);
  }
  assert.equal(daysBetween('2025-06-10', '2025-06-01'), -9);
  assert.equal(weekdayName('2025-03-03'), 'segunda-feira');
});

test('searched text ignores accents, case, punctuation and repeated blanks', () => {
  const cases = [
    ['  José   Antônio da CONCEIÇÃO ', 'jose antonio da conceicao'],
    // The payroll PDF and the store's sheet write DAVILA: the apostrophe leaves no gap.
    ["Maria D'Ávila", 'maria davila'],
    ['João ’Neto’', 'joao neto'],
    ['Ana-Maria Sá.', 'anamaria sa'],
    ['ﬁlipe ＡＮＡ', 'filipe ana'],
    ['V-000012', 'v000012'],
    ["'", ''],
    [undefined, ''],
  ];
  for (const [text, key] of cases) assert.equal(searchKey(text), key, String(text));
});

test('people are listed in Brazilian order: an accented initial with its letter', () => {
  const names = ['Zeca', 'Íris Lima', 'Álvaro Dias', 'bruno', 'Ana Souza', 'Pessoa 10', 'Pessoa 9', 'Igor', 'Élcio'];
  assert.deepEqual(byName(names.map((full_name) => ({ full_name }))).map((p) => p.full_name),
    ['Álvaro Dias', 'Ana Souza', 'bruno', 'Élcio', 'Igor', 'Íris Lima', 'Pessoa 9', 'Pessoa 10', 'Zeca']);
});

test('amounts in words follow the receipt wording', () => {
  const cases = [
    [0, 'zero reais'],
    [1, 'um centavo'],
    [100, 'um real'],
    [101, 'um real e um centavo'],
    [1000, 'dez reais'],
    [10000, 'cem reais'],
    [10100, 'cento e um reais'],
    [123456, 'mil duzentos e trinta e quatro reais e cinquenta e seis centavos'],
    [100000, 'mil reais'],
    [110000, 'mil e cem reais'],
    [200500, 'dois mil e cinco reais'],
    [1417000, 'catorze mil cento e setenta reais'],
    [100000000, 'um milhão de reais'],
    [120000000, 'um milhão e duzentos mil reais'],
    [250000000, 'dois milhões e quinhentos mil reais'],
    [-5050, 'menos cinquenta reais e cinquenta centavos'],
    [99999999999, 'novecentos e noventa e nove milhões novecentos e noventa e nove mil novecentos e noventa e nove reais e noventa e nove centavos'],
    // A person's net sums many cells: beyond a billion, to the largest integer the page reads whole.
    [100000000000, 'um bilhão de reais'],
    [399999999996, 'três bilhões novecentos e noventa e nove milhões novecentos e noventa e nove mil novecentos e noventa e nove reais e noventa e seis centavos'],
    [200000000000000, 'dois trilhões de reais'],
    [9007199254740991, 'noventa trilhões setenta e um bilhões novecentos e noventa e dois milhões quinhentos e quarenta e sete mil quatrocentos e nove reais e noventa e um centavos'],
    [-9007199254740991, 'menos noventa trilhões setenta e um bilhões novecentos e noventa e dois milhões quinhentos e quarenta e sete mil quatrocentos e nove reais e noventa e um centavos'],
  ];
  for (const [cents, words] of cases) assert.equal(moneyInWords(cents), words, String(cents));
});
