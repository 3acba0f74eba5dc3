/* The iconv that poppler-cpp needs on Windows, where MinGW has none: it converts only between
   UTF-8 and UTF-16LE, which is all that poppler-cpp asks for on a little-endian machine. */
#ifndef KAVU_ICONV_H
#define KAVU_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

/* (iconv_t)-1 with errno EINVAL for any pair other than UTF-8 and UTF-16LE. */
iconv_t iconv_open(const char* to_code, const char* from_code);

/* As POSIX: E2BIG when the output is full, EILSEQ at an invalid sequence, EINVAL at an
   incomplete one at the end of the input; the pointers and counts stop before the failing
   character. Returns 0 (no conversion is ever irreversible between the two). */
size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);

int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
