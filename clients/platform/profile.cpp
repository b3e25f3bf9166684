#include "clients/platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/platform/bounded_read.h"
#include "clients/platform/replace_file.h"

namespace plat {
namespace {

// One lock for every profile file of the process: a write is a whole
// read-modify-rename, and two threads must not interleave theirs.
std::mutex &ProfileLock() {
  static std::mutex lock;
  return lock;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct Section {
  std::string name;
  std::string header;             // the header line as read ("[name]" for a new one)
  std::vector<std::string> lines; // raw lines after the header
};

// The file as read: lines before the first header, then the sections.
struct ProfileText {
  std::vector<std::string> preamble;
  std::vector<Section> sections;
  bool whole = true; // false: the file was longer than kProfileReadLimit
};

// A "key=value" line, or none for blank lines, comments and other text.
std::optional<std::pair<std::string_view, std::string_view>> SplitEntry(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t[0] == ';') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// What tells one state of the file at a path from another: a replacement
// is another inode, a write in place another size, modification or change
// time (the change time also moves when the modification time is set back).
struct FileStamp {
  int error = 0; // of stat; ENOENT: nothing at the path
  dev_t device = 0;
  ino_t inode = 0;
  mode_t type = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp &) const = default;
};

FileStamp StampOf(const struct stat &st) {
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.type = st.st_mode & S_IFMT;
  stamp.size = st.st_size;
  stamp.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

// The stamp of what the path names now (through a link).
FileStamp StampAt(const std::string &file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    FileStamp missing;
    missing.error = errno;
    return missing;
  }
  return StampOf(st);
}

void ParseLines(std::string_view body, ProfileText *out) {
  Section *current = nullptr;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
      out->sections.push_back(Section{std::string(Trim(name)), std::string(line), {}});
      current = &out->sections.back();
    } else if (current) {
      current->lines.emplace_back(line);
    } else {
      out->preamble.emplace_back(line);
    }
  }
}

// Reads the regular file at file (without waiting on it: a FIFO or device
// is refused before it is opened, and open does not block) into out, and
// its stamp. A missing file reads as empty; other failures give errno.
int Load(const std::string &file, ProfileText *out, FileStamp *stamp) {
  *stamp = StampAt(file);
  if (stamp->error == ENOENT) return 0;
  if (stamp->error != 0) return stamp->error;
  if (stamp->type == S_IFDIR) return EISDIR;
  if (stamp->type != S_IFREG) return EINVAL;
  const int fd = OpenRegularFile(file);
  if (fd < 0) return errno;
  struct stat st{};
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0) *stamp = StampOf(st);
  std::string body;
  // One byte past the limit tells a longer file.
  if (rc == 0) rc = ReadDescriptorPart(fd, 0, kProfileReadLimit + 1, body);
  ::close(fd);
  if (rc != 0) return rc;
  if (body.size() > kProfileReadLimit) {
    // Up to the last whole line within the limit.
    out->whole = false;
    const size_t last = body.rfind('\n', kProfileReadLimit - 1);
    body.resize(last == std::string::npos ? 0 : last + 1);
  }
  ParseLines(body, out);
  return 0;
}

// The files kept in memory (ProfileInMemory), by path.
struct KeptProfile {
  int holders = 0;
  bool current = false; // text and error hold the file of stamp
  FileStamp stamp;
  int error = 0;
  ProfileText text;
};

// Never destroyed: an application object that outlives the statics
// (built before them) still lets its copy go.
std::map<std::string, KeptProfile> &KeptProfiles() {
  static auto *kept = new std::map<std::string, KeptProfile>;
  return *kept;
}

// The text of file: its kept copy, read again first when the file at the
// path is no longer the one it holds; else the file read into scratch.
// Returns the errno of the read (*text then holds nothing) and in *kept
// the copy, or null for a file not kept.
int ReadText(const std::string &file, ProfileText &scratch, ProfileText **text, KeptProfile **kept) {
  auto found = KeptProfiles().find(file);
  if (found == KeptProfiles().end()) {
    *text = &scratch;
    *kept = nullptr;
    FileStamp ignored;
    return Load(file, &scratch, &ignored);
  }
  KeptProfile &copy = found->second;
  if (copy.current && StampAt(file) != copy.stamp) copy.current = false;
  if (!copy.current) {
    copy.text = ProfileText{};
    copy.error = Load(file, &copy.text, &copy.stamp);
    copy.current = true;
  }
  *text = &copy.text;
  *kept = &copy;
  return copy.error;
}

Section *FindSection(ProfileText &text, std::string_view name) {
  for (auto &s : text.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

// Writes text to a temporary file beside file and renames it over file.
int Store(const std::string &file, const ProfileText &text, mode_t mode, struct stat *written) {
  size_t size = 0;
  for (const auto &l : text.preamble) size += l.size() + 1;
  for (const Section &s : text.sections) {
    size += s.header.size() + 1;
    for (const auto &l : s.lines) size += l.size() + 1;
  }
  std::string out;
  out.reserve(size);
  auto line = [&out](const std::string &l) {
    out += l;
    out += '\n';
  };
  for (const auto &l : text.preamble) line(l);
  for (const Section &s : text.sections) {
    line(s.header);
    for (const auto &l : s.lines) line(l);
  }
  return ReplaceFileContents(file, out, mode, written);
}

// The mode a write gives the file: its own (0600 for a new one); EACCES
// for a read-only regular file. file names no link (FileBehindLinks).
int WriteMode(const std::string &file, mode_t *mode) {
  struct stat own{};
  if (::lstat(file.c_str(), &own) != 0) {
    if (errno != ENOENT) return errno;
    *mode = 0600;
    return 0;
  }
  *mode = own.st_mode & 07777;
  return S_ISREG(own.st_mode) && !(own.st_mode & S_IWUSR) ? EACCES : 0;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidSection(std::string_view s) { return !HasLineBreak(s) && s.find(']') == std::string_view::npos; }

bool ValidKey(std::string_view k) {
  return !HasLineBreak(k) && k.find('=') == std::string_view::npos && (k.empty() || k[0] != '[');
}

// Runs change on the loaded file and stores it when change says so.
// A kept copy is changed in place: it then holds what the file holds once
// stored, and is read again when the store failed.
template <typename Change> int Modify(const std::string &file, Change change) {
  std::lock_guard<std::mutex> hold(ProfileLock());
  // A link stays: the file it names is replaced, beside itself.
  const std::string target = FileBehindLinks(file);
  mode_t mode = 0;
  if (int rc = WriteMode(target, &mode)) return rc;
  ProfileText scratch;
  ProfileText *text = nullptr;
  KeptProfile *kept = nullptr;
  if (int rc = ReadText(file, scratch, &text, &kept)) return rc;
  // What was not read would be lost.
  if (!text->whole) return EFBIG;
  if (!change(*text)) return 0;
  struct stat written{};
  const int rc = Store(target, *text, mode, &written);
  if (kept && rc == 0) kept->stamp = StampOf(written);
  if (kept && rc != 0) kept->current = false;
  return rc;
}

Section &AddSection(ProfileText &text, std::string_view name) {
  bool had_any = !text.preamble.empty() || !text.sections.empty();
  if (had_any) {
    std::vector<std::string> &last = text.sections.empty() ? text.preamble : text.sections.back().lines;
    if (last.empty() || !Trim(last.back()).empty()) last.emplace_back();
  }
  text.sections.push_back(Section{std::string(name), "[" + std::string(name) + "]", {}});
  return text.sections.back();
}

// Appends an entry after the section's last non-blank line.
void AppendEntry(Section &s, std::string line) {
  size_t at = s.lines.size();
  while (at > 0 && Trim(s.lines[at - 1]).empty()) --at;
  s.lines.insert(s.lines.begin() + long(at), std::move(line));
}

bool ValidString(std::string_view section, std::optional<std::string_view> key,
                 std::optional<std::string_view> value) {
  return ValidSection(section) && (!key || ValidKey(*key)) && !(value && HasLineBreak(*value));
}

bool ValidEntries(std::string_view section, const ProfileEntries &entries) {
  if (!ValidSection(section)) return false;
  for (const auto &[k, v] : entries)
    if (!ValidKey(k) || HasLineBreak(v)) return false;
  return true;
}

// WriteProfileString's change of the loaded text; false when it changes nothing.
bool ChangeString(ProfileText &text, std::string_view section, std::optional<std::string_view> key,
                  std::optional<std::string_view> value) {
  Section *s = FindSection(text, section);
  if (!key) { // delete the section
    if (!s) return false;
    text.sections.erase(text.sections.begin() + (s - text.sections.data()));
    return true;
  }
  if (s) {
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
      auto entry = SplitEntry(*it);
      if (!entry || !SameName(entry->first, Trim(*key))) continue;
      if (value) *it = std::string(*key) + "=" + std::string(*value);
      else s->lines.erase(it);
      return true;
    }
  }
  if (!value) return false; // deleting a key that is not there
  Section &target = s ? *s : AddSection(text, section);
  AppendEntry(target, std::string(*key) + "=" + std::string(*value));
  return true;
}

// WriteProfileSection's change of the loaded text.
bool ChangeSection(ProfileText &text, std::string_view section, const ProfileEntries &entries) {
  Section *s = FindSection(text, section);
  Section &target = s ? *s : AddSection(text, section);
  // Keep the blank lines that separate this section from the next.
  size_t trailing_blanks = 0;
  while (trailing_blanks < target.lines.size() &&
         Trim(target.lines[target.lines.size() - 1 - trailing_blanks]).empty())
    ++trailing_blanks;
  target.lines.assign(trailing_blanks, std::string());
  size_t at = 0;
  for (const auto &[k, v] : entries) target.lines.insert(target.lines.begin() + long(at++), k + "=" + v);
  return true;
}

} // namespace

std::optional<std::string> GetProfileValue(const std::string &file, std::string_view section,
                                           std::string_view key) {
  std::lock_guard<std::mutex> hold(ProfileLock());
  ProfileText scratch;
  ProfileText *text = nullptr;
  KeptProfile *kept = nullptr;
  if (ReadText(file, scratch, &text, &kept) != 0) return std::nullopt;
  Section *s = FindSection(*text, section);
  if (!s) return std::nullopt;
  for (const auto &line : s->lines) {
    auto entry = SplitEntry(line);
    if (entry && SameName(entry->first, Trim(key))) return std::string(Unquote(entry->second));
  }
  return std::nullopt;
}

std::string GetProfileString(const std::string &file, std::string_view section, std::string_view key,
                             std::string_view default_value) {
  auto v = GetProfileValue(file, section, key);
  return v ? *v : std::string(Trim(default_value));
}

int GetProfileInt(const std::string &file, std::string_view section, std::string_view key,
                  int default_value) {
  auto v = GetProfileValue(file, section, key);
  if (!v) return default_value;
  errno = 0;
  char *end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  if (end == v->c_str() || errno == ERANGE || n < INT_MIN || n > INT_MAX) return 0;
  return int(n);
}

std::vector<std::string> GetProfileKeys(const std::string &file, std::string_view section) {
  std::lock_guard<std::mutex> hold(ProfileLock());
  std::vector<std::string> keys;
  ProfileText scratch;
  ProfileText *text = nullptr;
  KeptProfile *kept = nullptr;
  if (ReadText(file, scratch, &text, &kept) != 0) return keys;
  if (Section *s = FindSection(*text, section)) {
    for (const auto &line : s->lines)
      if (auto entry = SplitEntry(line)) keys.emplace_back(entry->first);
  }
  return keys;
}

int WriteProfileString(const std::string &file, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value) {
  if (!ValidString(section, key, value)) return EINVAL;
  return Modify(file, [&](ProfileText &text) { return ChangeString(text, section, key, value); });
}

int WriteProfileSection(const std::string &file, std::string_view section, const ProfileEntries &entries) {
  if (!ValidEntries(section, entries)) return EINVAL;
  return Modify(file, [&](ProfileText &text) { return ChangeSection(text, section, entries); });
}

int WriteProfileBatch(const std::string &file, const ProfileWrites &writes) {
  // The writes before the first invalid one are made, as one write after
  // another would have made them.
  size_t valid = 0;
  while (valid < writes.size()) {
    const ProfileWrite &w = writes[valid];
    if (w.entries ? !ValidEntries(w.section, *w.entries) : !ValidString(w.section, w.key, w.value)) break;
    ++valid;
  }
  const int stored = valid == 0 ? 0 : Modify(file, [&](ProfileText &text) {
    bool changed = false;
    for (size_t i = 0; i < valid; ++i) {
      const ProfileWrite &w = writes[i];
      const bool one = w.entries ? ChangeSection(text, w.section, *w.entries)
                                 : ChangeString(text, w.section, w.key, w.value);
      changed = one || changed;
    }
    return changed;
  });
  return stored != 0 ? stored : valid < writes.size() ? EINVAL : 0;
}

int GetFileReadOnly(const std::string &file, bool *read_only) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) return errno;
  *read_only = S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
  return 0;
}

int SetFileReadOnly(const std::string &file, bool read_only) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return EOPNOTSUPP;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  // Not through a link that took the file's place meanwhile.
  return ::fchmodat(AT_FDCWD, file.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

ProfileInMemory::ProfileInMemory(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  std::lock_guard<std::mutex> hold(ProfileLock());
  KeptProfile &kept = KeptProfiles()[file_];
  if (kept.holders++ > 0) return;
  // Under the lock: no write of this process has a temporary out now.
  RemoveReplacementLeftovers(FileBehindLinks(file_));
  kept.error = Load(file_, &kept.text, &kept.stamp);
  kept.current = true;
}

ProfileInMemory::~ProfileInMemory() {
  if (file_.empty()) return;
  std::lock_guard<std::mutex> hold(ProfileLock());
  auto found = KeptProfiles().find(file_);
  if (found != KeptProfiles().end() && --found->second.holders == 0) KeptProfiles().erase(found);
}

} // namespace plat
