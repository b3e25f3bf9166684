// The controller's host WWN table (WwnTable) and the host rows the SAN
// mapping pages build from it (HostList): which port WWNs the controller
// knows, which of them are logged in, and which server discovery found
// behind each. A host is its WWN-table index: that index is its bit in
// every LUN map entry's host bitmap (lun_map_image.h), whatever row shows it.
//
// WwnTable entry w (12 bytes at 12 w): bytes 0-7 the port WWN, byte 8
// non-zero when present, byte 9 the connected-port mask (bit p: logged in
// through port entry p, C0P0 = bit 0 ... C1P1 = bit 3), bytes 10-11 kept
// as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/san/engine/lun_map_image.h"

namespace san {

inline constexpr size_t kWwnEntryCount = 256;
inline constexpr size_t kWwnEntrySize = 12;
inline constexpr size_t kWwnPresentByte = 8;
inline constexpr size_t kWwnConnectedByte = 9;
static_assert(kWwnTableSize == kWwnEntryCount * kWwnEntrySize);

// Host states, also the state image number minus one.
inline constexpr uint8_t kHostNotConnected = 0;
inline constexpr uint8_t kHostConnected = 1;
inline constexpr uint8_t kHostFound = 2;
inline constexpr uint32_t kNoServerAddress = 0xFFFFFFFF;

// One row of the host list.
struct HostRecord {
  int wwn_index = 0;    // the WwnTable entry the row shows (rowToWwn)
  uint8_t state = kHostNotConnected;
  uint8_t tag = 0;      // the older page's own tag choice
  uint8_t hba = 0;      // 0: the only adapter found on its server, else 1, 2, ...
  uint32_t address = kNoServerAddress; // IPv4, network byte order
  std::array<uint8_t, 8> record_a{}; // bytes 8-15 of the fibre connection record
  std::array<uint8_t, 8> record_b{}; // bytes 16-23
  std::string display_name;          // at most 32 characters
  std::string wwn_text;
  std::array<uint8_t, 4> host_side{}; // controller, channel, target, 0
  std::string AddressText() const;    // "%x-%x-%x-%x" of host_side
};
using HostList = std::vector<HostRecord>;

// WwnText: "%02x %02x ..." of the eight WWN bytes of entry w.
std::string WwnText(const WwnTable &table, size_t w);

// BuildHostRows: one row per present entry among the first max_entries
// (clamped to 256), in index order: Connected when byte 9 is non-zero,
// named by its WWN text.
HostList BuildHostRows(const WwnTable &table, int max_entries);

// What the host list shows of a row for the tag choice (0 display name,
// 1 WWN text, 2 address text); only Found rows follow the choice.
std::string HostRowText(const HostRecord &row, int tag_choice);

// MatchDiscoveredHost: folds one fibre connection record that a server
// answered into the rows. record: at least 24 bytes (shorter: no match);
// address: the server's; name: its reverse-looked-up name (empty: the
// dotted address); info: the controller information reply (bytes 112-114
// are the host-side numbers; a shorter reply leaves them 0). The last row
// whose WWN equals record bytes 0-7 becomes Found, numbered after the
// other rows already found on that server ("name(n)" from the second on,
// and the first renumbered 1). Returns the matched row or -1.
int MatchDiscoveredHost(HostList &rows, const WwnTable &table, std::span<const uint8_t> record, uint32_t address,
                        const std::string &name, std::span<const uint8_t> info);

// Host-bit helpers on a LUN map entry (bit w of bytes 4-35).
bool HostBit(const LunMapImage &image, size_t entry_offset, int w);
void SetHostBit(LunMapImage &image, size_t entry_offset, int w, bool on);

// MoveHostBit: in all four entries of all 32 drives, bit to takes bit
// from's value and bit from is cleared.
void MoveHostBit(LunMapImage &image, int to, int from);

// CompactHosts: after hosts were removed or replaced, the remaining rows
// are written to entries 0 .. rows - 1 of the table in row order (entries
// from there up to max_entries are cleared), and every host bitmap of the
// image follows: the bit of a row's old index moves to its new one, bits of
// indices no row keeps are cleared. The rows' indices become their rows.
void CompactHosts(HostList &rows, WwnTable &table, LunMapImage &image, int max_entries);

} // namespace san
