#include "clients/host/wizard/confyra_details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/host/engine/wizard_modes.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/wizard_page.h"

namespace host {

CConfyraDetails::CConfyraDetails(const std::string &caption, CRaidSheet &sheet) : QDialog(&sheet) {
  setObjectName("CConfyraDetails");
  setWindowTitle(QString::fromStdString(caption));
  // In expansion the Disk Arrays page shows the grown array.
  if (WizardRecord *wizard = sheet.Workspace().wizard) {
    if (wizard->mode == kWizardAssistedExpand || wizard->mode == kWizardAutomaticExpand) {
      wizard->page_entry_action = wizard->pending_change = 3;
      wizard->mode = kWizardDetailsExpansion;
    }
  }
  auto *layout = new QVBoxLayout(this);
  auto *tabs = new QTabWidget(this);
  page_ = sheet.MakeDetailsPage();
  page_->setParent(tabs);
  tabs->addTab(page_, "Details");
  layout->addWidget(tabs);
  // The sheet shows its one page at once: the page becomes active (an
  // expansion lays out the grown array and its planned logical drive).
  page_->OnSetActive();
  auto *row = new QHBoxLayout;
  row->addStretch();
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("idc1");
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("idc2");
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace host
