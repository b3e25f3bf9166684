#include "clients/host/admin/bbu_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace host {
namespace {
// Above this maximum the controller takes at most kThresholdCap minutes.
constexpr uint16_t kLargeMaximum = 11999, kThresholdCap = 12000;
} // namespace

common::BbuControls HostBbuControlStates(const common::BbuStatus &status, bool status_read,
                                         common::BbuAction action) {
  common::BbuControls c;
  c.set_threshold = status_read;
  c.stop = status_read && (status.flags & common::kBbuReconditioning) != 0;
  c.apply = action != common::BbuAction::kNone;
  return c;
}

uint16_t ThresholdToSend(uint16_t entered, uint16_t maximum) {
  uint16_t sent = std::min(entered, maximum);
  if (maximum > kLargeMaximum) sent = std::min(sent, kThresholdCap);
  return sent;
}

const char *BbuUnitWord(bool hours) { return hours ? " hours" : " minutes"; }

int ClampGaugeHours(const std::string &typed, int max_hours) {
  // strtol reads an optional sign and digits; anything before the first
  // digit that is not a sign or a blank leaves the text unread.
  const char *begin = typed.c_str();
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin) return -1;
  if (errno == ERANGE) return value < 0 ? 0 : std::max(max_hours, 0);
  return int(std::clamp<long>(value, 0, std::max(max_hours, 0)));
}

} // namespace host
