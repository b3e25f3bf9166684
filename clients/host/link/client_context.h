// What the host client's server link, configuration model and event intake
// need of the application: the data port, the current server and
// controller, the remembered sign-on pairs with the remember choice, the
// administrator flag, message boxes through the interaction interface, the
// Global Status view's records, and what the event listener reads. Plain
// state: the application object (shell/client_app.h) is one, and tests
// make their own.
//
// Events arrive on the listener thread while the user-interface thread
// reads and edits the same state: the flags are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <span>
#include <string>
#include <vector>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/link/controller_list_entry.h"
#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"

// Forward declaration only: a Qt header here would bring its "slots" and
// "signals" words into every file that reads the context.
class QObject;

namespace host {

class CServerConnection;

// The Global Status view's per-server records, as the rest of the client
// reads and marks them (shell/server_list.h holds them). Every call may
// come from the listener thread while the user-interface thread rebuilds
// the list: values go out as copies, never references, and a server index
// past the end answers the stated default.
class CGlobalStatus {
public:
  // Server states of a record.
  static constexpr int kServerOnline = 0;
  static constexpr int kServerConnecting = 1;
  static constexpr int kServerUnreachable = 2;

  virtual ~CGlobalStatus() = default;
  virtual size_t GetServerCount() const = 0;
  // IPv4 address in network byte order; 0 when server is past the end.
  virtual uint32_t GetServerAddress(size_t server) const = 0;
  virtual void SetServerState(size_t server, int state) = 0;
  // The operating-system name the probe read from the server.
  virtual void SetServerSystemName(size_t server, const std::string &name) = 0;
  // Index of the remembered sign-on pair used for server; 0 when the list is empty.
  virtual uint8_t GetServerLoginIndex(size_t server) const = 0;

  // What event arrival needs; a view that takes no events keeps the defaults.
  // FindServerByAddress: index of the first server with that address
  // (network order), -1 when none.
  virtual int FindServerByAddress(uint32_t) const { return -1; }
  // NoteServerEvent: an event came from server (the silence check's
  // clock); nothing when the record there has another address than sender.
  virtual void NoteServerEvent(int, const sockaddr_in &) {}
  // The activity entry of controller of server, as a copy: all bytes 0
  // outside the list or from controller 48 on.
  virtual common::CControllerActivity GetControllerActivity(int, int) const {
    return common::CControllerActivity::Zero();
  }
  // The long-operation kind and initialisation-running bytes of an entry
  // (nothing outside the list or from controller 48 on).
  virtual void SetControllerActivity(int, int, uint8_t) {}
  virtual void SetControllerInitActivity(int, int, uint8_t) {}
  // UpdateControllerActivity (server, address, controller, change): runs
  // change on the entry under the list's lock. False, changing nothing,
  // when the record at server has another address or the entry is absent.
  virtual bool UpdateControllerActivity(int, uint32_t, int,
                                        const std::function<void(common::CControllerActivity &)> &) {
    return false;
  }
  // The view's window, which takes the messages event arrival posts.
  virtual QObject *MessageTarget() const { return nullptr; }

  // What sign-on, the main frame and the selection dialogs need; the
  // defaults serve a view without records.
  // The server's state (kServerOnline when past the end), display name
  // and operating-system name ("" when past the end).
  virtual int GetServerState(size_t) const { return kServerOnline; }
  virtual std::string GetServerName(size_t) const { return {}; }
  virtual std::string GetServerOsName(size_t) const { return {}; }
  // The sign-on pair of server (ignored past the end).
  virtual void SetServerLoginIndex(size_t, uint8_t) {}
  // The server's controller list (none past the end).
  virtual std::vector<ControllerListEntry> GetControllers(size_t) const { return {}; }
  // LoadControllers (server, reply, link): rebuilds the server's
  // controllers from a controller-list reply (count at byte 8, one word
  // per controller from byte 16; only the words the reply holds count) by
  // one controller report per controller over link's socket, then
  // publishes them.
  virtual void LoadControllers(size_t, std::span<const uint8_t>, const CServerConnection &) {}
  // Probe: one probe of server on the calling thread; 1 when it answered.
  virtual int Probe(size_t) { return 0; }
  // The group's servers go (DeleteServers) and the current group's come
  // (LoadServerGroup); the focus tile is server << 16 | position.
  virtual void DeleteServers() {}
  virtual void LoadServerGroup() {}
  virtual void SetFocusTile(uint32_t) {}
  // The view's window is drawn again.
  virtual void Invalidate() {}
  // Waits up to timeout_ms for every probe thread; true when all ended.
  // DeletePendingProbeResults: the results nobody collected go.
  virtual bool WaitForProbeThreads(int) { return true; }
  virtual void DeletePendingProbeResults() {}
};

struct ClientContext {
  ClientContext() = default;
  ClientContext(const ClientContext &) = delete;
  ClientContext &operator=(const ClientContext &) = delete;
  virtual ~ClientContext() = default;

  // DATA_PORT: kivserv's port (host byte order).
  uint16_t m_DataPort = 157;
  // Index into the Global Status view's server list; kNoServer while none
  // is current (after a group load, until one answers or the user picks one).
  static constexpr int kNoServer = -1;
  std::atomic<int> m_CurrentServer{0};
  // Position of the current controller in the current server's list;
  // commands without a controller of their own go to it.
  std::atomic<uint8_t> m_CurrentController{0};
  // Remembered sign-on pairs: element i of both lists is pair i; pair 0
  // the latest added. Kept in memory for the run only.
  std::vector<std::string> m_UserNames{""};
  std::vector<std::string> m_Passwords{""};
  // "Remember password for this session" of the last sign-on: a reset
  // connection signs on again by itself while it is set.
  int m_RememberPassword = 1;
  // Set from the server's rights decision at sign-on.
  int m_Administrator = 0;
  CGlobalStatus *m_GlobalStatus = nullptr;
  // Message boxes and the wait cursor; none: nothing is shown.
  plat::Interaction *m_Interaction = nullptr;

  // The current server's index for the view's accessors: past the list's
  // end (the accessors' "none") while no server is current.
  size_t CurrentServerIndex() const;
  // The current server's address (network order), or 0 when the current
  // server index lies outside the Global Status view's list.
  uint32_t GetCurrentServerAddress() const;
  // The remembered pair of the current server ("" when its index names no pair).
  std::string GetCurrentServerUserName() const;
  std::string GetCurrentServerPassword() const;

  // The current server's operating-system name ("" outside the list).
  std::string GetCurrentServerOsName() const;
  // Marks the current server unreachable and clears its system name.
  void MarkCurrentServerUnreachable() const;

  // ---- What the event listener reads.

  // When the object was built (seconds since 1970); old events are
  // measured against it.
  int64_t m_StartTime = plat::DefaultClock().WallSeconds();
  // Set when the main frame starts to close: events are only echoed then.
  std::atomic<bool> m_Closing{false};
  // SKIP_OLD_EVENT and EVENT_PORT_TOLVA.
  int m_SkipOldEvents = 0;
  uint16_t m_EventPort = 158;
  plat::Clock *m_Clock = nullptr; // the system clock when none

  // OnControllerEvent: the listener's handler for one packet (at least 44
  // bytes, checked by the listener), on the listener thread. The
  // application object handles it (shell/event_arrival.cpp); a context of
  // its own drops it.
  virtual void OnControllerEvent(const sockaddr_in *, uint8_t *, size_t) {}
};

} // namespace host
