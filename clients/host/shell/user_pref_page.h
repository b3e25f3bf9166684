// The Settings sheet's "Alert Preferences" page (CUserPref): the event log
// file of the Log Information Viewer and the five global alert masks (the
// severity levels for which events that follow the global setting raise
// e-mail, pager, fax, launched programs and the alarm sound).
#pragma once

#include <array>

#include "clients/host/shell/settings_sheet.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace host {

class CUserPref : public CSettingsPage {
public:
  explicit CUserPref(CClientApp &app);

  // The masks as the page holds them: rebuilt from the check boxes each
  // time the page is left. The Event Editor reads them while the sheet is open.
  const AlertPreferences &Preferences() const { return prefs_; }

  // Reads the controls; refuses (false) a log file name whose folder does
  // not exist while logging is on ("EventLogFile : %s\nPath does not
  // exist.\nPlease verify the correct path was given."); then rebuilds
  // the masks.
  bool OnKillActive() override;

private:
  // The level boxes of one alert kind and the mask they make.
  struct LevelRow {
    uint32_t AlertPreferences::*mask;
    std::array<QCheckBox *, kSeverityLevels> boxes;
  };
  void EnableLogControls(bool on);
  void LoggingClicked(bool on);
  void Browse();

  AlertPreferences prefs_;
  QCheckBox *logging_;
  QRadioButton *append_, *replace_;
  QLineEdit *file_name_;
  QPushButton *browse_;
  std::array<LevelRow, 5> rows_;
};

} // namespace host
