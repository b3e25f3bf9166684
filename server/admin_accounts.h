// The administrator accounts setting of kivserv, read once at start from
// "/etc/kivserv.conf" (or the file KIVSERV_CONFIG names):
//
//   # '#' starts a comment anywhere on a line; blank lines are allowed
//   admin_accounts = kivroot tessarray qrcroot   # the default list
//
// The names keep their order. Without a file the default list holds; a file
// that cannot be read or is malformed gives no administrator at all, never
// the defaults.
#pragma once

#include <string>
#include <vector>

namespace kivserv {

inline constexpr const char *kDefaultConfigPath = "/etc/kivserv.conf";
inline constexpr const char *kConfigPathVariable = "KIVSERV_CONFIG";
inline const std::vector<std::string> kDefaultAdminAccounts = {"kivroot", "tessarray", "qrcroot"};

struct AdminAccountsSetting {
  std::vector<std::string> accounts;
  std::string problem; // empty when the setting was read (or defaulted) cleanly
};

// The settings file: $KIVSERV_CONFIG when set and not empty, else the default path.
std::string admin_config_path();

// Reads the setting from path. No such file: the default list. Not a
// regular file (never opened for reading then), unreadable, too large, a
// line other than a comment or the one setting, a name that is not an
// account name, or no setting line: an empty list and a problem text that
// names the file.
AdminAccountsSetting load_admin_accounts(const std::string &path);

} // namespace kivserv
