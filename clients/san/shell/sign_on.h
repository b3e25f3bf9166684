// The Sign On dialog (resource 170): the server's name, the user name and
// password (each at most 47 characters; the server reads 31) and whether
// to remember the password for this run. The procedure around it
// (CClientApp::SignOn, EnsureSignedOn, the Sign On command) lives in
// sign_on.cpp with the application object.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;

namespace san {

inline constexpr int kSignOnFieldLength = 47;

// Sign-on texts.
inline constexpr const char *kInvalidSignOn = "Invalid user name or password, Try Again";

class CSignOnDlg : public QDialog {
public:
  // The user name starts as user_name, the password empty, the check box
  // from remember. server_name shows in the disabled edit 268.
  CSignOnDlg(uint32_t remember, const std::string &user_name, const std::string &server_name, QWidget *parent);
  ~CSignOnDlg() override; // overwrites the password it kept

  // The values of the last OK (the edits keep them for another showing).
  const std::string &UserName() const { return user_; }
  const std::string &Password() const { return password_; }
  uint32_t Remember() const { return remember_; }

  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QLineEdit *user_edit_;
  QLineEdit *password_edit_;
  QCheckBox *remember_box_;
  std::string password_;
  std::string user_;
  uint32_t remember_ = 0;
};

} // namespace san
