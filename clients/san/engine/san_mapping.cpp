/*
 * Edits a LUN map image: which LUN each logical drive has on each of four controller ports, and
 * which hosts may use it there. LoadTopology sets the ports in use, SetActive turns the planned
 * drives into rows and gives new ones a LUN, and SelectPort builds the view of one port. Clicks
 * and LUN changes then write straight into the caller's image, and CheckApply judges the result.
 * The cells and lun_hosts_ are derived from the image for the selected port alone, so each edit
 * has to keep them in step with it.
 */
#include "clients/san/engine/san_mapping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clients/san/engine/engine_types.h"

namespace san {
namespace {

constexpr uint8_t kMappedFlags = kLunMapped | kLunHostListValid; // 0x90
constexpr uint8_t kUnmapMask = 0x6F;                             // clears 0x80 and 0x10
constexpr int kTwoPortLink = 2;
// Bit p of port_mask stands for port p: 9 is C0P0 and C1P1, 3 is both ports of C0, 5 is the first
// port of each, 10 the second.
constexpr int kPortC0P0 = 0, kPortC0P1 = 1, kPortC1P0 = 2, kPortC1P1 = 3;

bool TypeWithTopology(int type) { return type == 99 || type == 101 || (type >= 103 && type <= 109); }
// Types 106 to 109 have a topology but not this choice, so ShowTopology offers them Multi-Port and
// Multi-TID instead.
bool TypeWithInactivePort(int type) { return type == 99 || type == 101 || (type >= 103 && type <= 105); }

} // namespace

SanMapping::SanMapping(LunMapImage &image, const MappingInputs &in) : image_(image), in_(in) {
  // Makes SetActive keep odd drives off C0P0 and even drives off C1P1 when it maps new ones.
  restricted_ = (in.brand_code == 1 || in.brand_code == 2) && in.duplex;
}

std::string SanMapping::HostText(int row) const {
  const HostRecord &h = hosts[size_t(row)];
  // The older page has a tag for each row; otherwise one choice applies to all rows.
  return HostRowText(h, in_.older ? h.tag : tag_choice);
}

// Steps a row's tag through 0, 1, 2 and back to 0. Rows whose host is not in the found state
// refuse and return false.
bool SanMapping::AdvanceRowTag(int row) {
  if (row < 0 || size_t(row) >= hosts.size() || hosts[size_t(row)].state != kHostFound) return false;
  hosts[size_t(row)].tag = uint8_t((hosts[size_t(row)].tag + 1) % 3);
  return true;
}

// ---- Topology ----

int SanMapping::TopologyCode(const std::string &text) {
  if (text == "Master/Slave") return 4;
  if (text == "Multi-Port") return 1;
  if (text == "Multi-TID") return 3;
  // Any other text, "Inactive Port" included, is code 0.
  return 0;
}

// An empty mask also gives port 0, so the result is always a usable index.
int SanMapping::LowestPort() const {
  for (int p = 0; p < 4; ++p)
    if (port_mask & (1 << p)) return p;
  return 0;
}

std::string SanMapping::TopologyName(int code) {
  return code == 1 ? "Multi-Port" : code == 3 ? "Multi-TID" : code == 4 ? "Master/Slave" : "Inactive Port";
}

// Sets the combo and the port mask together for a topology code. The mask follows the code's name,
// and a name the list lacks selects the first item.
void SanMapping::ShowTopology(int code) {
  const std::string name = TopologyName(code);
  if (TypeWithInactivePort(in_.controller_type)) {
    const char *second = !in_.older || in_.firmware >= 1320 ? "Multi-Port" : "Master/Slave";
    combo.items = {"Inactive Port", second};
  } else {
    combo.items = {"Multi-Port", "Multi-TID"};
  }
  const std::string &n = name;
  if (in_.link_type == kTwoPortLink)
    port_mask = n == "Inactive Port" ? 9 : n == "Master/Slave" ? 3 : 15;
  else
    port_mask = 5;
  const auto it = std::find(combo.items.begin(), combo.items.end(), n);
  combo.selected = it == combo.items.end() ? 0 : int(it - combo.items.begin());
  // Without duplex only the first two bits can stay: 15 becomes 3, while 9 and 5 become 1.
  if (!in_.older && !in_.duplex) port_mask &= 3;
}

// True exactly when LoadTopology would reach the branch that uses the value read; in other cases
// reading it has no effect.
bool SanMapping::ReadsTopology() const {
  return !(in_.older && !in_.duplex) && in_.brand_code != 1 && TypeWithTopology(in_.controller_type);
}

// Sets the ports and clears the selection, but does not rebuild the cells; SelectPort, or
// SetActive through it, does that.
void SanMapping::LoadTopology(std::optional<int> read) {
  topology = kMappingNoTopology;
  combo = {};
  const bool two = in_.link_type == kTwoPortLink;
  if (in_.older && !in_.duplex) {
    port_mask = two ? 3 : 1;
  } else if (in_.brand_code == 1) {
    if (two) topology = 0;
    port_mask = two ? 9 : 10;
  } else if (TypeWithTopology(in_.controller_type)) {
    topology = read ? *read : kMappingNoTopology;
    // Called even when nothing was read, because it also sets port_mask; the combo is emptied
    // again afterwards.
    ShowTopology(topology);
    if (!read) combo = {}; // nothing known to show
  } else {
    // A type without a host-port topology: the ports are fixed, the grey
    // combo shows nothing and the commit writes none.
    port_mask = two ? 15 : 5;
  }
  selected_port = LowestPort();
  host_row = drive_row = -1;
}

// Carries the rows' map entries over to the ports the new topology uses. Only a two-port link
// needs this. From Inactive Port (ports 0 and 3) to Master/Slave (ports 0 and 1), for example, the
// C1P1 entry moves to C0P1, and the way back reverses it. Leaving Multi-Port or Multi-TID clears
// the ports that drop out.
void SanMapping::ChangeTopology(const std::string &text) {
  const int code = TopologyCode(text);
  if (in_.link_type == kTwoPortLink) {
    auto move = [&](int drive, int to, int from) {
      std::memcpy(&image_[Entry(drive, to)], &image_[Entry(drive, from)], kLunMapEntrySize);
      std::memset(&image_[Entry(drive, from)], 0, kLunMapEntrySize);
    };
    auto clear = [&](int drive, int port) { std::memset(&image_[Entry(drive, port)], 0, kLunMapEntrySize); };
    // Read before topology is overwritten below, since every case depends on where the change
    // starts.
    const int old = topology;
    for (int d : rows) {
      if (old == 0 && code == 4) {
        move(d, kPortC0P1, kPortC1P1);
      } else if ((old == 1 || old == 3) && code == 0) {
        clear(d, kPortC0P1);
        clear(d, kPortC1P0);
      } else if ((old == 1 || old == 3) && code == 4) {
        clear(d, kPortC1P0);
        clear(d, kPortC1P1);
      } else if (old == 4 && code == 0) {
        move(d, kPortC1P1, kPortC0P1);
      }
    }
  }
  topology = code;
  ShowTopology(code);
  host_row = drive_row = -1;
  selected_port = LowestPort();
}

// ---- Planned drives ----

void SanMapping::InitPlanned(const LogicalDriveTable &planned) {
  // The baseline SetActive compares with: a drive whose number is in it counts as known and keeps
  // its map record. The first entry without a logical size ends the list.
  saved_ = planned;
  saved_count_ = 0;
  while (saved_count_ < kLogicalDriveEntryCount && planned[size_t(saved_count_)].logical_size != 0) ++saved_count_;
}

// Applies the same end of table and number limits as SetActive, but changes nothing.
std::vector<int> SanMapping::PageDrives(const LogicalDriveTable &planned) const {
  std::vector<int> drives;
  for (size_t i = 0; i < planned.size() && planned[i].logical_size != 0; ++i) {
    const int d = int(planned[i].number);
    if (d >= 0 && d < DriveLimit()) drives.push_back(d);
  }
  return drives;
}

// Rebuilds the rows from the planned table, maps drives that were not in the last table, and
// selects the port again. In the add mode it also decides which row may be edited.
void SanMapping::SetActive(const LogicalDriveTable &planned, int wizard_mode, bool new_drive_wanted) {
  int count = 0;
  while (count < kLogicalDriveEntryCount && planned[size_t(count)].logical_size != 0) ++count;
  rows.clear();
  row_entries_.clear();
  // Both pages address a drive by its number (its map record); the older
  // page has places for drives 0-7, the rest of the map stays untouched.
  for (int i = 0; i < count; ++i) {
    const int d = int(planned[size_t(i)].number);
    if (d < 0 || d >= DriveLimit()) continue;
    rows.push_back(d);
    row_entries_.push_back(planned[size_t(i)]);
  }
  // Must come before the new drives are mapped, because it collects the LUNs each port already
  // uses.
  SyncImageWithDrives();
  std::vector<int> new_drives;
  std::vector<int> sorted = rows;
  // New drives get LUNs in order of number, whatever their order in the table.
  std::sort(sorted.begin(), sorted.end());
  for (int d : sorted) {
    bool known = false;
    for (int i = 0; i < saved_count_; ++i) known = known || int(saved_[size_t(i)].number) == d;
    if (!known) new_drives.push_back(d);
  }
  for (int d : new_drives) {
    // A record left under this number by another drive must not show through.
    std::memset(&image_[size_t(d) * kLunMapDriveSize], 0, kLunMapDriveSize);
    for (int p = 0; p < 4; ++p) {
      if (!(port_mask & (1 << p))) continue;
      // With ports 0 and 3 in use, drive 0 is mapped only on C0P0 and drive 1 only on C1P1.
      if (restricted_ && ((p == kPortC0P0 && d % 2) || (p == kPortC1P1 && d % 2 == 0))) continue;
      for (int x = 0; x < LunCount(); ++x) {
        // Each port counts its LUNs separately and the lowest free one is taken: with 0 and 1 in
        // use the drive gets 2. If none is free, it stays unmapped on that port.
        if (luns_in_use_[size_t(p)][size_t(x)]) continue;
        const size_t e = Entry(d, p);
        image_[e] = kMappedFlags;
        image_[e + kLunEntryLun] = uint8_t(x);
        luns_in_use_[size_t(p)][size_t(x)] = true;
        break;
      }
    }
  }
  // Saved only after the comparison, so that the next call treats these drives as known and keeps
  // the user's changes to them.
  saved_ = planned;
  saved_count_ = count;
  editable_ = 0xFFFFFFFF;
  if (wizard_mode == kWizardAddLogicalDrive)
    editable_ = new_drive_wanted && !rows.empty() ? uint32_t(1) << (31 - (rows.size() - 1)) : 0;
  SelectPort(selected_port);
}

bool SanMapping::Editable(int row) const {
  return row >= 0 && row < int(rows.size()) && (editable_ & (uint32_t(1) << (31 - row)));
}

std::string SanMapping::RowText(int row) const {
  const LogicalDriveEntry &e = row_entries_[size_t(row)];
  // Drops the top bit, which is not part of the RAID code: 0x86 prints as 0+1.
  const int raid = e.raid & 0x7F;
  char raid_text[32];
  if (raid == 7) std::snprintf(raid_text, sizeof raid_text, "%s     ", "JBOD");
  else if (raid == 6) std::snprintf(raid_text, sizeof raid_text, "Raid%s", "0+1");
  else std::snprintf(raid_text, sizeof raid_text, "Raid%d    ", raid);
  char text[64];
  // A shift of 11 turns 512-byte blocks into MB: 4194304 blocks print as 2048.
  std::snprintf(text, sizeof text, "%2d. %s %6luMB", rows[size_t(row)], raid_text,
                static_cast<unsigned long>(e.logical_size >> 11));
  return text;
}

std::string SanMapping::LunText(int row) const {
  const size_t e = Entry(DriveOfRow(row), selected_port);
  return image_[e] & kLunMapped ? std::to_string(image_[e + kLunEntryLun]) : std::string();
}

// Clears the flags of drives that have no row, except on the older page, and records the LUNs in
// use on each port. With no rows at all it leaves both the image and the record of LUNs alone.
void SanMapping::SyncImageWithDrives() {
  if (rows.empty()) return;
  for (auto &port : luns_in_use_) port.fill(false);
  for (int d = 0; d < int(kLunMapDrives); ++d) {
    const bool planned = std::find(rows.begin(), rows.end(), d) != rows.end();
    for (int p = 0; p < 4; ++p) {
      const size_t e = Entry(d, p);
      if (!planned) {
        if (!in_.older) image_[e] = 0;
        continue;
      }
      if ((image_[e] & kLunMapped) && LunInRange(image_[e + kLunEntryLun])) luns_in_use_[size_t(p)][image_[e + kLunEntryLun]] = true;
    }
  }
}

// ---- The selected port's view ----

std::bitset<256> SanMapping::KnownHosts() const {
  std::bitset<256> known;
  for (const HostRecord &h : hosts) known.set(size_t(h.wwn_index));
  return known;
}

// Expands an entry's host list into a set, so that it can be intersected and merged with
// lun_hosts_.
std::bitset<256> SanMapping::EntryHosts(size_t e) const {
  std::bitset<256> bits;
  for (int w = 0; w < 256; ++w)
    if (HostBit(image_, e, w)) bits.set(size_t(w));
  return bits;
}

// Builds the view anew from the image: cells_ is indexed by host, then row, and lun_hosts_ holds
// for each LUN the hosts that see it on this port through some drive.
void SanMapping::SelectPort(int port) {
  selected_port = std::clamp(port, 0, 3);
  cells_.assign(hosts.size(), std::vector<bool>(rows.size(), false));
  // Needed because FillPortView only adds hosts.
  for (auto &l : lun_hosts_) l.reset();
  FillPortView();
  ResetSelection();
}

void SanMapping::FillPortView() {
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t e = Entry(rows[i], selected_port);
    if (!(image_[e] & kLunMapped)) continue;
    const uint8_t lun = image_[e + kLunEntryLun];
    if (image_[e] & kLunHostsRestricted) {
      for (size_t h = 0; h < hosts.size(); ++h)
        if (HostBit(image_, e, hosts[h].wwn_index)) cells_[h][i] = true;
      if (LunInRange(lun)) lun_hosts_[lun] |= EntryHosts(e);
    } else if (in_.brand_code != 2) {
      for (size_t h = 0; h < hosts.size(); ++h) cells_[h][i] = true;
      if (LunInRange(lun)) lun_hosts_[lun].set();
    }
  }
}

// Recomputes the cells alone; lun_hosts_ is kept up to date by the methods that edit an entry.
void SanMapping::RefreshCells() {
  cells_.assign(hosts.size(), std::vector<bool>(rows.size(), false));
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t e = Entry(rows[i], selected_port);
    if (!(image_[e] & kLunMapped)) continue;
    const bool restricted = image_[e] & kLunHostsRestricted;
    if (!restricted && in_.brand_code == 2) continue;
    for (size_t h = 0; h < hosts.size(); ++h) cells_[h][i] = !restricted || HostBit(image_, e, hosts[h].wwn_index);
  }
}

bool SanMapping::Cell(int h, int i) const {
  return h >= 0 && size_t(h) < cells_.size() && i >= 0 && size_t(i) < cells_[size_t(h)].size() &&
         cells_[size_t(h)][size_t(i)];
}

void SanMapping::ResetSelection() {
  host_row = drive_row = -1;
  lun_combo_ = {};
}

// Toggles one host's access to one drive. An index out of range becomes -1, so a click can also
// select just a host or just a drive. A row that is not editable is selected without being
// changed.
HostClick SanMapping::ClickHostCell(int h, int i, bool check_access) {
  if (h < 0 || size_t(h) >= hosts.size()) h = -1;
  if (i < 0 || size_t(i) >= rows.size()) i = -1;
  if (h < 0 && i < 0) return HostClick::kNothing;
  // Cleared before the access test, so a refused click leaves nothing selected.
  ResetSelection();
  HostClick result = HostClick::kSelected;
  if (h >= 0 && i >= 0) {
    const int w = hosts[size_t(h)].wwn_index;
    // The host's connected byte has a bit for each port; without the selected port's bit the click
    // is refused.
    if (check_access && !(table[size_t(w) * kWwnEntrySize + kWwnConnectedByte] & (1 << selected_port)))
      return HostClick::kNotAccessible;
    if (Editable(i)) {
      const int d = DriveOfRow(i);
      if (!cells_[size_t(h)][size_t(i)]) {
        if (EnableHostAccess(d, selected_port, w)) {
          cells_[size_t(h)][size_t(i)] = true;
          result = HostClick::kChanged;
        } else {
          result = HostClick::kAlreadyEnabled;
        }
      } else {
        DisableHostAccess(d, selected_port, w);
        cells_[size_t(h)][size_t(i)] = false;
        result = HostClick::kChanged;
      }
    }
  }
  host_row = h;
  drive_row = i;
  // Filled after the toggle, because the LUNs on offer depend on the drive's hosts.
  if (i >= 0) FillLunCombo(i);
  return result;
}

void SanMapping::MoveDriveRow(int delta) {
  if (rows.empty()) return;
  // With nothing selected the first move lands on row 0 in either direction; later moves stop at
  // the ends.
  const int row = std::clamp(drive_row < 0 ? 0 : drive_row + delta, 0, int(rows.size()) - 1);
  ResetSelection();
  drive_row = row;
  FillLunCombo(row);
}

// Adds a host to an entry's list. It returns false when the host already has that LUN on this
// port, since one LUN cannot lead a host to two drives. The restricted flag is set even then,
// which is why SetEnableAll keeps a copy to put back.
bool SanMapping::EnableHostAccess(int drive, int port, int w) {
  const size_t e = Entry(drive, port);
  image_[e] |= kLunHostsRestricted;
  if (image_[e] & kLunMapped) {
    const uint8_t lun = image_[e + kLunEntryLun];
    if (LunInRange(lun)) {
      if (lun_hosts_[lun].test(size_t(w))) return false; // the host sees that LUN through another drive
      lun_hosts_[lun].set(size_t(w));
    }
  }
  SetHostBit(image_, e, w, true);
  return true;
}

void SanMapping::DisableHostAccess(int drive, int port, int w) {
  const size_t e = Entry(drive, port);
  // An unrestricted entry has no list to take a host from. The known hosts are written out first,
  // so with three of them, removing one leaves the other two enabled.
  if ((image_[e] & kLunMapped) && !(image_[e] & kLunHostsRestricted)) {
    const std::bitset<256> known = KnownHosts();
    for (int k = 0; k < 256; ++k) SetHostBit(image_, e, k, known.test(size_t(k)));
  }
  image_[e] |= kLunHostsRestricted;
  SetHostBit(image_, e, w, false);
  if ((image_[e] & kLunMapped) && LunInRange(image_[e + kLunEntryLun])) lun_hosts_[image_[e + kLunEntryLun]].reset(size_t(w));
}

// Offers the LUNs this drive could take without a clash, then "None". If another drive gives LUN 0
// to host 3, LUN 0 is missing for a drive that host 3 may use, but offered to one limited to host
// 5.
void SanMapping::FillLunCombo(int row) {
  lun_combo_ = {};
  if (!Editable(row)) return;
  const size_t e = Entry(DriveOfRow(row), selected_port);
  const bool mapped = image_[e] & kLunMapped;
  const uint8_t own = image_[e + kLunEntryLun];
  // A drive for every host reaches hosts the page does not know too: no
  // LUN another drive gives any host on this port is offered to it.
  const std::bitset<256> seeing =
      (image_[e] & kLunHostsRestricted) ? EntryHosts(e) & KnownHosts() : std::bitset<256>().set();
  lun_combo_.enabled = true;
  for (int x = 0; x < LunCount(); ++x) {
    // The drive's own LUN is exempt, because its own hosts are recorded there and would rule it
    // out.
    const bool is_own = mapped && x == own;
    if (!is_own && (lun_hosts_[size_t(x)] & seeing).any()) continue;
    if (is_own) lun_combo_.selected = int(lun_combo_.items.size());
    lun_combo_.items.push_back(std::to_string(x));
  }
  lun_combo_.items.push_back("None");
  if (!mapped) lun_combo_.selected = int(lun_combo_.items.size()) - 1;
  lun_combo_.enable_all_checked = mapped && !(image_[e] & kLunHostsRestricted);
  lun_combo_.enable_all_enabled = mapped;
}

void SanMapping::ChangeLun(const std::string &text) {
  if (!Editable(drive_row)) return;
  const size_t e = Entry(DriveOfRow(drive_row), selected_port);
  const bool all = !(image_[e] & kLunHostsRestricted);
  const std::bitset<256> mine = all ? std::bitset<256>().set() : EntryHosts(e);
  // The drive's hosts are released from the old LUN first; otherwise it would go on looking taken.
  if ((image_[e] & kLunMapped) && LunInRange(image_[e + kLunEntryLun])) lun_hosts_[image_[e + kLunEntryLun]] &= ~mine;
  if (text == "None") {
    // The LUN byte and the host list stay, so mapping the drive again brings back the same hosts.
    image_[e] &= kUnmapMask;
  } else {
    const int x = std::atoi(text.c_str());
    if (x < 0 || x >= LunCount()) return;
    image_[e] |= kMappedFlags;
    image_[e + kLunEntryLun] = uint8_t(x);
    lun_hosts_[size_t(x)] |= mine;
  }
  RefreshCells();
  FillLunCombo(drive_row);
}

// Returns -1 when done or when the row is not editable, otherwise the row of the first host that
// already has this LUN through another drive; in that case nothing is changed.
int SanMapping::SetEnableAll(bool on) {
  if (!Editable(drive_row)) return -1;
  const int d = DriveOfRow(drive_row);
  const size_t e = Entry(d, selected_port);
  if (on) {
    if (image_[e] & kLunMapped) {
      // Hosts are added one at a time, so a clash at a later host has to undo the earlier ones, in
      // both the entry and lun_hosts_.
      const std::array<uint8_t, kLunMapEntrySize> entry_before = [&] {
        std::array<uint8_t, kLunMapEntrySize> a{};
        std::memcpy(a.data(), &image_[e], kLunMapEntrySize);
        return a;
      }();
      const auto lun_before = lun_hosts_;
      for (size_t h = 0; h < hosts.size(); ++h) {
        const int w = hosts[h].wwn_index;
        // A host already listed is recorded in lun_hosts_ through this very drive and would be
        // reported as a clash.
        if ((image_[e] & kLunHostsRestricted) && HostBit(image_, e, w)) continue;
        if (!EnableHostAccess(d, selected_port, w)) {
          std::memcpy(&image_[e], entry_before.data(), kLunMapEntrySize);
          lun_hosts_ = lun_before;
          FillLunCombo(drive_row);
          return int(h);
        }
      }
    }
    // Without the restricted flag the entry means every host, so the list is emptied.
    image_[e] &= uint8_t(~kLunHostsRestricted);
    std::memset(&image_[e + kLunEntryHosts], 0, kLunEntryHostBytes);
    for (auto &row : cells_) row[size_t(drive_row)] = true;
  } else {
    // Writes the known hosts into the list, so they keep their access while others lose it.
    image_[e] |= kLunHostsRestricted;
    const std::bitset<256> known = KnownHosts();
    for (int k = 0; k < 256; ++k) SetHostBit(image_, e, k, known.test(size_t(k)));
  }
  RefreshCells();
  FillLunCombo(drive_row);
  return -1;
}

// ---- Buttons ----

void SanMapping::ClearAll() {
  // Leaves every entry unmapped and restricted with an empty list, so no host is let in.
  image_.fill(0);
  for (size_t d = 0; d < kLunMapDrives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) image_[LunMapEntryOffset(d, p)] = kLunHostsRestricted;
}

// Resets the records of drives 0 to 7 and maps the given drives by their place in the list. Mode 0
// puts place j at LUN j on all four ports. Mode 2 alternates: places 0 and 2 become LUNs 0 and 1
// on C0P0, places 1 and 3 LUNs 0 and 1 on C1P1. Other modes only reset.
void SanMapping::OlderDefaultMap(int mode, const std::vector<int> &drives) {
  for (int d = 0; d < 8; ++d) {
    std::memset(&image_[size_t(d) * kLunMapDriveSize], 0, kLunMapDriveSize);
    for (int p = 0; p < 4; ++p) image_[Entry(d, p)] = kLunHostsRestricted;
  }
  auto map = [&](size_t j, int p, int lun) {
    if (j >= drives.size() || drives[j] < 0 || drives[j] >= 8) return;
    // Assigned, not merged, so the restricted flag set above goes and every host may use the
    // drive.
    image_[Entry(drives[j], p)] = kMappedFlags;
    image_[Entry(drives[j], p) + kLunEntryLun] = uint8_t(lun);
  };
  if (mode == 0) {
    for (size_t j = 0; j < 8; ++j)
      for (int p = 0; p < 4; ++p) map(j, p, int(j));
  } else if (mode == 2) {
    for (int k = 0; k < 4; ++k) {
      map(size_t(2 * k), kPortC0P0, k);
      map(size_t(2 * k + 1), kPortC1P1, k);
    }
  }
}

// Returns the text of the first problem found, or an empty string when the map may be applied.
std::string SanMapping::CheckApply() {
  SyncImageWithDrives();
  const std::bitset<256> known = KnownHosts();
  // A newer page without any drives has nothing to map and passes this test.
  bool lun_zero = rows.empty() && !in_.older;
  for (int p = 0; p < 4 && !lun_zero; ++p) {
    if (!(port_mask & (1 << p))) continue;
    for (int d : rows) {
      const size_t e = Entry(d, p);
      if (!(image_[e] & (kLunMapped | kLunHostListValid)) || image_[e + kLunEntryLun] != 0) continue;
      // LUN 0 counts only if a host can reach it: the entry is open to all or lists at least one
      // known host.
      if (!(image_[e] & kLunHostsRestricted) || (EntryHosts(e) & known).any()) lun_zero = true;
    }
  }
  if (!lun_zero) return kLunZeroText;
  // The older page does not require every drive to be mapped.
  if (in_.older) return {};
  for (int d : rows) {
    bool mapped = false;
    for (int p = 0; p < 4; ++p) mapped = mapped || (image_[Entry(d, p)] & kLunMapped);
    if (!mapped) return kUnmappedDriveText;
  }
  return {};
}

} // namespace san
