// The Settings sheet's "Alarm Setup" page (CAlarmSetup): the pager, fax,
// e-mail and launched-program entries as a tree with one root per kind,
// and a list of the chosen kind's entries. It works on copies taken when
// the page is first shown; the entries go back to the application, in
// tree order, only after the sheet's OK and only when the page was shown.
#pragma once

#include <QTreeWidget>
#include <array>
#include <map>

#include "clients/host/shell/settings_sheet.h"

class QPushButton;

namespace host {

class CAlarmSetup : public CSettingsPage {
public:
  // The kinds in their root order.
  enum Category { kPager = 0, kFax = 1, kEmail = 2, kLaunch = 3 };

  explicit CAlarmSetup(CClientApp &app);

  // The first activation copies the application's entries (OnInitDialog).
  void OnSetActive() override;
  bool Shown() const { return shown_; }
  // The page's entries in tree order.
  AlarmEntryLists Entries() const;

  QTreeWidget *Tree() const { return tree_; }
  QTreeWidget *List() const { return list_; }
  int ShownCategory() const { return category_; }

  // The buttons' actions: Add (a new entry of the shown kind), Properties
  // (the current entry), Remove (after the question).
  void EditEntry(bool add);
  void Remove();

private:
  void InitDialog();
  void TreeSelectionChanged();
  void ListSelectionChanged();
  void ShowCategory();
  // The list's columns of the kind: titles and widths.
  void SetColumns(int category);
  void FillList();
  QTreeWidgetItem *AddItem(Category category, const std::string &name, int icon);
  void FillRow(QTreeWidgetItem *row, QTreeWidgetItem *entry);
  int IconOf(QTreeWidgetItem *entry) const;
  std::string NameOf(QTreeWidgetItem *entry) const;

  bool shown_ = false;
  std::array<QTreeWidgetItem *, 4> roots_{};
  std::vector<QTreeWidgetItem *> shown_items_;
  int category_ = kPager;
  QTreeWidgetItem *current_ = nullptr;
  bool entry_selected_ = false;
  bool filling_ = false; // the list is rebuilt: its selection says nothing
  bool from_list_ = false; // the tree follows a row the list selected
  QTreeWidget *tree_, *list_;
  QPushButton *add_, *remove_, *properties_;
  // The page's copies, by their tree item.
  std::map<QTreeWidgetItem *, CPagerRecipient> pagers_;
  std::map<QTreeWidgetItem *, CFaxRecipient> faxes_;
  std::map<QTreeWidgetItem *, CEmailRecipient> emails_;
  std::map<QTreeWidgetItem *, CLaunchAppEntry> launch_apps_;
};

} // namespace host
