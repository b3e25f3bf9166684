// kiv2cl's modal "Settings" sheet: Alert Preferences, Alarm Setup,
// Communication and Event Editor, with OK and Cancel. The pages work on
// copies; the application changes only when RunSettingsSheet applies the
// sheet's result after OK (settings_apply.h).
//
// A page's leave routine runs when another tab is chosen (a refusal
// brings its tab back) and when OK is pressed while it is shown.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>

#include "clients/host/shell/settings_apply.h"

class QTabWidget;

namespace host {

struct CClientApp;
class SheetPageSwitch;
class CUserPref;
class CAlarmSetup;
class Clineset;
class CEventPage;

// RunSettingsSheet: the Settings command (32996). Builds the sheet over
// the application's settings and the serial line's, runs it through the
// application's interaction (its own loop without one) and, on OK, applies
// it. QDialog::Accepted or QDialog::Rejected.
int RunSettingsSheet(CClientApp &app, QWidget *parent);

// A page of the sheet: F1 and the context menu answer through the
// application's help routine with the page's (control, context) pairs.
class CSettingsPage : public QWidget {
public:
  CSettingsPage(CClientApp &app, const uint32_t *help_pairs);
  // Becoming the shown page.
  virtual void OnSetActive() {}
  // Leaving the page (another tab, or OK): false keeps it shown.
  virtual bool OnKillActive() { return true; }

protected:
  CClientApp &app_;
};

class CSettingsSheet : public QDialog {
public:
  CSettingsSheet(CClientApp &app, QWidget *parent = nullptr);
  ~CSettingsSheet() override;

  QTabWidget *Tabs() const { return tabs_; }
  CUserPref *PreferencesPage() const { return preferences_; }
  CAlarmSetup *AlarmPage() const { return alarms_; }
  Clineset *CommunicationPage() const { return line_; }
  CEventPage *EventPage() const { return events_; }

  // The pages' values, read after OK.
  SettingsSheetResult Result() const;

  // OK: the shown page's leave routine, then the sheet closes unless it refused.
  void accept() override;

private:
  CSettingsPage *Page(int index) const;

  QTabWidget *tabs_;
  CUserPref *preferences_;
  CAlarmSetup *alarms_;
  Clineset *line_;
  CEventPage *events_;
  CarriedAlertSettings carried_;
  SheetPageSwitch *pages_; // owned by tabs_
};

} // namespace host
