#pragma once
// A small PDF writer of the tests' own: pages of text lines in Helvetica, each line made of
// separate text objects on one baseline (as payroll software prints a row), optionally with an
// encryption dictionary. Enough for poppler to read; nothing more.
#include <string>
#include <vector>

namespace testsupport {

/// One printed line: pieces placed left to right on the same baseline, one text object each.
using PdfLine = std::vector<std::string>;
/// One page: its lines from the top down (82 fit on the page).
using PdfPage = std::vector<PdfLine>;

enum class PdfLock {
  None,
  UserPassword,   // the standard handler with a password the reader does not know: locked
  OwnerPassword,  // encrypted, but the empty user password opens it (no lock, still encrypted)
};

/// The bytes of a PDF with `pages` (UTF-8 text, written in WinAnsi, so Latin-1 letters only).
std::string tiny_pdf(const std::vector<PdfPage>& pages, PdfLock lock = PdfLock::None);

/// A page per entry, each holding one line of one piece.
std::vector<PdfPage> one_line_pages(const std::vector<std::string>& lines);

}  // namespace testsupport
