// Old-interface commands, battery and shutdown through the real kivserv
// and kivdrvd on the families' controllers.
#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

class OldCommands : public Families {};

TEST_F(OldCommands, ReadsOfAnOldController) {
  const uint8_t c = Select(0);
  ASSERT_EQ(admin.m_NewInterface, 0);
  // Opcode 5 answers 96 bytes; the rest of a larger buffer is zeroed.
  std::vector<uint8_t> enquiry(1570, 0xEE);
  ASSERT_EQ(admin.SendQrcCmd(5, c, 0, 0, 0, 0, enquiry), 0);
  EXPECT_EQ(proto::get_u16le(&enquiry[40]), 0x0300);
  EXPECT_EQ(enquiry[96], 0);
  EXPECT_EQ(enquiry[1569], 0);
  // Opcode 61 and the parameter record it reads.
  std::array<uint8_t, 64> page{};
  ASSERT_EQ(admin.SendQrcCmd(61, c, 0, 0, 0, 0, page), 0);
  EXPECT_EQ(page[6], 8) << "64 KB stripes";
  ASSERT_EQ(admin.ReadControllerParameterBlock(c), 0);
  EXPECT_EQ(admin.m_Buffer[32 + 6], 8);
  // Dual status of a controller without partner, and the bus flags of its
  // online drive.
  EXPECT_EQ(admin.GetDualControllerStatus(c), 0);
  EXPECT_EQ(admin.GetBusFlagsCmd() & 0xFF, 0x01u);
  // An opcode the controller does not know comes back as its status.
  std::array<uint8_t, 16> buffer{};
  EXPECT_EQ(admin.SendQrcCmd(104, c, 0, 0, 0, 0, buffer), 0x104);
}

TEST_F(OldCommands, ParameterRecordWriteThenTheEngineBlock) {
  const uint8_t c = Select(2);
  ASSERT_EQ(admin.ReadControllerParameterBlock(c), 0);
  admin.m_Buffer[32 + 6] = 4;
  const size_t before = JournalMark();
  boxes.ExpectBox("Controller reset is recommended, it will take more than 30 seconds.\nContinue to reset controller?",
                  plat::IDNO);
  ASSERT_EQ(admin.WriteControllerParameterBlock(c, true), 0);
  const std::vector<std::string> sent = JournalSince(before);
  EXPECT_EQ(CountOld(sent, 0x3C), 1u);
  EXPECT_EQ(CountOld(sent, 0x49), 1u);
  EXPECT_EQ(CountOld(sent, 0x57), 0u) << "the reset was declined";
  ASSERT_EQ(admin.ReadControllerParameterBlock(c), 0);
  EXPECT_EQ(admin.m_Buffer[32 + 6], 4);
}

TEST_F(OldCommands, UsersReadButDoNotWrite) {
  const uint8_t c = Select(0);
  CServerConnection &user = User();
  user.m_Family = admin.m_Family;
  std::array<uint8_t, 64> page{};
  EXPECT_EQ(user.SendQrcCmd(61, c, 0, 0, 0, 0, page), 0);
  EXPECT_EQ(user.SendQrcCmd(60, c, 0, 0, 0, 0, page), -2);
  EXPECT_EQ(user.m_LastServerError, 0xF080);
  std::vector<uint8_t> image(4660);
  EXPECT_EQ(user.WriteConfigurationCmd(c, image), -2);
  EXPECT_EQ(user.m_LastServerError, 0xF080);
  // 192 goes as 83 without data, the partner's relinquish: not a user's.
  EXPECT_EQ(user.SendQrcCmd(192, c, 0, 0, 0, 0, {}), -2);
  EXPECT_EQ(user.m_LastServerError, 0xF080);
  // Read with 192 bytes back, 83 passes the server; the controller, which
  // has no failed partner, refuses the relinquish.
  std::array<uint8_t, 192> status{};
  EXPECT_EQ(user.SendQrcCmd(83, c, 0, 0, 0, 0, status), 0x109);
  // An administrator's 192 reaches the controller.
  EXPECT_EQ(admin.SendQrcCmd(192, c, 0, 0, 0, 0, {}), 0x109);
}

TEST_F(OldCommands, BatteryAndShutdownOnBothInterfaces) {
  for (int family : {0, 4}) {
    SCOPED_TRACE(family);
    Select(family);
    EXPECT_EQ(admin.m_NewInterface, family == 4 ? 1 : 0);
    std::array<uint8_t, 12> battery{};
    ASSERT_EQ(admin.GetBbuInfo(battery), 0);
    EXPECT_EQ(battery[6], family == 4 ? 70 : 90) << "charge";
    ASSERT_EQ(admin.SetBbuAlarmThreshold(300), 0);
    ASSERT_EQ(admin.StartBbuRecondition(), 0);
    ASSERT_EQ(admin.GetBbuInfo(battery), 0);
    EXPECT_EQ(proto::get_u16le(&battery[4]), 300);
    EXPECT_EQ(battery[10] & 0x70, 0x10) << "reconditioning";
    ASSERT_EQ(admin.StartBbuFastCharge(), 0);
    ASSERT_EQ(admin.GetBbuInfo(battery), 0);
    EXPECT_EQ(battery[10] & 0x70, 0x40) << "fast charging";
    ASSERT_EQ(admin.StopBbuOperation(), 0);
    ASSERT_EQ(admin.GetBbuInfo(battery), 0);
    EXPECT_EQ(battery[10] & 0x70, 0);

    std::array<uint8_t, 4> shutdown{};
    ASSERT_EQ(admin.PrepareShutdown(), 0);
    ASSERT_EQ(admin.GetShutdownStatus(shutdown), 0);
    EXPECT_EQ(shutdown[0], 1);
    ASSERT_EQ(admin.CancelShutdown(), 0);
    ASSERT_EQ(admin.GetShutdownStatus(shutdown), 0);
    EXPECT_EQ(shutdown[0], 0);
  }
  // A pair's dual-controller status and mode from its information.
  const uint8_t pair = Select(4);
  EXPECT_EQ(admin.GetDualControllerStatus(pair), 2);
  EXPECT_EQ(admin.GetDualControllerMode(pair) & 0x1000, 0x1000u);
}

} // namespace
} // namespace linktest
