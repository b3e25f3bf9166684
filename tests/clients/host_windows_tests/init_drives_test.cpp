// Initialize Logical Drives and Initialize Status, opened from the frame's
// menus as main() builds it over the controller view of a simulated
// controller with three drives the firmware has not
// initialised (RAID 5, RAID 1, RAID 0) and one it has (RAID 5): the lists
// and background marks by firmware level, the answers to the foreground
// question and the typed warning, a start followed to its end with the
// initialised mark, refused starts and stops, a poll that loses the
// server, and the background mode.
#include <QCoreApplication>
#include <QListWidget>
#include <arpa/inet.h>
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
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/user_path.h"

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
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>(kButtons.at(answer))));
    return d.result();
  };
}

// The WARNING dialog's script: word typed, then OK.
plat::ScriptedInteraction::DialogScript Type(std::string word) {
  return [word](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), QString::fromStdString(word)));
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  };
}

// The windows as the user opens them in the frame main() builds: the
// Administration menu's Initialize Logical Drives, the View menu's status
// windows.
class InitDrives : public WindowsProgram {
protected:
  virtual std::vector<int> Firmware() { return {7, 0, 0, 3}; }
  std::string Scenario() override { return WriteControllers(InitScenario(Firmware())); }
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  void TearDown() override {
    if (app && app->m_InitStatusDlg) CloseInitStatus(app->m_InitStatusDlg.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (app) app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  // The dialog from its menu item, with steps run while it is open; the
  // user then presses Cancel (unless a step closed it).
  void WithInitDialog(const std::function<void(CInitLogDrvDlg &)> &steps) {
    boxes.ExpectDialog("CInitLogDrvDlg", [&](QDialog &d) {
      steps(dynamic_cast<CInitLogDrvDlg &>(d));
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      }
      return d.result();
    });
    Choose(cmd::kInitLogicalDrives);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  // (number, background) of a list's rows.
  static std::vector<std::pair<uint32_t, bool>> Listed(const std::vector<InitDriveRow> &rows) {
    std::vector<std::pair<uint32_t, bool>> listed;
    for (const InitDriveRow &r : rows) listed.emplace_back(r.number, r.background);
    return listed;
  }
  // The rows of numbers chosen in a list, and no other: a click on each
  // row whose choice must change (each click turns a row's choice).
  static void ChooseDrives(CInitLogDrvDlg &d, InitLogDrvModel::List list, std::vector<uint32_t> numbers) {
    InitDriveListBox *box = d.List(list);
    for (int i = 0; i < box->count(); ++i) {
      QListWidgetItem *item = box->item(i);
      const bool wanted = std::find(numbers.begin(), numbers.end(),
                                    uint32_t(item->data(InitDriveListBox::kNumberRole).toInt())) != numbers.end();
      if (item->isSelected() != wanted) ClickListRow(*box, i);
    }
  }
  static void ClickListRow(QListWidget &list, int row) {
    list.scrollToItem(list.item(row));
    clienttest::Click(*list.viewport(), list.visualItemRect(list.item(row)).center());
  }
  std::vector<int> Started(uint8_t sub = kInitStart) {
    std::vector<int> drives;
    for (const std::vector<uint8_t> &b : BlocksWith(sub)) drives.push_back(b[16]);
    return drives;
  }
  nlohmann::json SimDrive(int number) {
    const nlohmann::json status = SimRequest({{"cmd", "status"}});
    for (const auto &d : status["units"][0]["logical_drives"])
      if (d["number"] == number) return d;
    return nullptr;
  }
  // The status window of mode from its View menu item.
  CInitStatusDlg *OpenStatus(int mode) {
    Choose(mode == kInitBackground ? cmd::kBackgroundInitStatus : cmd::kForegroundInitStatus);
    EXPECT_TRUE(Pump([&] { return app->m_InitStatusDlg != nullptr; })) << "the view opened the status window";
    return dynamic_cast<CInitStatusDlg *>(app->m_InitStatusDlg.data());
  }
  // What the event of drives' initialisation starting brings (tested with
  // the events): the activity entry counts them.
  void InitialisationsStarted(uint8_t count) {
    ASSERT_TRUE(records.UpdateControllerActivity(0, htonl(INADDR_LOOPBACK), 0, [count](common::CControllerActivity &a) {
      a.initRunning = count;
    }));
  }
  uint8_t InitActivity() const { return records.GetControllerActivity(0, 0).initRunning; }
  uint8_t Mark(int drive) { return Card().Workspace().engine->initialized[size_t(drive)]; }

  BoxesWithStep stepping{boxes};
};

// The firmware initialises RAID 3 and 5 in the background from 4.05, and
// RAID 1 and 0+1 as well from 4.06.
struct MarkCase {
  std::vector<int> firmware;
  bool raid1_background;
};

class BackgroundMarks : public InitDrives, public ::testing::WithParamInterface<MarkCase> {
protected:
  std::vector<int> Firmware() override { return GetParam().firmware; }
};

TEST_P(BackgroundMarks, SplitTheDrivesByTheInitialisedMark) {
  WithInitDialog([&](CInitLogDrvDlg &d) {
    if (GetParam().raid1_background) {
      EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CInitLogDrvDlg"));
    }
    using L = std::vector<std::pair<uint32_t, bool>>;
    EXPECT_EQ(Listed(d.Model().Rows(InitLogDrvModel::kUninitialized)),
              (L{{0, true}, {1, GetParam().raid1_background}, {2, false}}));
    EXPECT_EQ(Listed(d.Model().Rows(InitLogDrvModel::kInitialized)), (L{{3, false}}));
    auto enabled = [&](int id) { return d.findChild<QPushButton *>(QString("idc%1").arg(id))->isEnabled(); };
    EXPECT_TRUE(enabled(1713));
    EXPECT_FALSE(enabled(452));
    EXPECT_TRUE(clienttest::IsGrey(d, "OK")) << "nothing chosen";

    ChooseDrives(d, InitLogDrvModel::kUninitialized, {0, 2});
    ChooseDrives(d, InitLogDrvModel::kInitialized, {3});
    EXPECT_EQ(d.findChild<QLineEdit *>("idc83")->text(), "3");
    const auto &rows = d.Model().Rows(InitLogDrvModel::kUninitialized);
    const uint64_t total = rows[0].size_mb + rows[2].size_mb + d.Model().Rows(InitLogDrvModel::kInitialized)[0].size_mb;
    EXPECT_EQ(d.findChild<QLineEdit *>("idc82")->text(), QString::number(total));
    EXPECT_TRUE(enabled(1713) && enabled(452) && enabled(1));
    EXPECT_FALSE(enabled(1714)) << "the initialised list is all chosen";
    EXPECT_TRUE(clienttest::PressId(d, 452));
    EXPECT_EQ(d.findChild<QLineEdit *>("idc83")->text(), "1");
    if (GetParam().raid1_background) {
      ChooseDrives(d, InitLogDrvModel::kUninitialized, {0, 1});
      clienttest::ExpectWhole(d, "two background drives chosen");
    }
  });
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
  // The questions alone: the dialog's confirmation, without the start
  // that OK sends after it.
  for (const Case &c : cases)
    WithInitDialog([&](CInitLogDrvDlg &d) {
      SCOPED_TRACE(c.name);
      ChooseDrives(d, InitLogDrvModel::kUninitialized, c.chosen);
      for (int answer : c.answers) boxes.ExpectDialog("CQuestionDlg", Answer(answer));
      if (c.word) boxes.ExpectDialog("CWarningDlg", Type(c.word));
      const size_t before = boxes.Dialogs().size();
      EXPECT_EQ(d.Model().Confirm(), c.ends);
      const std::vector<std::string> all = boxes.Dialogs();
      const std::vector<std::string> run(all.begin() + std::ptrdiff_t(before), all.end());
      EXPECT_EQ(run.size(), c.answers.size() + (c.word ? 1 : 0)) << ::testing::PrintToString(run);
      std::vector<uint32_t> left;
      for (const InitDriveRow &r : d.Model().Rows(InitLogDrvModel::kUninitialized))
        if (r.selected) left.push_back(r.number);
      EXPECT_EQ(left, c.left);
    });
  EXPECT_EQ(boxes.Boxes().size(), 0u);
  EXPECT_TRUE(Started().empty()) << "confirming starts nothing";
}

// The question as OK raises it for each background drive chosen (0 and
// 1): its caption and text, and each button's answer by what follows it,
// the same button pressed on every question; a WARNING is cancelled.
TEST_F(InitDrives, OkAsksTheQuestionAndEachButtonAnswers) {
  struct Case {
    int button;
    size_t questions;
    bool warning, stays;
  };
  const Case cases[] = {{CQuestionDlg::kYes, 2, true, true},       {CQuestionDlg::kYesToAll, 1, true, true},
                        {CQuestionDlg::kNo, 2, false, false},      {CQuestionDlg::kNoToAll, 1, false, false},
                        {CQuestionDlg::kCancel, 1, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    std::vector<std::string> asked;
    bool warned = false, stayed = false;
    WithInitDialog([&](CInitLogDrvDlg &d) {
      ChooseDrives(d, InitLogDrvModel::kUninitialized, {0, 1});
      for (size_t q = 0; q < c.questions; ++q)
        boxes.ExpectDialog("CQuestionDlg", [&, button = c.button](QDialog &question) {
          EXPECT_EQ(question.windowTitle().toStdString(), kForegroundInitCaption);
          asked.push_back(dynamic_cast<CQuestionDlg &>(question).question);
          return Answer(button)(question);
        });
      if (c.warning)
        boxes.ExpectDialog("CWarningDlg", [&](QDialog &w) {
          warned = true;
          EXPECT_TRUE(clienttest::Press(w, "Cancel"));
          return w.result();
        });
      EXPECT_TRUE(clienttest::Press(d, "OK"));
      EXPECT_TRUE(boxes.AllExpectedShown());
      stayed = d.isVisible();
    });
    std::vector<std::string> questions = {InitLogDrvModel::BackgroundQuestion(0),
                                          InitLogDrvModel::BackgroundQuestion(1)};
    questions.resize(c.questions);
    EXPECT_EQ(asked, questions);
    EXPECT_EQ(warned, c.warning);
    EXPECT_EQ(stayed, c.stays);
  }
  EXPECT_TRUE(Started().empty());
}

// F1 in the question and in the WARNING that OK raises opens their
// sections: Yes to All's, then the typed word's.
TEST_F(InitDrives, F1InTheQuestionAndTheWarningOpensTheirHelp) {
  clienttest::HelpBrowser browser(data, ShellTest::dir.path(), "kiv", launcher::kiv2cl_help_topics());
  auto f1_on = [](QDialog &d, const char *control) {
    auto *w = d.findChild<QWidget *>(control);
    EXPECT_NE(w, nullptr) << control;
    if (!w) return;
    w->setFocus();
    clienttest::PressKey(*w, Qt::Key_F1);
  };
  WithInitDialog([&](CInitLogDrvDlg &d) {
    ChooseDrives(d, InitLogDrvModel::kUninitialized, {0});
    boxes.ExpectDialog("CQuestionDlg", [&](QDialog &question) {
      f1_on(question, "idc2307");
      return Answer(CQuestionDlg::kYesToAll)(question);
    });
    boxes.ExpectDialog("CWarningDlg", [&](QDialog &warning) {
      f1_on(warning, "idc1841");
      EXPECT_TRUE(clienttest::Press(warning, "Cancel"));
      return warning.result();
    });
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    EXPECT_TRUE(boxes.AllExpectedShown());
  });
  ASSERT_TRUE(Pump([&] { return browser.Pages().size() == 2; })) << ::testing::PrintToString(browser.Pages());
  std::vector<std::string> pages = browser.Pages();
  std::sort(pages.begin(), pages.end()); // the two viewers run side by side
  EXPECT_EQ(pages, (std::vector<std::string>{browser.PageOf(0x22012), browser.PageOf(0x22001)}));
  EXPECT_EQ(browser.PageOf(0x22012), "file://" + data + "/html/hidd_question.htm#hidc_question_yes_to_all");
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(boxes.Boxes().size(), 0u) << ::testing::PrintToString(BoxTexts());
}

TEST_F(InitDrives, AStartedDriveIsFollowedToItsEndAndMarked) {
  WithInitDialog([&](CInitLogDrvDlg &d) {
    ChooseDrives(d, InitLogDrvModel::kUninitialized, {2});
    boxes.ExpectDialog("CWarningDlg", Type(kYesWord));
    EXPECT_TRUE(clienttest::Press(d, "OK"));
  });
  EXPECT_EQ(Started(), std::vector<int>{2});
  EXPECT_EQ(boxes.Boxes().size(), 0u);

  ASSERT_TRUE(Pump([&] { return app->m_InitStatusDlg != nullptr; })) << "0x41F opened the status window";
  auto *status = dynamic_cast<CInitStatusDlg *>(app->m_InitStatusDlg.data());
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*status, "host", "CInitStatusDlg"));
  EXPECT_EQ(status->windowTitle(), "Initialize Status (Controller-0)");
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 2);
  EXPECT_EQ(InitActivity(), 1);
  EXPECT_TRUE(status->TimerRunning());

  StepSimulatedTime(4000);
  ASSERT_EQ(status->Poll(), Poll::Rows);
  const int percent = status->Model().Rows()[0].percent;
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  EXPECT_EQ(Mark(2), 0);
  ClickListRow(*status->List(), 0);
  EXPECT_TRUE(status->findChild<QPushButton *>("idc1735")->isEnabled());
  clienttest::ExpectWhole(*status, "a row chosen");

  QPointer<CInitStatusDlg> watch(status);
  StepSimulatedTime(20000);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_TRUE(status->Closing());
  EXPECT_EQ(app->m_InitStatusDlg.data(), nullptr);
  EXPECT_EQ(Mark(2), 1) << "the initialised mark follows the end";
  EXPECT_EQ(InitActivity(), 0);
  EXPECT_EQ(SimDrive(2)["initialized"], true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull()) << "deleted once";
}

TEST_F(InitDrives, RefusedStartsTellOnceAndOpenNoStatus) {
  ASSERT_TRUE(SimRequest({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", kInitStart}, {"count", 2}}).is_object());
  WithInitDialog([&](CInitLogDrvDlg &d) {
    ChooseDrives(d, InitLogDrvModel::kUninitialized, {2});
    ChooseDrives(d, InitLogDrvModel::kInitialized, {3});
    boxes.ExpectDialog("CWarningDlg", Type(kYesWord));
    boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf0eb.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(d, "OK"));
  });
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "one box for both";
  QCoreApplication::sendPostedEvents(&Card());
  EXPECT_EQ(app->m_InitStatusDlg.data(), nullptr);
  EXPECT_EQ(SimDrive(2)["operation"], "none");
}

TEST_F(InitDrives, CancelStopsTheChosenDrivesAndARefusedStopKeepsItsRow) {
  // Another client started drives 2 and 3.
  for (uint8_t drive : {2, 3}) ASSERT_EQ(link.SendSimpleRequest(0, drive, proto::KIVS_SYSDEV_INITSTART), 0);
  InitialisationsStarted(2);
  CInitStatusDlg *status = OpenStatus(kInitForeground);
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->Model().Rows().size(), 2u);
  EXPECT_EQ(InitActivity(), 2);
  const std::string question = InitStatusModel::CancelQuestion(2, true);

  EXPECT_TRUE(clienttest::PressId(*status, 1713)); // Select All
  boxes.ExpectBox(question, plat::IDNO);
  EXPECT_TRUE(clienttest::PressId(*status, 1735));
  EXPECT_EQ(boxes.Boxes().back().caption, "Cancel Initialization");
  EXPECT_EQ(boxes.Boxes().back().default_button, 1) << "No is the default";
  EXPECT_TRUE(Started(kInitStop).empty()) << "No stops nothing";

  // The last row goes first: drive 3's stop is refused.
  ASSERT_TRUE(SimRequest({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", kInitStop}, {"count", 1}}).is_object());
  boxes.ExpectBox(question, plat::IDYES);
  EXPECT_TRUE(clienttest::PressId(*status, 1735));
  EXPECT_EQ(Started(kInitStop), (std::vector<int>{3, 2}));
  ASSERT_FALSE(status->Closing());
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 3) << "still initialising";
  EXPECT_EQ(SimDrive(2)["operation"], "none");

  EXPECT_TRUE(status->List()->item(0)->isSelected()) << "the row stays chosen";
  boxes.ExpectBox(InitStatusModel::CancelQuestion(1, true), plat::IDYES);
  EXPECT_TRUE(clienttest::PressId(*status, 1735));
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
  ASSERT_EQ(link.SendSimpleRequest(0, 2, proto::KIVS_SYSDEV_INITSTART), 0);
  InitialisationsStarted(1);
  CInitStatusDlg *status = OpenStatus(kInitForeground);
  ASSERT_NE(status, nullptr);
  StepSimulatedTime(30000); // the initialisation has ended meanwhile
  for (pid_t server : Servers()) ::kill(server, SIGTERM);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_TRUE(status->Closing());
  EXPECT_EQ(Mark(2), 0);
  EXPECT_EQ(InitActivity(), 1);
}

TEST_F(InitDrives, TheBackgroundModeShowsTheFirmwaresOwnInitialisation) {
  // The controller checks consistency (parameter byte 0 bit 6), so its
  // redundant drives are the ones it initialises in the background.
  ASSERT_EQ(link.GetControllerParameter(0), 0);
  link.m_Buffer[proto::kNcmdData] |= 0x40;
  ASSERT_EQ(link.LockController(1), 1);
  ASSERT_EQ(link.SetControllerParameter(), 0);
  link.UnlockController(1);
  const std::array<uint8_t, 10> parameters{};
  ASSERT_EQ(link.SendQrcCmdChecked(0, 0, 0, 0, 0, 0, 0, kBackgroundInitStart, parameters, {}), 0);
  RefreshCard(); // as the event of the changed parameters brings it
  CInitStatusDlg *status = OpenStatus(kInitBackground);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*status, "host", "CInitStatusDlg_background"));
  EXPECT_EQ(status->windowTitle(), "Background Initialize Status (Controller-0)");
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 0);
  for (int id : {1839, 1713, 452, 1735})
    EXPECT_TRUE(status->findChild<QWidget *>(QString("idc%1").arg(id))->isHidden()) << id;
  EXPECT_EQ(InitActivity(), 0) << "the background count is the firmware's";
  // Drives 1 and 3 are checked too but not initialising: no rows.
  StepSimulatedTime(10000);
  ASSERT_EQ(status->Poll(), Poll::Rows);
  EXPECT_GT(status->Model().Rows()[0].percent, 0);
  clienttest::ExpectWhole(*status, "a row polled");
  StepSimulatedTime(60000);
  EXPECT_EQ(status->Poll(), Poll::Empty);
  EXPECT_EQ(Mark(0), 0) << "only the foreground marks";
}

} // namespace
} // namespace hostwindows
