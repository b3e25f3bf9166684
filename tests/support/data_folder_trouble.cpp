/*
 * Makes new files fail, either through a low file size limit for the whole process or by swapping
 * the folder for a plain file. Begin keeps the old limit and signal handler, or the moved path,
 * for End to restore.
 */
#include "tests/support/data_folder_trouble.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kivtest::interference {

namespace {
// Larger than nothing, smaller than any configuration file.
constexpr rlim_t kFullAt = 256;
} // namespace

bool DataFolderTrouble::Begin(Kind kind, const std::string &folder) {
  if (Active() || folder.empty()) return false;
  if (kind == Kind::kFull) {
    if (getrlimit(RLIMIT_FSIZE, &kept_limit_) != 0) return false;
    struct rlimit small = kept_limit_;
    // Only the soft limit drops, so End may raise it again without privileges.
    small.rlim_cur = kFullAt;
    // Must come before the limit: by default SIGXFSZ ends the process; ignored, the write fails
    // instead.
    kept_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    full_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!full_) std::signal(SIGXFSZ, kept_signal_);
    return full_;
  }
  const std::string aside = folder + ".aside";
  if (::rename(folder.c_str(), aside.c_str()) != 0) return false;
  const int fd = ::open(folder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::rename(aside.c_str(), folder.c_str());
    return false;
  }
  ::close(fd);
  folder_ = folder;
  moved_ = aside;
  return true;
}

void DataFolderTrouble::End() {
  if (full_) {
    setrlimit(RLIMIT_FSIZE, &kept_limit_);
    std::signal(SIGXFSZ, kept_signal_);
    full_ = false;
  }
  if (!moved_.empty()) {
    ::unlink(folder_.c_str());
    ::rename(moved_.c_str(), folder_.c_str());
    moved_.clear();
  }
}

} // namespace kivtest::interference
