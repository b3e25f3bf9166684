// The SAN mapping pages' model without windows: the host-port topology and
// the selectable ports, the LUN of each planned logical drive on the
// selected port, which hosts see it, and the checks before Apply. It edits
// the working LUN map (lun_map_image.h) in place. The page for firmware
// numbers from 1635 (CListLunMap) has 32 drives and LUNs 0-31 and shows the
// planned drives by number; the older page (CListLunMapPage) has 8 places
// and LUNs 0-7 and shows drives 0-7 by position.
//
// A host is addressed through its row's WWN-table index (HostRecord::
// wwn_index), never its row number. A LUN byte at or beyond the page's LUN
// count stays out of the per-LUN tables and is written back as read.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/wwn_hosts.h"

namespace san {

inline constexpr int kMappingNoTopology = -1;

// What the page knows of the controller and the edition.
struct MappingInputs {
  bool older = false;        // CListLunMapPage
  int brand_code = 0;        // the edition's
  bool duplex = false;       // bit 2 of the capability word
  int link_type = 0;         // 2: the two-port link
  int controller_type = 0;
  int firmware = 0;
};

// The topology combo's content.
struct TopologyCombo {
  std::vector<std::string> items; // empty: not shown
  int selected = -1;
};

// What the LUN combo and the "Enable All Hosts" box show for a drive row.
struct LunComboState {
  bool enabled = false;
  std::vector<std::string> items; // LUN numbers, then "None"
  int selected = -1;
  bool enable_all_checked = false;
  bool enable_all_enabled = false;
};

// Results of a click on a host cell.
enum class HostClick { kNothing, kNotAccessible, kAlreadyEnabled, kChanged, kSelected };

// Texts of the pages' refusals.
inline constexpr const char *kLunZeroText =
    "At least 1 host port does not have a LUN 0 mapped.\nClick OK to return to LUN Mapping.";
inline constexpr const char *kUnmappedDriveText =
    "At least 1 Logical Drive is not mapped to a controller.\nClick OK to return to LUN Mapping.";
inline constexpr const char *kNotAccessibleText = "LUN not accessible on this host";
inline constexpr const char *kAlreadyEnabledText = "Host Already Enabled for this lun/port combination";

class SanMapping {
public:
  SanMapping(LunMapImage &image, const MappingInputs &in);

  const MappingInputs &Inputs() const { return in_; }
  int LunCount() const { return in_.older ? 8 : 32; }
  int DriveLimit() const { return in_.older ? 8 : 32; }
  // Restricted: brand code 1 or 2 on a duplex controller.
  bool Restricted() const { return restricted_; }

  // ---- Hosts ----
  HostList hosts;
  WwnTable table{};
  int tag_choice = 0;
  // ChangeHostTag: the next tag choice.
  void ChangeHostTag() { tag_choice = (tag_choice + 1) % 3; }
  std::string HostText(int row) const;
  // The older page's right click: a Found row's own tag choice advances.
  // False when the row is not Found.
  bool AdvanceRowTag(int row);

  // ---- Topology and ports ----
  int topology = kMappingNoTopology; // SelectedTopology
  uint8_t port_mask = 0;
  int selected_port = 0;
  TopologyCombo combo;
  // ReadsTopology: whether LoadTopology takes the controller's topology
  // (a controller type with one, not the older page without duplex, not
  // brand code 1); otherwise the page asks the controller for none.
  bool ReadsTopology() const;
  // LoadTopology: after the map is loaded; read: the topology bits the
  // controller reported (none: its read failed or was not asked for). Sets
  // topology, mask, combo, the lowest port and clears the selections.
  void LoadTopology(std::optional<int> read);
  // TopologyCode: "Inactive Port" 0, "Master/Slave" 4, "Multi-Port" 1,
  // "Multi-TID" 3, anything else 0.
  static int TopologyCode(const std::string &text);
  // ChangeTopology: the combo's new text; moves entries of the planned
  // drives on the two-port link, then shows the new topology. The caller
  // runs SetActive afterwards.
  void ChangeTopology(const std::string &text);

  // ---- Planned drives ----
  // Drive number of each LUN-list row.
  std::vector<int> rows;
  // InitPlanned: keep the planned table as the saved copy (the page's
  // first showing).
  void InitPlanned(const LogicalDriveTable &planned);
  // SetActive: the rows from the planned table; the image reconciled with
  // them (drives no longer planned lose their entries, new drives get the
  // lowest free LUN on every selectable port); the editable rows by the
  // wizard mode; the selected port shown again.
  void SetActive(const LogicalDriveTable &planned, int wizard_mode, bool new_drive_wanted);
  bool Editable(int row) const;
  // The LUN-list row text "%2d. %s %6luMB".
  std::string RowText(int row) const;
  // The LUN column of a row on the selected port ("" unmapped).
  std::string LunText(int row) const;
  // SyncImageWithDrives: the LUNs in use from the planned drives' mapped
  // entries; other drives' entries unmapped (flags 0).
  void SyncImageWithDrives();

  // ---- The selected port's view ----
  void SelectPort(int port);
  // Whether host row h sees drive row i on the selected port ("X").
  bool Cell(int h, int i) const;
  int host_row = -1, drive_row = -1;
  void ResetSelection();
  // OnHostCellClick: h and i may be -1 (outside rows or columns).
  HostClick ClickHostCell(int h, int i, bool check_access);
  // A click on the LUN list row (no host, no access check).
  void SelectDriveRow(int i) { ClickHostCell(-1, i, false); }
  // Up and down arrows in the LUN list.
  void MoveDriveRow(int delta);
  LunComboState LunCombo() const { return lun_combo_; }
  // ChangeLun: the LUN combo's new text ("None" unmaps).
  void ChangeLun(const std::string &text);
  // SetEnableAll: the box checked or unchecked; returns the conflicting
  // host row (the box is then unchecked and nothing changed), or -1.
  int SetEnableAll(bool on);

  bool EnableHostAccess(int drive, int port, int w);
  void DisableHostAccess(int drive, int port, int w);

  // ---- Buttons ----
  // Clear All: every entry of the 32 drives flags 0x40, all else 0.
  void ClearAll();
  // The older page's own default map: mode 0 sequential, 1 clear, 2 the
  // restricted one, for the planned drives (PageDrives, in table order:
  // the j-th takes LUN j, or LUN j / 2 on C0P0 or C1P1); drives 8-31 are
  // left as they are.
  void OlderDefaultMap(int mode, const std::vector<int> &drives);
  // PageDrives: the numbers of planned's drives the page shows, in table
  // order (the older page's places are drives 0-7).
  std::vector<int> PageDrives(const LogicalDriveTable &planned) const;
  // CheckApply: SyncImageWithDrives, then the LUN 0 and unmapped-drive
  // checks; the refusal's text, or empty.
  std::string CheckApply();

private:
  size_t Entry(int drive, int port) const { return LunMapEntryOffset(size_t(drive), size_t(port)); }
  int DriveOfRow(int i) const { return rows[size_t(i)]; }
  std::bitset<256> KnownHosts() const;
  std::bitset<256> EntryHosts(size_t e) const;
  void ShowTopology(int code);
  // The name of a topology code: 1 "Multi-Port", 3 "Multi-TID", 4
  // "Master/Slave", any other "Inactive Port".
  static std::string TopologyName(int code);
  void FillPortView();
  // The cells of the selected port from the image, the per-LUN host bits
  // left as they are.
  void RefreshCells();
  void FillLunCombo(int row);
  int LowestPort() const;
  bool LunInRange(uint8_t lun) const { return lun < LunCount(); }

  LunMapImage &image_;
  MappingInputs in_;
  bool restricted_ = false;
  LogicalDriveTable saved_{};
  int saved_count_ = 0;
  std::vector<LogicalDriveEntry> row_entries_; // the planned entry of each row
  uint32_t editable_ = 0xFFFFFFFF;             // bit 31 - r
  std::array<std::bitset<256>, 32> lun_hosts_{}; // per LUN on the selected port
  std::array<std::array<bool, 32>, 4> luns_in_use_{};
  std::vector<std::vector<bool>> cells_;
  LunComboState lun_combo_;
};

} // namespace san
