#include "server/admin_accounts.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivserv {

namespace {

constexpr const char *kKey = "admin_accounts";
// A settings file of one line never comes near this.
constexpr size_t kMaxFileSize = 64 * 1024;

std::string trim(const std::string &s) {
  const char *blank = " \t\r";
  size_t first = s.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// An account name as the password database's tools accept it: letters,
// digits, '_', '.' and '-', not starting with '-', an optional final '$'
// (machine accounts); at most 31 characters, as the sign-on field holds.
bool valid_account_name(const std::string &name) {
  constexpr size_t kMaxName = 31;
  if (name.empty() || name.size() > kMaxName || name[0] == '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool dollar_at_end = c == '$' && i + 1 == name.size() && i > 0;
    if (!std::isalnum(c) && c != '_' && c != '.' && c != '-' && !dollar_at_end) return false;
  }
  return true;
}

AdminAccountsSetting refused(const std::string &path, const std::string &why) {
  return {{}, path + ": " + why + "; no account has the administrator right"};
}

} // namespace

std::string admin_config_path() {
  const char *named = std::getenv(kConfigPathVariable);
  return named && *named ? named : kDefaultConfigPath;
}

AdminAccountsSetting load_admin_accounts(const std::string &path) {
  // A FIFO would hold every kivserv at its open or read: look before opening,
  // and open without blocking so that a file swapped in between cannot either.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {kDefaultAdminAccounts, ""};
    return refused(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return refused(path, "is not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(path, std::string("cannot be read: ") + std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused(path, "is not a regular file");
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int err = errno;
      ::close(fd);
      return refused(path, std::string("cannot be read: ") + std::strerror(err));
    }
    if (r == 0) break;
    text.append(chunk, size_t(r));
    if (text.size() > kMaxFileSize) {
      ::close(fd);
      return refused(path, "is too large");
    }
  }
  ::close(fd);

  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool seen = false;
  std::vector<std::string> accounts;
  while (std::getline(lines, line)) {
    ++number;
    // '#' starts a comment wherever it stands.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(number);
    if (eq == std::string::npos || trim(line.substr(0, eq)) != kKey)
      return refused(path, where + " is not \"" + kKey + " = <names>\"");
    if (seen) return refused(path, where + " repeats " + kKey);
    seen = true;
    std::istringstream names(line.substr(eq + 1));
    for (std::string name; names >> name;) {
      if (!valid_account_name(name))
        return refused(path, where + " names \"" + name + "\", which is not an account name");
      accounts.push_back(name);
    }
  }
  if (!seen) return refused(path, std::string("has no ") + kKey + " line");
  return {accounts, ""};
}

} // namespace kivserv
