// Searches over a configuration record stream and over the connection's
// configuration tables, and the size codes of the records.
#include "clients/san/config_stream.h"
#include "clients/san/server_connection.h"
#include "protocol/bytes.h"

namespace san {

namespace {
// Written to m_FirmwareStatus by the searches below that report through it. Success writes 0, so a
// search that finds its record also wipes an earlier code.
constexpr int32_t kFound = 0, kOutOfRange = 1, kNotFound = 2;

// The head of the first record with the id that pred accepts, or nullptr.
template <typename Pred> const uint8_t *FindRecord(std::span<const uint8_t> stream, Pred pred) {
  // Parses the stream afresh on each call. The result points into the caller's stream, not into
  // the parsed records, so it stays usable as long as that buffer does.
  for (const stream::Record &r : stream::ReadAll(stream).records)
    if (pred(r)) return stream.data() + r.offset;
  return nullptr;
}
} // namespace

// Null has two causes that callers tell apart by m_FirmwareStatus: 1 for an id that is no device
// id, 2 for a valid id the stream does not describe.
const uint8_t *CServerConnection::FindDeviceRecord(uint16_t id, std::span<const uint8_t> stream) {
  if (!stream::IsDeviceId(id)) {
    m_FirmwareStatus = kOutOfRange;
    return nullptr;
  }
  const uint8_t *found = FindRecord(stream, [id](const stream::Record &r) { return r.IsDevice() && r.id == id; });
  m_FirmwareStatus = found ? kFound : kNotFound;
  return found;
}

const uint8_t *CServerConnection::FindArrayRecord(uint16_t id, std::span<const uint8_t> stream) {
  if (!stream::IsArrayId(id)) {
    m_FirmwareStatus = kOutOfRange;
    return nullptr;
  }
  // Excludes device records explicitly, so only an array record can match. The status codes are
  // those of FindDeviceRecord.
  const uint8_t *found = FindRecord(stream, [id](const stream::Record &r) { return !r.IsDevice() && r.id == id; });
  m_FirmwareStatus = found ? kFound : kNotFound;
  return found;
}

uint16_t CServerConnection::FindPhysDevIdInStream(std::span<const uint8_t> stream, uint8_t channel, uint8_t target) {
  for (const stream::Record &r : stream::ReadAll(stream).records)
    if (r.IsDevice() && r.channel == channel && r.target == target) return r.id;
  // No match is reported by this id alone; m_FirmwareStatus is left untouched.
  return stream::kUnknownDevice;
}

bool CServerConnection::StreamHasDevice(std::span<const uint8_t> stream, size_t record_count, uint8_t channel,
                                        uint8_t target) {
  const stream::Walk walk = stream::ReadAll(stream);
  for (size_t i = 0; i < walk.records.size() && i < record_count; ++i) {
    const stream::Record &r = walk.records[i];
    // Only the unbroken run of device records at the head of the stream is searched, and at most
    // record_count of them; a device record after another kind is not seen.
    if (!r.IsDevice()) break;
    if (r.channel == channel && r.target == target) return true;
  }
  return false;
}

// Goes through the map because several group ids can share one array. The first entry with the id
// decides: an unmapped id gives status 1, an entry pointing past the arrays in use gives 2.
const DiskArrayRecord *CServerConnection::FindDiskArrayByGroup(uint16_t group_id) {
  for (size_t i = 0; i < m_GroupMapCount && i < kMaxGroupMap; ++i) {
    if (m_GroupMap[i].group_id != group_id) continue;
    const uint8_t index = m_GroupMap[i].array_index;
    if (index >= m_DiskArrayCount) {
      m_FirmwareStatus = kNotFound;
      return nullptr;
    }
    m_FirmwareStatus = kFound;
    return &m_DiskArrays[index];
  }
  m_FirmwareStatus = kOutOfRange;
  return nullptr;
}

// The result points into m_DiskArrays, so the next configuration read overwrites what it refers
// to.
const ArrayMemberRecord *CServerConnection::FindArrayMember(uint8_t channel, uint8_t target) const {
  for (size_t a = 0; a < m_DiskArrayCount && a < kMaxDiskArrays; ++a)
    for (size_t i = 0; i < m_DiskArrays[a].member_count; ++i) {
      const ArrayMemberRecord &m = m_DiskArrays[a].members[i];
      if (m.channel == channel && m.target == target) return &m;
    }
  return nullptr;
}

// The caller gives the number of arrays to search. ConvertImageToTables passes the count of
// finished arrays, so the one it is filling is not matched against itself.
const DiskArrayRecord *CServerConnection::FindArrayOfDevice(uint32_t count, uint8_t channel, uint8_t target) const {
  for (size_t a = 0; a < count && a < kMaxDiskArrays; ++a)
    for (size_t i = 0; i < m_DiskArrays[a].member_count; ++i) {
      const ArrayMemberRecord &m = m_DiskArrays[a].members[i];
      if (m.channel == channel && m.target == target) return &m_DiskArrays[a];
    }
  return nullptr;
}

// Returns 1 or 0, not a drive number. Only drives of RAID level 1, 3, 5 or 6 count, so a disk used
// by other levels alone gives 0.
int CServerConnection::FindLogicalDriveOfDevice(uint8_t channel, uint8_t target) const {
  for (const LogicalDriveRecord &drive : m_LogicalDrives) {
    // Drops the write-back bit: 0x85 is level 5.
    const uint8_t raid = drive.raid & 0x7F;
    if (drive.span_count == 0 || (raid != 1 && raid != 3 && raid != 5 && raid != 6)) continue;
    for (size_t i = 0; i < drive.member_count; ++i)
      if (drive.members[i].channel == channel && drive.members[i].target == target) return 1;
  }
  return 0;
}

// Counts from 1, so that 0 can stand for no bit set: 1 gives 1, 8 gives 4, and a value with the
// top bit set gives 32.
uint8_t CServerConnection::HighestBitIndex(uint32_t value) {
  uint8_t bits = 0;
  for (; value; value >>= 1) ++bits;
  return bits;
}

// Code 2 stands for 1 and each step doubles it: 5 gives 8, 33 gives 2^31. Codes 0, 1 and above 33
// give 0, which also keeps the shift below the width of the type.
uint32_t CServerConnection::DecodeSizeCode(uint8_t code) {
  if (code < 2 || code - 2 >= 32) return 0;
  return 1u << (code - 2);
}

// Not a three-way comparison: 1 means the second size is smaller, while equal and larger both give
// 0.
int CServerConnection::CompareMemberSize(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  // u32 at byte 13 of each; records too short to hold it compare equal.
  if (first.size() < 17 || second.size() < 17) return 0;
  return proto::get_u32le(&second[13]) < proto::get_u32le(&first[13]) ? 1 : 0;
}

} // namespace san
