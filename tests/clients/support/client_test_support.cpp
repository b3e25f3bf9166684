/*
 * Helpers that let client tests judge window geometry and save pictures of windows. The checks
 * report through gtest's non-fatal macros, so one call can list several misplaced windows and the
 * test carries on. The cascade check needs two steps: sizes are recorded before the command, and
 * the windows are held against that record afterwards.
 */
#include "tests/clients/support/client_test_support.h"

#include "tests/clients/support/user_path.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include "tests/support/process.h"

namespace clienttest {

std::string Hex(unsigned v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::map<const QMdiSubWindow *, QSize> ShownSubWindowSizes(const QMdiArea &area) {
  std::map<const QMdiSubWindow *, QSize> sizes;
  for (const QMdiSubWindow *sub : area.subWindowList())
    if (sub->isVisible()) sizes[sub] = sub->size();
  return sizes;
}

void ExpectCascadedKeepingSizes(const QMdiArea &area, const std::map<const QMdiSubWindow *, QSize> &before) {
  const QSize room = area.viewport()->size();
  // One pixel outside the corner, so a first window at 0,0 still counts as a step right and down.
  QPoint last(-1, -1);
  for (const QMdiSubWindow *sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (!sub->isVisible()) continue;
    const std::string name = sub->windowTitle().toStdString();
    const QRect at = sub->geometry();
    EXPECT_GT(at.left(), last.x()) << name;
    EXPECT_GT(at.top(), last.y()) << name;
    last = at.topLeft();
    // The larger of the hint and the set minimum in each dimension: 200x100 and 150x120 give
    // 200x120.
    const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    EXPECT_GE(at.width(), least.width()) << name;
    EXPECT_GE(at.height(), least.height()) << name;
    const auto was = before.find(sub);
    if (was == before.end()) {
      ADD_FAILURE() << name << ": not shown before";
      // Without a recorded size there is nothing to compare, and was must not be dereferenced.
      continue;
    }
    // QRect::right() is left + width - 1, so an 800-wide area ends at 799: a window once 500 wide,
    // now at x 400 and 400 wide, passes because it reaches that edge.
    EXPECT_TRUE(at.width() == was->second.width() || at.right() == room.width() - 1)
        << name << ": " << at.width() << " wide, was " << was->second.width();
    EXPECT_TRUE(at.height() == was->second.height() || at.bottom() == room.height() - 1)
        << name << ": " << at.height() << " high, was " << was->second.height();
  }
}

QRect ExpectWholeOnItsScreen(const QWidget &frame) {
  const QRect screen = frame.screen()->availableGeometry();
  const QRect at = frame.geometry();
  EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
  EXPECT_GE(at.width(), least.width());
  EXPECT_GE(at.height(), least.height());
  EXPECT_LT(least.width(), screen.width()) << "the frame asks for no more than its contents";
  return at;
}

ScriptedBoxes::ScriptedBoxes() {
  on_unexpected = [](const std::string &what) { ADD_FAILURE() << what; };
}

bool SaveScreen(QWidget &widget, const std::string &client, const std::string &class_name, int width,
                int height) {
  if (width > 0 && height > 0) widget.resize(width, height);
  // A window the program showed keeps the size it opened at, laid out.
  else if (!widget.isVisible()) widget.adjustSize();
  else QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Grabbing lays out a hidden widget's nested layouts, so the texts are
  // checked in the geometry the picture shows.
  const QPixmap picture = widget.grab();
  // Findings fail the test without changing the return value, which tells only whether the picture
  // was written.
  ExpectWhole(widget, class_name);
  return picture.save(QString::fromStdString((ScreensFolder(client) / (class_name + ".png")).string()));
}

} // namespace clienttest
