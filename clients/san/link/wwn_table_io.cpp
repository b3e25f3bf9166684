#include "clients/san/link/wwn_table_io.h"

#include <algorithm>
#include <span>

#include "clients/san/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {
constexpr uint8_t kOpReadWwnTable = 211; // 0xD3
} // namespace

int ReadWwnTable(CServerConnection &c, WwnTable &table) {
  table.fill(0);
  if (c.m_FirmwareNumber < kWwnTableRequestFirmware) {
    // The length travels in parameters 3 and 4, high byte first.
    return c.SendQrcCmd(kOpReadWwnTable, c.Context().current_controller.load(), 0, 0, uint8_t(kWwnTableSize >> 8),
                        uint8_t(kWwnTableSize & 0xFF), table);
  }
  const int result = c.GetHostWwnTable();
  if (result == 0) std::copy_n(&c.m_Buffer[proto::kNcmdData], table.size(), table.begin());
  return result;
}

int WriteWwnTable(CServerConnection &c, const WwnTable &table) {
  if (c.m_FirmwareNumber < kWwnTableRequestFirmware) return 0;
  c.m_QuietFirmwareError = 1; // a refusal is told in the caller's own words
  const size_t entries = std::min<size_t>(size_t(std::max(c.MaxHostWwnEntries(), 0)), kWwnEntryCount);
  return c.SetHostWwnTable(std::span<const uint8_t>(table).first(entries * kWwnEntrySize));
}

} // namespace san
