// The manual Disk Arrays page in the real sheet on a simulated
// new-interface controller: what it loads from the controller window and
// the server link, the drag between its windows with the mouse at the
// windows' pixels, and the pictures of the page and its windows.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QApplication>

#include "clients/san/engine/config_engine.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class DrivePages : public WizardTest {
protected:
  // The wizard on controller in the manual method's mode (button id of
  // the method dialog: 385 new, 1842 edit, 570 add).
  san::CRaidSheet *Manual(uint8_t controller, int method) {
    Open(controller);
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    sheet->show();
    ExpectMethod(method);
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    return sheet;
  }
  static san::CDrvGroup &Arrays(san::CRaidSheet &sheet) {
    return *static_cast<san::CDrvGroup *>(sheet.Page(WizardPage::kDrvGroup));
  }
  // The page gets a mouse event at point (page pixels).
  static void Mouse(san::CDrvGroup &page, QEvent::Type type, QPoint point, Qt::KeyboardModifiers keys = {}) {
    const QPointF at(point);
    QMouseEvent event(type, at, page.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
    QApplication::sendEvent(&page, &event);
  }
  // A press in from at p and the release in to at q (window pixels).
  static void Drag(san::CDrvGroup &page, QWidget &from, QPoint p, QWidget &to, QPoint q) {
    Mouse(page, QEvent::MouseButtonPress, from.mapTo(&page, p));
    Mouse(page, QEvent::MouseButtonRelease, to.mapTo(&page, q));
  }
};

TEST_F(DrivePages, EditLoadsTheControllerAndTakesDrivesOnlyIntoNewArrays) {
  san::CRaidSheet *sheet = Manual(Of(4), 1842);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  san::CDrvGroup &page = Arrays(*sheet);
  san::DiskArraysLogic &l = page.Logic();
  // The controller's array 0:0-0:2 with logical drive 0 and its hot
  // spare 1:0.
  ASSERT_EQ(l.arrays.Count(), 1);
  EXPECT_EQ(l.arrays.arrays[0].member_count, 3u);
  EXPECT_EQ(l.logical.count, 1);
  ASSERT_FALSE(l.unused.items.empty());
  const size_t spare = l.unused.items.size() - 1;
  EXPECT_EQ(l.unused.items[spare].display_kind, san::kKindHotSpare);
  EXPECT_FALSE(page.findChild<QPushButton *>("idc452")->isVisible()) << "no Clear All in Edit";

  // The spare back to unconfigured records its device number.
  const QPoint at(5 + 40 * int(spare), 5);
  Drag(page, *page.unusedWnd, at, *page.unusedWnd, at);
  EXPECT_EQ(page.findChild<QPushButton *>("idc454")->text().toStdString(), "Remove &Spare");
  Click(page, 454);
  ASSERT_EQ(engine.Wizard().RemovedSpares.size(), 1u);
  EXPECT_NE(engine.Wizard().RemovedSpares[0], 0x7FFF);
  EXPECT_EQ(engine.Wizard().SparesChanged, 1);
  EXPECT_EQ(l.unused.items[spare].display_kind, san::kKindUnconfigured);

  // Onto the controller's array: refused. Add Array, then onto the new one.
  Drag(page, *page.unusedWnd, at, *page.arrayWnd, {60, 5});
  EXPECT_EQ(l.arrays.arrays[0].member_count, 3u);
  Click(page, 344);
  ASSERT_EQ(l.arrays.Count(), 2);
  Drag(page, *page.unusedWnd, at, *page.arrayWnd, {60, l.arrays.RowHeight() + 5});
  EXPECT_EQ(l.arrays.arrays[1].member_count, 1u);
  EXPECT_EQ(engine.Wizard().NewArrayTargeted, 1);
  EXPECT_EQ(engine.Wizard().LdPageRefresh, 6) << "the controller's logical drives stay";
  EXPECT_EQ(engine.DriveGroups()[1].count, 1);
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CDrvGroup"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.unusedWnd, "san", "CUnusedDrvWnd"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.arrayWnd, "san", "CArrayWnd"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.logDrvWnd, "san", "CLogDrvWnd"));

  // Cancel clears the new-array mark.
  Click(page, 2);
  EXPECT_EQ(engine.Wizard().NewArrayTargeted, 0);
}

} // namespace
} // namespace wizardtest
