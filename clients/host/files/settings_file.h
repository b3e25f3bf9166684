// kiv2cl's client settings file "kiv2cl.ini" in the install directory:
// section "APPLICATION", the server groups ("IPSERVER", "IPSERVERGROUP")
// and the install-directory lookup that every file name starts from. The
// alert settings in "COMM_SECTION" of the same file are alert_settings.h's.
//
// The reader fills a plain record that the application object holds, with
// the application's start values before the file is read; the writer
// stores it back through the forced profile write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "clients/common/files/server_groups.h"
#include "clients/common/files/window_record.h"

namespace host {

struct ProfileSettings {
  std::string host_manager = "NET_MANAGER"; // name of the "-h" group
  std::string user_name;
  int targets_per_column = 16;
  uint16_t data_port = 157;
  uint16_t event_port = 158;
  int mix_size_disk = 0;
  int scan_before_config = 0;
  int launch_one_instance = 1;
  int monitor_enabled = 1;
  int definitions_reminder = 1; // the notice before the event definitions are read
  int event_log_enabled = 1;
  std::string event_log_file_name;
  std::string user_program;
  int clear_log_file = 0; // 0 append, 1 replace
  int server_timeout = 600; // seconds, at least 65
  int log_view_size = 100;
  int system_drive_span = 0;
  common::WindowRecord main_window{"default_frame", 20, 20, 600, 420, 0};
  std::array<int, 7> wizard_preferences{1, 1, 1, 1, 5, 1, 100};
  int add_default_hot_spare = 0;
  int skip_old_events = 0;
  int smart_background_init = 0;
  common::ServerGroupTable servers;
  bool operator==(const ProfileSettings &) const = default;
};

// Where the settings live and what the run was started with.
struct SettingsContext {
  std::string path;             // the settings file; empty: nothing is read or written
  std::string default_log_file; // EVENTLOG_FILE_NAME when the key is missing
  std::string command_line;     // the program's arguments, blank-separated
};

// GetInstallDirectory: the install directory of the client whose data
// folder is data_folder (value "Path" of kiv2cl.exe's application path key
// in the registry stand-in, else the data folder); none without a data
// folder, which is the lookup's one failure.
std::optional<std::string> GetInstallDirectory(const std::string &data_folder);

// LoadProfileSettings: reads the file into settings. Missing keys and
// unreadable values follow the reading rules; a "-h" command line replaces
// the stored groups. Never writes; does nothing when the path is empty.
void LoadProfileSettings(const SettingsContext &context, ProfileSettings &settings);

// SaveProfileSettings: writes settings back, in one replacement of the
// file. Returns 0 (also when the path is empty), or the errno of the write;
// a key that cannot be stored ends the writes there, later keys keep their
// old values. DISABLE_MONITOR is written only as "1", and only while
// monitoring is off.
int SaveProfileSettings(const SettingsContext &context, const ProfileSettings &settings);
// AppendProfileSettingsWrites: the writes SaveProfileSettings makes, in
// its order, for a caller that stores more with them.
void AppendProfileSettingsWrites(const ProfileSettings &settings, plat::ProfileWrites &writes);

} // namespace host
