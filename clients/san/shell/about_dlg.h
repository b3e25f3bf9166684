// rukcl's About box (CAboutDlg, dialog 100, command 57664): the product
// title, its version and the edition's notice line (2517), and the
// registered name (1533) and company (1655) from "user.ini".
#pragma once

#include <QDialog>
#include <string>

#include "clients/san/shell/brand.h"

namespace san {

// Control 2517's text: the title, "Version" and the version, a blank line
// and the edition's notice line; an edition other than 0 adds the base
// edition's notice line below it.
std::string AboutText(const BrandValues &brand);

class CAboutDlg : public QDialog {
public:
  // user_file: "user.ini" of the working directory unless a caller names
  // another.
  CAboutDlg(QWidget *parent, const BrandValues &brand, const std::string &user_file = "user.ini");
  QString Text(int control) const;
};

} // namespace san
