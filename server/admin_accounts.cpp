#include "server/admin_accounts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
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

AdminAccountsSetting refused(const std::string &path, const std::string &why) {
  return {{}, path + ": " + why + "; no account has the administrator right"};
}

} // namespace

std::string admin_config_path() {
  const char *named = std::getenv(kConfigPathVariable);
  return named && *named ? named : kDefaultConfigPath;
}

AdminAccountsSetting load_admin_accounts(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {kDefaultAdminAccounts, ""};
    return refused(path, std::string("cannot be read: ") + std::strerror(errno));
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
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(number);
    if (eq == std::string::npos || trim(line.substr(0, eq)) != kKey)
      return refused(path, where + " is not \"" + kKey + " = <names>\"");
    if (seen) return refused(path, where + " repeats " + kKey);
    seen = true;
    std::istringstream names(line.substr(eq + 1));
    for (std::string name; names >> name;) accounts.push_back(name);
  }
  if (!seen) return refused(path, std::string("has no ") + kKey + " line");
  return {accounts, ""};
}

} // namespace kivserv
