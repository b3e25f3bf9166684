// The "Physical Device Options" dialog (740): the current controller's
// devices with transfer speed, width and tag value, changed for one or
// several devices at once (effective at the controller's next boot). Its
// rules are PhysDevOptionsModel's; the dialog binds the controls to them.
#pragma once

#include <QDialog>
#include <cstdint>

#include "clients/host/engine/device_options.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace host {

struct CClientApp;
CClientApp &TheApp();

class CPhysDevOptionsDlg : public QDialog {
public:
  // The devices of the controller view's cells (after a configuration
  // only online disks and hot spares), read on the application's current
  // connection.
  CPhysDevOptionsDlg(uint8_t controller, bool after_configuration, QWidget *parent, CClientApp &app = TheApp());

  // Apply (1823): the changes, then the selected rows read again.
  void OnApply();
  // OK: the changes; the dialog ends only when they were made.
  void accept() override;

  const PhysDevOptionsModel &Model() const { return model_; }

private:
  std::vector<int> SelectedRows() const;
  void ShowRows();
  // The width and speed lists as the model leaves them.
  void ShowLists();
  // The lists, the tag (when a single selection set it) and the buttons.
  void ShowControls();
  int ApplyChanges();

  CClientApp &app_;
  PhysDevOptionsModel model_;
  QPushButton *ok_ = nullptr, *apply_ = nullptr;
  QComboBox *width_ = nullptr, *speed_ = nullptr;
  QTreeWidget *list_ = nullptr;
  QLineEdit *tag_ = nullptr;
  bool showing_ = false;
};

// RunPhysDevOptions: the dialog for the current controller, modal through
// the application's interaction; without a controller view nothing.
void RunPhysDevOptions(CClientApp &app, bool after_configuration);

} // namespace host
