// The Edit Hosts dialog's model without windows: it works on copies of the
// SAN mapping page's host rows and LUN map, drops hosts that are no longer
// connected and hands a stale host's LUN access to a newly connected one.
// Hosts are moved by their WWN-table index, so every remaining host keeps
// exactly the access it had; the page compacts the table on OK
// (CompactHosts, wwn_hosts.h).
#pragma once

#include <string>
#include <vector>

#include "clients/san/engine/wwn_hosts.h"

namespace san {

inline constexpr const char *kIllegalReplaceText =
    "Illegal hosts selected. You must choose only 1 Not Connected host, and only 1 Connected or Found host.";

class EditHostsModel {
public:
  // drives: the drive number of each column; port: the port shown.
  EditHostsModel(const HostList &hosts, const LunMapImage &image, std::vector<int> drives, int port, int tag_choice,
                 int brand_code);

  HostList hosts;
  LunMapImage image;
  int tag_choice = 0;
  int HostCount() const { return int(hosts.size()); }
  const std::vector<int> &Drives() const { return drives_; }
  void ChangeHostTag() { tag_choice = (tag_choice + 1) % 3; }
  std::string HostText(int row) const { return HostRowText(hosts[size_t(row)], tag_choice); }

  // "X" when host row h sees drive column i on the shown port.
  bool Cell(int h, int i) const;
  // Delete: some rows selected, all Not Connected. Replace: exactly one
  // Not Connected and one Connected or Found row.
  static bool DeleteEnabled(const HostList &hosts, const std::vector<int> &selected);
  static bool ReplaceEnabled(const HostList &hosts, const std::vector<int> &selected);
  bool DeleteEnabled(const std::vector<int> &selected) const { return DeleteEnabled(hosts, selected); }
  bool ReplaceEnabled(const std::vector<int> &selected) const { return ReplaceEnabled(hosts, selected); }
  // Delete: the selected Not Connected rows go, their access with them;
  // others selected stay.
  void Delete(const std::vector<int> &selected);
  // Replace: the Connected or Found host gets the Not Connected host's
  // access on every drive and port, and the old row goes. False (nothing
  // changed) when the selection is not one of each.
  bool Replace(const std::vector<int> &selected);

private:
  void RemoveRow(int row);
  std::vector<int> drives_;
  int port_ = 0;
  int brand_code_ = 0;
};

} // namespace san
