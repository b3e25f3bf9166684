// The text of rukcl's configuration files (the ".ucf" file and its report)
// and the way they reach the disk: every line ends with CR LF, and a file
// is replaced only by a whole, cleanly closed write.
#pragma once

#include <string>
#include <string_view>

namespace san {

class ConfigText {
public:
  // Appends text and the line end.
  void Line(std::string_view text = {});
  const std::string &Text() const { return text_; }

private:
  std::string text_;
};

// A file written beside its path and renamed over it once the whole text
// was written and closed without error; the path keeps its old content
// otherwise.
class ReplacingFile {
public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;
  // Removes a temporary file that was not committed.
  ~ReplacingFile();

  // Creates the temporary file beside path. False when it cannot be made.
  bool Open(const std::string &path);
  // Writes text, closes and renames. False when any step failed (the
  // temporary file is removed).
  bool Commit(const std::string &text);

private:
  std::string path_, temporary_;
  int fd_ = -1;
};

} // namespace san
