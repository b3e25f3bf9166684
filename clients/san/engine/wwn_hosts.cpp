/*
 * Turns the controller's WWN table into host rows, folds discovery answers into them and keeps
 * table, rows and LUN map bitmaps in step. A row refers to its table entry through wwn_index, and
 * the same number selects its bit in the bitmaps, so the three must change together. Rows are
 * built first, since matching and compaction both look up the table through the index stored in
 * each row.
 */
#include "clients/san/engine/wwn_hosts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace san {
namespace {

constexpr size_t kRecordSize = 24;          // the fibre connection record
constexpr size_t kHostSideOffset = 112;     // controller, channel, target in the information reply
constexpr size_t kNameKept = 28, kDisplayKept = 32;

// The span views the table's own bytes, so it is valid only while the table lives; w must be below
// kWwnEntryCount.
std::span<const uint8_t> EntryWwn(const WwnTable &table, size_t w) {
  return std::span<const uint8_t>(table).subspan(w * kWwnEntrySize, 8);
}

} // namespace

std::string HostRecord::AddressText() const {
  char text[24];
  std::snprintf(text, sizeof text, "%x-%x-%x-%x", host_side[0], host_side[1], host_side[2], host_side[3]);
  return text;
}

std::string WwnText(const WwnTable &table, size_t w) {
  const auto b = EntryWwn(table, w);
  char text[32];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x %02x %02x", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                b[7]);
  return text;
}

HostList BuildHostRows(const WwnTable &table, int max_entries) {
  HostList rows;
  // A negative max_entries counts as 0 before the cast, which would otherwise turn it into a huge
  // size.
  const size_t n = std::min<size_t>(size_t(std::max(max_entries, 0)), kWwnEntryCount);
  for (size_t w = 0; w < n; ++w) {
    const uint8_t *e = table.data() + w * kWwnEntrySize;
    if (e[kWwnPresentByte] == 0) continue;
    HostRecord r;
    r.wwn_index = int(w);
    r.state = e[kWwnConnectedByte] ? kHostConnected : kHostNotConnected;
    r.wwn_text = WwnText(table, w);
    r.display_name = r.wwn_text;
    rows.push_back(r);
  }
  return rows;
}

std::string HostRowText(const HostRecord &row, int tag_choice) {
  // Rows not yet matched by discovery have no host-side numbers, so they show the display name
  // whatever the choice.
  if (row.state != kHostFound || tag_choice == 0) return row.display_name;
  return tag_choice == 1 ? row.wwn_text : row.AddressText();
}

int MatchDiscoveredHost(HostList &rows, const WwnTable &table, std::span<const uint8_t> record, uint32_t address,
                        const std::string &name, std::span<const uint8_t> info) {
  if (record.size() < kRecordSize) return -1; // a short answer matches nothing
  int found = -1, highest = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto wwn = EntryWwn(table, size_t(rows[r].wwn_index));
    // The matching row skips the address branch, so its own earlier number never counts towards
    // highest.
    if (std::equal(wwn.begin(), wwn.end(), record.begin())) {
      found = int(r);
    } else if (rows[r].address == address) {
      // An unnumbered row on this server becomes adapter 1, so the new one gets 2: "srv" turns
      // into "srv(1)" and the match becomes "srv(2)".
      if (rows[r].hba == 0) {
        rows[r].hba = 1;
        // The first adapter found on this server is renamed with its number.
        if (rows[r].state == kHostFound) {
          const std::string base = rows[r].display_name;
          rows[r].display_name = (base + "(1)").substr(0, kDisplayKept);
        }
      }
      highest = std::max(highest, int(rows[r].hba));
    }
  }
  if (found < 0) return -1;
  HostRecord &h = rows[size_t(found)];
  h.state = kHostFound;
  h.address = address;
  std::copy_n(record.begin() + 8, 8, h.record_a.begin());
  std::copy_n(record.begin() + 16, 8, h.record_b.begin());
  // With no other row on the address, highest is still -1 and the number is 0, which leaves the
  // name without a suffix.
  h.hba = uint8_t(highest + 1);
  h.tag = 0;
  std::string server = name.substr(0, kNameKept);
  if (server.empty()) {
    // The address is in network byte order, so reading its bytes in memory order gives the dotted
    // form on any host.
    const auto *a = reinterpret_cast<const uint8_t *>(&address);
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    server = text;
  }
  if (h.hba > 0) server += "(" + std::to_string(h.hba) + ")";
  h.display_name = server.substr(0, kDisplayKept);
  // Cleared first so that a short reply doesn't leave numbers from an earlier match.
  h.host_side = {};
  if (info.size() >= kHostSideOffset + 3) std::copy_n(info.begin() + kHostSideOffset, 3, h.host_side.begin());
  return found;
}

bool HostBit(const LunMapImage &image, size_t entry_offset, int w) {
  // Bits count from the top of each byte: w = 10 is mask 0x20 in the second bitmap byte.
  return image[entry_offset + kLunEntryHosts + size_t(w) / 8] & (0x80 >> (w % 8));
}

void SetHostBit(LunMapImage &image, size_t entry_offset, int w, bool on) {
  uint8_t &b = image[entry_offset + kLunEntryHosts + size_t(w) / 8];
  const uint8_t mask = uint8_t(0x80 >> (w % 8));
  b = on ? uint8_t(b | mask) : uint8_t(b & ~mask);
}

void MoveHostBit(LunMapImage &image, int to, int from) {
  // Without this return, the clearing step below would erase the bit just copied onto itself.
  if (to == from) return;
  for (size_t d = 0; d < kLunMapDrives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) {
      const size_t e = LunMapEntryOffset(d, p);
      SetHostBit(image, e, to, HostBit(image, e, from));
      SetHostBit(image, e, from, false);
    }
}

void CompactHosts(HostList &rows, WwnTable &table, LunMapImage &image, int max_entries) {
  const size_t n = std::min<size_t>(size_t(std::max(max_entries, 0)), kWwnEntryCount);
  // Rows may be in any order, so a write to one entry could overwrite another row's source;
  // reading from a copy avoids that.
  const WwnTable old = table;
  for (size_t w = 0; w < n; ++w) std::memset(table.data() + w * kWwnEntrySize, 0, kWwnEntrySize);
  for (size_t r = 0; r < rows.size() && r < n; ++r)
    std::memcpy(table.data() + r * kWwnEntrySize, old.data() + size_t(rows[r].wwn_index) * kWwnEntrySize,
                kWwnEntrySize);
  for (size_t d = 0; d < kLunMapDrives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) {
      const size_t e = LunMapEntryOffset(d, p);
      // The old bitmap is saved before clearing for the same reason. With rows holding indices 0
      // and 5, old bit 5 becomes bit 1.
      std::array<uint8_t, kLunEntryHostBytes> before{};
      std::memcpy(before.data(), image.data() + e + kLunEntryHosts, kLunEntryHostBytes);
      std::memset(image.data() + e + kLunEntryHosts, 0, kLunEntryHostBytes);
      for (size_t r = 0; r < rows.size() && r < n; ++r)
        if (const int w = rows[r].wwn_index; before[size_t(w) / 8] & (0x80 >> (w % 8))) SetHostBit(image, e, int(r), true);
    }
  if (rows.size() > n) rows.resize(n);
  // Done last, because both the table copy and the bitmap loop still need the old indices.
  for (size_t r = 0; r < rows.size(); ++r) rows[r].wwn_index = int(r);
}

} // namespace san
