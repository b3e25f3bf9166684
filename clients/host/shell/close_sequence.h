// The main frame's close, as steps the frame hands in: the listener's
// socket (put off, a second at a time and 20 times at most in a row, while
// the listener is inside an event), the launcher bridge (a second close
// under the launcher is ignored), the closing flag, placement and
// settings, the waits for the probe threads and the listener, the probe
// results. A close asked for by SIGTERM puts nothing off and shows no
// box: the launcher ends the whole group a few seconds later, and the
// settings are saved before any wait.
#pragma once

#include <functional>
#include <string>

namespace host {

class CloseSequence {
public:
  struct Steps {
    std::function<int()> close_listen_socket; // nonzero: the listener is inside an event
    std::function<void()> close_bridge;
    std::function<void()> save;                // closing flag, placement, settings
    // true: every link socket is shut down, so no probe or exchange keeps
    // the waits below waiting on a server; false after them.
    std::function<void(bool shut_down)> shut_down_links;
    std::function<bool(int timeout_ms)> wait_probes;
    std::function<bool(int timeout_ms)> wait_listener;
    // The listener did not end in time: it is let go, and the program ends
    // without the application's frees once the frame has closed.
    std::function<void()> abandon_listener;
    std::function<void(const std::string &text)> show_box;
    std::function<void(int delay_ms)> repost_close; // WM_CLOSE again after the delay
    std::function<void()> delete_probe_results;
    std::function<void(bool on)> wait_cursor;
  };

  enum Outcome { kDeferred, kIgnored, kClosed };

  static constexpr int kMaxDeferrals = 20;
  static constexpr int kDeferralMs = 1000;
  static constexpr int kProbeWaitMs = 30000;
  static constexpr int kListenerWaitBridgeMs = 1000;
  static constexpr int kListenerWaitMs = 10000;

  explicit CloseSequence(Steps steps) : steps_(std::move(steps)) {}

  // Run: one WM_CLOSE. bridge: the launcher bridge is active; closing: the
  // closing flag was already set; terminated: SIGTERM asked for it.
  Outcome Run(bool bridge, bool closing, bool terminated);
  // Deferrals in a row so far.
  int Deferrals() const { return deferrals_; }

private:
  Steps steps_;
  int deferrals_ = 0;
};

// The box when threads did not end (not under the launcher).
inline constexpr const char *kNotRespondingText =
    "Some communication connections to a server are not responding,\nKivadmin will close these connections.";

} // namespace host
