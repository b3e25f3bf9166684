// The wizard's commit end to end: pages, ApplyConfiguration, the server
// link, kivserv and kivdrvd on simulated new-interface controllers at
// firmware numbers 1810, 1861, 1862 and 1900. What reached the controllers
// comes from the simulated host's journal, in order; refusals are
// injected; the resets' minute passes on the simulated clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "clients/common/files/kept_configuration.h"

#include "clients/san/engine/config_engine.h"
#include "clients/san/wizard/finish_page.h"
#include "clients/san/wizard/welcome_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/support/process.h"

namespace wizardtest {
namespace {

using san::WizardPage;

struct WizardHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/wizard.json"; }
};

// The scenario's controllers, in order.
enum : uint8_t { k1900, k1810, k1861, k1862, kNear, kApart };

// The commit on a scenario's controllers: the wizard opened from the
// Administration menu, a new configuration's pages pressed to Finish, the
// commit's boxes answered.
template <class Host> class CommitOn : public WizardOn<Host> {
protected:
  // The wizard's welcome page on controller; after method (386 assisted,
  // 387 automatic) the new configuration's first page is in front.
  san::CRaidSheet &NewConfiguration(uint8_t controller, int method) {
    this->Open(controller);
    san::CRaidSheet *sheet = this->RunWizardCommand();
    EXPECT_NE(sheet, nullptr);
    this->ExpectMethod(385);
    this->Click(*sheet->Page(WizardPage::kWelcome), method);
    return *sheet;
  }
  // The kept copy opened through File > Open Configuration, once the menu
  // offers it (the window has read the controller again), and confirmed.
  void OpenKeptCopy(const std::string &path) {
    ASSERT_TRUE(clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      return clienttest::MenuItemEnabled(this->Frame(), san::cmd::kOpenConfiguration);
    }));
    this->ExpectFileDialog(path, "Open");
    this->ExpectTyped("YES");
    this->Choose(san::cmd::kOpenConfiguration);
  }
  // Where the first commit that loses the controller's configuration keeps it.
  std::string KeptCopy() const { return this->app->Context().data_folder + "/rukcl-held-1.ucf"; }
  // The closed sheet deleted (it goes once the event loop gets to it).
  bool WizardGone() {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return this->app->m_pWizard == nullptr;
    });
  }
};

class Commit : public CommitOn<WizardHost> {
protected:
  void SetUp() override {
    CommitOn<WizardHost>::SetUp();
    if (HasFatalFailure()) return;
    app->settings.config_preference = {1, 1, 1, 0, 5, 1, 100}; // initialise
  }
  // The wizard on controller in the automatic new configuration, at its
  // Finish page.
  san::CFinishPage &AutomaticNew(uint8_t controller) {
    Open(controller);
    san::CRaidSheet *sheet = RunWizardCommand();
    EXPECT_NE(sheet, nullptr);
    ExpectMethod(385);
    Click(*sheet->Page(WizardPage::kWelcome), 387);
    EXPECT_EQ(sheet->Active(), WizardPage::kFinish);
    return *static_cast<san::CFinishPage *>(sheet->Page(WizardPage::kFinish));
  }
  // What reached the simulated controller at path after entry mark.
  std::vector<std::string> SentTo(const std::string &path, size_t mark) {
    std::vector<std::string> out;
    for (const nlohmann::json &e : server.Journal())
      if (e["seq"].get<size_t>() > mark && e["where"] == path)
        out.push_back(e["kind"].get<std::string>() + " " + e["bytes"].get<std::string>());
    return out;
  }
  // The modal long-operation status dialog the commit runs, closed.
  void ExpectRunStatus() {
    boxes.ExpectDialog("CLongOpStatusDlg", [](QDialog &d) { return d.result(); });
  }
  // The run status dialogs shown so far.
  size_t RunStatusShown() const {
    const std::vector<std::string> &d = boxes.Dialogs();
    return size_t(std::count(d.begin(), d.end(), "CLongOpStatusDlg"));
  }
  // Cancel on the page in front: the sheet goes.
  void CancelWizard() {
    ASSERT_TRUE(PressOnPage(*san::OpenWizard(), "Cancel"));
    ASSERT_TRUE(WizardGone());
  }
  // The automatic new configuration committed: the typed YES, the
  // initialisation's status dialog, the wizard gone, no box.
  void CommitAutomaticNew(san::CFinishPage &finish) {
    const size_t shown = boxes.Boxes().size();
    ExpectTyped("yes");
    ExpectRunStatus();
    Click(finish, 420);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(boxes.Boxes().size(), shown) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(WizardGone());
  }
  static bool Has(const std::vector<std::string> &lines, const std::string &start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(start, 0) == 0; });
  }
  // The requests kivserv took after log position from, by code ("0x30").
  std::vector<std::string> Requests(size_t from) {
    const std::string log = server.ServerLog();
    std::vector<std::string> out;
    const std::string key = "): cmd ";
    for (size_t at = log.find(key, from); at != std::string::npos; at = log.find(key, at + 1)) {
      const size_t begin = at + key.size();
      out.push_back(log.substr(begin, log.find_first_of(" \n", begin) - begin));
    }
    return out;
  }
};

constexpr const char *kResetNotice = "Initiating controller system reset.\nReset will take 30+ seconds.";

TEST_F(Commit, AutomaticNewAt1900WritesInOrderWithoutAReset) {
  san::CFinishPage &finish = AutomaticNew(k1900);
  EXPECT_EQ(finish.Summary().raid, 5);
  EXPECT_EQ(finish.Summary().spares, 1);
  EXPECT_EQ(finish.Summary().logical_drives, 1);
  EXPECT_GT(finish.Summary().logical_mb, 0u);
  EXPECT_TRUE(clienttest::SaveOpened(*san::OpenWizard(), "san", "CFinishPage"));
  const size_t mark = JournalMark();
  const size_t log = server.ServerLog().size();
  ExpectTyped("yes");
  ExpectRunStatus();
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());

  // Parameter block first (the applied stripe size came with the
  // controller window's load), the write; then the device walk, the
  // system-device scan and the initialisation.
  const std::vector<std::string> sent = SentTo("/dev/sg0", mark);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].substr(0, 15), "cdb 22 00 d0 00");
  EXPECT_TRUE(Has(sent, "cdb 22 00 ca 00 00 01")) << testing::PrintToString(sent);
  const std::vector<std::string> requests = Requests(log);
  const auto at = [&](const std::string &code) {
    return std::find(requests.begin(), requests.end(), code) - requests.begin();
  };
  EXPECT_LT(at("0x30"), at("0x3"));
  EXPECT_LT(at("0x3"), at("0x28"));
  EXPECT_LT(at("0x28"), at("0x25"));
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "0x25"), 1) << "one logical drive";
  // The wizard is gone; the window shows the new drive; one modal status
  // dialog follows the initialisation.
  EXPECT_TRUE(WizardGone());
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 1);
  EXPECT_EQ(RunStatusShown(), 1u);
  EXPECT_EQ(app->m_pInitStatusDlg, nullptr);
  EXPECT_EQ(Engine().Wizard().InitStartedFlag, 0);
  EXPECT_EQ(Description().AppliedStripeSize, Engine().Wizard().ControllerStripeSize);
}

TEST_F(Commit, At1810EveryWriteResetsAndTheWindowOpensTheInitialisationStatus) {
  san::CFinishPage &finish = AutomaticNew(k1810);
  ExpectTyped("YES");
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(WizardGone());
  EXPECT_TRUE(Pump([&] { return app->m_pInitStatusDlg != nullptr; })) << "the initialisation's status window";
  EXPECT_EQ(RunStatusShown(), 0u);
}

// The reset's minute keeps the windows painting: a timer set as the
// WARNING closes fires after the reset's box, before the reset's first
// wait is over, while the sheet still shows.
TEST_F(Commit, TheResetsWaitKeepsTheWindowsPainting) {
  san::CFinishPage &finish = AutomaticNew(k1810);
  struct Seen {
    bool fired = false, reset_told = false, sheet_shown = false;
    uint64_t waited = 0;
  } seen;
  boxes.ExpectDialog("CWarningDlg", [&](QDialog &d) {
    clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), "YES");
    clienttest::Press(d, "OK");
    const uint64_t before = sim_clock->slept_ms;
    QTimer::singleShot(0, &finish, [&, before] {
      seen.fired = true;
      const std::vector<std::string> told = BoxTexts();
      seen.reset_told = std::find(told.begin(), told.end(), kResetNotice) != told.end();
      seen.sheet_shown = san::OpenWizard() && san::OpenWizard()->isVisible();
      seen.waited = sim_clock->slept_ms - before;
    });
    return d.result();
  });
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(seen.fired);
  EXPECT_TRUE(seen.reset_told) << "after the reset's box";
  EXPECT_TRUE(seen.sheet_shown);
  EXPECT_LT(seen.waited, 40000u) << "within the reset's first wait";
  EXPECT_TRUE(WizardGone());
}

TEST_F(Commit, At1861TheWindowGetsTheStatusMessageAndAt1862TheDialogRunsOnce) {
  {
    san::CFinishPage &finish = AutomaticNew(k1861);
    ExpectTyped("yes");
    Click(finish, 420);
    EXPECT_TRUE(Pump([&] { return app->m_pInitStatusDlg != nullptr; })) << "the initialisation's status window";
    EXPECT_EQ(RunStatusShown(), 0u);
    ASSERT_TRUE(WizardGone());
  }
  san::CFinishPage &finish = AutomaticNew(k1862);
  ExpectTyped("yes");
  ExpectRunStatus();
  Click(finish, 420);
  EXPECT_TRUE(Pump([&] { return RunStatusShown() == 1; }));
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(Commit, EachDeclineSendsNothingAndKeepsTheWizard) {
  san::CFinishPage &finish = AutomaticNew(k1900);
  size_t mark = JournalMark();
  for (const char *word : {"no", ""}) {
    ExpectTyped(word);
    Click(finish, 420);
  }
  boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
    clienttest::PressId(d, 2);
    return d.result();
  });
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(Has(SentTo("/dev/sg0", mark), "cdb 22 00 ca")) << "no configuration written";
  ASSERT_NE(san::OpenWizard(), nullptr);
  EXPECT_EQ(san::OpenWizard()->Active(), WizardPage::kFinish);

  // An assisted new configuration with write back asks first; No stops it.
  san::CRaidSheet &sheet = *san::OpenWizard();
  app->settings.config_preference = {1, 0, 1, 1, 5, 0, 100};
  BackToWelcome(sheet);
  ExpectMethod(385);
  Click(*sheet.Page(WizardPage::kWelcome), 386);
  for (int page = 0; page < 4; ++page) PressOnActive(sheet, 383);
  ASSERT_EQ(sheet.Active(), WizardPage::kFinish);
  mark = JournalMark();
  boxes.ExpectBox("Use of write back cache may result in loss of data if power is interrupted before data in the "
                  "cache has been written to disk.\n\nDo you want to proceed?",
                  plat::IDNO);
  Click(*sheet.Page(WizardPage::kFinish), 420);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().back().caption, "Enable Write Cache");
  EXPECT_FALSE(Has(SentTo("/dev/sg0", mark), "cdb 22 00 ca"));
  EXPECT_EQ(boxes.Dialogs().back(), "CConfigMethodDlg") << "no typed YES after the No"
                                                       << testing::PrintToString(boxes.Dialogs());
}

TEST_F(Commit, ARefusedWriteIsToldAndKeepsTheWizardOpen) {
  san::CFinishPage &finish = AutomaticNew(k1900);
  Inject("f1900", "sub_opcode", 0xca, 0x8106, 3);
  ExpectTyped("yes");
  boxes.ExpectBox("Error in creating the new configuration.\nConfiguration save cannot be completed.", plat::IDOK);
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().size(), 1u) << testing::PrintToString(BoxTexts());
  ASSERT_NE(san::OpenWizard(), nullptr);
  EXPECT_EQ(san::OpenWizard()->Active(), WizardPage::kFinish);
  EXPECT_EQ(app->m_pInitStatusDlg, nullptr);
  EXPECT_EQ(RunStatusShown(), 0u);
}

// A configured controller that refuses the new configuration after the
// clear gets its old one written back; the write-back outlasts a busy
// answer as the image write does, and the box says the configuration is
// back. When it stays busy, the box says it could not be written back.
// However many tries were refused, one firmware box tells the refusal,
// after the last try; the controller window then shows what the controller
// holds. The wizard stays open on the configuration written back, and
// closes with a box when there is none.
TEST_F(Commit, ARefusalAfterTheClearWritesTheOldConfigurationBackInOneBoxAndTheWindowShowsWhatIsLeft) {
  {
    san::CFinishPage &first = AutomaticNew(k1900);
    ExpectTyped("yes");
    ExpectRunStatus();
    Click(first, 420);
    ASSERT_TRUE(WizardGone());
    ASSERT_EQ(Description().ControllerLogicalDriveCount, 1);
  }
  const auto logical_drives = [&] { return UnitDrives("f1900"); };
  // The hot spares the controller window draws.
  const auto spares_shown = [] {
    int spares = 0;
    for (int c = 0; c < Description().ChannelCount; ++c)
      for (int t = 0; t < Description().TargetsPerChannel; ++t) spares += san::DeviceCell(c, t).display_kind == 2;
    return spares;
  };
  const std::string held = logical_drives();
  ASSERT_NE(held, "");
  const int spares_held = spares_shown();
  ASSERT_GT(spares_held, 0) << "the automatic configuration keeps a hot spare";
  constexpr uint8_t kCreateNewConf = 0xc0;
  for (const auto &[refusals, outcome] :
       {std::pair<int, const char *>{2, "The configuration the controller held before has been written back."},
        std::pair<int, const char *>{4, "The configuration the controller held before could not be written back: "
                                        "the controller may hold no configuration now."}}) {
    SCOPED_TRACE(refusals);
    if (app->m_pWizard) CancelWizard();
    san::CFinishPage &finish = AutomaticNew(k1900);
    // The new configuration's create, then the write-back's first tries.
    Inject("f1900", "sub_opcode", kCreateNewConf, 0x8106, refusals);
    const size_t mark = JournalMark();
    const size_t shown = boxes.Boxes().size();
    const bool back = refusals == 2;
    ExpectTyped("yes");
    boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
    boxes.ExpectBox(std::string("Error in creating the new configuration.\nConfiguration save cannot be completed.\n") +
                        outcome + (back ? "" : "\n" + common::KeptNotice(KeptCopy())),
                    plat::IDOK);
    Click(finish, 420);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(boxes.Boxes().size() - shown, 2u) << testing::PrintToString(BoxTexts());
    const std::vector<std::string> sent = SentTo("/dev/sg0", mark);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string &l) { return l.rfind("cdb 22 00 c0", 0) == 0; }),
              std::min(refusals, 3) + 1)
        << "the new configuration's create, then one per try of the write-back";
    if (back) {
      ASSERT_NE(san::OpenWizard(), nullptr) << "the wizard stays open";
      EXPECT_EQ(logical_drives(), held) << "the old configuration is back";
    } else {
      EXPECT_TRUE(WizardGone());
    }
    EXPECT_EQ(Description().ControllerLogicalDriveCount, back ? 1 : 0) << "the window's logical drives";
    EXPECT_EQ(spares_shown(), back ? spares_held : 0) << "the window's hot spares";
  }
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 0);
  EXPECT_EQ(spares_shown(), 0);
}

// A plan is sent again only to the configuration it was made on. After a
// refused commit whose write-back put the old configuration back, the
// wizard stays open and its second Apply writes. After one whose
// write-back was refused as well, the wizard closes with a box that says
// what the controller holds (as the simulated host has it); the wizard
// opened again writes its configuration.
TEST_F(Commit, AfterARefusedCommitThePlanGoesOnlyToTheConfigurationItWasMadeOn) {
  CommitAutomaticNew(AutomaticNew(k1900));
  const std::string written = UnitDrives("f1900");
  ASSERT_NE(written, "");
  constexpr uint8_t kCreateNewConf = 0xc0;
  constexpr const char *kFirmwareRefusal = "Error returned by firmware. Error code : 0x8106.";
  const std::string refused = "Error in creating the new configuration.\nConfiguration save cannot be completed.\n";

  san::CFinishPage &restored = AutomaticNew(k1900);
  Inject("f1900", "sub_opcode", kCreateNewConf, 0x8106, 2); // the create and the write-back's first try
  ExpectTyped("yes");
  boxes.ExpectBox(kFirmwareRefusal, plat::IDOK);
  boxes.ExpectBox(refused + "The configuration the controller held before has been written back.", plat::IDOK);
  Click(restored, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(san::OpenWizard(), &restored.Sheet()) << "the wizard stays open";
  EXPECT_EQ(UnitDrives("f1900"), written);
  CommitAutomaticNew(restored);
  EXPECT_EQ(UnitDrives("f1900"), written);

  san::CFinishPage &lost = AutomaticNew(k1900);
  Inject("f1900", "sub_opcode", kCreateNewConf, 0x8106, 4); // the create and the write-back's three tries
  ExpectTyped("yes");
  boxes.ExpectBox(kFirmwareRefusal, plat::IDOK);
  boxes.ExpectBox(refused + "The configuration the controller held before could not be written back: the "
                            "controller may hold no configuration now.\n" +
                      common::KeptNotice(KeptCopy()),
                  plat::IDOK);
  Click(lost, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(WizardGone());
  EXPECT_EQ(UnitDrives("f1900"), "") << "the box says what the controller may hold";
  CommitAutomaticNew(AutomaticNew(k1900));
  EXPECT_EQ(UnitDrives("f1900"), written);
}

// Before a commit sends anything, what the controller holds is saved as a
// configuration file in the data folder. A refused create whose write-back
// succeeds removes it again; when the write-back is refused too, the box
// names it, the wizard closes, and File > Open Configuration on it puts
// the configuration back on the controller.
TEST_F(Commit, ARefusedWriteBackNamesTheSavedCopyAndOpenConfigurationRestoresIt) {
  CommitAutomaticNew(AutomaticNew(k1900));
  const std::string held = UnitDrives("f1900");
  ASSERT_NE(held, "");
  const std::string kept = KeptCopy();
  constexpr uint8_t kCreateNewConf = 0xc0;
  const std::string refused = "Error in creating the new configuration.\nConfiguration save cannot be completed.\n";
  for (const int refusals : {1, 2}) { // the create's, then the write-back's
    SCOPED_TRACE(refusals);
    const bool back = refusals == 1;
    san::CFinishPage &finish = AutomaticNew(k1900);
    Inject("f1900", "sub_opcode", kCreateNewConf, 0x8104, refusals);
    ExpectTyped("yes");
    boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
    boxes.ExpectBox(refused + (back ? "The configuration the controller held before has been written back."
                                    : "The configuration the controller held before could not be written back: the "
                                      "controller may hold no configuration now.\n" +
                                          common::KeptNotice(kept)),
                    plat::IDOK);
    Click(finish, 420);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(std::filesystem::exists(kept), !back) << "kept only while the controller lacks it";
    if (back) {
      EXPECT_EQ(UnitDrives("f1900"), held);
      CancelWizard();
    }
  }
  EXPECT_TRUE(WizardGone()) << "the plan was made on a configuration the controller no longer holds";
  ASSERT_EQ(UnitDrives("f1900"), "");

  boxes.ExpectBox(kResetNotice, plat::IDOK);
  OpenKeptCopy(kept);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(UnitDrives("f1900"), held) << "the saved copy written back";
}

// The configuration held cannot be read for its copy: nothing is written
// and the wizard stays open.
TEST_F(Commit, ACopyThatCannotBeSavedStopsTheWriteBeforeAnythingIsSent) {
  CommitAutomaticNew(AutomaticNew(k1900));
  const std::string held = UnitDrives("f1900");
  san::CFinishPage &finish = AutomaticNew(k1900);
  Inject("f1900", "sub_opcode", 0xcc, 0x8104); // the group's read
  const size_t mark = JournalMark();
  ExpectTyped("yes");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  boxes.ExpectBox(common::kHeldNotKept, plat::IDOK);
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = SentTo("/dev/sg0", mark);
  for (const char *write : {"cdb 22 00 ca", "cdb 22 00 c0", "cdb 22 00 d4", "cdb 22 00 d1"})
    EXPECT_FALSE(Has(sent, write)) << write << " sent\n" << testing::PrintToString(sent);
  EXPECT_EQ(UnitDrives("f1900"), held);
  ASSERT_NE(san::OpenWizard(), nullptr);
  EXPECT_EQ(san::OpenWizard()->Active(), WizardPage::kFinish);
  EXPECT_FALSE(std::filesystem::exists(KeptCopy()));
}

// A reset that fails after the configuration was written: the box says it
// was written and the reset failed (with the reset's own box where it
// shows one, its reason where it does not), names the initialisation not
// started, and the wizard closes over what the controller holds.
TEST_F(Commit, AFailedResetAfterAWriteIsToldAsWrittenWithTheInitialisationNotStarted) {
  constexpr uint8_t kResetDevice = 0x90;
  const struct {
    int status, count;
    std::vector<std::string> reset_boxes; // after "Initiating..."
    std::string reason;
  } cases[] = {
      {0x8140, 1, {"The controller reset has failed.\nError 0x0140 - Command failed"}, ""},
      {0x8106, 10, {"The controller reset has failed.\nController is busy(0x0106).\nPlease stop I/O and try again.\n"
                    "Would you like to retry the reset now?"},
       "\nThe controller has not been reset."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    san::CFinishPage &finish = AutomaticNew(k1810);
    Inject("f1810", "sub_opcode", kResetDevice, c.status, c.count);
    ExpectTyped("yes");
    boxes.ExpectBox(kResetNotice, plat::IDOK);
    for (const std::string &box : c.reset_boxes) boxes.ExpectBox(box, plat::IDNO);
    boxes.ExpectBox("The configuration has been written to the controller, but the controller reset it needs has "
                    "failed." +
                        c.reason +
                        "\nThe initialisation of logical drive 0 has not been started: start it with Initialize "
                        "Logical Drives once the controller has been reset.",
                    plat::IDOK);
    Click(finish, 420);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(WizardGone());
    const std::string drives = UnitDrives("f1810");
    EXPECT_EQ(std::count(drives.begin(), drives.end(), '\n'), 1) << "written: " << drives;
    std::string status;
    ASSERT_EQ(server.SimCtl({"status"}, &status), 0);
    const size_t unit = status.find("unit f1810\n");
    EXPECT_EQ(status.substr(unit, status.find("\nunit ", unit + 1) - unit).find(", init"), std::string::npos)
        << "no initialisation started";
    EXPECT_EQ(app->m_pInitStatusDlg, nullptr);
    EXPECT_EQ(RunStatusShown(), 0u);
    EXPECT_EQ(Description().ControllerLogicalDriveCount, 1) << "the window shows what was written";
  }
}

TEST_F(Commit, TheLunMapGoesBeforeTheConfigurationAndItsRefusalStopsTheCommit) {
  san::CFinishPage &finish = AutomaticNew(k1900);
  size_t mark = JournalMark();
  const uint64_t slept = sim_clock->slept_ms;
  ExpectTyped("yes");
  ExpectRunStatus();
  Click(finish, 420);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> sent = SentTo("/dev/sg0", mark);
  const auto first = [&](const std::string &start) {
    return std::find_if(sent.begin(), sent.end(), [&](const std::string &l) { return l.rfind(start, 0) == 0; }) -
           sent.begin();
  };
  const auto writes = std::count_if(sent.begin(), sent.end(),
                                    [](const std::string &l) { return l.rfind("cdb 22 00 d4", 0) == 0; });
  EXPECT_EQ(writes, 32) << "every record of the default map";
  const auto last_map = std::find_if(sent.rbegin(), sent.rend(),
                                     [](const std::string &l) { return l.rfind("cdb 22 00 d4", 0) == 0; });
  EXPECT_LT(sent.rend() - last_map - 1, first("cdb 22 00 ca")) << "the map before the configuration";
  EXPECT_GE(sim_clock->slept_ms - slept, 10000u) << "the map settles";
  EXPECT_TRUE(WizardGone());

  // A refused record: the transfer's boxes, the commit's, no configuration.
  san::CFinishPage &again = AutomaticNew(k1900);
  Inject("f1900", "sub_opcode", 0xd4, 0x8109, 1, 2);
  mark = JournalMark();
  ExpectTyped("yes");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
  boxes.ExpectBox("LUN Map write failed, code 0x8109, Invalid LUN map", plat::IDOK);
  boxes.ExpectBox("LUN Map write failure.\nConfiguration save cannot be completed.", plat::IDOK);
  Click(again, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  sent = SentTo("/dev/sg0", mark);
  EXPECT_FALSE(Has(sent, "cdb 22 00 ca")) << "no configuration written";
  EXPECT_FALSE(Has(sent, "cdb 22 00 c0"));
  ASSERT_NE(san::OpenWizard(), nullptr);
  EXPECT_EQ(san::OpenWizard()->Active(), WizardPage::kFinish);
}

TEST_F(Commit, DrivesOfDifferentSizesAreToldAbove512Blocks) {
  AutomaticNew(kNear);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  CancelWizard();
  boxes.ExpectBox(san::DifferentSizesText("Confyra"), plat::IDOK);
  AutomaticNew(kApart);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

struct ManualHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/manual.json"; }
};

// The controller at 2068 holds logical drives 0, 2 and 5, each in a
// configuration group of its own; the copy kept before a write holds group
// 0 alone. When the write-back after a refused create is refused too, the
// box does not promise the copy brings back what the controller held: Open
// Configuration of it brings back logical drive 0 alone.
using CommitOverGroups = CommitOn<ManualHost>;

TEST_F(CommitOverGroups, ALostWriteBackSaysTheSavedCopyHoldsGroupZeroAlone) {
  const std::string held = UnitDrives("m2068");
  ASSERT_EQ(std::count(held.begin(), held.end(), '\n'), 3) << held;
  boxes.ExpectBox(san::DifferentSizesText("Confyra"), plat::IDOK);
  san::CRaidSheet &sheet = NewConfiguration(0, 387);
  ASSERT_EQ(sheet.Active(), WizardPage::kFinish);
  Inject("m2068", "sub_opcode", 0xc0, 0x8104, 2); // the create's, then the write-back's
  ExpectTyped("yes");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  boxes.ExpectBox("Error in creating the new configuration.\nConfiguration save cannot be completed.\nThe "
                  "configuration the controller held before could not be written back: the controller may hold no "
                  "configuration now.\nIts configuration group 0 is saved in " +
                      KeptCopy() +
                      ": Open Configuration in the File menu writes that group back. The logical drives of its "
                      "further groups are not in the file.",
                  plat::IDOK);
  Click(*sheet.currentPage(), 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_TRUE(WizardGone());
  ASSERT_EQ(UnitDrives("m2068"), "");

  boxes.ExpectBox(kResetNotice, plat::IDOK);
  OpenKeptCopy(KeptCopy());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(UnitDrives("m2068"), held.substr(0, held.find('\n') + 1)) << "logical drive 0 alone";
}

// An older controller (family 2, logical drive 0 on 0:0-0:2): an assisted
// new configuration with another stripe size clears the controller before
// the LUN map goes. A refused map puts back what the controller held; when
// that write is refused too, the box names the kept copy, which Open
// Configuration writes back.
using CommitOnOlder = CommitOn<FamiliesHost>;

TEST_F(CommitOnOlder, ARefusedLunMapAfterTheStripeClearPutsTheConfigurationBack) {
  constexpr int kImageWrite = 0x60, kOldMapWrite = 88;
  const std::string held = UnitDrives("fam2");
  ASSERT_NE(held, "");
  san::CRaidSheet &sheet = NewConfiguration(Of(2), 386);
  for (int page = 0; page < 3; ++page) PressOnActive(sheet, 383);
  ASSERT_EQ(sheet.Active(), WizardPage::kOptimize1);
  auto *stripe = sheet.currentPage()->findChild<QComboBox *>("idc438");
  ASSERT_NE(stripe, nullptr);
  ASSERT_TRUE(clienttest::ChooseComboItem(*stripe, 0));
  ASSERT_NE(Description().CurrentStripeSize, Engine().GetConfigImageBuffer()[Engine().Layout().StripeCode()] * 8u)
      << "another stripe size";
  boxes.ExpectBox(san::DifferentSizesText("Confyra"), plat::IDOK);
  PressOnActive(sheet, 383);
  ASSERT_EQ(sheet.Active(), WizardPage::kFinish);
  san::CFinishPage &finish = *static_cast<san::CFinishPage *>(sheet.Page(WizardPage::kFinish));

  for (const bool back : {true, false}) {
    SCOPED_TRACE(back);
    Inject("fam2", "opcode", kOldMapWrite, 0x8104, 3);
    if (!back) Inject("fam2", "opcode", kImageWrite, 0x8104, 3, 1); // the clear goes, its write-back not
    boxes.ExpectBox("Use of write back cache may result in loss of data if power is interrupted before data in the "
                    "cache has been written to disk.\n\nDo you want to proceed?",
                    plat::IDYES);
    ExpectTyped("yes");
    boxes.ExpectBox("LUN Map write failed, code 0x0104, Unknown error", plat::IDOK);
    boxes.ExpectBox("LUN Map write failure.\nConfiguration save cannot be completed.", plat::IDOK);
    boxes.ExpectBox(back ? std::string("The configuration the controller held before has been written back.")
                         : "The configuration the controller held before could not be written back: the controller "
                           "may hold no configuration now.\n" +
                               common::KeptNotice(KeptCopy()),
                    plat::IDOK);
    Click(finish, 420);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(std::filesystem::exists(KeptCopy()), !back);
    if (back) {
      EXPECT_EQ(UnitDrives("fam2"), held);
      ASSERT_NE(san::OpenWizard(), nullptr) << "the plan was made on what the controller holds";
      EXPECT_EQ(san::OpenWizard()->Active(), WizardPage::kFinish);
    } else {
      EXPECT_EQ(UnitDrives("fam2"), "");
      ASSERT_TRUE(WizardGone()) << "the plan was made on a configuration the controller no longer holds";
    }
  }
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  OpenKeptCopy(KeptCopy());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(UnitDrives("fam2"), held) << "the kept copy written back";
}

} // namespace
} // namespace wizardtest

