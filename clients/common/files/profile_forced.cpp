#include "clients/common/files/profile_forced.h"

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
  return write();
}

} // namespace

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
