// CInstallationAbortedDlg (dialog 742, "Installation Aborted"): a
// new-interface controller that found a configuration on its drives and
// suspended it lists the configuration's physical drives; Accept clears
// the suspension (the controller then installs the configuration), Cancel
// leaves it and the controller view closes.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QTreeWidget;

namespace host {

struct CClientApp;
class CServerConnection;

// One row of the dialog's list.
struct SuspendedDriveRow {
  int channel = 0;
  int target = 0;
  uint32_t size_mb = 0;
  int image = 0;              // 1: the drive went offline (state bit 2)
  std::string original_state; // the state's display-kind name
  std::string current_state;  // "Offline", or the same name
  bool operator==(const SuspendedDriveRow &) const = default;
};

// The physical-device records of the controller's first group_count
// configuration groups (indices 0-63; a group that cannot be read is
// skipped), newest first as the list shows them: each row goes on top.
// Only whole records inside the group's data are read.
std::vector<SuspendedDriveRow> CollectSuspendedDriveRows(CServerConnection &connection, int group_count);

class CInstallationAbortedDlg : public QDialog {
public:
  explicit CInstallationAbortedDlg(CClientApp &app, QWidget *parent = nullptr);
  // OnInitDialog: the rows of the current connection's groups.
  void OnInitDialog();
  // OnAccept: ClearConfSuspMode on a private copy of the connection
  // (whatever it answers), then the dialog ends with OK.
  void OnAccept();
  QTreeWidget *List() const { return list_; }

private:
  void AddDriveRow(const SuspendedDriveRow &row);
  CClientApp &app_;
  QTreeWidget *list_ = nullptr;
};

// RunInstallationAborted: dialog 742 run modally through the application's
// interaction; true when the user accepted.
bool RunInstallationAborted(CClientApp &app);

} // namespace host
