// CardViewModel: the controller view without its window. It owns the
// view's record (CardViewData), the configuration engine that plans over
// it (its configuration exchange through the connection), the
// configuration topologies and the two configuration editors, and
// runs the refresh that re-reads the controller through the current
// connection (card_view_refresh.cpp), the device load
// (card_view_devices.cpp), the logical-drive load and the queries the
// pages and dialogs ask (card_view_logical.cpp).
//
// It runs on the user-interface thread. Boxes go through the
// application's interaction; the window gives the hooks a refresh needs
// of it (the Installation Aborted dialog, closing, sizing).
//
// Operations return 0 for success and -1 for failure (after their box)
// unless they say otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clients/host/card/card_view_data.h"

namespace common {
class CControllerActivity;
}

namespace host {

struct CClientApp;
class CServerConnection;
class CControllerComboBox;
class ConfigEngine;
class ConnectionConfigTransport;
class CConfigEditor;
class CConfigTopology;
struct WizardRecord;

// Controller report (GetControllerInfoNew) bytes, header included.
namespace report {
inline constexpr size_t kLogicalDrives = 26, kFirmwareMinor = 28, kFirmwareMajor = 29, kBuild = 34,
                        kChannels = 36, kTargets = 38, kStripeBytes = 56, kCacheLineBytes = 68, kTurn = 73,
                        kSizeValue = 88, kTypeCode = 109, kFlags = 110, kByte115 = 115, kFailureMask = 117;
inline constexpr uint16_t kFlagBatteryUnit = 0x0001; // a battery backup unit is fitted
inline constexpr uint16_t kFlagNewInterface = 0x0100;
} // namespace report

// Controller information (GetControllerInfo) data bytes.
namespace info {
inline constexpr size_t kImageType = 7, kBuildByte = 66, kLogicalDrives = 160, kChannels = 176,
                        kTargetsOfChannel = 180, kChannelFlags = 188, kDefaultStripeCode = 454, kGroups = 474,
                        kSuspended = 476;
} // namespace info

// The window size of a laid-out view in a frame whose client room is
// room_width x room_height; scroll bars (h_bar high, v_bar wide) are added
// to the direction that still fits when the other does not.
struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize &) const = default;
};
WindowSize FitViewWindow(int content_width, int content_height, int room_width, int room_height, int h_bar,
                         int v_bar);

// The device display kinds 0-19 and their names; kinds 11-19 are devices
// other than disks.
const char *DeviceDisplayKindName(int kind);

// GetDeviceInfoDisplayKind: the display kind (0-19) of a device record
// (qrc_physdev_stat_s): a disk by its state, other devices by their type.
int GetDeviceInfoDisplayKind(const uint8_t *record, bool new_interface);

class CardViewModel {
public:
  // The text metrics of the view's font.
  struct Metrics {
    int line = 13;
    int char_width = 6;
    int devices_heading = 0; // the width "Physical Devices (MB):" takes in the heading font
    int devices_note = 0;    // the width kNoAdapterDevices takes in the view's font
  };
  // The line under the channel boxes of a host adapter the server lists
  // no device on (kivdrvd scans array controllers only).
  static constexpr const char *kNoAdapterDevices = "The server lists no devices on this host adapter.";
  // What the window does for a refresh.
  struct WindowHooks {
    // Runs dialog 742 ("Installation Aborted"); true after Accept. None:
    // declined.
    std::function<bool()> run_installation_aborted;
    // Closes the view's window.
    std::function<void()> close_view;
  };

  CardViewModel(CClientApp &app, CServerConnection &link, CControllerComboBox *combo = nullptr);
  ~CardViewModel();
  CardViewModel(const CardViewModel &) = delete;
  CardViewModel &operator=(const CardViewModel &) = delete;

  CardViewData data;
  WindowHooks hooks;
  // The refresh switch: while off, a refresh does nothing and returns 0.
  int refresh_switch = 1;

  ConfigEngine &Engine() { return *engine_; }
  // The editor the view draws from, and the one ReloadConfiguration re-reads.
  CConfigEditor &ViewEditor() { return *editors_[0]; }
  CConfigEditor &WorkEditor() { return *editors_[1]; }
  const std::vector<std::unique_ptr<CConfigTopology>> &Topologies() const { return topologies_; }
  CServerConnection &Link() { return link_; }
  CClientApp &App() { return app_; }

  // ---- Creation and refresh (card_view_refresh.cpp) ----

  // The creation's steps before the window has controls: the load-failed
  // flag cleared, the view's controller and server, the targets-per-column
  // setting, the controller list (its box on failure) and the metrics.
  int Create(Metrics metrics);
  // The refresh: a full one while the view is not laid out. The connection
  // box, ReportServerConnectError's, or the declined 742 end it with -1.
  // While the wizard is open its working editor and the engine's tables
  // stay as the wizard left them.
  int RefreshController();
  // After the wizard closed: the working editor is read again when the
  // last refresh passed it by while the wizard was open.
  void ReloadPassedWorkEditor();
  // The logical-drive scroll bar: shown with range 0..max.
  bool ld_scroll_shown = false;
  int ld_scroll_max = 0;
  bool ld_label_shown = false;
  bool enclosure_button_shown = false;
  int enclosure_status = 0; // the button's state box
  // kNoAdapterDevices is shown, beside the channel boxes where an array
  // controller's logical drives are.
  bool devices_note_shown = false;
  // Set by a full refresh: the window sizes itself and places its controls.
  bool full_refresh_done = false;

  // ---- Tables (card_view_devices.cpp, card_view_logical.cpp) ----

  // 0, or -1 when the configuration cannot be read.
  int LoadPhysicalDevices();
  // Always 0.
  int LoadLogicalDrives();
  bool CanCheckConsistency(int drive, bool ask);
  // Blocks of disk array `array` of the connection's table (0 for an index
  // outside it).
  uint32_t GetArrayCapacity(int array) const;
  bool AreAllLogicalDrivesOnline() const;
  void BuildArrayDriveIndex();
  int CollectHotSpareDrives();
  void ReloadConfiguration(bool full);
  void UpdateEnclosureFlag();

  // ---- The controller's kind ----
  uint8_t GetCurrentControllerType() const;
  bool IsArrayController() const { return (GetCurrentControllerType() & 0x80) == 0; }
  bool IsCurrentControllerInC0Range() const { return (GetCurrentControllerType() & 0xF0) == 0xC0; }
  bool IsCurrentControllerInB0Range() const { return (GetCurrentControllerType() & 0xF0) == 0xB0; }
  // The controller number of the view's entry (the requests' controller byte).
  uint8_t ControllerNumber() const;

  // The server's display name.
  std::string ServerName() const;
  // "Server: <name>\n\nError while connecting the server. ..." with the error icon.
  void ShowServerConnectionBox() const;
  // The text of the view's window ("Controller View (<label>, <user>)").
  std::string window_title;
  // The packed firmware version (BCD major, minor, build, turn), the
  // firmware image type the flash utility accepts, and firmware below 5.72.
  uint32_t packed_version = 0;
  uint32_t image_type = 16;
  int old_firmware = 0;

private:
  int ReadControllerReports();
  int ReadReportOfLaidOutView();
  int ReadNewInterfaceInformation();
  void LayOutChannels(int count);
  void SetLimits(bool new_interface);
  int LoadTopologies();
  void SetTitle();
  void FinishLayout();
  void LoadLogicalDriveList();
  void CheckClusterMap();
  // The current controller's activity entry, as a copy; UpdateActivity
  // changes it in one call under the Global Status list's lock.
  common::CControllerActivity Activity() const;
  void UpdateActivity(const std::function<void(common::CControllerActivity &)> &change) const;
  void ReportConnectError() const;
  void PublishEntries();

  // Device load steps.
  void ScanDevices();
  void FillDevice(const uint8_t *record);
  void CollectExpansionCandidates(int &manual_fit, int &auto_fit);
  void ReadTarget7();
  int DisplayKindOf(const uint8_t *record) const;

  CClientApp &app_;
  CServerConnection &link_;
  CControllerComboBox *combo_;
  int devices_note_width_ = 0;
  std::vector<ControllerListEntry> entries_;
  std::unique_ptr<ConfigEngine> engine_;
  // The engine's new-interface reads and writes go through link_.
  std::unique_ptr<ConnectionConfigTransport> transport_;
  std::vector<std::unique_ptr<CConfigTopology>> topologies_;
  std::unique_ptr<CConfigEditor> editors_[2];
  // The last refresh left the working editor to the open wizard.
  bool working_passed_ = false;
};

} // namespace host
