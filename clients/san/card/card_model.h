// CardModel: what the controller window knows of its controller and the
// logic of its panes without widgets: the reload that reads the whole
// controller through the server (controller list, information, the
// configuration, the device walk, the logical drives), the description it
// writes, the channel layout of the device view and its hit tests, and
// the small operations the wizard and dialogs call on the window.
//
// It runs on the user-interface thread with the current connection. The
// Global Status view's record of the server (the controller lists and the
// activity entries) is reached through ServerRecords.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/san/controller_activity.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/engine/array_items.h"
#include "clients/san/shell/server_records.h"

namespace san {

class CClientApp;
class CServerConnection;
class ConfigEngine;

// The records of one server for programs without the Global Status view:
// every controller of the list in the combo, no activity entries.
class ListedControllers : public ServerRecords {
public:
  explicit ListedControllers(std::string server_name) : name_(std::move(server_name)) {}
  void LoadControllers(int server, std::span<const uint8_t> reply, const CServerConnection &link) override;
  CControllerActivity *Activity(int, int) override { return nullptr; }
  std::string ServerName(int) override { return name_; }
  std::vector<uint8_t> ComboControllers() override { return combo_; }

private:
  std::string name_;
  std::vector<uint8_t> combo_;
};

inline constexpr int kMaxListedDrives = 32;
inline constexpr int kColumnPitch = 55;
inline constexpr int kRowPitch = 16;
inline constexpr int kMemberBarWidth = 51;
inline constexpr int kMemberBarHeight = 16;

// A channel of the device view: its targets, columns and box width.
struct ChannelLayout {
  uint8_t targets = 0;
  uint8_t columns = 0;
  uint16_t box_width = 0;
};

// A point in the device view's picture (scrolled coordinates).
struct CardPoint {
  int x = 0, y = 0;
};
struct CardRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(CardPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

class CardModel {
public:
  // Text metrics of the view's font, which the geometry derives from.
  struct Metrics {
    int text_height = 13;
    int avg_char_width = 6;
  };
  CardModel(CClientApp &app, CServerConnection &link, ControllerDescription &description,
            ServerRecords &servers, Metrics metrics);

  // ---- Loading ----

  // Refresh: the whole reload. 0, or -1 after its box (the window keeps
  // its previous contents). First load: also the channel layout.
  int Refresh();
  // LoadDevices: configuration, device walk, cells, device table and the
  // expansion candidates. 0 or -1.
  int LoadDevices();
  // LoadLogicalDrives: the logical-drive list and the activity entry. 0.
  int LoadLogicalDrives();
  // The display kind of a device record (the record as the server gives it).
  int DisplayKindOf(std::span<const uint8_t> record) const;
  // The box of a server that cannot be reached.
  void ReportConnectError(int server_index);

  // ---- The device view's geometry ----

  // HitTestCell: the slot number (channel x TargetsPerChannel + target) of
  // the present member bar under the point, -1 for none; sets the
  // application's m_nChannel and m_nTarget and pressRect.
  int HitTestCell(CardPoint point);
  // Where channel i's box starts (picture x).
  int ChannelBoxLeft(int channel) const;
  // Cell (channel, target)'s bar in the cage (cage coordinates).
  CardRect MemberBarRect(int channel, int target) const;

  // ---- Operations the wizard and dialogs call ----
  void CopyLogicalDrivesToEngine(ConfigEngine &engine) const;
  int CollectHotSpareDrives(ConfigEngine &engine) const;
  void BuildArrayDriveIndex(ConfigEngine &engine) const;
  int AllLogicalDrivesOnline() const;

  // ---- State (the Part's names) ----
  int loadFailed = 0;
  int controller = 0;
  int server = 0;
  uint32_t totalLogicalMB = 0, totalPhysicalMB = 0;
  int ldCount = 0;
  int selectedCell = -1, selectedCell2 = -1;
  std::array<CLogDrvItem, kMaxListedDrives> ldItems{};
  int dblclkPending = 0;
  int textHeight = 0, avgCharWidth = 0, leftMargin = 0, topMargin = 0, textOffset = 0;
  int vStep = 0, hStep = 0;
  int cageWidth = 0, cageHeight = 0;
  int firstLoad = 1;
  int layoutChanged = 0;
  int paneWidth = 0, paneHeight = 0;
  int contentWidth = 0, contentHeight = 0;
  int unconfiguredDrivePresent = 0;
  int needsRedraw = 1;
  int targetsPerColumn = 16;
  int columnHeight = 0, channelBoxHeight = 0;
  std::array<ChannelLayout, kMaxCellChannels> channels{};
  uint32_t stripeKB = 0, cacheLineKB = 0;
  uint8_t typeCode = 0;
  CardRect pressRect, cageRect;
  // "Controller View (<label>, <user>)", set by each reload.
  std::string windowTitle;
  // The last load's logical drives with a RAID code the client does not
  // know (each load asks once).
  int unknownRaidShown = 0;

private:
  // The daemon reports device and logical-drive states in the new
  // interface's coding whenever the controller's capability word says so,
  // whatever commands the firmware takes.
  bool StatesInFsiCoding() const { return (d_.ControllerCapabilityWord & 0x0100) != 0; }
  int FirstLoadDescription();
  int LaterLoadDescription();
  void ReadFsiInformation(bool first_load);
  void LayOutChannels();
  void WalkDevices();
  void FillDevice(std::span<const uint8_t> record);
  void CollectExpansionCandidates();
  void ReadTarget7();

  CClientApp &app_;
  CServerConnection &link_;
  ControllerDescription &d_;
  ServerRecords &servers_;
};

// MapLogicalDriveState: a controller's logical-drive state byte as the
// pane draws it (0 online, 1 critical, 2 offline, 5 other).
int MapLogicalDriveState(uint8_t state, bool fsi);

} // namespace san
