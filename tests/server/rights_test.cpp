// The rights as a client meets them, through the kivserv program and the
// real kivdrvd: every code before sign-on, for an ordinary user and for an
// administrator, and the pass-through commands' own rules by request.
#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "protocol/qrc_codes.h"
#include "tests/server/served_host.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;

constexpr uint8_t kNoController = 31; // addressed where a request needs a controller

// What a phase sees of a request.
enum class Outcome { Served, LoginRequired, NotSuperUser, NotACommand };

// Served means only that the request got past the rights check. Any status other than the three
// named ones counts, including an error from the handler or the driver, so the requests need not
// succeed on controller 31.
Outcome outcome_of(uint16_t status) {
  switch (status) {
  case st::kLoginRequired: return Outcome::LoginRequired;
  case st::kNotSuperUser: return Outcome::NotSuperUser;
  case st::kCommandNotImpl: return Outcome::NotACommand;
  default: return Outcome::Served;
  }
}

const char *name_of(Outcome o) {
  switch (o) {
  case Outcome::Served: return "served";
  case Outcome::LoginRequired: return "login required";
  case Outcome::NotSuperUser: return "not super-user";
  default: return "not a command";
  }
}

// The defaults make a reading request with the new-interface flag set. Flags come before length
// here but after it in make_ncmd_request(), so take care when passing either.
Bytes ncmd(uint8_t sub, uint8_t direction = kPassDirIn, uint8_t flags = kKivsFlagNewInterface, uint32_t length = 16) {
  return make_ncmd_request(kNoController, sub, direction, length, flags);
}

Bytes qrc_cmd(uint8_t opcode, uint8_t direction = kPassDirIn, uint32_t length = 16) {
  // Only an outgoing request carries its data in the frame. For the other directions the length
  // field states the size and the frame ends after the fixed part.
  Bytes f = make_request(KIVS_QRC_CMD, kQrcCmdFrameSize + (direction == kPassDirOut ? length : 0));
  f[kKhCtl] = kNoController;
  put_u32le(&f[kQrcCmdDataLength], length);
  f[kQrcCmdDirection] = direction;
  f[kQrcCmdOpcode] = opcode;
  return f;
}

Bytes qrc_cdb(uint8_t opcode, uint8_t direction = kPassDirIn, uint32_t length = 36) {
  Bytes f = make_request(KIVS_QRC_CDB, kQrcCdbFrameSize + (direction == kPassDirOut ? length : 0));
  f[kKhCtl] = kNoController;
  put_u32le(&f[kQrcCdbDataLength], length);
  f[kQrcCdbDirection] = direction;
  f[kQrcCdbOpcode] = opcode;
  return f;
}

Bytes hba(uint8_t direction, uint32_t length = 64) {
  Bytes f = make_request(KIVS_HBA_CMD, kHbaFrameSize + (direction == kPassDirOut ? length : 0));
  f[kHbaDirection] = direction;
  put_u32le(&f[kHbaDataLength], length);
  return f;
}

Bytes remote(uint32_t code) {
  Bytes f = make_request(KIVS_REMOTEIOCTL, kRioSize + qrc_record_size(code));
  put_u32le(&f[kRioCode], code);
  // These three codes get the controller number at record byte 4; for other codes the record stays
  // as make_request() left it.
  if (code == QRCIOC_GET_CONTROLLER_INFO || code == QRCIOC_GETSIZELIMIT || code == QRCIOC_SETSIZELIMIT)
    f[kRioRecord + 4] = kNoController;
  return f;
}

// A request of each code that passes its handler's own checks.
Bytes request_for(uint8_t code) {
  // The codes listed need more than a bare header. 44, 32 and 48 are the exact lengths the event,
  // bad block and request sense handlers insist on, and the pass-through requests are reading ones
  // that an ordinary user may send.
  switch (code) {
  case KIVS_QRC_CDB: return qrc_cdb(0x12);
  case KIVS_QRC_CMD: return qrc_cmd(0xD4);
  case KIVS_EVENT_INFO: return make_request(code, 44);
  case KIVS_HBA_CMD: return hba(kPassDirIn);
  case KIVS_GET_BADBLOCK_INFO: return make_request(code, 32);
  case KIVS_GET_REQSENSE_INFO: return make_request(code, 48);
  case KIVS_REMOTEIOCTL: return remote(QRCIOC_GETEVENT);
  case KIVS_QRC_NCMD: return ncmd(1);
  default: {
    Bytes r = make_request(code);
    r[kKhCtl] = kNoController;
    return r;
  }
  }
}

// Each test gets a fixture of its own and with it a freshly started host, so sessions and state do
// not carry over between tests.
class Rights : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test asks for a session on a host
  // that did not start.
  void SetUp() override { ASSERT_TRUE(host.start()) << host.describe(); }
  // Sends each request on the session and checks what it met.
  void expect(ServerProcess &s, const char *phase, const std::vector<std::pair<Bytes, Outcome>> &cases) {
    // The requests go out one after another on a single session. A reply shorter than a header
    // ends this function and skips the remaining cases, but the calling test goes on.
    for (const auto &[request, want] : cases) {
      Bytes r = s.exchange(request);
      ASSERT_GE(r.size(), 16u) << phase << ": code " << int(request[kKhCmd]);
      EXPECT_EQ(r[kKhCmd], uint8_t(request[kKhCmd] | 0x80));
      // Compared as text so that a failure prints the outcome's name. One side is a std::string,
      // which makes the comparison go by content and not by pointer.
      EXPECT_EQ(name_of(outcome_of(status_of(r))), std::string(name_of(want)))
          << phase << ": code " << int(request[kKhCmd]) << ", status " << std::hex << status_of(r);
    }
  }
  ServedHost host;
};

// Sends 255 of the 256 possible command bytes in each of three sessions and compares the outcome
// with the group's column for that phase. Before sign-on even a code that is no command is
// answered with login required; only a signed-on client learns that it does not exist.
TEST_F(Rights, EveryCodeByPhase) {
  struct Group {
    std::vector<uint8_t> codes;
    Outcome nobody, user, admin;
  };
  std::vector<uint8_t> not_commands = {0};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 50; c <= 255; ++c) not_commands.push_back(uint8_t(c));
  const Group groups[] = {
      {not_commands, Outcome::LoginRequired, Outcome::NotACommand, Outcome::NotACommand},
      // Served before sign-on (21 as the error-log read, 48 reading).
      {{1, 2, 21, 47, 48, 49}, Outcome::Served, Outcome::Served, Outcome::Served},
      // Any signed-on user.
      {{3, 4, 5, 6, 12, 13, 18, 20, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 39, 40, 41, 42, 43, 44,
        45, 46},
       Outcome::LoginRequired, Outcome::Served, Outcome::Served},
      // The administrator right.
      {{7, 8, 9, 10, 11, 14, 15, 16, 17, 19, 37, 38}, Outcome::LoginRequired, Outcome::NotSuperUser, Outcome::Served},
  };
  // Every code but the sign-on's is in one group.
  std::vector<int> seen(256, 0);
  for (const Group &g : groups)
    for (uint8_t c : g.codes) ++seen[c];
  // Guards the table itself: a code that is missing or listed twice fails here, before anything is
  // sent. The one code in no group is 23, the sign-on.
  for (int c = 0; c < 256; ++c) ASSERT_EQ(seen[c], c == KIVS_LOGIN_PASSWD ? 0 : 1) << "code " << c;

  for (Who who : {Who::Nobody, Who::User, Who::Admin}) {
    // One new session for each phase, so the outcomes depend on who signed on and not on an
    // earlier phase.
    auto s = host.session(who);
    ASSERT_TRUE(s);
    std::vector<std::pair<Bytes, Outcome>> cases;
    for (const Group &g : groups)
      for (uint8_t c : g.codes)
        cases.emplace_back(request_for(c), who == Who::Nobody ? g.nobody : who == Who::User ? g.user : g.admin);
    expect(*s, who == Who::Nobody ? "not signed on" : who == Who::User ? "user" : "administrator", cases);
  }
}

TEST_F(Rights, PassThroughRequestsOfAUser) {
  auto user = host.session(Who::User);
  ASSERT_TRUE(user);
  std::vector<std::pair<Bytes, Outcome>> cases;
  // 46: the reading requests, and others.
  for (uint32_t code : {QRCIOC_GET_DRIVER_VERSION, QRCIOC_GETSYSINFO, QRCIOC_GETEVENT, QRCIOC_GETBADBLOCK,
                        QRCIOC_GETREQSENSE, QRCIOC_GETCTLPHYSDEVSTAT, QRCIOC_GETLOGDEVSTAT, QRCIOC_GETPHYSDEVSTAT,
                        QRCIOC_GETPHYSDEVINFOVALID, QRCIOC_GET_CONTROLLER_INFO, VQRCIOC_GETCONTROLLERINFO})
    cases.emplace_back(remote(code), Outcome::Served);
  // QRCIOC_GETEVENTCOUNT is refused here although a user may get the same count through command
  // 24. The pass-through goes by its own list of driver codes.
  for (uint32_t code : {QRCIOC_SETSIZELIMIT, QRCIOC_BUSCAN, QRCIOC_FORCEBUSCAN, QRCIOC_SETTRACEINTERVAL,
                        QRCIOC_RESETALLPHYSDEVSTAT, QRCIOC_CONFIGOSIPARAM, QRCIOC_GETEVENTCOUNT})
    cases.emplace_back(remote(code), Outcome::NotSuperUser);
  // 48: reading sub-opcodes only, and no data to the controller.
  for (uint8_t sub : {1, 3, 5, 129, 148, 197, 201, 203, 204, 206, 208, 215}) cases.emplace_back(ncmd(sub), Outcome::Served);
  for (uint8_t sub : {2, 130, 136, 140, 192, 202, 209}) cases.emplace_back(ncmd(sub), Outcome::NotSuperUser);
  // Sub-opcode 1 was served above with data coming in; the outgoing direction alone turns it into
  // a refusal.
  cases.emplace_back(ncmd(1, kPassDirOut), Outcome::NotSuperUser);
  // Same sub-opcode and direction as a served request, with another opcode byte: the list of
  // reading sub-opcodes counts only together with the opcode that ncmd() sets.
  Bytes not_controller_request = ncmd(1);
  not_controller_request[kNcmdOpcode] = 0x26;
  cases.emplace_back(not_controller_request, Outcome::NotSuperUser);
  // 21: the reading opcodes only, and no data to the controller.
  for (uint8_t op : {0x05, 0x07, 0x14, 0x1C, 0x3D, 0x4E, 0x53, 0x55, 0x59, 0x61, 0x67, 0x69, 0x6A, 0x70, 0xD1, 0xD3, 0xD4})
    cases.emplace_back(qrc_cmd(op), Outcome::Served);
  for (uint8_t op : {0x10, 0x16, 0x1E, 0x1F, 0x57, 0x06, 0x2B, 0x4D, 0x68, 0x71})
    cases.emplace_back(qrc_cmd(op), Outcome::NotSuperUser);
  cases.emplace_back(qrc_cmd(0xD4, kPassDirOut), Outcome::NotSuperUser);
  // 0x53 without data relinquishes the partner.
  cases.emplace_back(qrc_cmd(0x53, kPassDirNone, 0), Outcome::NotSuperUser);
  // 20: the reading SCSI commands only, and no data to the device.
  for (uint8_t op : {0x00, 0x03, 0x12, 0x1A, 0x1C, 0x25, 0x37, 0x3C, 0x4D, 0x5A, 0xA0})
    cases.emplace_back(qrc_cdb(op), Outcome::Served);
  // The lists for 20 and 21 are separate: 0x55 is refused here but served as a controller opcode,
  // and 0x4D is the other way round.
  for (uint8_t op : {0x04, 0x0A, 0x15, 0x2A, 0x3B, 0x55}) cases.emplace_back(qrc_cdb(op), Outcome::NotSuperUser);
  cases.emplace_back(qrc_cdb(0x12, kPassDirOut), Outcome::NotSuperUser);
  // 41: no data to the adapter.
  cases.emplace_back(hba(kPassDirIn), Outcome::Served);
  // A request that moves no data passes like a reading one; for this command only the outgoing
  // direction is refused.
  cases.emplace_back(hba(kPassDirNone, 0), Outcome::Served);
  cases.emplace_back(hba(kPassDirOut), Outcome::NotSuperUser);
  expect(*user, "user", cases);
}

TEST_F(Rights, PassThroughBeforeSignOnAndForAnAdministrator) {
  auto nobody = host.session(Who::Nobody);
  ASSERT_TRUE(nobody);
  // The answers before sign-on are not simply login required. 48 with sub-opcode 1 is served, 129
  // and 148 need a sign-on, and 202 is already answered with not super-user. For 21, 0xD4 with
  // outgoing data gets not super-user, while 0x10 gets login required here and not super-user once
  // a user has signed on.
  expect(*nobody, "not signed on",
         {{ncmd(1), Outcome::Served},
          {ncmd(129), Outcome::LoginRequired},
          {ncmd(148), Outcome::LoginRequired},
          {ncmd(202), Outcome::NotSuperUser},
          {qrc_cmd(0xD4), Outcome::Served},
          {qrc_cmd(0xD4, kPassDirOut), Outcome::NotSuperUser},
          {qrc_cmd(0x10), Outcome::LoginRequired},
          {qrc_cdb(0x12), Outcome::LoginRequired}});
  // Without the new-interface flag 48 is refused, even for an administrator.
  auto admin = host.session(Who::Admin);
  ASSERT_TRUE(admin);
  // Sent directly and not through expect(), because outcome_of() would count this status as served
  // and hide the refusal.
  Bytes r = admin->exchange(ncmd(1, kPassDirIn, 0));
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(status_of(r), st::kNcmdNotNewInterface);
  // Requests of the kinds refused to a user above, including outgoing data for 20, 41 and 48; with
  // the administrator right they must all get past the check.
  expect(*admin, "administrator",
         {{ncmd(202), Outcome::Served},
          {ncmd(209, kPassDirOut), Outcome::Served},
          {qrc_cmd(0x57), Outcome::Served},
          {qrc_cdb(0x2A, kPassDirOut), Outcome::Served},
          {hba(kPassDirOut), Outcome::Served},
          {remote(QRCIOC_SETSIZELIMIT), Outcome::Served}});
}

} // namespace
} // namespace kivserv::test
