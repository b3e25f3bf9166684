/*
 * Sends a page as three writes to the open serial channel, waiting after each one so that the
 * modem can act on it.
 */
#include "clients/common/events/pager_page.h"

#include "clients/common/events/comm_channel.h"

namespace common {
namespace {
constexpr uint32_t kPagerWaitsMs[] = {1000, 18000, 5000};
} // namespace

bool SendPagerMessage(const CPagerRecipient &r, const std::string &message) {
  if (r.number.empty() || !r.enabled) return true;
  bool whole = true;
  // The write stands before "&& whole" so that it still runs after an earlier failure; the other
  // way round, a failed page would skip the hang-up.
  auto write = [&whole](const std::string &text) { whole = WriteCommPort(text.data(), text.size()) == 1 && whole; };
  write(r.modem_setup + "\r");
  CommDelay(kPagerWaitsMs[0]);
  write(r.dial_prefix + r.number + r.dial_suffix + r.dial_delay + r.message_prefix + message + r.message_suffix +
        r.message_delay + "\r");
  CommDelay(kPagerWaitsMs[1]);
  write(r.modem_hangup + "\r");
  CommDelay(kPagerWaitsMs[2]);
  return whole;
}

} // namespace common
