// CLogDrvConf, the "3. Logical Drives" page of firmware up to 6.09: the
// planned logical drives in eight rows and the edit row ("New") that adds
// the next one in the space the configuration engine offers. What the page
// decides is OlderLogicalDrives'.
#pragma once

#include <array>
#include <memory>

#include "clients/host/engine/logical_drives_older.h"
#include "clients/host/wizard/drv_group_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace host {

class CLogDrvConf : public CRaidPage {
public:
  explicit CLogDrvConf(CRaidSheet &sheet);
  ~CLogDrvConf() override;

  void OnSetActive() override;
  OlderLogicalDrives *Logic() { return logic_.get(); }
  void Show();

private:
  struct Row {
    QLabel *number = nullptr;
    CLdIconStatic *icon = nullptr;
    QLabel *raid = nullptr;
    QLabel *logical = nullptr;
    QLabel *physical = nullptr;
    QLabel *utilisation = nullptr;
    QCheckBox *write = nullptr;
    QCheckBox *init = nullptr;
    QLabel *stripe = nullptr;
    QLabel *cache = nullptr;
  };
  void Build();
  void OnAdd();
  void OnApply();
  void OnSizeLeft(bool logical);
  uint8_t ChosenCode() const;
  bool eventFilter(QObject *watched, QEvent *event) override;

  std::unique_ptr<OlderLogicalDrives> logic_;
  int last_mode_ = -1;
  int first_row_ = 0;
  bool logical_entered_last_ = false;
  QComboBox *raid_ = nullptr;
  QLineEdit *logical_ = nullptr;
  QLineEdit *physical_ = nullptr;
  QLabel *utilisation_ = nullptr;
  QCheckBox *write_ = nullptr;
  QCheckBox *init_ = nullptr;
  QComboBox *stripe_ = nullptr;
  QComboBox *cache_ = nullptr;
  QScrollBar *bar_ = nullptr;
  std::array<Row, 8> rows_{};
};

} // namespace host
