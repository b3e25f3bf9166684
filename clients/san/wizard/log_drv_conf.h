// CLogDrvConf: the wizard's "3. Logical Drives" page below firmware 2068,
// which plans logical drives one after another on the free space the Disk
// Arrays page leaves, eight to a screen with a ninth "New" row; its row
// icons (CLogDrvIconWnd) and the Delete Logical Drives dialog
// (CDeleteLogDrvDlg). The rules are LogDrvConfLogic's
// (clients/san/engine/log_drv_conf_rules.h).
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <memory>

#include "clients/san/engine/log_drv_conf_rules.h"
#include "clients/san/wizard/drv_group.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTreeWidget;

namespace san {

// A row's name cell: the new or the existing logical-drive picture (257,
// 229), 31 x 16, centred at the top.
class CLogDrvIconWnd : public QLabel {
public:
  explicit CLogDrvIconWnd(QWidget *parent);
  void SetNew(bool is_new);
  bool is_new = false;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class CLogDrvConf : public CWizardPage, public CLogicalDrivesPage {
public:
  explicit CLogDrvConf(CRaidSheet &sheet);
  ~CLogDrvConf() override;
  void OnSetActive() override;
  void ResetPlan() override { logic_->ResetPlan(); }
  void TakeBackLastDrive() override { logic_->TakeBackLastDrive(); }
  int PlannedCount() const override { return logic_->count; }
  LogDrvConfLogic &Logic() { return *logic_; }
  // The list and the "New" row shown from the engine.
  void ShowAll();

  struct Row {
    QLabel *number = nullptr;
    CLogDrvIconWnd *icon = nullptr;
    QLineEdit *logical = nullptr;
    QCheckBox *init = nullptr;
    QCheckBox *write_cache = nullptr;
    QLabel *stripe = nullptr;
    QLabel *cache_line = nullptr;
    QComboBox *raid = nullptr;
    QLabel *utilisation = nullptr;
    QLineEdit *physical = nullptr;
  };
  std::array<Row, 8> rows;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ShowRow(int entry, Row &row);
  void ShowNewRow();
  void OnAddDrive();
  void OnRaidChosen();
  CDrvGroup &ArraysPage() const;

  std::unique_ptr<LogDrvConfLogic> logic_;
  QLineEdit *new_logical_ = nullptr;
  QLineEdit *new_physical_ = nullptr;
  QCheckBox *new_init_ = nullptr;
  QCheckBox *new_write_cache_ = nullptr;
  QComboBox *new_stripe_ = nullptr;
  QComboBox *new_cache_line_ = nullptr;
  QComboBox *new_raid_ = nullptr;
  QLabel *new_utilisation_ = nullptr;
  QPushButton *reset_ = nullptr;
  QPushButton *add_ = nullptr;
  QPushButton *delete_ = nullptr;
  QPushButton *clear_ = nullptr;
  QPushButton *delete_drives_ = nullptr;
  QScrollBar *bar_ = nullptr;
};

// CDeleteLogDrvDlg: the planned logical drives with a mark column; OK
// deletes the marked ones (state 4).
class CDeleteLogDrvDlg : public QDialog {
public:
  CDeleteLogDrvDlg(int count, QWidget *parent);
  DeleteLogDrvList list;
  QTreeWidget *view = nullptr;
  void ShowTotals();
  void accept() override;
};

} // namespace san
