// Number parsing, 64-bit helpers, the percentage and the random numbers.
#include <atomic>
#include <climits>

#include "protocol/status.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_support.h"

namespace vxl {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above the largest base, 36, so any character that is no digit, the terminator included, ends
  // the digit loop in vxl_strtol.
  return 99;
}

// A digit must follow the x, so "0x" alone is read as 0 with end left at the x. The tests run left
// to right, and p[2] is read only when p[1] is not the terminator.
bool hex_prefix(const char *p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16; }

} // namespace

int32_t vxl_strtol(const char *text, char **end, int base) {
  // Set first, so a bad base or a text without digits reports that nothing was consumed.
  if (end) *end = const_cast<char *>(text);
  if (base == 1 || base < 0 || base > 36) {
    vxl_errno = proto::status::kBadNumberBase;
    return 0;
  }
  const char *p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 0) {
    if (hex_prefix(p)) base = 16, p += 2;
    else base = *p == '0' ? 8 : 10;
  } else if (base == 16 && hex_prefix(p)) {
    p += 2;
  }

  // Accumulate the magnitude; the limit of a negative number is one larger.
  const uint32_t limit = negative ? uint32_t(INT32_MAX) + 1 : uint32_t(INT32_MAX);
  uint32_t magnitude = 0;
  bool overflow = false, any = false;
  for (int d; (d = digit_value(*p)) < base; ++p) {
    any = true;
    // Digits are still consumed after an overflow, so end lands behind the whole number.
    if (overflow) continue; // the rest of the digits is skipped
    // Tests before multiplying, so magnitude cannot wrap. In base 10 with the positive limit,
    // 214748364 may still take a 7, but for an 8 the bound drops to 214748363.
    if (magnitude > (limit - uint32_t(d)) / uint32_t(base)) overflow = true;
    else magnitude = magnitude * uint32_t(base) + uint32_t(d);
  }
  if (end && any) *end = const_cast<char *>(p);
  if (overflow) {
    vxl_errno = proto::status::kNumberOverflow;
    return negative ? INT32_MIN : INT32_MAX;
  }
  return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

int vxl_atoik(const char *text, int32_t *result) {
  char *end = nullptr;
  // Held in 64 bits so that the suffix can multiply before the range check: "4K" gives 4096, while
  // "2048M" is one above INT32_MAX and returns 1.
  int64_t value = vxl_strtol(text, &end, 0);
  if (*end == 'K' || *end == 'k') value *= 1024, ++end;
  else if (*end == 'M' || *end == 'm') value *= 1048576, ++end;
  if (*end != '\0' || value > INT32_MAX || value < INT32_MIN) return 1;
  *result = int32_t(value);
  return 0;
}

void vxl_mul64(uint32_t result[2], uint32_t a, uint32_t b) {
  uint32_t low = 0, high = 0;
  uint32_t add_low = a, add_high = 0; // a shifted left by the current bit of b
  for (; b; b >>= 1) {
    if (b & 1) {
      uint32_t sum = low + add_low;
      // An unsigned sum smaller than one of its terms has wrapped, which is the carry into the
      // high word.
      high += add_high + (sum < low);
      low = sum;
    }
    add_high = (add_high << 1) | (add_low >> 31);
    add_low <<= 1;
  }
  result[0] = low;
  result[1] = high;
}

// Shift-and-subtract division that needs dividend[1] below divisor, or the quotient would not fit.
// The remainder is returned in the upper half, the quotient in the lower.
uint64_t vxl_div64(const uint32_t dividend[2], uint32_t divisor) {
  uint32_t remainder = dividend[1], quotient = dividend[0];
  for (int round = 0; round < 32; ++round) {
    bool carry = remainder >> 31; // the remainder's 33rd bit after the shift
    remainder = (remainder << 1) | (quotient >> 31);
    quotient <<= 1;
    if (carry || remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return (uint64_t(remainder) << 32) | quotient;
}

uint32_t vxl_percent(uint32_t a, uint32_t b) {
  if (b == 0) return 0;
  uint32_t product[2];
  vxl_mul64(product, a, 100);
  if (product[1] >= b) return 0xFFFFFFFF; // the quotient would not fit in 32 bits
  return uint32_t(vxl_div64(product, b));
}

uint32_t vxl_rand() {
  static std::atomic<uint32_t> seed{1};
  uint32_t old = seed.load(std::memory_order_relaxed), next;
  // On a failed exchange old is reloaded and next recomputed, so threads calling together each
  // take their own step of the sequence.
  do next = old * 1103515245u + 12345u;
  while (!seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return (next >> 8) & 0x7FFFFF;
}

} // namespace vxl
