/*
 * Keeps a window pointer current by tying a connection to Qt's destroyed signal to the reference's
 * own lifetime.
 */
#include "clients/host/shell/window_ref.h"

#include <QWidget>

namespace host {

WindowRef::~WindowRef() { watch_.reset(); }

WindowRef &WindowRef::operator=(QWidget *window) {
  // The old watch must end first, or the previous window's destruction would clear the new
  // pointer.
  watch_.reset();
  window_ = window;
  if (!window) return *this;
  auto *connection = new QMetaObject::Connection(
      QObject::connect(window, &QObject::destroyed, [this] { window_ = nullptr; }));
  watch_ = std::shared_ptr<void>(connection, [](void *c) {
    auto *held = static_cast<QMetaObject::Connection *>(c);
    QObject::disconnect(*held);
    delete held;
  });
  return *this;
}

} // namespace host
