/*
 * Decodes the controller's event log and walks it by sequence number. Each read leaves its reply
 * in the connection's buffer, from which the records are decoded at once. CheckNew must come
 * before ReadNew, since it sets the last number and the entry limit that bound the loop.
 */
#include "clients/host/link/nvram_log.h"

#include <algorithm>
#include <cstring>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u32le;

NvramLogInfo NvramLogInfo::Decode(std::span<const uint8_t, kNvramLogInfoSize> b) {
  return {get_u32le(&b[0]), get_u32le(&b[4]), get_u32le(&b[8]), get_u32le(&b[12])};
}

NvramLogEntry NvramLogEntry::Decode(std::span<const uint8_t, kNvramLogEntrySize> b) {
  NvramLogEntry e;
  e.sequence = get_u32le(&b[0]);
  e.time = get_u32le(&b[4]);
  e.code = get_u32le(&b[8]);
  e.controller = b[12];
  e.channel = b[13];
  e.target = b[14];
  e.lun = b[15];
  e.detail = get_u32le(&b[20]);
  std::memcpy(e.data.data(), &b[24], e.data.size());
  return e;
}

uint32_t NvramLogEntry::EffectiveCode() const {
  // Fixed-format sense (SCSI SPC): key in byte 2, ASC 12, ASCQ 13.
  if (code == kNvramSenseEvent && (data[2] & 0x0F) == 9) return ((uint32_t(data[12]) << 8) + data[13]) & 0x7FFF;
  return code;
}

std::optional<NvramLogInfo> ReadNvramLogInfo(CServerConnection &c) {
  if (c.NvramEventOpGetInfo() != 0) return std::nullopt;
  return NvramLogInfo::Decode(std::span<const uint8_t, kNvramLogInfoSize>(&c.m_Buffer[proto::kNcmdData], kNvramLogInfoSize));
}

std::optional<NvramLogEntry> ReadNvramLogEntry(CServerConnection &c, uint32_t number) {
  if (c.NvramEventOpRead(number) != 0) return std::nullopt;
  return NvramLogEntry::Decode(
      std::span<const uint8_t, kNvramLogEntrySize>(&c.m_Buffer[proto::kNcmdData], kNvramLogEntrySize));
}

bool NvramLogWalker::CheckNew(CServerConnection &c) {
  const std::optional<NvramLogInfo> info = ReadNvramLogInfo(c);
  if (!info) return false;
  last = info->last;
  max_entries = info->max_entries;
  // Entries below first are no longer offered: with next 5 and first 40, the walk resumes at 40.
  if (next < info->first) next = info->first;
  return next <= last && info->in_use != 0;
}

size_t NvramLogWalker::ReadNew(CServerConnection &c, const std::function<void(const NvramLogEntry &)> &add) {
  size_t read = 0;
  // The limit ends the walk after max_entries reads, yet allows one when that is 0.
  while (next <= last && read < std::max<uint32_t>(max_entries, 1)) {
    const std::optional<NvramLogEntry> e = ReadNvramLogEntry(c, next);
    // next still names the failed entry, so a later call starts with it.
    if (!e) break;
    add(*e);
    ++read;
    // The reply may carry a later number than the one asked for: asking 10 and getting 14
    // continues at 15. A lower number cannot move the walk back.
    const uint32_t reached = std::max(next, e->sequence);
    if (reached == UINT32_MAX) { // the numbers would wrap: nothing lies beyond
      next = reached;
      break;
    }
    next = reached + 1;
  }
  return read;
}

} // namespace host
