// CLogDrvConfRnd: the wizard's "3. Logical Drives" page from firmware
// 2068. Every stretch of the disk arrays is a row (a logical drive or free
// space); a free row takes a new logical drive of a chosen number, level
// and size, any logical drive can be deleted. The rules are
// LogDrvConfRndLogic's (clients/san/engine/log_drv_rnd_rules.h); the row
// buttons are CLogDrvRowBtn.
#pragma once

#include <QLabel>
#include <array>
#include <memory>

#include "clients/san/engine/log_drv_rnd_rules.h"
#include "clients/san/wizard/drv_group.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace san {

class CLogDrvConfRnd;

// A row's button: the picture of a logical drive (257 selected, 229) or of
// free space (775 selected, 776), 31 x 16, centred at the top.
class CLogDrvRowBtn : public QLabel {
public:
  CLogDrvRowBtn(CLogDrvConfRnd &page, int row, QWidget *parent);
  bool in_use = false;
  bool selected = false;
  const int row;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  CLogDrvConfRnd &page_;
};

class CLogDrvConfRnd : public CWizardPage, public CLogicalDrivesPage {
public:
  explicit CLogDrvConfRnd(CRaidSheet &sheet);
  ~CLogDrvConfRnd() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  void ResetPlan() override {}
  void TakeBackLastDrive() override {}
  int PlannedCount() const override { return logic_->count; }
  LogDrvConfRndLogic &Logic() { return *logic_; }
  // A row button was clicked.
  void RowClicked(int row);
  void ShowAll();

  struct Row {
    QLabel *array = nullptr;
    QLabel *number = nullptr;
    CLogDrvRowBtn *button = nullptr;
    QLabel *is_new = nullptr;
    QLineEdit *logical = nullptr;
    QCheckBox *init = nullptr;
    QCheckBox *write_cache = nullptr;
    QLabel *stripe = nullptr;
    QLabel *cache_line = nullptr;
    QLabel *raid = nullptr;
    QLabel *utilisation = nullptr;
    QLineEdit *physical = nullptr;
  };
  std::array<Row, 8> rows;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ShowEditRow();
  void ClearEditRow();
  void OnAddDrive();
  CDrvGroup &ArraysPage() const;
  uint8_t BoxRaid() const;

  std::unique_ptr<LogDrvConfRndLogic> logic_;
  std::vector<uint16_t> stripe_table_;
  QComboBox *number_ = nullptr;
  QComboBox *raid_ = nullptr;
  QLineEdit *logical_ = nullptr;
  QLineEdit *physical_ = nullptr;
  QLabel *utilisation_ = nullptr;
  QCheckBox *write_cache_ = nullptr;
  QCheckBox *init_ = nullptr;
  QComboBox *stripe_ = nullptr;
  QComboBox *cache_line_ = nullptr;
  QPushButton *reset_ = nullptr;
  QPushButton *add_ = nullptr;
  QPushButton *delete_ = nullptr;
  QPushButton *clear_ = nullptr;
  QScrollBar *bar_ = nullptr;
};

} // namespace san
