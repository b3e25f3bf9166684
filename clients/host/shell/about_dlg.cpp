#include "clients/host/shell/about_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/common/files/user_ini.h"
#include "clients/host/files/brand.h"

namespace host {
namespace {

QLabel *Label(int id, const QString &text) {
  auto *label = new QLabel(text);
  label->setObjectName(QString("idc%1").arg(id));
  return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget *parent, const std::string &user_file) : QDialog(parent) {
  setObjectName("CAboutDlg");
  const BrandValues &brand = GetBrandValues();
  setWindowTitle(QString("About %1").arg(QString::fromStdString(brand.product_title)));
  const QString text = QString("%1\nVersion %2\n\n%3")
                           .arg(QString::fromStdString(brand.product_title),
                                QString::fromStdString(GetProductVersionText()), QString::fromStdString(brand.notice));
  const common::UserIniLines user = common::ReadUserIni(user_file);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label(2517, text));
  layout->addWidget(Label(1533, QString::fromStdString(user.name)));
  layout->addWidget(Label(1655, QString::fromStdString(user.company)));
  layout->addWidget(buttons);
}

QString CAboutDlg::Text(int control) const {
  auto *label = findChild<QLabel *>(QString("idc%1").arg(control));
  return label ? label->text() : QString();
}

} // namespace host
