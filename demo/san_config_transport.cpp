// rukcl-config-transport <port> <user>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), makes each
// controller current as the controller window does and prints its
// configuration as the configuration engine read it. On the first
// new-interface controller with a hot spare it adds a planned logical
// drive (a JBOD on the hot spare's disk), writes it and reads it back.
#include <cstdio>

#include "clients/san/link/connection_port.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {

const char *const kRaidNames[] = {"RAID 0", "RAID 1", "RAID 2", "RAID 3", "RAID 4", "RAID 5", "RAID 0+1", "JBOD"};

void PrintConfiguration(const san::ConfigModel &model) {
  if (model.logical_drive_count == 0) std::printf("    no logical drives\n");
  for (int d = 0; d < model.logical_drive_count; ++d) {
    const san::ConfigLogicalDrive &drive = model.logical_drives[d];
    const int raid = drive.raid & 0x7F;
    std::printf("    logical drive %d: %s on", drive.number, raid < 8 ? kRaidNames[raid] : "?");
    for (int a = 0; a < drive.arm_count; ++a) {
      const san::ModelExtent &e = drive.arms[a].extents[0];
      std::printf(" %d:%d", e.channel, e.target);
    }
    std::printf(", %u MB a drive\n", drive.arms[0].extents[0].size / 2048);
  }
}

} // namespace

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-config-transport", boxes);
  if (!password) return 2;
  san::CServerConnection &link = san::TheConnection();
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  const int count = link.m_Buffer[8];
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  int added_on = -1;
  for (int c = 0; c < count; ++c) {
    const int result = demo::ReloadController(link, engine, uint8_t(c));
    std::printf("controller %d: firmware number %d, configuration family %d%s\n", c, int(link.m_FirmwareNumber),
                int(link.m_Family), link.m_NewInterface ? " (new interface)" : "");
    if (result != 0 || !(link.m_NewInterface ? true : engine.HasConfigImage())) {
      std::printf("    configuration not readable (%d)\n", result);
      continue;
    }
    PrintConfiguration(engine.AsReadModel());
    if (added_on >= 0 || !link.m_NewInterface || link.m_HotSpareCount == 0) continue;

    // A JBOD on the hot spare's disk: the add gives the spare to the drive.
    const san::HotSpareEntry spare = link.m_HotSpares[0];
    san::ConfigModel &w = engine.WorkingModel();
    w = engine.AsReadModel();
    san::ConfigLogicalDrive &drive = w.logical_drives[w.logical_drive_count];
    drive = san::ConfigLogicalDrive{};
    drive.number = w.logical_drive_count;
    drive.state = 1;
    drive.raid = san::kRaidJbod;
    drive.arm_count = 1;
    drive.arms[0].extent_count = 1;
    drive.arms[0].extents[0] = san::ModelExtent{spare.channel, spare.target, {}, 0, 1024 * 2048};
    for (int d = 0; d <= w.logical_drive_count; ++d) {
      engine.LogicalDriveEntries()[d].stripe_size_kb = 64;
      engine.LogicalDriveEntries()[d].cache_line_kb = 8;
    }
    ++w.logical_drive_count;
    engine.Wizard().wizard_mode = san::kWizardAdd;
    std::printf("  adding a 1024 MB JBOD on %d:%d\n", spare.channel, spare.target);
    const int written = engine.WriteConfiguration(1);
    if (written != 0 || demo::ReloadController(link, engine, uint8_t(c)) != 0) {
      std::printf("  the write failed (%d)\n", written);
      continue;
    }
    std::printf("  read back:\n");
    PrintConfiguration(engine.AsReadModel());
    added_on = c;
  }
  link.Disconnect();
  return 0;
}
