/*
 * Reads decimal ints by hand, without the C library's scanners. Both public functions go through
 * ReadOne, which stores a number and moves the position only when it succeeds.
 */
#include "clients/common/files/number_text.h"

#include <climits>

namespace common {
namespace {

// Reads one number at text[*pos], moving *pos past it.
bool ReadOne(std::string_view text, size_t *pos, int *value) {
  size_t i = *pos;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t first_digit = i;
  long long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n = n * 10 + (text[i++] - '0');
    // Tested after each digit, so n stays far too small to overflow. INT_MAX + 1 passes because
    // "-2147483648" needs it; the range check below refuses it without the minus.
    if (n > (long long)INT_MAX + 1) return false; // does not fit
  }
  if (i == first_digit) return false;
  if (negative) n = -n;
  if (n < INT_MIN || n > INT_MAX) return false;
  *value = int(n);
  *pos = i;
  return true;
}

} // namespace

bool ParseDecimal(std::string_view text, int *value) {
  size_t pos = 0;
  return ReadOne(text, &pos, value);
}

int ScanDecimals(std::string_view text, char separator, int count, int *values) {
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // "1; 2" reads two numbers, "1 ;2" only one.
      if (pos >= text.size() || text[pos] != separator) return i;
      ++pos;
    }
    if (!ReadOne(text, &pos, &values[i])) return i;
  }
  return count;
}

} // namespace common
