// CEditHostsDlg (dialog 764 "Edit Hosts"): drops hosts that are no longer
// connected and hands a stale host's LUN access to a newly connected one,
// on copies of the SAN mapping page's host rows and LUN map
// (EditHostsModel). The page takes the copies back only on OK.
#pragma once

#include <QDialog>

#include "clients/san/engine/edit_hosts.h"

class QPushButton;
class QTableWidget;

namespace san {

class CEditHostsDlg : public QDialog {
public:
  CEditHostsDlg(EditHostsModel model, QWidget *parent);
  EditHostsModel &Model() { return model_; }

  // The handlers, as the controls call them.
  void OnListClick();
  void OnChangeHostTag();
  void OnDelete();
  void OnReplace();

private:
  std::vector<int> SelectedRows() const;
  void FillRows();
  void FillCells();

  EditHostsModel model_;
  QTableWidget *list_ = nullptr;
  QPushButton *delete_ = nullptr, *replace_ = nullptr;
};

} // namespace san
