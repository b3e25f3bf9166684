// Initialize Logical Drives and Initialize Status over the controller view
// of a simulated controller with three drives the firmware has not
// initialised (RAID 5, RAID 1, RAID 0) and one it has (RAID 5): the lists
// and background marks by firmware level, the answers to the foreground
// question and the typed warning, a start followed to its end with the
// initialised mark, refused starts and stops, a poll that loses the
// server, and the background mode.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <csignal>
#include <map>

#include "clients/host/app/window_makers.h"
#include "clients/host/card/card_view.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/admin/init_logical_drives_dlg.h"
#include "clients/host/admin/init_status_dlg.h"
#include "clients/host/admin/warning_dlg.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"

namespace hostwindows {
namespace {

using namespace host;
using Poll = InitStatusModel::Poll;

constexpr uint8_t kInitStart = 134, kInitStop = 135, kBackgroundInitStart = 138;
constexpr const char *kYesWord = "yes";

nlohmann::json InitScenario(std::vector<int> firmware) {
  nlohmann::json c = hostview::InternalController("pci0", std::move(firmware), 1, 16);
  for (int t = 0; t < 9; ++t)
    c["devices"].push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK"}, {"blocks", 4194304}});
  c["configuration"] = {{"logical_drives",
                         {{{"number", 0}, {"raid", 5}, {"initialized", false}, {"members", {{0, 0}, {0, 1}, {0, 2}}}},
                          {{"number", 1}, {"raid", 1}, {"initialized", false}, {"members", {{0, 3}, {0, 4}}}},
                          {{"number", 2}, {"raid", 0}, {"initialized", false}, {"members", {{0, 5}}}},
                          {{"number", 3}, {"raid", 5}, {"members", {{0, 6}, {0, 7}, {0, 8}}}}}}};
  return nlohmann::json::array({c});
}

// A question dialog's script: the button of answer.
plat::ScriptedInteraction::DialogScript Answer(int answer) {
  static const std::map<int, const char *> kButtons = {{CQuestionDlg::kYes, "idc2311"},    {CQuestionDlg::kYesToAll, "idc2307"},
                                                       {CQuestionDlg::kNo, "idc2308"},     {CQuestionDlg::kNoToAll, "idc2309"},
                                                       {CQuestionDlg::kCancel, "idc2"}};
  return [answer](QDialog &d) {
    d.findChild<QPushButton *>(kButtons.at(answer))->click();
    return d.result();
  };
}

// The WARNING dialog's script: word typed, then OK.
plat::ScriptedInteraction::DialogScript Type(std::string word) {
  return [word](QDialog &d) {
    d.findChild<QLineEdit *>("idc1841")->setText(QString::fromStdString(word));
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  };
}

class InitDrives : public hostview::ViewTest {
protected:
  std::vector<int> firmware = {7, 0, 0, 3};
  void SetUp() override {
    scenario = InitScenario(firmware);
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Sim({{"cmd", "scale"}, {"value", 0}}).is_object()) << "simulated time frozen";
    app.m_Interaction = &stepping;
    InstallWindowMakers(app);
    view = CCardView::Create(app);
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(BoxTexts());
  }
  void TearDown() override {
    if (app.m_InitStatusDlg) CloseInitStatus(app.m_InitStatusDlg.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete view;
    ViewTest::TearDown();
  }
  std::unique_ptr<CInitLogDrvDlg> Dialog() {
    auto dialog = std::make_unique<CInitLogDrvDlg>(view, app);
    EXPECT_EQ(dialog->Load(), 0) << ::testing::PrintToString(BoxTexts());
    return dialog;
  }
  // (number, background) of a list's rows.
  static std::vector<std::pair<uint32_t, bool>> Listed(const std::vector<InitDriveRow> &rows) {
    std::vector<std::pair<uint32_t, bool>> listed;
    for (const InitDriveRow &r : rows) listed.emplace_back(r.number, r.background);
    return listed;
  }
  static void Choose(CInitLogDrvDlg &d, InitLogDrvModel::List list, std::vector<uint32_t> numbers) {
    InitDriveListBox *box = d.List(list);
    for (int i = 0; i < box->count(); ++i)
      box->item(i)->setSelected(std::find(numbers.begin(), numbers.end(),
                                          uint32_t(box->item(i)->data(InitDriveListBox::kNumberRole).toInt())) != numbers.end());
  }
  std::vector<int> Started(uint8_t sub = kInitStart) {
    std::vector<int> drives;
    for (const Ran &r : RanWith(sub)) drives.push_back(r.block[16]);
    return drives;
  }
  nlohmann::json SimDrive(int number) {
    const nlohmann::json status = Sim({{"cmd", "status"}});
    for (const auto &d : status["units"][0]["logical_drives"])
      if (d["number"] == number) return d;
    return nullptr;
  }
  void Step(int ms) { ASSERT_TRUE(Sim({{"cmd", "step"}, {"ms", ms}}).is_object()); }
  CInitStatusDlg *OpenStatus(int mode) {
    app.m_InitStatusDlg = app.m_WindowMakers.init_status(view, mode);
    return dynamic_cast<CInitStatusDlg *>(app.m_InitStatusDlg.data());
  }
  uint8_t InitActivity() const { return Activity().initRunning; }
  uint8_t Mark(int drive) { return view->Workspace().engine->initialized[size_t(drive)]; }

  BoxesWithStep stepping{boxes};
  CCardView *view = nullptr;
};

// The firmware initialises RAID 3 and 5 in the background from 4.05, and
// RAID 1 and 0+1 as well from 4.06.
struct MarkCase {
  std::vector<int> firmware;
  bool raid1_background;
};

class BackgroundMarks : public InitDrives, public ::testing::WithParamInterface<MarkCase> {
protected:
  void SetUp() override {
    firmware = GetParam().firmware;
    InitDrives::SetUp();
  }
};

TEST_P(BackgroundMarks, SplitTheDrivesByTheInitialisedMark) {
  auto d = Dialog();
  using L = std::vector<std::pair<uint32_t, bool>>;
  EXPECT_EQ(Listed(d->Model().Rows(InitLogDrvModel::kUninitialized)),
            (L{{0, true}, {1, GetParam().raid1_background}, {2, false}}));
  EXPECT_EQ(Listed(d->Model().Rows(InitLogDrvModel::kInitialized)), (L{{3, false}}));
  auto enabled = [&](int id) { return d->findChild<QPushButton *>(QString("idc%1").arg(id))->isEnabled(); };
  EXPECT_TRUE(enabled(1713));
  EXPECT_FALSE(enabled(452));
  EXPECT_FALSE(enabled(1)) << "nothing chosen";

  Choose(*d, InitLogDrvModel::kUninitialized, {0, 2});
  Choose(*d, InitLogDrvModel::kInitialized, {3});
  EXPECT_EQ(d->findChild<QLineEdit *>("idc83")->text(), "3");
  const auto &rows = d->Model().Rows(InitLogDrvModel::kUninitialized);
  const uint64_t total = rows[0].size_mb + rows[2].size_mb + d->Model().Rows(InitLogDrvModel::kInitialized)[0].size_mb;
  EXPECT_EQ(d->findChild<QLineEdit *>("idc82")->text(), QString::number(total));
  EXPECT_TRUE(enabled(1713) && enabled(452) && enabled(1));
  EXPECT_FALSE(enabled(1714)) << "the initialised list is all chosen";
  d->findChild<QPushButton *>("idc452")->click();
  EXPECT_EQ(d->findChild<QLineEdit *>("idc83")->text(), "1");
  if (GetParam().raid1_background) {
    Choose(*d, InitLogDrvModel::kUninitialized, {0, 1});
    d->resize(d->sizeHint());
    EXPECT_TRUE(clienttest::SaveScreen(*d, "host", "CInitLogDrvDlg"));
  }
}

INSTANTIATE_TEST_SUITE_P(Firmware, BackgroundMarks,
                         ::testing::Values(MarkCase{{4, 5, 0, 0}, false}, MarkCase{{4, 6, 0, 0}, true}),
                         [](const ::testing::TestParamInfo<MarkCase> &info) {
                           return "At4_0" + std::to_string(info.param.firmware[1]);
                         });

// The answers of the foreground question: YES and No ask again for the
// next background drive, Yes to All and No to All answer for the rest,
// Cancel keeps the dialog; the typed word must be "Yes" in any case.
TEST_F(InitDrives, TheAnswersDecideWhichDrivesStayChosen) {
  struct Case {
    const char *name;
    std::vector<uint32_t> chosen;
    std::vector<int> answers;
    const char *word; // null: no warning expected
    bool ends;
    std::vector<uint32_t> left;
  };
  const Case cases[] = {
      {"no to all", {0, 1, 2}, {CQuestionDlg::kNoToAll}, kYesWord, true, {2}},
      {"yes to all", {0, 1, 2}, {CQuestionDlg::kYesToAll}, "YES", true, {0, 1, 2}},
      {"no then yes", {0, 1}, {CQuestionDlg::kNo, CQuestionDlg::kYes}, kYesWord, true, {1}},
      {"cancel", {0, 1, 2}, {CQuestionDlg::kCancel}, nullptr, false, {0, 1, 2}},
      {"all refused", {0, 1}, {CQuestionDlg::kNo, CQuestionDlg::kNo}, nullptr, true, {}},
      {"word cut short", {2}, {}, "YE", false, {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Dialog();
    Choose(*d, InitLogDrvModel::kUninitialized, c.chosen);
    for (int answer : c.answers) boxes.ExpectDialog("CQuestionDlg", Answer(answer));
    if (c.word) boxes.ExpectDialog("CWarningDlg", Type(c.word));
    const size_t before = boxes.Dialogs().size();
    EXPECT_EQ(d->Model().Confirm(), c.ends);
    const std::vector<std::string> all = boxes.Dialogs();
    const std::vector<std::string> run(all.begin() + std::ptrdiff_t(before), all.end());
    EXPECT_EQ(run.size(), c.answers.size() + (c.word ? 1 : 0)) << ::testing::PrintToString(run);
    std::vector<uint32_t> left;
    for (const InitDriveRow &r : d->Model().Rows(InitLogDrvModel::kUninitialized))
      if (r.selected) left.push_back(r.number);
    EXPECT_EQ(left, c.left);
  }
  EXPECT_EQ(boxes.Boxes().size(), 0u);
  EXPECT_TRUE(Started().empty()) << "confirming starts nothing";
}

TEST_F(InitDrives, AStartedDriveIsFollowedToItsEndAndMarked) {
  boxes.ExpectDialog("CInitLogDrvDlg", [&](QDialog &dialog) {
    auto &d = dynamic_cast<CInitLogDrvDlg &>(dialog);
    Choose(d, InitLogDrvModel::kUninitialized, {2});
    boxes.ExpectDialog("CWarningDlg", Type(kYesWord));
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  });
  app.m_WindowMakers.init_logical_drives();
  EXPECT_EQ(Started(), std::vector<int>{2});
  EXPECT_EQ(boxes.Boxes().size(), 0u);

  QCoreApplication::sendPostedEvents(view);
  auto *status = dynamic_cast<CInitStatusDlg *>(app.m_InitStatusDlg.data());
  ASSERT_NE(status, nullptr) << "0x41F opened the status window";
  EXPECT_EQ(status->windowTitle(), "Initialize Status (Controller-0)");
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 2);
  EXPECT_EQ(InitActivity(), 1);
  EXPECT_TRUE(status->TimerRunning());

  Step(4000);
  ASSERT_EQ(status->Poll(), Poll::Rows);
  const int percent = status->Model().Rows()[0].percent;
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  EXPECT_EQ(Mark(2), 0);
  status->List()->item(0)->setSelected(true);
  EXPECT_TRUE(status->findChild<QPushButton *>("idc1735")->isEnabled());
  status->resize(status->sizeHint());
  EXPECT_TRUE(clienttest::SaveScreen(*status, "host", "CInitStatusDlg"));

  QPointer<CInitStatusDlg> watch(status);
  Step(20000);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_TRUE(status->Closing());
  EXPECT_EQ(app.m_InitStatusDlg.data(), nullptr);
  EXPECT_EQ(Mark(2), 1) << "the initialised mark follows the end";
  EXPECT_EQ(InitActivity(), 0);
  EXPECT_EQ(SimDrive(2)["initialized"], true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull()) << "deleted once";
}

TEST_F(InitDrives, RefusedStartsTellOnceAndOpenNoStatus) {
  ASSERT_TRUE(Sim({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", kInitStart}, {"count", 2}}).is_object());
  boxes.ExpectDialog("CInitLogDrvDlg", [&](QDialog &dialog) {
    auto &d = dynamic_cast<CInitLogDrvDlg &>(dialog);
    Choose(d, InitLogDrvModel::kUninitialized, {2});
    Choose(d, InitLogDrvModel::kInitialized, {3});
    boxes.ExpectDialog("CWarningDlg", Type(kYesWord));
    boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf0eb.", plat::IDOK);
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  });
  app.m_WindowMakers.init_logical_drives();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "one box for both";
  QCoreApplication::sendPostedEvents(view);
  EXPECT_EQ(app.m_InitStatusDlg.data(), nullptr);
  EXPECT_EQ(SimDrive(2)["operation"], "none");
}

TEST_F(InitDrives, CancelStopsTheChosenDrivesAndARefusedStopKeepsItsRow) {
  for (uint8_t drive : {2, 3}) ASSERT_EQ(connection.SendSimpleRequest(0, drive, proto::KIVS_SYSDEV_INITSTART), 0);
  CInitStatusDlg *status = OpenStatus(kInitForeground);
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->Model().Rows().size(), 2u);
  EXPECT_EQ(InitActivity(), 2);
  const std::string question = InitStatusModel::CancelQuestion(2, true);

  status->findChild<QPushButton *>("idc1713")->click(); // Select All
  boxes.ExpectBox(question, plat::IDNO);
  status->findChild<QPushButton *>("idc1735")->click();
  EXPECT_EQ(boxes.Boxes().back().caption, "Cancel Initialization");
  EXPECT_EQ(boxes.Boxes().back().default_button, 1) << "No is the default";
  EXPECT_TRUE(Started(kInitStop).empty()) << "No stops nothing";

  // The last row goes first: drive 3's stop is refused.
  ASSERT_TRUE(Sim({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", kInitStop}, {"count", 1}}).is_object());
  boxes.ExpectBox(question, plat::IDYES);
  status->findChild<QPushButton *>("idc1735")->click();
  EXPECT_EQ(Started(kInitStop), (std::vector<int>{3, 2}));
  ASSERT_FALSE(status->Closing());
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 3) << "still initialising";
  EXPECT_EQ(SimDrive(2)["operation"], "none");

  status->List()->item(0)->setSelected(true);
  boxes.ExpectBox(InitStatusModel::CancelQuestion(1, true), plat::IDYES);
  status->findChild<QPushButton *>("idc1735")->click();
  EXPECT_TRUE(status->Closing());
  EXPECT_EQ(InitActivity(), 0);
  EXPECT_EQ(SimDrive(3)["operation"], "none");
  EXPECT_EQ(Mark(2), 0);
  EXPECT_EQ(Mark(3), 0);
}

TEST_F(InitDrives, TheCancelQuestionWarnsOfSlowCancelsOnlyForManyRowsOnTheNewInterface) {
  const std::string slow = "Cancellation may take little longer.";
  EXPECT_NE(InitStatusModel::CancelQuestion(6, true).find("drive(s)." + slow + "\n\nDo you"), std::string::npos);
  EXPECT_EQ(InitStatusModel::CancelQuestion(5, true).find(slow), std::string::npos);
  EXPECT_EQ(InitStatusModel::CancelQuestion(6, false).find(slow), std::string::npos);
  EXPECT_EQ(InitStatusModel::CancelQuestion(1, true),
            "Initialization is required for data integrity reasons.\nYou are about to cancel initialization on the "
            "selected drive(s).\n\nDo you want to proceed?");
}

// A poll that cannot reach the server says nothing about the drives: no
// initialised mark, and the activity entry still counts them.
TEST_F(InitDrives, APollThatLosesTheServerMarksNothing) {
  ASSERT_EQ(connection.SendSimpleRequest(0, 2, proto::KIVS_SYSDEV_INITSTART), 0);
  CInitStatusDlg *status = OpenStatus(kInitForeground);
  ASSERT_NE(status, nullptr);
  Step(30000); // the initialisation has ended meanwhile
  for (pid_t server : Servers()) ::kill(server, SIGTERM);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_TRUE(status->Closing());
  EXPECT_EQ(Mark(2), 0);
  EXPECT_EQ(InitActivity(), 1);
}

TEST_F(InitDrives, TheBackgroundModeShowsTheFirmwaresOwnInitialisation) {
  // The controller checks consistency (parameter byte 0 bit 6), so its
  // redundant drives are the ones it initialises in the background.
  ASSERT_EQ(connection.GetControllerParameter(0), 0);
  connection.m_Buffer[proto::kNcmdData] |= 0x40;
  ASSERT_EQ(connection.LockController(1), 1);
  ASSERT_EQ(connection.SetControllerParameter(), 0);
  connection.UnlockController(1);
  const std::array<uint8_t, 10> parameters{};
  ASSERT_EQ(connection.SendQrcCmdChecked(0, 0, 0, 0, 0, 0, 0, kBackgroundInitStart, parameters, {}), 0);
  CInitStatusDlg *status = OpenStatus(kInitBackground);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->windowTitle(), "Background Initialize Status (Controller-0)");
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 0);
  for (int id : {1839, 1713, 452, 1735})
    EXPECT_TRUE(status->findChild<QWidget *>(QString("idc%1").arg(id))->isHidden()) << id;
  EXPECT_EQ(InitActivity(), 0) << "the background count is the firmware's";
  // Drives 1 and 3 are checked too but not initialising: no rows.
  Step(10000);
  ASSERT_EQ(status->Poll(), Poll::Rows);
  EXPECT_GT(status->Model().Rows()[0].percent, 0);
  status->resize(status->sizeHint());
  EXPECT_TRUE(clienttest::SaveScreen(*status, "host", "CInitStatusDlg_background"));
  Step(60000);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_EQ(Mark(0), 0) << "only the foreground marks";
}

} // namespace
} // namespace hostwindows
