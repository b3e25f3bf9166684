/*
 * Turns the editor's arrays and unused drives into pixel rectangles and finds which of them lies
 * under a point. A geometry object first works out rows and visible counts; the layout functions
 * then store rectangles in the items, and the hit tests read only those. A layout must therefore
 * run after each scroll or change of the lists, before the next hit test. Items outside the view
 * have empty rectangles, which no point can hit.
 */
#include "clients/host/engine/disk_array_layout.h"

#include <algorithm>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_record.h"

namespace host {

DiskArrayGeometry::DiskArrayGeometry(bool newer, int drive_limit) {
  drives_per_row = newer ? 10 : 8;
  const int limit = std::max(drive_limit, 1);
  // Rounds up to whole rows. A limit of 16 with newer firmware gives 2 rows of 10, 4 arrays per
  // view, bands 49 pixels high and 20 slots.
  rows_per_array = (limit + drives_per_row - 1) / drives_per_row;
  arrays_per_view = std::max(kArrayRowsInView / rows_per_array, 1);
  band_height = rows_per_array * kDriveCellHeight + 1;
  slots = limit + (newer ? 4 : 0);
}

PaneRect DiskArrayGeometry::Slot(int band_top, int k) const {
  // With 10 drives a row and a band top of 50, slot 12 lies at x 137, y 74.
  const int x = kMemberAreaLeft + (k % drives_per_row) * kDriveCellWidth;
  const int y = band_top + (k / drives_per_row) * kDriveCellHeight;
  return {x, y, x + kDriveCellWidth, y + kDriveCellHeight};
}

void LayOutArrays(const CConfigEditor &editor, const DiskArrayGeometry &g, int first) {
  const int count = editor.GetDriveGroupCount();
  // Cleared for all arrays first, so those scrolled out of view cannot be hit at their old places.
  for (int i = 0; i < count; ++i) editor.GetDriveGroup(i)->ResetRects();
  int top = 1;
  for (int i = std::max(first, 0); i < count && i < first + g.arrays_per_view; ++i, top += g.band_height) {
    CArrayItem *array = editor.GetDriveGroup(i);
    array->label = {1, top, 1 + kArrayLabelWidth, top + kDriveCellHeight};
    array->member_area = {kMemberAreaLeft, top, kMemberAreaLeft + g.drives_per_row * kDriveCellWidth,
                          top + g.rows_per_array * kDriveCellHeight};
    for (int k = 0; k < g.slots && k < array->GetDriveCount(); ++k) {
      CMemberDiskItem *drive = array->GetDrive(k);
      // An absent drive gets no rectangle but still takes its slot, so the drives after it do not
      // move up.
      if (drive->present) drive->hit = g.Slot(top, k);
    }
  }
}

ArrayHit HitTestArrays(const CConfigEditor &editor, int x, int y) {
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i) {
    const CArrayItem *array = editor.GetDriveGroup(i);
    if (RectHolds(array->label, x, y)) return {kHitLabel, i, Inflated(array->label, 1)};
    for (int k = 0; k < array->GetDriveCount(); ++k) {
      const CMemberDiskItem *drive = array->GetDrive(k);
      if (RectHolds(drive->hit, x, y)) return {k, i, Inflated(drive->hit, 1)};
    }
  }
  return {};
}

DropTarget ArrayAt(const CConfigEditor &editor, int x, int y, int mode, int existing) {
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i) {
    const CArrayItem *array = editor.GetDriveGroup(i);
    if (!RectHolds(array->member_area, x, y)) continue;
    // Arrays of the controller take no drives while logical drives are added.
    if (mode == kWizardAddLogicalDrives && i < existing) return {};
    // The position starts after the last drive and changes only if a drive lies under the point.
    DropTarget target{i, array->GetDriveCount()};
    for (int k = 0; k < array->GetDriveCount(); ++k)
      if (RectHolds(array->GetDrive(k)->hit, x, y)) target.position = k;
    return target;
  }
  return {};
}

UnusedPaneGeometry::UnusedPaneGeometry(int client_width, int scroll_width, int count) {
  // The scroll bar's width is taken off even when no bar shows, so the row length does not depend
  // on the drive count.
  drawing_width = client_width - (scroll_width + 2);
  drives_per_row = std::max((drawing_width - 3) / kDriveCellWidth, 1);
  visible = 2 * drives_per_row;
  bar = count > visible;
  // With 9 drives a row, 30 drives fill 4 rows; two are visible, so the last first row is 2.
  last_row = bar ? (count + drives_per_row - 1) / drives_per_row - 2 : 0;
}

void LayOutUnusedDrives(CConfigEditor &editor, const UnusedPaneGeometry &g, int first_row) {
  for (const auto &drive : editor.available) drive->hit = {};
  const size_t from = size_t(std::max(first_row, 0)) * size_t(g.drives_per_row);
  for (size_t i = from; i < editor.available.size() && i < from + size_t(g.visible); ++i) {
    const int n = int(i - from);
    const int x = 3 + (n % g.drives_per_row) * kDriveCellWidth;
    // Rows are 25 pixels apart but cells 24 high, so one pixel between them hits nothing.
    const int y = 1 + (n / g.drives_per_row) * kUnusedRowHeight;
    editor.available[i]->hit = {x, y, x + kDriveCellWidth, y + kDriveCellHeight};
  }
}

int HitTestUnused(const CConfigEditor &editor, int x, int y) {
  for (size_t i = 0; i < editor.available.size(); ++i)
    if (RectHolds(editor.available[i]->hit, x, y)) return int(i);
  return -1;
}

} // namespace host
