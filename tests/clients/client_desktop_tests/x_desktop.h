// A desktop of its own for a test: an Xvfb server on a display number it
// chooses itself (-displayfd: the server takes the first number no other
// server holds, so any number of tests can start one at once) and the
// openbox window manager on it, both ended with the desktop. What the
// test reads of the programs' windows, it asks the X server directly.
#pragma once

#include <QRect>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

struct xcb_connection_t;

namespace desktoptest {

// A program's normal top-level window as the window manager shows it.
struct ShownWindow {
  uint32_t id = 0;
  QRect client; // the program's window, in screen coordinates
  QRect frame;  // the manager's frame around it (title bar included)
};

class XDesktop {
public:
  // Starts the server (one screen of size) and the manager, and waits
  // until the manager has taken the screen. Fails the test (and leaves
  // Ready() false) when either cannot start.
  explicit XDesktop(QSize size);
  ~XDesktop();
  XDesktop(const XDesktop &) = delete;
  XDesktop &operator=(const XDesktop &) = delete;

  bool Ready() const { return connection_ != nullptr; }
  // ":<number>", for a program's DISPLAY.
  const std::string &Display() const { return display_; }
  // The area the manager leaves to windows (_NET_WORKAREA).
  QRect WorkArea() const;

  // The normal (not dialog, not splash) window of process pid once the
  // manager has framed and mapped it; none while there is no such window.
  std::optional<ShownWindow> NormalWindowOf(pid_t pid) const;
  // Asks the manager to close window, as its close button does.
  void Close(uint32_t window) const;

private:
  uint32_t Atom(const char *name) const;
  std::optional<std::vector<uint32_t>> Property(uint32_t window, const char *name, uint32_t type) const;
  bool ManagerRuns() const;

  kivtest::TempDir dir_{"x-desktop-"};
  kivtest::ChildProcess server_;
  kivtest::ChildProcess manager_;
  std::string display_;
  xcb_connection_t *connection_ = nullptr;
  uint32_t root_ = 0;
};

} // namespace desktoptest
