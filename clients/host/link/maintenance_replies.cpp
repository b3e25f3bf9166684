/*
 * Turns raw reply bytes into small records, and those into the percentages, titles and state texts
 * that dialogs show. The decoders work on a span alone and return a default record when it is too
 * short. The judgement functions at the end look at the reply header still in the connection's
 * buffer, so they must run before another exchange overwrites it.
 */
#include "clients/host/link/maintenance_replies.h"

#include <cstdio>
#include <iterator>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace host {
namespace {
constexpr size_t kLongOpSize = 16, kLongOpRemaining = 20, kLongOpOperation = 24;
constexpr uint8_t kShown = common::kLongOpShownOffset;
// The initialisation status reply: KB of the drive, KB done, end of the two.
constexpr size_t kInitTotal = 20, kInitDone = 24, kInitEnd = 28;
} // namespace

uint8_t ShownActivity(uint8_t activity) {
  // Only the values without a dialog are raised: 1 becomes 4, while 4 is already shown and stays
  // 4.
  if (activity >= common::kLongOpRebuild && activity <= common::kLongOpOther) return uint8_t(activity + kShown);
  return activity;
}

uint8_t HiddenActivity(uint8_t activity) {
  if (activity > common::kLongOpOther && activity <= common::kLongOpOther + kShown) return uint8_t(activity - kShown);
  return activity;
}

LongOpReply DecodeLongOpReply(std::span<const uint8_t> reply) {
  LongOpReply r;
  // The operation at byte 24 is the last byte read, so 25 bytes are enough.
  if (reply.size() <= kLongOpOperation) return r; // shorter than the record: nothing trusted
  r.drive = reply[proto::kKhLun];
  r.size = proto::get_u32le(&reply[kLongOpSize]);
  r.remaining = proto::get_u32le(&reply[kLongOpRemaining]);
  r.operation = reply[kLongOpOperation];
  return r;
}

int LongOpPercent(uint32_t size, uint32_t remaining) {
  if (size == 0 || remaining > size) return 0;
  // The product needs 64 bits: 50,000,000 blocks done times 100 no longer fits in 32. Size 1000
  // with 250 remaining gives 75.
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

// Reply operations and activity values are numbered differently: operations 4 and 5 both become
// kLongOpOther + kShown, which is 6.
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
  // Sixteen bytes hold even the longest int with its sign, the percent sign, the space and the
  // terminator.
  char head[16];
  std::snprintf(head, sizeof head, "%3d%% ", percent);
  const char *tail = operation == 4 ? "Data migration completed" : operation == 5 ? "Initialization completed" : "Completed";
  return std::string(head) + tail;
}

LogicalDriveReply DecodeLogicalDriveReply(std::span<const uint8_t> reply) {
  LogicalDriveReply r;
  if (reply.size() < 28) return r; // shorter than the record: nothing trusted
  r.state = reply[16];
  // Bit 7 is not part of the level: 0x85 reads as level 5.
  r.raid = reply[17] & 0x7F;
  r.block_size = proto::get_u32le(&reply[20]);
  r.logical_blocks = proto::get_u32le(&reply[24]);
  return r;
}

std::string LogicalDriveStateText(bool new_interface, uint8_t state, bool *degraded) {
  // The same code means different things on the two interfaces: 4 is critical on the old one but
  // reads "On Line" on the new one.
  const uint8_t offline = new_interface ? 8 : 255, critical = new_interface ? 9 : 4;
  if (degraded) *degraded = state == offline || state == critical;
  if (state == offline) return "OFFLINE";
  if (state == critical) return "Critical";
  return "On Line";
}

std::vector<uint32_t> DecodeBadDataTable(std::span<const uint8_t> table) {
  std::vector<uint32_t> blocks;
  if (table.size() < 4) return blocks; // not even the count arrived
  // Whole entries after the count word: a 20-byte table has room for 4, so a count of 100 still
  // yields 4 blocks.
  const size_t room = (table.size() - 4) / 4;
  const size_t n = std::min<size_t>(proto::get_u32le(table.data()), room);
  for (size_t i = 0; i < n; ++i) blocks.push_back(proto::get_u32le(&table[4 + 4 * i]));
  return blocks;
}

InitStatusReply DecodeInitStatusReply(std::span<const uint8_t> reply) {
  InitStatusReply r;
  // Length word and span both past the done count, or nothing is trusted.
  if (reply.size() < kInitEnd || proto::get_u32le(&reply[proto::kKhLength]) < kInitEnd) return r;
  // Callers need this flag, because a default record has total 0 and InitPercent would show that
  // as 100.
  r.complete = true;
  r.total = proto::get_u32le(&reply[kInitTotal]);
  r.done = proto::get_u32le(&reply[kInitDone]);
  return r;
}

int InitPercent(uint64_t done, uint64_t total) {
  // Total 0 counts as finished here, whereas LongOpPercent gives 0 for size 0.
  if (total == 0 || done >= total) return 100;
  return int(done * 100 / total);
}

bool RepliedWithStatus(const CServerConnection &link, uint8_t command, uint16_t status) {
  // The command byte is compared first, so that a reply to some other request is not taken for
  // this one's answer.
  return link.m_Buffer[proto::kKhCmd] == proto::kivs_reply_code(command) &&
         proto::get_u16le(&link.m_Buffer[proto::kKhStatus]) == status;
}

bool RepliedClean(const CServerConnection &link, uint8_t command) {
  return RepliedWithStatus(link, command, 0) && link.m_Buffer[proto::kKhError] == 0;
}

uint32_t ServerErrorCode(const CServerConnection &link) {
  const uint16_t status = proto::get_u16le(&link.m_Buffer[proto::kKhStatus]);
  // The result is 0 when neither field is set.
  return status ? status : link.m_Buffer[proto::kKhError];
}

std::string ServerErrorText(const CServerConnection &link) {
  char text[96];
  std::snprintf(text, sizeof text, texts::kServerError, ServerErrorCode(link));
  return text;
}

} // namespace host
