// General-purpose routines every program of the suite links: the report
// stream, byte-order swaps, memory and string routines, number parsing with
// "K" and "M" suffixes, 64-bit multiply and divide, a percentage, a random
// number generator and a few system helpers. None takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vxl {

// ---- Report stream: where failure reports (vxl_ioctlfail) and vxl_printnl
// go. Set by the program; while none is set nothing is written.
void vxl_setreport(FILE *stream);
FILE *vxl_report();
// The program name that starts each failure report ("" until set).
void vxl_setprogname(const char *name);
const char *vxl_progname();

// Formats to stream and flushes it. Returns the number of characters, or 0
// without writing when stream or format is missing.
int vxl_fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes a newline to the report stream; returns 0.
int vxl_printnl();

// ---- Byte order.
uint16_t vxl_swap16(uint16_t value);
uint32_t vxl_swap32(uint32_t value);
// The 64-bit value low + high << 32 with its 8 bytes reversed.
uint64_t vxl_swap64(uint32_t low, uint32_t high);

// ---- Memory. Note vxl_memcpy's order: source first. Each returns 0.
int vxl_memcpy(const void *source, void *destination, size_t count);
int vxl_bzero(void *buffer, size_t count);
int vxl_memset(void *buffer, int value, size_t count);
// 0 when the count bytes are equal, 1 otherwise.
int vxl_memcmp(const void *a, const void *b, size_t count);
// As vxl_memcmp, but a '?' byte on either side matches any byte (the rule
// of inquiry-identifier patterns).
int vxl_wildcmp(const void *a, const void *b, size_t count);

// ---- Strings.
size_t vxl_strlen(const char *text);
char *vxl_strcpy(char *destination, const char *source);
// 0 when equal, else the difference of the first differing bytes taken as
// unsigned.
int vxl_strcmp(const char *a, const char *b);
// Copies at most n bytes, stopping after the terminating zero, and fills
// the rest of the n bytes with zeros; returns destination.
char *vxl_strncpy(char *destination, const char *source, size_t n);
// Copies until the terminating zero or stop (not kept), terminates the
// destination; returns the number of characters copied.
size_t vxl_strccpy(char *destination, const char *source, int stop);
// The first occurrence of character in text, or nullptr.
const char *vxl_strchr(const char *text, int character);
// Writes value as "%02X" into buffer (at least 9 bytes) and returns it.
char *vxl_hex2(char *buffer, uint32_t value);

// ---- Numbers (32 bits).
// As the C library's strtol for bases 0 and 2-36: blanks and tabs are
// skipped, then one sign; base 0 means 16 after "0x"/"0X", 8 after a
// leading "0", else 10; base 16 also takes the "0x" prefix. *end (when end
// is given) receives the position after the last digit, the start when
// there is none.
// Status: base 1, below 0 or above 36 gives 0 and sets vxl_errno to 0xF20D;
// overflow skips the remaining digits, gives INT32_MAX (INT32_MIN when
// negative) and sets vxl_errno to 0xF258.
int32_t vxl_strtol(const char *text, char **end, int base);
// Parses text with vxl_strtol (base 0); a last character "K"/"k" multiplies
// by 1024, "M"/"m" by 1048576. Returns 0 and stores the value when the
// number ends exactly at the suffix or at the end of the text; 1 (nothing
// stored) for anything else after the number or a product beyond 32 bits.
int vxl_atoik(const char *text, int32_t *result);
// result[0] (low) and result[1] (high) := a x b, by shift and add.
void vxl_mul64(uint32_t result[2], uint32_t a, uint32_t b);
// Divides dividend[0] (low) + dividend[1] << 32 by divisor, which must be
// above the high word; returns the quotient in the low and the remainder
// in the high 32 bits.
uint64_t vxl_div64(const uint32_t dividend[2], uint32_t divisor);
// a x 100 / b: 0 when b is 0; 0xFFFFFFFF when the quotient passes 32 bits.
uint32_t vxl_percent(uint32_t a, uint32_t b);
// seed := seed x 1103515245 + 12345 (mod 2^32), seed starting at 1; returns
// bits 8-30 of the new seed (0 to 8388607).
uint32_t vxl_rand();

// ---- System.
// The negated current errno (after calling vxl_errhook).
int vxl_oserror();
// Prints "can not open %s, errno=%d %s\n" on standard output and ends the
// program with exit status 1.
[[noreturn]] void vxl_fatal(const char *path);
// Sleeps seconds; returns 0.
int vxl_sleep(unsigned seconds);
// Platform hooks: return 0 on Linux. A non-zero vxl_netdown makes the
// socket set-up refuse to open a socket.
int vxl_netdown();
int vxl_errhook();
int vxl_byteorder_check();

} // namespace vxl
