/*
 * Collects lines in one string in memory; an empty text adds a bare CR LF, which is a blank line.
 */
#include "clients/san/files/config_file_text.h"

namespace san {

void ConfigText::Line(std::string_view text) {
  text_.append(text);
  text_.append("\r\n");
}

} // namespace san
