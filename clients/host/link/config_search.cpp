// Searches over the connection's configuration tables and over a group's
// record stream, and the RAID levels the firmware builds.
#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/link/server_connection.h"

namespace host {

namespace {
// Firmware numbers (major x 256 + minor): 4.05 builds RAID 3 and 5, 4.06 on
// every mirrored and parity level.
constexpr uint32_t kFirmware405 = 1029;
// The earlier release is 4 x 256 + 5 = 1029 and this one 4 x 256 + 6 = 1030, so firmware numbers
// compare in release order as plain integers.
constexpr uint32_t kFirmware406 = 1030;
} // namespace

const ArrayMemberRecord *CServerConnection::FindArrayMember(uint8_t channel, uint8_t target) const {
  return common::FindArrayMember(common::ArraysInUse(m_DiskArrays, m_DiskArrayCount), channel, target);
}

// The caller gives the array count here, where FindArrayMember uses the connection's own
// m_DiskArrayCount.
const DiskArrayRecord *CServerConnection::FindArrayOfDevice(uint32_t count, uint8_t channel, uint8_t target) const {
  return common::FindArrayOfDevice(common::ArraysInUse(m_DiskArrays, count), channel, target);
}

int CServerConnection::FindLogicalDriveOfDevice(uint8_t channel, uint8_t target) const {
  return common::FindLogicalDriveOfDevice(m_LogicalDrives, channel, target);
}

const DiskArrayRecord *CServerConnection::FindArrayByDeviceId(uint16_t device) {
  return common::FindDiskArrayByGroup(Tables(), device, m_LastFirmwareStatus);
}

// The first device record at the address decides the result. A malformed id there ends the search
// instead of moving on to later records. Both failures return kNoRaidDevice, so
// m_LastFirmwareStatus is what tells a bad record from an absent one.
uint16_t CServerConnection::FindPhysicalDeviceId(std::span<const uint8_t> s, uint8_t channel, uint8_t target) {
  for (const common::stream::Record &r : common::stream::ReadAll(s).records) {
    if (!r.IsDevice() || r.channel != channel || r.target != target) continue;
    if (!common::stream::IsDeviceId(r.id)) {
      m_LastFirmwareStatus = common::kThirdBadRecord;
      return kNoRaidDevice;
    }
    m_LastFirmwareStatus = common::kThirdFound;
    return r.id;
  }
  m_LastFirmwareStatus = common::kThirdNotFound;
  return kNoRaidDevice;
}

int CServerConnection::IsRaidLevelSupported(uint8_t raid) const {
  // The mask drops flags that travel in the same byte, such as the write-back bit.
  const uint8_t code = raid & common::kRaidCodeMask;
  if (m_FirmwareNumber >= kFirmware406) return common::IsMirrorRaid(code) || common::IsParityRaid(code) ? 1 : 0;
  // Newer firmware has already returned, so equality is enough, and a number below 1029 falls
  // through to 0.
  if (m_FirmwareNumber == kFirmware405) return common::IsParityRaid(code) ? 1 : 0;
  return 0;
}

} // namespace host
