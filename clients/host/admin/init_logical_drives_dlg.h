// "Initialize Logical Drives" (dialog 303): the modal window over the
// controller view that lists the drives not yet initialised (49) and those
// that are (69), and starts the foreground initialisation of the chosen.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <array>
#include <memory>

#include "clients/host/admin/init_logical_drives.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace host {

CClientApp &TheApp();

// One list: a check box per row, the drive number ("* n" in blue for a
// drive the firmware initialises in the background) under the "Drive"
// header and its size under the "Size (MB)" header. Item data (UserRole):
// the drive's index in the editor.
class InitDriveListBox : public QListWidget {
public:
  InitDriveListBox(int id, QWidget *parent = nullptr);
  // The headers whose left edges place the two columns.
  void SetHeaders(QLabel *drive, QLabel *size);
  void Fill(const std::vector<InitDriveRow> &rows);
  // The rows' selection as the model holds it (no selection signal).
  void ShowSelection(const std::vector<InitDriveRow> &rows);
  // The columns' x in the list's viewport.
  int DriveX() const;
  int SizeX() const;

  static constexpr int kBackgroundRole = Qt::UserRole + 1;
  static constexpr int kNumberRole = Qt::UserRole + 2;
  static constexpr int kSizeRole = Qt::UserRole + 3;

private:
  int HeaderX(const QLabel *header) const;
  QLabel *drive_header_ = nullptr;
  QLabel *size_header_ = nullptr;
};

class CInitLogDrvDlg : public QDialog {
public:
  explicit CInitLogDrvDlg(QWidget *parent, CClientApp &app = TheApp());
  ~CInitLogDrvDlg() override;
  // Load (OnInitDialog): the model's, then the lists; -1 when the
  // configuration cannot be read (the window is then not run).
  int Load();
  // OK: the confirmations, then the dialog ends and the starts are sent.
  void OnOK();
  void UpdateSelectionSummary();

  InitLogDrvModel &Model() { return *model_; }
  InitDriveListBox *List(InitLogDrvModel::List list) const { return lists_[list]; }

private:
  void TakeSelection(InitLogDrvModel::List list);
  void SelectAll(InitLogDrvModel::List list, bool selected);

  std::unique_ptr<InitLogDrvModel> model_;
  std::array<InitDriveListBox *, 2> lists_{};
  std::array<QPushButton *, 2> select_all_{}, clear_all_{};
  QLineEdit *count_ = nullptr;
  QLineEdit *total_ = nullptr;
  QPushButton *ok_ = nullptr;
};

// The window makers' opener (32993 and the commit's): loads the dialog and
// runs it modally over parent; a configuration it cannot read reports the
// server's connection error instead.
void RunInitLogicalDrives(CClientApp &app, QWidget *parent);

} // namespace host
