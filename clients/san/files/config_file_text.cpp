#include "clients/san/files/config_file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace san {

void ConfigText::Line(std::string_view text) {
  text_.append(text);
  text_.append("\r\n");
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool ReplacingFile::Open(const std::string &path) {
  path_ = path;
  std::vector<char> name(path.begin(), path.end());
  const std::string suffix = ".XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) return false;
  temporary_ = name.data();
  // A new file gets the mode an ordinary create would give it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool ReplacingFile::Commit(const std::string &text) {
  if (fd_ < 0) return false;
  size_t written = 0;
  bool ok = true;
  while (ok && written < text.size()) {
    const ssize_t n = write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += size_t(n);
  }
  ok = fsync(fd_) == 0 && ok;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && rename(temporary_.c_str(), path_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  return false;
}

} // namespace san
