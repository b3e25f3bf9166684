// The modal "Logical Drive Information" dialog (dialog 135) of rukcl over
// LogDrvInfoModel: the drive's sizes, level, cache and state, the capacity
// bar with its two legend boxes, and Force On Line, Consistency Check, the
// write-cache switch and Locate.
#pragma once

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "clients/san/admin/log_drv_info_model.h"

class QLabel;
class QPushButton;

namespace san {

// Static 1743: a grey field with one column per span of the drive; each
// column's used part hatched, its array's used and total megabytes above
// and below it.
class CCapacityBar : public QWidget {
public:
  CCapacityBar(QWidget *parent, std::function<std::vector<common::UsageCell>(int width)> cells);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::function<std::vector<common::UsageCell>(int)> cells_;
};

// Statics 1904 and 1905: a legend box, hatched ("Used Capacity") or white.
class CLegendBox : public QWidget {
public:
  CLegendBox(QWidget *parent, bool hatched);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool hatched_;
};

class CLogDrvInfoDlg : public QDialog {
public:
  explicit CLogDrvInfoDlg(QWidget *parent = nullptr);
  // The reads' outcome at opening: 0, or -1 when the dialog ends at once
  // (the server's connection error shown).
  int FillResult() const { return fill_result_; }
  LogDrvInfoModel &Model() { return *model_; }
  // The locate timer's tick: the locate repeated; a refusal stops it.
  void OnLocateTimer();
  bool Locating() const { return locate_timer_.isActive(); }

private:
  int Fill();
  void Show();
  void OnForceOnLine();
  void OnConsistencyCheck();
  void OnWriteCache();
  void OnLocate();

  std::unique_ptr<LogDrvInfoModel> model_;
  QLabel *physical_, *logical_, *raid_, *stripe_, *cache_line_, *write_cache_, *state_;
  QLabel *speed_, *capacity_, *fault_tolerant_;
  QPushButton *check_, *write_cache_button_, *locate_, *force_, *bad_blocks_;
  CCapacityBar *bar_;
  QTimer locate_timer_;
  int fill_result_ = 0;
};

// The controller window's opener: the number into the application's
// current-target field, then the dialog, modal.
void RunLogicalDriveInfo(int number);

} // namespace san
