// The long-operation status dialogs of rukcl.
//
// CLongOpStatusDlg ("Long Op Status", modal, on the current connection):
// the logical drives with a running operation, eight to a page, refreshed
// every 5 seconds. COperationStatusDlg (modeless, one at a time, kept in
// the application's m_pLongOpStatusDlg): one rebuild, check or expansion
// followed every 2 seconds on its own copy of the connection.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

#include "clients/san/admin/operation_status_model.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace san {

class CLongOpStatusDlg : public QDialog {
public:
  explicit CLongOpStatusDlg(QWidget *parent = nullptr);
  // The timer's tick (also what tests call): a refresh, shown.
  void OnTimer();
  LongOpListModel &Model() { return *model_; }

private:
  void Show();
  // A refresh's result: its failure shown, or, when nothing runs any
  // more, the controller's activity entry told that it is free.
  void Refreshed(int result);

  std::unique_ptr<LongOpListModel> model_;
  int server_ = 0;
  uint8_t controller_ = 0;
  std::array<QLabel *, 8> action_{}, state_{}, percent_{};
  std::array<QProgressBar *, 8> bar_{};
  QPushButton *next_, *prev_, *cancel_long_, *cancel_bg_;
  QTimer timer_;
};

class COperationStatusDlg : public QDialog {
public:
  // Copies the current connection and opens as a child of the controller
  // window (parent); deletes itself when it goes.
  explicit COperationStatusDlg(QWidget *parent);
  ~COperationStatusDlg() override;
  // The poll (the 2-second timer's tick); a failed poll closes the dialog.
  void OnTimer();
  // Close: as the Close button.
  void Close();
  RebuildPollModel &Model() { return *model_; }

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void Show();
  // Goes without Close's activity change (poll failure, cancel).
  void Finish();

  std::unique_ptr<RebuildPollModel> model_;
  QLabel *drive_;
  QGroupBox *group_;
  QWidget *progress_;
  QPushButton *cancel_;
  QTimer timer_;
  bool finished_ = false;
};

// The openers' entries of both dialogs (modal one over parent).
QWidget *OpenOperationStatus(QWidget *parent);
void RunLongOpStatus(QWidget *parent);

} // namespace san
