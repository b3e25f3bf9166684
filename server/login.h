// Sign-on (KIVS_LOGIN_PASSWD) against the system password database, and the
// administrator right that it decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/connection.h"

namespace kivserv {

// Checks password against the account's stored hash (shadow entry when
// there is one, else the password entry). Returns
//   kMatch          the password matches
//   kNoSuchUser     0xF0A0: no password database entry for the name
//   kWrongPassword  0xF0A1: it does not match, crypt gave no result, or the
//                   stored hash is empty or locked ("!" or "*" first)
// Every refusal has hashed the password once, so none comes sooner than
// another.
PasswordVerdict kiv_passwordcheck(const char *user, const char *password);

// Whether user holds the administrator right: it equals a listed account
// name, or that name in upper case.
bool is_admin_account(const std::vector<std::string> &accounts, const char *user);

// Handles one sign-on request in the connection's buffer and builds its
// 16-byte reply: kh_Ctl 21, kh_Tgt 2 (bit 0 added for an administrator),
// kh_Status one of
//   0       signed on
//   0xF0A1  invalid password, also for an account that does not exist (the
//           system log tells the two apart)
//   0xF1DE  the request is not exactly 80 bytes (the process then ends)
// Returns the status. Clears the administrator right first and sets it
// again only for an administrator account.
uint16_t kiv_login(Connection &conn);

// The command table's handler of KIVS_LOGIN_PASSWD: kiv_login, then the
// session's bookkeeping. The first success signs the connection on; before
// that each failure counts, and the eighth ends the connection once its
// reply is out. A failed sign-on is logged (account and peer, never the
// password) and answered only after the configured pause. Returns 16.
uint32_t handle_login(Connection &conn);

// After this many failed sign-ons before the first success the connection ends.
inline constexpr int kMaxFailedSignOns = 8;

} // namespace kivserv
