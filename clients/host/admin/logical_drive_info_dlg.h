// "Logical Drive - n Information" (dialog 135) with its usage bar and
// legend boxes, and "Bad Data Blocks" (dialog 657): the modal windows the
// controller view opens on a double click on a logical-drive row.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "clients/host/admin/logical_drive_info.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace host {

CClientApp &TheApp();

// A legend box (1904, 1905): hatched like the used share, or plain white.
class LegendBox : public QWidget {
public:
  LegendBox(bool hatched, int id, QWidget *parent = nullptr);
  bool Hatched() const { return hatched_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool hatched_;
};

// The usage bar (1743): one cell per span of the drive, the share of the
// disk array the drive uses hatched, with "A<n> (Used: ...)" above and
// "Total: ..." below.
class UsageBar : public QWidget {
public:
  explicit UsageBar(const LogDrvInfoModel &model, QWidget *parent = nullptr);
  // The cells for the bar's present width.
  std::vector<UsageCell> Cells() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  const LogDrvInfoModel &model_;
};

class CLogDrvInfoDlg : public QDialog {
public:
  explicit CLogDrvInfoDlg(QWidget *parent, CClientApp &app = TheApp());
  // Load: the model's, then the controls; -1 when the drive cannot be read.
  int Load();

  void OnConsistencyCheck();
  void OnWriteCache();
  void OnShowBadDataBlocks();
  void OnLocate();
  // OnTimer (timer 13): the locate again; the first failure stops it.
  void OnTimer();
  void OnTransport();
  bool Locating() const { return locate_timer_.isActive(); }

  LogDrvInfoModel &Model() { return model_; }
  UsageBar *Bar() const { return bar_; }

private:
  QLabel *Value(int id);
  void Bind();

  CClientApp &app_;
  LogDrvInfoModel model_;
  QTimer locate_timer_;
  UsageBar *bar_ = nullptr;
  QPushButton *check_ = nullptr, *write_cache_ = nullptr, *locate_ = nullptr;
};

class CBadDataBlocksDlg : public QDialog {
public:
  // Reads the drive's bad data blocks on the application's current connection.
  CBadDataBlocksDlg(uint8_t controller, int drive, QWidget *parent, CClientApp &app = TheApp());
  QTreeWidget *List() const { return list_; }

private:
  QTreeWidget *list_ = nullptr;
};

// The rows of the list, as the list shows them (the last block first):
// "%u" of the running number and "%08x" of the block.
std::vector<std::pair<std::string, std::string>> BadDataBlockRows(const std::vector<uint32_t> &blocks);

// RunLogicalDriveInfo: the dialog for the application's current logical
// drive over parent, modal; when it cannot read the drive, the server's
// connection error instead.
void RunLogicalDriveInfo(CClientApp &app, QWidget *parent);

} // namespace host
