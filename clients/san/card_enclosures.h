// What the logical-drive pane needs of the controller's enclosure report:
// whether it lists enclosures, whether one has SES, and the overall state.
#pragma once

namespace san {

class CServerConnection;

struct EnclosureSummary {
  bool present = false;
  bool ses = false;
  int overall = 0; // 0 OK, 1 warning, 2 critical
};

// Reads the current controller's enclosure report.
EnclosureSummary ReadEnclosureSummary(CServerConnection &connection);

} // namespace san
