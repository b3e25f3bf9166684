// A private temporary folder that is removed with everything in it when the
// object goes away.
#pragma once

#include <string>

namespace kivtest {

class TempDir {
public:
  // Creates "<$TMPDIR or /tmp>/<prefix>XXXXXX". Throws std::runtime_error
  // when it cannot.
  explicit TempDir(const std::string &prefix = "kivtest-");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string &name) const;

private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string &path);
// Writes text to path, replacing it. False on failure.
bool write_file(const std::string &path, const std::string &text);

} // namespace kivtest
