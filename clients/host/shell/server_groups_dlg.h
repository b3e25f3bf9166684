// CServerGroupsDlg (dialog 304 "Define Server Groups"): the groups (list
// 223, Add 20, Remove 21) and the selected group's servers (list 1653, Add
// 23, Remove 25) over a working copy of the application's groups. OK
// checks first: with no group it says so and changes nothing; otherwise
// the groups, the frame's group box and the current group take the copy
// and the settings are saved.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "clients/host/shell/server_groups_editor.h"

class QComboBox;
class QListWidget;

namespace host {

struct CClientApp;

class CServerGroupsDlg : public QDialog {
public:
  // group_box: the main frame's group box (none: not kept in step).
  CServerGroupsDlg(CClientApp &app, QComboBox *group_box, QWidget *parent = nullptr);


  void OnAddGroup();
  void OnRemoveGroup();
  void OnAddServer();
  void OnRemoveServer();
  void ShowGroupServers();
  void accept() override;

  const ServerGroupsEditor &Editor() const { return editor_; }

private:
  std::optional<std::string> Ask(const std::string &prompt);
  int SelectedGroup() const;
  CClientApp &app_;
  QComboBox *group_box_;
  ServerGroupsEditor editor_;
  QListWidget *groups_;
  QListWidget *servers_;
};

} // namespace host
