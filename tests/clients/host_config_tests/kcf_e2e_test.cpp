// The ".kcf" file against the simulated host's pci0 through kivserv: the
// writer's bytes against golden files in both modes, failed requests
// leaving whole elements out, and the round trip save, clear, read, apply,
// save again.
#include <gtest/gtest.h>

#include <array>

#include "clients/host/files/kcf_file.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_config_tests/sim_editor_fixture.h"

namespace hostconfig {
namespace {

constexpr const char *kFirmwareBox = "Error returned by firmware. Error code : 0x8104.";

class KcfE2e : public SimEditor {
protected:
  void SetUp() override {
    SimEditor::SetUp();
    if (HasFatalFailure()) return;
    SetTransferValues();
    Reload();
    displayed.ReloadAll();
    CollectHotSpares();
  }
  // Each disk's tag depth, rate and width, and BIOS geometry 8 for
  // logical drive 0, so that the file carries values of its own.
  void SetTransferValues() {
    ASSERT_EQ(connection.LockController(1), 1);
    int tag = 8;
    for (const auto &[c, t] : {std::pair{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}}) {
      uint8_t *d = &connection.m_Buffer[proto::kNcmdData];
      std::fill_n(d, 16, 0);
      proto::put_u16le(d, uint16_t(tag++));
      proto::put_u16le(d + 2, 160);
      d[4] = 16;
      ASSERT_EQ(connection.SetPhysDevParameter(uint8_t(c), uint8_t(t), 0), 0);
    }
    ASSERT_EQ(connection.GetLogDevParameter(0, 0), 0);
    connection.m_Buffer[proto::kNcmdData + 5] |= 0x20;
    ASSERT_EQ(connection.SetLogDevParameter(0), 0);
    std::array<uint8_t, 128> p{};
    p[0] = 0xC6; // forced unit access, background initialisation, clustering
    p[2] = 0x70; // temporary offline, patrol read, smart mode
    p[4] = 0x21;
    p[5] = 50;
    p[6] = 5; // 8 KB
    p[7] = 9;
    p[9] = 2;
    p[10] = 6;
    p[62] = 3;
    p[64] = 7;
    p[65] = 1;
    p[73] = 5;
    p[98] = 40;
    p[99] = 30;
    p[100] = 20;
    WriteControllerParameters(p);
    ASSERT_EQ(connection.UnlockController(1), 1);
  }
  void WriteControllerParameters(const std::array<uint8_t, 128> &p) {
    std::copy(p.begin(), p.end(), &connection.m_Buffer[proto::kNcmdData]);
    ASSERT_EQ(connection.SetControllerParameter(), 0);
  }
  // The engine's spare list from the view's hot spares, as Save
  // Configuration refills it before it writes.
  void CollectHotSpares() {
    engine->spares = {};
    for (const CDiskItem &d : view.drive_items)
      if (d.present && d.state == kDriveHotSpare)
        engine->spares[++engine->spares[0]] = uint32_t(d.channel * 16 + d.target);
  }
  // The controller's configuration again, after a read of a file replaced it.
  void Refresh() {
    Reload();
    displayed.ReloadAll();
    CollectHotSpares();
  }
  void Private() {
    view.shared_mode = 0;
    view.newer_than_609 = 0;
    displayed.ReloadAll();
    CollectHotSpares();
  }
  std::string Save(int *left_out = nullptr) {
    std::string out;
    const int n = file.SaveConfigurationFile(out);
    if (left_out) *left_out = n;
    return out;
  }

  CConfigEditor displayed{surroundings};
  KcfFile file{KcfSurroundings{surroundings, &displayed, &editor}};
};

TEST_F(KcfE2e, TheWriterMatchesTheGoldenFilesAndItsFilesRead) {
  int left = -1;
  const std::string shared = Save(&left);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(shared, Golden("pci0-shared.kcf"));
  EXPECT_EQ(file.ReadConfigurationFile(shared), 0);
  ASSERT_EQ(editor.GetConfigCount(), 2) << "the spares' block joins the next group";

  Private();
  const std::string own = Save(&left);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(own, Golden("pci0-private.kcf"));
  EXPECT_EQ(file.ReadConfigurationFile(own), 0);
  EXPECT_EQ(file.ReadConfigurationFile(shared), -1) << "a version line outside shared mode";
  view.shared_mode = 1;
  EXPECT_EQ(file.ReadConfigurationFile(own), -1) << "no version line in shared mode";
}

// A refused request leaves its element out whole, with what would name
// it; the count says how many; the file still reads.
TEST_F(KcfE2e, FailedRequestsLeaveWholeElementsOut) {
  struct Case {
    const char *sub_opcode;
    int skip;
    const char *gone;  // text no longer in the file
    const char *kept;  // text still in it
    int left;          // elements left out
  };
  const Case cases[] = {
      {"201", 0, "Channel=1, Target=0", "LogicalDevice0", 1}, // the global spare's parameters
      {"201", 2, "LogicalDevice0", "LogicalDevice1", 2},      // a member of logical drive 0, and the drive
      {"206", 0, "LogicalDevice0", "LogicalDevice1", 1},      // its BIOS geometry
      {"3", 1, "LogicalDevice1", "LogicalDevice0", 1},        // logical drive 1's information
      {"208", 0, "CacheLineSize", "ControllerName", 1},       // the controller parameters
  };
  for (const Case &c : cases) {
    Refresh();
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", c.sub_opcode, "0x8104", "--count", "1", "--skip",
                      std::to_string(c.skip)},
                     &said),
              0)
        << said;
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    int left = 0;
    const std::string text = Save(&left);
    EXPECT_EQ(left, c.left) << c.sub_opcode << "\n" << text;
    EXPECT_EQ(text.find(c.gone), std::string::npos) << c.sub_opcode;
    EXPECT_NE(text.find(c.kept), std::string::npos) << c.sub_opcode << "\n" << text;
    EXPECT_EQ(file.ReadConfigurationFile(text), 0) << c.sub_opcode << "\n" << text;
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Save, clear the controller, read the file, apply it: the controller
// then holds every logical drive at its exact size and saves the same file.
TEST_F(KcfE2e, RoundTripInBothModes) {
  // Each logical drive's size and member extents, in blocks.
  const auto extents = [this] {
    std::vector<std::vector<uint32_t>> drives;
    for (uint32_t n = 0; n < connection.m_LogicalDriveCount; ++n) {
      const LogicalDriveRecord &d = connection.m_LogicalDrives[n];
      std::vector<uint32_t> e{d.size};
      for (size_t m = 0; m < d.member_count; ++m) {
        e.push_back(d.members[m].start);
        e.push_back(d.members[m].size);
      }
      drives.push_back(e);
    }
    return drives;
  };
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "private");
    if (!shared) Private();
    const auto held = extents();
    ASSERT_FALSE(held.empty());
    const std::string before = Save();
    ASSERT_EQ(connection.LockController(1), 1);
    ASSERT_EQ(connection.ClearAllGroups(), 0);
    WriteControllerParameters({});
    ASSERT_EQ(connection.UnlockController(1), 1);
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    ASSERT_EQ(connection.m_LogicalDriveCount, 0u);

    ASSERT_EQ(file.ReadConfigurationFile(before), 0);
    wizard.mode = kWizardOpenFile;
    ASSERT_EQ(file.ApplyConfigurationFile(), 0) << connection.m_LastFirmwareStatus;
    EXPECT_EQ(connection.m_LockHeld, 0u);

    Refresh();
    EXPECT_EQ(extents(), held);
    EXPECT_EQ(Save(), before);
  }
}

TEST_F(KcfE2e, ARefusedLockWritesNothing) {
  const std::string before = Save();
  ASSERT_EQ(file.ReadConfigurationFile(before), 0);
  CServerConnection other{app};
  SignOnAsAdministrator(other);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.LockController(1), 1);
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  const size_t ran = Journal().size();
  EXPECT_EQ(file.ApplyConfigurationFile(), -1);
  for (size_t i = ran; i < Journal().size(); ++i) EXPECT_NE(Journal()[i].block[21], 192) << "no group cleared";
  ASSERT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
}

// A refused parameter write is returned and the lock released; a refused
// group write shows the message and stops, and the groups the controller
// held before the clear go back.
TEST_F(KcfE2e, ApplyReturnsTheFirstFailureAndUnlocks) {
  const std::string before = Save();
  for (const char *sub : {"200", "209"}) {
    ASSERT_EQ(file.ReadConfigurationFile(before), 0);
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", sub, "0x8104", "--count", "1"}, &said), 0) << said;
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    wizard.mode = kWizardOpenFile;
    EXPECT_EQ(file.ApplyConfigurationFile(), -2) << sub;
    EXPECT_EQ(connection.m_LockHeld, 0u) << sub;
  }

  ASSERT_EQ(file.ReadConfigurationFile(before), 0);
  std::string said;
  // The second group's creation (CREATENEWCONF) is refused.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "196", "0x8104", "--count", "1", "--skip", "1"}, &said), 0)
      << said;
  boxes.ExpectBox(kFirmwareBox, plat::IDOK);
  boxes.ExpectBox(std::string(kKcfApplyFailed) + "\nThe configuration the controller held before has been written back.",
                  plat::IDOK);
  EXPECT_NE(file.ApplyConfigurationFile(), 0);
  EXPECT_EQ(connection.m_LockHeld, 0u);
  EXPECT_TRUE(boxes.AllExpectedShown());
  Refresh();
  EXPECT_EQ(Save(), before) << "the controller holds what it held";
}

} // namespace
} // namespace hostconfig
