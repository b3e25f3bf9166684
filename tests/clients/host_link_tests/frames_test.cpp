// The frames of the new-interface commands as they leave the client, one
// row per method: sub-opcode, controller, direction, length, request size,
// address and parameter bytes, the lock identifier, and what was cleared.
#include <functional>
#include <map>

#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace hostlink {
namespace {

using host::kDirFromController;
using host::kDirNone;
using host::kDirToController;

// Each test starts connected, with controller 3 current and the lock marked held by hand, so no
// lock request has reached the fake. Tests that need a real lock exchange set m_LockHeld back to 0
// first.
class Frames : public FakeLink {
protected:
  void SetUp() override {
    FakeLink::SetUp();
    c.m_NewInterface = 1;
    app.m_CurrentController = 3;
    // This administrator holds the lock with identifier 0x5A.
    app.m_Administrator = 1;
    c.m_LockSupported = c.m_LockHeld = 1;
    c.m_LockId = 0x5A;
  }
};

// One call and the frame it must produce. The controller is the one the call names, or the current
// controller 3 where it names none.
struct Row {
  const char *name;
  std::function<int(host::CServerConnection &)> call;
  uint8_t sub;
  uint8_t controller;
  uint8_t direction;
  uint32_t length;
  // Byte 110 is listed without its controller bits, which the loop adds; 112 and 113 are checked
  // on their own for every row.
  std::map<size_t, uint8_t> bytes; // request bytes 108-123 that are not 0
  // True for the calls that take their data from m_Buffer itself instead of an argument, so the
  // 0xEE fill is what must go out.
  bool keeps_data = false;         // data placed at 156 went out as placed
};

// Only the request matters here: what a call returns is ignored, and the frame is read back from
// the fake.
TEST_F(Frames, EachCommandAsSent) {
  const Bytes none, records(40, 0x33);
  // Device numbers are split low byte first: 0x8001 gives 0x01 at 108 and 0x80 at 109. The cell
  // row divides by its second argument: 22 over 16 gives 1 for byte 110 and remainder 6 for byte
  // 109.
  const Row rows[] = {
      {"GetControllerInfo", [](auto &c) { return c.GetControllerInfo(); }, 1, 3, 1, 1024, {}},
      {"GetLogDevInfoValid", [](auto &c) { return c.GetLogDevInfoValid(2, 7); }, 3, 2, 1, 256, {{108, 7}}},
      {"GetPhysDevInfoValid", [](auto &c) { return c.GetPhysDevInfoValid(2, 1, 4, 0, false); }, 5, 2, 1, 512,
       {{109, 4}, {110, 1}}},
      {"GetPhysDevInfoValid clear", [](auto &c) { return c.GetPhysDevInfoValid(2, 1, 4, 2, true); }, 5, 2, 1, 512,
       {{108, 2}, {109, 4}, {110, 1}, {114, 1}}},
      {"GetXlddMap", [](auto &c) { return c.GetXlddMap(); }, 14, 3, 1, 12, {}},
      {"GetClusterMap", [](auto &c) { return c.GetClusterMap(1); }, 16, 1, 1, 260, {}},
      {"LocateDevice", [](auto &c) { return c.LocateDevice(2, 1, 5, 0); }, 148, 2, 0, 0, {{109, 5}, {110, 1}}},
      {"LocateDeviceByNumber", [](auto &c) { return c.LocateDeviceByNumber(2, 0x8001, 17); }, 148, 2, 0, 0,
       {{108, 0x01}, {109, 0x80}, {114, 17}}},
      {"NvramEventOpClear", [](auto &c) { return c.NvramEventOpClear(); }, 153, 3, 0, 0, {}},
      {"NvramEventOpGetInfo", [](auto &c) { return c.NvramEventOpGetInfo(); }, 153, 3, 1, 16, {{114, 1}}},
      {"NvramEventOpRead", [](auto &c) { return c.NvramEventOpRead(0x01020304); }, 153, 3, 1, 64,
       {{114, 3}, {116, 4}, {117, 3}, {118, 2}, {119, 1}}},
      {"BkgndPtrlOpStart", [](auto &c) { return c.BkgndPtrlOpStart(); }, 154, 3, 0, 0, {}},
      {"BkgndPtrlOpStop", [](auto &c) { return c.BkgndPtrlOpStop(); }, 154, 3, 0, 0, {{114, 1}}},
      {"BkgndPtrlOpStatus", [](auto &c) { return c.BkgndPtrlOpStatus() ? 0 : -1; }, 154, 3, 1, 8, {{114, 2}}},
      {"CreateNewConf", [&](auto &c) { return c.CreateNewConf(records); }, 192, 3, 2, 40, {{123, 0x5A}}},
      {"DeleteRaidDev", [](auto &c) { return c.DeleteRaidDev(0x8002); }, 193, 3, 0, 0,
       {{108, 2}, {109, 0x80}, {123, 0x5A}}},
      {"AddNewConf", [&](auto &c) { return c.AddNewConf(records, 0x8003); }, 196, 3, 2, 40,
       {{108, 3}, {109, 0x80}, {123, 0x5A}}},
      {"XlatePhysDevCmd", [](auto &c) { return c.XlatePhysDevCmd(1, 6); }, 197, 3, 1, 16, {{109, 6}, {110, 1}}},
      {"TranslatePhysDevToRaidDev", [](auto &c) { return int(c.TranslatePhysDevToRaidDev(1, 6)); }, 197, 3, 1, 16,
       {{109, 6}, {110, 1}}},
      {"TranslateCellToRaidDev", [](auto &c) { return int(c.TranslateCellToRaidDev(16 + 6, 16)); }, 197, 3, 1, 16,
       {{109, 6}, {110, 1}}},
      {"ZovaCommand", [&](auto &c) { return c.ZovaCommand(records, 0x8004); }, 198, 3, 2, 40,
       {{108, 4}, {109, 0x80}, {123, 0x5A}}},
      {"ExpandMoveCopyControl", [](auto &c) { return c.ExpandMoveCopyControl(0x8005); }, 199, 3, 0, 0,
       {{108, 5}, {109, 0x80}, {114, 4}}},
      {"SetPhysDevParameter", [](auto &c) { return c.SetPhysDevParameter(1, 2, 0); }, 200, 3, 2, 16,
       {{109, 2}, {110, 1}, {123, 0x5A}}, true},
      {"GetPhysDevParameter", [](auto &c) { return c.GetPhysDevParameter(2, 1, 2, 0); }, 201, 2, 1, 16,
       {{109, 2}, {110, 1}}},
      {"ClearConfGroup", [](auto &c) { return c.ClearConfGroup(0x8006); }, 202, 3, 0, 0,
       {{108, 6}, {109, 0x80}, {123, 0x5A}}},
      {"GetDevConfInfo", [](auto &c) { return c.GetDevConfInfo(0x8007); }, 203, 3, 1, 4096, {{108, 7}, {109, 0x80}}},
      {"GetLogDevParameter", [](auto &c) { return c.GetLogDevParameter(2, 9); }, 206, 2, 1, 16, {{108, 9}}},
      {"SetLogDevParameter", [](auto &c) { return c.SetLogDevParameter(9); }, 207, 3, 2, 16,
       {{108, 9}, {123, 0x5A}}, true},
      {"GetControllerParameter", [](auto &c) { return c.GetControllerParameter(2); }, 208, 2, 1, 128, {}},
      {"SetControllerParameter", [](auto &c) { return c.SetControllerParameter(); }, 209, 3, 2, 128, {{123, 0x5A}},
       true},
      {"ClearConfSuspMode", [](auto &c) { return c.ClearConfSuspMode(); }, 210, 3, 0, 0, {}},
      {"GetEnvStatus", [](auto &c) {
         Bytes out(4096);
         return c.GetEnvStatus(2, 255, out);
       }, 215, 2, 1, 4096, {{114, 255}}},
      {"GetBdtForSysDrive", [](auto &c) {
         Bytes out(4092);
         return c.GetBdtForSysDrive(0x0003, out);
       }, 224, 3, 1, 4092, {{108, 3}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Stale bytes everywhere: what the command does not write must go out cleared.
    c.m_Buffer.fill(0xEE);
    row.call(c);
    // Takes the newest frame, so a call that sent nothing would be measured against the previous
    // row's request.
    const Bytes r = Last();
    // Only outgoing data lengthens the request: CreateNewConf sends 156 + 40 = 196 bytes, while
    // GetControllerInfo announces 1024 and still sends 156.
    const uint32_t request = 156 + (row.direction == kDirToController ? row.length : 0);
    // Has to stop the test on a mismatch, since the checks below index into the frame up to byte
    // 156.
    ASSERT_EQ(r.size(), request);
    EXPECT_EQ(r[4], 48);
    EXPECT_EQ(r[8], row.controller);
    EXPECT_EQ(r[20], row.direction);
    EXPECT_EQ(proto::get_u32le(&r[16]), row.length);
    EXPECT_EQ(proto::get_u32le(&r[96]), row.length);
    EXPECT_EQ(r[94], 32);
    EXPECT_EQ(r[112], 64);
    EXPECT_EQ(r[113], row.sub);
    // Bytes the row does not list must be 0, which after the 0xEE fill shows that the command
    // cleared them.
    for (size_t at = 108; at <= 123; ++at) {
      if (at == 112 || at == 113) continue;
      uint8_t want = row.bytes.count(at) ? row.bytes.at(at) : 0;
      // The controller sits above the low three bits: controller 2 with a listed 1 gives 1 | 16 =
      // 17.
      if (at == 110) want = uint8_t(want | row.controller << 3);
      EXPECT_EQ(r[at], want) << "byte " << at;
    }
    // The address is repeated at 9 to 11 in reverse order and without the controller bits: 108 =
    // 2, 109 = 4, 110 = 17 gives 1, 4, 2.
    EXPECT_EQ(Bytes(r.begin() + 9, r.begin() + 12), (Bytes{uint8_t(r[110] & 7), r[109], r[108]}));
    if (row.direction == kDirToController) {
      EXPECT_EQ(r[156], row.keeps_data ? 0xEE : 0x33) << "the data";
    }
  }
}

TEST_F(Frames, WritesCarryTheLockIdOnlyForAnAdministratorHoldingIt) {
  struct Case {
    int administrator;
    uint32_t supported, held;
    uint8_t expected;
  };
  // The first case meets all three conditions and each later one drops a single condition.
  // m_LockId stays 0x5A throughout, so a 0 means the identifier was withheld.
  for (const Case k : {Case{1, 1, 1, 0x5A}, Case{0, 1, 1, 0}, Case{1, 0, 1, 0}, Case{1, 1, 0, 0}}) {
    app.m_Administrator = k.administrator;
    c.m_LockSupported = k.supported;
    c.m_LockHeld = k.held;
    c.DeleteRaidDev(0x8000);
    EXPECT_EQ(Last()[123], k.expected);
  }
}

TEST_F(Frames, TheLockKeepsThePreparedRequestAndItsIdentifier) {
  // Sub-opcode 2 is the lock request; its single data byte, at 156, is the identifier the client
  // must adopt.
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request);
    if (request[113] == 2) r[156] = 0x77;
    return r;
  });
  // m_LockId still holds 0x5A from SetUp, so finding 0x77 later proves it came from the reply.
  c.m_LockHeld = 0;
  c.m_Buffer.fill(0);
  // A marker in the data area past 156, where a prepared write would lie while the lock command
  // uses the same buffer.
  c.m_Buffer[200] = 0x99;
  EXPECT_EQ(c.LockController(1), 1);
  EXPECT_EQ(c.m_LockId, 0x77);
  EXPECT_EQ(c.m_LockHeld, 1u);
  EXPECT_EQ(c.m_Buffer[200], 0x99) << "the buffer is as before";
  const Bytes lock = Last();
  EXPECT_EQ(lock[113], 2);
  EXPECT_EQ(proto::get_u32le(&lock[16]), 1u);
  EXPECT_EQ(lock[20], kDirFromController);
  EXPECT_EQ(c.m_Quiet, 0u);
  EXPECT_EQ(c.UnlockController(1), 1);
  EXPECT_EQ(Last()[113], 4);
  // The unlock must still carry the identifier, so the held mark can be dropped only after the
  // frame is built.
  EXPECT_EQ(Last()[123], 0x77);
  EXPECT_EQ(Last()[20], kDirNone);
  EXPECT_EQ(c.m_LockHeld, 0u);
  // A refused unlock keeps the lock marked held.
  c.m_LockHeld = 1;
  Reply([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x8185); });
  // Boxes have to be announced before the call, because an unexpected one fails the test.
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8185.", plat::IDOK);
  EXPECT_EQ(c.UnlockController(1), 0);
  EXPECT_EQ(c.m_LockHeld, 1u);
}

// Battery actions: under the lock on the new interface, old opcode 113
// otherwise.
TEST_F(Frames, BatteryCommands) {
  // With no lock held, each battery call has to take and release its own.
  c.m_LockHeld = 0;
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request);
    // The opcode is tested first, since byte 113 is a sub-opcode only in a frame with opcode 48.
    if (request[4] == 48 && request[113] == 2) r[156] = 0x21;
    if (request[4] == 21) r = FakeServer::ReplyTo(request, 32);
    return r;
  });
  struct Case {
    const char *name;
    std::function<int()> call;
    uint8_t kind, value;
  };
  // 0x0102 has two different bytes, so a swapped or dropped half shows up. The new frame is
  // checked for the low byte, the old one for both.
  const Case cases[] = {
      {"SetBbuAlarmThreshold", [&] { return c.SetBbuAlarmThreshold(0x0102); }, 16, 0x02},
      {"StartBbuRecondition", [&] { return c.StartBbuRecondition(); }, 18, 1},
      {"StartBbuDischarge", [&] { return c.StartBbuDischarge(); }, 18, 2},
      {"StopBbuOperation", [&] { return c.StopBbuOperation(); }, 18, 3},
      {"StartBbuFastCharge", [&] { return c.StartBbuFastCharge(); }, 18, 4},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    c.m_NewInterface = 1;
    // The fake keeps all requests, so this count is also the index of the call's first one.
    size_t before = fake.RequestCount();
    EXPECT_EQ(k.call(), 0);
    auto requests = fake.Requests();
    // Lock, command and unlock, in that order; the command carries the identifier 0x21 that the
    // lock reply just gave.
    ASSERT_EQ(requests.size() - before, 3u);
    EXPECT_EQ(requests[before][113], 2);
    const Bytes &set = requests[before + 1];
    EXPECT_EQ(set[113], 113);
    EXPECT_EQ(set[114], k.kind);
    EXPECT_EQ(set[115], k.value);
    EXPECT_EQ(set[123], 0x21);
    EXPECT_EQ(set[20], kDirNone);
    EXPECT_EQ(requests[before + 2][113], 4);

    // The same call again on the old interface, where a single frame goes out with no lock around
    // it.
    c.m_NewInterface = 0;
    before = fake.RequestCount();
    EXPECT_EQ(k.call(), 0);
    requests = fake.Requests();
    ASSERT_EQ(requests.size() - before, 1u);
    const Bytes &old = requests[before];
    EXPECT_EQ(old[4], 21);
    EXPECT_EQ(old[24], 113);
    // Only kind 16 has a second value byte: 0x0102 goes out as 2, 1, and the other kinds end in 0.
    EXPECT_EQ(Bytes(old.begin() + 25, old.begin() + 28), (Bytes{k.kind, k.value, uint8_t(k.kind == 16 ? 1 : 0)}));
    EXPECT_EQ(old[22], kDirNone);
  }
  // The status record.
  c.m_NewInterface = 1;
  std::array<uint8_t, 12> status{};
  EXPECT_EQ(c.GetBbuInfo(status), 0);
  // The query itself is the last frame, so no unlock followed it.
  EXPECT_EQ(Last()[113], 112);
  EXPECT_EQ(Last()[114], 16);
  // Last() returns a copy that lives only to the end of the expression, so a pointer into it must
  // not be kept.
  EXPECT_EQ(proto::get_u32le(&Last()[16]), 12u);
  // A lock another client holds: the box, then nothing.
  Reply([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x8181); });
  const size_t before = fake.RequestCount();
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  EXPECT_EQ(c.StartBbuDischarge(), -1);
  // The one request is the refused lock: neither the discharge command nor an unlock follows it.
  EXPECT_EQ(fake.RequestCount() - before, 1u);
}

} // namespace
} // namespace hostlink
