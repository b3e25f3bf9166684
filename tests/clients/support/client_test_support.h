// What the client tests add to the shared test helpers (tests/support/):
// a wait with a default time limit, a scripted interaction that fails the
// test on an unexpected box, and the screens of windows.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "clients/platform/interaction.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <QRect>
#include <QSize>

class QWidget;
class QMdiArea;
class QMdiSubWindow;

namespace clienttest {

// kivtest::wait_until with ten seconds unless told otherwise.
inline bool WaitUntil(const std::function<bool()> &probe,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return kivtest::wait_until(probe, timeout);
}

// Renders widget offscreen into ScreensFolder(client)/<class_name>.png
// (user_path.h), so its look can be reviewed without a display; at width x
// height when given, else at its preferred size. False when it could not be
// written. Each finding of the window checks (ExpectWhole) fails the test.
bool SaveScreen(QWidget &widget, const std::string &client, const std::string &class_name, int width = 0,
                int height = 0);

// Fails the test unless the shown frame lies whole in its screen's work
// area, at least at its minimum size, and that minimum is narrower than the
// screen. Returns the frame's geometry, for the placement it saves.
QRect ExpectWholeOnItsScreen(const QWidget &frame);

// The sizes of the area's shown child windows, before a Window > Cascade.
std::map<const QMdiSubWindow *, QSize> ShownSubWindowSizes(const QMdiArea &area);
// Fails the test unless the area's shown child windows step down and to the
// right from its corner in their stacking order, each keeping its size of
// before (or reaching the area's edge where it has no room for it), none
// smaller than its minimum.
void ExpectCascadedKeepingSizes(const QMdiArea &area, const std::map<const QMdiSubWindow *, QSize> &before);

// "0x" and v in lower-case hex, for failure messages.
std::string Hex(unsigned v);

// A ScriptedInteraction whose unexpected boxes fail the current test.
class ScriptedBoxes : public plat::ScriptedInteraction {
public:
  ScriptedBoxes();
};

} // namespace clienttest
