// Files that the imports read, made by the tests: a payroll summary PDF with text (one text object
// per printed line, Helvetica in WinAnsi, as the reader's own tests write one), a purchases sheet
// in Windows-1252 with ";" and the cells of the employee template.

// ---- A text PDF ---------------------------------------------------------------------------------

const LINES_PER_PAGE = 80;

function pdfString(text) {
  return `(${text.replace(/[()\\]/g, (c) => `\\${c}`)})`;
}

// The bytes of a PDF whose pages hold `pages` (each a list of lines, top to bottom), written in
// Latin-1 so accented letters come out as the WinAnsi font prints them.
export function textPdf(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'];
  const kids = [];
  for (const lines of pages) {
    const stream = lines.map((text, i) => `BT /F1 8 Tf 1 0 0 1 40 ${820 - 10 * i} Tm ${pdfString(text)} Tj ET\n`).join('');
    objects.push(`<< /Length ${Buffer.byteLength(stream, 'latin1')} >>\nstream\n${stream}endstream`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages.length} >>`;
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = Buffer.byteLength(out, 'latin1');
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

export function brazilianAmount(cents) {
  const whole = Math.floor(cents / 100).toString().replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole},${String(cents % 100).padStart(2, '0')}`;
}

// The net-pay summary of `month` (YYYY-MM): a heading with the period, one line per row
// ([registration, name, cents]) and the company total, printed as `total` when given (so a test
// can make it differ from the sum).
export function payrollPdf(month, rows, { total } = {}) {
  const [year, m] = month.split('-');
  const last = new Date(Number(year), Number(m), 0).getDate();
  const sum = rows.reduce((s, r) => s + r[2], 0);
  const lines = [
    'EMPRESA EXEMPLO LTDA',
    'Resumo de Líquidos',
    `Período: 01/${m}/${year} a ${last}/${m}/${year}`,
    ...rows.map(([reg, name, cents]) => `${reg} ${name} ${brazilianAmount(cents)}`),
    `Total por Empresa => ${brazilianAmount(total ?? sum)}`,
  ];
  const pages = [];
  for (let i = 0; i < lines.length; i += LINES_PER_PAGE) pages.push(lines.slice(i, i + LINES_PER_PAGE));
  return textPdf(pages);
}

// ---- Sheets -------------------------------------------------------------------------------------

// Windows-1252 above Latin-1's control block; below 0x80 and from 0xA0 it is Latin-1.
const CP1252 = new Map(Object.entries({
  '€': 0x80, '‚': 0x82, 'ƒ': 0x83, '„': 0x84, '…': 0x85, '†': 0x86, '‡': 0x87, 'ˆ': 0x88, '‰': 0x89, 'Š': 0x8a,
  '‹': 0x8b, 'Œ': 0x8c, 'Ž': 0x8e, '‘': 0x91, '’': 0x92, '“': 0x93, '”': 0x94, '•': 0x95, '–': 0x96, '—': 0x97,
  '˜': 0x98, '™': 0x99, 'š': 0x9a, '›': 0x9b, 'œ': 0x9c, 'ž': 0x9e, 'Ÿ': 0x9f,
}));

export function windows1252(text) {
  return Buffer.from([...text].map((c) => {
    const code = c.codePointAt(0);
    if (CP1252.has(c)) return CP1252.get(c);
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) return code;
    throw new Error(`not in Windows-1252: ${c}`);
  }));
}

// The store's purchases sheet: for each person ({ name, purchases: [[dd/mm/aaaa, history, cents]],
// subtotal }) a line per purchase and a SUBTOTAL line (the sum, unless `subtotal` says otherwise),
// with ";" and CRLF, in Windows-1252.
export function purchasesSheet(people) {
  const lines = ['Funcionário;Emissão;Baixa;Origem;Histórico;Valor'];
  for (const person of people) {
    let sum = 0;
    for (const [date, history, cents] of person.purchases) {
      sum += cents;
      lines.push(`${person.name};${date};;PDV - 1;${history};R$ ${brazilianAmount(cents)}`);
    }
    lines.push(`SUBTOTAL;SUBTOTAL;SUBTOTAL;SUBTOTAL;SUBTOTAL;R$ ${brazilianAmount(person.subtotal ?? sum)}`);
  }
  return windows1252(`${lines.join('\r\n')}\r\n`);
}

// An employee sheet with the template's columns: each row a list of the eight cells.
export function employeeSheet(header, rows) {
  const text = [header, ...rows.map((cells) => cells.join(';'))].join('\r\n');
  return Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(`${text}\r\n`, 'utf8')]);
}
