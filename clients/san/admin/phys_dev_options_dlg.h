// rukcl's modal "Physical Device Options" dialog (dialog 740) over
// PhysDevOptionsModel, and the Scan Devices command.
#pragma once

#include <QDialog>
#include <memory>

#include "clients/san/admin/phys_dev_options_model.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace san {

class CClientApp;

class CPhysDevOptionsDlg : public QDialog {
public:
  // mode 0: every present device; 1: online and hot-spare devices.
  CPhysDevOptionsDlg(uint8_t controller, int mode, QWidget *parent = nullptr);
  ~CPhysDevOptionsDlg() override;
  PhysDevOptionsModel &Model() { return *model_; }
  // Apply (also OK's first step): the chosen values to the selected devices.
  void OnApply();
  void accept() override;

private:
  std::vector<int> Selected() const;
  void OnSelectionChanged();
  void ShowRows();

  std::unique_ptr<PhysDevOptionsModel> model_;
  QTreeWidget *list_;
  QComboBox *speed_, *width_;
  QLineEdit *tag_;
  QPushButton *ok_, *apply_;
};

// The main menu's and the commit's opener, modal over parent.
void RunPhysicalDeviceOptions(QWidget *parent, int mode);

// ScanDevices: the server rescans the controller's devices (a note first
// on edition 1); with show_result the outcome in a box; then the current
// server's controllers reloaded, the combo refilled with the current
// controller kept, and the controller window refreshed.
void ScanDevices(CClientApp &app, bool show_result);

} // namespace san
