/*
 * Formats text in two vsnprintf passes and pads report columns with blanks.
 */
#include "clients/common/engine/text_printf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace common {

std::string Printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    // One extra byte takes the terminating null, which the last resize drops.
    text.resize(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(size_t(length));
  }
  va_end(again);
  return text;
}

std::string Column(std::string_view text, size_t width) {
  std::string column(text);
  column.resize(std::max(width, text.size() + 1), ' ');
  return column;
}

} // namespace common
