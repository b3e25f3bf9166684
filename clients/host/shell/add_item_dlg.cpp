#include "clients/host/shell/add_item_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {
constexpr int kItemLimit = 254;
constexpr uint32_t kHelpPairs[] = {1651, kHelpAddItem, 1652, kHelpAddItem, 0, 0};
} // namespace

CAddItemDlg::CAddItemDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CAddItemDlg");
  setWindowTitle("Adding Item");
  prompt_ = new QLabel;
  prompt_->setObjectName("idc1651");
  text_ = new QLineEdit;
  text_->setObjectName("idc1652");
  text_->setMaxLength(kItemLimit);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName("idc1");
  ok_->setEnabled(false);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  connect(text_, &QLineEdit::textChanged, ok_, [this] { ok_->setEnabled(true); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  InstallDialogHelp(this, kHelpPairs);
}

void CAddItemDlg::SetPrompt(const std::string &prompt) { prompt_->setText(QString::fromStdString(prompt)); }
std::string CAddItemDlg::ItemText() const { return text_->text().toStdString(); }

} // namespace host
