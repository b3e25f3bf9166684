// SIGTERM as a request to close: a desktop session or the launcher ends a
// client with SIGTERM, and the client then closes the way its Exit command
// does. The handler only writes to a pipe; the call runs on the thread of
// the event loop that watches the pipe.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace common {

class TerminationRequest : public QObject {
public:
  // Installs the SIGTERM handler; on_signal runs on parent's thread for
  // each SIGTERM. One instance per process.
  TerminationRequest(std::function<void()> on_signal, QObject *parent = nullptr);
  // Restores the default action.
  ~TerminationRequest() override;

private:
  std::function<void()> on_signal_;
  QSocketNotifier *notifier_ = nullptr;
};

// CloseStartUpBox: the modal box or dialog that waits for an answer is
// closed as its Cancel (or only button) would; for a SIGTERM that comes
// before the main frame exists, so that no start-up box holds it.
void CloseStartUpBox();

} // namespace common
