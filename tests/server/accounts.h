// Fixture accounts for kivserv's sign-on: passwd, group and shadow files in
// a test folder, served to the program through nss_wrapper.
#pragma once

#include <string>

#include "tests/support/process.h"

namespace kivserv::test {

class Accounts {
public:
  // Writes empty account files into folder.
  explicit Accounts(const std::string &folder);

  // Adds an account; its shadow entry holds stored (a crypt hash, or "",
  // "!..." or "*" for the refused ones).
  void add(const std::string &name, const std::string &stored);
  // Adds an account whose password is hashed with prefix ("$y$", "$6$").
  void add_with_password(const std::string &name, const std::string &password, const char *prefix = "$y$");

  // crypt of password with a fresh salt of the given method.
  static std::string hash(const std::string &password, const char *prefix);
  // A fresh random password of 16 letters and digits.
  static std::string random_password();

  // The environment that puts the files in place of the system's: the
  // NSS_WRAPPER_* variables and LD_PRELOAD (the sanitizer runtime first in
  // a sanitizer build).
  kivtest::Env env() const;

private:
  void rewrite() const;
  std::string folder_;
  std::string passwd_, group_, shadow_;
  int next_uid_ = 20000;
};

} // namespace kivserv::test
