// Private-profile (INI) files with the Win32 semantics the clients rely on.
//
// Sections and keys match without regard to case; a missing key gives the
// caller's default; a key given as none deletes the whole section, a value
// given as none deletes the key; a section can be replaced in one write.
// Reads accept CR LF line ends and trim blanks around keys and values (and
// one pair of matching quotes around a value). Writes use LF and go through
// a temporary file renamed over the old one, so a failed write leaves the
// file as it was; the file keeps its mode. Every line the writes do not
// change is written back as it was read, whatever it holds. The file is
// never kept open.
//
// Only a regular file is read, without waiting on it: a missing file reads
// as empty; a folder, FIFO or device reads as nothing and is never written.
// A file longer than kProfileReadLimit is read up to its last line within
// the limit and is not written (EFBIG), so that nothing past what was read
// is lost.
//
// "Read-only" is the owner write bit of the file's own mode (a symbolic
// link has none). It is checked explicitly, so that a process running as
// root sees it too. A symbolic link stays in place: a write replaces the
// file it names (through further links), with a temporary file beside
// that file, and keeps that file's mode; a read-only file behind a link
// refuses the write (EACCES), and its mark is never changed through the
// link.
//
// Write results are 0 or an errno value:
//   EACCES  the file is read-only;
//   EINVAL  a section, key or value holds CR or LF, a key holds '=' or
//           starts with '[', a section name holds ']' (nothing is written);
//           or the path holds something other than a regular file;
//   EISDIR  the path is a folder;
//   EFBIG   the file is longer than kProfileReadLimit;
//   others  from reading the file, or creating, writing or renaming the
//           temporary file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// The most of a profile file that is read (see above).
inline constexpr size_t kProfileReadLimit = size_t(32) << 20;

using ProfileEntries = std::vector<std::pair<std::string, std::string>>;

// The value of key in section, or none when the file, section or key is
// missing.
std::optional<std::string> GetProfileValue(const std::string &file, std::string_view section,
                                           std::string_view key);

// GetPrivateProfileString: the value, else the default.
std::string GetProfileString(const std::string &file, std::string_view section,
                             std::string_view key, std::string_view default_value);

// GetPrivateProfileInt: the leading decimal number of the value (optional
// sign); 0 when the value is not a number or does not fit an int; the
// default when the key is missing.
int GetProfileInt(const std::string &file, std::string_view section, std::string_view key,
                  int default_value);

// Every key of section in file order (whole: no length limit).
std::vector<std::string> GetProfileKeys(const std::string &file, std::string_view section);

// WritePrivateProfileString. key none: delete the section; value none:
// delete the key. Deleting what is not there succeeds and writes nothing.
int WriteProfileString(const std::string &file, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value);

// WritePrivateProfileSection: the section's keys become exactly entries, in
// one write (the section is made when missing).
int WriteProfileSection(const std::string &file, std::string_view section,
                        const ProfileEntries &entries);

// One write of a batch: a WriteProfileString of section, key and value
// (key none: delete the section; value none: delete the key), or, with
// entries, a WriteProfileSection of section.
struct ProfileWrite {
  std::string section;
  std::optional<std::string> key;
  std::optional<std::string> value;
  std::optional<ProfileEntries> entries;
};
using ProfileWrites = std::vector<ProfileWrite>;

// WriteProfileBatch: every write in turn on the file read once, stored in
// one replacement (none when nothing changed), so that a long file is not
// rewritten once per key. Results as above; an invalid write ends the
// batch there with EINVAL, the writes before it stored (as the same writes
// one after another would leave the file).
int WriteProfileBatch(const std::string &file, const ProfileWrites &writes);

// Reads the owner write bit of the file at the path itself (a symbolic
// link is never read-only): 0 and *read_only, or the errno of lstat.
int GetFileReadOnly(const std::string &file, bool *read_only);
// Sets or clears the owner write bit of the file at the path itself.
// Returns 0 or the errno of changing it: EOPNOTSUPP for a symbolic link,
// which is left as it is, as is the file it names.
int SetFileReadOnly(const std::string &file, bool read_only);

// ProfileInMemory: while one lives, the profile file at its path is read
// once, when it is made, and every read of that path is served from the
// copy; a write changes the copy and stores it in one replacement without
// reading the file again. The copy is read again only when the file at
// the path is no longer the one read or stored (another writer replaced
// or changed it). Meant for a file this process alone writes while it
// runs (the client's settings file): temporaries of a replacement that an
// earlier run left beside it (the run was killed while it wrote) are
// removed first (RemoveReplacementLeftovers). An empty path keeps nothing.
// Several for one path share one copy.
class ProfileInMemory {
public:
  explicit ProfileInMemory(std::string file);
  ~ProfileInMemory();
  ProfileInMemory(const ProfileInMemory &) = delete;
  ProfileInMemory &operator=(const ProfileInMemory &) = delete;

private:
  std::string file_;
};

} // namespace plat
