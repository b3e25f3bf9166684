// The configuration wizard as the program builds it, in the started frame
// against the real kivserv and kivdrvd on the host client's simulated
// host (pci0: firmware 7.00, two channels of 16 targets, a RAID 5 and a
// RAID 1 and a hot spare): the menu command opens the sheet, the program
// asks its own typed confirmation, automatic New Configuration reaches the
// controller, and a failed drive closes the sheet.
#include <QTabBar>
#include <QTimer>
#include <filesystem>

#include "clients/host/shell/main_menu.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/help_browser.h"

namespace {

using namespace host;
using namespace hostwizard;

// A refused write after the clear: the configuration the controller held
// goes back and the box says whether it is back; unlocked, nothing
// initialised, the sheet closes over what the controller holds. When the
// write-back is refused too, the box names the file the configuration was
// kept in before the write, and File > Open Configuration brings it back.
TEST_F(WizardWindow, ARefusedWriteUnlocksAndWritesTheConfigurationBack) {
  const std::string drives = ControllerDrives(), spares = ControllerSpares();
  ASSERT_NE(drives, "");
  ASSERT_NE(spares, "");
  const std::string kept = app->m_Start.data_folder + "/kiv2cl-held-1.kcf";
  const struct {
    const char *refused; // creates refused: the commit's, then the write-back's
    const char *notice;
    bool back;
  } cases[] = {
      {"1", "The configuration the controller held before has been written back.", true},
      {"2", "The configuration the controller held before could not be written back: the controller may hold no "
            "configuration now.", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.refused);
    CFinishPage *finish = AutomaticNewConfiguration();
    ASSERT_NE(finish, nullptr);
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "192", "0x8104", "--count", c.refused}, &said), 0) << said;
    const uint64_t mark = JournalMark();
    ExpectWarning("yes");
    for (int i = 0; i < std::stoi(c.refused); ++i)
      boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
    boxes.ExpectBox(std::string(kCreateFailed) + "\n" + c.notice + (c.back ? "" : "\n" + KeptNotice(kept)),
                    plat::IDOK);
    ASSERT_TRUE(clienttest::PressId(*finish, 420));
    ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    std::vector<int> ran = ConfigurationCommands(mark);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), 4) << "unlocked";
    std::vector<std::string> dialogs = boxes.Dialogs();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "CPhysDevOptionsDlg"), 0);
    EXPECT_EQ(View()->Model().refresh_switch, 1);
    EXPECT_EQ(std::filesystem::exists(kept), !c.back) << "kept only while the controller lacks it";
    if (c.back) {
      EXPECT_EQ(ControllerDrives(), drives);
      EXPECT_EQ(ControllerSpares(), spares);
    }
  }
  ASSERT_EQ(ControllerDrives(), "") << "the second write-back was refused";
  std::string started_in;
  OpenConfigurationFile(kept, "YES", &started_in);
  EXPECT_EQ(started_in, QDir(QString::fromStdString(app->m_Start.data_folder)).absolutePath().toStdString())
      << "File > Open starts in the folder the box named";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(ControllerDrives(), drives);
  EXPECT_EQ(ControllerSpares(), spares);
}

// The groups the controller holds cannot be read before the write: the
// box says nothing changed, nothing but the lock and unlock is sent, no
// file is kept, and the sheet stays open over the controller as it was.
TEST_F(WizardWindow, AReadRefusedBeforeTheWriteChangesNothing) {
  const std::string drives = ControllerDrives();
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  std::string said;
  // The whole group's read, and its first page after it.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "204", "0x8104", "--count", "2"}, &said), 0) << said;
  const uint64_t mark = JournalMark();
  ExpectWarning("yes");
  boxes.ExpectBox(kHeldNotRead, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(ConfigurationCommands(mark), (std::vector<int>{2, 4}));
  EXPECT_EQ(ControllerDrives(), drives);
  EXPECT_NE(Sheet(), nullptr) << "the sheet stays open";
  EXPECT_FALSE(std::filesystem::exists(app->m_Start.data_folder + "/kiv2cl-held-1.kcf"));
}

// The program's own construction gives Open Configuration its typed
// confirmation: "YE" writes nothing, "yes" writes the file.
TEST_F(WizardWindow, TheProgramAsksTheTypedConfirmationItself) {
  ASSERT_NE(app->m_CommitPrompts, nullptr);
  const std::string path = ShellTest::dir.file("pci0.kcf");
  boxes.ExpectFile(path);
  Choose(cmd::kSaveConfiguration);
  ASSERT_TRUE(std::filesystem::exists(path));
  std::string said;
  boxes.ExpectFile(path);
  ExpectWarning("YE", &said);
  Choose(cmd::kOpenConfiguration);
  EXPECT_EQ(said, "Changing configuration is data destructive!");
  EXPECT_EQ(Sheet(), nullptr) << "refused: the file's plan is not opened";
  boxes.ExpectFile(path);
  ExpectWarning("yes");
  Choose(cmd::kOpenConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// An opened file's plan is no configuration of the controller: over an
// empty controller the WARNING says nothing is destroyed.
TEST_F(WizardWindow, TheWarningOverAnEmptyControllerIsNotDataDestructive) {
  const std::string path = ShellTest::dir.file("pci0.kcf");
  boxes.ExpectFile(path);
  Choose(cmd::kSaveConfiguration);
  ASSERT_TRUE(std::filesystem::exists(path));
  // The controller emptied behind the client's back, and the view scanned
  // again from its menu.
  CServerConnection &link = app->Link();
  ASSERT_EQ(link.LockController(1), 1);
  ASSERT_EQ(link.RefreshConfigGroupCount(), 0);
  ASSERT_EQ(link.ClearAllGroups(), 0);
  ASSERT_EQ(link.UnlockController(1), 1);
  boxes.ExpectBox("Scan devices completed.", plat::IDOK);
  Choose(cmd::kScanDevices);
  ASSERT_TRUE(Pump([&] { return View() && View()->Data().logical_drive_count == 0; }));
  std::string said;
  boxes.ExpectFile(path);
  ExpectWarning("no", &said);
  Choose(cmd::kOpenConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(said, "Existing configuration will be changed!");
  EXPECT_TRUE(SimLogicalDrives().empty()) << "nothing written";
}

TEST_F(WizardWindow, TheCommandOpensTheSheetOnItsWelcomePage) {
  ASSERT_TRUE(clienttest::MenuItemEnabled(Frame(), kWizardCommand));
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(app->m_WizardOpen);
  EXPECT_EQ(app->m_Busy, 1);
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kWelcome);
  EXPECT_EQ(sheet->windowTitle().toStdString(), GetBrandValues().wizard_name + " (" + app->m_ControllerLabel + ")");
  ASSERT_TRUE(Pump([&] { return sheet->isVisible(); }));
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CWelcomePage"));
  // Cancel closes it and the application lets go.
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), 2));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_FALSE(app->m_WizardOpen);
  EXPECT_EQ(app->m_Busy, 0);
}

// The method buttons' refusals: a cluster configuration refuses the
// automatic and assisted methods (manual stays); after Open Configuration
// (mode 4) the WARNING says so in its own words and only YES goes on.
TEST_F(WizardWindow, MethodsAreRefusedForClustersAndAfterAnOpenedFile) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  QWidget *welcome = sheet->currentPage();
  ASSERT_FALSE(sheet->EditModel()->groups.empty());
  sheet->EditModel()->groups[0]->shared_channel = 1;
  boxes.ExpectBox("Auto/Assisted Configuration does not support the clustering configuration.", plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*welcome, 387));
  boxes.ExpectBox("Auto/Assisted Configuration does not support the clustering configuration.", plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*welcome, 386));
  boxes.ExpectDialog("CConfigMethodDlg", [](QDialog &) { return int(QDialog::Rejected); });
  ASSERT_TRUE(clienttest::PressId(*welcome, 397));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kWelcome);
  sheet->EditModel()->groups[0]->shared_channel = 0;

  sheet->SetWizardMode(kWizardOpenFile);
  std::string said;
  ExpectWarning("YE", &said);
  ASSERT_TRUE(clienttest::PressId(*welcome, 387));
  EXPECT_EQ(said, kOpenedNotSaved);
  EXPECT_EQ(sheet->Mode(), kWizardOpenFile) << "refused: no method dialog, the mode stays";
  ExpectWarning("yes");
  ExpectMethod(kIdNewConfiguration);
  ASSERT_TRUE(clienttest::PressId(*welcome, 387));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet->Mode(), 8);
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kFinishPage);
}

TEST_F(WizardWindow, AssistedStepsThenADriveFailureClosesTheSheet) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  MethodDialogState seen;
  ExpectMethod(kIdNewConfiguration, &seen, "CConfigMethodDlg");
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), 386));
  EXPECT_FALSE(seen.edit_shown);
  EXPECT_EQ(seen.title, "Assisted Configuration");
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kFaultTol);
  EXPECT_EQ(sheet->Mode(), 5);
  EXPECT_EQ(sheet->PageOrder(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kFaultTol,
                                                          WizardPage::kOptimizePage, WizardPage::kLogDrvPage,
                                                          WizardPage::kOptimize1Page, WizardPage::kFinishPage}));
  const char *names[] = {"CFaultTol", "COptimizePage", "CLogDrvPage", "COptimize1Page"};
  // pci0 initialises in the background: foreground initialisation is asked.
  boxes.ExpectBox(LoadHostString(62205), plat::IDYES);
  for (const char *name : names) {
    EXPECT_EQ(sheet->currentPage()->objectName().toStdString(), name);
    EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", name));
    ASSERT_TRUE(PressOnPage("Next >"));
  }
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kFinishPage);
  EXPECT_EQ(sheet->StepMarks(), (std::array<int, 4>{1, 1, 1, 1}));
  EXPECT_EQ(sheet->currentPage()->title().toStdString(), "6.Finish");
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CFinishPage"));
  // Back to the Logical Drives page: its mark goes while it is active.
  ASSERT_TRUE(PressOnPage("< Back"));
  ASSERT_TRUE(PressOnPage("< Back"));
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kLogDrvPage);
  EXPECT_EQ(sheet->StepMarks()[2], 0);

  // Event arrival noted a failed drive: the next welcome activation ends the wizard.
  app->m_DriveFailedInWizard = 1;
  boxes.ExpectBox(LoadHostString(62205), plat::IDYES); // leaving the Logical Drives page asks again
  const std::string wizard = GetBrandValues().wizard_name;
  boxes.ExpectBox("A drive on the current controller has failed while in " + wizard + ".\nExiting " + wizard + ".",
                  plat::IDOK);
  for (int i = 0; i < 3 && Sheet() && sheet->ActivePage() != WizardPage::kWelcome; ++i)
    EXPECT_TRUE(PressOnPage("< Back"));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(app->m_WizardOpen);
}

// The Details sheet's own Close, pressed while the sheet runs modally over
// the wizard: it ends the Details sheet, the wizard stays with its mode.
TEST_F(WizardWindow, DetailsCloseEndsTheDetailsSheetNotTheWizard) {
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  int ended = -1;
  boxes.ExpectDialog("CConfyraDetails", [this, &ended](QDialog &d) {
    QWidget *page = d.findChild<QWidget *>("CDrvGroupPage");
    QPushButton *close = page ? Find<QPushButton>(page, 2) : nullptr;
    EXPECT_NE(close, nullptr);
    if (!close) return int(QDialog::Rejected);
    EXPECT_EQ(close->text(), "Close");
    // Pressed from inside the sheet's own modal loop, as a user does.
    QTimer::singleShot(0, close, [close] { clienttest::Press(*close); });
    ended = d.exec();
    return ended;
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 422));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(ended, int(QDialog::Rejected));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_NE(Sheet(), nullptr) << "the wizard stays open";
  EXPECT_EQ(Sheet()->Mode(), 8);
  EXPECT_EQ(Sheet()->ActivePage(), WizardPage::kFinishPage);
  EXPECT_TRUE(app->m_WizardOpen);
}

// F1 in the Details sheet on its tab bar and its own OK, which lie
// outside its page (whose table lists neither): the page's own help.
TEST_F(WizardWindow, F1OnTheDetailsSheetsTabBarAndButtonsOpensItsPagesHelp) {
  clienttest::HelpBrowser browser(data, ShellTest::dir.path(), "kiv", launcher::kiv2cl_help_topics());
  const HelpFromThisApp wired(*app);
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  boxes.ExpectDialog("CConfyraDetails", [](QDialog &d) {
    clienttest::PressF1On(d.findChild<QTabBar *>());
    clienttest::PressF1On(d.findChild<QWidget *>("idc1", Qt::FindDirectChildrenOnly));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 422));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const std::string page = browser.WindowPageOf(0x200D9); // the Disk Arrays page's
  EXPECT_EQ(browser.SortedPagesOnce(2), (std::vector<std::string>{page, page}));
}

TEST_F(WizardWindow, AutomaticNewConfigurationReachesTheController) {
  const uint64_t mark = JournalMark();
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->title().toStdString(), "2.Finish");
  const ProposalSummary proposal = finish->Summary();
  // pci0's six drives: a RAID 5 over five with the sixth its hot spare.
  EXPECT_EQ(proposal.raid, 5);
  EXPECT_EQ(proposal.logical_drives, 1);
  EXPECT_EQ(proposal.physical_drives, 6);
  EXPECT_EQ(proposal.hot_spares, 1);
  // Details shows the proposal in its own sheet; the mode stays.
  boxes.ExpectDialog("CConfyraDetails", [this](QDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Automatic Configuration (" + app->m_ControllerLabel + ")");
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CConfyraDetails"));
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 422));
  EXPECT_EQ(Sheet()->Mode(), 8);
  EXPECT_EQ(finish->Summary().logical_drives, 1);
  // A declined confirmation writes nothing and keeps the sheet.
  ExpectWarning("no");
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  EXPECT_NE(Sheet(), nullptr);
  EXPECT_TRUE(ConfigurationCommands(mark).empty());
  EXPECT_EQ(View()->Model().refresh_switch, 1);

  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  // Locked, cleared, written, unlocked; the refresh back on.
  std::vector<int> ran = ConfigurationCommands(mark);
  ASSERT_GE(ran.size(), 4u);
  EXPECT_EQ(ran.front(), 2);
  EXPECT_EQ(ran.back(), 4);
  EXPECT_EQ(ran[1], 202);
  EXPECT_NE(std::find(ran.begin(), ran.end(), 192), ran.end());
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  const auto drives = SimLogicalDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].second & 0x7F, 5);
  // The view read the new configuration back; the device options follow.
  EXPECT_EQ(app->Link().m_LogicalDriveCount, 1u);
  const std::vector<std::string> dialogs = boxes.Dialogs();
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "CPhysDevOptionsDlg"), 1);
}

// A refused clear stops before any write: told once, unlocked, the sheet
// closes over what the controller holds.
TEST_F(WizardWindow, ARefusedClearWritesNothing) {
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "202", "0x8104", "--count", "1"}, &said), 0) << said;
  const uint64_t mark = JournalMark();
  ExpectWarning("yes");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK); // the connection's own
  boxes.ExpectBox(kCreateFailed, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  std::vector<int> ran = ConfigurationCommands(mark);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), 192), 0) << "nothing written";
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back(), 4);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
}

} // namespace

namespace {

// Assisted Add Logical Drives without a hot spare builds a new array of the
// free drives beside the existing ones (the global hot spare stays one):
// the existing logical drives stay, the new one is written without
// clearing, and the view reads all three back.
TEST_F(WizardWithFreeDrives, AssistedAddLogicalDrivesKeepsWhatExists) {
  const std::string spares = ControllerSpares();
  const uint64_t mark = JournalMark();
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  MethodDialogState seen;
  ExpectMethod(kIdAddLogicalDrive, &seen);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), 386));
  EXPECT_TRUE(seen.add_enabled);
  ASSERT_EQ(sheet->Mode(), 6);
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kFaultTol);
  EXPECT_FALSE(Find<QWidget>(sheet->currentPage(), 401)->isEnabled()) << "no hot spare question when adding";
  boxes.ExpectBox(LoadHostString(62205), plat::IDYES);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(PressOnPage("Next >"));
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kFinishPage);
  auto *finish = static_cast<CFinishPage *>(sheet->currentPage());
  EXPECT_EQ(finish->Summary().logical_drives, 1);
  EXPECT_EQ(finish->Summary().hot_spares, 0);
  ExpectWarning("yes");
  // The drive could initialise in the background: foreground is asked again.
  std::string question;
  boxes.ExpectDialog("CQuestionDlg", [this, &question](QDialog &d) {
    question = Find<QLabel>(&d, 2306)->text().toStdString();
    EXPECT_EQ(d.windowTitle().toStdString(), "Init drive(s) in background or foreground?");
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CQuestionDlg"));
    EXPECT_TRUE(clienttest::PressId(d, 2311));
    return d.result();
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(question.rfind("Logical drive 2 can be initialized in the background.", 0), 0u) << question;
  std::vector<int> ran = ConfigurationCommands(mark);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), 202), 0) << "nothing cleared";
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.front(), 2);
  EXPECT_EQ(ran.back(), 4);
  const auto drives = SimLogicalDrives();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0], (std::pair<int, int>{0, 5}));
  EXPECT_EQ(drives[1].second & 0x7F, 1);
  EXPECT_EQ(app->Link().m_LogicalDriveCount, 3u);
  EXPECT_EQ(ControllerSpares(), spares);
}

} // namespace

namespace {

// Automatic New Configuration on firmware 6.00: the planner's proposal
// goes over the engine's table and through the commit to the controller.
TEST_F(WizardOnOlderFirmware, AutomaticNewConfigurationReachesTheController) {
  ASSERT_EQ(View()->IsFirmwareNewerThan609(), 0);
  const uint64_t mark = JournalMark();
  CFinishPage *finish = AutomaticNewConfiguration();
  ASSERT_NE(finish, nullptr);
  const ProposalSummary proposal = finish->Summary();
  EXPECT_EQ(proposal.raid, 5);
  EXPECT_EQ(proposal.logical_drives, 1);
  EXPECT_GT(proposal.physical_mb, 0u);
  ExpectWarning("yes");
  // The controller initialises it in the background.
  boxes.ExpectBox(std::string("Logical drive 0 ") + kOneDriveAvailable, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_TRUE(boxes.AllExpectedShown());
  std::vector<int> ran = ConfigurationCommands(mark);
  // Each group cleared, then written; this firmware takes no lock.
  ASSERT_GE(ran.size(), 2u);
  EXPECT_EQ(ran.front(), 202);
  EXPECT_EQ(ran.back(), 192);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), 2), 0);
  const auto drives = SimLogicalDrives();
  ASSERT_EQ(int(drives.size()), proposal.logical_drives);
  EXPECT_EQ(drives[0].second & 0x7F, 5);
  EXPECT_EQ(app->Link().m_LogicalDriveCount, uint32_t(proposal.logical_drives));
}

} // namespace

namespace {

// Move Array through the online expansion pages: logical drive 0 brings
// its array's member count as the drives needed; Finish confirms, then
// stops where kivdrvd refuses to start a drive (opcode 16): no opcode 42
// is sent and the wizard stays open.
TEST_F(WizardWithFreeDrives, MoveArrayStopsWhereADriveCannotStart) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  boxes.ExpectDialog("COnlineExpansionDlg", [this](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "COnlineExpansionDlg"));
    EXPECT_TRUE(clienttest::PressId(d, 2163));
    return d.result();
  });
  ASSERT_TRUE(PressOnPage("Online RAID Expansion..."));
  ASSERT_EQ(sheet->Mode(), 14);
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kZovaSelectLd);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Online RAID Expansion  (" + app->m_ControllerLabel + ")   Move Array");
  auto *lds = static_cast<CZOVA2SelectLD *>(sheet->currentPage());
  ASSERT_EQ(lds->Configured()->topLevelItemCount(), 2);
  EXPECT_FALSE(Find<QPushButton>(lds, 383)->isEnabled()) << "nothing chosen yet";
  ASSERT_TRUE(ClickRow(*lds->Configured(), lds->Configured()->topLevelItem(0)->text(0)));
  ASSERT_TRUE(clienttest::PressId(*lds, 350));
  EXPECT_EQ(lds->Selected()->topLevelItemCount(), 1);
  EXPECT_EQ(sheet->Online().required_drives, 3);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CZOVA2SelectLD"));
  ASSERT_TRUE(PressOnPage("Next >"));
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kZovaSelectPhys);
  auto *phys = static_cast<CZOVA2SelectPhys *>(sheet->currentPage());
  ASSERT_EQ(phys->Usable()->topLevelItemCount(), 4) << "the spare and the three free drives";
  EXPECT_FALSE(Find<QPushButton>(phys, 2182)->isEnabled());
  // Three drives picked and added in turn.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ClickRow(*phys->Usable(), phys->Usable()->topLevelItem(0)->text(0)));
    ASSERT_TRUE(clienttest::PressId(*phys, 350));
  }
  EXPECT_EQ(phys->Selected()->topLevelItemCount(), 3);
  EXPECT_TRUE(Find<QPushButton>(phys, 2182)->isEnabled()) << "the array's member count is chosen";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CZOVA2SelectPhys"));
  EXPECT_EQ(clienttest::CutColumnTexts(*sheet), std::vector<std::string>{}) << "the drives' names whole";

  boxes.ExpectDialog("CMoveArrayDlg", [](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CMoveArrayDlg"));
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  });
  boxes.ExpectBox("Start device failed, can not continue.\n\nChannel: 1, Target: 0", plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*phys, 2182));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Sheet(), sheet) << "the wizard stays open";
  const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 512}});
  for (const auto &e : journal["entries"])
    EXPECT_NE(e["bytes"].get<std::string>().substr(0, 2), "2a") << "no opcode 42";
}

} // namespace
