// Window messages between the clients' threads and windows.
//
// The custom messages 0x404-0x423, close requests (WM_CLOSE) and the serial
// channel's notices (WM_COMMNOTIFY) travel as one Qt event type, posted to
// a window that is registered as live. A worker thread posts without
// touching the window; a message to a window that is gone (never
// registered, unregistered, or destroyed before the event is delivered) is
// dropped.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace plat {

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_COMMNOTIFY = 0x0044;
constexpr uint32_t kFirstClientMessage = 0x404;
constexpr uint32_t kLastClientMessage = 0x423;

// The event carrying one window message.
class WindowMessageEvent : public QEvent {
public:
  WindowMessageEvent(uint32_t message, uintptr_t wparam, intptr_t lparam)
      : QEvent(EventType()), message_(message), wparam_(wparam), lparam_(lparam) {}
  static QEvent::Type EventType();

  uint32_t message() const { return message_; }
  uintptr_t wparam() const { return wparam_; }
  intptr_t lparam() const { return lparam_; }

private:
  uint32_t message_;
  uintptr_t wparam_;
  intptr_t lparam_;
};

// Marks target live while it exists. Windows that take window messages
// hold one as a member (constructed with this) so they register for their
// whole life and leave the registry before they are destroyed.
class LiveWindow {
public:
  explicit LiveWindow(QObject *target);
  ~LiveWindow();
  LiveWindow(const LiveWindow &) = delete;
  LiveWindow &operator=(const LiveWindow &) = delete;

private:
  QObject *target_;
};

// PostMessage: queues the message for target when target is live. Safe
// from any thread. Returns true when queued, false when dropped. Only
// WM_CLOSE, WM_COMMNOTIFY and 0x404-0x423 are carried; other messages are dropped.
bool PostWindowMessage(QObject *target, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);

// True while target is registered as live.
bool IsLiveWindow(QObject *target);

} // namespace plat
