/*
 * Builds the About box and lets a caller read its labels back. Each label carries the object name
 * "idc" plus its control number, and Text() searches by that name, so a label made without it
 * could not be found.
 */
#include "clients/san/shell/about_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/common/files/user_ini.h"

namespace san {
namespace {

QLabel *Label(int id, const std::string &text) {
  auto *label = new QLabel(QString::fromStdString(text));
  label->setObjectName(QString("idc%1").arg(id));
  // Without this QLabel guesses the format, and a name from the user file that looks like markup
  // would be rendered instead of shown.
  label->setTextFormat(Qt::PlainText);
  return label;
}

} // namespace

std::string AboutText(const BrandValues &brand) {
  std::string text = brand.product_title + "\nVersion " + brand.product_version + "\n\n" + brand.notice_line;
  if (brand.edition != 0) text += "\n" + brand.base_notice_line;
  return text;
}

CAboutDlg::CAboutDlg(QWidget *parent, const BrandValues &brand, const std::string &user_file) : QDialog(parent) {
  setObjectName("CAboutDlg");
  setWindowTitle(QString("About %1").arg(QString::fromStdString(brand.product_title)));
  const common::UserIniLines user = common::ReadUserIni(user_file);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // The layout gives the parentless labels to the dialog, which then deletes them and can find
  // them as children.
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label(2517, AboutText(brand)));
  layout->addWidget(Label(1533, user.name));
  layout->addWidget(Label(1655, user.company));
  layout->addWidget(buttons);
}

QString CAboutDlg::Text(int control) const {
  auto *label = findChild<QLabel *>(QString("idc%1").arg(control));
  return label ? label->text() : QString();
}

} // namespace san
