// kiv2cl's alert settings: section "COMM_SECTION" of the client settings
// file, with the serial line of the pager modem, the modem, pager and fax
// texts, the severity masks of each alert kind, the fax and e-mail command
// templates and the four alert entry lists; and the registry lookups of the
// path console program.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "clients/common/events/alert_entries.h"
#include "clients/common/events/comm_line.h"
#include "clients/common/events/comm_section.h"
#include "clients/platform/profile.h"

namespace host {

using common::CEmailRecipient;
using common::CFaxRecipient;
using common::CLaunchAppEntry;
using common::CommLineSettings;
using common::CPagerRecipient;

// The values of "COMM_SECTION" the application holds: the shared ones
// (with their start values) and the e-mail command template that the
// launcher bridge runs.
struct AlertSettings : common::CommSectionValues {
  std::string email_user_script;
  bool operator==(const AlertSettings &) const = default;
};

// LoadAlertSettings: reads "COMM_SECTION" of file into settings and line;
// the lists are appended to. A COMM_SETTING other than "0" whose six
// values do not read sets only the baud rate, to 19200; values the line
// cannot take are kept (the channel refuses them when it opens).
// EMAILUSERSCRIPT is read only while the launcher bridge is active, which
// also gives FAXUSERSCRIPT its default. Does nothing when file is empty.
void LoadAlertSettings(const std::string &file, bool bridge_active, AlertSettings &settings,
                       CommLineSettings &line);

// StoreAlertSettings: writes every key (EMAILUSERSCRIPT only with the
// bridge), in one replacement of the file. Returns 0 (also for an empty
// path), or the errno of the write; a key that cannot be stored ends the
// writes there, later keys keep their old values.
int StoreAlertSettings(const std::string &file, bool bridge_active, const AlertSettings &settings,
                       const CommLineSettings &line);
// AppendAlertSettingsWrites: the writes StoreAlertSettings makes, in its order.
void AppendAlertSettingsWrites(bool bridge_active, const AlertSettings &settings, const CommLineSettings &line,
                               plat::ProfileWrites &writes);

// SaveSmartConfigSetting: writes SMARTCONFIGENABLED alone. 0 (also for an
// empty path) or the errno of the write.
int SaveSmartConfigSetting(const std::string &file, const AlertSettings &settings);

// The alert kinds of the Alarm Setup page's Test dialog.
enum AlertKind { kAlertPager = 0, kAlertFax = 1, kAlertEmail = 2, kAlertLaunch = 3 };
// AlarmTestTexts: the text the Test dialog of each kind starts with.
const std::array<std::string, 4> &AlarmTestTexts();

// ReadRegistryDefaultValue: the default value of the key under
// HKEY_LOCAL_MACHINE in the registry stand-in of data_folder (cut to 259
// characters); none when the key or its default value is missing.
std::optional<std::string> ReadRegistryDefaultValue(const std::string &data_folder, const std::string &key_path);

// FindPathConsole: the path console program: the default value of the
// application path key "Trelancon.Exe", else that of "YOURAPP.Exe" when its
// file name is "Trelancon" with the extension ".Exe"; none otherwise.
std::optional<std::string> FindPathConsole(const std::string &data_folder);

} // namespace host
