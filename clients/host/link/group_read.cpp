// The paged read of a configuration group's records
// (VQRCIOCTL_GETGROUPCONFINFO): first one try for the whole group in a
// single reply, then 4096-byte pages numbered in bits 24-31 of the data
// length while the controller marks that more follows.
#include <algorithm>
#include <vector>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

namespace {
constexpr uint8_t kSubGroupConfInfo = 204;
constexpr size_t kGroupAt = 114;
constexpr size_t kTransferred = 96;
constexpr uint32_t kTrySize = 7936;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kPages = 256; // the page number is 8 bits
constexpr unsigned kPageShift = 24;
constexpr uint32_t kPageLengthBits = 0x00FFFFFF;
constexpr uint32_t kTryLengthBits = 0x0FFFFFFF;
constexpr uint32_t kMoreFollows = 0x80000000u;
constexpr uint16_t kNoSuchGroup = 0x8002;
constexpr size_t kCountSize = 4;
constexpr size_t kScratchRecordSize = 65536;
} // namespace

int CServerConnection::GetGroupConfInfo(uint16_t group, std::span<uint8_t> record) {
  if (record.size() < kCountSize) return -2;
  const size_t room = record.size() - kCountSize;
  PrepareFrame(true, kSubGroupConfInfo);
  put_u16le(&m_Buffer[kGroupAt], group);
  m_Quiet = 1;
  const int whole = TrySendNcmd(kTrySize, kDirFromController);
  // The try was the exchange the quiet flag was set for.
  m_Quiet = 0;
  if (whole) {
    // The count comes from the reply: never more than came or than fits.
    const size_t n = std::min<size_t>(get_u32le(&m_Buffer[kTransferred]) & kTryLengthBits, kTrySize);
    if (n > room) return -2;
    std::copy_n(&m_Buffer[proto::kNcmdData], n, record.begin() + kCountSize);
    put_u32le(record.data(), uint32_t(n));
    return 0;
  }
  if (m_LastFirmwareStatus == kNoSuchGroup) return -1;
  return ReadPages(group, record);
}

int CServerConnection::ReadPages(uint16_t group, std::span<uint8_t> record) {
  const size_t room = record.size() - kCountSize;
  size_t total = 0;
  PrepareFrame(true, kSubGroupConfInfo);
  put_u16le(&m_Buffer[kGroupAt], group);
  for (uint32_t page = 0; page < kPages; ++page) {
    m_Quiet = 1;
    if (const int result = SendNcmdToCurrentController((page << kPageShift) + kPageSize, kDirFromController))
      return result;
    const size_t n = std::min<size_t>(get_u32le(&m_Buffer[kTransferred]) & kPageLengthBits, kPageSize);
    if (n > room - total) return -2;
    std::copy_n(&m_Buffer[proto::kNcmdData], n, record.begin() + ptrdiff_t(kCountSize + total));
    total += n;
    if (!(get_u32le(&m_Buffer[proto::kNcmdResidue]) & kMoreFollows)) {
      put_u32le(record.data(), uint32_t(total));
      return 0;
    }
  }
  return -2; // still more after the last page a length word can name
}

int CServerConnection::GetGroupConfInfoFirst(uint16_t group) {
  std::vector<uint8_t> scratch(kScratchRecordSize);
  return GetGroupConfInfo(group, scratch);
}

} // namespace host
