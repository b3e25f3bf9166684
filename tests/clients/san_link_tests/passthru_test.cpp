// The pass-through exchange against the scripted fake: the reply checks
// with their boxes, the quiet flags, the residue, the over-temperature
// stop, and the bytes every wrapper puts into the frame.
#include <QObject>
#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <optional>

#include "clients/platform/window_messages.h"
#include "clients/san/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/san_link_tests/link_fixture.h"

namespace linktest {
using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;
namespace {

using san::CServerConnection;

// Builds the text a box is expected to show. The format must take exactly one unsigned value, and
// a result over 95 characters would be cut.
std::string Code(const char *format, unsigned code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

// Controller 2 is the current one here. Wrappers without a controller argument must put this 2
// into byte 8, while the table further down passes 5 to those that take one, so the two sources
// cannot be confused.
class PassThrough : public LinkTest {
protected:
  PassThrough() {
    context.data_port = fake.port();
    context.current_controller = 2;
    link.m_NewInterface = 1;
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  // Every pass-through is answered by reply(request) from now on.
  void Answer(std::function<Bytes(const Bytes &)> reply) {
    // The function is copied into the fake's responder, but whatever it captured by reference must
    // still be alive when the next request arrives.
    fake.Respond([reply](const Bytes &request) { return FakeServer::One(reply(request)); });
  }
  // A plain 1024-byte read that sets no quiet flag itself, so the tests can see the effect of the
  // flags and the boxes undisturbed.
  int Read1024() { return link.RetrieveDebugDump(0, 0, 0, 0, 0, 0, 1024); }

  FakeServer fake;
  CServerConnection link{context};
};

// The order is server status at 12, error byte at 7, reply length, reply code, and last the
// firmware status at 22. A reply with both 0xF080 and error byte 5 therefore reports 0xF080.
// Firmware statuses of class F and D use the server's text but stay in m_FirmwareStatus, and
// m_LastServerError remains 0.
TEST_F(PassThrough, ReplyChecksInOrder) {
  const std::string server = san::texts::kServerError, firmware = san::texts::kFirmwareError;
  // report is what ReportFirmwareError makes of the result: 0 for success, 1 when the firmware
  // gave a status, -1 when the failure came before the firmware status was checked.
  struct Case {
    const char *what;
    std::function<void(Bytes &)> change;
    std::string box; // empty: none
    int server_error, comm_error, firmware_status, report;
  } cases[] = {
      {"accepted", [](Bytes &) {}, "", 0, 0, 0, 0},
      {"server status", [](Bytes &r) { r.resize(16); proto::put_u32le(r.data(), 16); proto::put_u16le(&r[12], 0xF1D4); },
       Code(server.c_str(), 0xF1D4), 0xF1D4, 0, 0, -1},
      {"error byte", [](Bytes &r) { r[7] = 5; }, Code(server.c_str(), 5), 5, 0, 0, -1},
      {"status before error byte", [](Bytes &r) { r[7] = 5; proto::put_u16le(&r[12], 0xF080); },
       Code(server.c_str(), 0xF080), 0xF080, 0, 0, -1},
      {"100 bytes short", [](Bytes &r) { r.resize(r.size() - 100); proto::put_u32le(r.data(), uint32_t(r.size())); },
       san::texts::kCommunicationError, 0, 1, 0, -1},
      {"wrong code", [](Bytes &r) { r[4] = 0xB1; }, san::texts::kCommandMismatch, 0, 2, 0, -1},
      {"firmware refusal", [](Bytes &r) { proto::put_u16le(&r[22], 0x0104); }, Code(firmware.c_str(), 0x104), 0, 0,
       0x104, 1},
      {"new-interface refusal", [](Bytes &r) { proto::put_u16le(&r[22], 0x8106); }, Code(firmware.c_str(), 0x8106),
       0, 0, 0x8106, 1},
      {"server class F", [](Bytes &r) { proto::put_u16le(&r[22], 0xF082); }, Code(server.c_str(), 0xF082), 0, 0,
       0xF082, 1},
      {"server class D", [](Bytes &r) { proto::put_u16le(&r[22], 0xD001); }, Code(server.c_str(), 0xD001), 0, 0,
       0xD001, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // A reply with another code put the link out of step: it was closed.
    if (link.Socket() == plat::INVALID_SOCKET) {
      ASSERT_EQ(link.Connect(context.current_server_address), 0);
    }
    // k is captured by reference, which holds because the responder is replaced in the next round
    // before anything else is sent.
    Answer([&](const Bytes &request) {
      Bytes r = FakeServer::NcmdReply(request);
      k.change(r);
      return r;
    });
    // The box appears inside the call, so it has to be announced beforehand.
    if (!k.box.empty()) boxes.ExpectBox(k.box, plat::IDOK);
    const int result = Read1024();
    EXPECT_EQ(result, k.box.empty() ? 0 : -2);
    EXPECT_EQ(link.m_LastServerError, k.server_error);
    EXPECT_EQ(link.m_CommError, k.comm_error);
    EXPECT_EQ(link.m_FirmwareStatus, k.firmware_status);
    // With false the status is only classified. No second box may appear here.
    EXPECT_EQ(link.ReportFirmwareError(result, false), k.report);
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes()[0].icon, plat::BoxIcon::Error);
  EXPECT_EQ(boxes.Boxes()[0].buttons, plat::BoxButtons::Ok);
}

TEST_F(PassThrough, QuietFlagsSilenceTheNextCommandOnly) {
  Answer([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x0104); });
  // The flag covers one refusal and is cleared by it. The status itself is kept, so a caller can
  // still ask for it afterwards.
  link.m_QuietFirmwareError = 1;
  EXPECT_EQ(Read1024(), -2);
  EXPECT_EQ(link.m_QuietFirmwareError, 0);
  EXPECT_EQ(link.ReportFirmwareError(-2, false), 1);
  // Shown when asked, and by the next refusal.
  boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x104), plat::IDOK);
  link.ReportFirmwareError(-2, true);
  boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x104), plat::IDOK);
  EXPECT_EQ(Read1024(), -2);

  // The firmware quiet flag does not hide a transport failure; the other one does.
  Answer([](const Bytes &request) { Bytes r = FakeServer::NcmdReply(request); r[4] = 0xB2; return r; });
  link.m_QuietFirmwareError = 1;
  boxes.ExpectBox(san::texts::kCommandMismatch, plat::IDOK);
  EXPECT_EQ(Read1024(), -2);
  EXPECT_EQ(link.m_QuietFirmwareError, 1) << "only a reply that passes the code check spends it";
  // This flag also hides the failures that the firmware flag lets through, and such a failure is
  // enough to clear it.
  link.m_QuietAll = 1;
  EXPECT_EQ(Read1024(), -2);
  EXPECT_EQ(link.m_QuietAll, 0);

  // A quiet flag outlives a command stopped before sending.
  link.m_OverTemperatureStop = 1;
  link.m_QuietAll = 1;
  const size_t sent = fake.RequestCount();
  // The stop is checked before the quiet flags are touched. The command returns -1 and the flag
  // stays for the next command that is really sent.
  EXPECT_EQ(link.ClearConf(), -1);
  EXPECT_EQ(link.m_QuietAll, 1);
  EXPECT_EQ(fake.RequestCount(), sent);
}

// After the exchange the length at byte 96 of the link's buffer is the requested length less the
// residue: 1024 - 100 = 924. A residue above the length, such as 2000, gives 0 instead of wrapping
// round, and one with the top bit set is ignored.
TEST_F(PassThrough, TheResidueShortensTheTransferLength) {
  struct Case {
    uint32_t residue, length_after;
  } cases[] = {{0, 1024}, {100, 924}, {1024, 0}, {2000, 0}, {0x80000000u, 1024}, {0xFFFFFFFFu, 1024}};
  for (const Case &k : cases) {
    Answer([&](const Bytes &request) { return FakeServer::NcmdReply(request, 0, k.residue); });
    EXPECT_EQ(Read1024(), 0);
    EXPECT_EQ(proto::get_u32le(&link.m_Buffer[96]), k.length_after) << k.residue;
  }
}

// The copy is limited by the transfer length less the residue and by the caller's buffer. 4096 -
// 3996 copies 100 bytes, a transfer of 0xFFFFFFFF copies 200, and a residue larger than the
// transfer copies none.
TEST_F(PassThrough, EnvironmentStatusCopiesNoMoreThanCameAndFits) {
  std::array<uint8_t, 200> out{};
  struct Case {
    uint32_t transfer, residue;
    size_t copied; // into the 200-byte buffer, the rest left alone
  } cases[] = {{4096, 0, 200}, {4096, 3996, 100}, {0xFFFFFFFFu, 0, 200}, {4096, 5000, 0}};
  for (const Case &k : cases) {
    Answer([&](const Bytes &request) {
      Bytes r = FakeServer::NcmdReply(request, 0, k.residue);
      // The length is changed in the reply, so the case shows that the link does not rely on its
      // own requested 4096 but copes with what the other side claims.
      proto::put_u32le(&r[96], k.transfer);
      std::fill(r.begin() + 156, r.end(), 0x3C);
      return r;
    });
    // Without the reset, marks from the previous case would be counted again.
    out.fill(0);
    EXPECT_EQ(link.GetEnvStatus(5, 255, out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x3C), ptrdiff_t(k.copied)) << k.transfer << " " << k.residue;
  }
}

// A window that counts the close messages posted to it.
class CountingWindow : public QObject {
public:
  // Posted window messages arrive as Qt events. The type is tested first because the cast is valid
  // for that event type alone. The event still goes on to QObject, so counting does not swallow
  // it.
  bool event(QEvent *e) override {
    if (e->type() == plat::WindowMessageEvent::EventType() &&
        static_cast<plat::WindowMessageEvent *>(e)->message() == plat::WM_CLOSE)
      ++closes;
    return QObject::event(e);
  }
  int closes = 0;
  plat::LiveWindow live{this};
};

// Replies to every pass-through with a server refusal carrying firmware
// status 0x403, except the controller-information read, which shows the
// over-temperature bit (information byte 148, bit 3) when hot.
Bytes HotController(const Bytes &request, bool hot, bool info_refused) {
  Bytes r = FakeServer::NcmdReply(request);
  // Sub-opcode 1 is the information read. With info_refused it falls through to the same refusal
  // as everything else.
  if (request[113] == 1 && !info_refused) {
    if (hot) r[156 + 148] = 0x08;
    return r;
  }
  // Both statuses are set. The server status is what the link reports in m_LastServerError, and
  // the firmware status 0x403 is what makes it read the controller information.
  proto::put_u16le(&r[12], 0xF0B1);
  proto::put_u16le(&r[22], 0x403);
  return r;
}

// One refused command sets off the whole chain: status 0x403, an information read, the
// over-temperature bit, then the box, the posted close message and the stop flag. The box for the
// refusal itself does not appear.
TEST_F(PassThrough, OverTemperatureClosesTheControllerWindowAndStopsCommands) {
  CountingWindow window;
  context.controller_window = &window;
  Answer([](const Bytes &request) { return HotController(request, true, false); });
  boxes.ExpectBox(san::texts::kOverTemperature, plat::IDOK);
  EXPECT_EQ(link.ClearConf(), -2);
  EXPECT_EQ(link.m_OverTemperatureStop, 1);
  EXPECT_EQ(link.m_LastServerError, 0xF0B1) << "the refused command is reported as itself";
  // The close message is posted, not sent, so it stays in the queue until events are processed,
  // and closes would still be 0 without this line.
  QCoreApplication::sendPostedEvents(&window);
  EXPECT_EQ(window.closes, 1);
  // The count must be right before the next line indexes the second request.
  ASSERT_EQ(fake.RequestCount(), 2u);
  EXPECT_EQ(fake.Requests()[1][113], 1);

  // Stopped: nothing else goes out, but the information read does.
  EXPECT_EQ(link.ClearConf(), -1);
  EXPECT_EQ(link.GetPhysDevInfoValid(0, 0, 0, 0), -1);
  EXPECT_EQ(fake.RequestCount(), 2u);
  // The information read is exempt from the stop and does reach the server, but the controller is
  // still hot, so the caller gets -1 all the same.
  EXPECT_EQ(link.GetControllerInfo(0), -1);
  EXPECT_EQ(fake.RequestCount(), 3u);
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "the over-temperature box shows once";
}

// The information read is itself refused with 0x403 here. It must not start another read, or the
// link would go on without end, so exactly two requests go out and the first refusal is shown.
TEST_F(PassThrough, ARepeatedOverTemperatureStatusReadsTheInformationOnce) {
  Answer([](const Bytes &request) { return HotController(request, false, true); });
  boxes.ExpectBox(Code(san::texts::kServerError, 0xF0B1), plat::IDOK);
  EXPECT_EQ(link.ClearConf(), -2);
  EXPECT_EQ(fake.RequestCount(), 2u);
  EXPECT_EQ(link.m_OverTemperatureStop, 0);
  // A cool controller: the refusal is shown as it is.
  Answer([](const Bytes &request) { return HotController(request, false, false); });
  // The flag has to outlast the information read in between and silence the refusal of ClearConf.
  // No box is announced, and the flag is down afterwards.
  link.m_QuietAll = 1;
  EXPECT_EQ(link.ClearConf(), -2);
  EXPECT_EQ(link.m_QuietAll, 0);
}

TEST_F(PassThrough, TheInformationReadItselfShowsOverTemperature) {
  Answer([](const Bytes &request) { return HotController(request, true, false); });
  boxes.ExpectBox(san::texts::kOverTemperature, plat::IDOK);
  // The reply passes all checks, yet the result is -1 because of the bit in its data. The current
  // controller, 2, is found in byte 8 of the request.
  EXPECT_EQ(link.GetCurrentControllerInfo(), -1);
  EXPECT_EQ(fake.Requests().back()[8], 2);
  // Nothing stops the second information read, so the request count rises to 2. The box was
  // announced once and must not come again.
  EXPECT_EQ(link.GetControllerInfo(1), -1);
  EXPECT_EQ(fake.RequestCount(), 2u);
}

TEST_F(PassThrough, WithoutFsiModeTheServerRefusalIsShown) {
  // Changed after the connection was made, so the mode has to be taken from this field when the
  // frame is built.
  link.m_NewInterface = 0;
  Answer([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    // The fake refuses only while bit 0 of byte 5 is clear. The box therefore proves that the link
    // dropped the FSI bit from its request.
    if (!(request[5] & 1)) proto::put_u16le(&r[12], 0xF1D4);
    return r;
  });
  // Written out in full, not built from the constant, so that the wording and the hexadecimal form
  // are checked too.
  boxes.ExpectBox("Error returned by the server. Error code : 0xf1d4.", plat::IDOK);
  EXPECT_EQ(link.GetControllerInfo(0), -2);
  EXPECT_EQ(link.m_LastServerError, 0xF1D4);
}

// How much of the shared buffer a wrapper clears before it fills in its frame. Frame leaves the
// data area from byte 156 on, because those wrappers send what the caller has placed in the
// buffer. Nothing also leaves the unused frame bytes as they were.
enum class Clears { All, Frame, Nothing };

// sub is expected in byte 113, ctl in byte 8 and dir in byte 20, where 0 moves no data, 1 reads
// and 2 writes. data is expected as the length at 16 and again at 96. quiet marks wrappers whose
// firmware refusal shows no box.
struct WrapperCase {
  const char *name;
  std::function<int(CServerConnection &)> call;
  uint8_t sub, ctl, dir;
  uint32_t data;
  std::vector<std::pair<size_t, uint8_t>> bytes; // command-block bytes 108-122 it sets
  Clears clears;
  bool quiet;
};

// Gives 1, 8, 15 and so on modulo 256. As 7 is odd, no value repeats within 256 bytes.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 1);
  return v;
}

std::vector<WrapperCase> WrapperTable() {
  // The buffers are static because the returned functions use them after this function has ended.
  static std::vector<uint8_t> d16 = Pattern(16), d32 = Pattern(32), d40 = Pattern(40), d48 = Pattern(48),
                              d64 = Pattern(64), d96 = Pattern(96), d20 = Pattern(20);
  static std::array<uint8_t, 144> map{};
  static std::array<uint8_t, 4 + 12288> group{};
  static std::array<uint8_t, 64> out64{};
  static std::array<uint8_t, 100> out100{};
  static std::array<uint8_t, 4096> env{};
  // A read case writes into the map, so it is filled afresh whenever the table is built.
  map = {};
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(0xA0 + i % 16);
  using C = CServerConnection;
  const Clears A = Clears::All, F = Clears::Frame, N = Clears::Nothing;
  // Byte order differs by field. Device and group numbers go low byte first: 0x1234 is 0x34 at 108
  // and 0x12 at 109. The image offset goes high byte first and in KB: 0x41000 is 260 KB, or
  // 0x0104, hence 1 at 114 and 4 at 115. TranslatePhysDevToRaidDev returns an id, so its failure
  // value 0x7FFF is turned into -2 to suit the common check for 0.
  return {
      {"ClearConf", [](C &c) { return c.ClearConf(); }, 202, 2, 0, 0, {{114, 1}}, A, true},
      {"ClearConfDevice", [](C &c) { return c.ClearConfDevice(0x1234); }, 202, 2, 0, 0, {{108, 0x34}, {109, 0x12}}, A, false},
      {"GetGroupConfInfoQuiet", [](C &c) { return c.GetGroupConfInfoQuiet(0x0102); }, 204, 2, 1, 12288, {{114, 2}, {115, 1}}, A, true},
      {"GetGroupConfInfo", [](C &c) { return c.GetGroupConfInfo(3, group); }, 204, 2, 1, 12288, {{114, 3}, {115, 0}}, A, false},
      {"TranslatePhysDevToRaidDev", [](C &c) { return c.TranslatePhysDevToRaidDev(1, 4) == 0x7FFF ? -2 : 0; }, 197, 2, 1, 16, {{110, 1}, {109, 4}}, A, true},
      {"GetDevConfInfo", [](C &c) { return c.GetDevConfInfo(0xC001); }, 203, 2, 1, 4096, {{108, 1}, {109, 0xC0}}, A, false},
      {"DeleteRaidDev", [](C &c) { return c.DeleteRaidDev(7); }, 193, 2, 0, 0, {{108, 7}, {109, 0}}, A, false},
      {"ZovaConf", [](C &c) { return c.ZovaConf(9, d32); }, 198, 2, 2, 32, {{108, 9}}, A, false},
      {"SetRaidDevState", [](C &c) { return c.SetRaidDevState(5, 0x21); }, 130, 2, 0, 0, {{108, 5}, {114, 0x21}}, A, false},
      {"AddNewConf", [](C &c) { return c.AddNewConf(0x8001, d48); }, 196, 2, 2, 48, {{108, 1}, {109, 0x80}}, A, false},
      {"CreateNewConf", [](C &c) { return c.CreateNewConf(d16); }, 192, 2, 2, 16, {}, A, false},
      {"GetPhysDevInfoValid", [](C &c) { return c.GetPhysDevInfoValid(5, 1, 2, 3); }, 5, 5, 1, 512, {{108, 3}, {109, 2}, {110, 1}}, A, false},
      {"GetLogDevInfoValid", [](C &c) { return c.GetLogDevInfoValid(5, 4); }, 3, 5, 1, 256, {{108, 4}}, A, false},
      {"GetControllerInfo", [](C &c) { return c.GetControllerInfo(5); }, 1, 5, 1, 1024, {}, A, false},
      {"ClearConfSuspMode", [](C &c) { return c.ClearConfSuspMode(); }, 210, 2, 0, 0, {}, A, false},
      {"ResetDevice", [](C &c) { return c.ResetDevice(3); }, 144, 2, 0, 0, {{117, 3}}, A, false},
      {"KillPartner", [](C &c) { return c.KillPartner(); }, 168, 2, 0, 0, {}, A, true},
      {"RelinquishController", [](C &c) { return c.RelinquishController(); }, 169, 2, 0, 0, {}, A, true},
      {"StoreImage", [](C &c) { return c.StoreImage(d64, 0x41000); }, 44, 2, 2, 64, {{114, 0x01}, {115, 0x04}, {116, 2}}, A, false},
      {"FlashImages", [](C &c) { return c.FlashImages(); }, 46, 2, 0, 0, {}, N, false},
      {"ReadFibreConnectionInfo", [](C &c) { return c.ReadFibreConnectionInfo(5); }, 161, 5, 1, 24, {}, A, false},
      {"TransferSanMap read", [](C &c) { return c.TransferSanMap(0xD1, 6, 1, map); }, 211, 2, 1, 144, {{114, 6}, {115, 1}}, A, false},
      {"TransferSanMap write", [](C &c) { return c.TransferSanMap(0xD2, 6, 0, map); }, 212, 2, 2, 144, {{114, 6}, {115, 0}}, A, false},
      {"GetPhysDevParameter", [](C &c) { return c.GetPhysDevParameter(5, 1, 2, 3); }, 201, 5, 1, 16, {{108, 3}, {109, 2}, {110, 1}}, A, false},
      {"SetPhysDevParameter", [](C &c) { return c.SetPhysDevParameter(5, 1, 2, 3); }, 200, 5, 2, 16, {{108, 3}, {109, 2}, {110, 1}}, F, false},
      {"SetLogDevParameter", [](C &c) { return c.SetLogDevParameter(5, 4); }, 207, 5, 2, 16, {{108, 4}}, F, false},
      {"GetLogDevParameter", [](C &c) { return c.GetLogDevParameter(5, 4); }, 206, 5, 1, 16, {{108, 4}}, F, false},
      {"SetControllerParameter", [](C &c) { return c.SetControllerParameter(5); }, 209, 5, 2, 128, {}, F, false},
      {"GetControllerParameter", [](C &c) { return c.GetControllerParameter(5); }, 208, 5, 1, 128, {}, F, false},
      {"SendDeviceNcmd", [](C &c) { return c.SendDeviceNcmd(0x99, 1, 2, 3); }, 0x99, 2, 0, 0, {{110, 1}, {109, 2}, {108, 3}}, A, false},
      {"LocateDevice", [](C &c) { return c.LocateDevice(5, 1, 2, 3); }, 148, 5, 0, 0, {{110, 1}, {109, 2}, {108, 3}}, A, false},
      {"LocateDeviceByNumber", [](C &c) { return c.LocateDeviceByNumber(5, 0x0102, 1); }, 148, 5, 0, 0, {{110, 1}, {109, 2}, {108, 1}}, A, false},
      {"StartDiscovery", [](C &c) { return c.StartDiscovery(); }, 129, 2, 0, 0, {{110, 1}}, A, false},
      {"GetEnvStatus", [](C &c) { return c.GetEnvStatus(5, 255, env); }, 215, 5, 1, 4096, {{114, 255}}, A, true},
      {"MakeConsistentDataStop", [](C &c) { return c.MakeConsistentDataStop(4); }, 139, 2, 0, 0, {{108, 4}}, A, false},
      {"PassThruCdb", [](C &c) { return c.PassThruCdb(0x04030201, std::span<const uint8_t, 32>(d32.data(), 32)); }, 173, 2, 2, 32, {{114, 1}, {115, 2}, {116, 3}, {117, 4}}, N, true},
      {"PassThruInitiateRead", [](C &c) { return c.PassThruInitiateRead(0x04030201, out64); }, 174, 2, 1, 64, {{114, 1}, {117, 4}}, N, true},
      {"PassThruInitiateWrite", [](C &c) { return c.PassThruInitiateWrite(0x04030201, d40); }, 174, 2, 2, 40, {{114, 1}, {117, 4}}, N, true},
      {"PassThruInitiate", [](C &c) { return c.PassThruInitiate(0x04030201); }, 174, 2, 2, 0, {{114, 1}, {117, 4}}, N, true},
      {"GetEnclosureInfo", [](C &c) { return c.GetEnclosureInfo(2, 0x80, out100); }, 216, 2, 1, 1280, {{114, 0x80}, {115, 2}}, A, true},
      {"GetEnclosureInfoPart", [](C &c) { return c.GetEnclosureInfoPart(2, 0x81, 300); }, 216, 2, 1, 300, {{114, 0x81}, {115, 2}}, N, true},
      {"SetEnvParms", [](C &c) { return c.SetEnvParms(5, d20); }, 217, 5, 2, 20, {}, A, false},
      {"RetrieveDebugDump", [](C &c) { return c.RetrieveDebugDump(5, 2, 0x0304, 7, 8, 9, 512); }, 12, 5, 1, 512, {{117, 2}, {118, 3}, {119, 4}, {120, 7}, {121, 8}, {122, 9}}, F, false},
      {"SetHostWwnTable", [](C &c) { return c.SetHostWwnTable(d96); }, 175, 2, 2, 96, {}, A, false},
      {"GetHostWwnTable", [](C &c) { return c.GetHostWwnTable(); }, 171, 2, 1, 12288, {}, A, true},
  };
}

// Every wrapper runs twice, first against an accepting fake to check its frame, then against a
// firmware refusal to check whether it shows a box.
TEST_F(PassThrough, EveryWrapperFillsItsFrame) {
  for (const WrapperCase &w : WrapperTable()) {
    SCOPED_TRACE(w.name);
    link.m_Buffer.fill(0xEE); // what an earlier exchange left
    const bool discovery = w.sub == 129;
    if (discovery) boxes.ExpectBox(san::texts::kDiscoveryStarted, plat::IDOK);
    // An assertion, because after a failed call the last request might be that of the wrapper
    // before.
    ASSERT_EQ(w.call(link), 0);
    const Bytes r = fake.Requests().back();
    // Just writes carry data after the 156-byte frame. A read announces its length in the frame
    // and sends nothing more.
    const uint32_t request_length = 156 + (w.dir == 2 ? w.data : 0);
    ASSERT_EQ(r.size(), request_length);
    EXPECT_EQ(proto::get_u32le(&r[0]), request_length);
    EXPECT_EQ(r[4], 48);
    EXPECT_EQ(r[5], 1) << "FSI mode";
    EXPECT_EQ(r[8], w.ctl);
    EXPECT_EQ(proto::get_u32le(&r[16]), w.data);
    EXPECT_EQ(r[20], w.dir);
    EXPECT_EQ(r[94], 32);
    EXPECT_EQ(proto::get_u32le(&r[96]), w.data);
    if (w.clears != Clears::Nothing) {
      // Byte 110 is shared: the controller in the upper five bits, the channel in the lower three.
      // Controller 5 with channel 1 gives 5 * 8 + 1 = 41, so the check of the listed bytes below
      // masks it with 7.
      EXPECT_EQ(r[110] >> 3, w.ctl & 0x1F);
    }
    EXPECT_EQ(r[112], 64);
    EXPECT_EQ(r[113], w.sub);
    for (const auto &[at, value] : w.bytes) {
      EXPECT_EQ(at == 110 ? uint8_t(r[at] & 7) : r[at], value) << "byte " << at;
      if (at >= 108 && at <= 110) {
        // The address is repeated in the header in reverse order: 108 at 11, 109 at 10 and 110 at
        // 9. The copy of 110 is the channel alone, without the controller bits.
        EXPECT_EQ(r[119 - at], value) << "header copy of byte " << at;
      }
    }
    // Byte 130 travels untouched; what it holds tells what was cleared.
    EXPECT_EQ(r[130], w.clears == Clears::Nothing ? 0xEE : 0);
    if (w.clears == Clears::Frame && w.dir == 2) {
      EXPECT_EQ(r[156], 0xEE) << "the caller's data goes out";
    }
    // A quiet wrapper must not leave its flag set after a success, or the next command's refusal
    // would go unseen.
    EXPECT_EQ(link.m_QuietFirmwareError, 0);

    // The quiet column: a firmware refusal shows unless the wrapper is quiet.
    Answer([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x0104); });
    if (!w.quiet) boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x104), plat::IDOK);
    // The discovery box comes even when the command was refused, after the firmware box.
    if (discovery) boxes.ExpectBox(san::texts::kDiscoveryStarted, plat::IDOK);
    EXPECT_NE(w.call(link), 0);
    EXPECT_TRUE(boxes.AllExpectedShown());
    // Back to the accepting fake, which the next wrapper's first call needs.
    fake.Respond(FakeServer::Echo);
  }
}

TEST_F(PassThrough, WrapperResultsAndRefusals) {
  // Data that wrappers hand back.
  Answer([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request);
    // Every data byte holds its own position in the reply, so a copy from the wrong offset would
    // show. The data starts at 156, which is 0x9C.
    for (size_t i = 156; i < r.size(); ++i) r[i] = uint8_t(i);
    return r;
  });
  std::array<uint8_t, 144> map{};
  EXPECT_EQ(link.TransferSanMap(0xD1, 0, 0, map), 0);
  EXPECT_EQ(map[0], 156);
  std::vector<uint8_t> group(4 + 12288);
  EXPECT_EQ(link.GetGroupConfInfo(0, group), 0);
  // The caller's buffer begins with the length as a u32, and the data follows from byte 4. That is
  // why it must hold 4 + 12288 bytes.
  EXPECT_EQ(proto::get_u32le(group.data()), 12288u);
  EXPECT_EQ(group[4], 156);
  // The id is read low byte first from bytes 156 and 157, 0x9C and 0x9D, giving 0x9D9C.
  EXPECT_EQ(link.TranslatePhysDevToRaidDev(0, 1), 0x9D9C);
  link.m_GroupCount = 4;
  EXPECT_EQ(link.ClearConf(), 0);
  EXPECT_EQ(link.m_GroupCount, 0);

  // An invalid map on a write stays in the firmware status.
  Answer([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x8009); });
  boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x8009), plat::IDOK);
  EXPECT_EQ(link.TransferSanMap(0xD2, 0, 0, map), -2);
  EXPECT_EQ(link.m_FirmwareStatus, 0x8009);
  // An id has no room for the usual -2, so a failure is returned as 0x7FFF. The wrapper is quiet,
  // so no box is expected.
  EXPECT_EQ(link.TranslatePhysDevToRaidDev(0, 1), 0x7FFF);
  link.m_GroupCount = 4;
  EXPECT_EQ(link.ClearConf(), -2);
  // The group count is dropped even though the controller refused to clear its configuration.
  EXPECT_EQ(link.m_GroupCount, 0);

  // Refused without sending.
  const size_t sent = fake.RequestCount();
  std::vector<uint8_t> image(1024);
  EXPECT_EQ(link.StoreImage(image, 0x41001), -2) << "not whole KB";
  // The offset is sent as a 16-bit count of KB, and 65536 is the first value that does not fit.
  EXPECT_EQ(link.StoreImage(image, 65536u * 1024), -2) << "beyond 65535 KB";
  EXPECT_EQ(link.TransferSanMap(0xD3, 0, 0, map), -2);
  EXPECT_EQ(link.GetGroupConfInfo(0, std::span(group).first(100)), -2);
  EXPECT_EQ(fake.RequestCount(), sent);
  boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x8009), plat::IDOK);
  // This -2 comes from the fake, which still answers 0x8009, and not from a check in the wrapper.
  // The request count rising by one tells the two apart.
  EXPECT_EQ(link.StoreImage(image, 65535u * 1024), -2) << "the largest offset goes out";
  EXPECT_EQ(fake.RequestCount(), sent + 1);
  EXPECT_EQ(fake.Requests().back()[114], 0xFF);
  EXPECT_EQ(fake.Requests().back()[115], 0xFF);
}

TEST_F(PassThrough, DirectCommandsReturnTheFirmwareStatus) {
  Answer([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x0105); });
  std::array<uint8_t, 64> data{};
  const std::array<uint8_t, 3> parameters{7, 8, 9};
  // The box is expected although m_QuietAll is set below, since the direct forms do not look at
  // it.
  boxes.ExpectBox(Code(san::texts::kFirmwareError, 0x105), plat::IDOK);
  link.m_QuietAll = 1;
  // The direct form returns the firmware status itself where the wrappers return -2. Three
  // parameters are handed in and two reach the frame, 7 at byte 114 and 8 at 115.
  EXPECT_EQ(link.SendDirectCommandEx(0x20, 0x10, 64, 1, 2, 3, 4, 2, parameters, data), 0x105);
  EXPECT_EQ(link.m_QuietAll, 1) << "the direct forms leave the quiet flags alone";
  const Bytes r = fake.Requests().back();
  EXPECT_EQ(r[95], 0x10);
  EXPECT_EQ(r[20], 1);
  EXPECT_EQ(r[114], 7);
  EXPECT_EQ(r[115], 8);
  EXPECT_EQ(r[116], 0) << "as many parameters as the sub-opcode's value";
  Answer([](const Bytes &request) { return FakeServer::NcmdReply(request); });
  // With a length of 0 the direction byte is 0 as well, where the 64-byte read above had 1.
  EXPECT_EQ(link.SendDirectCommand(139, 0x10, 0, 4, 0, 0), 0);
  EXPECT_EQ(fake.Requests().back()[20], 0);
}

} // namespace
} // namespace linktest
