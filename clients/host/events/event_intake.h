// kiv2cl's event listener: the shared listener (common/event_listener.h) on
// the application's event port (EVENT_PORT_TOLVA), handing each packet to
// the context's OnControllerEvent on its own thread. The main frame starts it
// once the window exists and its close handler closes and waits for it.
#pragma once

#include "clients/common/events/event_listener.h"
#include "clients/host/link/client_context.h"

namespace host {

// The box a bind failure shows (the port is not named).
inline constexpr const char *kListenBindErrorText = "Event Listener: Listen socket bind() error";

// StartEventListener: the process's listener thread for app (its event
// port, SKIP_OLD_EVENT and start time, closing flag and boxes), at normal
// priority; sockets: the loaded table when none. Returns 0, also when it
// already runs.
int StartEventListener(ClientContext &app, const plat::SocketTable *sockets = nullptr);
// CloseEventListenSocket: nonzero (nothing closed) while the handler runs
// on the listener thread; else closes the listening socket and returns 0.
int CloseEventListenSocket();
// StopEventListener: closes both sockets and ends the thread.
void StopEventListener();
// Waits up to timeout_ms for the thread to end; true when it has.
bool WaitForEventListener(int timeout_ms);
// DetachEventListener: lets a listener that did not end in time run on by
// itself; its object is kept to the process's end.
void DetachEventListener();
// The running listener (its port, its result), or none.
common::EventListener *TheEventListener();

} // namespace host
