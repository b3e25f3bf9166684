// rukcl's alert settings: section "COMM_SECTION" of the client settings
// file, with the serial line of the pager modem, the modem, pager, fax and
// e-mail texts, the alert switches, four launch entries and four lists of
// recipient records stored as '^'-terminated fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/common/events/alert_entries.h"
#include "clients/common/events/comm_line.h"
#include "clients/common/events/comm_section.h"
#include "clients/platform/profile.h"

namespace san {

using common::CommLineSettings;

using common::CEmailRecipient;
using common::CFaxRecipient;
using common::CLaunchAppEntry;
using common::CPagerRecipient;
using common::EncodeEmails;
using common::EncodeFaxes;
using common::EncodeLaunchApps;
using common::EncodePagers;

// One of the four launch-application alerts of the Settings sheet.
struct LaunchAlert {
  int enabled = 0;
  int severity_mask = 0; // bit p: priority p
  std::string command_line;
  bool operator==(const LaunchAlert &) const = default;
};

// The values of "COMM_SECTION" the application holds: the shared ones and
// rukcl's four launch alerts and alert log name.
struct AlertSettings : common::CommSectionValues {
  std::string event_log_file_name;
  std::array<LaunchAlert, 4> launch;
  bool operator==(const AlertSettings &) const = default;
};

// LoadAlertSettings: reads "COMM_SECTION" of file into settings and line.
// Missing keys keep the values held; the lists are appended to. Does
// nothing when file is empty.
void LoadAlertSettings(const std::string &file, AlertSettings &settings, CommLineSettings &line);

// StoreAlertSettings: writes every key, in one replacement of the file.
// Returns 0 (also for an empty path), or the errno of the write; a key that
// cannot be stored ends the writes there (later keys keep their file
// values).
int StoreAlertSettings(const std::string &file, const AlertSettings &settings, const CommLineSettings &line);
// AppendAlertSettingsWrites: the writes StoreAlertSettings makes, in its order.
void AppendAlertSettingsWrites(const AlertSettings &settings, const CommLineSettings &line,
                               plat::ProfileWrites &writes);

// SaveSmartConfigSetting: writes "SMARTCONFIGENABLED" alone. 0 or errno.
int SaveSmartConfigSetting(const std::string &file, const AlertSettings &settings);

} // namespace san
