// The session loop over a socket pair: framing, the rights of every code
// before and after sign-on, the sign-on bookkeeping and the exit statuses.
// The driver and the password database are stubs here; the program's own
// tests run the same paths against the real ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/server/loop_harness.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;

uint32_t g_seen_length = 0;
// Replies with 80 bytes: the request and whatever lies behind it.
uint32_t reply_80(Connection &c) {
  g_seen_length = c.request_length;
  return 80;
}

// The suite's rights with every handler but the sign-on's answering
// 0xF220: what these tests see is the loop's decision alone.
std::vector<CommandEntry> rights_only_table() {
  auto base = command_table();
  std::vector<CommandEntry> t(base.begin(), base.end());
  for (CommandEntry &e : t)
    if (e.code != KIVS_LOGIN_PASSWD) e.handler = handler_not_built;
  return t;
}

// The suite's table with code 1 (served unsigned) answering 80 bytes.
std::vector<CommandEntry> table_with_long_reply() {
  auto base = command_table();
  std::vector<CommandEntry> t(base.begin(), base.end());
  t[0].handler = reply_80;
  return t;
}

TEST(SessionLoop, RightsOfEveryCodeBeforeAndAfterSignOn) {
  auto table = rights_only_table();
  LoopHarness h;
  h.start(table);
  Bytes qrc_cmd_errlog = make_request(KIVS_QRC_CMD, 32);
  qrc_cmd_errlog[24] = 0xD4;
  Bytes qrc_cmd_other = make_request(KIVS_QRC_CMD, 32);
  qrc_cmd_other[24] = 0x10;
  Bytes ncmd_read = make_request(KIVS_QRC_NCMD, 156);
  ncmd_read[113] = 1;
  Bytes ncmd_discovery = make_request(KIVS_QRC_NCMD, 156);
  ncmd_discovery[113] = 129;
  Bytes ncmd_locate = make_request(KIVS_QRC_NCMD, 156);
  ncmd_locate[113] = 148;

  struct Case {
    const char *what;
    Bytes request;
    uint16_t unsigned_status, user_status, admin_status;
  };
  // Whatever passes the loop's rights check answers 0xF220.
  const Case cases[] = {
      {"code 0", make_request(0), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"1 list", make_request(1), st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"2 info", make_request(2), st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"3 device", make_request(3), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"7 offline (A)", make_request(7), st::kLoginRequired, st::kNotSuperUser, st::kCommandNotImpl},
      {"19 rate (A)", make_request(19, 32), st::kLoginRequired, st::kNotSuperUser, st::kCommandNotImpl},
      {"38 init stop (A)", make_request(38), st::kLoginRequired, st::kNotSuperUser, st::kCommandNotImpl},
      {"20 cdb", make_request(20, 112), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"21 short", make_request(21, 16), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"21 0xD4", qrc_cmd_errlog, st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"21 other", qrc_cmd_other, st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"22 version", make_request(22), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"46 remote", make_request(46, 24), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"47 info new", make_request(47), st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"48 read", ncmd_read, st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"48 discovery", ncmd_discovery, st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"48 locate", ncmd_locate, st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"49 server", make_request(49), st::kCommandNotImpl, st::kCommandNotImpl, st::kCommandNotImpl},
      {"50", make_request(50), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"127", make_request(127), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
      {"255", make_request(255), st::kLoginRequired, st::kCommandNotImpl, st::kCommandNotImpl},
  };
  auto run_all = [&](const char *phase, uint16_t Case::*expected) {
    for (const Case &c : cases) {
      Bytes r = h.exchange(c.request);
      ASSERT_EQ(r.size(), 16u) << phase << ": " << c.what;
      EXPECT_EQ(r[kKhCmd], uint8_t(c.request[kKhCmd] | 0x80)) << phase << ": " << c.what;
      EXPECT_EQ(status_of(r), c.*expected) << std::hex << phase << ": " << c.what;
    }
  };
  run_all("before sign-on", &Case::unsigned_status);
  ASSERT_EQ(status_of(h.exchange(make_login("operator", "op-secret"))), 0);
  run_all("ordinary account", &Case::user_status);
  ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "root-secret"))), 0);
  run_all("administrator", &Case::admin_status);
  EXPECT_EQ(h.finish(), 0);
}

TEST(SessionLoop, SignOnReplyCarriesTheDecision) {
  LoopHarness h;
  h.start();
  struct Case {
    const char *user, *password;
    uint16_t status;
    uint8_t right_byte;
  };
  const Case cases[] = {
      {"nobody", "x", st::kInvalidPassword, 2},  {"kivroot", "wrong", st::kInvalidPassword, 2},
      {"operator", "op-secret", 0, 2},           {"kivroot", "root-secret", 0, 3},
      {"KIVROOT", "root-secret", 0, 3},          {"KivRoot", "root-secret", 0, 2},
  };
  for (const Case &c : cases) {
    Bytes r = h.exchange(make_login(c.user, c.password));
    ASSERT_EQ(r.size(), 16u) << c.user;
    EXPECT_EQ(r[kKhCmd], 151) << c.user;
    EXPECT_EQ(r[kKhCtl], 21) << c.user;
    EXPECT_EQ(r[kKhTgt], c.right_byte) << c.user;
    EXPECT_EQ(status_of(r), c.status) << c.user;
    // No byte of the request's texts comes back.
    EXPECT_EQ(proto::get_u32le(r.data()), 16u);
  }
  EXPECT_EQ(h.pauses, 2) << "each failed sign-on is answered after a pause";
  EXPECT_EQ(h.finish(), 0);
}

TEST(SessionLoop, EighthFailedSignOnClosesTheConnection) {
  auto table = rights_only_table();
  LoopHarness h;
  h.start(table);
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "bad"))), st::kInvalidPassword);
  // Still served after seven.
  EXPECT_EQ(status_of(h.exchange(make_request(KIVS_GET_SERVER_INFO))), st::kCommandNotImpl);
  EXPECT_EQ(status_of(h.exchange(make_login("nobody", "bad"))), st::kInvalidPassword);
  EXPECT_TRUE(h.closed());
  EXPECT_EQ(h.exit_status(), 0);
  EXPECT_EQ(h.pauses, 8);
}

TEST(SessionLoop, LaterSignOnReplacesTheRight) {
  auto table = rights_only_table();
  LoopHarness h;
  h.start(table);
  ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "root-secret"))), 0);
  EXPECT_EQ(status_of(h.exchange(make_request(KIVS_MAKE_PHYS_DEV_OFFLINE))), st::kCommandNotImpl);
  // A second sign-on as an ordinary account drops the right.
  ASSERT_EQ(status_of(h.exchange(make_login("operator", "op-secret"))), 0);
  EXPECT_EQ(status_of(h.exchange(make_request(KIVS_MAKE_PHYS_DEV_OFFLINE))), st::kNotSuperUser);
  // A failed one keeps the session signed on, without the right; failures no longer count.
  ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "root-secret"))), 0);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "bad"))), st::kInvalidPassword);
  EXPECT_EQ(status_of(h.exchange(make_request(KIVS_GET_PHYS_DEVICE_INFO))), st::kCommandNotImpl);
  EXPECT_EQ(status_of(h.exchange(make_request(KIVS_MAKE_PHYS_DEV_OFFLINE))), st::kNotSuperUser);
  EXPECT_EQ(h.finish(), 0);
}

TEST(SessionLoop, MalformedSignOnEndsTheProcess) {
  for (bool signed_on : {false, true}) {
    LoopHarness h;
    h.start();
    if (signed_on) {
      ASSERT_EQ(status_of(h.exchange(make_login("operator", "op-secret"))), 0);
    }
    Bytes login = make_login("operator", "op-secret");
    login.push_back(0);
    put_u32le(login.data(), 81);
    Bytes r = h.exchange(login);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(status_of(r), st::kLoginLengthWrong);
    EXPECT_EQ(r[kKhCtl], 21);
    EXPECT_TRUE(h.closed());
    EXPECT_EQ(h.exit_status(), 0);
  }
}

TEST(SessionLoop, Framing) {
  auto table = table_with_long_reply();
  LoopHarness h;
  h.start(table);

  // The largest request is taken whole.
  Bytes r = h.exchange(make_request(1, 32768, 0x5A));
  EXPECT_EQ(r.size(), 80u);
  EXPECT_EQ(g_seen_length, 32768u);

  // One byte more: refused, its remainder dropped, the next request served.
  Bytes too_long = make_request(1, 32769, 0x5A);
  h.send(too_long);
  r = h.reply();
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(status_of(r), st::kRequestTooLong);
  EXPECT_EQ(h.exchange(make_request(1)).size(), 80u);

  // Announced far beyond what the buffer holds, sent in full.
  h.send(make_request(1, 100000, 0x11));
  EXPECT_EQ(status_of(h.reply()), st::kRequestTooLong);
  EXPECT_EQ(h.exchange(make_request(1)).size(), 80u);

  // A length below the header: refused as soon as 16 bytes are in.
  Bytes short_len = make_request(1);
  put_u32le(short_len.data(), 8);
  r = h.exchange(short_len);
  EXPECT_EQ(status_of(r), st::kRequestLengthWrong);
  EXPECT_EQ(r[kKhCmd], 0x81);
  // "Negative" lengths are short too.
  put_u32le(short_len.data(), 0x80000000u);
  EXPECT_EQ(status_of(h.exchange(short_len)), st::kRequestLengthWrong);

  // Two requests in one write: refused, the extra bytes dropped.
  Bytes two = make_request(1);
  Bytes second = make_request(49);
  two.insert(two.end(), second.begin(), second.end());
  r = h.exchange(two);
  EXPECT_EQ(status_of(r), st::kRequestLengthWrong);
  EXPECT_EQ(h.exchange(make_request(1)).size(), 80u);

  // A request that arrives byte by byte is assembled.
  g_seen_length = 0;
  h.send_bytewise(make_request(1, 40, 0x33));
  EXPECT_EQ(h.reply().size(), 80u);
  EXPECT_EQ(g_seen_length, 40u);
  EXPECT_EQ(h.finish(), 0);
}

TEST(SessionLoop, LongerReplyCarriesZerosNotEarlierBytes) {
  auto table = table_with_long_reply();
  LoopHarness h;
  h.start(table);
  // An 80-byte request full of 0xAA, then a sign-on, then a 16-byte request.
  Bytes r = h.exchange(make_request(1, 80, 0xAA));
  ASSERT_EQ(r.size(), 80u);
  EXPECT_EQ(r[79], 0xAA);
  ASSERT_EQ(status_of(h.exchange(make_login("kivroot", "root-secret"))), 0);
  r = h.exchange(make_request(1, 16));
  ASSERT_EQ(r.size(), 80u);
  for (size_t i = 16; i < 80; ++i) EXPECT_EQ(r[i], 0) << "byte " << i;
  EXPECT_EQ(h.finish(), 0);
}

TEST(SessionLoop, ExitStatus) {
  {
    LoopHarness h; // end of file before sign-on
    h.start();
    EXPECT_EQ(h.finish(), 0);
  }
  {
    LoopHarness h; // end of file after sign-on
    h.start();
    ASSERT_EQ(status_of(h.exchange(make_login("operator", "op-secret"))), 0);
    EXPECT_EQ(h.finish(), 0);
  }
  {
    LoopHarness h; // a read error before sign-on: the descriptor is a directory
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    h.start_on(dir);
    EXPECT_EQ(h.exit_status(), 2);
  }
}

TEST(SessionLoop, StartScansTheBusAndReadsTheDriverVersion) {
  LoopHarness h;
  h.start(command_table(), /*whole_process=*/true);
  EXPECT_EQ(status_of(h.exchange(make_request(50))), st::kLoginRequired);
  EXPECT_EQ(h.finish(), 0);
  ASSERT_GE(h.driver_codes.size(), 3u);
  EXPECT_EQ(h.driver_codes[0], QRCIOC_BUSCAN);
  EXPECT_EQ(h.driver_codes[1], QRCIOC_GET_DRIVER_VERSION);
  EXPECT_EQ(h.driver_codes[2], QRCIOC_GETSYSTIME); // the driver's start time
}

TEST(SessionLoop, UnreachableDriverEndsWithoutAReply) {
  LoopHarness h;
  h.driver_opens = false;
  h.start(command_table(), /*whole_process=*/true);
  EXPECT_TRUE(h.closed());
  EXPECT_EQ(h.exit_status(), 0);
}

} // namespace
} // namespace kivserv::test
