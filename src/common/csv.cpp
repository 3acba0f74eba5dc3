/*
 * Reads and writes delimited text with quoted cells. The reader walks the text once with a single
 * index: a record is a series of cells, and each cell stops at a separator, a line end or the end
 * of the text. Malformed quoting raises no error, and whatever was read is kept. Writing quotes
 * only the cells that need it, and sniff guesses the separator from one line.
 */
#include "common/csv.h"

#include <algorithm>

namespace csv {

namespace {

class Reader {
 public:
  Reader(std::string_view text, char separator) : s_(text), sep_(separator) {}

  bool done() const { return i_ >= s_.size(); }

  Record next() {
    Record record;
    // A blank line gives a record with no cells, not one with a single empty cell.
    if (line_end()) return record;
    for (;;) {
      record.push_back(cell());
      if (i_ < s_.size() && s_[i_] == sep_) {
        // After a separator another cell is always read, so "a;" gives two cells, the second
        // empty.
        ++i_;
        continue;
      }
      line_end();
      return record;
    }
  }

 private:
  // Consumes LF, CR LF, or a CR that ends the text.
  bool line_end() {
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '\n') {
      ++i_;
      return true;
    }
    if (s_[i_] == '\r' && (i_ + 1 == s_.size() || s_[i_ + 1] == '\n')) {
      i_ += i_ + 1 == s_.size() ? 1 : 2;
      return true;
    }
    return false;
  }

  // Reads s_[i_] unchecked: the caller must first make sure that i_ is inside the text.
  bool at_line_end() const {
    return s_[i_] == '\n' || (s_[i_] == '\r' && (i_ + 1 == s_.size() || s_[i_ + 1] == '\n'));
  }

  std::string cell() {
    std::string out;
    if (i_ < s_.size() && s_[i_] == '"') {
      ++i_;
      for (;;) {
        std::size_t quote = s_.find('"', i_);
        // A quote that is never closed takes in the rest of the text, line breaks included.
        if (quote == std::string_view::npos) {
          out.append(s_.substr(i_));
          i_ = s_.size();
          return out;
        }
        out.append(s_.substr(i_, quote - i_));
        i_ = quote + 1;
        // Two quotes in a row stand for one and the cell goes on: "a""b" reads as a"b.
        if (i_ < s_.size() && s_[i_] == '"') {
          out.push_back('"');
          ++i_;
          continue;
        }
        break;
      }
    }
    // Reads an unquoted cell, and also anything between a closing quote and the separator: "a"b
    // gives ab. A CR not followed by LF stays in the cell unless it ends the text.
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != sep_ && !at_line_end()) ++i_;
    out.append(s_.substr(start, i_ - start));
    return out;
  }

  std::string_view s_;
  char sep_;
  std::size_t i_ = 0;
};

}  // namespace

// Parsing stops as soon as `limit` records are read, so a caller that wants a few rows does not
// pay for the whole text.
std::vector<Record> read(std::string_view text, char separator, std::size_t limit) {
  std::vector<Record> records;
  Reader reader(text, separator);
  while (!reader.done() && records.size() < limit) records.push_back(reader.next());
  return records;
}

void write_record(std::string& out, const std::vector<std::string>& cells, char separator, std::string_view line_end) {
  // The closing '\0' is needed because find_first_of takes the array as a C string.
  const char specials[] = {separator, '"', '\r', '\n', '\0'};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(separator);
    const std::string& cell = cells[i];
    if (cell.find_first_of(specials) == std::string::npos) {
      out += cell;
      continue;
    }
    out.push_back('"');
    for (char c : cell) {
      // Quotes inside a quoted cell are doubled, which cell() undoes on reading.
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.append(line_end);
}

char sniff(std::string_view first_line) {
  const char candidates[] = {';', ',', '\t'};
  char best = ';';
  std::ptrdiff_t most = -1;
  for (char c : candidates) {
    std::ptrdiff_t n = std::count(first_line.begin(), first_line.end(), c);
    // Only a strictly higher count wins, so ties go to the earlier candidate: "a;b,c" gives ';',
    // as does a line with none of the three.
    if (n > most) most = n, best = c;
  }
  return best;
}

}  // namespace csv
