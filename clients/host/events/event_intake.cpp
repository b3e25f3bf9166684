/*
 * Keeps at most one current event listener for the process, in a global guarded by
 * g_listener_lock. Starting it copies the context's settings into the options and routes packets
 * to OnControllerEvent. A timed shutdown closes the listening socket, waits, and detaches the
 * listener if the wait returns false; StopEventListener ends it outright.
 */
#include "clients/host/events/event_intake.h"

#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace {

std::mutex g_listener_lock;
std::unique_ptr<common::EventListener> g_listener;

} // namespace

int StartEventListener(ClientContext &app, const plat::SocketTable *sockets) {
  std::lock_guard<std::mutex> hold(g_listener_lock);
  if (g_listener) return 0;
  common::EventListenerOptions o;
  o.port = app.m_EventPort;
  o.bind_error_text = kListenBindErrorText;
  o.nice_step = 0;
  // app is held by reference, and closing below points into it, so the context must outlive the
  // listener, even a detached one.
  o.handler = [&app](const sockaddr_in *sender, uint8_t *packet, size_t length) {
    app.OnControllerEvent(sender, packet, length);
  };
  o.skip_old_events = app.m_SkipOldEvents != 0;
  o.start_time = app.m_StartTime;
  o.closing = &app.m_Closing;
  o.interaction = app.m_Interaction;
  o.clock = app.m_Clock;
  o.sockets = sockets;
  g_listener = std::make_unique<common::EventListener>(std::move(o));
  g_listener->Start();
  return 0;
}

int CloseEventListenSocket() {
  std::lock_guard<std::mutex> hold(g_listener_lock);
  return g_listener ? g_listener->CloseListenSocket() : 0;
}

void StopEventListener() {
  std::unique_ptr<common::EventListener> listener;
  {
    std::lock_guard<std::mutex> hold(g_listener_lock);
    // Moved out under the lock but stopped outside it, so other calls here need not wait for the
    // thread to end.
    listener = std::move(g_listener);
  }
  if (listener) listener->Stop();
}

bool WaitForEventListener(int timeout_ms) {
  std::lock_guard<std::mutex> hold(g_listener_lock);
  return !g_listener || g_listener->WaitForEnd(timeout_ms);
}

void DetachEventListener() {
  std::lock_guard<std::mutex> hold(g_listener_lock);
  if (!g_listener) return;
  g_listener->Detach();
  // The thread still uses the object.
  static std::vector<std::unique_ptr<common::EventListener>> *left = new std::vector<std::unique_ptr<common::EventListener>>;
  // The vector is never deleted, so no destructor at exit frees a listener whose thread still
  // runs.
  left->push_back(std::move(g_listener));
}

common::EventListener *TheEventListener() {
  std::lock_guard<std::mutex> hold(g_listener_lock);
  return g_listener.get();
}

} // namespace host
