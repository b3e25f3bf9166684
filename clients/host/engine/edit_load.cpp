// Loading a controller's configuration as the starting point of an edit:
// the arrays rebuilt from the configuration (plus the arrays the pages
// added), the free space selected, and the LdPlan entry after the last
// logical drive made the free-space entry.
#include <algorithm>
#include <memory>

#include "clients/host/engine/config_engine.h"

namespace host {

void ConfigEngine::LoadConfigurationForEdit(uint8_t controller, int mode, int option) {
  LoadForEdit(controller, mode, option, true);
}

void ConfigEngine::LoadConfigurationForPlan(uint8_t controller) { LoadForEdit(controller, kLoadAsRead, -1, false); }

// option < 0: the whole configuration (ReadConfiguration); round: the
// new-interface size rounding.
void ConfigEngine::LoadForEdit(uint8_t controller, int mode, int option, bool round) {
  ArraySet *set = &ResetScratch(*edit_set_);
  set->sizes = usable_sizes_;
  const bool keeps_working = mode == kLoadReread || mode == kLoadKeepWorking;
  if (mode == kLoadReread) {
    ReadConfigurationEx(controller, kReadKeepOnFailure, option);
    working_model = read_model;
  } else if (mode != kLoadKeepWorking) {
    ReadConfigurationEx(controller, kReadKeepOnFailure, option);
  }
  if (keeps_working) BuildModelDeviceEntries(false);
  const ConfigModel &source = keeps_working ? working_model : read_model;
  if (round) RoundDownNewInterfaceSizes();
  RebuildArraysInto(source, *set);

  if (keeps_working) {
    // Arrays the pages added after the rebuilt ones come along, wholly free.
    const int limit = std::min(MaxArrays(), kMaxArrays);
    for (int a = set->arrays.count; a < working_arrays.count && set->arrays.count < limit; ++a) {
      const int index = set->arrays.count;
      ArrayRecord array = working_arrays.arrays[size_t(a)];
      for (int d = 0; d < std::min<int>(array.drive_count, kArrayDrives); ++d) {
        ArrayDrive &drive = array.drives[size_t(d)];
        drive.free = common::WholeDriveFree(drive.size);
        if (drive.slot < kMaxSlots) set->map[drive.slot] = SlotMapEntry{uint8_t(index), uint8_t(d)};
      }
      set->arrays.arrays[size_t(index)] = array;
      set->arrays.count = uint8_t(index + 1);
      set->order.arrays[set->order.count++] = uint8_t(index);
    }
  } else {
    working_marks = set->marks;
  }
  working_map = set->map;
  working_order = set->order;
  working_arrays = set->arrays;
  working_sizes[0] = set->drive_sizes[0];
  if (&source != &working_model) working_model = source;

  cursor.free_size = 0;
  SelectFreeSpace();
  MakeFreeSpaceEntry(working_model.count);
}

} // namespace host
