// CAboutDlg (dialog 100): the product title, version and rights line
// (2517), and the registered name (1533) and company (1655): the first two
// lines of "user.ini" in the working directory, empty without it.
#pragma once

#include <QDialog>
#include <string>

class QLabel;

namespace host {

class CAboutDlg : public QDialog {
public:
  // user_file: where "user.ini" is read ("user.ini" of the working
  // directory by default).
  explicit CAboutDlg(QWidget *parent = nullptr, const std::string &user_file = "user.ini");
  QString Text(int control) const;
};

} // namespace host
