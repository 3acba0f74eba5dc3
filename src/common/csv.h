#pragma once
// The spreadsheet dialect that sheets saved as CSV use, read and written by hand because no
// packaged reader behaves exactly so:
// - records end at LF or CR LF outside a quoted cell, and at the end of the text; a final line
//   end adds no record; an empty line is a record without cells; a CR before anything else is
//   an ordinary character;
// - cells are split at the separator; a separator at the end of a line gives a last, empty cell;
//   nothing is trimmed;
// - a cell that begins with a double quote is quoted: separators and line breaks inside it are
//   ordinary, two double quotes stand for one, it ends at the first lone double quote, and the
//   text after that quote up to the next separator or line end is kept as it is; a quote left
//   open at the end of the text ends there;
// - a double quote inside a cell that did not begin with one is ordinary.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

using Record = std::vector<std::string>;

/// The records of `text`; stops after `limit` records (the caller tells "more than it wants"
/// by asking for one more), so a long file costs no more memory than the caller allows.
std::vector<Record> read(std::string_view text, char separator,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());

/// Appends one record: the cells joined by `separator`, a cell enclosed in double quotes (its
/// inner quotes doubled) only when it holds the separator, a double quote, CR or LF; then
/// `line_end`.
void write_record(std::string& out, const std::vector<std::string>& cells, char separator,
                  std::string_view line_end = "\r\n");

/// The separator a sheet uses, judged from its first line: whichever of ';', ',' and tab
/// occurs most often there, quoted or not; on equal counts the earlier of the three, so ';'
/// when none occurs.
char sniff(std::string_view first_line);

}  // namespace csv
