// Searches over a configuration record stream and over the connection's
// configuration tables, and the size codes of the records.
#include "clients/common/engine/config_group_parse.h"
#include "clients/san/link/config_stream.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {

// The search's third value replaces m_FirmwareStatus, so a caller who still needs the status of
// the last controller command must save it first.
const uint8_t *CServerConnection::FindDeviceRecord(uint16_t id, std::span<const uint8_t> stream) {
  uint32_t third = 0;
  const uint8_t *found = common::FindDeviceRecord(stream, id, third);
  m_FirmwareStatus = int32_t(third);
  return found;
}

const uint8_t *CServerConnection::FindArrayRecord(uint16_t id, std::span<const uint8_t> stream) {
  uint32_t third = 0;
  const uint8_t *found = common::FindArrayRecord(stream, id, third);
  m_FirmwareStatus = int32_t(third);
  return found;
}

// Goes through the whole stream and gives the first match. Other record types are passed over,
// whereas StreamHasDevice stops at them.
uint16_t CServerConnection::FindPhysDevIdInStream(std::span<const uint8_t> stream, uint8_t channel, uint8_t target) {
  for (const stream::Record &r : stream::ReadAll(stream).records)
    if (r.IsDevice() && r.channel == channel && r.target == target) return r.id;
  // No match is reported by this id, so callers must compare with it before using the result.
  return stream::kUnknownDevice;
}

// Looks only at the device records that lead the stream, and at no more than record_count of them.
// A device record behind a record of another type is not found.
bool CServerConnection::StreamHasDevice(std::span<const uint8_t> stream, size_t record_count, uint8_t channel,
                                        uint8_t target) {
  const stream::Walk walk = stream::ReadAll(stream);
  for (size_t i = 0; i < walk.records.size() && i < record_count; ++i) {
    const stream::Record &r = walk.records[i];
    if (!r.IsDevice()) break;
    if (r.channel == channel && r.target == target) return true;
  }
  return false;
}

// Overwrites m_FirmwareStatus as the stream searches do, which is why it is not const like the
// searches below.
const DiskArrayRecord *CServerConnection::FindDiskArrayByGroup(uint16_t group_id) {
  uint32_t third = 0;
  const DiskArrayRecord *found = common::FindDiskArrayByGroup(Tables(), group_id, third);
  m_FirmwareStatus = int32_t(third);
  return found;
}

const ArrayMemberRecord *CServerConnection::FindArrayMember(uint8_t channel, uint8_t target) const {
  return common::FindArrayMember(common::ArraysInUse(m_DiskArrays, m_DiskArrayCount), channel, target);
}

// The caller's count replaces m_DiskArrayCount, so the search can be limited to fewer arrays than
// are in use.
const DiskArrayRecord *CServerConnection::FindArrayOfDevice(uint32_t count, uint8_t channel, uint8_t target) const {
  return common::FindArrayOfDevice(common::ArraysInUse(m_DiskArrays, count), channel, target);
}

// Takes the whole table without a count, because used slots need not be adjacent.
int CServerConnection::FindLogicalDriveOfDevice(uint8_t channel, uint8_t target) const {
  return common::FindLogicalDriveOfDevice(m_LogicalDrives, channel, target);
}

uint8_t CServerConnection::HighestBitIndex(uint32_t value) { return common::HighestBitIndex(value); }

uint32_t CServerConnection::DecodeSizeCode(uint8_t code) { return common::DecodeSizeCode(code); }

// Not a three-way comparison: 1 means the second size is smaller, 0 anything else. Sizes 100 and
// 50 give 1, while 50 and 100, or two equal sizes, give 0.
int CServerConnection::CompareMemberSize(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  // u32 at byte 13 of each; records too short to hold it compare equal.
  if (first.size() < 17 || second.size() < 17) return 0;
  return proto::get_u32le(&second[13]) < proto::get_u32le(&first[13]) ? 1 : 0;
}

} // namespace san
