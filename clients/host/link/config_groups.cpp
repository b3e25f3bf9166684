// Whole configuration groups: clearing every group of the controller, and
// reading every group's records as they stand.
#include <algorithm>
#include <vector>

#include "clients/common/engine/config_stream.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {

namespace {
constexpr uint16_t kMaxGroups = 64;
constexpr size_t kGroupRecordSize = 16384;
} // namespace

int CServerConnection::ClearAllGroups() {
  std::vector<uint8_t> record(kGroupRecordSize);
  uint16_t found = 0;
  int result = 0;
  for (uint16_t group = 0; found < m_ConfigGroupCount && group < kMaxGroups;) {
    if (GetGroupConfInfo(group, record) != 0) {
      ++group;
      continue;
    }
    ++found;
    // The first record's device number names the group.
    if (proto::get_u32le(record.data()) < 4) {
      ++group;
      continue;
    }
    if ((result = ClearConfGroup(proto::get_u16le(record.data() + 4 + 2))) != 0) break;
    // A controller that numbers its groups by place moves the next one
    // here: the same number is read again.
  }
  m_ConfigGroupCount = 0;
  return result;
}

int CServerConnection::ReadGroupStreams(std::vector<std::vector<uint8_t>> &streams) {
  streams.clear();
  if (const int counted = RefreshConfigGroupCount(); counted != 0) return counted;
  std::vector<uint8_t> record(kGroupRecordSize);
  for (uint16_t group = 0; streams.size() < m_ConfigGroupCount && group < kMaxGroups; ++group) {
    const int read = GetGroupConfInfo(group, record);
    if (read == -1) continue; // no such group
    if (read != 0) return read;
    // The byte count was checked against the record by the group read.
    const size_t n = std::min<size_t>(proto::get_u32le(record.data()), record.size() - 4);
    const std::span<const uint8_t> s(record.data() + 4, n);
    const size_t valid = common::stream::ValidLength(s);
    if (valid > kNcmdMaxData) return -2;
    streams.emplace_back(s.begin(), s.begin() + ptrdiff_t(valid));
  }
  return 0;
}

} // namespace host
