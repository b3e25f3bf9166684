// The library's error-text table, for tests and callers that list it.
#pragma once

#include <cstdint>
#include <span>

struct KelStatusText {
  uint32_t code;
  const char *text;
};

// errorData: 146 rows in search order.
std::span<const KelStatusText> kelErrorTexts();
