// A window the application object points at, which reads as none once the
// window is destroyed (the views and modeless windows clear their fields
// by going). It names Qt's classes without their headers: the application
// object's header stays free of them.
#pragma once

#include <memory>

class QWidget;

namespace host {

class WindowRef {
public:
  WindowRef() = default;
  ~WindowRef();
  WindowRef(const WindowRef &) = delete;
  WindowRef &operator=(const WindowRef &) = delete;

  // Points at window (none: at nothing) until it is destroyed.
  WindowRef &operator=(QWidget *window);
  QWidget *data() const { return window_; }
  operator QWidget *() const { return window_; }
  QWidget *operator->() const { return window_; }

private:
  QWidget *window_ = nullptr;
  std::shared_ptr<void> watch_; // ends the watch of window_'s destruction
};

} // namespace host
