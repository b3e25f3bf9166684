// The host client's application object: the context the link, the
// configuration model and the event intake read (link/client_context.h),
// and on top of it the settings, the event and alert state, the windows
// and their makers, the commands and the sign-on.
//
// Events arrive on the listener thread while the user-interface thread
// reads and edits the same state: flags are atomic, the server groups, the
// alert settings and the viewer pointer each have a lock, and the server
// name map holds its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "clients/common/events/alert_entries.h"
#include "clients/common/files/command_line.h"
#include "clients/common/shell/command_router.h"
#include "clients/common/shell/offline_server.h"
#include "clients/common/engine/controller_activity.h"
#include "clients/common/events/event_log_file.h"
#include "clients/common/events/event_repeats.h"
#include "clients/common/link/host_bridge.h"
#include "clients/common/events/launch_slot.h"
#include "clients/common/files/server_groups.h"
#include "clients/common/link/server_names.h"
#include "clients/host/files/alert_settings.h"
#include "clients/host/files/settings_file.h"
#include "clients/host/link/client_context.h"
#include "clients/host/shell/window_ref.h"
#include "clients/host/shell/command_windows.h"
#include "clients/platform/clock.h"
#include "clients/platform/help.h"
#include "clients/platform/interaction.h"
#include "clients/platform/profile.h"
#include "clients/platform/sockets.h"
#include "protocol/kivs_event_info.h"

// Forward declarations only: a Qt header here would bring its "slots" and
// "signals" words into every file that reads the application object.
class QDialog;
class QObject;
class QWidget;
namespace common {
class SingleInstance;
}

namespace host {

class CListOutputFrame;
class CMainFrame;
class CommitPrompts;
class ControllerViewApi;
struct LogViewEvent;

// How the program was started. The defaults are a start without files.
struct AppStart {
  std::string command_line; // the arguments, blank-separated, without any u option
  // The u option's pair, taken from the arguments before they were wiped.
  std::optional<common::SignOnPair> user_pair;
  std::string data_folder;  // plat::ClientDataFolder's; empty: none
  std::string executable_path;
  const plat::SocketTable *sockets = nullptr; // the socket library's source (BSD when none)
  common::BridgeConfig bridge;                // the launcher's FIFOs (KivBridgeConfig's when the names are empty)
};

// The launched-program slots: one per launch entry, the first ten.
inline constexpr size_t kLaunchSlots = 10;

// The controller view as event arrival reaches it: the window that takes
// the posted messages (the error tables' notices and the invalidation).
// The view sets it when it opens and clears it when it closes; a message
// posted to a window that is gone is dropped.
struct ControllerViewTarget {
  std::atomic<QObject *> window{nullptr};
};

struct CClientApp : ClientContext {
  CClientApp();
  ~CClientApp() override;
  // The device and logical drive the controller view's mouse chose last.
  int m_CurrentChannel = 0;
  int m_CurrentTarget = 0;
  int m_CurrentLogicalDrive = 0;
  // ---- Event intake and alerts.

  // Set at start-up when the launcher bridge opened: help, host commands
  // and alert scripts go through the launcher. It does not change later.
  std::atomic<bool> m_BridgeOpen{false};
  // 1: the sending server is to be probed again; 3: also redraw the
  // controller view (bit 1). Collected over a forwarder's batch.
  std::atomic<int> m_PendingRefresh{0};
  std::atomic<int> m_CaptureRunning{0};  // a performance capture runs
  std::atomic<bool> m_WizardOpen{false}; // the configuration wizard is shown
  std::atomic<int> m_DriveFailedInWizard{0};
  std::atomic<bool> m_ErrorTableOpen{false}; // the Error Table sheet is shown
  // NT family: server names are asked of the resolver.
  int m_PlatformFlag = 1;
  // The viewer's log settings and size (EVENTLOGENABLED, CLEARLOGFILE,
  // EVENTLOG_FILE_NAME, EVENTTABLESIZE).
  common::EventLogSettings m_LogSettings;
  int m_LogViewSize = 100;

  common::CServerNameMap m_ServerNames;
  common::RecentEventFilter m_RecentEvents; // forwarder resends
  std::array<common::LaunchSlot, kLaunchSlots> m_LaunchSlots;
  ControllerViewTarget m_ControllerView;

  // ServerGroupTable, under its lock.
  common::ServerGroupTable ServerGroups() const;
  void SetServerGroups(const common::ServerGroupTable &groups);
  // EditServerGroups: edit runs on the table under its lock (the listener
  // adds discovered servers meanwhile); it must not call back here.
  void EditServerGroups(const std::function<void(common::ServerGroupTable &)> &edit);
  // The alert settings (COMM_SECTION) the dispatch follows, under their lock.
  AlertSettings Alerts() const;
  void SetAlerts(const AlertSettings &alerts);

  // The help routine, which hands topics to the bridge while it is open
  // (none: help is not shown without the bridge).
  plat::HelpRouter *m_HelpRouter = nullptr;
  // DoWinHelp (shell/host_bridge.cpp): the help router (through it the
  // launcher while the bridge is open). Returns 0.
  int DoWinHelp(const plat::HelpRequest &request);

  // The Log Information Viewer, under its lock; its destructor clears it.
  CListOutputFrame *LogViewer() const;
  // CreateLogViewer: builds the viewer over the log settings (the caller
  // owns the window); it stays the application's until it is destroyed.
  CListOutputFrame *CreateLogViewer(QWidget *parent = nullptr);

  // The event handler (shell/event_arrival.cpp) ...
  // OnControllerEvent: the listener's handler for one packet (at least 44
  // bytes, checked by the listener), on the listener thread, or the Global
  // Status view's silence event on the user-interface thread. A resend of
  // one of the last 64 packets handled is dropped.
  void OnControllerEvent(const sockaddr_in *sender, uint8_t *packet, size_t length) override;
  // ProcessEventRecord: the row, the log line and the alerts of one event.
  void ProcessEventRecord(const std::string &source, const std::string &server_name,
                          const proto::KivsEventInfo &event);
  // AppendEventToLogView: the viewer's AddEvent, unless closing.
  void AppendEventToLogView(const LogViewEvent &event);
  // RegisterDiscoveredServer: the sender's "a.b.c.d " into the group
  // "Discovered" (made when missing) unless a group lists it already.
  void RegisterDiscoveredServer(const sockaddr_in &sender);
  // FormatCurrentTime: the local time as the 24-character date and time text.
  std::string FormatCurrentTime() const;

  // ... and the alert dispatch (shell/alert_dispatch.cpp).
  // DispatchAlerts: the alerts the effective alarms word names, in order
  // sound, pager, e-mail, fax, launch; stops at an entry boundary when
  // closing starts.
  void DispatchAlerts(uint32_t alarms, uint32_t user_event_id, char severity_letter, const std::string &server_name,
                      const std::string &source, const std::string &description);
  // SerialLock: one user of the serial line at a time, from the port's
  // opening to its closing: the pager dispatch (listener thread, or the
  // Global Status view's silence events), the Settings sheet's modem test
  // and an entry's pager Test.
  static std::mutex &SerialLock();
  // SendPager: one page (the serial port must be open). False when the
  // line did not take it whole (common::SendPagerMessage).
  bool SendPager(const CPagerRecipient &recipient, const std::string &text);
  // LaunchApplication: the entry's program in its slot (0-9); a program
  // that cannot start shows "<command line> cann't be started.".
  void LaunchApplication(const CLaunchAppEntry &entry, size_t slot);
  // GetAlertLevelName: the alert prefix and the level text of the letter.
  std::string GetAlertLevelName(char severity_letter) const;

  // ---- Start, views and the end (shell/client_app_start.cpp,
  // shell/client_app_views.cpp).

  AppStart m_Start;
  SettingsContext m_SettingsContext; // the settings file: empty path, none
  // The settings file's values; the server groups live in ServerGroups().
  ProfileSettings m_Settings;
  // The frame's show state at start-up from the saved placement (0
  // normal, 1 minimised, 2 maximised).
  int m_ShowCommand = 0;
  int m_Busy = 0;              // a configuration session runs
  // The current controller's position in the frame's controller box
  // (m_CurrentController is its number).
  int m_CurrentControllerPosition = 0;
  bool m_HandedOver = false;   // InitInstance ended: another instance took the line
  bool m_ClassRegistered = false; // the single-instance socket listens

  // The windows; a set pointer means the window exists.
  WindowRef m_MainFrame;
  WindowRef m_GlobalStatusView;
  WindowRef m_ControllerViewWnd;     // the open controller view
  WindowRef m_ControllerViewCreated; // the same, from creation to destruction
  WindowRef m_TargetIdView;
  WindowRef m_StatisticsSheet;
  // The statistics history files used in this run, newest first (at most 3).
  std::vector<std::string> m_RecentHistoryFiles;
  void NoteRecentHistoryFile(const std::string &path) {
    std::erase(m_RecentHistoryFiles, path);
    m_RecentHistoryFiles.insert(m_RecentHistoryFiles.begin(), path);
    if (m_RecentHistoryFiles.size() > 3) m_RecentHistoryFiles.resize(3);
  }
  WindowRef m_Wizard; // the configuration wizard sheet
  // Makers of the views other windows bring (none: "Failed to create ...").
  std::function<QWidget *()> m_ControllerViewFactory;
  std::function<QWidget *(int device)> m_TargetIdViewFactory;
  std::function<QWidget *()> m_GlobalStatusViewFactory;

  CMainFrame *MainFrame() const;
  // The controller view's operations, when one exists.
  ControllerViewApi *ControllerView() const;

  // ---- What the controller view's refresh sets for the commands and pages.
  int m_ExpandManualAllowed = 1; // Expand Array in manual configuration
  int m_ExpandAutoAllowed = 1;   // expansion in automatic and assisted configuration
  int m_BatteryUnitPresent = 0;  // "Intelligent BBU" is offered
  int m_ClusterMapAvailable = 0; // "Cluster Map" is offered
  // The path console's program is named in the registry: read at start,
  // after the Settings sheet's OK and by the command itself, never by the
  // command rules' updates.
  bool m_PathConsoleFound = false;
  int m_ControllerLoadFailed = 0;
  // "<server>, Controller-<n>" of the controller view's controller.
  std::string m_ControllerLabel;
  // The administrator flag of the server the controller view shows.
  int m_GlobalAdministrator = 0;

  // The modeless windows of the maintenance dialogs, the statistics and the
  // wizard that the controller view opens or closes (a set pointer: the
  // window exists), and their makers; a maker that has not come yet makes
  // nothing, a closer that has not come posts WM_CLOSE.
  WindowRef m_LongOpStatusDlg;
  WindowRef m_InitStatusDlg;
  WindowRef m_PatrolStatusDlg;
  WindowRef m_ErrorTableSheet;
  // The menu commands' windows are among them (CommandWindows).
  struct WindowMakers : CommandWindows {
    std::function<QWidget *(QWidget *parent)> long_op_status;         // COperationStatusDlg
    std::function<QWidget *(QWidget *parent, int mode)> init_status; // CInitStatusDlg, 0 fore-, 1 background
    // OnNewEntries of the open Error Table sheet's page for message 0x411, 0x413 or 0x415.
    std::function<void(QWidget *sheet, uint32_t message)> error_table_new_entries;
    // Each closes its window through the window's own close handling.
    std::function<void(QWidget *)> close_long_op_status, close_patrol_status, close_init_status,
        close_error_table, destroy_statistics, close_wizard;
    // The modal "Enclosure Information" sheet (flags 0x288).
    std::function<void()> run_enclosure_sheet;
    // The current controller's enclosure report: any enclosure, and the
    // overall status (0 OK, 1 warning, 2 critical); none: no report.
    struct EnclosureSummary {
      bool has_enclosures = false;
      int overall = 0;
    };
    std::function<bool(EnclosureSummary &)> read_enclosure_report;
    // The modal device and logical-drive dialogs the controller view and the
    // Target ID view open: "Device Information" 132 for a disk, 579 for
    // another device (with its display kind), "Logical Drive Information"
    // 135 for the current logical drive.
    std::function<void(int channel, int target, int lun)> run_device_info;
    std::function<void(int channel, int target, int lun, int kind)> run_device_summary;
    std::function<void()> run_logical_drive_info;
    // The modal "Transport Information" of a logical drive (the Logical
    // Drive Information dialog's "Transport...").
    std::function<void(QWidget *parent, int logical_drive)> run_transport_info;
  } m_WindowMakers;

  // InitInstance: the single instance, the profile's version stamp, the
  // launcher bridge, the settings, the event definitions, the socket
  // library, the mail library (not under the launcher) and the main frame.
  // False ends the program: another instance took the command line
  // (m_HandedOver), the single-instance socket or the frame could not be
  // made, or "Failed to load WINSOCK library.".
  bool InitInstance();
  // ExitInstance: the alert lists, the groups and the remembered pairs go
  // (the passwords overwritten first); the listener is stopped and the
  // socket library, mail and serial channel end; the single-instance socket
  // goes. Returns 0.
  int ExitInstance();
  // ActivatePreviousInstance: 1 when no other instance runs; else 0 after
  // it came forward and was handed the command line without its u options
  // ("Can't write Profile for error #%d (%s)" when the file cannot be written).
  int ActivatePreviousInstance();
  // InitProfile: the settings file of the install directory; writes the
  // version text as PROGRAM_PARAMETER's VERSION when it differs ("Can't
  // initialize Profile for error #%d (%s)").
  void InitProfile();
  // SaveSettingsOnClose: sets the closing flag, stores the alert settings
  // and then the settings ("Current setting can't be saved to Profile for
  // error #%d (%s)" on failure).
  void SaveSettingsOnClose();
  // InitCommChannel (the frame's start-up step): the serial alert channel
  // with owner as its notices' window and the alert settings loaded.
  int InitCommChannel(QObject *owner);
  // The hand-over file of the single-instance check ("" without a data folder).
  const std::string &HandOverFile() const;

  // The views: 1, or 0 after the failure box (the pointer stays empty).
  int CreateGlobalStatusView();
  int CreateControllerView();
  int CreateTargetIdView(int device);
  // The viewer in the frame's MDI area (CreateLogViewer above builds it).
  int CreateLogViewerWindow();
  // AbortWizardOnDriveFailure: when a drive of the current controller
  // failed while the wizard was open, tells so, closes the wizard, clears
  // the flag and answers 1; else 0.
  int AbortWizardOnDriveFailure();
  // RunModal: dialog through the interaction (its own loop without one);
  // its result, QDialog::Accepted or Rejected.
  int RunModal(QDialog &dialog);
  // A box with the product title as caption; IDCANCEL without an interaction.
  int ShowBox(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons = plat::BoxButtons::Ok);
  // ShowBox for the boxes about a server that is not online.
  common::ServerBox ServerBoxes();

  // The menu, toolbar and accelerator commands.
  common::CommandRouter m_Commands;

  // ---- Menu commands (shell/menu_commands.cpp, shell/configuration_commands.cpp).

  // The path chosen in the last Open Configuration.
  std::string m_LastConfigurationFile;
  // The typed confirmations of configuration changes (none: every change
  // is refused).
  CommitPrompts *m_CommitPrompts = nullptr;
  // The program's own confirmations, which m_CommitPrompts points at.
  std::unique_ptr<CommitPrompts> m_OwnCommitPrompts;
  // BeginConfigurationSession: with the wait cursor, the engine's firmware
  // level, the busy flag, no selected array, and the engine prepared for
  // the current controller. InitConfigurationEngine's result: 0, or 1 when
  // the controller list cannot be read (the busy flag is then cleared and
  // the server connection box shown); 1 also without a controller view.
  int BeginConfigurationSession();
  // SetEngineFirmwareLevel: the connection's firmware number and
  // configuration kind into the engine (nothing without a view).
  void SetEngineFirmwareLevel();
  // ClearConfigurationNow: clears the current controller's configuration
  // (see configuration_commands.cpp). 0 cleared, else the failing step's status.
  int ClearConfigurationNow();
  // The senders of the information, flash and firmware image dialogs: the
  // connection's exchanges for the current controller, results unchanged.
  int SendCurrentControllerIoctl(std::span<const uint8_t, 16> record, std::span<uint8_t> data);
  int SendCurrentControllerDirectCommand(uint8_t mailbox_command, uint8_t transfer_code, uint32_t length, uint8_t lun,
                                         uint8_t target, uint8_t channel, uint8_t byte111, uint8_t sub_opcode,
                                         std::span<const uint8_t, 10> parameters, std::span<uint8_t> data);
  // Help without the bridge: the client's topic table and html/ folder.
  std::unique_ptr<plat::HelpRouter> m_OwnHelpRouter;
  // Set by SIGTERM's close request: the close puts nothing off.
  bool m_Terminated = false;
  // Set when the close let a listener run on: the program ends at once
  // after the loop, without ExitInstance (the settings are saved).
  bool m_ExitWithoutFrees = false;

  // ---- Sign-on and server connection (shell/sign_on.cpp).

  // The application's one server connection, built with it and bound to
  // it: unconnected until the sign-on connects it.
  CServerConnection &Link() const { return *m_Link; }

  // AddSignOnPair: appends the pair, writes it into pair 0 as well and
  // makes the appended index the current server's pair.
  void AddSignOnPair(const std::string &user, const std::string &password);
  // SignOn: the dialog loop, three tries at most. 1 signed on, 0 not.
  int SignOn();
  // ConnectCurrentServer: Link() connected and signed on to the
  // current server (the remembered pair first while the remember choice is
  // set), and the driver version read. 1 or 0.
  int ConnectCurrentServer();
  // FindCurrentGroupIndex: the first group named as the current group;
  // -1 without groups, without a current group or without a match.
  int FindCurrentGroupIndex() const;
  // The Sign On (32821) and Controller View (32874) commands.
  void OnSignOn();
  void OnControllerView();
  // What the Sign On dialog shows and gives back.
  struct SignOnEntry {
    std::string server; // shown read-only
    std::string user, password;
    int remember = 1;
  };
  // Sends a command to the main frame or a message to the controller view
  // and waits for it (tests watch the order).
  std::function<void(uint32_t)> m_SendFrameCommand;

private:
  mutable std::mutex m_ServerGroupLock;
  common::ServerGroupTable m_ServerGroups;
  mutable std::mutex m_AlertLock;
  AlertSettings m_Alerts;
  mutable std::mutex m_LogViewerLock;
  CListOutputFrame *m_LogViewer = nullptr;
  std::mutex m_FaxNoticeLock;
  std::set<std::string> m_FaxNoticed; // numbers told they need a fax script
  std::unique_ptr<common::SingleInstance> m_SingleInstance;
  // The settings file, read once at start-up and kept to the end.
  std::unique_ptr<plat::ProfileInMemory> m_SettingsInMemory;
  QObject *m_SplashFilter = nullptr;
  std::unique_ptr<CServerConnection> m_Link;
};

// The application's object.
CClientApp &TheApp();

} // namespace host
