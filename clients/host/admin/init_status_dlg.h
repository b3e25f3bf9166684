// "Initialize Status" (dialog 577): the modeless window that follows the
// initialisation of the current controller's logical drives every five
// seconds on a private copy of the current connection, one coloured bar
// per drive, and in the foreground cancels the chosen drives'.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <memory>

#include "clients/host/admin/init_status.h"

class QLabel;
class QPushButton;

namespace host {

CClientApp &TheApp();

// The progress list (1658): per row the drive number, in the foreground a
// check box under the "Cancel" header, the bar between that header and
// "%Done" in the drive's colour, and the percentage. Item data (UserRole):
// the drive number; kPercentRole its percentage.
class InitStatusListBox : public QListWidget {
public:
  InitStatusListBox(int mode, QWidget *parent = nullptr);
  void SetHeaders(QLabel *cancel, QLabel *done);
  void Fill(const std::vector<InitStatusModel::Row> &rows);

  int CheckX() const;
  int BarLeft() const;
  int BarRight() const;
  int PercentX() const;
  int Mode() const { return mode_; }

  static constexpr int kPercentRole = Qt::UserRole + 1;

private:
  int Left(const QLabel *header) const;
  int mode_;
  QLabel *cancel_header_ = nullptr;
  QLabel *done_header_ = nullptr;
};

inline constexpr int kInitPollMs = 5000;

class CInitStatusDlg : public QDialog {
public:
  // Reads the drives that initialise; the window then polls, or closes
  // at once when there are none. The application's status field points
  // here until the window goes.
  CInitStatusDlg(QWidget *parent, int mode, CClientApp &app = TheApp());
  ~CInitStatusDlg() override;

  // One poll (timer 16); the window goes when no row is left.
  InitStatusModel::Poll Poll();
  // "Cancel ..." (1735).
  void OnCancelInit();
  // Close: the close button's, the controller view's and the end of work's
  // path: timer stopped, private connection dropped, deleted once.
  void Close();

  InitStatusModel &Model() { return *model_; }
  InitStatusListBox *List() const { return list_; }
  bool TimerRunning() const { return timer_.isActive(); }
  bool Closing() const { return finished_; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ShowRows();
  void UpdateStatusButtons();
  void TakeSelection();
  void SelectAll(bool selected);

  CClientApp &app_;
  std::unique_ptr<InitStatusModel> model_;
  QTimer timer_;
  bool finished_ = false;
  InitStatusListBox *list_ = nullptr;
  QPushButton *select_all_ = nullptr;
  QPushButton *clear_all_ = nullptr;
  QPushButton *cancel_ = nullptr;
};

// The window makers' opener (0x41F foreground, 0x423 background): a new
// dialog over parent, shown; none when it closed at once.
QWidget *OpenInitStatus(CClientApp &app, QWidget *parent, int mode);
// The closer: Close on the dialog.
void CloseInitStatus(QWidget *dialog);

} // namespace host
