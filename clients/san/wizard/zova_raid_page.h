// CZOVA2SelectRAIDAndSize: the RAID migration's last page, "4. Select
// Logical Drive RAID and Size": up to four selected logical drives with
// their old RAID level and sizes, the new level chosen from what the old
// one may become and the physical size it needs over the grown array; the
// old and new drives; Finish sends the migration.
#pragma once

#include <array>

#include "clients/san/wizard/wizard_page.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace san {

class CZOVA2SelectRAIDAndSize : public CWizardPage {
public:
  explicit CZOVA2SelectRAIDAndSize(CRaidSheet &sheet);
  void OnSetActive() override;
  // Finish (2182): the rows' levels into the request, the drives started,
  // command 42 with the 73-byte record; as a clone's Finish after it.
  void MigrateRaid();

  struct Row {
    QLabel *number = nullptr, *old_raid = nullptr, *old_logical = nullptr, *new_logical = nullptr;
    QLabel *old_physical = nullptr, *new_physical = nullptr;
    QComboBox *new_raid = nullptr;
    int drive = -1;
  };
  std::array<Row, 4> rows;
  std::array<QLabel *, 8> results{};
  QLabel *old_total = nullptr, *new_total = nullptr;
  QPushButton *finish = nullptr;

private:
  void OnRaidChosen(Row &row);
};

} // namespace san
