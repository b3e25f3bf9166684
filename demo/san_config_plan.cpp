// rukcl-config-plan: rukcl's configuration engine on a fixture controller
// (an old-interface controller with 3 channels of 8 targets and 20 disks,
// served by a port of its own until the engine reads real controllers).
// It plans the automatic configuration and an assisted one, and shows the
// second plan's extent map as the Logical Drives page would.
#include <cstdio>
#include <vector>

#include "clients/san/engine/array_extent_map.h"
#include "clients/san/engine/config_engine.h"

namespace {

// Blocks of 512 bytes in a MB; the engine's sizes are in such blocks.
constexpr uint32_t kMb = 2048;
// PrintPlan indexes this directly with the low seven bits of the RAID code, so they must lie
// between 0 and 9.
const char *const kRaidNames[] = {"RAID 0", "RAID 1", "RAID 2", "RAID 3", "RAID 4",
                                  "RAID 5", "RAID 0+1", "JBOD", "RAID 8", "RAID 9"};

// Every disk is known to the controller and there is no configuration yet.
class FixtureController : public san::ControllerPort {
public:
  int ControllerCount() override { return 1; }
  // Answers 1 and leaves the word untouched; the firmware number reaches the engine through
  // SetCurrentController in main instead.
  int ReadFirmwareWord(uint8_t, uint16_t &) override { return 1; }
  int IssueControllerCommand(uint8_t, uint8_t opcode, uint8_t, uint8_t, uint8_t, uint8_t,
                             std::span<uint8_t>) override {
    // Opcode 97 gets the same answer as ReadConfiguration below, so both ways of asking agree that
    // there is no configuration. Other opcodes get 1.
    return opcode == 97 ? san::kStatusNoConfiguration : 1;
  }
  int SendScsiCommand(uint8_t, uint8_t, uint8_t, san::ScsiBlock &, std::span<uint8_t>) override { return 1; }
  int ReadConfiguration(uint8_t, san::ConfigModel &) override { return san::kStatusNoConfiguration; }
  // The fixture stores nothing: this and the other writing calls answer 1, so the demo can plan
  // but not commit.
  int WriteConfigurationImage(uint8_t, std::span<const uint8_t>) override { return 1; }
  int ReadControllerParameters(uint8_t, std::array<uint8_t, 128> &) override { return 1; }
  int WriteControllerParameters(uint8_t, const std::array<uint8_t, 128> &) override { return 1; }
  int ApplyConfiguration(san::ConfigEngine &) override { return 1; }
  int AddHotSpare(uint8_t, uint16_t, uint32_t) override { return 1; }
  int SetWritePolicy(uint8_t, uint8_t, bool) override { return 1; }
  void ShowError(const std::string &) override {}
  // Returns at once, so a wait in the engine costs the demo no time.
  void Sleep(uint32_t) override {}
};

// Reads the results that the engine keeps after BuildAutomaticConfiguration, so it must be called
// before the next plan replaces them.
void PrintPlan(san::ConfigEngine &engine) {
  const san::SpareList &spares = engine.SavedSpares();
  std::printf("  hot spares:");
  // The 8 is the fixture's number of targets a channel and must match the limits set in main:
  // device 19 is 19 / 8 = 2 and 19 % 8 = 3, printed as 2:3.
  for (int i = 0; i < spares.count; ++i)
    std::printf(" %d:%d", spares.devices[i] / 8, spares.devices[i] % 8);
  std::printf("\n");
  int g = 0;
  for (const san::DriveGroupEntry &group : engine.SavedDriveGroups()) {
    // The first group without drives ends the list. The logical drives below end in the same way,
    // at the first entry of size zero.
    if (group.count == 0)
      break;
    std::printf("  array A%d:", g++);
    for (int i = 0; i < group.count; ++i)
      std::printf(" %d:%d", group.devices[i] / 8, group.devices[i] % 8);
    std::printf("\n");
  }
  for (const san::LogicalDriveEntry &entry : engine.AutoLogicalDriveEntries()) {
    if (entry.logical_size == 0)
      break;
    std::printf("  logical drive %u: %-8s %6u MB usable of %6u MB\n", entry.number,
                kRaidNames[entry.raid & 0x7F], entry.logical_size / kMb, entry.physical_size / kMb);
  }
  std::printf("  planned capacity %u MB\n", engine.GetAutoConfigCapacity() / kMb);
}

} // namespace

int main() {
  FixtureController controller;
  san::ConfigEngine engine(controller);
  // Three channels of 8 targets give 24 places for the 20 disks. Limits, controller and disks are
  // all handed over before the engine is started.
  const san::EngineLimits limits = san::EngineLimits::ForController(1400, false, 3, 8, 0);
  engine.SetEngineLimits(limits);
  engine.SetCurrentController(limits.firmware_number, limits.controller_kind);
  std::vector<san::DeviceRecord> disks(20);
  for (size_t d = 0; d < disks.size(); ++d) {
    disks[d].present = 1;
    disks[d].state_code = 1;
    // Indexes 18 and 19, at 2:2 and 2:3, are the larger disks. The 16 extra blocks keep the sizes
    // from being whole MB: 4000 * 2048 + 16 = 8192016, which still prints as 4000 after the
    // division.
    disks[d].size = (d < 18 ? 4000 : 9000) * kMb + 16;
  }
  engine.SetControllerDevices(disks);
  if (engine.InitConfigurationEngine(0) != 0) {
    std::printf("the engine did not start\n");
    return 1;
  }

  san::AutoConfigOptions options;
  options.raid = san::kRaid5;
  options.logical_drive_count = 2;
  std::printf("automatic configuration of 20 disks (18 of 4000 MB, 2 of 9000 MB):\n");
  engine.BuildAutomaticConfiguration(0, 0, san::kAutoNew, options, 0);
  PrintPlan(engine);

  // Starts the engine again so that the second plan does not build on the first. The limits and
  // disks given earlier are not passed again, and the wizard mode is set after this call.
  engine.InitConfigurationEngine(0);
  engine.Wizard().wizard_mode = san::kWizardAssistedNew;
  std::printf("assisted configuration, RAID 5, two logical drives, no hot spare:\n");
  engine.BuildAutomaticConfiguration(0, 0, san::kAutoAssistedNew, options, 1);
  PrintPlan(engine);

  san::CArrayExtentMap map(limits.max_span_arrays);
  map.Init(false);
  // Reads the engine's working state, which by now holds the second plan, so the map shows the
  // assisted configuration and not the automatic one.
  map.BuildFromArrayState(engine.WorkingModel(), engine.Working().arrays, limits.targets_per_channel, 0, false);
  std::printf("  extent map:\n");
  // GetArray fills a fresh local array on each pass, so no extents of the previous array remain in
  // it.
  for (uint32_t a = 0; a < map.GetArrayCount(); ++a) {
    san::ExtentArray array;
    map.GetArray(a, array);
    std::printf("    A%u (%u drives):", a, array.drive_count);
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      const san::ArrayExtent &extent = array.extents[e];
      // A free extent is printed without a number, since no logical drive owns it.
      if (extent.kind == san::kExtentFree)
        std::printf(" [free %u MB]", extent.size / kMb);
      else
        std::printf(" [drive %u: %u MB]", extent.number, extent.size / kMb);
    }
    std::printf("\n");
  }
  return 0;
}
