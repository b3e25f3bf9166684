// rukcl's initialisation dialogs over init_drives_model.h: the modal
// "Initialize Logical Drives" (dialog 303) with its two lists, and the
// modeless "Initialize Status" (dialog 577) that follows the running
// initialisations every 5 seconds and can cancel them all.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <memory>

#include "clients/san/admin/init_drives_model.h"

class QLineEdit;
class QPushButton;

namespace san {

// A list of drives (49 uninitialised, 69 initialised): each row a check
// box, crossed while selected, the drive number and its size in MB.
class CInitDriveList : public QListWidget {
public:
  CInitDriveList(QWidget *parent, int id);
};

class CInitLogDrvDlg : public QDialog {
public:
  explicit CInitLogDrvDlg(QWidget *parent = nullptr);
  ~CInitLogDrvDlg() override;
  // Load's result (0: the lists are filled; otherwise the dialog ends).
  int LoadResult() const { return load_result_; }
  InitLogDrvModel &Model() { return *model_; }
  void accept() override;

private:
  void Fill();
  void TakeSelection();
  void Update();

  std::unique_ptr<InitLogDrvModel> model_;
  std::array<CInitDriveList *, 2> lists_{};
  std::array<QPushButton *, 2> select_all_{}, clear_all_{};
  QLineEdit *count_, *size_;
  QPushButton *ok_;
  int load_result_ = 0;
};

// The progress list (1658): per row the cancel box, the drive number, a
// bar in the drive's colour and the percentage.
class CInitProgressList : public QListWidget {
public:
  CInitProgressList(QWidget *parent, const InitStatusModel &model);
};

class CInitStatusDlg : public QDialog {
public:
  // Creates the modeless dialog at once and opens it (mode 0: logical
  // drives; 1: the controller window's device formats). It deletes itself
  // when it goes; the creator's QPointer slot is then cleared.
  CInitStatusDlg(QWidget *parent, int mode);
  ~CInitStatusDlg() override;
  // The 5-second poll (what the timer runs; tests call it).
  void OnTimer();
  // The cancel path of the Close button.
  void Close();
  InitStatusModel &Model() { return *model_; }

protected:
  void reject() override { Close(); }
  void closeEvent(QCloseEvent *event) override;

private:
  void Show();
  void AskCancel();

  std::unique_ptr<InitStatusModel> model_;
  CInitProgressList *list_;
  QPushButton *cancel_all_;
  QTimer timer_;
  bool closed_ = false, asking_ = false;
};

// The openers: the modal dialog (the 32993 command) and the status dialog.
void RunInitializeLogicalDrives();
QWidget *OpenInitStatus(QWidget *parent, int mode);

} // namespace san
