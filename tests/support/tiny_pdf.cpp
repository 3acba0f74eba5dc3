/*
 * Builds small PDF files in memory as strings. Pages of lines are given positions by placed and
 * become drawings; content turns a drawing into operators, and tiny_pdf wraps those in numbered
 * objects, noting the offset of each for the cross-reference table at the end. expanding_pdf and
 * graphics_state_pdf skip the pieces and fill a drawing's raw operators instead. A piece's y runs
 * down from the top of the page while PDF counts up from the bottom, and content makes the change.
 */
#include "support/tiny_pdf.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "common/text.h"

namespace testsupport {

namespace {

// The padding string of the standard security handler.
constexpr std::array<unsigned char, 32> PAD = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                               0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                               0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Goes both into the key and into the trailer's /ID; a reader derives the key from the trailer, so
// the two must be the same bytes.
constexpr std::string_view FILE_ID = "0123456789abcdef";  // 16 bytes
// The low byte is 0xD4: the bits 4 (print) and 16 (copy) are set, 8 (change) and 32 (annotate) are
// clear.
constexpr std::int32_t PERMISSIONS = -44;                  // printing allowed, changes not

// The WinAnsi byte of a code point: Latin-1 as it is, the typographic apostrophe and minus
// where that encoding puts them, '?' for the rest.
char win_ansi(char32_t cp) {
  if (cp == 0x2019) return '\x92';
  if (cp == 0x2018) return '\x91';
  if (cp == 0x2212 || cp == 0x2013) return '\x96';
  return static_cast<char>(cp < 0x100 ? cp : '?');
}

std::string literal(std::string_view utf8) {
  std::string out = "(";
  for (char32_t cp : unicode::decode(utf8)) {
    char c = win_ansi(cp);
    // A bare parenthesis could end the string early or leave it open: a(b becomes (a\(b).
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

std::string hex(std::string_view bytes) {
  std::string out = "<";
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out + ">";
}

// The key shuffles the table s, then one byte drawn from s is XORed with each data byte, so the
// same call also decrypts. The key must not be empty, as its size is a divisor.
std::string rc4(std::string_view key, std::string_view data) {
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::string out;
  for (std::size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out.push_back(static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]));
  }
  return out;
}

// MD5 (RFC 1321), written here as rc4 above is: the PDF's key derivation needs it, and the
// tests build on systems where no library offers it (Windows has no OpenSSL).
std::string md5(std::string_view data) {
  // floor(abs(sin(i + 1)) * 2^32), as the RFC tabulates it.
  static constexpr std::array<std::uint32_t, 64> K = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  // Four shifts for each of the four rounds of 16 steps. Step 21 takes entry (21 / 16) * 4 + 21 %
  // 4 = 5, a shift of 9.
  static constexpr std::array<int, 16> SHIFT = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

  std::string message(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // The padding leaves exactly eight bytes of the last block for the length. A message of 3 bytes
  // fills one block; one of 56 has no room left after the 0x80, so its zeros run to 120 and it
  // takes two blocks.
  message.push_back(static_cast<char>(0x80));
  while (message.size() % 64 != 56) message.push_back('\0');
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));

  std::array<std::uint32_t, 4> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<std::uint32_t, 16> m{};
    for (std::size_t i = 0; i < 64; ++i) {
      // Words are little-endian: the bytes 01 02 03 04 make 0x04030201. The OR relies on m
      // starting at zero for each block.
      m[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(message[block + i])) << (8 * (i % 4));
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (std::size_t i = 0; i < 64; ++i) {
      std::uint32_t f = 0;
      std::size_t g = 0;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const std::uint32_t sum = a + f + K[i] + m[g];
      const int shift = SHIFT[(i / 16) * 4 + i % 4];
      a = d;
      d = c;
      c = b;
      // b still holds its old value here, already copied to c. The sum had to be taken before the
      // moves above, since they overwrite a.
      b += (sum << shift) | (sum >> (32 - shift));
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  std::string digest;
  for (std::uint32_t word : h) {
    for (int i = 0; i < 4; ++i) digest.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  }
  return digest;
}

// Revision 2 of the standard handler: /U is the padding encrypted with the key that the empty
// user password gives, so a reader opens the file without asking; a wrong /U locks it.
std::string encrypt_dictionary(PdfLock lock) {
  std::string pad(reinterpret_cast<const char*>(PAD.data()), PAD.size());
  // A filler for /O, which opening with the user password doesn't check; it is hashed into the
  // key, so the dictionary must carry these same bytes.
  std::string owner(32, 'o');
  std::string user(32, 'u');
  if (lock == PdfLock::OwnerPassword) {
    std::string p(4, '\0');
    // /P is hashed as four bytes, lowest first: -44 gives D4 FF FF FF.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((static_cast<std::uint32_t>(PERMISSIONS) >> (8 * i)) & 0xFF);
    // An empty password padded to 32 bytes is the padding itself. The order of the parts is fixed
    // by the format, and 5 bytes are the 40 bits that /Length states.
    std::string key = md5(pad + owner + p + std::string(FILE_ID)).substr(0, 5);
    user = rc4(key, pad);
  }
  return fmt::format("<< /Filter /Standard /V 1 /R 2 /Length 40 /O {} /U {} /P {} >>", hex(owner), hex(user),
                     PERMISSIONS);
}

// A4 in points. The /MediaBox in tiny_pdf repeats both numbers as text, so they must change
// together.
constexpr double PAGE_HEIGHT = 842;

constexpr double PAGE_WIDTH = 595;

// The pieces drawn in the page's own frame, or, for a page shown turned whose pieces are placed
// as it is shown, in a frame turned back so that they read upright there (as producers of
// landscape pages on turned portrait paper draw them).
std::string content(const PdfDrawing& page) {
  std::string out;
  double height = PAGE_HEIGHT;
  if (page.upright && (page.rotate == 90 || page.rotate == 270)) {
    // With 90, a point (x, y) goes to (595 - y, x): the shown top left corner (0, 595) lands on
    // (0, 0), the corner that the clockwise turn brings to the top left.
    out += page.rotate == 90 ? fmt::format("q 0 1 -1 0 {} 0 cm\n", PAGE_WIDTH)
                             : fmt::format("q 0 -1 1 0 0 {} cm\n", PAGE_HEIGHT);
    // Shown turned, the page is 595 high, so y is counted down from there.
    height = PAGE_WIDTH;
  }
  for (const PdfText& piece : page.pieces)
    out += fmt::format("BT /F1 {} Tf 1 0 0 1 {} {} Tm {} Tj ET\n", piece.size, piece.x, height - piece.y,
                       literal(piece.text));
  // A changed height means a q was written above. Closing it here lets the raw operators run in
  // the page's own frame.
  if (height != PAGE_HEIGHT) out += "Q\n";
  return out + page.operators;
}

std::string deflate(const std::string& data) {
  // The bound covers data that doesn't shrink; compress2 then sets size to the bytes really
  // written, and the rest is cut off.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("compress2");
  out.resize(size);
  return out;
}

}  // namespace

// The first baseline lies 22 below the top edge and the next ones 10 apart. Each piece moves x on
// by 6 a character and a gap of 12, so after "ABC" at 40 the next starts at 70. Nothing wraps or
// starts a new page: 82 lines fit before y passes the bottom.
std::vector<PdfText> placed(const PdfPage& page) {
  std::vector<PdfText> pieces;
  double y = PAGE_HEIGHT - 820;
  for (const PdfLine& line : page) {
    double x = 40;
    for (const std::string& piece : line) {
      pieces.push_back({piece, x, y, 8});
      x += 6.0 * static_cast<double>(unicode::length(piece)) + 12;
    }
    y += 10;
  }
  return pieces;
}

std::string tiny_pdf(const std::vector<PdfPage>& pages, PdfLock lock) {
  std::vector<PdfDrawing> drawings;
  for (const PdfPage& page : pages) drawings.push_back({placed(page), 0, "", false, false});
  return tiny_pdf(drawings, lock);
}

// The order of the objects is their numbering: 1 the catalog, 2 the page tree, 3 the font, which
// other objects name by number. Each page then adds its content and itself, so the first page is 5
// with its content in 4, the second 7 with 6. An encryption dictionary comes last and shifts none
// of them.
std::string tiny_pdf(const std::vector<PdfDrawing>& pages, PdfLock lock) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // the page tree, once the kids are known
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (const PdfDrawing& page : pages) {
    const std::string stream = page.compress ? deflate(content(page)) : content(page);
    // /Length counts the stream as stored, after compression. The newline added behind compressed
    // data is outside that count; plain content must end in a newline of its own to keep endstream
    // on a separate line.
    objects.push_back(fmt::format("<< /Length {}{} >>\nstream\n{}{}endstream", stream.size(),
                                  page.compress ? " /Filter /FlateDecode" : "", stream, page.compress ? "\n" : ""));
    std::size_t contents = objects.size();
    std::string rotate = page.rotate ? fmt::format(" /Rotate {}", page.rotate) : "";
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]{} /Resources << /Font << /F1 3 0 R "
                                  ">> >> /Contents {} 0 R >>",
                                  rotate, contents));
    kids += fmt::format("{} 0 R ", objects.size());
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  std::string trailer_extra;
  if (lock != PdfLock::None) {
    objects.push_back(encrypt_dictionary(lock));
    trailer_extra = fmt::format(" /Encrypt {} 0 R /ID [{} {}]", objects.size(), hex(FILE_ID), hex(FILE_ID));
  }

  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Noted before the object is appended, so it points at the object's number; the first is 9,
    // the length of the header.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  std::size_t xref = out.size();
  // Object 0 heads the list of free entries, hence the one more in both counts. Each entry must be
  // exactly 20 bytes, which the space before the newline makes up.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R{} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                     trailer_extra, xref);
  return out;
}

std::string expanding_pdf(std::size_t bytes) {
  // A page of short words, 15 to a line and 80 lines, drawn over and over: it compresses to
  // almost nothing, and each word is one more for the text extraction to keep.
  std::string line;
  for (int i = 0; i < 15; ++i) line += "(KAVU) Tj 30 0 Td ";
  // Back by the 15 steps of 30 and down one line; the block's end goes up again by 80 * 9 = 720,
  // so each block draws over the last.
  line += "-450 -9 Td\n";
  std::string block;
  for (int i = 0; i < 80; ++i) block += line;
  block += "0 720 Td\n";
  PdfDrawing page;
  page.compress = true;
  page.operators = "BT /F1 8 Tf 40 800 Td\n";
  // Whole blocks of 80 * 281 + 9 = 22489 bytes are added until `bytes` is reached, so the
  // operators may run past it by nearly one block.
  page.operators.reserve(bytes + block.size());
  while (page.operators.size() < bytes) page.operators += block;
  page.operators += "ET\n";
  return tiny_pdf(std::vector<PdfDrawing>{page});
}

std::string graphics_state_pdf(std::size_t count) {
  PdfDrawing page;
  page.compress = true;
  page.operators.reserve(2 * count);
  // Each q saves the graphics state and no Q restores it, so the nesting gets `count` deep.
  for (std::size_t i = 0; i < count; ++i) page.operators += "q\n";
  return tiny_pdf(std::vector<PdfDrawing>{page});
}

// Widths are in thousandths of the font size: "1.234,56" at 8 is (6 * 556 + 2 * 278) * 8 / 1000 =
// 31.136. Characters without a width of their own count as 600, and bytes are counted, so an
// accented letter in UTF-8 counts twice.
double helvetica_width(const std::string& text, double size) {
  double units = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') units += 556;
    else if (c == ',' || c == '.' || c == ' ') units += 278;
    else if (c == '-' || c == '(' || c == ')') units += 333;
    else if (c == 'R') units += 722;
    else if (c == '$') units += 556;
    else units += 600;
  }
  return units * size / 1000;
}

// Returns the top of the row that would follow, so that a next call can go on from there.
double draw_table(std::vector<PdfText>& pieces, const std::vector<PdfPerson>& people, double top,
                  const PdfTable& table) {
  for (const PdfPerson& p : people) {
    top += table.padding;
    // The largest count, so `lines - n` below can't wrap under zero; the 1 is for reg, drawn even
    // when name and amount are empty.
    const std::size_t lines = std::max({std::size_t{1}, p.name.size(), p.amount.size()});
    // The first baseline of a cell of `n` lines in a row of `lines`.
    auto first = [&](std::size_t n) {
      const double spare = static_cast<double>(lines - n) * table.pitch;
      // With 3 lines at a pitch of 10, a cell of one line starts 0 (top), 10 (middle) or 20
      // (otherwise) below the row's first baseline.
      return top + (table.align == PdfAlign::Top ? 0 : table.align == PdfAlign::Middle ? spare / 2 : spare);
    };
    for (std::size_t k = 0; k < p.name.size(); ++k)
      pieces.push_back({p.name[k], table.left + table.name_dx, first(p.name.size()) + table.pitch * static_cast<double>(k),
                        table.size});
    pieces.push_back({p.reg, table.left, first(1), table.size});
    // Amounts are aligned right: each line starts its own width before left + amount_dx.
    for (std::size_t k = 0; k < p.amount.size(); ++k)
      pieces.push_back({p.amount[k], table.left + table.amount_dx - helvetica_width(p.amount[k], table.size),
                        first(p.amount.size()) + table.pitch * static_cast<double>(k), table.size});
    top += table.pitch * static_cast<double>(lines) + table.padding;
  }
  return top;
}

std::vector<PdfPage> one_line_pages(const std::vector<std::string>& lines) {
  std::vector<PdfPage> pages;
  // Each string becomes a page of one line holding one piece.
  for (const std::string& line : lines) pages.push_back({{line}});
  return pages;
}

}  // namespace testsupport
