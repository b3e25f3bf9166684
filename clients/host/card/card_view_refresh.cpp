// The controller view's refresh: the controller list, the reports of the
// server's controllers and (new interface) the view's controller
// information, from which the geometry, limits and capability flags of the
// connection and the engine are set; then the topologies, the tables, the
// two editors, and in a full refresh the layout.
#include <algorithm>
#include <cstdio>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/ui_bits.h"
#include "clients/host/engine/wizard_record.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;

namespace {

constexpr size_t kListCountByte = 8; // the controller-list reply's count
constexpr size_t kMaxEntries = 48;   // the controller box's entries
constexpr int kMaxGroups = 64;       // configuration groups a controller numbers
constexpr uint32_t kCapabilityLowBits = 0x1FF;
constexpr uint32_t kCapabilityPages = 0x7F;   // bits 0-6
constexpr uint32_t kCapabilityCacheLine = 0x80; // bit 7
constexpr uint32_t kCapabilityBit8 = 0x100;
constexpr uint32_t kCapabilityCluster = 0x10;   // bit 4
constexpr int kFirmware572 = 572;
constexpr uint16_t kOldStripeTable[] = {8, 16, 32, 64};
constexpr uint16_t kNewStripeTable[] = {8, 16, 32, 64, 128, 256, 512, 1024};
constexpr uint32_t kAnyImageType = 16;
constexpr size_t kClusterMapData = proto::kNcmdData;

const uint8_t *InfoData(const CServerConnection &c) { return &c.m_Buffer[proto::kNcmdData]; }

} // namespace

// Both fit tests use the sizes from before any cut, so room added for one scroll bar never makes
// the other side count as too large. A side that is cut to the room needs a bar, which takes space
// from the other side, so that side grows by the bar, up to its own room. Content 800 x 500 in a
// room of 700 x 600 with bars of 17 starts as 812 x 531 and ends as 700 x 548.
WindowSize FitViewWindow(int content_width, int content_height, int room_width, int room_height, int h_bar,
                         int v_bar) {
  WindowSize size{content_width + 12, content_height + 31};
  const bool width_fits = size.width <= room_width, height_fits = size.height <= room_height;
  if (!width_fits) {
    size.width = room_width;
    if (height_fits) size.height = std::min(size.height + h_bar, room_height);
  }
  if (!height_fits) {
    size.height = room_height;
    if (width_fits) size.width = std::min(size.width + v_bar, room_width);
  }
  return size;
}

// Prepares the text metrics and the fixed distances, then hands over to RefreshController and
// returns its result. The metrics must be stored first, because the refresh computes heights,
// rectangles and scroll positions from them.
int CardViewModel::Create(Metrics metrics) {
  app_.m_ControllerLoadFailed = 0;
  data.list_position = 0;
  data.controller_index = app_.m_CurrentControllerPosition;
  data.server_index = app_.m_CurrentServer;
  // A setting past a channel's targets counts as 126; below 1 as 1.
  data.targets_per_column_setting = std::clamp(app_.m_Settings.targets_per_column, 1, kViewTargets);
  // A negative answer here closes the view. RefreshController asks for the list again and takes
  // any nonzero answer as a failure, but leaves the view open.
  if (link_.GetControllerList() < 0) {
    app_.m_ControllerLoadFailed = 1;
    ShowServerConnectionBox();
    if (hooks.close_view) hooks.close_view();
    return -1;
  }
  ViewLayout &l = data.layout;
  l.line = metrics.line;
  l.char_width = metrics.char_width;
  l.devices_heading = metrics.devices_heading;
  devices_note_width_ = metrics.devices_note;
  l.left_margin = 2 * l.char_width;
  l.top_margin = l.char_width + l.line;
  l.ld_list_width = 22 * l.char_width;
  l.scroll_width = 2 * l.char_width;
  // Multiplying before dividing keeps the fraction as long as possible: a line of 16 gives 64 / 3
  // = 21, where 16 / 3 * 4 would give 20.
  l.v_unit = l.line * 4 / 3;
  l.h_unit = 4 * l.char_width;
  l.v_page = 5;
  l.h_page = 20 * l.char_width;
  l.label_top = l.char_width;
  l.button_height = l.line + l.line / 2;
  data.column_width = kColumnWidth;
  // Makes the refresh that follows a full one, which reads the geometry and computes the layout.
  data.not_laid_out = 1;
  return RefreshController();
}

// Returns 0 when done or when refreshing is switched off, and -1 as soon as a required read fails.
// The order matters: the reports give the group count that LoadTopologies needs, the topologies
// decide the shared mode, and the layout uses the shared heading row and the devices note.
int CardViewModel::RefreshController() {
  if (!refresh_switch) return 0;
  // The open wizard plans in the engine's tables and marks the hot spares
  // its plan takes (their device tag) in the connection's table, which the
  // refresh's reads load again: both are put aside and brought back on
  // every way out.
  struct KeepPlan {
    // Stays null unless the wizard is open, and the destructor then does nothing.
    ConfigEngine *engine = nullptr;
    CServerConnection *link = nullptr;
    EngineSnapshot plan;
    std::vector<std::pair<uint8_t, uint8_t>> spares_taken; // channel, target
    // Being a destructor, this also runs on the early returns after a failed read. The engine's
    // plan goes back first, then the tag of each noted spare is set to 0 again.
    ~KeepPlan() {
      if (!engine) return;
      engine->RestoreEngineState(plan);
      for (const auto &[channel, target] : spares_taken) link->SetDeviceTag(channel, target, 0);
    }
  } keep;
  if (app_.m_WizardOpen) {
    keep.engine = engine_.get();
    keep.link = &link_;
    engine_->SaveEngineState(keep.plan);
    // Notes the channel and target of the spares whose in-use mark is clear, since positions in
    // the table may not survive the reload. The index is held below both the count and the table's
    // size.
    for (size_t i = 0; i < link_.m_HotSpareCount && i < link_.m_HotSpares.size(); ++i)
      if (!link_.m_HotSpares[i].m_InUse)
        keep.spares_taken.emplace_back(uint8_t(link_.m_HotSpares[i].m_Channel), uint8_t(link_.m_HotSpares[i].m_Target));
  }
  app_.m_ExpandManualAllowed = 1;
  app_.m_ExpandAutoAllowed = 1;
  engine_->pages.page_state = 3;
  plat::ScopedWaitCursor cursor(app_.m_Interaction);
  data.unconfigured_disk = 0;
  // Stays false on every early return after this point; it becomes true at the end, and just for a
  // full refresh.
  full_refresh_done = false;

  if (link_.GetControllerList() != 0) {
    app_.m_ControllerLoadFailed = 1;
    ShowServerConnectionBox();
    return -1;
  }
  // Taken from the list reply before another request overwrites the shared buffer. The span passed
  // on below covers 16 bytes plus 4 for each controller, so three controllers give 28 bytes.
  const size_t count = link_.m_Buffer[kListCountByte];
  if (app_.m_GlobalStatus)
    app_.m_GlobalStatus->LoadControllers(size_t(data.server_index),
                                         std::span<const uint8_t>(link_.m_Buffer.data(), 16 + 4 * count), link_);

  // Remembered now because the full read clears not_laid_out on success, while later steps must
  // still know which kind of refresh this is.
  const bool full = data.not_laid_out != 0;
  if (full ? ReadControllerReports() != 0 : ReadReportOfLaidOutView() != 0) return -1;

  if (LoadTopologies() != 0) return -1;
  // Depends on the firmware of the selected entry alone: 6.10 gives 1 and 6.9 gives 0. A negative
  // index turns into a huge size_t and fails the range test, which leaves 0.
  data.newer_than_609 = 0;
  if (!entries_.empty() && size_t(data.controller_index) < entries_.size()) {
    const ControllerListEntry &e = entries_[size_t(data.controller_index)];
    data.newer_than_609 = FirmwareNewerThan609(e.GetFirmwareMajor(), e.GetFirmwareMinor());
  }
  // Unlike newer_than_609, this also requires the single-array flag, so it must come after
  // LoadTopologies. The connection and the editors get the same value to keep them in step with
  // the view.
  data.shared_mode = IsFirmwareNewerThan609(data);
  link_.m_NewerThan609 = uint32_t(data.shared_mode);
  for (auto &editor : editors_) editor->shared_mode = uint32_t(data.shared_mode);
  data.shared_heading_row = data.shared_mode ? 1 : 0;
  SetTitle();

  if (LoadPhysicalDevices() != 0) return -1;
  // Decided after the devices are loaded and before FinishLayout, which widens the content to make
  // room for the note.
  devices_note_shown = !IsArrayController() && std::none_of(data.drive_items.begin(), data.drive_items.end(),
                                                             [](const CDiskItem &item) { return item.present != 0; });
  if (full) UpdateEnclosureFlag();
  ViewLayout &l = data.layout;
  enclosure_button_shown = data.enclosure_flag != 0;
  // With the button shown, the content reaches below it; otherwise it ends three lines below the
  // device boxes. When the enclosure report can't be read, enclosure_status keeps its former
  // value.
  if (enclosure_button_shown) {
    l.content_height = l.enclosure_y + l.button_height + 3 * l.line;
    CClientApp::WindowMakers::EnclosureSummary summary;
    if (app_.m_WindowMakers.read_enclosure_report && app_.m_WindowMakers.read_enclosure_report(summary))
      enclosure_status = summary.overall;
  } else {
    l.content_height = l.top_margin + l.devices_height + 3 * l.line;
  }
  if (full) FinishLayout();

  if (IsArrayController()) {
    LoadLogicalDriveList();
  } else {
    ld_scroll_shown = false;
    ld_label_shown = false;
    // A host adapter holds no configuration: the cells show the devices
    // listed for it above, never the groups of a controller shown before.
    for (auto &editor : editors_) editor->ClearEdits(1);
    data.row_count = 0;
  }
  full_refresh_done = full;
  CheckClusterMap();
  return 0;
}

// The full refresh's reads: every controller's report into its entry, and
// the view's controller's geometry, limits and layout.
int CardViewModel::ReadControllerReports() {
  // The count comes from the controller-list reply, so it must be read before the first report
  // request below replaces the buffer.
  const size_t count = std::min<size_t>(link_.m_Buffer[kListCountByte], kMaxEntries);
  if (app_.m_GlobalStatus) entries_ = app_.m_GlobalStatus->GetControllers(size_t(data.server_index));
  // Without a global status, or when it has no entries for this server, the entries are built from
  // the plain numbers 0 to count - 1.
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  if (entries_.empty())
    for (size_t i = 0; i < count; ++i) entries_.push_back(ControllerListEntry{.controller = uint8_t(i)});
  // Shows the list before the reports are read; the second call after the loop publishes the types
  // and firmware versions that the reports add.
  PublishEntries();
  const uint8_t own = ControllerNumber();
  bool own_read = false;
  for (size_t i = 0; i < count; ++i) {
    if (link_.GetControllerInfoNew(uint8_t(i)) != 0) {
      ReportConnectError();
      return -1;
    }
    // This is a reference to the shared reply buffer, not a copy. Values of this report must be
    // taken before ReadNewInterfaceInformation sends its own request.
    const auto &b = link_.m_Buffer;
    // Entries skip some controllers and put pairs side by side: the report
    // goes to the entry of its controller number.
    for (ControllerListEntry &e : entries_) {
      if (e.controller != i) continue;
      e.type_code = b[report::kTypeCode];
      e.SetFirmwareMajor(b[report::kFirmwareMajor]);
      e.SetFirmwareMinor(b[report::kFirmwareMinor]);
      e.report_byte_115 = b[report::kByte115];
      e.channel_count = b[report::kChannels];
    }
    // The rest of the loop body concerns just the view's own controller; for the others, filling
    // the entry is enough.
    if (i != own || own_read) continue;
    own_read = true;
    const int channels = std::min<int>(b[report::kChannels], kViewChannels);
    const int targets = std::min<int>(b[report::kTargets], kViewTargets);
    // Major and minor are packed into one number so that versions compare as integers: 6.0 is
    // 0x600, and the limit 572 is 2 * 256 + 60, version 2.60.
    const int firmware = b[report::kFirmwareMajor] << 8 | b[report::kFirmwareMinor];
    // SetLimits takes these two counts as its input and replaces the whole limits record, so they
    // must be stored before it runs.
    data.limits.channel_count = channels;
    data.limits.targets_per_channel = targets;
    data.limits.slot_count = std::min(channels * targets, kMaxSlots);
    data.channel_failure_mask = b[report::kFailureMask];
    data.logical_drive_count = b[report::kLogicalDrives];
    const uint16_t flags = get_u16le(&b[report::kFlags]);
    app_.m_BatteryUnitPresent = (flags & report::kFlagBatteryUnit) ? 1 : 0;
    link_.m_FirmwareNumber = uint32_t(firmware);
    packed_version = PackBcdVersion(b[report::kFirmwareMajor], b[report::kFirmwareMinor],
                                    get_u16le(&b[report::kBuild]), b[report::kTurn]);
    old_firmware = firmware < kFirmware572 ? 1 : 0;
    link_.m_ControllerSizeValue = get_u32le(&b[report::kSizeValue]) >> 10;
    // Clears bits 0-8 so that nothing remains from a controller shown earlier; the new-interface
    // branch sets again those that this firmware earns.
    link_.m_CapabilityFlags &= ~kCapabilityLowBits;
    data.rows_per_column = data.targets_per_column_setting;
    link_.m_NewInterface = 0;
    data.layout.devices_width = 0;
    image_type = kAnyImageType;
    link_.m_ControllerFlags = flags;
    data.channels = {};
    // The old interface reports one target count for all channels, so every channel gets the same
    // one. It gives no group count either: one group is assumed as soon as a logical drive exists.
    if (!(flags & report::kFlagNewInterface)) {
      // Bytes become KB: 65536 >> 10 is 64.
      data.stripe_kb = get_u32le(&b[report::kStripeBytes]) >> 10;
      data.cache_line_kb = get_u32le(&b[report::kCacheLineBytes]) >> 10;
      for (int c = 0; c < channels; ++c) data.channels[size_t(c)].targets = uint8_t(targets);
      LayOutChannels(channels);
      link_.m_StripeSizes = kOldStripeTable;
      link_.m_StripeSizeCount = 4;
      link_.m_ConfigGroupCount = data.logical_drive_count ? 1 : 0;
      data.not_laid_out = 0;
      SetLimits(false);
    } else {
      link_.m_NewInterface = 1;
      link_.m_StripeSizes = kNewStripeTable;
      link_.m_StripeSizeCount = 8;
      link_.m_DefaultStripeSize = 8;
      SetLimits(true);
      if (ReadNewInterfaceInformation() != 0) return -1;
    }
  }
  // Reached when the view's controller number isn't below the count, so no report was its own. The
  // geometry would otherwise be that of an earlier controller.
  if (!own_read) {
    ReportConnectError();
    return -1;
  }
  PublishEntries();
  ViewLayout &l = data.layout;
  // All heights follow from the rows per column: 15 rows give a column of 240, a box of 270 and a
  // device area of 272.
  data.column_height = data.rows_per_column * 16;
  data.column_box_height = data.column_height + 30;
  l.devices_height = data.column_box_height + 2;
  // Keeps whole rows that fit beside the device boxes, and at least one even in a very low view.
  // With a device height of 272 and a line of 16, 272 - 40 - 5 = 227 is left to divide by the row
  // height.
  data.visible_rows = std::max(1, (l.devices_height - l.line * 5 / 2 - 5) / kRowHeight);
  l.ld_area_height = data.visible_rows * kRowHeight + 5;
  l.total_logical_y = l.top_margin + l.ld_area_height + l.line / 2;
  l.total_physical_y = l.total_logical_y + l.line;
  l.enclosure_y = l.top_margin + l.devices_height + l.line / 2;
  return 0;
}

// The new-interface branch of a full refresh, after the report: the
// controller information. Its failure leaves the view not laid out (the
// next refresh tries again); only a declined 742 fails the refresh.
int CardViewModel::ReadNewInterfaceInformation() {
  if (link_.GetControllerInfo() != 0) return 0;
  const uint8_t *d = InfoData(link_);
  const int firmware = int(link_.m_FirmwareNumber);
  image_type = d[info::kImageType];
  link_.m_ConfigGroupCount = get_u16le(d + info::kGroups);
  data.logical_drive_count = get_u16le(d + info::kLogicalDrives);
  const uint8_t build = d[info::kBuildByte];
  // At exactly 6.0 the build decides: build 6 gets bits 0-6 and build 5 does not. The next test
  // works the same way, with 7.0 passing from build 2.
  if (firmware > 0x600 || (firmware == 0x600 && build > 5)) link_.m_CapabilityFlags |= kCapabilityPages;
  if (firmware > 0x700 || (firmware == 0x700 && build > 1)) {
    link_.m_CapabilityFlags |= kCapabilityCacheLine;
    link_.m_DefaultStripeSize = uint16_t(CServerConnection::DecodeSizeCode(d[info::kDefaultStripeCode]));
  }
  // 2047 is 0x7FF, so this holds from major version 8 on.
  if (firmware > 2047) link_.m_CapabilityFlags |= kCapabilityBit8;
  data.not_laid_out = 0;
  const bool suspended = (get_u32le(d + info::kSuspended) & 1) != 0;
  // The channels and their targets, read before 742 reuses the buffer.
  const int channels = std::min<int>(d[info::kChannels], kViewChannels);
  for (int c = 0; c < channels; ++c)
    data.channels[size_t(c)].targets = uint8_t(std::min<int>(d[info::kTargetsOfChannel + size_t(c)], kViewTargets));
  // A missing hook counts as a refusal. Refusing sets not_laid_out again, which was cleared just
  // above, so a later refresh would be a full one.
  if (suspended && !(hooks.run_installation_aborted && hooks.run_installation_aborted())) {
    app_.m_ControllerLoadFailed = 1;
    data.not_laid_out = 1;
    if (hooks.close_view) hooks.close_view();
    return -1;
  }
  LayOutChannels(channels);
  link_.SetLockState();
  return 0;
}

// Expects the target counts in data.channels and rows_per_column to be set. The column count is
// rounded up: 15 targets at 8 rows give (15 + 7) / 8 = 2 columns. Rows are held at 1 or more so
// that the division never meets zero.
void CardViewModel::LayOutChannels(int count) {
  data.layout.devices_width = 0;
  const int rows = std::max(1, data.rows_per_column);
  for (int c = 0; c < count; ++c) {
    ChannelLayout &ch = data.channels[size_t(c)];
    ch.columns = uint8_t((ch.targets + rows - 1) / rows);
    ch.box_width = uint16_t(ch.columns * kColumnWidth + 16);
    data.layout.devices_width += ch.box_width + 6;
  }
  // A single channel still reserves the width of two boxes with their gaps of 6.
  if (count < 2) data.layout.devices_width = 2 * data.channels[0].box_width + 12;
}

// Needs the firmware number and both counts in place. It computes the limits once and copies them
// to the connection and the engine, so that all three work with the same numbers.
void CardViewModel::SetLimits(bool new_interface) {
  const int firmware = int(link_.m_FirmwareNumber);
  data.limits = EngineLimits::ForController(firmware, new_interface, data.limits.channel_count,
                                            data.limits.targets_per_channel);
  link_.m_ConfigKind = uint32_t(data.limits.interface_kind);
  link_.m_MaxArraysPerDrive = new_interface ? 16 : 4;
  link_.m_MaxArrayDrives = uint32_t(data.limits.max_array_drives);
  link_.m_MaxLogicalDrives = uint32_t(data.limits.max_logical_drives);
  link_.m_TargetsPerChannel = uint32_t(data.limits.targets_per_channel);
  link_.m_ChannelCount = uint32_t(data.limits.channel_count);
  engine_->SetCurrentController(firmware, data.limits.interface_kind);
}

// A later refresh re-reads the counts and keeps the layout.
int CardViewModel::ReadReportOfLaidOutView() {
  // On the new interface the counts are 16 bits wide and come from the controller information. The
  // old interface's report holds the drive count in one byte, and the group count is derived from
  // it as in the full refresh.
  if (link_.m_NewInterface) {
    if (link_.GetControllerInfo() != 0) {
      ReportConnectError();
      return -1;
    }
    const uint8_t *d = InfoData(link_);
    link_.m_ConfigGroupCount = get_u16le(d + info::kGroups);
    data.logical_drive_count = get_u16le(d + info::kLogicalDrives);
    link_.SetLockState();
    return 0;
  }
  if (link_.GetControllerInfoNew(ControllerNumber()) != 0) {
    ReportConnectError();
    return -1;
  }
  data.logical_drive_count = link_.m_Buffer[report::kLogicalDrives];
  link_.m_ConfigGroupCount = data.logical_drive_count ? 1 : 0;
  data.channel_failure_mask = link_.m_Buffer[report::kFailureMask];
  return 0;
}

// Group numbers may have gaps, so numbers 0-63 are tried until the reported count is loaded. With
// groups 0 and 2 and a count of 2, number 1 is skipped and the scan stops after 2. A position in
// topologies_ is therefore not a group number. Finding fewer than reported is a failure.
int CardViewModel::LoadTopologies() {
  topologies_.clear();
  data.topology_count = 0;
  if (!IsArrayController()) {
    data.single_array_topology = 0;
    return 0;
  }
  // Holds until a loaded group has more than one array, so a controller without groups keeps the
  // flag set.
  data.single_array_topology = 1;
  const size_t wanted = link_.m_ConfigGroupCount;
  for (int group = 0; group < kMaxGroups && topologies_.size() < wanted; ++group) {
    auto topology = std::make_unique<CConfigTopology>(link_, &data);
    if (!topology->Load(uint16_t(group))) continue;
    if (topology->m_ArrayCount > 1) data.single_array_topology = 0;
    topologies_.push_back(std::move(topology));
  }
  data.topology_count = topologies_.size();
  return topologies_.size() < wanted ? -1 : 0;
}

void CardViewModel::SetTitle() {
  char label[160];
  // snprintf cuts a long server name to fit, leaving at most 159 characters and the terminator.
  std::snprintf(label, sizeof label, "%s, %s-%d", ServerName().c_str(), "Controller", int(ControllerNumber()));
  app_.m_ControllerLabel = label;
  const std::string user = app_.GetCurrentServerUserName();
  window_title = "Controller View (" + app_.m_ControllerLabel + ", " + user + ")";
  // The global administrator mark follows the current one only while the server's user is the one
  // named in the settings.
  if (user == app_.m_Settings.user_name) app_.m_GlobalAdministrator = app_.m_Administrator;
}

// With a character width of 8, devices 300 wide and a heading of 120, the drive area starts at 16
// + 300 + 16 = 332, its scroll bar at 332 + 1 + 176 = 509, and the content is 509 + 16 + 24 = 549
// wide.
void CardViewModel::FinishLayout() {
  ViewLayout &l = data.layout;
  // The logical drives' heading starts past the devices' one, which may be
  // wider than the channel boxes under it: the two never touch.
  l.ld_area_left = l.left_margin + std::max(l.devices_width, l.devices_heading) + 2 * l.char_width;
  if (IsArrayController()) {
    l.ld_scroll_left = l.ld_area_left + 1 + 22 * l.char_width;
    data.ld_rect = {l.ld_area_left, l.top_margin, l.ld_area_left + 22 * l.char_width,
                    l.top_margin + l.ld_area_height};
  } else {
    l.ld_scroll_left = l.ld_area_left;
    data.ld_rect = {};
  }
  // In shared mode the device boxes move down by 16 to make room for the heading row.
  const int top = l.top_margin + 16 * data.shared_heading_row;
  data.devices_rect = {l.left_margin, top, l.left_margin + l.devices_width, top + data.column_box_height};
  l.content_width = l.ld_scroll_left + l.scroll_width + 3 * l.char_width;
  if (devices_note_shown)
    l.content_width = std::max(l.content_width, l.ld_area_left + devices_note_width_ + 2 * l.char_width);
}

void CardViewModel::LoadLogicalDriveList() {
  LoadLogicalDrives();
  data.existing_arrays = int(link_.m_DiskArrayCount);
  data.list_position = 0;
  const int count = int(data.logical_drive_count);
  // The largest scroll position puts the last drive in the last row: 14 drives with 10 visible
  // rows give 4.
  ld_scroll_shown = data.visible_rows < count;
  ld_scroll_max = ld_scroll_shown ? count - data.visible_rows : 0;
  ld_label_shown = true;
  engine_->pages.logical_drive_count = uint32_t(std::max(0, data.logical_drive_count));
  // The open wizard's working copy holds what the user planned: a refresh
  // (after an event, a rescan or another window's change) leaves it alone,
  // and the commit finds out whether the controller still holds what the
  // plan was made on.
  const bool keep_working = app_.m_WizardOpen;
  // Remembers that the working copy was left out, so that ReloadPassedWorkEditor can catch up
  // later.
  working_passed_ = keep_working;
  for (auto &editor : editors_) {
    if (keep_working && editor.get() == &WorkEditor()) continue;
    editor->channels = data.limits.channel_count;
    editor->targets_per_channel = data.limits.targets_per_channel;
    editor->ReloadAll();
  }
  if (!keep_working) editors_[1]->SelectFirstConfig();
  // A negative number means no such drive. The state is set after the reload, on the items the
  // editors now hold, and the kept working copy is left out here too.
  if (data.long_op_drive >= 0)
    for (auto &editor : editors_)
      if (!(keep_working && editor.get() == &WorkEditor()))
        if (CLogDrvItem *item = editor->FindLogicalDriveItem(uint32_t(data.long_op_drive))) item->state = 3;
}

// Does the reload that a refresh skipped for the open wizard. The flag is cleared first, so
// another call does nothing until a refresh skips the working copy again.
void CardViewModel::ReloadPassedWorkEditor() {
  if (!working_passed_) return;
  working_passed_ = false;
  WorkEditor().ReloadAll();
  WorkEditor().SelectFirstConfig();
}

// Looks for the first controller above major version 5 whose map answer starts with a byte greater
// than 1. A controller that fails to answer is passed over and doesn't fail the refresh. The
// capability bit tested is among bits 0-6 set for the new interface.
void CardViewModel::CheckClusterMap() {
  app_.m_ClusterMapAvailable = 0;
  if (!(link_.m_CapabilityFlags & kCapabilityCluster)) return;
  for (const ControllerListEntry &e : entries_) {
    if (e.GetFirmwareMajor() <= 5 || link_.GetClusterMap(e.controller) != 0) continue;
    if (link_.m_Buffer[kClusterMapData] > 1) {
      app_.m_ClusterMapAvailable = 1;
      return;
    }
  }
}

void CardViewModel::PublishEntries() {
  // Hands out a pointer to the member, not a copy, so readers of data see later changes to
  // entries_.
  data.controllers = &entries_;
  if (!combo_) return;
  combo_->SetEntries(entries_);
  // Selected after the entries are replaced, since the index refers to the new list.
  combo_->setCurrentIndex(data.controller_index);
}

} // namespace host
