// CAddItemDlg (dialog 573 "Adding Item"): one line of text (1652, at most
// 254 characters) under the caller's prompt (1651). OK stays disabled
// until the text first changes (then stays enabled).
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace host {

class CAddItemDlg : public QDialog {
public:
  explicit CAddItemDlg(QWidget *parent = nullptr);
  void SetPrompt(const std::string &prompt);
  std::string ItemText() const;

private:
  QLabel *prompt_;
  QLineEdit *text_;
  QPushButton *ok_;
};

} // namespace host
