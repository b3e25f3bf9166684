// kiv2cl-files <write|read>: kiv2cl's files in its data folder
// ($KIV_CLIENT_HOME). "write" stores a few settings, a server group, alert
// settings and edited event definitions the way the client does; "read"
// loads them as the next start does and prints them.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "clients/host/files/alert_settings.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/files/settings_file.h"
#include "clients/host/files/brand.h"
#include "clients/platform/data_folder.h"
#include "demo/printed_boxes.h"
#include "clients/platform/system_error.h"

namespace {

void Print(const host::ProfileSettings &s) {
  std::printf("  data port %u, event port %u, server time-out %d s, log rows %d\n", s.data_port, s.event_port,
              s.server_timeout, s.log_view_size);
  std::printf("  main window %d;%d %dx%d, definitions notice %s\n", s.main_window.left, s.main_window.top,
              s.main_window.width, s.main_window.height, s.definitions_reminder ? "on" : "off");
  // A settings file may name no current group, or a group with no name.
  const std::string current = s.servers.current_group.empty() ? std::string() : s.servers.current_group[0];
  // Each row holds the group's name first and its hosts after it. A row with no elements has no
  // name to read, so it is skipped before group[0] is touched.
  for (const auto &group : s.servers.groups) {
    if (group.empty()) continue;
    std::printf("  group \"%s\":", group[0].c_str());
    for (size_t i = 1; i < group.size(); ++i) std::printf(" %s", group[i].c_str());
    // The current group is found by comparing names. With an empty current name no row is marked,
    // and rows sharing the current name are all marked.
    std::printf("%s\n", !current.empty() && group[0] == current ? " (current)" : "");
  }
}

void PrintAlerts(const host::AlertSettings &a, const host::CommLineSettings &line) {
  std::printf("  pager line COM%u at %u baud, e-mail to", line.port, line.baud);
  for (const auto &e : a.emails) std::printf(" %s (\"%s\")", e.recipient.c_str(), e.subject.c_str());
  std::printf(", e-mail mask 0x%x\n", unsigned(a.email_on));
}

void PrintEvent(int32_t code) {
  common::CEventDefinition d = host::FindEventDefinition(code);
  std::printf("  event %d: user id %u, %s, \"%s\"\n", code, d.userEventId, d.severityName.c_str(),
              d.description.c_str());
}

} // namespace

int main(int argc, char **argv) {
  // strcmp gives 0 on a match, so two nonzero results mean the word is neither "write" nor "read".
  // The argc test comes first, so argv[1] exists when it is compared.
  if (argc != 2 || (std::strcmp(argv[1], "write") && std::strcmp(argv[1], "read"))) {
    std::fprintf(stderr, "usage: kiv2cl-files write|read\n");
    return 2;
  }
  const bool write = std::strcmp(argv[1], "write") == 0;
  demo::PrintedBoxes ui;
  const std::optional<std::string> install = host::GetInstallDirectory(plat::ClientDataFolder(host::kClientBaseName));
  host::SelectBrand(host::ExecutablePath(), install, ui);
  const host::ClientFileNames &files = host::GetClientFileNames();
  // An empty settings name ends the run before any load or save. The title line below dereferences
  // install with no test of its own and relies on this return.
  if (files.settings.empty()) {
    std::printf("no data folder: nothing is read or written\n");
    return 1;
  }
  std::printf("%s %s, files in %s\n", host::GetBrandValues().product_title.c_str(),
              host::GetProductVersionText().c_str(), install->c_str());

  const host::SettingsContext context{files.settings, files.event_log, ""};
  host::ProfileSettings settings;
  // Both modes load first, so "write" starts from the loaded values. This load also has to precede
  // LoadEventDefinitions, which is handed settings.definitions_reminder.
  host::LoadProfileSettings(context, settings);
  host::AlertSettings alerts;
  host::CommLineSettings line;
  host::LoadAlertSettings(files.settings, false, alerts, line);
  host::LoadEventDefinitions(files.event_definitions, settings.definitions_reminder, [](const std::string &path) {
    std::printf("  [notice] Reading event definitions from event file <%s>.\n", path.c_str());
  });
  if (write) {
    // Only the fields assigned here change; others, such as event_port and log_view_size, are
    // saved with the values they had after loading.
    settings.data_port = 2157;
    settings.server_timeout = 900;
    settings.definitions_reminder = 0;
    settings.main_window = {"default_frame", 40, 30, 800, 600, 0};
    settings.servers.current_group = {"Lab"};
    // "Lab" gets two hosts and matches current_group, so Print lists both and adds "(current)";
    // "Spare" has a name only and prints with no hosts.
    settings.servers.groups = {{"Lab", "127.0.0.1", "array-host.example"}, {"Spare"}};
    line = {1, 9600, 0, 8, 0, 2};
    alerts.email_on = 0x3; // Critical and Serious
    alerts.emails = {{"ops@example.com", "Kiv Alert! array", 1}};
    // The Settings command puts an edited table back and saves it.
    std::vector<common::CEventDefinition> edited = host::EventDefinitionTableCopy();
    // Indexes count from 0, so this is the twelfth row; the table must have at least 12 rows, as
    // operator[] does not check.
    edited[11].userEventId = 9012;
    edited[11].priority = 0;
    edited[11].severityName = "Critical";
    // The edits so far are in a local copy. SaveEventDefinitions is given only paths, so the copy
    // has to go back into the table before it runs.
    host::CopyIntoEventDefinitionTable(edited, 11);
    // Each later save runs only while rc is 0, so rc keeps the first failure. If
    // StoreAlertSettings fails, the profile settings are not saved, but the event definitions
    // saved before it are not rolled back.
    int rc = host::SaveEventDefinitions(files.event_definitions, install);
    if (!rc) rc = host::StoreAlertSettings(files.settings, false, alerts, line);
    if (!rc) rc = host::SaveProfileSettings(context, settings);
    if (rc) {
      std::printf("saving failed: %s\n", plat::FormatSystemError(rc).c_str());
      return 1;
    }
    std::printf("wrote %s, %s and EVENTDEF.TXT\n", files.settings.c_str(), files.event_definitions.c_str());
  } else {
    std::printf("read %s\n", files.settings.c_str());
  }
  // After "write" these lines show the values in memory, not a fresh read of the files; a separate
  // "read" run shows what was stored.
  Print(settings);
  PrintAlerts(alerts, line);
  PrintEvent(12);
  PrintEvent(99999);
  return 0;
}
