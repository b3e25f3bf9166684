#include "clients/platform/window_messages.h"

#include <QCoreApplication>
#include <mutex>
#include <set>

namespace plat {
namespace {

// Live windows, guarded so that posting and unregistering never race.
struct Registry {
  std::mutex lock;
  std::set<QObject *> live;
};

Registry &TheRegistry() {
  static Registry registry;
  return registry;
}

} // namespace

QEvent::Type WindowMessageEvent::EventType() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

LiveWindow::LiveWindow(QObject *target) : target_(target) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.live.insert(target_);
}

LiveWindow::~LiveWindow() {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.live.erase(target_);
  // Events already queued for target are removed by QObject's destructor.
}

bool PostWindowMessage(QObject *target, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const bool carried = message == WM_CLOSE || message == WM_COMMNOTIFY ||
                       (message >= kFirstClientMessage && message <= kLastClientMessage);
  if (!carried) return false;
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.live.count(target)) return false;
  // Posting under the lock: the window cannot leave the registry (and so
  // cannot be destroyed) before the event is queued.
  QCoreApplication::postEvent(target, new WindowMessageEvent(message, wparam, lparam));
  return true;
}

bool IsLiveWindow(QObject *target) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.live.count(target) != 0;
}

} // namespace plat
