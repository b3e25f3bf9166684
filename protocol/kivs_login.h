// The sign-on request `kivs_login_s` (KIVS_LOGIN_PASSWD, exactly 80 bytes)
// and the scrambling of its two text fields, shared by kivserv and both
// clients.
//
// Layout:
//   0  16  kivs_hdr_s  kh_Length 80, kh_Cmd 23, other bytes 0
//  16  32  user name   at most 31 characters, zero-terminated, zero-filled; scrambled
//  48  32  password    at most 31 characters, zero-terminated, zero-filled; scrambled
//
// Each field is XORed byte by byte with a fixed 32-byte mask of its own.
// This only hides the texts from a casual look at the wire: it is not
// encryption, and anyone who knows the masks reads the password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace proto {

inline constexpr size_t kKivsLoginSize = 80;
inline constexpr size_t kKivsLoginUserAt = 16;
inline constexpr size_t kKivsLoginPasswordAt = 48;
inline constexpr size_t kKivsLoginFieldSize = 32;
// The sign-on reply carries this in kh_Ctl.
inline constexpr uint8_t kKivsLoginReplyCtl = 21;
// Bits of kh_Tgt in the sign-on reply.
inline constexpr uint8_t kKivsLoginRightDecided = 0x02;
inline constexpr uint8_t kKivsLoginRightAdmin = 0x01;

using KivsMask = std::array<uint8_t, kKivsLoginFieldSize>;

namespace detail {
template <size_t N> constexpr KivsMask mask_of(const char (&text)[N]) {
  static_assert(N == kKivsLoginFieldSize + 1, "a mask is 32 bytes");
  KivsMask m{};
  for (size_t i = 0; i < kKivsLoginFieldSize; ++i) m[i] = uint8_t(text[i]);
  return m;
}
} // namespace detail

// The user-name mask: 31 printable characters and a zero byte.
inline constexpr KivsMask kKivsUserMask = detail::mask_of("kivserv-user-name-scramble-mask\0");
// The password mask: 32 printable characters.
inline constexpr KivsMask kKivsPasswordMask = detail::mask_of("kivserv-password-scramble-mask-2");
static_assert(kKivsUserMask[30] == 'k' && kKivsUserMask[31] == 0);
static_assert(kKivsPasswordMask[31] == '2');

// XORs the 32 bytes of field with mask, in place. The same call scrambles
// and unscrambles.
void kivs_scramble(std::span<uint8_t, kKivsLoginFieldSize> field, const KivsMask &mask);

// Fills the 80-byte sign-on request (client side): header with length 80
// and command 23, the user name and the password cut to 31 characters,
// zero-filled, scrambled.
void kivs_login_build(std::span<uint8_t, kKivsLoginSize> out, std::string_view user, std::string_view password);

// The two texts of a sign-on request, unscrambled, each at most 31
// characters and zero-terminated. The password is wiped when the record
// goes away.
struct KivsLogin {
  std::array<char, kKivsLoginFieldSize> user{};
  std::array<char, kKivsLoginFieldSize> password{};
  KivsLogin() = default;
  KivsLogin(const KivsLogin &) = delete;
  KivsLogin &operator=(const KivsLogin &) = delete;
  ~KivsLogin();
  void wipe();
};

// Unscrambles the two fields of an 80-byte request into out (server side);
// byte 31 of each field is forced to zero.
void kivs_login_read(std::span<const uint8_t, kKivsLoginSize> in, KivsLogin &out);

} // namespace proto
