// The modal "Retrieve Debug Dump" dialog (resource 754): the destination
// file (edit 2567, Browse 2564), the retrieval's status lines (list 2569),
// Retrieve (2565) and Cancel. The retrieval itself is DumpRetrieval
// (clients/san/link/debug_dump.h) on the current connection.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace san {

class CDebugDumpDlg : public QDialog {
public:
  explicit CDebugDumpDlg(QWidget *parent = nullptr);
  // Browse: the save-file choice (".rdd" added to a name typed without
  // an extension); OK puts the path in the edit and enables Retrieve,
  // Cancel adds "File selection cancelled.".
  void OnBrowse();
  // Retrieve: the oldest unread dump into the edit's file; Retrieve stays
  // off until the next Browse, and so does a path typed into the edit.
  void OnRetrieve();
  // A status line, painted at once.
  void AddLine(const std::string &text);
  QListWidget *StatusList() const { return list_; }

private:
  QLineEdit *path_;
  QListWidget *list_;
  QPushButton *retrieve_;
};

} // namespace san
