// Byte-order swaps, memory and string routines.
#include <cstring>

#include "vxllib/vxl_support.h"

namespace vxl {

uint16_t vxl_swap16(uint16_t value) { return uint16_t((value >> 8) | (value << 8)); }

uint32_t vxl_swap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// The halves trade places as well as their bytes: low 0x11223344 and high 0x55667788 give
// 0x4433221188776655.
uint64_t vxl_swap64(uint32_t low, uint32_t high) {
  return (uint64_t(vxl_swap32(low)) << 32) | vxl_swap32(high);
}

// The source comes first, the reverse of memcpy's order. memmove lets the two ranges overlap, and
// with count 0 neither pointer is used.
int vxl_memcpy(const void *source, void *destination, size_t count) {
  if (count) memmove(destination, source, count);
  return 0;
}

int vxl_bzero(void *buffer, size_t count) {
  if (count) memset(buffer, 0, count);
  return 0;
}

int vxl_memset(void *buffer, int value, size_t count) {
  if (count) memset(buffer, value, count);
  return 0;
}

// Reports only equal (0) or different (1), not which buffer sorts first.
int vxl_memcmp(const void *a, const void *b, size_t count) {
  return count && memcmp(a, b, count) != 0 ? 1 : 0;
}

// A '?' in either buffer matches whatever byte the other has there. Zero bytes do not end the
// comparison; only count does.
int vxl_wildcmp(const void *a, const void *b, size_t count) {
  auto *x = static_cast<const unsigned char *>(a);
  auto *y = static_cast<const unsigned char *>(b);
  for (size_t i = 0; i < count; ++i)
    if (x[i] != y[i] && x[i] != '?' && y[i] != '?') return 1;
  return 0;
}

size_t vxl_strlen(const char *text) { return strlen(text); }

char *vxl_strcpy(char *destination, const char *source) { return strcpy(destination, source); }

int vxl_strcmp(const char *a, const char *b) {
  if (a == b) return 0;
  auto *x = reinterpret_cast<const unsigned char *>(a);
  auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && *x == *y) ++x, ++y;
  return int(*x) - int(*y);
}

// Writes exactly n bytes: a short source is padded with zeros, while one of n or more characters
// leaves no terminator.
char *vxl_strncpy(char *destination, const char *source, size_t n) {
  size_t i = 0;
  for (; i < n && source[i]; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = '\0';
  return destination;
}

// Copies up to stop or the end of source: "ab:cd" with ':' gives "ab" and returns 2. The
// destination needs one byte more than the returned length.
size_t vxl_strccpy(char *destination, const char *source, int stop) {
  size_t i = 0;
  for (; source[i] && source[i] != char(stop); ++i) destination[i] = source[i];
  destination[i] = '\0';
  return i;
}

const char *vxl_strchr(const char *text, int character) { return strchr(text, character); }

char *vxl_hex2(char *buffer, uint32_t value) {
  snprintf(buffer, 9, "%02X", unsigned(value));
  return buffer;
}

} // namespace vxl
