#include "clients/host/link/maintenance_replies.h"

#include <cstdio>

#include "clients/common/controller_activity.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace host {
namespace {
constexpr size_t kLongOpSize = 16, kLongOpRemaining = 20, kLongOpOperation = 24;
constexpr uint8_t kShown = common::kLongOpShownOffset;
} // namespace

uint8_t ShownActivity(uint8_t activity) {
  if (activity >= common::kLongOpRebuild && activity <= common::kLongOpOther) return uint8_t(activity + kShown);
  return activity;
}

uint8_t HiddenActivity(uint8_t activity) {
  if (activity > common::kLongOpOther && activity <= common::kLongOpOther + kShown) return uint8_t(activity - kShown);
  return activity;
}

LongOpReply DecodeLongOpReply(std::span<const uint8_t> reply) {
  LongOpReply r;
  if (reply.size() <= kLongOpOperation) return r; // shorter than the record: nothing trusted
  r.drive = reply[proto::kKhLun];
  r.size = proto::get_u32le(&reply[kLongOpSize]);
  r.remaining = proto::get_u32le(&reply[kLongOpRemaining]);
  r.operation = reply[kLongOpOperation];
  return r;
}

int LongOpPercent(uint32_t size, uint32_t remaining) {
  if (size == 0 || remaining > size) return 0;
  return int(uint64_t(size - remaining) * 100 / size);
}

const char *LongOpTitle(uint8_t operation) {
  switch (operation) {
  case 1:
  case 2: return "Rebuild Status";
  case 3: return "Consistency Check Status";
  case 4:
  case 5: return "Expand Capacity/Online RAID Expansion Status";
  default: return "";
  }
}

uint8_t LongOpShownActivity(uint8_t operation) {
  switch (operation) {
  case 1:
  case 2: return common::kLongOpRebuild + kShown;
  case 3: return common::kLongOpConsistencyCheck + kShown;
  case 4:
  case 5: return common::kLongOpOther + kShown;
  default: return 0;
  }
}

std::string LongOpProgressText(int percent, uint8_t operation) {
  char head[16];
  std::snprintf(head, sizeof head, "%3d%% ", percent);
  const char *tail = operation == 4 ? "Data migration completed" : operation == 5 ? "Initialization completed" : "Completed";
  return std::string(head) + tail;
}

bool RepliedWithStatus(const CServerConnection &link, uint8_t command, uint16_t status) {
  return link.m_Buffer[proto::kKhCmd] == proto::kivs_reply_code(command) &&
         proto::get_u16le(&link.m_Buffer[proto::kKhStatus]) == status;
}

bool RepliedClean(const CServerConnection &link, uint8_t command) {
  return RepliedWithStatus(link, command, 0) && link.m_Buffer[proto::kKhError] == 0;
}

} // namespace host
