// "4. Select Logical Drive RAID and Size" (CZOVA2SelectRAIDAndSize, 717):
// the last page of RAID migration. One row for each of the first four
// selected logical drives with its new RAID level and what it then takes
// of the drives; the old array's members and the new drives below; Finish
// starts the new drives and sends the migration (opcode 42, form 3).
#pragma once

#include <array>

#include "clients/host/wizard/wizard_page.h"

class QComboBox;
class QLabel;

namespace host {

class CZOVA2SelectRAIDAndSize : public CRaidPage {
public:
  static constexpr int kRows = 4;
  static constexpr int kResultLines = 8;
  explicit CZOVA2SelectRAIDAndSize(CRaidSheet &sheet);
  void OnSetActive() override;
  // "Finish" (2182): the new RAID table from the rows, the drives started,
  // the migration sent; false while the wizard stays open.
  bool OnFinish();
  QComboBox *NewRaid(int row) const { return rows_[size_t(row)].combo; }
  // The row's texts: number, old RAID, old and new logical, old and new physical.
  QString RowText(int row, int column) const;
  // The result lines (old drives, then new drives) as shown.
  QStringList ResultLines() const;

private:
  struct Row {
    QLabel *number = nullptr, *old_raid = nullptr, *old_logical = nullptr, *new_logical = nullptr,
           *old_physical = nullptr, *new_physical = nullptr;
    QComboBox *combo = nullptr;
  };
  void OnNewRaid(int row);
  std::array<Row, kRows> rows_;
  std::array<QLabel *, kResultLines> lines_{};
};

} // namespace host
