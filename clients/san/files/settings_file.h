// rukcl's client settings file: section "APPLICATION", the server list
// ("IPSERVER") and the server groups ("IPSERVERGROUP").
//
// The reader fills a plain record that the application object holds; the
// writer stores it back through the forced profile write.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "clients/common/files/server_groups.h"
#include "clients/common/files/window_record.h"
#include "clients/platform/profile.h"

namespace san {

// The executable base name of the standard edition. The edition's base
// name (brand.h) names the settings file ("rukcl.ini") and the default
// event log ("rukcl.log").
constexpr const char *kClientBaseName = "rukcl";

// The application settings of section "APPLICATION" and the server lists,
// with the values the application object holds before the file is read.
struct ClientSettings {
  std::string host_manager = "NET_MANAGER";
  std::string user_name;
  int targets_per_column = 16;
  uint16_t data_port = 157;
  uint16_t event_port = 159;
  int mix_size_disk = 0;
  int scan_before_config = 0;
  int launch_one_instance = 1;
  bool monitor_on = true;
  int event_log_enabled = 1;
  std::string event_log_file;
  std::string user_program;
  int clear_log_file = 0;
  int server_timeout = 600;
  int log_view_size = 100;
  int span_enabled = 0;
  common::WindowRecord main_window{"default_frame", 20, 20, 600, 420, 0};
  std::array<int, 7> config_preference{1, 1, 1, 1, 5, 0, 100};
  int add_default_hot_spare = 0;
  std::vector<std::string> perf_analysis_files;
  std::vector<std::string> statistics_files;
  int skip_old_event = 0;
  int search_all_groups = 0;
  // "IPSERVER" and "IPSERVERGROUP", or the "-h" command line's group.
  common::ServerGroupTable servers;
};

// Where the settings live and what the run was started with.
struct SettingsContext {
  std::string path;         // the settings file; empty: nothing is read or written
  std::string install_dir;  // for the default event log file
  std::string command_line; // the program's arguments, blank-separated
  std::string base_name = kClientBaseName; // the edition's, for the default event log
};

// "<install_dir>/<base_name>.ini", or empty when install_dir is.
std::string SettingsFilePath(const std::string &install_dir, const std::string &base_name = kClientBaseName);

// LoadProfileSettings: reads the file into settings (see the table of
// keys in settings_file.cpp). A missing file or key keeps the defaults;
// nothing is written. Does nothing when the path is empty.
void LoadProfileSettings(const SettingsContext &context, ClientSettings &settings);

// SaveProfileSettings: writes settings back, in one replacement of the
// file. Returns 0 (also when the path is empty), or the errno of the write;
// a key that cannot be stored ends the writes there, later keys are not
// written.
int SaveProfileSettings(const SettingsContext &context, const ClientSettings &settings);
// AppendProfileSettingsWrites: the writes SaveProfileSettings makes, in
// its order, for a caller that stores more with them.
void AppendProfileSettingsWrites(const ClientSettings &settings, plat::ProfileWrites &writes);

} // namespace san
