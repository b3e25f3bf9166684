// CSignOnDlg (dialog 170 "Sign On"): the current server's name read-only
// (268), the user name (196) and the masked password (197), each at most 31
// bytes (what the sign-on request carries), and "Remember password for
// this session" (607). OK is "Sign-on"; the caller reads the fields after
// it. The dialog only collects; the application signs on.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;

namespace host {

// What a sign-on field holds.
inline constexpr int kSignOnFieldBytes = 31;

class CSignOnDlg : public QDialog {
public:
  CSignOnDlg(int remember, QWidget *parent);

  void SetServerName(const std::string &name);
  void SetUserName(const std::string &name);
  void SetPassword(const std::string &password);
  std::string UserName() const;
  std::string Password() const;
  int Remember() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QLineEdit *server_;
  QLineEdit *user_;
  QLineEdit *password_;
  QCheckBox *remember_;
};

// Cuts text to at most bytes bytes of UTF-8 without splitting a character.
QString CutToBytes(const QString &text, int bytes);

} // namespace host
