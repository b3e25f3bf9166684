// The controller window's widgets on the simulated controllers: clicks
// that open dialogs and mark members, the window messages, the close, and
// the pictures of each window under screens/san/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <map>

#include "clients/common/shell/context_help.h"
#include "clients/san/card/card_window.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/card/lun_view.h"
#include "clients/san/engine/device_kinds.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/support/process.h"
#include "tests/clients/support/user_path.h"

namespace cardtest {
namespace {

// The picture of a pane as the window shows it, with the checks of every
// window picture on the whole window.
void Save(const QWidget &window, const QImage &image, const std::string &name) {
  clienttest::ExpectWhole(window, name);
  ASSERT_FALSE(image.isNull()) << name;
  ASSERT_TRUE(image.save(QString::fromStdString((clienttest::ScreensFolder("san") / (name + ".png")).string()))) << name;
}

class Window : public CardTest {
protected:
  void SetUp() override {
    CardTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Load(Of(4)), nullptr) << testing::PrintToString(BoxTexts());
    window = ControllerWindow();
  }
  // The picture point of a present cell's member bar.
  san::CardPoint CellPoint(int channel, int target) {
    const san::CardModel &m = window->cardView->Model();
    const san::CardRect bar = m.MemberBarRect(channel, target);
    return {m.cageRect.left + bar.left + 5, m.cageRect.top + bar.top + 5};
  }
  static void Pump() { QCoreApplication::processEvents(); }
  using CardTest::Pump;

  san::CCardSplitter *window = nullptr;
};

TEST_F(Window, HeadingsAndTotalsShowWhole) {
  std::string cut;
  for (const std::string &line : clienttest::CutTexts(*window)) cut += line + "; ";
  EXPECT_EQ(cut, "");
  // The totals are painted in the label font (11 pixels) from the left margin.
  const san::LunPane &pane = window->lunsPane->Pane();
  const QFontMetrics label(san::ItemFont(11));
  for (const std::string &total : {pane.LogicalTotalText(), pane.PhysicalTotalText()})
    EXPECT_LE(pane.leftMargin + label.horizontalAdvance(QString::fromStdString(total)),
              window->lunsPane->viewport()->width())
        << total;
}

TEST_F(Window, DoubleClickOpensTheDevicesDialogAndRightClicksMarkMembers) {
  const san::CardModel &m = window->cardView->Model();
  ASSERT_GT(m.ldCount, 0);
  // The first present disk.
  int channel = -1, target = -1;
  for (int c = 0; c < description.ChannelCount && channel < 0; ++c)
    for (int t = 0; t < description.TargetsPerChannel; ++t)
      if (san::DeviceCell(c, t).present) {
        channel = c;
        target = t;
        break;
      }
  ASSERT_GE(channel, 0);
  san::CCardView &cards = *window->cardView;
  const QPoint cell = clienttest::ContentsPoint(cards, {CellPoint(channel, target).x, CellPoint(channel, target).y});
  clienttest::Click(*cards.viewport(), cell);
  EXPECT_EQ(m.selectedCell, description.SlotOf(channel, target));
  boxes.ExpectDialog("CDeviceInfoDlg", [](QDialog &d) { return d.result(); });
  clienttest::DoubleClick(*cards.viewport(), cell);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(app->m_nChannel, channel);
  EXPECT_EQ(app->m_nTarget, target);

  // While the wizard's configuration edit is open, a click selects no
  // other cell.
  int other = -1;
  for (int t = 0; t < description.TargetsPerChannel && other < 0; ++t)
    if (t != target && san::DeviceCell(channel, t).present) other = t;
  ASSERT_GE(other, 0);
  Choose(san::cmd::kConfigurationWizard);
  ASSERT_TRUE(Pump([&] { return app->m_pWizard != nullptr; }));
  ASSERT_EQ(app->m_bBusy, 1u);
  clienttest::Click(*cards.viewport(),
                    clienttest::ContentsPoint(cards, {CellPoint(channel, other).x, CellPoint(channel, other).y}));
  EXPECT_EQ(m.selectedCell, description.SlotOf(channel, target));
  app->m_pWizard->close();
  ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));

  // Right click on row 0 marks the members of its logical drive.
  san::LunPane &pane = window->lunsPane->Pane();
  const san::CardPoint row0{pane.listRect.left + 1 + 19 + 5, pane.listRect.top + 5 + 3};
  const QPoint row0_at = clienttest::ContentsPoint(*window->lunsPane, {row0.x, row0.y});
  clienttest::RightClick(*window->lunsPane->viewport(), row0_at);
  EXPECT_EQ(pane.highlightedRow, 0);
  const auto marked = [&] {
    int count = 0;
    for (const san::CDiskItem &cell : san::DeviceCells()) count += cell.selected;
    return count;
  };
  EXPECT_GT(marked(), 1);
  Save(*window, window->Render(), "CCardSplitter-marked");
  // A second right click on it clears the highlight and the marks.
  clienttest::RightClick(*window->lunsPane->viewport(), row0_at);
  EXPECT_EQ(pane.highlightedRow, -1);
  EXPECT_EQ(marked(), 0);

  // A double click on the row opens its information.
  std::string caption;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    return d.result();
  });
  clienttest::DoubleClick(*window->lunsPane->viewport(), row0_at);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  EXPECT_NE(caption.find(std::to_string(m.ldItems[0].number)), std::string::npos) << caption;
}

TEST_F(Window, MessagesOpenOneStatusDialogRefreshAndCloseDisconnects) {
  plat::PostWindowMessage(window, san::WM_OPEN_LONGOP_STATUS);
  plat::PostWindowMessage(window, san::WM_OPEN_LONGOP_STATUS);
  Pump();
  ASSERT_NE(app->m_pLongOpStatusDlg, nullptr);
  const QString status = app->m_pLongOpStatusDlg->objectName();
  int open = 0;
  for (QWidget *w : QApplication::topLevelWidgets()) open += w->objectName() == status && w->isVisible();
  EXPECT_EQ(open, 1) << "one status dialog";

  // The engine's copies from the lists.
  const int spares = window->CollectHotSpareDrives();
  EXPECT_EQ(spares, int(Engine().Spares().count));
  window->CopyLogicalDrivesToEngine();
  EXPECT_EQ(Engine().LogicalDriveEntries()[0].logical_size, window->cardView->Model().ldItems[0].logical_size << 11);
  EXPECT_EQ(window->AllLogicalDrivesOnline(), 1);

  std::string said;
  ASSERT_EQ(server.SimCtl({"fail", "fsia", "0", "0"}, &said), 0) << said;
  ASSERT_EQ(Link().ScanDevices(), 0);
  plat::PostWindowMessage(window, san::WM_REFRESH_CONTROLLER);
  Pump();
  EXPECT_EQ(san::DeviceCell(0, 0).display_kind, 3u);
  Save(*window, window->cardView->Render(), "CCardView");
  Save(*window, window->lunsPane->Render(), "CCardLuns");

  window->close(); // the title bar's close hides it
  EXPECT_NE(Link().Socket(), -1);
  plat::PostWindowMessage(window, plat::WM_CLOSE);
  Pump();
  EXPECT_EQ(Link().Socket(), -1) << "closing disconnects";
  EXPECT_EQ(app->m_pControllerWnd, nullptr);
}

// The member bars as the window paints them, a dead drive's among them:
// each bar's texts keep a pixel of the bar's own ground around their ink
// (clear of the bar's frame and of the dead drive's cross, whatever the
// font) and stand out from that ground.
TEST_F(Window, MemberBarTextsStandOnTheirBarsGround) {
  std::string said;
  ASSERT_EQ(server.SimCtl({"fail", "fsia", "0", "0"}, &said), 0) << said;
  ASSERT_EQ(Link().ScanDevices(), 0);
  plat::PostWindowMessage(window, san::WM_REFRESH_CONTROLLER);
  Pump();
  ASSERT_EQ(san::DeviceCell(0, 0).display_kind, 3u) << "the dead drive";
  const QImage card = window->cardView->Render();
  const san::CardModel &m = window->cardView->Model();
  const san::ControllerDescription &d = san::TheControllerDescription();
  std::vector<std::string> found;
  int bars = 0;
  for (int channel = 0; channel < d.ChannelCount; ++channel)
    for (int target = 0; target < d.TargetsPerChannel && target < san::kMaxCellTargets; ++target) {
      const san::CDiskItem &cell = san::DeviceCell(channel, target);
      if (!cell.present || cell.drawn_y == 0) continue;
      ++bars;
      const QImage bare = san::ItemBitmap(san::MemberBarBitmap(cell));
      // The bar's ground: its commonest colour.
      std::map<QRgb, int> counts;
      for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) ++counts[bare.pixel(x, y)];
      const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                            return a.second < b.second;
                          })->first;
      const QPoint at(m.leftMargin + cell.drawn_x, m.topMargin + cell.drawn_y);
      auto ink = [&](int x, int y) {
        const QRgb drawn = card.pixel(at + QPoint(x, y));
        return drawn != bare.pixel(x, y) && drawn != ground;
      };
      QRect box;
      std::string touches;
      for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
          if (!ink(x, y)) continue;
          box |= QRect(x, y, 1, 1);
          for (int dy = -1; dy <= 1 && touches.empty(); ++dy)
            for (int dx = -1; dx <= 1 && touches.empty(); ++dx) {
              const int nx = x + dx, ny = y + dy;
              const bool inside = nx >= 0 && ny >= 0 && nx < bare.width() && ny < bare.height();
              if (!inside || (!ink(nx, ny) && card.pixel(at + QPoint(nx, ny)) != ground))
                touches = "ink at " + std::to_string(x) + "," + std::to_string(y) + " touches " + std::to_string(nx) +
                          "," + std::to_string(ny);
            }
        }
      const std::string bar = "bar " + std::to_string(channel) + ":" + std::to_string(target) + " ";
      if (box.isEmpty()) found.push_back(bar + "shows no text");
      if (!touches.empty()) found.push_back(bar + touches);
      if (!box.isEmpty() && clienttest::ContrastRatio(card, box.translated(at), QColor(ground)) < 3)
        found.push_back(bar + "text under 3:1 against its ground");
    }
  EXPECT_GT(bars, 1);
  EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
  Save(*window, card, "CCardView-dead");
}

TEST(TargetIdViewScrolling, RangeInStepsOfTheHiddenPart) {
  EXPECT_EQ(san::LunUnits::ScrollRange(300, 100, 20), 11);
  EXPECT_EQ(san::LunUnits::ScrollRange(100, 300, 20), 0);
}

// Target 0:0 of the units controller holds LUNs 0, 1 and 5: a double click
// on its cell opens the Target ID view, whole at the size it opens, with
// its title and help topic; the enclosure button beside the logical drives
// is pictured as the window shows it.
TEST_F(UnitsTest, TheTargetIdViewOpensFromItsCellWithItsTitleAndHelpTopic) {
  ASSERT_NE(Load(0), nullptr);
  san::CCardSplitter &window = *ControllerWindow();
  ASSERT_NE(window.lunsPane->Button(), nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*window.lunsPane->Button(), "san", "CEnclosureButton"));

  san::CCardView &cards = *window.cardView;
  const san::CardModel &m = cards.Model();
  const san::CardRect bar = m.MemberBarRect(0, 0);
  clienttest::DoubleClick(*cards.viewport(),
                          clienttest::ContentsPoint(cards, QPoint(m.cageRect.left + bar.left + 5, m.cageRect.top + bar.top + 5)));
  ASSERT_TRUE(Pump([&] { return app->m_pTargetView != nullptr; })) << testing::PrintToString(BoxTexts());
  auto *view = dynamic_cast<san::CLunView *>(app->m_pTargetView.data());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle().toStdString(), "Target ID View (Channel-0)");
  const san::LunUnits &units = view->Units();
  EXPECT_TRUE(units.cells[0].present) << "LUN 0 of target 0";
  EXPECT_EQ(units.cells[0].channel, 0) << "labelled target-LUN";
  EXPECT_TRUE(units.cells[5].present);
  EXPECT_TRUE(clienttest::SaveOpened(*view->parentWidget(), "san", "CLunView"));
  // F1 in the view asks its own topic.
  for (const QWidget *w : {static_cast<const QWidget *>(view), static_cast<const QWidget *>(view->viewport())})
    EXPECT_EQ(common::HelpContextOf(w), 131718u) << w->metaObject()->className();
}

// A double click on a cell of the controller window, as a user gives it.
void DoubleClickCell(san::CCardView &cards, int channel, int target) {
  const san::CardModel &m = cards.Model();
  const san::CardRect bar = m.MemberBarRect(channel, target);
  clienttest::DoubleClick(*cards.viewport(),
                          clienttest::ContentsPoint(cards, QPoint(m.cageRect.left + bar.left + 5, m.cageRect.top + bar.top + 5)));
}

// The units controller beside a server that does not answer: a click that
// reaches the Global Status view on that server asks whether to retry.
class UnitsBesideOffline : public UnitsTest {
protected:
  UnitsBesideOffline() { group = "Lab=127.0.0.1;127.0.0.63;"; }
};

// Closing the controller window closes the Target ID view it opened,
// child window and all, so the Global Status view takes clicks again.
TEST_F(UnitsBesideOffline, ClosingTheControllerWindowClosesItsTargetIdView) {
  ASSERT_NE(Load(0), nullptr);
  DoubleClickCell(*ControllerWindow()->cardView, 0, 0);
  ASSERT_TRUE(Pump([&] { return app->m_pTargetView != nullptr; })) << testing::PrintToString(BoxTexts());
  const QPointer<QWidget> child = app->m_pTargetView->parentWidget();
  ASSERT_TRUE(qobject_cast<QMdiSubWindow *>(child.data())) << "the view's child window in the frame";
  CloseControllerWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(PumpGone([&] { return child.isNull(); })) << "an empty Target ID View frame stays";
  EXPECT_EQ(app->m_pTargetView, nullptr);
  boxes.ExpectBox("Server: " + View().GetServerName(1) + "\n\nThis server is offline.\nDo you want to retry for connection?",
                  plat::IDCANCEL);
  Click(1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << "the Global Status view takes no click";
}

// The small disk 0:3 is in no configuration (the new interface reports it
// configured in state 0): it is drawn as an unconfigured drive, the state
// its Device Information names, not as a dead one.
TEST_F(UnitsTest, AFreeDiskIsDrawnAsTheUnconfiguredDriveItsInformationNames) {
  ASSERT_NE(Load(0), nullptr);
  const san::CDiskItem &cell = san::DeviceCell(0, 3);
  ASSERT_TRUE(cell.present);
  ASSERT_LT(cell.display_kind, san::kDeviceStateNames.size());
  san::CDiskItem unconfigured;
  unconfigured.present = 1;
  unconfigured.display_kind = 1;
  EXPECT_EQ(san::MemberBarBitmap(cell), san::MemberBarBitmap(unconfigured)) << "kind " << cell.display_kind;
  std::string state;
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
    if (auto *label = d.findChild<QLabel *>("idc137")) state = label->text().toStdString();
    return d.result();
  });
  DoubleClickCell(*ControllerWindow()->cardView, 0, 3);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(state, "Unconfigured");
  EXPECT_EQ(san::kDeviceStateNames[cell.display_kind], state) << "the picture's state";
}

TEST_F(Window, TitlesAndHelpTopics) {
  const std::string label = "127.0.0.1, Controller-" + std::to_string(Of(4));
  EXPECT_EQ(app->m_szControllerLabel, label);
  EXPECT_EQ(window->windowTitle().toStdString(), "Controller View (" + label + ", " + app->GetCurrentUserName() + ")");

  // F1 on the frame asks the active window's topic, Shift+F1 the one of
  // the window clicked: the controller window, its two panes and what lies
  // in them answer the controller window's 131716 (the Target ID view its
  // own 131718: the units' test above).
  for (const QWidget *w : {static_cast<const QWidget *>(window), static_cast<const QWidget *>(window->splitter),
                           static_cast<const QWidget *>(window->cardView->viewport()),
                           static_cast<const QWidget *>(window->lunsPane),
                           static_cast<const QWidget *>(window->lunsPane->viewport())})
    EXPECT_EQ(common::HelpContextOf(w), 131716u) << w->metaObject()->className() << " "
                                                 << w->objectName().toStdString();
  // With the controller window active, F1 opens its page.
  clienttest::HelpBrowser browser(data, dir.path());
  Frame().MdiArea()->setActiveSubWindow(window);
  clienttest::PressKey(Frame(), Qt::Key_F1);
  ASSERT_TRUE(Pump([&] { return browser.Pages().size() == 1; })) << testing::PrintToString(browser.Pages());
  EXPECT_EQ(browser.Pages(), std::vector<std::string>{data + "/html/hidd_controller_view.htm"});
}

} // namespace
} // namespace cardtest
