// The Global Status view's record of a server as the controller window's
// reload reads and writes it: an interface, so that the window does not
// reach into the view and the frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/san/controller_activity.h"

namespace san {

class CServerConnection;

// The Global Status view's record of a server, as the reload uses it.
class ServerRecords {
public:
  virtual ~ServerRecords() = default;
  // LoadControllers of server's record with a controller-list reply, over
  // the link's socket.
  virtual void LoadControllers(int server, std::span<const uint8_t> reply, const CServerConnection &link) = 0;
  // The activity entry of (server, controller); null when there is none.
  virtual CControllerActivity *Activity(int server, int controller) = 0;
  // The server's display name ("" when unknown).
  virtual std::string ServerName(int server) = 0;
  // The controller numbers of the main frame's controller combo, in order.
  virtual std::vector<uint8_t> ComboControllers() = 0;
};

// The records of the application's Global Status view.
ServerRecords &AppServerRecords();

} // namespace san
