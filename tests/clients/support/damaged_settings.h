// A settings file as a user may find one after years of other versions,
// editors and crashes: the keys a client reads among megabytes of lines it
// does not understand (keys of other versions, text without '=', control
// and NUL bytes, a line of a megabyte, a header with words after it, a
// section header without its ']').
#pragma once

#include <string>
#include <vector>

namespace clienttest {

struct DamagedSettings {
  // The file's text after the fixture's first "[APPLICATION]" lines.
  std::string text;
  // Runs of that text a save must leave exactly as they are.
  std::vector<std::string> kept;
};

// known: lines of "[APPLICATION]" the client reads; the damage follows them.
inline DamagedSettings MakeDamagedSettings(const std::string &known) {
  DamagedSettings out;
  std::string application = "; a note of another version\ntext without an equals sign\n";
  for (int i = 0; i < 100000; ++i)
    application += "FUTURE_KEY_" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  application += std::string("CONTROL=\x01\x02") + '\0' + "\x7f\xff\xfe end\n";
  application += "LONG=" + std::string(1 << 20, 'x') + "\n";
  application += "lone\rCR=inside a line\n";
  std::string rest = "[FUTURE_SECTION] words after the header\n";
  for (int i = 0; i < 150000; ++i) rest += "K" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  rest += "[UNCLOSED section\nkey=in the unclosed section\n";
  rest += std::string("\x80\x81") + '\0' + "=\n";
  out.text = known + application + rest;
  out.kept = {application, rest};
  return out;
}

} // namespace clienttest
