/*
 * Takes one close request through the handed-in steps and tells the caller whether it was put off,
 * ignored or carried out.
 */
#include "clients/host/shell/close_sequence.h"

namespace host {

CloseSequence::Outcome CloseSequence::Run(bool bridge, bool closing, bool terminated) {
  auto cursor = [this](bool on) {
    if (steps_.wait_cursor) steps_.wait_cursor(on);
  };
  cursor(true);
  // With deferrals_ at 20, the next busy try goes on with the close instead of being put off
  // again.
  if (steps_.close_listen_socket() != 0 && !terminated && deferrals_ < kMaxDeferrals) {
    ++deferrals_;
    steps_.repost_close(kDeferralMs);
    cursor(false);
    return kDeferred;
  }
  deferrals_ = 0;
  if (bridge) {
    if (closing) {
      cursor(false);
      return kIgnored;
    }
    steps_.close_bridge();
  }
  steps_.save();

  steps_.shut_down_links(true);
  // Both waits run even when the first times out: without the bridge, up to 30 + 10 = 40 seconds.
  const bool probes_ended = steps_.wait_probes(kProbeWaitMs);
  const bool listener_ended = steps_.wait_listener(bridge ? kListenerWaitBridgeMs : kListenerWaitMs);
  steps_.shut_down_links(false);
  if (!probes_ended || !listener_ended) {
    cursor(false);
    if (!bridge && !terminated) steps_.show_box(kNotRespondingText);
    cursor(true);
    if (!listener_ended) steps_.abandon_listener();
  }
  steps_.delete_probe_results();
  cursor(false);
  return kClosed;
}

} // namespace host
