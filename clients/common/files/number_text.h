// Numbers in settings values, read as the C "%d" conversion reads them:
// leading blanks, an optional sign, at least one digit; what follows the
// digits is left. A number that does not fit an int counts as no number.
#pragma once

#include <string_view>

namespace common {

// One number at the start of text. False when there is none.
bool ParseDecimal(std::string_view text, int *value);

// Up to count numbers separated by the single character separator (as
// "%d;%d;%d" does). Returns how many were read in a row.
int ScanDecimals(std::string_view text, char separator, int count, int *values);

} // namespace common
