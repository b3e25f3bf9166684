// CExpansionMethodDlg: "Online Expansion Method", which the manual Expand
// Array opens: Expand Logical Drive (a single logical drive on an array
// that is not spanned) or Add Logical Drive, each offered only as the
// controller's arrays allow (ExpansionMethodsFor).
#pragma once

#include <QDialog>

class QPushButton;

namespace san {

class CExpansionMethodDlg : public QDialog {
public:
  explicit CExpansionMethodDlg(QWidget *parent);
  // After OK: 1 add a logical drive, 2 expand one.
  int choice = 0;
  QPushButton *expand_button = nullptr; // 2298
  QPushButton *add_button = nullptr;    // 3
};

// RunExpansionMethodDialog: the dialog run modally; its choice, 0 after Cancel.
int RunExpansionMethodDialog(QWidget *parent);

} // namespace san
