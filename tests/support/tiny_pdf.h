#pragma once
// A small PDF writer of the tests' own: pages of text lines in Helvetica, each line made of
// separate text objects on one baseline (as payroll software prints a row), optionally with an
// encryption dictionary; or pages whose pieces of text stand where the test puts them and are
// drawn in the order it gives, as report engines draw. Enough for poppler to read; nothing more.
#include <cstddef>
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

/// A piece of text at a place of its own: `x` from the page's left edge and `y` (its baseline)
/// from the top edge, in points, on a page of 595 by 842 points; `size` is the font size.
struct PdfText {
  std::string text;
  double x = 40;
  double y = 22;
  double size = 8;
};

/// A page drawn piece by piece, in the order of `pieces`.
struct PdfDrawing {
  std::vector<PdfText> pieces;
  int rotate = 0;         // the page's /Rotate: shown turned this many degrees clockwise
  std::string operators;  // content drawn after the pieces, as written
  bool compress = false;  // the content stream Flate-compressed
  // With a rotate of 90 or 270: the pieces are placed on the page as it is shown (842 points
  // wide, 595 high) and drawn turned so that they read upright there.
  bool upright = false;
};

/// The bytes of a PDF with `pages` (UTF-8 text, written in WinAnsi: Latin-1 letters, the
/// typographic apostrophe ’ and the minus sign −, which prints as a dash).
std::string tiny_pdf(const std::vector<PdfPage>& pages, PdfLock lock = PdfLock::None);
std::string tiny_pdf(const std::vector<PdfDrawing>& pages, PdfLock lock = PdfLock::None);

/// A hostile file: one page whose one Flate-compressed content stream (a few hundred KB) expands
/// to about `bytes` bytes of text drawing, each operator a short word placed anew.
std::string expanding_pdf(std::size_t bytes);
/// A hostile file: one page of `count` graphics-state saves ("q") and no text.
std::string graphics_state_pdf(std::size_t count);

/// The pieces of `page` where tiny_pdf puts its lines: from 22 points below the top, 10 points
/// apart, each line's pieces from the left margin with a gap after each.
std::vector<PdfText> placed(const PdfPage& page);

/// One person of a drawn table: registration, the name's printed lines and the amount's printed
/// lines (a cell wraps when it has more than one).
struct PdfPerson {
  std::string reg;
  std::vector<std::string> name;
  std::vector<std::string> amount;
};

/// Where a cell's lines stand in a row taller than they are.
enum class PdfAlign { Top, Middle, Bottom };

/// A table as report engines and spreadsheets draw one: registration at `left`, the name
/// `name_dx` right of it, the amount right-aligned `amount_dx` right of it; `pitch` between
/// lines inside a cell, `padding` above and below each row's lines (0: no cell padding, rows only
/// as far apart as a cell's own lines).
struct PdfTable {
  double left = 40;
  double name_dx = 34;
  double amount_dx = 210;
  double pitch = 10;
  double padding = 3;
  PdfAlign align = PdfAlign::Top;
  double size = 8;
};

/// The width of `text` in Helvetica at `size` points (digits, separators, signs and "R$" exact;
/// other characters approximate), to set an amount right-aligned.
double helvetica_width(const std::string& text, double size = 8);

/// Draws `people` as `table` lays them out, from `top` down; returns the y below the last row.
double draw_table(std::vector<PdfText>& pieces, const std::vector<PdfPerson>& people, double top,
                  const PdfTable& table = {});

/// A page per entry, each holding one line of one piece.
std::vector<PdfPage> one_line_pages(const std::vector<std::string>& lines);

}  // namespace testsupport
