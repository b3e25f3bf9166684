// The two selection dialogs: CSelectServerGroupDlg (638 "Select Current
// Server Group") and CSelectControllerDlg (639 "Select Current
// Controller"), each with list 1847, OK (1) and Cancel (2). Both keep the
// main frame's boxes in step with their choice; OK with nothing selected
// closes and changes nothing.
#pragma once

#include <QDialog>

namespace host {

struct CClientApp;
class CControllerComboBox;
}

class QComboBox;

namespace host {

class CSelectServerGroupDlg : public QDialog {
public:
  CSelectServerGroupDlg(CClientApp &app, QWidget *parent = nullptr);
  void accept() override;
  QComboBox *List() const { return list_; }

private:
  CClientApp &app_;
  QComboBox *list_;
};

class CSelectControllerDlg : public QDialog {
public:
  CSelectControllerDlg(CClientApp &app, QWidget *parent = nullptr);
  void accept() override;
  CControllerComboBox *List() const { return list_; }

private:
  CClientApp &app_;
  CControllerComboBox *list_;
};

} // namespace host
