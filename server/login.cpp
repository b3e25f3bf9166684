#include "server/login.h"

#include <arpa/inet.h>
#include <cctype>
#include <crypt.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <shadow.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "protocol/status.h"
#include "server/command_table.h"
#include "vxllib/vxl_debug.h"

using vxl::dbg_pr;

namespace kivserv {

namespace {

using namespace proto;

// A stored hash that no password can match: empty (some crypt libraries
// return "" for an empty setting), or locked.
bool hash_is_unusable(const std::string &hash) { return hash.empty() || hash[0] == '!' || hash[0] == '*'; }

// The account name as it may go into a log line: printable ASCII only.
std::string printable(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) out += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
  return out;
}

// The client's address for a log line.
std::string peer_text(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return "unknown peer";
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto *in = reinterpret_cast<sockaddr_in *>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (addr.ss_family == AF_INET6) {
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return std::string("[") + text + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  if (addr.ss_family == AF_UNIX) return "local socket";
  return "unknown peer";
}

// The log keeps what the reply hides: whether the account exists.
void note_failed_signon(const Connection &c, const char *user, uint16_t verdict) {
  const std::string who = printable(user);
  const std::string peer = peer_text(c.client_fd);
  const char *why = verdict == uint16_t(PasswordVerdict::kNoSuchUser) ? "no such account" : "wrong password";
  syslog(LOG_AUTHPRIV | LOG_NOTICE, "failed sign-on for \"%s\" from %s: %s", who.c_str(), peer.c_str(), why);
  dbg_pr("kiv_login: failed sign-on for \"%s\" from %s: %s (%x)\n", who.c_str(), peer.c_str(), why, verdict);
}

// Hashes the password with the library's preferred method, as a check of a
// real account would, so that neither an unknown nor a locked account
// answers sooner than a wrong password.
void spend_a_password_check(const char *password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  auto work = std::make_unique<crypt_data>();
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting))
    crypt_rn(password, setting, work.get(), sizeof *work);
  explicit_bzero(work.get(), sizeof *work);
}

} // namespace

PasswordVerdict kiv_passwordcheck(const char *user, const char *password) {
  const passwd *pw = getpwnam(user);
  if (!pw) {
    spend_a_password_check(password);
    return PasswordVerdict::kNoSuchUser;
  }
  std::string stored = pw->pw_passwd ? pw->pw_passwd : "";
  if (const spwd *sp = getspnam(user)) stored = sp->sp_pwdp ? sp->sp_pwdp : "";
  if (hash_is_unusable(stored)) {
    spend_a_password_check(password);
    return PasswordVerdict::kWrongPassword;
  }

  auto work = std::make_unique<crypt_data>();
  const char *hashed = crypt_rn(password, stored.c_str(), work.get(), sizeof *work);
  const bool match = hashed && std::strcmp(hashed, stored.c_str()) == 0;
  explicit_bzero(work.get(), sizeof *work);
  return match ? PasswordVerdict::kMatch : PasswordVerdict::kWrongPassword;
}

bool is_admin_account(const std::vector<std::string> &accounts, const char *user) {
  for (const std::string &name : accounts) {
    if (name == user) return true;
    std::string upper = name;
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (upper == user) return true;
  }
  return false;
}

uint16_t kiv_login(Connection &c) {
  uint8_t *msg = c.msg();
  put_u16le(msg + kKhStatus, 0);
  msg[kKhCtl] = kKivsLoginReplyCtl;
  if (c.request_length != kKivsLoginSize) {
    dbg_pr("Login Command Failed 1\n");
    c.end_after_reply = true;
    put_u16le(msg + kKhStatus, status::kLoginLengthWrong);
    return status::kLoginLengthWrong;
  }

  KivsLogin login;
  kivs_login_read(std::span<const uint8_t, kKivsLoginSize>(msg, kKivsLoginSize), login);
  // The scrambled texts stay in the buffer no longer than needed.
  explicit_bzero(msg + kKivsLoginUserAt, kKivsLoginSize - kKivsLoginUserAt);

  c.admin = false;
  msg[kKhTgt] = kKivsLoginRightDecided;
  const uint16_t verdict = uint16_t(c.config.check_password(login.user.data(), login.password.data()));
  login.wipe();
  // An unknown account is answered as a wrong password: the reply must not
  // tell which account names exist.
  const uint16_t result = verdict == 0 ? 0 : uint16_t(status::kInvalidPassword);
  if (result == 0) {
    dbg_pr("kiv_passwordcheck OK\n");
    if (is_admin_account(c.config.admin_accounts, login.user.data())) {
      msg[kKhTgt] |= kKivsLoginRightAdmin;
      c.admin = true;
    }
  }
  dbg_pr("kiv_passwordcheck: %x\n", result);
  put_u16le(msg + kKhStatus, result);
  if (result != 0) note_failed_signon(c, login.user.data(), verdict);
  return result;
}

uint32_t handle_login(Connection &c) {
  const uint16_t result = kiv_login(c);
  if (result == 0) {
    c.signed_on = true;
  } else if (result != status::kLoginLengthWrong) {
    if (c.config.failed_signon_pause) c.config.failed_signon_pause();
    if (!c.signed_on && ++c.failed_signons >= kMaxFailedSignOns) c.end_after_reply = true;
  }
  return kKivsHdrSize;
}

} // namespace kivserv
