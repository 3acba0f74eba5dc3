#pragma once
// The accountant's net-pay summary (PDF): read into salary rows (folha_pdf.cpp for the document,
// folha_texto.cpp for its text) and matched to the registered employees by registration and
// name key (folha_conciliacao.cpp). The reader is a pure function of the bytes; the matchers
// only read the employees table.
#include <cstddef>
#include <string_view>

#include "common/json.h"

namespace folha {

/// The most pages a summary may have, and the most rows.
inline constexpr int MAX_PAGINAS = 35;
inline constexpr std::size_t MAX_LINHAS = 2500;
/// Text shorter than this once trimmed (code points) means a scan without selectable text.
inline constexpr std::size_t MIN_TEXTO = 40;

/// Reads the PDF held in memory (never a file, never another process): a PdfInfo (`rows`,
/// `detected_month`, `sum_cents`, `pdf_total_cents`, `pages`, `format`, `linhas_ignoradas`), or
/// a ValidationError: no signature, encrypted in any way, more than 35 pages (both told before
/// any text is extracted), unreadable, no text, no row, too many rows, an amount too large.
Json parse_pdf(std::string_view pdfbytes);

/// The steps after extraction: `texto` is the pages' text joined with one line feed, `paginas`
/// the page count. Invalid UTF-8 is read as U+FFFD.
Json ler_texto(std::string_view texto, int paginas);

/// The rows again, each with `index`, (`sugestao_por_nome` when found by name only),
/// `employee_id`, `employee_name` and `status` ("duplicate", "unmatched", "review" or
/// "matched"), matched against every employee as stored now.
Json annotate_pdf_rows(const Json& rows);

/// The active CLT employees not dismissed before `month` whom no row names by registration or
/// by name key: `employee_id`, `reg`, `name`, `sector`, by name without regard to ASCII case.
Json sem_salario_no_pdf(const Json& rows, std::string_view month);

}  // namespace folha
