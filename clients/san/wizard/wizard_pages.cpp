/*
 * Turns a WizardPage kind into a new page object for the sheet. A maker installed through
 * SetMappingPageMaker gets the first say; when there is none, or it returns null, the switch picks
 * the built-in class. The two list-mapping kinds then get a page with just a title and a working
 * Apply, which takes the logical-drive count from a page before it and has the drive-group page
 * commit the arrays.
 */
#include "clients/san/wizard/wizard_pages.h"

#include <QBoxLayout>
#include <QPushButton>
#include <algorithm>

#include "clients/san/wizard/assisted_pages.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/finish_page.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/log_drv_conf_rnd.h"
#include "clients/san/wizard/lun_map_page.h"
#include "clients/san/wizard/online_expansion_pages.h"
#include "clients/san/wizard/zova_raid_page.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/welcome_page.h"
#include "clients/san/wizard/wizard_page.h"

namespace san {
namespace {

// A SAN mapping page still to come: its title, and the Apply that commits
// the plan of the manual pages before it with the logical-drive page's count.
class CPendingMappingPage : public CWizardPage {
public:
  CPendingMappingPage(CRaidSheet &sheet, const char *class_name, const QString &title)
      : CWizardPage(sheet, class_name, title) {
    QBoxLayout *area = LayOutWithPicture(0);
    area->addWidget(Label(title));
    area->addStretch();
    auto *apply = Named(new QPushButton("Apply", this), 1); // the mapping pages' own Apply
    apply->setAutoDefault(false);
    AddButtons(true, true, apply);
    connect(apply, &QPushButton::clicked, this, [this] {
      int count = 0;
      // Only a page listed in Shown() may supply the count, so one outside the sheet's present
      // list cannot affect the commit. If both kinds were listed the later one would win; with
      // neither, the count stays 0.
      for (WizardPage p : {WizardPage::kLogDrvConf, WizardPage::kLogDrvConfRnd}) {
        const auto &shown = Sheet().Shown();
        if (std::find(shown.begin(), shown.end(), p) == shown.end()) continue;
        if (auto *page = dynamic_cast<CLogicalDrivesPage *>(Sheet().Page(p))) count = page->PlannedCount();
      }
      // This cast is unchecked: whatever MakeWizardPage returns for kDrvGroup, an installed
      // maker's page included, has to be a CDrvGroup.
      static_cast<CDrvGroup *>(Sheet().Page(WizardPage::kDrvGroup))->CommitArrays(*this, count);
    });
  }
};

// Handing out a reference lets the setter write the same pointer MakeWizardPage reads; it is null
// until a maker is installed.
MappingPageMaker &TheMappingPageMaker() {
  static MappingPageMaker maker = nullptr;
  return maker;
}

} // namespace

// The pointer is read at each MakeWizardPage call, so a new maker affects only pages built
// afterwards, and nullptr brings back the built-in ones.
void SetMappingPageMaker(MappingPageMaker maker) { TheMappingPageMaker() = maker; }

CWizardPage *MakeWizardPage(CRaidSheet &sheet, WizardPage kind) {
  const char *name = WizardPageClass(kind);
  if (MappingPageMaker maker = TheMappingPageMaker())
    if (CWizardPage *page = maker(sheet, kind)) return page;
  switch (kind) {
  case WizardPage::kWelcome: return new CWelcomePage(sheet);
  case WizardPage::kFaultTol: return new CFaultTol(sheet);
  case WizardPage::kLogDrv: return new CLogDrvPage(sheet);
  case WizardPage::kOptimize: return new COptimizePage(sheet);
  case WizardPage::kOptimize1: return new COptimize1Page(sheet);
  case WizardPage::kFinish: return new CFinishPage(sheet);
  // The manual, SAN mapping and online-expansion pages: their titles until
  // they are built.
  case WizardPage::kDrvGroup: return new CDrvGroup(sheet);
  case WizardPage::kLogDrvConf: return new CLogDrvConf(sheet);
  case WizardPage::kLogDrvConfRnd: return new CLogDrvConfRnd(sheet);
  case WizardPage::kLunMap: return new CLunMapPage(sheet);
  case WizardPage::kListLunMapPage: return new CPendingMappingPage(sheet, name, "LUN Mapping");
  case WizardPage::kListLunMap: return new CPendingMappingPage(sheet, name, "SAN Mapping");
  case WizardPage::kZovaSelectPhys: return new CZOVA2SelectPhys(sheet);
  case WizardPage::kZovaSelectRaidAndSize: return new CZOVA2SelectRAIDAndSize(sheet);
  case WizardPage::kZovaSelectLd: return new CZOVA2SelectLD(sheet);
  }
  // Reached for a kind the switch does not name; the class name then serves as the title too.
  return new CPendingPage(sheet, name, name);
}

} // namespace san
