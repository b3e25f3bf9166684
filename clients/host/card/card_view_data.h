// CardViewData: everything the controller view keeps of its controller,
// as one plain record: the tables the configuration engine, the
// configuration topology and the pages read (ControllerViewTables: the
// device table, the drive items, the 32 logical-drive rows, the limits),
// and the view's own fields (the layout, the channel boxes, the
// logical-drive list, the highest-LUN map, the flags the refresh sets).
// The controller view embeds it; the refresh and the loads write it; tests
// read it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "clients/host/engine/engine_types.h"
#include "clients/host/link/controller_list_entry.h"

class QObject;

namespace host {

constexpr int kViewChannels = 6;        // channels the view lays out
constexpr int kViewTargets = 126;       // targets of one channel the view keeps
constexpr int kViewChannelFlags = 8;    // channel flag bytes kept
constexpr int kLogicalDriveRows = 32;   // rows of the logical-drive list
constexpr int kColumnWidth = 55;        // one column of drive boxes
constexpr int kRowHeight = 21;          // one logical-drive row
constexpr int kCellsPerView = kViewChannels * kViewTargets;

struct ChannelLayout {
  uint8_t targets = 0; // targets on the channel
  uint8_t columns = 0;
  uint16_t box_width = 0;
};

struct ViewRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ViewRect &) const = default;
};

// The view's layout metrics; "line" is the text height and "char_width"
// the average character width of the view's font.
struct ViewLayout {
  int line = 0;
  int char_width = 0;
  int left_margin = 0;        // 2 x char
  int devices_width = 0;      // the channel boxes side by side
  int devices_heading = 0;    // the width of the devices' heading text
  int devices_height = 0;     // column box height + 2
  int ld_area_left = 0;       // right of the devices and of their heading
  int top_margin = 0;         // char + line
  int ld_text_origin_1 = 1;
  int ld_text_origin_5 = 5;
  int ld_list_width = 0;      // 22 x char
  int ld_area_height = 0;
  int row_height = kRowHeight;
  int ld_scroll_left = 0;
  int scroll_width = 0;       // 2 x char
  int total_logical_y = 0;
  int total_physical_y = 0;
  int window_width = 0;
  int window_height = 0;
  int content_width = 0;
  int content_height = 0;
  int h_scroll_max = 0;
  int v_scroll_max = 0;
  int v_unit = 0;             // line x 4 / 3
  int h_unit = 0;             // 4 x char
  int v_page = 5;             // units
  int h_page = 0;             // 20 x char
  int label_top = 0;          // char
  int enclosure_y = 0;
  int button_height = 0;      // line + line / 2
};

struct CardViewData : ControllerViewTables {
  // The view's controller: its position in the controller list, and the
  // server it belongs to.
  int controller_index = 0;
  int server_index = 0;
  // The controller list the view reads (the main frame's box entries).
  const std::vector<ControllerListEntry> *controllers = nullptr;

  int logical_drive_count = 0; // the controller's, from the last refresh
  int existing_arrays = 0;     // ExistingArrays: the controller's disk arrays, from the last refresh
  uint32_t total_logical_mb = 0;
  uint32_t total_physical_mb = 0;
  int row_count = 0;            // logical-drive rows filled
  int selected_item = -1;       // device cell or logical drive pressed last
  int highlighted_drive = -1;   // logical drive whose members are highlighted
  int right_pressed_drive = -1; // -2 right after a highlight was removed
  int long_op_drive = -1;       // logical drive of the running rebuild or check
  int list_position = 0;        // first logical-drive row shown
  int visible_rows = 0;
  int double_click = 0;

  ViewLayout layout;
  ViewRect selection_frame, devices_rect, ld_rect;

  int not_laid_out = 1;
  int targets_per_column_setting = 16;
  int enclosure_flag = 0;
  int rows_per_column = 16;
  int column_width = kColumnWidth;
  int column_height = 0;
  int column_box_height = 0;
  std::array<ChannelLayout, kViewChannels> channels{};
  uint32_t stripe_kb = 0;     // old interface only
  uint32_t cache_line_kb = 0; // old interface only
  // The logical drive shown in each row, -1 for none.
  std::array<int, kLogicalDriveRows> drive_number_by_row = [] {
    std::array<int, kLogicalDriveRows> rows{};
    rows.fill(-1);
    return rows;
  }();
  int unconfigured_disk = 0;
  // Per channel, the controller information's flag byte (bit 1: shared).
  std::array<uint8_t, kViewChannelFlags> channel_flag_bytes{};
  int shared_heading_row = 0;
  // Set when every configuration group holds at most one distinct array;
  // the firmware test needs it.
  int single_array_topology = 0;
  uint8_t channel_failure_mask = 0; // bit c: channel c crossed out

  // Highest LUN of every disk found, by device cell, and how many disks.
  std::array<uint8_t, kCellsPerView> highest_lun{};
  int disk_device_count = 0;

  // The windows of the view's button entries.
  std::vector<const QObject *> enclosure_buttons;
  // How many configuration topologies the view holds.
  size_t topology_count = 0;

  // The device cell of an address (channel x targets per channel + target).
  int CellOf(int channel, int target) const { return channel * limits.targets_per_channel + target; }
  CDiskItem &DriveItem(int channel, int target) {
    return drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
  }
};

} // namespace host
