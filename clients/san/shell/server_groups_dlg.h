// Server groups: the table's operations (CopyServerGroups,
// FindCurrentGroupIndex), the editing of a working copy
// (ServerGroupsEditor, which the dialog binds its lists to), the Define
// Server Groups dialog (resource 304) and the Adding Item dialog (573).
//
// Names are compared exactly; a group name that differs from another only
// in case is refused with a box (the file's keys ignore case). A name
// that would break the settings file (empty once trimmed, or holding ';',
// '=', '[', ']' or a line break) is never taken: the Adding Item dialog's
// OK stays disabled for it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "clients/common/files/server_groups.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace san {

// CopyServerGroups: destination becomes a copy of source, in order.
void CopyServerGroups(const std::vector<common::ServerGroup> &source, std::vector<common::ServerGroup> &destination);
// FindCurrentGroupIndex: the group whose name is element 0 of current;
// -1 without groups, without a current group, or without such a group.
int FindCurrentGroupIndex(const common::ServerGroupTable &table);
// True for a group or host name the settings file can hold (trimmed).
bool IsServerGroupName(const std::string &text);
// Why text cannot be a group or host name, for the Adding Item dialog to
// show: empty when it can, or when it is merely empty.
std::string ServerNameRefusal(const std::string &text);
// text without blanks at either end.
std::string TrimmedName(const std::string &text);

// The dialog's working copy and its two lists' selections.
class ServerGroupsEditor {
public:
  // A copy of table's groups; the current group selected when it exists.
  explicit ServerGroupsEditor(const common::ServerGroupTable &table);

  const std::vector<common::ServerGroup> &Groups() const { return groups_; }
  int SelectedGroup() const { return group_; } // -1: none
  int SelectedHost() const { return host_; }   // -1: none
  // The hosts the host list shows: the selected group's.
  std::vector<std::string> Hosts() const;

  void SelectGroup(int index); // out of range: none
  void SelectHost(int index);
  // AddGroup: a new group of that name at the end unless one has it; that
  // group becomes selected. False for a name the file cannot hold or one
  // that differs from a group's name only in case (nothing changes).
  bool AddGroup(const std::string &name);
  void RemoveGroup();
  // AddHost: the host joins the selected group unless it lists it; it
  // becomes selected. False without a selected group or for a bad name.
  bool AddHost(const std::string &host);
  void RemoveHost();

private:
  std::vector<common::ServerGroup> groups_;
  int group_ = -1;
  int host_ = -1;
};

// CAddItemDlg: one name; OK only while the text is a name the file can
// hold, and a line below the edit says why when it holds a character the
// file reserves. The prompt replaces the resource's text.
class CAddItemDlg : public QDialog {
public:
  CAddItemDlg(const std::string &prompt, QWidget *parent);
  // The trimmed text of the last OK.
  const std::string &Text() const { return text_; }
  void accept() override;

private:
  QLineEdit *edit_;
  QLabel *refusal_;
  QPushButton *ok_;
  std::string text_;
};

// CServerGroupsDlg: the two lists over a ServerGroupsEditor. OK with no
// group refuses ("Server groups must be defined") and changes nothing;
// otherwise the table, the current group (the selected group, else "All
// Servers"), the frame's group combo and the settings file follow.
class CServerGroupsDlg : public QDialog {
public:
  explicit CServerGroupsDlg(QWidget *parent);
  ServerGroupsEditor &Editor() { return editor_; }
  void accept() override;

private:
  void ShowGroups();
  void ShowHosts();
  void OnAddGroup();
  void OnAddHost();

  ServerGroupsEditor editor_;
  QListWidget *groups_;
  QListWidget *hosts_;
  QPushButton *add_host_;
};

} // namespace san
