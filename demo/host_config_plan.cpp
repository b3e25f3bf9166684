// kiv2cl-config-plan: kiv2cl's configuration engine on a fixture
// controller view (an old-interface controller, firmware 4.00, 3 channels
// of 8 targets, disks none of which is configured). The engine adopts the
// view's table and plans the automatic configuration of 20 disks, an
// assisted one of 6 disks whose extent map it shows as the Logical Drives
// page would, and the automatic configuration of eight drives of 1 TiB,
// whose logical drives stop below 2^32 blocks.
#include <cinttypes>
#include <cstdio>

#include "clients/host/engine/array_extent_map.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"

namespace {

using namespace host;

constexpr uint32_t kMb = 2048;
const char *const kRaidNames[] = {"RAID 0", "RAID 1", "RAID 2", "RAID 3", "RAID 4",
                                  "RAID 5", "RAID 0+1", "JBOD", "RAID 8", "RAID 9"};

void PrintPlan(const ConfigEngine &engine, int targets) {
  std::printf("  hot spares:");
  for (uint32_t i = 1; i <= engine.spares[0]; ++i)
    std::printf(" %u:%u", engine.spares[i] / targets, engine.spares[i] % targets);
  std::printf("\n");
  int g = 0;
  for (const DriveGroupEntry &group : engine.drive_groups) {
    if (group.count == 0) break;
    std::printf("  array A%d:", g++);
    for (int i = 0; i < group.count; ++i) std::printf(" %d:%d", group.slots[i] / targets, group.slots[i] % targets);
    std::printf("\n");
  }
  for (const LogicalDriveEntry &entry : engine.ld_plan) {
    if (entry.logical_size == 0) break;
    std::printf("  logical drive %u: %-8s %8u MB usable of %8u MB\n", entry.number, kRaidNames[entry.raid & 0x7F],
                entry.logical_size / kMb, entry.raw_size / kMb);
  }
  std::printf("  planned capacity %" PRIu64 " MB\n", engine.GetAutoConfigCapacity() / kMb);
}

// The view's table: disks of the given sizes in MB (plus the drive's
// reserve), all of them known to the controller and unconfigured.
void FillView(ControllerViewTables &view, const std::vector<uint32_t> &sizes_mb) {
  view.devices = {};
  for (size_t slot = 0; slot < sizes_mb.size(); ++slot)
    view.devices[slot] = PhysicalDeviceEntry{1, kPeripheralDisk, 4, {}, {}, {}, sizes_mb[slot] * kMb + 128, 0};
}

} // namespace

int main() {
  ControllerViewTables view;
  view.limits = EngineLimits::ForController(1024, false, 3, 8);
  ConfigEngine engine(TheApp().Link(), view);
  engine.SetCurrentController(view.limits.firmware_number, view.limits.interface_kind);

  std::vector<uint32_t> sizes(20, 4000);
  sizes[18] = sizes[19] = 9000;
  FillView(view, sizes);
  engine.ResetEngineTables();
  engine.AdoptViewDeviceTable();
  std::printf("automatic configuration of 20 disks (18 of 4000 MB, 2 of 9000 MB):\n");
  engine.BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  PrintPlan(engine, 8);

  FillView(view, std::vector<uint32_t>(6, 4000));
  engine.ResetEngineTables();
  engine.AdoptViewDeviceTable();
  AutoConfigSettings assisted;
  assisted.fault_tolerance = 1;
  assisted.raid = kRaid5;
  assisted.drive_count = 2;
  assisted.capacity_share = 60;
  std::printf("assisted configuration of 6 disks of 4000 MB: RAID 5, two logical drives, 60%% of the capacity:\n");
  engine.BuildAutomaticConfiguration(0, 0, kAssistedNew, assisted, 1);
  PrintPlan(engine, 8);

  CArrayExtentMap map;
  map.Init(false);
  map.BuildFromConfiguration(engine.working_model, engine.working_arrays, 8, 0, false);
  std::printf("  extent map:\n");
  for (uint32_t a = 0; a < map.GetArrayCount(); ++a) {
    ExtentArrayEntry array;
    map.GetArray(a, array);
    std::printf("    A%u (%u drives):", a, array.drive_count);
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      const ArrayExtent &extent = array.extents[e];
      if (extent.kind == kExtentFree)
        std::printf(" [free %u MB]", extent.size / kMb);
      else
        std::printf(" [drive %u: %u MB]", extent.number, extent.size / kMb);
    }
    std::printf("\n");
  }

  FillView(view, std::vector<uint32_t>(8, 1024 * 1024));
  engine.ResetEngineTables();
  engine.AdoptViewDeviceTable();
  std::printf("automatic configuration of 8 disks of 1 TiB:\n");
  engine.BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  PrintPlan(engine, 8);
  return 0;
}
