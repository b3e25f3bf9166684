// What the client event tests share: local times in UTC, a recorder program
// that writes each argument it gets on a line of its own, the lines of a
// file, and the words the shell makes of a command line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "clients/platform/process.h"
#include "tests/clients/support/client_test_support.h"

namespace clienttest {

// Local times in these tests are UTC.
inline void UseUtc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// A shell script that appends its arguments after the first, one a line,
// to the file its first argument names, then a line "--". The record goes
// in one write, so records of programs running side by side never mix.
inline std::string WriteRecorder(const kivtest::TempDir &dir) {
  const std::string path = dir.file("recorder.sh");
  kivtest::write_file(path, "#!/bin/sh\nout=$1; shift\ntext=\nfor a in \"$@\"; do text=\"$text$a\n\"; done\n"
                            "printf '%s--\\n' \"$text\" >> \"$out\"\n");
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

// The words a program gets when the shell runs line (the recorder in dir
// runs it); none when the shell did not end well.
inline std::optional<std::vector<std::string>> ShellWords(const std::string &line, const kivtest::TempDir &dir) {
  const std::string recorder = WriteRecorder(dir), out = dir.file("words");
  std::remove(out.c_str());
  const pid_t pid = plat::StartShellCommand(recorder + " " + out + " " + line);
  int code = -1;
  if (pid < 0 || !plat::WaitForProcess(pid, &code) || code != 0) return std::nullopt;
  auto words = Lines(out);
  if (!words.empty()) words.pop_back(); // "--"
  return words;
}

} // namespace clienttest
