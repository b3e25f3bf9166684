// CLunMapPage: the wizard's "4. Lun Mapping" page for controllers below
// firmware number 1379: up to eight planned logical drives in rows, the
// four host ports in columns, each cell a drop-down of the drive's LUN on
// that port or "None". The table's rules are LunTable's
// (clients/san/engine/lun_table.h); its Apply commits the plan of the
// manual pages with the working LUN map filled from the table.
#pragma once

#include <array>

#include "clients/san/engine/lun_table.h"
#include "clients/san/wizard/wizard_page.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace san {

class CLunMapPage : public CWizardPage {
public:
  explicit CLunMapPage(CRaidSheet &sheet);
  void OnSetActive() override;
  bool OnKillActive() override;

  // Restore (838): the default with LunMapSource 8, else the controller's
  // map (or the default after "Failed to get current LUN mapping image
  // from controller.\nWill use default mapping.").
  void Restore();
  // Apply: the two checks' boxes keep the page; else the map and the commit.
  void Apply();
  const LunTable &Table() const { return table_; }
  int Planned() const { return planned_; }
  uint8_t PortMask() const { return controller_.PortMask(); }
  QComboBox *Cell(int port, int drive) const { return cells_[size_t(port)][size_t(drive)]; }

private:
  void CountPlanned();
  void LoadMapping();
  void RefreshPage();
  void FillPortLists(int port);
  void OnChosen(int port, int drive);
  void OnDefault(LunDefault kind);

  LunTable table_;
  LunPageController controller_;
  LunMapImage copy_{};
  int planned_ = 0;
  int previous_ = 0;
  bool first_showing_ = true;
  bool filling_ = false;
  std::array<QLabel *, kLunTableDrives> raid_{};
  std::array<QLabel *, kLunTableDrives> size_{};
  std::array<std::array<QComboBox *, kLunTableDrives>, kLunTablePorts> cells_{};
  QPushButton *clear_all_ = nullptr;
  QPushButton *sequential_ = nullptr;
};

} // namespace san
