/*
 * Builds the tabbed settings dialog, steers its page changes and brings its values back to the
 * caller. The pages are created and filled first, then handed to a tab switch that calls the shown
 * page's leave and the new page's enter routine through Page. OK asks the shown page once more
 * before the dialog closes. Only after an accepted run does RunSettingsSheet collect the values
 * through Result and pass them to ApplySettingsSheet, so Cancel leaves nothing to undo.
 */
#include "clients/host/shell/settings_sheet.h"

#include "clients/host/shell/sheet_pages.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/common/events/comm_channel.h"
#include "clients/host/shell/alarm_setup_page.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/shell/event_page.h"
#include "clients/host/shell/line_settings_page.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/shell/user_pref_page.h"

namespace host {

CSettingsPage::CSettingsPage(CClientApp &app, const uint32_t *help_pairs) : app_(app) {
  InstallSettingsHelp(this, app, help_pairs);
}

CSettingsSheet::CSettingsSheet(CClientApp &app, QWidget *parent)
    : QDialog(parent), carried_(TakeCarriedAlertSettings(app)) {
  setObjectName("CSettingsSheet");
  setWindowTitle("Settings");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  preferences_ = new CUserPref(app);
  alarms_ = new CAlarmSetup(app);
  line_ = new Clineset(app);
  // The event page is given the preferences page by reference, so that page must be created first.
  events_ = new CEventPage(app, *preferences_);
  events_->LoadTable(EventDefinitionTableCopy());

  tabs_ = new QTabWidget;
  tabs_->addTab(preferences_, "Alert Preferences");
  tabs_->addTab(alarms_, "Alarm Setup");
  tabs_->addTab(line_, "Communication ");
  tabs_->addTab(events_, "Event Editor");
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsSheet::reject);
  // Created after the tabs are filled: the switch takes the current index as the shown page, and
  // with no tabs that would be -1, for which Page has no widget.
  pages_ = new SheetPageSwitch(
      tabs_, [this](int index) { return Page(index)->OnKillActive(); }, [this](int index) { Page(index)->OnSetActive(); });
  // The first tab was already current when the switch connected, so no change signal announces it
  // and its enter routine is called by hand.
  preferences_->OnSetActive();
}

CSettingsSheet::~CSettingsSheet() = default;

CSettingsPage *CSettingsSheet::Page(int index) const {
  // The cast is unchecked: a widget added as a tab must derive from CSettingsPage.
  return static_cast<CSettingsPage *>(tabs_->widget(index));
}

void CSettingsSheet::accept() {
  if (!pages_->LeaveShown()) return;
  QDialog::accept();
}

SettingsSheetResult CSettingsSheet::Result() const {
  SettingsSheetResult r;
  r.preferences = preferences_->Preferences();
  r.events = events_->Table();
  r.line_text = line_->Text();
  // When Shown() is false, entries keeps its default value.
  if (alarms_->Shown()) r.entries = alarms_->Entries();
  r.carried = carried_;
  return r;
}

int RunSettingsSheet(CClientApp &app, QWidget *parent) {
  CSettingsSheet sheet(app, parent);
  // Only this thread writes the line settings (under the serial lock, for
  // the pager dispatch that reads them): reading them needs no lock, and a
  // page in progress does not hold up the sheet.
  sheet.CommunicationPage()->SetText(FormatLineText(common::TheCommChannel().line));
  const int result = app.m_Interaction ? app.m_Interaction->RunDialog(sheet) : sheet.exec();
  if (result != QDialog::Accepted) return QDialog::Rejected;
  ApplySettingsSheet(app, sheet.Result());
  return QDialog::Accepted;
}

} // namespace host
