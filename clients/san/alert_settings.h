// rukcl's alert settings: section "COMM_SECTION" of the client settings
// file, with the serial line of the pager modem, the modem, pager, fax and
// e-mail texts, the alert switches, four launch entries and four lists of
// recipient records stored as '^'-terminated fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/common/comm_line.h"

namespace san {

using common::CommLineSettings;

struct CPagerRecipient {
  std::string dial_prefix, number, dial_suffix, dial_delay, modem_setup, modem_hangup, message_prefix,
      message_suffix, message_delay;
  int pager_type = 0; // 0 numeric, 1 alphanumeric
  int enabled = 0;
  bool operator==(const CPagerRecipient &) const = default;
};

struct CFaxRecipient {
  std::string number, header;
  int enabled = 0;  // held before the software number; the file has software first
  int software = 0;
  bool operator==(const CFaxRecipient &) const = default;
};

struct CEmailRecipient {
  std::string recipient, subject;
  int enabled = 0;
  bool operator==(const CEmailRecipient &) const = default;
};

struct CLaunchAppEntry {
  std::string command_line;
  int launch_once = 0;
  int enabled = 0;
  bool operator==(const CLaunchAppEntry &) const = default;
};

// One of the four launch-application alerts of the Settings sheet.
struct LaunchAlert {
  int enabled = 0;
  int severity_mask = 0; // bit p: priority p
  std::string command_line;
  bool operator==(const LaunchAlert &) const = default;
};

// The values of "COMM_SECTION" the application holds, with their initial values.
struct AlertSettings {
  std::string modem_init, pager_init, fax_number, pager_text, dial_prefix, dial_suffix, dial_delay,
      email_recipient, fax_prefix, fax_directory, fax_user_script, fax_modem_init, event_log_file_name;
  std::array<LaunchAlert, 4> launch;
  int broadcast_time = 1;
  int sound_warning = 0;
  int text_pager = 0;
  int fax_on = 0;
  int email_on = 0;
  int pager_on = 0;
  int auto_config_on = 1;
  int launch_on = 0;
  int fax_software = 0;
  int page_limit = 1;
  std::vector<CPagerRecipient> pagers;
  std::vector<CFaxRecipient> faxes;
  std::vector<CEmailRecipient> emails;
  std::vector<CLaunchAppEntry> launch_apps;
  bool operator==(const AlertSettings &) const = default;
};

// LoadAlertSettings: reads "COMM_SECTION" of file into settings and line.
// Missing keys keep the values held; the lists are appended to. Does
// nothing when file is empty.
void LoadAlertSettings(const std::string &file, AlertSettings &settings, CommLineSettings &line);

// StoreAlertSettings: writes every key. Returns 0 (also for an empty
// path), or the errno of the first failed write (later keys keep their
// file values).
int StoreAlertSettings(const std::string &file, const AlertSettings &settings, const CommLineSettings &line);

// SaveSmartConfigSetting: writes "SMARTCONFIGENABLED" alone. 0 or errno.
int SaveSmartConfigSetting(const std::string &file, const AlertSettings &settings);

// The list values as stored ("%s^%s^...^%d^%d^" per record).
std::string EncodePagers(const std::vector<CPagerRecipient> &list);
std::string EncodeFaxes(const std::vector<CFaxRecipient> &list);
std::string EncodeEmails(const std::vector<CEmailRecipient> &list);
std::string EncodeLaunchApps(const std::vector<CLaunchAppEntry> &list);

} // namespace san
