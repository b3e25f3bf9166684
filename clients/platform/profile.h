// Private-profile (INI) files with the Win32 semantics the clients rely on.
//
// Sections and keys match without regard to case; a missing key gives the
// caller's default; a key given as none deletes the whole section, a value
// given as none deletes the key; a section can be replaced in one write.
// Reads accept CR LF line ends and trim blanks around keys and values (and
// one pair of matching quotes around a value). Writes use LF and go through
// a temporary file renamed over the old one, so a failed write leaves the
// file as it was; the file keeps its mode. The file is never kept open.
//
// "Read-only" is the owner write bit of the file's mode. It is checked
// explicitly, so that a process running as root sees it too.
//
// Write results are 0 or an errno value:
//   EACCES  the file is read-only;
//   EINVAL  a section, key or value holds CR or LF, a key holds '=' or
//           starts with '[', a section name holds ']' (nothing is written);
//   others  from creating, writing or renaming the temporary file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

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

// Reads the owner write bit: 0 and *read_only, or the errno of stat.
int GetFileReadOnly(const std::string &file, bool *read_only);
// Sets or clears the owner write bit. Returns 0 or the errno of chmod.
int SetFileReadOnly(const std::string &file, bool read_only);

} // namespace plat
