// "Rebuild Status", "Consistency Check Status" or "Expand Capacity/Online
// RAID Expansion Status" (dialog 142): the modeless window that follows a
// long operation of the current controller every two seconds on a private
// copy of the current connection, and cancels a rebuild or a check.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "clients/host/admin/operation_status.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace host {

CClientApp &TheApp();

// The progress control (1543): light grey, and a blue bar of the share done.
class OperationProgressBar : public QWidget {
public:
  explicit OperationProgressBar(QWidget *parent = nullptr);
  void SetPercent(int percent);
  int Percent() const { return percent_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int percent_ = 0;
};

inline constexpr int kOperationPollMs = 2000;

class COperationStatusDlg : public QDialog {
public:
  // Takes the activity entry (its title, the entry moved to "dialog open")
  // and starts the poll timer. The application's status field points here
  // until the window goes.
  explicit COperationStatusDlg(QWidget *parent, CClientApp &app = TheApp());
  ~COperationStatusDlg() override;

  // One poll (the timer's tick); the window goes when the operation ended
  // or the poll failed. The model's answer.
  OperationStatusModel::Poll Poll();
  // "Cancel ..." (64).
  void OnCancelOperation();
  // Close: the close button's and the application's path; the operation
  // runs on without its dialog.
  void Close();

  OperationStatusModel &Model() { return *model_; }
  bool TimerRunning() const { return timer_.isActive(); }
  bool Closing() const { return finished_; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Show();
  // The one way out: timer stopped, private connection dropped, the
  // window deleted once.
  void Finish(bool run_on);

  CClientApp &app_;
  std::unique_ptr<OperationStatusModel> model_;
  QTimer timer_;
  bool finished_ = false;
  QLabel *drive_ = nullptr;
  QGroupBox *group_ = nullptr;
  OperationProgressBar *bar_ = nullptr;
  QPushButton *cancel_ = nullptr;
};

// The window makers' opener (0x41E): a new dialog over parent, shown.
QWidget *OpenOperationStatus(CClientApp &app, QWidget *parent);
// The closer: Close on the dialog.
void CloseOperationStatus(QWidget *dialog);

} // namespace host
