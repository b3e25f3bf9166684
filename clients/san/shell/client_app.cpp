/*
 * Sets up and tears down the application object and carries events from their record to the log
 * view and the alert commands. Construction picks the edition, then fills the link's context with
 * its values and callbacks. ProcessEventRecord turns an event into a viewer row, adds it, and has
 * DispatchAlerts build and run a command line for each matching launch entry, one after another.
 * Alert settings are copied out under alert_lock_, so no lock is held while a command runs.
 * Commands from a test button go through a separate queue that does not block the event loop.
 */
#include "clients/san/shell/client_app.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "clients/common/events/event_catalogue.h"
#include "clients/common/link/host_bridge.h"
#include "clients/common/events/launch_slot.h"
#include "clients/common/events/pager_page.h"
#include "clients/common/link/server_names.h"
#include "clients/common/shell/script_watch.h"
#include "clients/common/events/event_source.h"
#include "clients/platform/data_folder.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/process.h"
#include "clients/platform/registry.h"
#include "clients/san/events/alert_text.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "protocol/event_codes.h"
#include "protocol/record_io.h"

namespace san {
namespace {

CClientApp *g_app = nullptr;

// Listeners a close left running: kept to the process's end, which their
// threads may still reach.
std::vector<std::unique_ptr<common::EventListener>> &AbandonedListeners() {
  static std::vector<std::unique_ptr<common::EventListener>> abandoned;
  return abandoned;
}

} // namespace

std::atomic<uint32_t> g_bAdminMode{0};
const uint32_t g_bHostLookup = 1; // every host here looks names up
std::atomic<uint32_t> g_bClassRegistered{0};

// Dereferenced without a test, so it may be called only while an application object exists;
// AppIfAny serves code that can run before or after.
CClientApp &App() { return *g_app; }
CClientApp *AppIfAny() { return g_app; }

// Several members are references to the context's own fields, so the context must outlive this
// object. The connection, port and engine are each built on the one before, which ties them to
// their order of declaration.
CClientApp::CClientApp(ClientContext &context, AppStart start)
    : m_pControllerWnd(context.controller_window), m_nController(context.current_controller),
      m_bBusy(context.busy), m_bBridge(context.bridge_open), context_(context),
      own_connection_(std::make_unique<CServerConnection>(context)),
      own_port_(std::make_unique<ConnectionPort>(*own_connection_)),
      own_engine_(std::make_unique<ConfigEngine>(*own_port_)), start_(std::move(start)),
      help_router_(launcher::rukcl_help_topics(), ""), single_instance_(start_.data_folder, kMainWindowClass) {
  m_tStarted = Clock().WallSeconds();
  const std::string install_dir =
      start_.data_folder.empty() ? std::string() : plat::InstallDirectory(start_.data_folder, kClientBaseName);
  // Selecting the edition needs an Interaction by reference even when the context has none; this
  // one stands in during the constructor.
  plat::ScriptedInteraction silent;
  plat::Interaction &ui = context_.interaction ? *context_.interaction : silent;
  brand_ = SelectBrandRecord(start_.invoked_path, install_dir, ui, start_.version);
  context_.alert_prefix = brand_.alert_prefix;
  // A folder the context already has wins over the one given at the start.
  if (context_.data_folder.empty()) context_.data_folder = start_.data_folder;
  context_.brand_title = brand_.product_title;
  context_.product_version = brand_.product_version;
  settings_context.install_dir = install_dir;
  settings_context.command_line = start_.command_line;
  settings_context.base_name = brand_.exe_base_name;
  // The router was first built without a directory, because the install directory is known only
  // now.
  help_router_ = plat::HelpRouter(launcher::rukcl_help_topics(), install_dir, launcher::rukcl_installed_help());
  // A sign-on that cannot connect marks the current server offline.
  if (!context_.engine) context_.engine = own_engine_.get();
  // A confirmation set beforehand is kept. The flag records that the callback is this object's, so
  // that the destructor clears only its own.
  if (!context_.confirm_data_destructive) {
    context_.confirm_data_destructive = [this] { return ConfirmDataDestructive(); };
    sets_confirmation_ = true;
  }
  context_.start_configuration_session = [this] { BeginConfigurationSession(); };
  context_.mark_current_server_offline = [this] {
    if (m_pGlobalStatus) m_pGlobalStatus->MarkOffline(m_nServer);
  };
  // Published last, when the brand and the context are filled in.
  g_app = this;
}

CClientApp::~CClientApp() {
  // The frame and then the listener go first, while the connection, settings and brand they may
  // reach through this object still exist. QPointer does not own the frame, hence the explicit
  // delete; a null one is harmless.
  delete m_pFrame.data();
  listener_.reset();
  own_connection_->Disconnect();
  // The engine dies with this object, so the context must not keep pointing to it; an engine
  // supplied from outside stays.
  if (context_.engine == own_engine_.get()) context_.engine = nullptr;
  if (sets_confirmation_) context_.confirm_data_destructive = nullptr;
  context_.start_configuration_session = nullptr;
  // The controller window's room set the context's reload with its hooks.
  if (window_hooks.refresh_all) context_.refresh_controller_window = nullptr;
  // If another application object was built later, g_app points to that one and is left alone.
  if (g_app == this) g_app = nullptr;
}

common::EventListener *CClientApp::Listener() const {
  if (listener_) return listener_.get();
  return AbandonedListeners().empty() ? nullptr : AbandonedListeners().back().get();
}

void CClientApp::AbandonListener() {
  if (!listener_) return;
  // Detached before it is handed over. The move leaves listener_ empty, so a second call does
  // nothing and the destructor no longer destroys the listener.
  listener_->Detach();
  AbandonedListeners().push_back(std::move(listener_));
}

plat::Clock &CClientApp::Clock() const { return context_.clock ? *context_.clock : plat::DefaultClock(); }

int CClientApp::ShowBox(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons, int default_button) {
  if (!context_.interaction) return plat::IDCANCEL;
  plat::BoxRequest box;
  box.text = text;
  box.caption = brand_.product_title;
  box.icon = icon;
  box.buttons = buttons;
  box.default_button = default_button;
  return context_.interaction->ShowBox(box);
}

common::ServerBox CClientApp::ServerBoxes() {
  // The returned function holds this object's pointer and must not be called after its end.
  return [this](const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons) {
    return ShowBox(text, icon, buttons);
  };
}

int CClientApp::SendCurrentControllerIoctl(const OldCommandRecord &record) {
  return Connection().SendQrcCmdRecord(uint8_t(m_nController), record);
}

ConfigEngine &CClientApp::Engine() { return context_.engine ? *context_.engine : *own_engine_; }

void CClientApp::UpdateEngineSettings() {
  EngineSettings values;
  values.mix_size_disk = settings.mix_size_disk;
  values.span_enabled = settings.span_enabled;
  values.scan_before_config = settings.scan_before_config;
  // Without an install directory the field keeps the default of EngineSettings.
  if (!settings_context.install_dir.empty()) values.drive_size_file = settings_context.install_dir + "/vexildrv.siz";
  Engine().SetSettings(values);
}

bool CClientApp::FsiMode() const { return Connection().m_NewInterface != 0; }

// The sender's name: from the cache, else the host name look-up, else the
// dotted address and a blank.
std::string CClientApp::ServerName(const sockaddr_in &sender, std::string *dotted) {
  // INET_ADDRSTRLEN has room for the longest dotted address and its terminator. The address is
  // handed out whatever the name look-up gives, so the caller can fall back on it.
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
  *dotted = text;
  return common::NameOfSender(sender, server_names_, g_bHostLookup != 0);
}

void CClientApp::ProcessEventRecord(const std::string &device_address, const std::string &server_name,
                                    const proto::KivsEventInfo &event, const std::string &sender_address) {
  const common::CEventDefinition &entry = FindEventDefinition(int32_t(event.event_code));
  const uint32_t user_id = entry.userEventId == uint32_t(-1) ? event.event_code : entry.userEventId;
  // A copy, because the sense data is appended below and the table entry must stay unchanged.
  std::string description = entry.description;
  if (entry.code == proto::VXLEV_PHYSDEV_REQSENSE || entry.code == proto::VXLEV_LOG_REQUEST_SENSE) {
    char sense[32];
    // The low three bytes, high to low: a spec of 0x00052900 gives " 5/29/00". The top byte is
    // ignored.
    std::snprintf(sense, sizeof sense, " %x/%02x/%02x", (event.spec >> 16) & 0xFF, (event.spec >> 8) & 0xFF,
                  event.spec & 0xFF);
    description += sense;
  }
  const char letter = entry.severityName.empty() ? 'C' : entry.severityName[0];
  ViewerEvent row;
  row.priority = entry.priority;
  row.severity_letter = letter;
  row.user_event_id = user_id;
  row.server = server_name;
  row.device_address = device_address;
  row.description = description;
  row.code = int32_t(event.event_code);
  row.sequence = event.seq_no;
  row.source_time = FormatTimeStamp(event.time);
  row.type_letter = event.detail[1];
  row.controller = event.hdr.ctl;
  // The row is added before the alerts, whose commands can each take up to the time limit.
  AppendEventToLogView(row);
  DispatchAlerts(entry.effectiveAlarms, user_id, entry.priority, device_address, event.seq_no, event.time, letter,
                 server_name, description, sender_address);
}

void CClientApp::AppendEventToLogView(const ViewerEvent &event) {
  if (m_bClosing.load()) return;
  // Held through AddEvent, so nobody who takes the same lock can change viewer_ between the test
  // and the call.
  std::lock_guard<std::mutex> hold(viewer_lock_);
  if (viewer_) viewer_->AddEvent(event);
}

void CClientApp::DispatchAlerts(uint32_t, uint32_t user_event_id, uint32_t priority, const std::string &device,
                                uint32_t sequence, uint32_t time, char, const std::string &server_name,
                                const std::string &description, const std::string &sender_address) {
  // Priorities 0 to 4 each have a mask bit: a severity_mask of 6 launches for priorities 1 and 2.
  // The unnamed parameters, the effective alarms and the severity letter, play no part in the
  // choice.
  if (priority > 4) return;
  // A copy: settings changed while these commands run apply from the next event on.
  const std::array<LaunchAlert, 4> entries = LaunchEntries();
  plat::Interaction *interaction = context_.interaction;
  if (interaction) interaction->BeginWaitCursor();
  for (const LaunchAlert &e : entries) {
    if (!e.enabled || !(e.severity_mask & (1 << priority))) continue;
    // A command that fails is not reported; the next entry is tried.
    RunAlertCommand(BuildAlertCommandLine(user_event_id, priority, time, server_name, device, description, sequence,
                                          e.command_line, sender_address));
  }
  if (interaction) interaction->EndWaitCursor();
}

long CClientApp::AlertCommandLimitSeconds() const {
  return plat::LoadPlatformSettings(start_.data_folder, kClientBaseName).script_limit_s;
}

int CClientApp::RunAlertCommand(const std::string &command_line) {
  if (context_.bridge_open) return common::RunHostCommand(command_line);
  const pid_t pid = plat::StartShellCommand(command_line);
  if (pid < 0) return -1;
  // Waited for within the limit: a command that does not end does not
  // stop the events for good.
  int code = -1;
  // The limit is in seconds and the wait in milliseconds, so 30 becomes 30000. The process is
  // released whether it ended or not, and its code counts only when it did.
  const bool ended = plat::WaitForProcessWithin(pid, &code, int(AlertCommandLimitSeconds() * 1000));
  plat::ReleaseProcess(pid);
  return ended ? code : -1;
}

void CClientApp::StartAlertCommandBeside(const std::string &command_line, QObject *owner) {
  if (context_.bridge_open) {
    common::RunHostCommand(command_line);
    return;
  }
  // One after another, as the dispatch runs them.
  beside_commands_.push_back(command_line);
  // While one runs, the new line just waits in the queue; the running command's end starts it.
  if (!beside_command_running_) StartNextCommandBeside(owner);
}

void CClientApp::StartNextCommandBeside(QObject *owner) {
  while (!beside_commands_.empty()) {
    const std::string line = beside_commands_.front();
    // Taken off before the start, so a command that cannot start is dropped and the loop goes on
    // to the next.
    beside_commands_.pop_front();
    const pid_t pid = plat::StartShellCommand(line);
    if (pid < 0) continue;
    beside_command_running_ = true;
    // Nothing is told of its end: the next one starts.
    new common::ScriptWatch(
        pid, std::chrono::seconds(AlertCommandLimitSeconds()),
        [this, owner](common::ScriptWatch::Outcome, int) {
          // Cleared before the next start, which sets it again only if a command really runs. With
          // an empty queue it stays false, and the next request starts at once.
          beside_command_running_ = false;
          StartNextCommandBeside(owner);
        },
        {}, owner);
    return;
  }
}

std::string CClientApp::BuildAlertCommandLine(uint32_t user_event_id, uint32_t priority, uint32_t time,
                                              const std::string &server_name, const std::string &device_address,
                                              const std::string &description, uint32_t sequence,
                                              const std::string &command_template,
                                              const std::string &sender_address) {
  // The one field from outside the client goes in only as a plain name.
  const std::string server = IsPlainServerName(server_name) ? server_name : sender_address + " ";
  // Filled by position: the fourth text is the event's own time, the last the time of this call.
  const EventFieldTexts fields = {std::to_string(user_event_id), std::to_string(priority), server,
                                  FormatTimeStamp(time),         device_address,           description,
                                  std::to_string(sequence),      FormatLocalTime()};
  return SubstituteEventFields(command_template, fields);
}

std::string CClientApp::FormatLocalTime() const { return FormatTimeStamp(Clock().WallSeconds()); }

std::string CClientApp::SeverityLevelText(char severity_letter) const {
  return common::SeverityLevelText(context_.alert_prefix, severity_letter);
}

void CClientApp::LaunchApplication(const CLaunchAppEntry &entry) {
  // Only a failed start is told; an entry held back because its last start still runs shows
  // nothing.
  if (launch_slot_.Launch(entry, context_.bridge_open) == common::LaunchSlot::kNotStarted)
    ShowBox(entry.command_line + " cann't be started.", plat::BoxIcon::Error);
}

void CClientApp::SendPager(const CPagerRecipient &r, const std::string &message) {
  common::SendPagerMessage(r, message);
}

EventLogSettings CClientApp::LogSettings() const {
  std::lock_guard<std::mutex> hold(alert_lock_);
  return EventLogSettings{settings.event_log_enabled != 0, settings.clear_log_file != 0, settings.event_log_file};
}

std::array<LaunchAlert, 4> CClientApp::LaunchEntries() const {
  std::lock_guard<std::mutex> hold(alert_lock_);
  return alerts.launch;
}

void CClientApp::SetAlertSettings(const EventLogSettings &log, const std::array<LaunchAlert, 4> &launch) {
  // The mutex is not recursive, so LogSettings and LaunchEntries must not be called from here. A
  // reader that calls those two in turn may get log settings from before a change and launch
  // entries from after it.
  std::lock_guard<std::mutex> hold(alert_lock_);
  settings.event_log_enabled = log.enabled ? 1 : 0;
  settings.clear_log_file = log.clear ? 1 : 0;
  settings.event_log_file = log.file_name;
  alerts.launch = launch;
}

} // namespace san
