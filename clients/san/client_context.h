// What the server link needs of the application object: the data port,
// the current server and controller, the Global Status entry of the
// current server, the controller window and the interaction interface.
// The application fills it; tests make their own.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>

#include "clients/platform/interaction.h"

namespace san {

struct ClientContext {
  // DATA_PORT: kivserv's port (host byte order).
  uint16_t data_port = 157;
  // The current server's IPv4 address (network byte order), as the Global
  // Status list gives it.
  uint32_t current_server_address = 0;
  // The current controller: where commands without a controller of their
  // own go. The capture worker reads it too.
  std::atomic<uint8_t> current_controller{0};
  // Marks the current server's Global Status entry offline (probe state 2)
  // and clears its description text.
  std::function<void()> mark_current_server_offline;
  // The controller window while it is open; it takes WM_CLOSE.
  QPointer<QObject> controller_window;
  // Message boxes and the wait cursor; none: nothing is shown.
  plat::Interaction *interaction = nullptr;
};

// The application's context, which connections use unless given another.
ClientContext &TheClientContext();

} // namespace san
