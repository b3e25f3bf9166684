/*
 * Runs the enclosure dialog: it reads the report, decides which pages the controller and edition
 * get, and repeats the locate request while the user looks for the enclosure. The sheet owns the
 * report and the product data table, and its pages reach them through it. Pages pass the selected
 * enclosure to SetLocateTarget; OnLocate then sends the first request and a timer sends the
 * following ones until the message box is closed. The install function ties the opening of the
 * sheet to a command and to the shared openers.
 */
#include "clients/san/admin/enclosure_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/shell/context_help.h"
#include "clients/san/admin/admin_openers.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/admin/enclosure_pages.h"
#include "clients/san/admin/options_controls.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// Below this firmware number the controller cannot locate an enclosure.
constexpr int kLocateFirmware = 1635;
// The pause between two locate requests.
constexpr int kLocateMs = 5000;
// LOCATEDEVICE's third address byte for an enclosure.
constexpr uint8_t kLocateEnclosure = 17;
// The sheet's help context (the help key on the sheet itself).
constexpr uint32_t kSheetHelp[] = {1, 0x20287, 2, 0x20287, 0, 0};

} // namespace

EnclosureSheet::EnclosureSheet(const std::string &caption, QWidget *parent, int first_page, CClientApp &app)
    : QDialog(parent), app_(app) {
  setObjectName("EnclosureSheet");
  setWindowTitle(QString::fromStdString(caption));
  CServerConnection &link = app.Connection();
  const bool fsi = link.m_NewInterface != 0;
  firmware_ = TheControllerDescription().FirmwareNumber;
  // Without a main frame the type is 0, so the product data page below is not offered.
  const int type = app.m_pFrame ? app.m_pFrame->GetCurrentControllerType() : 0;
  // Both must exist before the tabs are added, because the settings page reads the report in its
  // constructor.
  report_ = std::make_unique<EnclosureReport>(link);
  vpd_ = std::make_unique<EnclosureVpdTable>(link, app.Brand().edition, type, fsi);

  auto *layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  tabs_->addTab(new EnclosureInfoTab(*this), "Information");
  tabs_->addTab(new EnclosureDetailsTab(*this), "Details");
  if (app.Brand().edition == 2 && type == 'j' && fsi) tabs_->addTab(new EnclosureVpdInfoTab(*this), "Vital Product Data");
  const std::string vendor1 = report_->records[1].vendor.data();
  // The controller is asked for its dual status and mode just where a settings page is offered at
  // all; the answers then choose between the working page and the one with the notice.
  if (SettingsPageOffered(fsi, vendor1, firmware_, type)) {
    const uint8_t controller = app.m_nController;
    const int status = link.GetDualControllerStatus(controller);
    const uint32_t mode = link.GetDualControllerMode(controller);
    if (ChooseSettingsPage(fsi, vendor1, firmware_, type, status, mode) == SettingsPage::kSettings)
      tabs_->addTab(new EnclosureSettingsTab(*this), "Settings");
    else
      tabs_->addTab(new EnclosureSettingsNullTab(*this), "Settings");
  }

  // Close stands where Help would; Cancel becomes Locate.
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  locate_ = new QPushButton("Locate", this);
  locate_->setObjectName(IdcName(2));
  locate_->setAutoDefault(false);
  // Firmware 1634 hides the button, 1635 shows it.
  locate_->setVisible(firmware_ >= kLocateFirmware);
  locate_->setEnabled(false);
  auto *close = new QPushButton("Close", this);
  close->setObjectName(IdcName(1));
  close->setDefault(true);
  buttons->addWidget(locate_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(locate_, &QPushButton::clicked, this, [this] { OnLocate(); });
  timer_ = new QTimer(this);
  timer_->setObjectName("locateTimer");
  timer_->setInterval(kLocateMs);
  connect(timer_, &QTimer::timeout, this, [this] { OnLocateTick(); });
  // Connected after the tabs are added, since adding the first one already changes the current
  // page. By now locate_ exists, which the pages' activation may use.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) { Activate(page); });
  // Page 0 is current already; a number past the last tab is ignored and the sheet opens on page
  // 0.
  if (first_page > 0 && first_page < tabs_->count()) tabs_->setCurrentIndex(first_page);
  new common::ContextHelp(this, kSheetHelp, OptionsHelp());
  resize(720, 420);
}

EnclosureSheet::~EnclosureSheet() = default;

void EnclosureSheet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The starting page may have had no change signal, so it is activated here; the pages guard
  // their own filling against a second call.
  Activate(tabs_->currentIndex());
}

void EnclosureSheet::Activate(int page) {
  // With no such tab widget returns null, the cast gives null as well, and nothing happens.
  if (auto *p = dynamic_cast<EnclosurePage *>(tabs_->widget(page))) p->Activate();
}

bool EnclosureSheet::SesPresent() const { return app_.m_bEnclosureKind1 != 0; }

void EnclosureSheet::SetLocateTarget(bool enable, bool armed, size_t index) {
  // The button also needs SES, whatever the page asks for; the target is noted in either case.
  locate_->setEnabled(enable && SesPresent());
  armed_ = armed;
  armed_index_ = index;
}

int EnclosureSheet::SendLocate() {
  return app_.Connection().LocateDevice(app_.m_nController, uint8_t(armed_index_), 0, kLocateEnclosure);
}

void EnclosureSheet::OnLocate() {
  if (!armed_) return;
  // The first request goes out at once, and its failure ends the operation before the timer or the
  // box appears.
  if (SendLocate() != 0) {
    app_.ShowBox("Locate command failed. Cannot locate.", plat::BoxIcon::Error);
    return;
  }
  timer_->start();
  if (!timer_->isActive()) app_.ShowBox("Cannot start timer for this operation.", plat::BoxIcon::Error);
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s %d", "Locating Enclosure", int(armed_index_));
  // The timer runs while the box is open: closed after 12 s, it leaves requests at 0, 5 and 10 s.
  CaptionedBox(app_, "When finished, click 'OK'.", caption, plat::BoxIcon::Warning);
  timer_->stop();
}

void EnclosureSheet::OnLocateTick() {
  // A failed repeat ends the repeating without a message; the box stays until the user closes it.
  if (SendLocate() != 0) timer_->stop();
}

void OnEnclosureInformation(CClientApp &app) {
  // The sheet lives on the stack for one run, so each opening reads a new report.
  EnclosureSheet sheet("Enclosure Information", nullptr, 0, app);
  app.RunDialog(sheet);
}

void InstallEnclosureSheet(CClientApp &app) {
  // Both lambdas keep a reference to app, which must outlive the registrations.
  RegisterRuled(app, cmd::kEnclosureInformation, [&app] { OnEnclosureInformation(app); });
  InstallAdminOpeners().entries.enclosure_sheet = [&app] { OnEnclosureInformation(app); };
}

} // namespace san
