#pragma once
// The payroll PDFs kept with their imports in the PDF folder.

namespace server {

/// Puts in place the stored PDF of an import that committed but whose file was still under its
/// temporary name when the program stopped (the import row names it). Called at start, before
/// stale temporaries are removed; a temporary that another instance still writes stays.
void finish_pdf_imports();

}  // namespace server
