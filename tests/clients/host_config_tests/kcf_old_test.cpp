// The ".kcf" file of an old-interface controller, on the scripted peer:
// the parameter lines from the 64-byte parameter block, the capability
// word and command 43, and the block the applier writes back.
#include <gtest/gtest.h>

#include "clients/host/files/kcf_file.h"
#include "tests/clients/host_config_tests/editor_fixture.h"
#include "tests/clients/host_config_tests/peer_fixture.h"

namespace hostconfig {
namespace {

class KcfOld : public PeerTest {
protected:
  void SetUp() override {
    PeerTest::SetUp();
    DescribeOld(1024);
    connection.m_TargetsPerChannel = 16;
    FillRaid5(*controller.config);
    for (int slot = 0; slot < 4; ++slot) Disk(slot, 200000);
    clienttest::Bytes &q = controller.parameters;
    q[6] = 2;    // with q[10]: 8 KB cache lines
    q[10] = 8;
    q[7] = 1;    // read-ahead
    q[8] = 33;   // background task rate
    q[9] = 0x05; // start-up option 2
    q[12] = 0x83; // channel 0: 20 MHz, tagged
    q[18] = 16;
    q[21] = 2;
    q[22] = 6;
    q[2] = 9;
    q[52] = 1;
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    editor.channels = 2;
  }

  WizardRecord wizard;
  EditorSurroundings surroundings{&connection, engine.get(), &view, &wizard, &app};
  CConfigEditor displayed{surroundings}, editor{surroundings};
  KcfFile file{KcfSurroundings{surroundings, &displayed, &editor}};
};

TEST_F(KcfOld, ParameterLinesAndTheBlockWrittenBack) {
  controller.Refuse(43, 1); // the background-initialisation query answers "on"
  std::string text;
  EXPECT_EQ(file.SaveConfigurationFile(text), 0);
  EXPECT_EQ(connection.m_ConfigGroupCount, 1);
  for (const char *line : {"\tCacheLineSize = 8KB;", "\tBackgroundTaskRate = 33;", "\tInitiatorID = 7;",
                           "\tDevicesPerSpin = 2;", "\tSequentialDelay = 6S;", "\tEnableBGInit = 1;",
                           "\tEnableReadAhead = 1;", "\tDisableBios = 1;", "\tOEMCode = 9;", "\tStartupOption = 2;",
                           "TransferSpeed=20MHz, TransferWidth=8Bit, MaxTag=16;", "(PhysicalDevice2, StartAddress=0MB, Size=20MB);"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("KCFVERSION"), std::string::npos);
  EXPECT_EQ(text.find("BIOSGeometry"), std::string::npos);

  ASSERT_EQ(file.ReadConfigurationFile(text), 0);
  controller.parameters = clienttest::Bytes(64, 0);
  const size_t first = controller.Log().size();
  EXPECT_EQ(file.ApplyConfigurationFile(), 0);
  const clienttest::Bytes &q = controller.parameters;
  EXPECT_EQ(q[8], 33);
  EXPECT_EQ(q[21], 2);
  EXPECT_EQ(q[22], 6);
  EXPECT_EQ(q[2], 9);
  EXPECT_EQ(q[7] & 1, 1);
  EXPECT_EQ(q[9] & 0x0F, 0x05);
  // The peer gives no controller information: its bus reads as 8 bits wide.
  EXPECT_EQ(q[12], 0x87) << "20 MHz, 8 bits, tagged";
  EXPECT_EQ(q[18], 16);
  EXPECT_EQ(q[52] & 3, 1);
  const auto log = LogFrom(first);
  EXPECT_NE(std::find(log.begin(), log.end(), "op60"), log.end()) << "the block was written";
  EXPECT_NE(std::find(log.begin(), log.end(), "op43"), log.end());
}

TEST_F(KcfOld, ARefusedBlockWriteIsReturned) {
  std::string text;
  file.SaveConfigurationFile(text);
  ASSERT_EQ(file.ReadConfigurationFile(text), 0);
  controller.Refuse(60, 0x105);
  const size_t first = controller.Log().size();
  EXPECT_EQ(file.ApplyConfigurationFile(), 0x105);
  const auto log = LogFrom(first);
  EXPECT_EQ(std::find(log.begin(), log.end(), "op28"), log.end()) << "nothing after the refused write";
}

} // namespace
} // namespace hostconfig
