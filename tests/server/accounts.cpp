/*
 * Keeps the text of a passwd, a group and a shadow file in memory and writes all three out again
 * whenever an account is added, so the files on disk match the strings. env() gives the variables
 * that make a child process read them through nss_wrapper.
 */
#include "tests/server/accounts.h"

#include <crypt.h>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace kivserv::test {

Accounts::Accounts(const std::string &folder) : folder_(folder) {
  group_ = "kivtest:x:20000:\n";
  rewrite();
}

void Accounts::add(const std::string &name, const std::string &stored) {
  const int uid = next_uid_++;
  passwd_ += name + ":x:" + std::to_string(uid) + ":20000:fixture:/nonexistent:/usr/sbin/nologin\n";
  // Last changed on day 19000, valid for 99999 days: the password does not expire during a test. A
  // colon in name or stored would shift these fields.
  shadow_ += name + ":" + stored + ":19000:0:99999:7:::\n";
  rewrite();
}

void Accounts::add_with_password(const std::string &name, const std::string &password, const char *prefix) {
  add(name, hash(password, prefix));
}

std::string Accounts::hash(const std::string &password, const char *prefix) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // With no random bytes passed in, libxcrypt takes them from the system, so two hashes of one
  // password differ; the count 0 picks the method's default cost.
  if (!crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting))
    throw std::runtime_error(std::string("crypt_gensalt for ") + prefix);
  // libxcrypt wants this structure zeroed before its first use.
  crypt_data data{};
  const char *h = crypt_rn(password.c_str(), setting, &data, sizeof data);
  // Failure can show as a null pointer or as a string starting with an asterisk, which is no valid
  // hash.
  if (!h || h[0] == '*') throw std::runtime_error(std::string("crypt for ") + prefix);
  return h;
}

std::string Accounts::random_password() {
  static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string out;
  // The - 1 leaves out the terminating zero of the array.
  for (int i = 0; i < 16; ++i) out += letters[rd() % (sizeof letters - 1)];
  return out;
}

void Accounts::rewrite() const {
  if (!kivtest::write_file(folder_ + "/passwd", passwd_) || !kivtest::write_file(folder_ + "/group", group_) ||
      !kivtest::write_file(folder_ + "/shadow", shadow_))
    throw std::runtime_error("cannot write the account files in " + folder_);
}

kivtest::Env Accounts::env() const {
  std::string preload = KIV_NSS_WRAPPER_LIB;
  // ':' rather than a blank, so the list also fits xinetd's "env" attribute.
  if (std::string(KIV_SANITIZER_RUNTIME).size()) preload = std::string(KIV_SANITIZER_RUNTIME) + ":" + preload;
  return {{"LD_PRELOAD", preload},
          {"NSS_WRAPPER_PASSWD", folder_ + "/passwd"},
          {"NSS_WRAPPER_GROUP", folder_ + "/group"},
          {"NSS_WRAPPER_SHADOW", folder_ + "/shadow"}};
}

} // namespace kivserv::test
