// What the Settings sheet hands back after OK and how the application
// takes it: the alert preferences, the edited event table, the serial
// line's settings text, the alarm entry lists (only when the Alarm Setup
// page was shown) and the settings no page shows. Plain records and
// functions, so the apply sequence runs without widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/common/events/event_definition.h"
#include "clients/host/files/alert_settings.h"

namespace host {

struct CClientApp;

// Severity levels 0-4; a mask holds bit n for level n.
inline constexpr int kSeverityLevels = 5;
inline constexpr uint32_t kAllSeverities = 31;

// The Alert Preferences page's contract with the Event Editor and the apply.
struct AlertPreferences {
  int log_mode = 0;          // CLEARLOGFILE: 0 append, 1 replace
  uint32_t logging_mask = 0; // EVENTLOGENABLED: 0 off
  std::string log_file_name; // EVENTLOG_FILE_NAME
  uint32_t email_mask = 0, pager_mask = 0, fax_mask = 0, launch_mask = 0, sound_mask = 0;
  bool operator==(const AlertPreferences &) const = default;
};

// The application's current preferences.
AlertPreferences CurrentAlertPreferences(const CClientApp &app);

// The position of baud in the Communication page's Baud Rate list (the
// line settings' ten rates, common::BaudRateStrings); -1 when it is none
// of the ten.
int BaudRateIndex(uint32_t baud);

// The Communication page's settings text "%d,%d,%d,%d,%d": port, rate
// index, parity, data bits, stop bits. A rate of none of the ten is
// written as index -1 (the page then selects no rate).
std::string FormatLineText(const common::CommLineSettings &line);
// ParseLineText: the five numbers of text into line; a rate index outside
// the ten keeps line's baud rate. False, line unchanged, when the five do
// not all read.
bool ParseLineText(const std::string &text, common::CommLineSettings &line);

// The settings no page shows, taken when the sheet is built and written
// back by the apply.
struct CarriedAlertSettings {
  std::string modem_init, pager_init, fax_prefix, user_program, pager_text, dial_prefix, dial_suffix, dial_delay,
      fax_number, email_recipient;
  int text_pager = 0, page_limit = 1;
};
CarriedAlertSettings TakeCarriedAlertSettings(const CClientApp &app);

// The alarm entries as the Alarm Setup page holds them, in tree order.
struct AlarmEntryLists {
  std::vector<CEmailRecipient> emails;
  std::vector<CPagerRecipient> pagers;
  std::vector<CFaxRecipient> faxes;
  std::vector<CLaunchAppEntry> launch_apps;
  bool operator==(const AlarmEntryLists &) const = default;
};

// Everything the sheet hands back after OK.
struct SettingsSheetResult {
  AlertPreferences preferences;
  std::vector<common::CEventDefinition> events; // the editor's table, kEventTableSize entries
  std::string line_text;                        // the Communication page's settings text
  std::optional<AlarmEntryLists> entries;       // set when the Alarm Setup page was shown
  CarriedAlertSettings carried;
};

// ResolveAlarmFlags: for each entry from the first while its code is not
// -1, the effective bits of pager, fax, e-mail, launch and sound: the
// global mask's bit of its priority where the entry uses the global
// setting, its own bit otherwise. Bit 3 and the others stay. A priority
// above 4 has no level in any mask.
void ResolveAlarmFlags(std::vector<common::CEventDefinition> &table, const AlertPreferences &masks);

// ApplySettingsSheet: the sequence after OK, in order: preferences into
// the application (the log viewer switches its file when the name
// changed), alarm flags resolved, the table into the working table and
// saved, the line settings stored, the modem tested when a port is set
// (TestModem), the carried settings written back (an empty MODEM_INIT
// becomes "AT&F&C1&D2L1"), the entry lists replaced when the page was
// shown, and the path console's program looked up again. The alert
// settings reach the settings file only at the close.
void ApplySettingsSheet(CClientApp &app, const SettingsSheetResult &result);

// TestModem: under the serial line's lock, closes the channel's port when
// open, opens it, sends "AT", waits 1000 ms and reads up to 19 bytes;
// unless the answer starts with the echo ('A' or 'a', then 'T' or 't')
// or when the port does not open, shows "Unable to initialize port - "
// and the port's name ("COM%d", or "TELNET" from port 5). Closes the
// port. 1 when the modem answered, else 0.
int TestModem(CClientApp &app);

} // namespace host
