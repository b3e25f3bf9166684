// What the host client's server link needs of the application object and
// of the Global Status view: the data port, the current server and
// controller, the remembered sign-on pairs with the remember choice, the
// administrator flag, and message boxes through the interaction interface.
// Plain state: the application fills it and tests make their own; the
// shell's windows come on top of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/platform/interaction.h"

namespace host {

// The Global Status view's per-server records, as the link reads and marks
// them. The view implements it; tests give their own.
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
};

struct CClientApp {
  // DATA_PORT: kivserv's port (host byte order).
  uint16_t m_DataPort = 157;
  // Index into the Global Status view's server list.
  int m_CurrentServer = 0;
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

  // The current server's address (network order), or 0 when the current
  // server index lies outside the Global Status view's list.
  uint32_t GetCurrentServerAddress() const;
  // The remembered pair of the current server ("" when its index names no pair).
  std::string GetCurrentServerUserName() const;
  std::string GetCurrentServerPassword() const;

  // Marks the current server unreachable and clears its system name.
  void MarkCurrentServerUnreachable() const;
};

// The application's object, which connections use unless given another.
CClientApp &TheApp();

} // namespace host
