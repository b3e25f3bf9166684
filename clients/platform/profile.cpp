#include "clients/platform/profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::vector<std::string> lines; // raw lines after the header
};

// The file as read: lines before the first header, then the sections.
struct ProfileText {
  std::vector<std::string> preamble;
  std::vector<Section> sections;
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

// A missing file reads as empty; other read errors give errno.
int Load(const std::string &file, ProfileText *out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return errno == ENOENT ? 0 : (errno ? errno : EIO);
  std::string line;
  Section *current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
      out->sections.push_back(Section{std::string(Trim(name)), {}});
      current = &out->sections.back();
    } else if (current) {
      current->lines.push_back(line);
    } else {
      out->preamble.push_back(line);
    }
  }
  return 0;
}

Section *FindSection(ProfileText &text, std::string_view name) {
  for (auto &s : text.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

int FileMode(const std::string &file, mode_t *mode, bool *exists) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    *exists = false;
    *mode = 0600;
    return 0;
  }
  *exists = true;
  *mode = st.st_mode & 07777;
  return 0;
}

// Writes text to a temporary file beside file and renames it over file.
int Store(const std::string &file, const ProfileText &text, mode_t mode) {
  std::ostringstream out;
  for (const auto &l : text.preamble) out << l << '\n';
  for (size_t i = 0; i < text.sections.size(); ++i) {
    const Section &s = text.sections[i];
    out << '[' << s.name << "]\n";
    for (const auto &l : s.lines) out << l << '\n';
  }
  return ReplaceFileContents(file, out.str(), mode);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidSection(std::string_view s) { return !HasLineBreak(s) && s.find(']') == std::string_view::npos; }

bool ValidKey(std::string_view k) {
  return !HasLineBreak(k) && k.find('=') == std::string_view::npos && (k.empty() || k[0] != '[');
}

// Runs change on the loaded file and stores it when change says so.
template <typename Change> int Modify(const std::string &file, Change change) {
  std::lock_guard<std::mutex> hold(ProfileLock());
  mode_t mode = 0;
  bool exists = false;
  if (int rc = FileMode(file, &mode, &exists)) return rc;
  if (exists && !(mode & S_IWUSR)) return EACCES;
  ProfileText text;
  if (int rc = Load(file, &text)) return rc;
  if (!change(text)) return 0;
  return Store(file, text, mode);
}

Section &AddSection(ProfileText &text, std::string_view name) {
  bool had_any = !text.preamble.empty() || !text.sections.empty();
  if (had_any) {
    std::vector<std::string> &last = text.sections.empty() ? text.preamble : text.sections.back().lines;
    if (last.empty() || !Trim(last.back()).empty()) last.emplace_back();
  }
  text.sections.push_back(Section{std::string(name), {}});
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
  ProfileText text;
  if (Load(file, &text) != 0) return std::nullopt;
  Section *s = FindSection(text, section);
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
  ProfileText text;
  if (Load(file, &text) != 0) return keys;
  if (Section *s = FindSection(text, section)) {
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
  if (::stat(file.c_str(), &st) != 0) return errno;
  *read_only = !(st.st_mode & S_IWUSR);
  return 0;
}

int SetFileReadOnly(const std::string &file, bool read_only) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return ::chmod(file.c_str(), mode) == 0 ? 0 : errno;
}

} // namespace plat
