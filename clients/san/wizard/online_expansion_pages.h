// The online expansion's windows: COnlineExpansionDlg (the migration kind),
// the Select Logical Drive and Select Physical Drive pages with their
// CSelectListCtrl lists, and CMoveArrayDlg, which confirms a clone or a
// move before its request goes out. The lists' rules are
// clients/san/engine/zova_pages.h's.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include "clients/san/wizard/wizard_page.h"

class QLabel;
class QPushButton;

namespace san {

// A list whose left-button release selects and focuses the row under the
// pointer (hit test at x 2).
class CSelectListCtrl : public QTreeWidget {
public:
  CSelectListCtrl(QWidget *parent, int id, const std::vector<std::pair<QString, int>> &columns);

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
};

// "Online Raid Expansion": RAID Migration (mode 12), Clone Logical Drive
// (13), Move Array (14).
class COnlineExpansionDlg : public QDialog {
public:
  explicit COnlineExpansionDlg(QWidget *parent);
  int chosen_mode = 0;
};

class CZOVA2SelectLD : public CWizardPage {
public:
  explicit CZOVA2SelectLD(CRaidSheet &sheet);
  void OnSetActive() override;
  void Fill();
  CSelectListCtrl *upper = nullptr, *lower = nullptr;

private:
  void OnAdd();
  void OnRemove();
  QPushButton *add_ = nullptr, *remove_ = nullptr, *next_ = nullptr;
  QLabel *sums_[4] = {};
};

class CZOVA2SelectPhys : public CWizardPage {
public:
  explicit CZOVA2SelectPhys(CRaidSheet &sheet);
  void OnSetActive() override;
  void Fill();
  // Finish in modes 13 and 14: the Move Array confirmation, the drives
  // started, the request sent; an accepted request marks the controller
  // busy, opens the long-operation display and closes the sheet.
  void CloneOrMove();
  CSelectListCtrl *upper = nullptr, *lower = nullptr;
  QPushButton *finish = nullptr;

private:
  void Move(bool select);
  QPushButton *next_ = nullptr;
  QLabel *usable_ = nullptr, *selected_ = nullptr;
};

// "Move Array": the selected logical drives, the old drives (the first
// selected drive's members) and the new ones, with their totals.
class CMoveArrayDlg : public QDialog {
public:
  explicit CMoveArrayDlg(QWidget *parent);
  QLabel *logical_drives = nullptr; // 2185
  QLabel *old_total = nullptr, *new_total = nullptr;
};

} // namespace san
