// The wizard's commit on an old-interface controller (the scripted peer,
// firmware 4.00): one image holds the whole configuration and its write
// replaces what the controller holds, so nothing is locked, cleared or
// released; the stripe bytes follow each write; a refused write is told,
// nothing follows it and the sheet closes over what the controller holds.
#include <algorithm>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_commit.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "tests/clients/host_config_tests/peer_fixture.h"

namespace hostconfig {
namespace {

class Prompts : public CommitPrompts {
public:
  bool RunWarning(int, std::string &word) override {
    word = "yes";
    ++warnings;
    return true;
  }
  int AskQuestion(const std::string &, const std::string &) override { return kAnswerYes; }
  void RunInitLogDrv() override {}
  int warnings = 0;
};

class OldInterfaceWizardCommit : public PeerTest {
protected:
  void SetUp() override {
    PeerTest::SetUp();
    DescribeOld();
    connection.m_TargetsPerChannel = 16;
    Disks(0, 5, 200000);
    s.connection = &connection;
    s.engine = engine.get();
    s.wizard = &wizard;
    s.app = &app;
    s.prompts = &prompts;
    s.clock = &clock;
    s.stripe_kb = 64;
    s.cache_line_kb = 8;
    hooks.refresh_switch = [this](int on) { refresh.push_back(on); };
    hooks.rescan = [this] { ++rescans; };
    hooks.close_sheet = [this] { ++closes; };
    // The plan: a RAID 5 of slots 0-2 from block 0, made anew.
    FillRaid5(engine->working_model);
    LogicalDriveEntry &e = engine->ld_plan[0];
    e.number = 0;
    e.state = 2;
    e.raid = 5;
    e.raw_size = 3 * 40960;
    e.logical_size = 2 * 40960;
    e.stripe_kb = 64;
    e.cache_line_kb = 8;
    engine->pages.first_new_drive = 0;
    editor.ReloadCurrent();
  }
  // What the peer was asked from entry first on, but the listing.
  std::vector<std::string> Asked(size_t first) const { return LogFrom(first); }
  size_t PassThroughFrames() const {
    const auto requests = fake.Requests();
    return size_t(std::count_if(requests.begin(), requests.end(),
                                [](const clienttest::Bytes &r) { return r.size() > 4 && r[4] == 48; }));
  }

  WizardRecord wizard;
  Prompts prompts;
  CommitSurroundings s;
  WizardCommitHooks hooks;
  EditorSurroundings surroundings{&connection, engine.get(), &view, &wizard, &app};
  CConfigEditor editor{surroundings};
  std::vector<int> refresh;
  int rescans = 0, closes = 0;
};

// New Configuration: the confirmation, then the stamp and the image, then
// the stripe bytes; no lock or clear (pass-through frames) on this
// controller; the peer holds the plan.
TEST_F(OldInterfaceWizardCommit, NewConfigurationWritesTheWholeImage) {
  wizard.mode = kWizardAutomaticNew;
  const size_t first = controller.Log().size();
  EXPECT_EQ(ApplyWizardConfiguration(s, editor, hooks), WizardCommitEnd::kClosed);
  EXPECT_EQ(prompts.warnings, 1);
  const auto asked = Asked(first);
  const auto at = [&](const char *op) { return std::find(asked.begin(), asked.end(), op) - asked.begin(); };
  ASSERT_LT(size_t(at("op79")), asked.size()) << "the 3108-byte image was written";
  EXPECT_LT(at("op73"), at("op79")) << "the stamp first";
  EXPECT_LT(at("op79"), at("op61")) << "the stripe bytes read after the write";
  EXPECT_EQ(PassThroughFrames(), 0u) << "no lock, no clear";
  EXPECT_EQ(controller.config->count, 1);
  EXPECT_EQ(controller.config->drives[0].raid & 0x7F, 5);
  EXPECT_EQ(rescans, 1);
  EXPECT_EQ(closes, 1);
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(refresh.front(), 0);
  EXPECT_EQ(refresh.back(), 1);
}

// A refused image: the box, no stripe bytes, the sheet closes over what
// the controller holds; the controller's configuration is untouched.
TEST_F(OldInterfaceWizardCommit, ARefusedImageStopsAndCloses) {
  wizard.mode = kWizardAddLogicalDrives;
  controller.Refuse(79, 0x105);
  const ConfigModel before = *controller.config;
  boxes.ExpectBox(kCreateFailed, plat::IDOK);
  const size_t first = controller.Log().size();
  EXPECT_EQ(ApplyWizardConfiguration(s, editor, hooks), WizardCommitEnd::kIncomplete);
  const auto asked = Asked(first);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "op61"), 0) << "nothing follows a refused write";
  EXPECT_EQ(PassThroughFrames(), 0u);
  EXPECT_EQ(*controller.config, before);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(refresh.back(), 1);
}

// Edit Configuration that deletes every array: the one image is written
// empty, so the controller no longer holds what the user deleted.
TEST_F(OldInterfaceWizardCommit, AnEditThatDeletesEveryArrayWritesTheEmptyConfiguration) {
  // The controller holds the RAID 5 the plan describes; the Disk Arrays
  // page shows its array.
  FillRaid5(*controller.config);
  engine->drive_groups[0].count = 3;
  engine->drive_groups[0].slots = {0, 1, 2};
  editor.ReloadCurrent();
  ASSERT_EQ(editor.GetDriveGroupCount(), 1);
  wizard.mode = kWizardEdit;
  editor.RemoveDriveGroup(0);
  ASSERT_EQ(editor.GetDriveGroupCount(), 0);
  const size_t first = controller.Log().size();
  EXPECT_EQ(ApplyWizardConfiguration(s, editor, hooks), WizardCommitEnd::kClosed);
  EXPECT_EQ(prompts.warnings, 1);
  const auto asked = Asked(first);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "op79"), 1) << "the image was written";
  EXPECT_EQ(controller.config->count, 0);
  EXPECT_EQ(closes, 1);
}

// A plan that changes nothing (every group as read, nothing removed):
// the box says so before any question; nothing is sent and the sheet
// stays open.
TEST_F(OldInterfaceWizardCommit, APlanThatChangesNothingIsToldAndSendsNothing) {
  wizard.mode = kWizardAddLogicalDrives;
  for (const auto &g : editor.groups) g->edit_state = kGroupAsRead;
  boxes.ExpectBox(kNothingToWrite, plat::IDOK);
  const size_t first = controller.Log().size();
  EXPECT_EQ(ApplyWizardConfiguration(s, editor, hooks), WizardCommitEnd::kStayOpen);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(prompts.warnings, 0);
  EXPECT_EQ(controller.Log().size(), first);
  EXPECT_EQ(closes, 0);
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(refresh.back(), 1);
}

} // namespace
} // namespace hostconfig
