// rukcl-auto-config <port> <user> <data folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), writes the
// automatic configuration's default rules into "autoconfig.dat" of the
// data folder and, on each new-interface controller, plans the rule for
// its usable disks and prints the plan: groups, logical drives, spares and
// LUN map. The first plan that succeeds is committed and read back from
// the controller.
#include <cstdio>
#include <string>

#include "clients/san/files/auto_configurator.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {

const char *const kRaidNames[] = {"RAID 0", "RAID 1", "RAID 2", "RAID 3", "RAID 4", "RAID 5", "RAID 0+1", "JBOD"};

// Lists the drives span by span: the outer loop takes the extent, the inner one the arm. With 3
// arms of 2 extents the first three entries are the first span and the next three the second. The
// extent count of arm 0 is used for all arms.
std::string DrivesOf(const san::ConfigLogicalDrive &drive) {
  std::string out;
  for (int s = 0; s < drive.arms[0].extent_count; ++s)
    for (int a = 0; a < drive.arm_count; ++a) {
      const san::ModelExtent &e = drive.arms[a].extents[s];
      out += " " + std::to_string(e.channel) + ":" + std::to_string(e.target);
    }
  return out;
}

void PrintDrives(const san::ConfigModel &model) {
  for (int d = 0; d < model.logical_drive_count; ++d) {
    const san::ConfigLogicalDrive &drive = model.logical_drives[d];
    // The low seven bits are the RAID code, so 0x85 gives 5, which is RAID 5. The write-back flag
    // is tested on the unmasked value.
    const int raid = drive.raid & 0x7F;
    // Sizes are in 512-byte blocks, 2048 to the MB: 8192000 blocks print as 4000 MB. The first
    // extent of the first arm speaks for the whole drive.
    std::printf("    logical drive %d: %s%s on%s, %u MB a drive\n", drive.number, raid < 8 ? kRaidNames[raid] : "?",
                (drive.raid & san::kWriteBackBit) ? " write-back" : "", DrivesOf(drive).c_str(),
                drive.arms[0].extents[0].size / 2048);
  }
}

// Takes the rule from the plan but the drives, spares and LUN map from the engine, so it must run
// after a successful Run and before the controller is reloaded.
void PrintPlan(san::ConfigEngine &engine, const san::CAutoConfigurator &plan) {
  std::printf("  rule for %u disks (key %d): %s\n", plan.AvailableDisks(), plan.DiskKey(),
              plan.RuleText().c_str());
  for (const san::AutoGroupRule &group : plan.Groups()) {
    if (group.kind == san::kAutoArrayGroup)
      std::printf("    drive group: %u drives x %u span(s), %u logical drive(s), %u MB disks\n", group.drive_count,
                  group.span_multiplier, group.logical_drive_count, group.smallest_drive_mb);
    else if (group.kind == san::kAutoSpareGroup)
      std::printf("    hot spares requested: %u\n", group.drive_count);
  }
  const san::ConfigModel &model = engine.WorkingModel();
  PrintDrives(model);
  const int targets = engine.Limits().targets_per_channel;
  std::string spares;
  // A device's index is channel times targets plus target: with 16 targets a channel, 35 is 2:3.
  // Testing targets in the condition keeps a zero from reaching the division.
  for (int d = 0; d < san::kMaxDevices && targets; ++d)
    if (model.devices[d].present && model.devices[d].state == san::kDeviceStandby)
      spares += " " + std::to_string(d / targets) + ":" + std::to_string(d % targets);
  std::printf("    hot spares:%s\n    stripe size: %u KB\n    LUN map:", spares.empty() ? " none" : spares.c_str(),
              engine.Wizard().ControllerStripeSize);
  const san::LunMapImage &map = engine.LunMapState().FileLunMap;
  static const char *const kPorts[] = {"C0P0", "C0P1", "C1P0", "C1P1"};
  // The map has one entry for each pair of logical drive and port, so a drive mapped on two ports
  // is printed twice.
  for (size_t d = 0; d < model.logical_drive_count; ++d)
    for (size_t p = 0; p < san::kLunMapPorts; ++p) {
      const uint8_t *entry = &map[san::LunMapEntryOffset(d, p)];
      if (entry[san::kLunEntryFlags] & san::kLunMapped)
        std::printf(" LD%zu %s LUN %d;", d, kPorts[p], entry[san::kLunEntryLun]);
    }
  std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  // The set-up is given 3 arguments, the program, port and user; the data folder is this program's
  // own. The count is checked first so that argv is not read past its end.
  const char *password = argc == 4 ? demo::SanDemoSetUp(3, argv, "rukcl-auto-config", boxes) : nullptr;
  if (!password) {
    if (argc != 4) std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... rukcl-auto-config <port> <user> <data folder>\n");
    return 2;
  }
  san::CServerConnection &link = san::TheConnection();
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  san::AutoConfigSetup setup;
  setup.rules_file = san::AutoConfigRulesPath(argv[3]);
  // Taken now because later commands on this connection put their replies in the same buffer.
  const int count = link.m_Buffer[8];
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  std::printf("default rules written to %s\n", setup.rules_file.c_str());
  // A temporary configurator writes the rules before any planning. Those made in the loop get the
  // same setup and so the same rules file.
  if (!san::CAutoConfigurator(engine, setup).WriteDefaultRules()) return 1;
  bool committed = false;
  for (int c = 0; c < count; ++c) {
    // The interface flag is tested after the reload, because it describes the controller that the
    // reload has just made current.
    if (demo::ReloadController(link, engine, uint8_t(c)) != 0 || !link.m_NewInterface) continue;
    std::printf("controller %d: %d targets a channel, configuration as read:\n", c,
                int(engine.Limits().targets_per_channel));
    PrintDrives(engine.AsReadModel());
    // A new configurator for each controller keeps the groups and error text of one plan out of
    // the next.
    san::CAutoConfigurator plan(engine, setup);
    if (!plan.Run()) {
      std::printf("  no plan:\n%s\n", plan.GetErrorText().c_str());
      continue;
    }
    PrintPlan(engine, plan);
    // The entries run parallel to the working model's logical drives. Each needs its stripe and
    // cache line size before the write, and both take the wizard's stripe size.
    for (int d = 0; d < engine.WorkingModel().logical_drive_count; ++d) {
      engine.LogicalDriveEntries()[d].stripe_size_kb = uint16_t(engine.Wizard().ControllerStripeSize);
      engine.LogicalDriveEntries()[d].cache_line_kb = uint16_t(engine.Wizard().ControllerStripeSize);
    }
    engine.Wizard().wizard_mode = san::kWizardAutoNew;
    const int written = engine.WriteConfiguration(1);
    // A reload follows only a write that returned 0. A printed result of 0 therefore means that
    // the write was accepted but reading back failed.
    if (written != 0 || demo::ReloadController(link, engine, uint8_t(c)) != 0) {
      std::printf("  the write failed (%d)\n", written);
      continue;
    }
    std::printf("  committed; the controller reads back:\n");
    PrintDrives(engine.AsReadModel());
    // Only one controller is changed: the loop ends here, and the exit status is 0 only when this
    // point was reached.
    committed = true;
    break;
  }
  link.Disconnect();
  return committed ? 0 : 1;
}
