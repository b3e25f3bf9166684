/*
 * Decides which drives a host row sees and edits the model's own copies of the host rows and LUN
 * map. Delete and Replace check the selected rows against the host states, change access by WWN
 * index, and drop rows through RemoveRow. Removing a row moves the later ones down, so row numbers
 * held by a caller are out of date afterwards.
 */
#include "clients/san/engine/edit_hosts.h"

#include <algorithm>

namespace san {

EditHostsModel::EditHostsModel(const HostList &h, const LunMapImage &i, std::vector<int> drives, int port,
                               int tag, int brand_code)
    : hosts(h), image(i), tag_choice(tag), drives_(std::move(drives)), port_(port), brand_code_(brand_code) {}

bool EditHostsModel::Cell(int h, int i) const {
  if (h < 0 || h >= HostCount() || i < 0 || size_t(i) >= drives_.size()) return false;
  const size_t e = LunMapEntryOffset(size_t(drives_[size_t(i)]), size_t(port_));
  if (!(image[e] & kLunMapped)) return false;
  if (image[e] & kLunHostsRestricted) return HostBit(image, e, hosts[size_t(h)].wwn_index);
  // A mapped entry without a host restriction is open to all hosts, except under brand code 2,
  // where it shows none.
  return brand_code_ != 2;
}

bool EditHostsModel::DeleteEnabled(const HostList &hosts, const std::vector<int> &selected) {
  if (selected.empty()) return false;
  return std::all_of(selected.begin(), selected.end(), [&](int r) {
    return r >= 0 && size_t(r) < hosts.size() && hosts[size_t(r)].state == kHostNotConnected;
  });
}

bool EditHostsModel::ReplaceEnabled(const HostList &hosts, const std::vector<int> &selected) {
  if (selected.size() != 2) return false;
  int stale = 0, fresh = 0;
  for (int r : selected) {
    if (r < 0 || size_t(r) >= hosts.size()) return false;
    (hosts[size_t(r)].state == kHostNotConnected ? stale : fresh)++;
  }
  return stale == 1 && fresh == 1;
}

void EditHostsModel::RemoveRow(int row) {
  const int w = hosts[size_t(row)].wwn_index;
  for (size_t d = 0; d < kLunMapDrives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) SetHostBit(image, LunMapEntryOffset(d, p), w, false);
  hosts.erase(hosts.begin() + row);
}

void EditHostsModel::Delete(const std::vector<int> &selected) {
  std::vector<int> rows;
  for (int r : selected)
    if (r >= 0 && r < HostCount() && hosts[size_t(r)].state == kHostNotConnected) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  // A row selected twice would otherwise be erased twice, taking its neighbour too.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Going from the highest row down keeps the remaining row numbers valid.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) RemoveRow(*it);
}

bool EditHostsModel::Replace(const std::vector<int> &selected) {
  int stale = -1, fresh = -1;
  for (int r : selected) {
    if (r < 0 || r >= HostCount()) return false;
    int &slot = hosts[size_t(r)].state == kHostNotConnected ? stale : fresh;
    if (slot >= 0) return false; // a further row makes the selection illegal
    slot = r;
  }
  if (stale < 0 || fresh < 0) return false;
  // Comes before RemoveRow, which shifts the fresh row if it lies below the stale one.
  MoveHostBit(image, hosts[size_t(fresh)].wwn_index, hosts[size_t(stale)].wwn_index);
  RemoveRow(stale);
  return true;
}

} // namespace san
