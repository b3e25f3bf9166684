/*
 * Runs profile writes with one retry after clearing a read-only mark, and words the error of a
 * failed write for the user. Both write functions hand their platform call to Forced as a lambda.
 * SettingsFailureText looks at the path when it is called, not when the write failed, so it
 * describes what stands there by then.
 */
#include "clients/common/files/profile_forced.h"

#include <cerrno>
#include <sys/stat.h>

#include "clients/platform/replace_file.h"
#include "clients/platform/system_error.h"

namespace common {
namespace {

template <typename Write> int Forced(const std::string &file, Write write) {
  int rc = write();
  if (rc == 0 || !plat::IsAccessDenied(rc)) return rc;
  bool read_only = false;
  if (int e = plat::GetFileReadOnly(file, &read_only)) return e;
  // Only a file's own mark is cleared: a symbolic link has none, and the
  // file it names is never changed through it.
  if (read_only)
    if (int e = plat::SetFileReadOnly(file, false)) return e;
  // Runs even when no mark was found, and its result is final. write can thus be called twice and
  // must be repeatable.
  return write();
}

// What stands at file, where it is not what a settings file is.
std::string KindOfPath(const std::string &file) {
  struct stat st{};
  // stat follows links, so a link to a folder counts as a folder. A missing file or a dangling
  // link gives no kind, which leaves the cause to the error number.
  if (::stat(file.c_str(), &st) != 0) return {};
  if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
  return {};
}

// Whether the folder file goes in exists.
bool FolderExists(const std::string &file) {
  const std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return true;
  struct stat st{};
  // For "/a.ini" the part before the slash is empty, so the root is named outright.
  return ::stat(slash == 0 ? "/" : file.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string SettingsFailureText(const char *format, int error, const std::string &file) {
  std::string cause = KindOfPath(file);
  if (cause.empty()) {
    const std::string behind = plat::FileBehindLinks(file);
    // The special cases come before the system's own text. Access denied through a link names the
    // target, whose mark Forced does not clear. ENOENT blames the folder only when the target's
    // folder is really absent.
    if (error == EFBIG)
      cause = "longer than a settings file may be; it is not written, so nothing in it is lost";
    else if (plat::IsAccessDenied(error) && behind != file)
      cause = "a link to " + behind + ", which cannot be written";
    else if (error == ENOENT && !FolderExists(behind))
      cause = "its folder does not exist";
    else
      cause = plat::FormatSystemError(error);
  }
  return plat::SystemErrorMessage(format, error) + "\n" + file + ": " + cause + ".";
}

int WriteProfileStringForced(std::string_view section, std::optional<std::string_view> key,
                             std::optional<std::string_view> value, const std::string &file) {
  return Forced(file, [&] { return plat::WriteProfileString(file, section, key, value); });
}

void AppendKeyWrites(std::string_view section, const plat::ProfileEntries &keys, plat::ProfileWrites &writes) {
  for (const auto &[key, value] : keys) writes.push_back({std::string(section), key, value, std::nullopt});
}

int WriteProfileBatchForced(const plat::ProfileWrites &writes, const std::string &file) {
  return Forced(file, [&] { return plat::WriteProfileBatch(file, writes); });
}

} // namespace common
