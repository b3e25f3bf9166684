// CCardView in kiv2cl's frame as main() builds it, against the real kivserv
// and kivdrvd on the host client's simulated host: a double click on the
// server's tile makes it, the messages the program posts to it, its
// refresh after a drive fails, and its closing by its title bar.
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QMouseEvent>
#include <filesystem>
#include <QScrollBar>
#include <thread>
#include <utility>

#include "clients/common/engine/config_stream.h"
#include "clients/host/card/card_view.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/card/enclosure_button.h"
#include "clients/host/files/kcf_file.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/main_menu.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_menu_tests/recording_view.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/san_card_tests/relayed_server.h"
#include "tests/clients/support/real_server.h"
#include "tests/clients/support/text_fit_check.h"

namespace {

using namespace host;

class CardWindow : public hostshell::HostProgram {
protected:
  // kiv2cl started on the host client's simulated host, the controller
  // view opened by a double click on the server's tile.
  void SetUp() override {
    StartProgram(hostlink::HostScenario());
    if (HasFatalFailure()) return;
    OpenControllerView();
  }
  CCardView *Card() { return dynamic_cast<CCardView *>(app->m_ControllerViewWnd.data()); }
  const CDiskItem &Item(int channel, int target) {
    return Card()->Data().drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
  }
  // What the controller view's own threads post to it, handled.
  void PostToCard(uint32_t message) {
    plat::PostWindowMessage(Card(), message);
    QCoreApplication::sendPostedEvents(Card());
  }
};

TEST_F(CardWindow, TheDoubleClickMakesTheViewInTheFrame) {
  CCardView *view = Card();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(app->ControllerView(), static_cast<ControllerViewApi *>(view));
  auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(Pump([&] { return sub->isVisible(); }));
  EXPECT_EQ(sub->windowTitle().toStdString(),
            "Controller View (" + records.GetServerName(0) + ", Controller-0, " + kAdmin + ")");
  // The frame's controller box holds the report's fields and shows the view's controller.
  const ControllerListEntry *entry = Frame().GetControllerCombo()->Entry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->firmware_major, 7u);
  EXPECT_EQ(entry->channel_count, 2u);
  EXPECT_EQ(Frame().GetControllerCombo()->currentIndex(), 0);
  // Sized to its content (or the frame's room) at the frame's corner.
  const ViewLayout &l = view->Data().layout;
  EXPECT_EQ(sub->pos(), QPoint(0, 0));
  EXPECT_EQ(sub->size(), QSize(l.window_width, l.window_height));
  EXPECT_GT(l.window_width, 0);
  // Two logical drives fit the list: no scroll bar; the simulated SAF-TE
  // enclosure's report: the Enclosure button.
  EXPECT_FALSE(view->LogicalDriveScrollBar()->isVisible());
  EXPECT_TRUE(view->EnclosureButton()->isVisible());
  // The picture as the program opens it; its headings are whole, and the
  // devices' heading ends well before the logical drives' one starts.
  EXPECT_TRUE(clienttest::SaveOpened(*sub, "host", "CCardView"));
  EXPECT_EQ(clienttest::TouchingTexts(*sub), std::vector<std::string>{});
  // The view's Enclosure button as it shows.
  EXPECT_TRUE(clienttest::SaveOpened(*view->EnclosureButton(), "host", "CEnclosureButton"));
  // The View menu's command raises the same view.
  Choose(cmd::kControllerView);
  EXPECT_EQ(Card(), view);
}

TEST_F(CardWindow, AFailedDriveShowsAfterTheRefreshMessage) {
  EXPECT_EQ(Item(0, 1).state, kDisplayOnline);
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "1"}, &said), 0) << said;
  const int width = Card()->Data().layout.devices_width;
  ASSERT_EQ(link.ScanDevices(), 0); // the daemon reads its device tables again
  plat::PostWindowMessage(Card(), WM_REFRESH_CONTROLLER);
  ASSERT_TRUE(Pump([&] { return Item(0, 1).state == kDisplayOffline; }));
  EXPECT_EQ(Card()->Data().logical_drives[0].state, kLogDrvCritical);
  EXPECT_EQ(Card()->Data().layout.devices_width, width); // a later refresh keeps the layout
}

// The status windows' openings come from the view's refresh and the event
// dispatch as posted messages; each window is made once.
TEST_F(CardWindow, StatusWindowsAreMadeOnceAndErrorTableNoticesNeedTheSheet) {
  int long_ops = 0, inits = 0, notices = 0;
  std::vector<int> modes;
  app->m_WindowMakers.long_op_status = [&](QWidget *parent) {
    ++long_ops;
    return new QWidget(parent, Qt::Window);
  };
  app->m_WindowMakers.init_status = [&](QWidget *parent, int mode) {
    ++inits;
    modes.push_back(mode);
    return new QWidget(parent, Qt::Window);
  };
  app->m_WindowMakers.error_table_new_entries = [&](QWidget *, uint32_t) { ++notices; };
  for (uint32_t message : {WM_OPEN_LONGOP_STATUS, WM_OPEN_LONGOP_STATUS, WM_OPEN_BGINIT_STATUS, WM_OPEN_INIT_STATUS,
                           WM_OPEN_BGINIT_STATUS})
    PostToCard(message);
  EXPECT_EQ(long_ops, 1);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(modes, std::vector<int>{1});
  PostToCard(WM_ERROR_TABLE_BAD_BLOCKS);
  EXPECT_EQ(notices, 0);
  QWidget sheet;
  app->m_ErrorTableSheet = &sheet;
  PostToCard(WM_ERROR_TABLE_NVRAM_LOG);
  EXPECT_EQ(notices, 1);
  app->m_ErrorTableSheet = nullptr;
}

TEST_F(CardWindow, ClosingClosesTheControllersWindowsAndTheConnection) {
  std::vector<std::string> closed;
  app->m_WindowMakers.close_long_op_status = [&](QWidget *) { closed.push_back("long"); };
  app->m_WindowMakers.destroy_statistics = [&](QWidget *) { closed.push_back("statistics"); };
  QWidget long_op, statistics;
  app->m_LongOpStatusDlg = &long_op;
  app->m_StatisticsSheet = &statistics;
  auto *sub = qobject_cast<QMdiSubWindow *>(Card()->parentWidget());
  ASSERT_NE(sub, nullptr);
  // The close button of the view's title bar.
  QStyleOptionTitleBar bar;
  bar.initFrom(sub);
  bar.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub));
  bar.titleBarFlags = sub->windowFlags();
  bar.titleBarState = int(sub->windowState());
  bar.subControls = QStyle::SC_All;
  const QRect close = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub);
  ASSERT_FALSE(close.isEmpty());
  // The title bar knows the button under the pointer once it moved there.
  QMouseEvent hover(QEvent::MouseMove, close.center(), sub->mapToGlobal(close.center()), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(sub, &hover);
  clienttest::Click(*sub, close.center());
  ASSERT_TRUE(PumpGone([&] { return !app->m_ControllerViewWnd && !app->m_ControllerViewCreated; }));
  EXPECT_EQ(closed, (std::vector<std::string>{"long", "statistics"}));
  EXPECT_EQ(link.Socket(), -1);
  app->m_LongOpStatusDlg = nullptr;
  app->m_StatisticsSheet = nullptr;
}

} // namespace

namespace {

// Boxes through the test's script, with a step run once at the next wait
// cursor after it is armed.
class SteppingBoxes : public plat::Interaction {
public:
  explicit SteppingBoxes(plat::Interaction &inner) : inner_(inner) {}
  std::function<void()> at_next_wait_cursor;
  int ShowBox(const plat::BoxRequest &request) override { return inner_.ShowBox(request); }
  void BeginWaitCursor() override {
    if (auto step = std::exchange(at_next_wait_cursor, nullptr)) step();
    inner_.BeginWaitCursor();
  }
  void EndWaitCursor() override { inner_.EndWaitCursor(); }
  std::optional<std::string> ChooseFile(const plat::FileChoice &choice) override { return inner_.ChooseFile(choice); }
  int RunDialog(QDialog &dialog) override { return inner_.RunDialog(dialog); }

private:
  plat::Interaction &inner_;
};

// The typed confirmation, which arms a step for the apply that follows it.
class ArmingConfirmation : public hostmenu::TypedConfirmation {
public:
  std::function<void()> on_confirmed;
  bool RunWarning(int code, std::string &typed) override {
    if (on_confirmed) on_confirmed();
    return TypedConfirmation::RunWarning(code, typed);
  }
};

} // namespace

// Open Configuration in the frame: while the file is applied, another
// thread (as the event listener's alert dispatch does) shows a box of its
// own; the apply then fails without telling (its lock is refused quietly).
// The failure is still told: the other thread's box is not the apply's.
TEST_F(CardWindow, AnApplyFailureIsToldWhateverAnotherThreadShows) {
  const std::string path = ShellTest::dir.file("pci0.kcf");
  boxes.ExpectFile(path);
  Choose(cmd::kSaveConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown());
  ASSERT_TRUE(std::filesystem::exists(path));

  SteppingBoxes stepping(boxes);
  ArmingConfirmation prompts;
  app->m_Interaction = &stepping;
  app->m_CommitPrompts = &prompts;
  const std::string missing = ShellTest::dir.file("no-such-program");
  prompts.on_confirmed = [&] {
    stepping.at_next_wait_cursor = [&] {
      std::string said;
      ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "2", "0x8104", "--count", "1"}, &said), 0) << said;
      std::thread listener([&] { app->LaunchApplication({missing, 0, 1}, 1); });
      listener.join();
    };
  };
  boxes.ExpectFile(path);
  boxes.ExpectBox(missing + " cann't be started.", plat::IDOK);
  boxes.ExpectBox(kKcfApplyFailed, plat::IDOK);
  Choose(cmd::kOpenConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(prompts.codes, std::vector<int>{0});
  app->m_CommitPrompts = nullptr;
  app->m_Interaction = &boxes;
}

// The controller view's creation reads pci0's configuration groups through
// a server that reports logical drive 0 with RAID index 10: the creation's
// own refresh already shows the box, once.
// kiv2cl started, its controller view not yet opened.
class CardWindowUnopened : public hostshell::HostProgram {
protected:
  void SetUp() override { StartProgram(hostlink::HostScenario()); }
  CCardView *Card() { return dynamic_cast<CCardView *>(app->m_ControllerViewWnd.data()); }
};

TEST_F(CardWindowUnopened, TheCreationsRefreshReportsARaidIndexAboveNine) {
  cardtest::RelayedServer relay(data_port(), [](clienttest::Bytes &reply) {
    // A group read's reply: the command frame, then the group's records.
    constexpr uint8_t kGroupRead = 204;
    constexpr size_t kTransferred = 96;
    if (reply.size() <= proto::kNcmdData || reply[proto::kKhCmd] != proto::kivs_reply_code(proto::KIVS_QRC_NCMD) ||
        reply[proto::kNcmdSubOpcode] != kGroupRead)
      return;
    const size_t n = std::min<size_t>(proto::get_u32le(&reply[kTransferred]) & 0x0FFFFFFF,
                                      reply.size() - proto::kNcmdData);
    const std::span<const uint8_t> records(&reply[proto::kNcmdData], n);
    for (const common::stream::Record &r : common::stream::ReadAll(records).records)
      if (!r.IsDevice() && r.id == 0) reply[proto::kNcmdData + r.offset] = 10;
  });
  // The view's connection goes through the relay.
  link.Disconnect();
  app->m_DataPort = relay.port();
  boxes.ExpectBox(kUnexpectedData, plat::IDOK);
  OpenControllerView();
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_NE(Card(), nullptr);
  EXPECT_EQ(Card()->Data().logical_drives[0].raid, 10u);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}
