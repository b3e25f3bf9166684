// The client protocol header and the sign-on request with its scrambling.
#include <gtest/gtest.h>

#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"

namespace proto {
namespace {

TEST(KivsHdr, LayoutRoundTrip) {
  KivsHdr h;
  h.length = 0x01020304;
  h.cmd = 23;
  h.flags = 1;
  h.error = 7;
  h.ctl = 8;
  h.chn = 9;
  h.tgt = 10;
  h.lun = 11;
  h.status = 0xF0A1;
  h.spare = 0x1234;
  auto bytes = encode_fields(h);
  // Byte 6 is zero although no field was set for it: error 7 lands at byte 7, right before the
  // four address bytes. Length, status and spare are stored low byte first.
  const std::array<uint8_t, 16> expected = {4, 3, 2, 1, 23, 1, 0, 7, 8, 9, 10, 11, 0xA1, 0xF0, 0x34, 0x12};
  EXPECT_EQ(bytes, expected);
  KivsHdr back;
  ASSERT_TRUE(decode_fields(std::span<const uint8_t>(bytes), back));
  EXPECT_EQ(back, h);
  // A reply code is the command plus 128: 23, the command byte of a sign-on request, gives 151.
  EXPECT_EQ(kivs_reply_code(KIVS_LOGIN_PASSWD), 151);
  EXPECT_EQ(kivs_reply_code(KIVS_GET_SERVER_INFO), 177);
}

TEST(KivsLogin, MasksAreTheProjectsPair) {
  const std::string user_mask(kKivsUserMask.begin(), kKivsUserMask.end());
  const std::string password_mask(kKivsPasswordMask.begin(), kKivsPasswordMask.end());
  // The text has 31 characters, so a zero byte fills the mask up to 32. XOR with that zero leaves
  // the last byte of the user field as it is.
  EXPECT_EQ(user_mask, std::string("kivserv-user-name-scramble-mask", 31) + '\0');
  EXPECT_EQ(password_mask, "kivserv-password-scramble-mask-2");
}

TEST(KivsLogin, BuildScramblesAndReadRestores) {
  // The request is a 16-byte header, the user field at 16-47 and the password field at 48-79, each
  // 32 bytes long like its mask.
  std::array<uint8_t, 80> req{};
  kivs_login_build(req, "kivroot", "s3cret");
  EXPECT_EQ(req[0], 80);
  EXPECT_EQ(req[4], 23);
  for (size_t i = 5; i < 16; ++i) EXPECT_EQ(req[i], 0) << i;
  // Byte 0 of each field is the text's byte XOR the mask's.
  EXPECT_EQ(req[16], uint8_t('k' ^ 'k'));
  // 0x73 XOR 0x6B gives 0x18; the user field's first byte above is 0 because text and mask both
  // start with k.
  EXPECT_EQ(req[48], uint8_t('s' ^ 'k'));
  // Past the text, the zero fill shows the mask itself.
  EXPECT_EQ(req[16 + 10], kKivsUserMask[10]);
  EXPECT_EQ(req[48 + 31], kKivsPasswordMask[31]);

  KivsLogin login;
  kivs_login_read(req, login);
  EXPECT_STREQ(login.user.data(), "kivroot");
  EXPECT_STREQ(login.password.data(), "s3cret");
  login.wipe();
  // All 32 bytes are compared, so wipe() must clear the whole field and not just the first
  // character.
  EXPECT_EQ(login.password, (std::array<char, 32>{}));
}

TEST(KivsLogin, TextsAreCutTo31Characters) {
  const std::string name32(32, 'u'), password40(40, 'p');
  std::array<uint8_t, 80> req{};
  kivs_login_build(req, name32, password40);
  KivsLogin login;
  kivs_login_read(req, login);
  // The string ends at the first zero byte, so a length of 31 also shows that the 32nd byte is the
  // terminator.
  EXPECT_EQ(std::string(login.user.data()), std::string(31, 'u'));
  EXPECT_EQ(std::string(login.password.data()), std::string(31, 'p'));

  // A client that sends 32 non-zero bytes: the server cuts them to 31.
  for (size_t i = 0; i < 32; ++i) req[16 + i] = uint8_t('v' ^ kKivsUserMask[i]);
  kivs_login_read(req, login);
  EXPECT_EQ(std::string(login.user.data()), std::string(31, 'v'));
}

TEST(KivsLogin, ScrambleTwiceIsTheIdentity) {
  std::array<uint8_t, 32> field{};
  for (size_t i = 0; i < 32; ++i) field[i] = uint8_t(i * 7);
  auto original = field;
  kivs_scramble(field, kKivsPasswordMask);
  // Without this check a scramble that did nothing would pass the comparison below.
  EXPECT_NE(field, original);
  kivs_scramble(field, kKivsPasswordMask);
  EXPECT_EQ(field, original);
}

} // namespace
} // namespace proto
