// The forced profile write that every writer of a client's settings file
// uses: a write refused because the file is read-only clears the read-only
// mark and is tried once more. The mark is the file's own (plat::
// GetFileReadOnly): a symbolic link has none, and the mark of the file it
// names is never changed through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clients/platform/profile.h"

namespace common {

// WriteProfileStringForced (section, key or none: delete the section,
// value or none: delete the key, file). Returns 0, or the errno of what
// failed: the first write when it failed other than with access denied
// (EACCES, EPERM), else reading or clearing the mark, else the second write.
// The mark stays cleared.
int WriteProfileStringForced(std::string_view section, std::optional<std::string_view> key,
                             std::optional<std::string_view> value, const std::string &file);

// AppendKeyWrites: one write of each key and value of section, in turn.
void AppendKeyWrites(std::string_view section, const plat::ProfileEntries &keys, plat::ProfileWrites &writes);

// The same retry around a batch of writes stored in one replacement.
int WriteProfileBatchForced(const plat::ProfileWrites &writes, const std::string &file);

// SettingsFailureText: format (its "%d" the error, its "%s" the error's
// text, as "Can't initialize Profile for error #%d (%s)"), then the file
// and what stands at its path or went wrong there ("a FIFO, not a regular
// file", "read-only", ...), so the user knows which file and why.
std::string SettingsFailureText(const char *format, int error, const std::string &file);

} // namespace common
