// Whole configuration groups: clearing every group of the controller.
#include <vector>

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

} // namespace host
