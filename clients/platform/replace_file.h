// Replacing a file's whole content so that a failure keeps the old file:
// the new content goes to a temporary file beside it, which is renamed
// over it once it is complete.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat {

// The mode a file gets when none stood at its path (owner writes, all read).
inline constexpr mode_t kNewFileMode = 0644;

// ReplaceFileContents: file holds body, with mode. Returns 0, or the errno
// of creating, writing or renaming the temporary file (which is removed;
// file is left as it was). The temporary is named file + ".~kivnew~" and
// six letters or digits: a mark of its own, which no copy a user keeps
// beside the file carries. written, when given, receives the status of the
// file as it was put in place.
int ReplaceFileContents(const std::string &file, std::string_view body, mode_t mode,
                        struct stat *written = nullptr);

// RemoveReplacementLeftovers: removes the temporaries of ReplaceFileContents
// for file that a process killed while it wrote left behind: the regular
// files of this user beside file named as its temporaries are (the mark
// included) and last changed before this process started. Only for a file
// no other process replaces at the time. Returns how many it removed.
int RemoveReplacementLeftovers(const std::string &file);

// FileBehindLinks: the path of the file that path names through its
// symbolic links (relative ones taken from the link's folder); path itself
// when it is no link. The file need not exist (a link naming nothing).
std::string FileBehindLinks(const std::string &path);

// ExistingFileMode: the permission bits of file, or fallback when it does
// not exist or cannot be examined.
mode_t ExistingFileMode(const std::string &file, mode_t fallback);

// IsCreateError: an errno of ReplaceFileContents that says the file could
// not be made at all (its folder, its name, a right), as against its bytes
// not all written.
bool IsCreateError(int error);

} // namespace plat
