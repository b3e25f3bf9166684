// rukcl's application object: the one CClientApp (App()), built after the
// QApplication. It holds what the windows, dialogs and the event handler
// share (views, current server and controller, sign-on pairs, settings,
// flags), runs the start-up (InitInstance) and the end (ExitInstance), and
// takes each event from the listener thread.
//
// The link's view of it is a ClientContext, which the application fills:
// m_nController, m_bBridge and m_pControllerWnd are the context's own
// fields, the data port and the current server's address are copied in
// when they change, the alert prefix comes from the edition.
//
// Events arrive on the listener thread. The settings the intake reads
// there (launch entries, log file settings) are one snapshot under a lock,
// which the Settings command swaps whole on the user-interface thread.
// Members the Part's table names by setting live in settings (the client
// settings file) and alerts (its "COMM_SECTION"): m_strUserName is
// settings.user_name, m_nTargetsPerColumn settings.targets_per_column,
// m_nDataPort settings.data_port, m_nEventPort settings.event_port,
// m_bMixedDriveSizes settings.mix_size_disk, m_bSpanLogicalDrives
// settings.span_enabled, m_nServerTimeout settings.server_timeout,
// m_nLogViewSize settings.log_view_size, m_framePos settings.main_window,
// m_groups and m_currentGroup settings.servers, m_assistParams
// settings.config_preference, m_bAutoConfigOnEntry alerts.auto_config_on;
// m_strProfilePath is settings_context.path.
#pragma once

#include <optional>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <deque>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "clients/common/files/command_line.h"
#include "clients/common/shell/command_router.h"
#include "clients/common/shell/offline_server.h"
#include "clients/common/events/event_listener.h"
#include "clients/common/events/event_repeats.h"
#include "clients/common/shell/single_instance.h"
#include "clients/common/files/version_resource.h"
#include "clients/common/files/window_record.h"
#include "clients/common/events/launch_slot.h"
#include "clients/common/link/server_names.h"
#include "clients/platform/clock.h"
#include "clients/platform/help.h"
#include "clients/platform/interaction.h"
#include "clients/platform/profile.h"
#include "clients/platform/sockets.h"
#include "clients/san/events/alert_settings.h"
#include "clients/san/shell/brand.h"
#include "clients/san/link/host_bridge.h"
#include "clients/san/link/client_context.h"
#include "clients/san/controller_activity.h"
#include "clients/san/files/event_log_file.h"
#include "clients/san/files/settings_file.h"
#include "protocol/kivs_event_info.h"

class QMdiArea;

namespace san {

class CGlobalStatus;
class CListOutputFrame;
class CMainFrame;
class CServerConnection;
class ConfigEngine;
class ConnectionPort;
struct OldCommandRecord;

// Process-wide state that belongs with the application object.
extern std::atomic<uint32_t> g_bAdminMode;        // the current server's user has administrator mode
extern const uint32_t g_bHostLookup;              // 1: server names are looked up by address
extern std::atomic<uint32_t> g_bClassRegistered;  // the single-instance socket is registered

// m_nServer while no server of the Global Status view is current: after a
// group load, until one answers or the user picks one.
inline constexpr int kNoServer = -1;

// The main window's class name, which names the single-instance socket.
inline constexpr const char *kMainWindowClass = "VexilUlmarKivClient";

// A window placement record (the main frame's START_POSITION).
using CSavedWindowPos = common::WindowRecord;

// How the program was started. The defaults are a start without files:
// no data folder, the standard edition, the compiled version record.
struct AppStart {
  std::string invoked_path = kClientBaseName; // argv[0], as invoked
  std::string command_line;                   // the arguments, blank-separated (main: without u pairs)
  std::optional<common::SignOnPair> user_pair; // main's "-u" pair, taken from its own arguments
  std::string data_folder;                    // plat::ClientDataFolder's; empty: none
  common::VersionResource version = CompiledVersionResource();
  const plat::SocketTable *sockets = nullptr; // the socket library's source (BSD when none)
  common::BridgeConfig bridge = RukBridgeConfig(); // the launcher's FIFOs
};

// The device address of an event whose sender is not known.
constexpr const char *kUnknownSenderAddress = "One Adapter failed, but can't find which one. No action.";

class CClientApp : public QObject {
public:
  // CClientApp: the defaults, the edition of start.invoked_path (a version
  // record without the edition's version ends the program with status 1),
  // the start time and the install directory of start.data_folder.
  // context: the link's view, which this object fills.
  explicit CClientApp(ClientContext &context = TheClientContext(), AppStart start = {});
  ~CClientApp() override;
  CClientApp(const CClientApp &) = delete;
  CClientApp &operator=(const CClientApp &) = delete;

  // ---- Event intake (any thread).

  // OnControllerEvent: the listener's handler (event_arrival.cpp).
  // Ignores events while closing and resends of the last 64 packets
  // handled; in FSI mode puts a code-28 event whose detail word has all of
  // 0x98000 as the word's low 15 bits (in the packet too); logs an event
  // without a sender as such. Otherwise names the sender and, while the
  // Global Status view exists, logs the event (not 516) with the working
  // table's source format; then, on the user-interface thread: the sender
  // joins "Discovered" unless a group lists it, and for a server the view
  // lists: its last event time, the wizard's drive-failure mark (14 and
  // 134 on the current controller), the definition's view action on the
  // controller's activity entry and, once the batch is complete, the
  // re-probe (WM_REPROBE_SERVER) and the controller window's redraw.
  void OnControllerEvent(const sockaddr_in *sender, uint8_t *packet, size_t length);
  // OnSilenceEvent: the view's made-up event for a silent server (peer its
  // last sender), handled as an event that is no arrival. UI thread.
  void OnSilenceEvent(const sockaddr_in &peer, uint8_t *packet, size_t length);
  // AddDiscoveredServer: "<a.b.c.d> " joins the group "Discovered" (made
  // at the end when missing) unless a group lists that text.
  void AddDiscoveredServer(const sockaddr_in &peer);
  // AbortWizardOnDriveFailure: 1 after telling the user and closing the
  // wizard when a drive failed under it (the mark is cleared), else 0.
  int AbortWizardOnDriveFailure();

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
  // to its end, giving the process's code, or -1 when it could not run or
  // had not ended within the time limit of platform.ini (it then runs on,
  // unwaited); with it: RunHostCommand's result.
  int RunAlertCommand(const std::string &command_line);
  // StartAlertCommandBeside: the same for a test button on the user-
  // interface thread, without waiting: the command runs beside the event
  // loop, after the ones started so before it have ended or passed the
  // time limit, each watched (common::ScriptWatch) with owner.
  void StartAlertCommandBeside(const std::string &command_line, QObject *owner);
  // The time limit of alert commands (platform.ini), in seconds.
  long AlertCommandLimitSeconds() const;

  // ---- Start and end (user-interface thread).

  // InitInstance: the single instance, the class registration, the event
  // table, the profile's version stamp, the launcher bridge, the settings,
  // the socket library, the mail library (not under the launcher) and the
  // main frame, shown as the saved placement says. False ends the program:
  // another instance runs (it got the command line), the socket library
  // failed ("Failed to load WINSOCK library."), or the single-instance
  // socket or the frame could not be made.
  bool InitInstance();
  // True when InitInstance ended because another instance took over.
  bool HandedOver() const { return handed_over_; }
  // ExitInstance: forgets the alert lists, the groups and the remembered
  // pairs (the passwords overwritten first), ends the socket and mail
  // libraries and the serial channel, removes the single-instance socket.
  // Returns 0.
  int ExitInstance();
  // CheckSingleInstance: 1 when no other instance runs; else 0 after it
  // was brought forward and handed the command line without its u options
  // ("Can't write Profile for error #%d (%s)" when the hand-over file
  // cannot be written).
  int CheckSingleInstance();
  // InitProfileFile: the profile path of the install directory and the
  // edition; writes the product version as PROGRAM_PARAMETER's VERSION
  // when it is missing or differs ("Can't initialize Profile for error #%d
  // (%s)" on failure). Nothing without an install directory.
  void InitProfileFile();
  // PreTranslateMessage: for editions with a splash, every event passes the
  // splash filter first.
  void InstallSplashFilter();

  // ---- Views (user-interface thread). Each creator returns 1, or 0 after
  // its message (the pointer stays null).

  // CreateGlobalStatusView: the Global Status view in the frame, then the
  // first u option of the command line becomes a remembered pair.
  // "Failed to create Global View." without a frame.
  int CreateGlobalStatusView();
  // Creates the Log Information Viewer: in the frame's MDI area when there
  // is a frame and no parent is given, else under parent. Returns it.
  CListOutputFrame *CreateLogViewer(QWidget *parent = nullptr);
  CListOutputFrame *LogViewer() const;
  // CreateControllerWindow and CreateTargetView: the window the factory
  // makes ("Failed to create Controller View.", "Failed to create Target ID
  // View." without one), in the frame's MDI area. A controller window that
  // exists comes to the top.
  int CreateControllerWindow();
  int CreateTargetView(int highest_lun);
  // The window makers, which the controller window's room sets (none: the
  // window cannot be made).
  std::function<QWidget *()> controller_window_factory;
  std::function<QWidget *(int highest_lun)> target_view_factory;
  // The main frame's MDI area, where the views go; none without a frame.
  QMdiArea *FrameMdiArea() const;
  // CloseControllerWindow: posts WM_CLOSE to it when it exists.
  void CloseControllerWindow();
  // What the shell asks of the open controller window. The controller
  // window's room sets them with the makers; none: nothing is asked.
  struct ControllerWindowHooks {
    std::function<void()> refresh_all;           // reload from the controller
    std::function<bool()> has_enclosures;        // the window shows one
    std::function<void()> reread_logical_drives; // the activity entry's refresh mark
    std::function<int()> collect_hot_spares;     // into the engine's spare list
    // The controller combo's choice (the application's m_nController):
    // the window shows that controller, with the COD box and the start
    // assistant as on opening. Nothing when it shows it already.
    std::function<void()> show_current_controller;
  };
  ControllerWindowHooks window_hooks;
  // StartEventListener: the listener thread on the event port. Returns the
  // listener's Start() result.
  int StartEventListener();
  // The listener (none before the start); after a close that left it
  // running, the one left to the process's end.
  common::EventListener *Listener() const;
  // AbandonListener: the close's "terminate": the thread runs on by
  // itself and its object is kept to the process's end.
  void AbandonListener();

  // ---- Sign-on (sign_on.cpp; user-interface thread).

  // SignOn: the Sign On dialog, up to three tries with the current
  // connection ("Invalid user name or password, Try Again" after each
  // refusal). 1 signed on: the reply's administrator decision applies, the
  // pair is remembered (once) as the current server's, an open controller
  // window reloads. 0 cancelled or refused three times: the server's pair
  // index is 0 and the administrator mode stays.
  int SignOn();
  // EnsureSignedOn: the current server's remembered pair without a dialog
  // (when passwords are remembered; its decision applies too), else
  // SignOn. True when signed on.
  bool EnsureSignedOn();
  // The Sign On command (32821): SignOn, then the controller window
  // reloads or opens (the Controller View command) with the new pair.
  void OnSignOnCommand();
  // g_bAdminMode and m_bAdministrator from a sign-on reply's byte 10.
  void ApplyAdministratorDecision(uint8_t decision);

  // ---- Commands and settings (user-interface thread).

  // The Define Server Groups dialog over the main frame; true after OK.
  bool DefineServerGroups();
  // The command (32849): after OK the view loads the current group.
  void OnDefineServerGroups();
  // The Preferences command (33023): the dialog, modal.
  void OnPreferences();
  // The Controller View command (32874): closes a visible controller
  // window, shows a hidden one; else the current server's record decides
  // (offline: the retry box; pending: the wait box), then the sign-on,
  // a rescan when the server lists no controller of the family, and the
  // window. A server that answers a retry stays current.
  void OnControllerView();
  // The View toggles (32851, 32799): a visible view hides, a hidden one
  // shows; a missing one is made.
  void OnToggleGlobalStatusView();
  void OnToggleLogViewer();
  // Open and Save Configuration (32839, 32840): the configuration files'
  // flows on the current connection and the engine; Save names the
  // controller, server and user in the report first.
  void OnOpenConfiguration();
  void OnSaveConfiguration();
  // Clear Configuration (32997): the Yes/No question (No by default) and
  // the typed YES, then the new interface's clear, or on older ones an
  // empty configuration written and the controller reset (also after a
  // failed write, with its box); the system devices rescanned and the
  // window reloaded. A refusal sends nothing.
  void OnClearConfiguration();
  // Retrieve Debug Dump (33022): the dialog, modal.
  void OnRetrieveDebugDump();
  // Intelligent BBU (32998): the status read, then the dialog or the box
  // of a battery that is not there.
  void OnIntelligentBbu();
  // Shutdown (33013): the dialog, modal.
  void OnShutdown();
  // Enclosure Discovery (33020): the discovery started on the current
  // connection, which shows its box.
  void OnEnclosureDiscovery();
  // Stop Alarm (33003, Ctrl+R): the process's alarm off.
  void OnStopAlarm();
  // About (57664): CAboutDlg, modal.
  void OnAbout();
  // ConfirmDataDestructive: the WARNING dialog with the configuration
  // sentence; true only after YES and OK.
  bool ConfirmDataDestructive();
  // ScanSysDevsWithWaitCursor: the system device rescan; a failure shows
  // "Error in connecting selected server.".
  void ScanSysDevsWithWaitCursor();
  // The open controller window reloads from the controller.
  void RefreshControllerWindow();
  // The configuration engine the application owns (unless a test gave
  // the context another), with the settings' engine values.
  ConfigEngine &Engine();
  void UpdateEngineSettings();
  // SendCurrentControllerIoctl: the caller's old command record to
  // controller m_nController over the current connection; 0, -1, -2 or the
  // controller's status word, as CServerConnection::SendQrcCmdRecord.
  int SendCurrentControllerIoctl(const OldCommandRecord &record);
  // Runs a modal dialog through the interaction interface (QDialog's
  // result).
  int RunDialog(QDialog &dialog);
  // Runs a command of the router once the event loop gets to it (a
  // window's PostMessage of WM_COMMAND to the main frame).
  void PostCommand(uint32_t id);
  // WM_SHOW_ALARM_DIALOG: the Reset Alarm Sound dialog shown or refreshed.
  void ShowAlarmDialog(QWidget *view);
  // The Reset Alarm Sound dialog's and the controller window's hooks,
  // which their windows set: make the dialog, refresh its text, reload the
  // controller window after a re-probe of its server.
  std::function<QWidget *(QWidget *parent)> alarm_dialog_factory;
  std::function<void(QWidget *dialog)> alarm_dialog_update;
  std::function<void()> refresh_controller_window;

  // The Settings command: the sheet, modal (run as every dialog is,
  // RunDialog); on OK the launch entries and the log settings are taken
  // and the viewer reopens its file.
  void OnSettings(QWidget *parent);

  // InitCommChannel (the main frame's start-up step): the serial alert
  // channel with owner as its notices' window, the COM devices of the data
  // folder's "platform.ini", and the alert settings loaded from the
  // settings file. Returns common::InitCommChannel's result.
  int InitCommChannel(QObject *owner);

  // SaveSettingsOnClose: sets the closing flag, stores the alert settings
  // and then the settings file; a failure shows "Current setting can't be
  // saved to Profile for error #%d (%s)".
  void SaveSettingsOnClose();

  // The log settings and launch entries the intake follows, as one
  // snapshot.
  EventLogSettings LogSettings() const;
  std::array<LaunchAlert, 4> LaunchEntries() const;
  // Takes new ones, both at once (the Settings command's OK).
  void SetAlertSettings(const EventLogSettings &log, const std::array<LaunchAlert, 4> &launch);

  // ---- Help: every window's requests end in DoWinHelp. Each returns 0.

  // DoWinHelp: the topic (a window's own for F1 on a control its table
  // lacks) to the launcher while the bridge is open, else its HTML page
  // (the contents page for a topic without a page); a page not found is
  // told in a box.
  int DoWinHelp(const plat::HelpRequest &request);
  // WinHelp: the framework's help entry (the frame's help commands).
  int WinHelp(uintptr_t data, uint32_t command);
  // HelpContext: one help context (HELP_CONTEXT).
  int HelpContext(uint32_t context);
  plat::HelpRouter &HelpRouter() { return help_router_; }

  // ---- Application-wide operations.

  // The address of server m_nServer of the Global Status view (network
  // byte order), 0 when out of range or without the view.
  uint32_t GetCurrentServerAddress() const;
  // Makes server index current (m_nServer; kNoServer: none) and gives the
  // link its address.
  void SetCurrentServer(int index);
  // The display name cached for an address (ServerNamesLock; any thread).
  bool LookupServerName(uint32_t address, std::string *name) const;
  void RecordServerName(uint32_t address, const std::string &name);
  // The remembered pair of the current server.
  std::string GetCurrentUserName() const;
  std::string GetCurrentPassword() const;
  // AddRememberedPair: appends the pair and makes it element 0 too; the
  // current server's pair index becomes the new last index.
  void AddRememberedPair(const std::string &user, const std::string &password);
  // BeginConfigurationSession: with the wait cursor, the engine's firmware
  // level, m_bBusy, the wizard's planned operation 255 and the engine
  // started for m_nController.
  void BeginConfigurationSession();
  void SetEngineFirmwareLevel();
  // ReportServerConnectError: posts WM_CLOSE to window (when given) and
  // shows "Server: %s\n\nError while connecting the server.\nPlease check
  // the server connection and restart the command.".
  void ReportServerConnectError(QObject *window, int server);
  // The display kind of a device state byte for the current controller.
  int GetDeviceDisplayKind(uint8_t state) const;
  // The capacity in blocks of working disk array index (device_kinds.h).
  uint32_t GetArrayCapacity(int index);
  // The activity entry of the current server and controller.
  CControllerActivity CurrentActivity() const;

  // ---- State the rest of the client sets.
  SettingsContext settings_context;
  ClientSettings settings;
  AlertSettings alerts;
  std::atomic<bool> m_bClosing{false};     // set once, when the main window starts to close
  std::atomic<bool> m_bTerminated{false};  // SIGTERM asked for the close: nothing put off, no box

  // The application's one server connection, built with it over its
  // context: unconnected until the sign-on connects it.
  CServerConnection &Connection() const { return *own_connection_; }

  // The edition (m_nEdition is brand.edition).
  const BrandValues &Brand() const { return brand_; }
  // The menu, toolbar and accelerator commands (the message map).
  common::CommandRouter commands;
  // The link's view of the application, its boxes and its clock.
  ClientContext &Context() { return context_; }
  plat::Interaction *Interaction() const { return context_.interaction; }
  plat::Clock &Clock() const;
  // A message box with the product title as caption. Returns the answer
  // (IDCANCEL without an interaction).
  int ShowBox(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons = plat::BoxButtons::Ok,
              int default_button = 0);
  // ShowBox for the boxes about a server that is not online.
  common::ServerBox ServerBoxes();
  // The hand-over file of the single-instance check (empty without a data
  // folder).
  const std::string &HandOverFile() const;

  uint32_t m_nRefreshFlags = 0;          // of the batch arriving (event_arrival.h); UI thread
  QPointer<QWidget> m_pAlarmDlg;
  QPointer<CGlobalStatus> m_pGlobalStatus;
  QPointer<QObject> &m_pControllerWnd;   // the link's controller_window
  QPointer<QWidget> m_pTargetView;
  std::vector<std::string> m_rememberedUsers{""};
  std::vector<std::string> m_rememberedPasswords{""}; // memory only, never written
  QPointer<QWidget> m_pWizard;
  std::string m_szControllerLabel;        // "%s, %s-%d"
  std::atomic<uint8_t> &m_nController;    // the link's current_controller
  int m_nControllerIndex = 0;             // in the frame's controller combo
  int m_nServer = 0;                      // in the Global Status view's list; kNoServer
  int m_nTarget = 0;
  int m_nChannel = 0;
  uint32_t m_bEnclosureKind1 = 0;
  uint32_t m_bEnclosureDiscovery = 0;
  uint32_t m_bBbuPresent = 0;
  uint32_t &m_bBusy;                      // a configuration edit is open: the link's busy
  uint32_t m_bRememberPassword = 1;
  QPointer<CMainFrame> m_pFrame;
  QPointer<QWidget> m_pLongOpStatusDlg;
  QPointer<QWidget> m_pInitStatusDlg;
  std::atomic<uint32_t> m_bDriveFailedInWizard{0};
  uint32_t m_bIllegalConfig = 0;
  uint32_t m_bAdministrator = 0;
  uint32_t m_bManualExpandAllowed = 0;
  uint32_t m_bAssistedExpandAllowed = 0;
  int64_t m_tStarted = 0;                 // seconds since 1970, at construction
  std::string m_strConfigFile;
  uint32_t m_bSaveConfigPending = 0;
  std::atomic<bool> &m_bBridge;           // the link's bridge_open
  // The frame's show state at start-up (0 normal, 1 minimised, 2
  // maximised), from the saved placement.
  int show_command = 0;

private:
  ClientContext &context_;
  // The test button's commands still to run, and whether one runs
  // (StartAlertCommandBeside; user-interface thread).
  std::deque<std::string> beside_commands_;
  bool beside_command_running_ = false;
  void StartNextCommandBeside(QObject *owner);
  std::unique_ptr<CServerConnection> own_connection_;
  std::unique_ptr<ConnectionPort> own_port_;
  std::unique_ptr<ConfigEngine> own_engine_;
  bool sets_confirmation_ = false; // the context's typed YES is this object's
  AppStart start_;
  BrandValues brand_;
  bool FsiMode() const;
  // The names and type the saved configuration report prints.
  void NameConfigurationReport();
  std::string ServerName(const sockaddr_in &sender, std::string *dotted);
  // An event's sender and packet as the user-interface thread takes them.
  struct ArrivedEvent {
    sockaddr_in peer;
    proto::KivsEventInfo event;
    bool silence;
  };
  void TakeEvent(const sockaddr_in *sender, uint8_t *packet, size_t length, bool silence);
  void ApplyArrivedEvent(const ArrivedEvent &arrived);
  void AppendEventToLogView(const struct ViewerEvent &event);
  // A view a factory made, into the frame's MDI area under title; false
  // after the failure box when there is none.
  bool ShowInFrame(QWidget *view, const char *title, const char *failure);

  // Guards the log settings in settings and the launch entries in alerts:
  // the intake reads them on the listener thread.
  mutable std::mutex alert_lock_;

  mutable std::mutex viewer_lock_;
  CListOutputFrame *viewer_ = nullptr; // cleared by the viewer's destructor

  common::CServerNameMap server_names_; // m_serverNames: address to name
  common::LaunchSlot launch_slot_;       // the launch record

  common::RecentEventFilter recent_;
  plat::HelpRouter help_router_;
  common::SingleInstance single_instance_;
  // The settings file, read once at start-up and kept to the end.
  std::unique_ptr<plat::ProfileInMemory> settings_in_memory_;
  std::unique_ptr<common::EventListener> listener_;
  bool handed_over_ = false;
  QObject *splash_filter_ = nullptr;
};

// The application object: the last one built that still exists.
CClientApp &App();
// The same, or none.
CClientApp *AppIfAny();

} // namespace san
