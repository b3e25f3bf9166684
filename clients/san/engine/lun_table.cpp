/*
 * Holds one LUN or kNoLun for each port and drive, and moves that table to and from a LUN map
 * image. The planned count is cut to the table's eight drives wherever it is used, which keeps the
 * indexes in range. A table is filled by Default or FromImage, changed cell by cell with the
 * choices of ListFor, tested by Check and written by ToImage. Check only reports, so a caller must
 * act on its result before writing.
 */
#include "clients/san/engine/lun_table.h"

#include <algorithm>

namespace san {
namespace {

constexpr int kLuns = 8;
enum : int { C0P0, C0P1, C1P0, C1P1 };

} // namespace

uint8_t LunPageController::PortMask() const {
  if (duplex) {
    if (type_code == 104) return link_type == 2 ? 0x9 : 0xA;
    // 0xF is all four ports and 0x5 the first port of each controller.
    return link_type == 2 ? 0xF : 0x5;
  }
  return link_type == 2 ? 0x3 : 0x1;
}

int LunPagePlanned(int planned) { return std::clamp(planned, 0, kLunTableDrives); }

void LunTable::Clear() {
  for (auto &port : lun_) port.fill(kNoLun);
}

void LunTable::Default(LunDefault kind, int planned) {
  planned = LunPagePlanned(planned);
  Clear();
  if (kind == LunDefault::Sequential) {
    for (auto &port : lun_)
      for (int d = 0; d < planned; ++d) port[size_t(d)] = d;
  } else if (kind == LunDefault::Restricted) {
    // With 5 planned drives, C0P0 gets drives 0, 2, 4 at LUNs 0, 1, 2 and C1P1 gets drives 1, 3 at
    // LUNs 0, 1.
    for (int k = 0; k < 4; ++k) {
      if (2 * k < planned) lun_[C0P0][size_t(2 * k)] = k;
      if (2 * k + 1 < planned) lun_[C1P1][size_t(2 * k + 1)] = k;
    }
  }
}

void LunTable::FromImage(const LunMapImage &image, const LunPageController &c, int planned, int &previous) {
  planned = LunPagePlanned(planned);
  Clear();
  // The caller's value is changed too, so a later call sees the lowered count.
  previous = std::clamp(previous, 0, planned);
  const bool restricted = c.Restricted();
  for (int p = 0; p < kLunTablePorts; ++p) {
    if (restricted && p != C0P0 && p != C1P1) continue;
    auto &port = lun_[size_t(p)];
    for (int d = 0; d < previous; ++d) {
      const uint8_t *entry = &image[LunMapEntryOffset(size_t(d), size_t(p))];
      if ((entry[kLunEntryFlags] & kLunMapped) && entry[kLunEntryLun] < kLuns) port[size_t(d)] = entry[kLunEntryLun];
    }
    for (int j = previous; j < planned; ++j) {
      // Skips odd drives on C0P0 and even ones on C1P1.
      if (restricted && (p == C0P0) != (j % 2 == 0)) continue;
      uint32_t used = 0;
      // kNoLun is negative and must not reach the shift. At most seven drives come before j, so
      // one of the eight LUNs is always free.
      for (int i = 0; i < j; ++i)
        if (port[size_t(i)] != kNoLun) used |= 1u << port[size_t(i)];
      for (int l = 0; l < kLuns; ++l)
        if (!(used & (1u << l))) {
          port[size_t(j)] = l;
          break;
        }
    }
  }
}

void LunTable::ToImage(LunMapImage &image, const LunMapImage &base, uint8_t port_mask) const {
  // Starting from base keeps what the table does not hold, such as target ids and drives 8 to 31.
  image = base;
  for (int p = 0; p < kLunTablePorts; ++p)
    for (int d = 0; d < kLunTableDrives; ++d) {
      uint8_t *entry = &image[LunMapEntryOffset(size_t(d), size_t(p))];
      const int lun = lun_[size_t(p)][size_t(d)];
      if (lun != kNoLun && (port_mask & (1u << p))) {
        // Replaces the whole flag byte, so 0x40 and 0x20 go as well, while the host bytes stay.
        // The other branch clears two flags and keeps those two.
        entry[kLunEntryFlags] = kLunMapped | kLunHostListValid;
        entry[kLunEntryLun] = uint8_t(lun);
      } else {
        entry[kLunEntryFlags] &= uint8_t(~(kLunMapped | kLunHostListValid));
        std::fill_n(entry + kLunEntryHosts, kLunEntryHostBytes, 0);
      }
    }
}

LunTable::Choices LunTable::ListFor(int port, int drive, int planned) const {
  planned = LunPagePlanned(planned);
  const auto &row = lun_[size_t(port)];
  uint32_t used = 0;
  for (int i = 0; i < planned; ++i)
    if (row[size_t(i)] != kNoLun) used |= 1u << row[size_t(i)];
  Choices c;
  const int own = row[size_t(drive)];
  // The drive's own LUN stays on offer although it is in use. If drives 0 and 1 hold LUNs 0 and 1,
  // drive 1 is offered 1 to 7 and None, with index 0 selected.
  for (int l = 0; l < kLuns; ++l)
    if (l == own || !(used & (1u << l))) c.items.push_back(std::to_string(l));
  c.items.push_back("None");
  // Sorted lists read "0" to "7" then "None".
  c.selected = own == kNoLun ? int(c.items.size()) - 1
                             : int(std::find(c.items.begin(), c.items.end(), std::to_string(own)) - c.items.begin());
  return c;
}

LunCheck LunTable::Check(const LunPageController &c, int planned) const {
  planned = LunPagePlanned(planned);
  bool counts[kLunTablePorts] = {};
  if (c.duplex) {
    if (c.type_code == 104 || c.link_type == 2) std::fill(std::begin(counts), std::end(counts), true);
    else counts[C0P0] = counts[C1P0] = true;
  } else {
    counts[C0P0] = true;
    if (c.link_type == 2) counts[C0P1] = true;
  }
  bool some_zero = false, other_without_zero = false;
  for (int p = 0; p < kLunTablePorts; ++p) {
    if (!counts[p]) continue;
    bool zero = false, other = false;
    for (int d = 0; d < planned; ++d) {
      const int l = lun_[size_t(p)][size_t(d)];
      if (l == 0) zero = true;
      else if (l != kNoLun) other = true;
    }
    some_zero = some_zero || zero;
    // A port with LUNs but no LUN 0 fails the check. A port without any LUN passes, as long as
    // another counted port has a LUN 0.
    if (other && !zero) other_without_zero = true;
  }
  if (!some_zero || other_without_zero) return LunCheck::NoLunZero;
  if (c.Restricted())
    for (int d = 0; d < planned; ++d) {
      int ports = 0;
      // Adds up all four ports, not just the counted ones: a drive mapped on both C0P0 and C1P1
      // gives 2 and is refused.
      for (int p = 0; p < kLunTablePorts; ++p) ports += lun_[size_t(p)][size_t(d)] != kNoLun;
      if (ports > 1) return LunCheck::MoreThanOnePort;
    }
  return LunCheck::Ok;
}

} // namespace san
