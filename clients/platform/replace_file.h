// Replacing a file's whole content so that a failure keeps the old file:
// the new content goes to a temporary file beside it, which is renamed
// over it once it is complete.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat {

// The mode a file gets when none stood at its path (owner writes, all read).
inline constexpr mode_t kNewFileMode = 0644;

// ReplaceFileContents: file holds body, with mode. Returns 0, or the errno
// of creating, writing or renaming the temporary file (which is removed;
// file is left as it was).
int ReplaceFileContents(const std::string &file, std::string_view body, mode_t mode);

// ExistingFileMode: the permission bits of file, or fallback when it does
// not exist or cannot be examined.
mode_t ExistingFileMode(const std::string &file, mode_t fallback);

// IsCreateError: an errno of ReplaceFileContents that says the file could
// not be made at all (its folder, its name, a right), as against its bytes
// not all written.
bool IsCreateError(int error);

} // namespace plat
