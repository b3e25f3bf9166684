// The forced profile write that every writer of a client's settings file
// uses: a write refused because the file is read-only clears the read-only
// mark and is tried once more.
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

// WriteProfileKeysForced: each key and value in turn; the first failure
// ends the writing with its code (later keys keep their old values).
int WriteProfileKeysForced(std::string_view section, const plat::ProfileEntries &keys, const std::string &file);

// The same retry around the replacement of a whole section.
int WriteProfileSectionForced(std::string_view section, const plat::ProfileEntries &entries,
                              const std::string &file);

} // namespace common
