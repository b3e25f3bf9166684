/*
 * Packs a SCSI request and a configuration stamp into fixed-size little-endian blocks, which start
 * zeroed so that bytes not set here go out as zero.
 */
#include "clients/host/engine/scsi_block.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace host {

std::array<uint8_t, kScsiBlockSize> EncodeScsiBlock(const ScsiRequestBlock &block) {
  std::array<uint8_t, kScsiBlockSize> out{};
  out[0] = block.target_lun;
  out[1] = block.flags;
  proto::put_u16le(&out[2], block.transfer_length);
  proto::put_u32le(&out[4], block.data_address);
  out[8] = block.cdb_length;
  // All 12 CDB bytes are copied whatever cdb_length says, filling bytes 10-21.
  std::copy(block.cdb.begin(), block.cdb.end(), out.begin() + 10);
  out[86] = block.byte86;
  return out;
}

uint32_t ConfigurationStamp(const std::tm &local) {
  // Hour 23 on day 31 gives 54, so the sum fits its byte.
  const uint32_t low = uint32_t(local.tm_hour + local.tm_mday) & 0xFF;
  const uint32_t middle = uint32_t(local.tm_min + local.tm_sec) & 0xFF;
  const uint32_t high = uint32_t(local.tm_mon + 1 + local.tm_year % 100) & 0xFFFF;
  return low | middle << 8 | high << 16;
}

std::array<uint8_t, kCommand73Size> EncodeCommand73(uint32_t stamp) {
  std::array<uint8_t, kCommand73Size> out{};
  proto::put_u32le(&out[64], stamp);
  return out;
}

} // namespace host
