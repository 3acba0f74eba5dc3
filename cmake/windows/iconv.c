/* See iconv.h. */
#include "iconv.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

/* The direction is the whole descriptor: iconv_open casts it into the iconv_t and iconv casts it
   back, so nothing is allocated or freed. The values start at 1, so a null descriptor matches
   neither and gets EBADF. */
enum direction { UTF8_TO_UTF16LE = 1, UTF16LE_TO_UTF8 = 2 };

/* The whole name must match, in either case, so a name with a suffix such as "//IGNORE" is
   refused. */
static int is_utf8(const char* name) { return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0; }
static int is_utf16le(const char* name) { return strcasecmp(name, "UTF-16LE") == 0; }

iconv_t iconv_open(const char* to_code, const char* from_code) {
  if (is_utf16le(to_code) && is_utf8(from_code)) return (iconv_t)(size_t)UTF8_TO_UTF16LE;
  if (is_utf8(to_code) && is_utf16le(from_code)) return (iconv_t)(size_t)UTF16LE_TO_UTF8;
  errno = EINVAL;
  return (iconv_t)-1;
}

int iconv_close(iconv_t cd) {
  (void)cd;
  return 0;
}

/* Reads one code point from UTF-8; returns the bytes taken, 0 when incomplete, -1 when invalid. */
static int read_utf8(const unsigned char* s, size_t n, unsigned long* cp) {
  /* Indexed by sequence length, the smallest code point that needs that many bytes. It catches
     overlong forms: E0 80 80 decodes to 0, below 0x800. */
  static const unsigned long minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  int length;
  unsigned long value;
  if (s[0] < 0x80) {
    *cp = s[0];
    return 1;
  }
  /* C0 and C1 could only begin overlong forms and F5 upwards would pass 0x10FFFF, so none of them
     is accepted as a lead byte. */
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
    value = s[0] & 0x1Fu;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    value = s[0] & 0x0Fu;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    value = s[0] & 0x07u;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    /* Bytes are checked in order, so E2 82 at the end of the input is incomplete (0), while E2 41
       is already invalid (-1). */
    if ((size_t)i >= n) return 0;
    if ((s[i] & 0xC0u) != 0x80u) return -1;
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  *cp = value;
  return length;
}

/* Reads one code point from UTF-16LE; returns the bytes taken, 0 when incomplete, -1 when invalid. */
static int read_utf16le(const unsigned char* s, size_t n, unsigned long* cp) {
  if (n < 2) return 0;
  unsigned long unit = s[0] | ((unsigned long)s[1] << 8);
  if (unit < 0xD800 || unit > 0xDFFF) {
    *cp = unit;
    return 2;
  }
  /* A low surrogate cannot come first. */
  if (unit > 0xDBFF) return -1;
  if (n < 4) return 0;
  unsigned long low = s[2] | ((unsigned long)s[3] << 8);
  /* Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. */
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  *cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return 4;
}

/* Needs room for four bytes in out and a code point the readers have accepted, since nothing is
   checked here. */
static size_t write_utf16le(unsigned long cp, unsigned char* out) {
  if (cp < 0x10000) {
    out[0] = (unsigned char)(cp & 0xFF);
    out[1] = (unsigned char)(cp >> 8);
    return 2;
  }
  unsigned long high = 0xD800 + ((cp - 0x10000) >> 10);
  unsigned long low = 0xDC00 + ((cp - 0x10000) & 0x3FF);
  out[0] = (unsigned char)(high & 0xFF);
  out[1] = (unsigned char)(high >> 8);
  out[2] = (unsigned char)(low & 0xFF);
  out[3] = (unsigned char)(low >> 8);
  return 4;
}

/* U+20AC, for example, becomes E2 82 AC. */
static size_t write_utf8(unsigned long cp, unsigned char* out) {
  if (cp < 0x80) {
    out[0] = (unsigned char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (unsigned char)(0xC0 | (cp >> 6));
    out[1] = (unsigned char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (unsigned char)(0xE0 | (cp >> 12));
    out[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (unsigned char)(0xF0 | (cp >> 18));
  out[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (unsigned char)(0x80 | (cp & 0x3F));
  return 4;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
  size_t direction = (size_t)cd;
  if (direction != UTF8_TO_UTF16LE && direction != UTF16LE_TO_UTF8) {
    errno = EBADF;
    return (size_t)-1;
  }
  /* No input: a reset of the state, of which these two encodings have none. */
  if (in == NULL || *in == NULL) return 0;
  while (*in_left > 0) {
    const unsigned char* source = (const unsigned char*)*in;
    unsigned long cp = 0;
    /* The loop condition guarantees at least one byte, which read_utf8 relies on when it looks at
       s[0] unchecked. */
    int taken = direction == UTF8_TO_UTF16LE ? read_utf8(source, *in_left, &cp) : read_utf16le(source, *in_left, &cp);
    if (taken <= 0) {
      errno = taken == 0 ? EINVAL : EILSEQ;
      return (size_t)-1;
    }
    /* The character is encoded aside first, so when it does not fit, the output and all four
       counters stay as they were and the caller can resume with a larger buffer. */
    unsigned char encoded[4];
    size_t length = direction == UTF8_TO_UTF16LE ? write_utf16le(cp, encoded) : write_utf8(cp, encoded);
    if (length > *out_left) {
      errno = E2BIG;
      return (size_t)-1;
    }
    memcpy(*out, encoded, length);
    *out += length;
    *out_left -= length;
    *in += taken;
    *in_left -= (size_t)taken;
  }
  return 0;
}
