// What the client event tests share: local times in UTC, a recorder program
// that writes each argument it gets on a line of its own, and the lines of
// a file.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/clients/support/client_test_support.h"

namespace clienttest {

// Local times in these tests are UTC.
inline void UseUtc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// A shell script that appends its arguments after the first, one a line,
// to the file its first argument names, then a line "--".
inline std::string WriteRecorder(const kivtest::TempDir &dir) {
  const std::string path = dir.file("recorder.sh");
  kivtest::write_file(path, "#!/bin/sh\nout=$1; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$out\"\n"
                            "echo -- >> \"$out\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// The lines of a file.
inline std::vector<std::string> Lines(const std::string &path) {
  std::vector<std::string> lines;
  std::string text = kivtest::read_file(path), line;
  for (char c : text) {
    if (c == '\n') lines.push_back(line), line.clear();
    else line += c;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

} // namespace clienttest
