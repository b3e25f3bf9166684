// The Settings sheet's apply sequence and the modem test.
#include "clients/host/shell/settings_apply.h"

#include <cstdio>
#include <mutex>

#include "clients/common/events/comm_channel.h"
#include "clients/common/shell/comm_settings_dialog.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/files/alert_settings.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/files/brand.h"

namespace host {
namespace {

// Moves settings between the application object and the plain records and text a settings sheet
// edits, then puts an accepted result into effect. CurrentAlertPreferences,
// TakeCarriedAlertSettings and FormatLineText produce the outgoing side; ApplySettingsSheet
// consumes the incoming one. The three Apply helpers each fetch the alert settings, change their
// own fields and set the whole back, so their calls add up instead of overwriting each other. The
// serial line is shared state, touched by the apply and by TestModem only under SerialLock, which
// each takes for itself.
constexpr const char *kDefaultModemInit = "AT&F&C1&D2L1";

// The kinds ResolveAlarmFlags computes: own bit k, use-global bit 16 + k.
struct AlarmKind {
  int bit;
  uint32_t AlertPreferences::*mask;
};
// Bit 3 has no row, so resolving leaves it as it was. The row order has no effect, as each row
// changes only its own bit.
constexpr AlarmKind kResolvedKinds[] = {
    {0, &AlertPreferences::pager_mask},  {1, &AlertPreferences::fax_mask},   {4, &AlertPreferences::launch_mask},
    {5, &AlertPreferences::sound_mask},  {2, &AlertPreferences::email_mask},
};

// The name comparison must come first, because m_LogSettings is overwritten below and would then
// always match. The viewer is reopened last so that it gets the new settings.
void ApplyPreferences(CClientApp &app, const AlertPreferences &p) {
  const bool renamed = p.log_file_name != app.m_LogSettings.file_name;
  app.m_Settings.event_log_enabled = int(p.logging_mask);
  app.m_Settings.clear_log_file = p.log_mode;
  app.m_Settings.event_log_file_name = p.log_file_name;
  app.m_LogSettings = {p.logging_mask != 0, p.log_mode != 0, p.log_file_name};
  AlertSettings alerts = app.Alerts();
  alerts.email_on = int(p.email_mask);
  alerts.fax_on = int(p.fax_mask);
  alerts.launch_on = int(p.launch_mask);
  alerts.pager_on = int(p.pager_mask);
  alerts.sound_warning = int(p.sound_mask);
  app.SetAlerts(alerts);
  if (!renamed) return;
  if (CListOutputFrame *viewer = app.LogViewer()) viewer->ReopenLogFile(app.m_LogSettings);
}

void ApplyCarried(CClientApp &app, const CarriedAlertSettings &c) {
  AlertSettings alerts = app.Alerts();
  // Only an empty modem string is replaced; the other carried strings may be stored empty.
  alerts.modem_init = c.modem_init.empty() ? kDefaultModemInit : c.modem_init;
  alerts.pager_init = c.pager_init;
  alerts.fax_prefix = c.fax_prefix;
  alerts.text_pager = c.text_pager;
  alerts.page_limit = c.page_limit;
  alerts.pager_text = c.pager_text;
  alerts.dial_prefix = c.dial_prefix;
  alerts.dial_suffix = c.dial_suffix;
  alerts.dial_delay = c.dial_delay;
  alerts.fax_number = c.fax_number;
  alerts.email_recipient = c.email_recipient;
  app.SetAlerts(alerts);
  app.m_Settings.user_program = c.user_program;
}

// Each list is replaced whole, so an empty one removes the stored entries of that kind.
void ApplyEntryLists(CClientApp &app, const AlarmEntryLists &lists) {
  AlertSettings alerts = app.Alerts();
  alerts.emails = lists.emails;
  alerts.pagers = lists.pagers;
  alerts.faxes = lists.faxes;
  alerts.launch_apps = lists.launch_apps;
  app.SetAlerts(alerts);
}

} // namespace

AlertPreferences CurrentAlertPreferences(const CClientApp &app) {
  const AlertSettings alerts = app.Alerts();
  AlertPreferences p;
  p.log_mode = app.m_Settings.clear_log_file ? 1 : 0;
  p.logging_mask = uint32_t(app.m_Settings.event_log_enabled);
  p.log_file_name = app.m_Settings.event_log_file_name;
  p.email_mask = uint32_t(alerts.email_on);
  p.pager_mask = uint32_t(alerts.pager_on);
  p.fax_mask = uint32_t(alerts.fax_on);
  p.launch_mask = uint32_t(alerts.launch_on);
  p.sound_mask = uint32_t(alerts.sound_warning);
  return p;
}

int BaudRateIndex(uint32_t baud) {
  const std::span<const common::ComboString> rates = common::BaudRateStrings();
  for (size_t i = 0; i < rates.size(); ++i)
    if (rates[i].value == baud) return int(i);
  return -1;
}

std::string FormatLineText(const common::CommLineSettings &line) {
  char text[128];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", int(line.port), BaudRateIndex(line.baud), int(line.parity),
                int(line.data_bits), int(line.stop_bits));
  return text;
}

bool ParseLineText(const std::string &text, common::CommLineSettings &line) {
  // Reading into locals first is what leaves line untouched when fewer than five numbers are
  // found.
  int port, rate, parity, data_bits, stop_bits;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &port, &rate, &parity, &data_bits, &stop_bits) != 5) return false;
  line.port = uint8_t(port);
  // A rate left unchosen keeps the stored one.
  const std::span<const common::ComboString> rates = common::BaudRateStrings();
  // Index -1, which FormatLineText writes for an unlisted rate, ends here: "2,-1,0,8,1" sets port
  // 2 and 8 data bits but keeps the baud rate.
  if (rate >= 0 && size_t(rate) < rates.size()) line.baud = rates[size_t(rate)].value;
  line.parity = uint8_t(parity);
  line.data_bits = uint8_t(data_bits);
  line.stop_bits = uint8_t(stop_bits);
  return true;
}

CarriedAlertSettings TakeCarriedAlertSettings(const CClientApp &app) {
  const AlertSettings a = app.Alerts();
  // The values are matched by position, so they must follow the member order of
  // CarriedAlertSettings; two swapped strings would still compile.
  return {a.modem_init,  a.pager_init,  a.fax_prefix, app.m_Settings.user_program,
          a.pager_text,  a.dial_prefix, a.dial_suffix, a.dial_delay,
          a.fax_number,  a.email_recipient, a.text_pager, a.page_limit};
}

void ResolveAlarmFlags(std::vector<common::CEventDefinition> &table, const AlertPreferences &masks) {
  for (common::CEventDefinition &d : table) {
    if (d.code == -1) break;
    // Level 0 matches no mask, so a priority of 5 or more turns off the kinds that use the global
    // setting, and the shift stays within the word.
    const uint32_t level = d.priority < uint32_t(kSeverityLevels) ? 1u << d.priority : 0;
    for (const AlarmKind &kind : kResolvedKinds) {
      const uint32_t own = 1u << kind.bit;
      // Example for e-mail (bit 2, own = 4): alarmEnables 0x40000 selects the global mask; with
      // priority 2 the level is 4, so an email_mask of 20 turns the bit on and one of 3 turns it
      // off. With alarmEnables 4 the mask is not consulted and the bit is on.
      const bool on = (d.alarmEnables & (own << 16)) ? (level & masks.*kind.mask) != 0 : (d.alarmEnables & own) != 0;
      d.effectiveAlarms = on ? d.effectiveAlarms | own : d.effectiveAlarms & ~own;
    }
  }
}

void ApplySettingsSheet(CClientApp &app, const SettingsSheetResult &result) {
  ApplyPreferences(app, result.preferences);

  // Resolving writes to the entries and result is const, hence the copy.
  std::vector<common::CEventDefinition> events = result.events;
  ResolveAlarmFlags(events, result.preferences);
  CopyIntoEventDefinitionTable(events, -1);
  // A failed write keeps the old files; nothing is shown.
  SaveEventDefinitions(GetClientFileNames().event_definitions, GetInstallDirectory(app.m_Start.data_folder));

  // The line is copied out so that the lock is released before TestModem, which locks the same
  // non-recursive mutex and would otherwise deadlock. Text that does not parse leaves the stored
  // line, whose port then decides whether the test runs.
  common::CommLineSettings line;
  {
    // The pager dispatch reads the line while it holds the port.
    std::lock_guard<std::mutex> hold(CClientApp::SerialLock());
    ParseLineText(result.line_text, common::TheCommChannel().line);
    line = common::TheCommChannel().line;
  }
  if (line.port != 0) TestModem(app);

  ApplyCarried(app, result.carried);
  if (result.entries) ApplyEntryLists(app, *result.entries);
  app.m_PathConsoleFound = FindPathConsole(app.m_Start.data_folder).has_value();
}

int TestModem(CClientApp &app) {
  int port;
  bool answered = false;
  {
    std::lock_guard<std::mutex> hold(CClientApp::SerialLock());
    // The port number is kept for the message, which is shown after the lock is released so that
    // an open box does not hold up other users of the line.
    port = common::TheCommChannel().line.port;
    if (common::TheCommChannel().connected) common::CloseCommPort();
    if (common::OpenCommPort() == 1) {
      char answer[20] = {};
      common::WriteCommPort("AT", 2);
      common::WaitTicks(1000);
      const long got = common::ReadCommPort(answer, 19);
      // The echo of the command is what counts: "AT" or "at" at the start passes, while a bare
      // "OK" does not.
      answered = got >= 2 && (answer[0] == 'A' || answer[0] == 'a') && (answer[1] == 'T' || answer[1] == 't');
      common::CloseCommPort();
    }
  }
  if (answered) return 1;
  app.ShowBox("Unable to initialize port - " + common::CommPortName(port), plat::BoxIcon::None);
  return 0;
}

} // namespace host
