// What the client tests add to the shared test helpers (tests/support/):
// a wait with a default time limit, a scripted interaction that fails the
// test on an unexpected box, the screens of windows, and the user's
// gestures on widgets (clicks and keys sent as the window system would).
#pragma once

#include <Qt>
#include <chrono>
#include <functional>
#include <string>

#include "clients/platform/interaction.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

class QPoint;
class QTableWidget;
class QWidget;

namespace clienttest {

// kivtest::wait_until with ten seconds unless told otherwise.
inline bool WaitUntil(const std::function<bool()> &probe,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return kivtest::wait_until(probe, timeout);
}

// Renders widget offscreen into "<build>/screens/<client>/<class_name>.png",
// so its look can be reviewed without a display; at width x height when
// given, else at its preferred size. False when it could not be written.
// Every text of the window that its room cuts (CutTexts) fails the test.
bool SaveScreen(QWidget &widget, const std::string &client, const std::string &class_name, int width = 0,
                int height = 0);

// "0x" and v in lower-case hex, for failure messages.
std::string Hex(unsigned v);

// A left click (press and release) at a point of w, in w's coordinates;
// for a list, w is its viewport.
void ClickAt(QWidget &w, const QPoint &at);
// A left double click at a point of w, in w's coordinates.
void DoubleClickAt(QWidget &w, const QPoint &at);
// A left press at from and its release at to, both in w's coordinates (a
// drag within w).
void Drag(QWidget &w, const QPoint &from, const QPoint &to);
// A left click on the middle of a table's cell, as a user picks it.
void ClickCell(QTableWidget &table, int row, int column);
// A key pressed and released on w (on a combo box, Home and Down choose
// an item as the user's keys do).
void PressKey(QWidget &w, Qt::Key key);

// A ScriptedInteraction whose unexpected boxes fail the current test.
class ScriptedBoxes : public plat::ScriptedInteraction {
public:
  ScriptedBoxes();
};

} // namespace clienttest
