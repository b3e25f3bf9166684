/*
 * Builds and reads the sign-on request. The client side writes plain text into each field and then
 * XORs it with that field's mask; the server side applies the same masks into a separate record,
 * leaving the request bytes as they came.
 */
#include "protocol/kivs_login.h"

#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace proto {

namespace {

// Writes text into a 32-byte field: at most 31 characters, zero-filled.
void put_field(std::span<uint8_t, kKivsLoginFieldSize> field, std::string_view text) {
  std::memset(field.data(), 0, field.size());
  // Leaves room for the terminator: a 40-character text is cut to 31, and byte 31 stays zero.
  size_t n = text.size() < kKivsLoginFieldSize - 1 ? text.size() : kKivsLoginFieldSize - 1;
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (n) std::memcpy(field.data(), text.data(), n);
}

void get_field(std::span<const uint8_t, kKivsLoginFieldSize> in, const KivsMask &mask,
               std::array<char, kKivsLoginFieldSize> &out) {
  for (size_t i = 0; i < kKivsLoginFieldSize; ++i) out[i] = char(in[i] ^ mask[i]);
  // The sender may have filled all 32 bytes, so the terminator is set here rather than expected
  // from the wire.
  out[kKivsLoginFieldSize - 1] = 0;
}

} // namespace

void kivs_scramble(std::span<uint8_t, kKivsLoginFieldSize> field, const KivsMask &mask) {
  for (size_t i = 0; i < kKivsLoginFieldSize; ++i) field[i] ^= mask[i];
}

void kivs_login_build(std::span<uint8_t, kKivsLoginSize> out, std::string_view user, std::string_view password) {
  std::memset(out.data(), 0, out.size());
  put_u32le(&out[kKhLength], uint32_t(kKivsLoginSize));
  out[kKhCmd] = KIVS_LOGIN_PASSWD;
  auto user_field = out.subspan<kKivsLoginUserAt, kKivsLoginFieldSize>();
  auto password_field = out.subspan<kKivsLoginPasswordAt, kKivsLoginFieldSize>();
  put_field(user_field, user);
  put_field(password_field, password);
  // Scrambling must follow the filling, because the mask covers the zero padding too.
  kivs_scramble(user_field, kKivsUserMask);
  kivs_scramble(password_field, kKivsPasswordMask);
}

void kivs_login_read(std::span<const uint8_t, kKivsLoginSize> in, KivsLogin &out) {
  get_field(in.subspan<kKivsLoginUserAt, kKivsLoginFieldSize>(), kKivsUserMask, out.user);
  get_field(in.subspan<kKivsLoginPasswordAt, kKivsLoginFieldSize>(), kKivsPasswordMask, out.password);
}

// Clears only the password, leaving the user name readable; a repeated call, such as the
// destructor's, does no harm.
void KivsLogin::wipe() {
  // A volatile walk, so the compiler cannot drop the wipe of a dying record.
  volatile char *p = password.data();
  for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
}

KivsLogin::~KivsLogin() { wipe(); }

} // namespace proto
