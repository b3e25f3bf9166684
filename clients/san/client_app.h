// rukcl's application object, as far as the events and alerts need it: the
// settings, the closing flag, the Log Information Viewer, the intake of one
// event (look-up, texts, log, launched programs), the pager message, the
// Settings command and the save of every setting on close.
//
// Events arrive on the listener thread. The settings the intake reads
// there (launch entries, log file settings) are one snapshot under a lock,
// which the Settings command swaps whole on the user-interface thread.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "clients/common/event_repeats.h"
#include "clients/platform/clock.h"
#include "clients/platform/help.h"
#include "clients/platform/interaction.h"
#include "clients/san/alert_settings.h"
#include "clients/san/client_context.h"
#include "clients/san/event_log_file.h"
#include "clients/san/settings_file.h"
#include "protocol/kivs_event_info.h"

namespace san {

class CListOutputFrame;
class CServerConnection;
class CSettingsSheet;

// The device address of an event whose sender is not known.
constexpr const char *kUnknownSenderAddress = "One Adapter failed, but can't find which one. No action.";

class CClientApp {
public:
  // context: the bridge flag, the alert prefix, the boxes and the clock.
  explicit CClientApp(ClientContext &context = TheClientContext());
  ~CClientApp();
  CClientApp(const CClientApp &) = delete;
  CClientApp &operator=(const CClientApp &) = delete;

  // ---- Event intake (any thread).

  // OnControllerEvent: the listener's handler. Ignores events while
  // closing and resends of the last 64 packets handled; in FSI mode puts
  // a code-28 event whose detail word has all of 0x98000 as the word's low
  // 15 bits (in the packet too); names the sender; drops 516; formats the
  // device address from the catalogue's entry and processes the event.
  void OnControllerEvent(const sockaddr_in *sender, uint8_t *packet, size_t length);

  // ProcessEventRecord: the working table's entry of the code (the end
  // entry for an unknown code, with the packet's code as user event id),
  // the description (with the sense data for 28 and 702), the log and the
  // alerts. sender_address: the sender's dotted address, which stands in
  // for a server name a command line cannot take as it is.
  void ProcessEventRecord(const std::string &device_address, const std::string &server_name,
                          const proto::KivsEventInfo &event, const std::string &sender_address = "");

  // DispatchAlerts: every enabled launch entry whose mask has the event's
  // priority, in entry order: through the launcher when the bridge is open
  // (each waits for the launcher's answer), else through the shell, each
  // to its end.
  void DispatchAlerts(uint32_t effective_alarms, uint32_t user_event_id, uint32_t priority,
                      const std::string &device_address, uint32_t sequence, uint32_t time, char severity_letter,
                      const std::string &server_name, const std::string &description,
                      const std::string &sender_address = "");

  // BuildAlertCommandLine: the template with the event's fields.
  std::string BuildAlertCommandLine(uint32_t user_event_id, uint32_t priority, uint32_t time,
                                    const std::string &server_name, const std::string &device_address,
                                    const std::string &description, uint32_t sequence,
                                    const std::string &command_template, const std::string &sender_address = "");

  // FormatLocalTime: the current local time, "yyyy/mm/dd  hh:mm:ss".
  std::string FormatLocalTime() const;
  // SeverityLevelText: the alert prefix and the level text of the letter.
  std::string SeverityLevelText(char severity_letter) const;

  // LaunchApplication: starts the entry's command line unless launch-once
  // is set and its last start still runs. An unstartable program shows
  // "<command line> cann't be started.".
  void LaunchApplication(const CLaunchAppEntry &entry);

  // SendPager: the modem set-up, the page and the hang-up on the serial
  // channel, waiting 1, 18 and 5 seconds, for an enabled recipient with a
  // number.
  void SendPager(const CPagerRecipient &recipient, const std::string &message);

  // Runs one alert command line as the dispatch does. Without the bridge:
  // to its end, giving the process's code, or -1 when it could not run;
  // with it: RunHostCommand's result.
  int RunAlertCommand(const std::string &command_line);

  // ---- User-interface thread.

  // Creates the Log Information Viewer under parent (none on failure).
  CListOutputFrame *CreateLogViewer(QWidget *parent = nullptr);
  CListOutputFrame *LogViewer() const;

  // The Settings command: the sheet, modal; on OK the launch entries and
  // the log settings are taken and the viewer reopens its file. exec runs
  // the sheet (its exec() when none).
  void OnSettings(QWidget *parent, const std::function<int(CSettingsSheet &)> &exec = {});

  // InitCommChannel (the main frame's start-up step): the serial alert
  // channel with owner as its notices' window, the COM devices of the data
  // folder's "platform.ini", and the alert settings loaded from the
  // settings file. Returns common::InitCommChannel's result.
  int InitCommChannel(QObject *owner);

  // SaveSettingsOnClose: sets the closing flag, stores the alert settings
  // and then the settings file; a failure shows "Current setting can't be
  // saved to Profile for error #%d (%s)".
  void SaveSettingsOnClose();

  // DoWinHelp: the launcher when the bridge is open, else the help router.
  int DoWinHelp(const plat::HelpRequest &request);

  // The log settings and launch entries the intake follows, as one
  // snapshot.
  EventLogSettings LogSettings() const;
  std::array<LaunchAlert, 4> LaunchEntries() const;
  // Takes new ones, both at once (the Settings command's OK).
  void SetAlertSettings(const EventLogSettings &log, const std::array<LaunchAlert, 4> &launch);

  // ---- State the rest of the client sets.
  SettingsContext settings_context;
  ClientSettings settings;
  AlertSettings alerts;
  std::atomic<bool> closing{false};        // m_bClosing
  plat::HelpRouter *help_router = nullptr;  // the help routine without the bridge
  CServerConnection *connection = nullptr; // the current connection (FSI flag); TheConnection() when none

private:
  ClientContext &context_;
  plat::Clock &Clock() const;
  void ShowBox(const std::string &text, plat::BoxIcon icon);
  bool FsiMode() const;
  std::string ServerName(const sockaddr_in &sender, std::string *dotted);
  void AppendEventToLogView(const struct ViewerEvent &event);

  // Guards the log settings in settings and the launch entries in alerts:
  // the intake reads them on the listener thread.
  mutable std::mutex alert_lock_;

  mutable std::mutex viewer_lock_;
  CListOutputFrame *viewer_ = nullptr; // cleared by the viewer's destructor

  std::mutex names_lock_;
  std::map<uint32_t, std::string> server_names_; // address to name

  std::mutex launch_lock_;
  pid_t launch_pid_ = -1;        // the launch record
  uint32_t launch_host_pid_ = 0; // the same, through the launcher

  common::RecentEventFilter recent_;
};

} // namespace san
