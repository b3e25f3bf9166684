#include "clients/common/events/pager_page.h"

#include "clients/common/events/comm_channel.h"

namespace common {
namespace {
constexpr uint32_t kPagerWaitsMs[] = {1000, 18000, 5000};
} // namespace

void SendPagerMessage(const CPagerRecipient &r, const std::string &message) {
  if (r.number.empty() || !r.enabled) return;
  auto write = [](const std::string &text) { WriteCommPort(text.data(), text.size()); };
  write(r.modem_setup + "\r");
  CommDelay(kPagerWaitsMs[0]);
  write(r.dial_prefix + r.number + r.dial_suffix + r.dial_delay + r.message_prefix + message + r.message_suffix +
        r.message_delay + "\r");
  CommDelay(kPagerWaitsMs[1]);
  write(r.modem_hangup + "\r");
  CommDelay(kPagerWaitsMs[2]);
}

} // namespace common
