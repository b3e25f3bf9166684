// rukcl-config-files <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD) and, on the
// first new-interface controller, saves its configuration file and text
// report in <folder>, prints the report's head, clears the controller,
// opens the file again (answering the typed-"YES" warning itself) and
// prints the logical drives that came back. The controller resets twice;
// the waits step the simulated host's clock (KIV_SIM_CONTROL) so that
// each reset's minute passes at once.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "clients/san/files/config_file_commands.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {

void PrintLogicalDrives(const san::ConfigModel &model) {
  if (model.logical_drive_count == 0) std::printf("    no logical drives\n");
  for (int d = 0; d < model.logical_drive_count; ++d) {
    const san::ConfigLogicalDrive &drive = model.logical_drives[d];
    std::printf("    logical drive %d: RAID code %d on", drive.number, drive.raid & 0x7F);
    for (int a = 0; a < drive.arm_count; ++a)
      std::printf(" %d:%d", drive.arms[a].extents[0].channel, drive.arms[a].extents[0].target);
    std::printf(", %u MB a drive\n", drive.arms[0].extents[0].size / 2048);
  }
}

// The report's first lines, indented.
void PrintHead(const std::string &path, int lines) {
  std::ifstream in(path);
  std::string line;
  for (int n = 0; n < lines && std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("    | %s\n", line.c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  const char *control = std::getenv("KIV_SIM_CONTROL");
  if (argc != 4 || !control) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... KIV_SIM_CONTROL=... rukcl-config-files <port> <user> <folder>\n");
    return 2;
  }
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-config-files", boxes);
  if (!password) return 2;
  demo::SteppingClock clock(control);
  san::ClientContext &context = san::TheClientContext();
  context.clock = &clock;
  context.server_name = "127.0.0.1";
  context.user_name = argv[2];
  context.product_version = "(demo)";
  context.confirm_data_destructive = [] {
    std::printf("  [warning] all data on the controller will be lost: typed YES\n");
    return true;
  };

  san::CServerConnection &link = san::TheConnection();
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  san::ConfigurationFiles files(link, engine);
  const int count = link.m_Buffer[8];
  int status = 1;
  for (int c = 0; c < count; ++c) {
    if (demo::ReloadController(link, engine, uint8_t(c)) != 0 || !link.m_NewInterface) continue;
    context.controller_name = "controller " + std::to_string(c);
    std::printf("controller %d (new interface), as read:\n", c);
    PrintLogicalDrives(engine.AsReadModel());

    const std::string path = std::string(argv[3]) + "/controller" + std::to_string(c) + ".ucf";
    files.SaveTo(path);
    std::printf("saved %s and its text report; the report begins:\n", path.c_str());
    PrintHead(path.substr(0, path.size() - 3) + "txt", 24);

    std::printf("clearing the controller\n");
    if (link.ClearConf() != 0 || demo::ReloadController(link, engine, uint8_t(c)) != 0) break;
    PrintLogicalDrives(engine.AsReadModel());

    std::printf("opening %s\n", path.c_str());
    files.OpenFrom(path);
    if (demo::ReloadController(link, engine, uint8_t(c)) != 0) break;
    std::printf("read back:\n");
    PrintLogicalDrives(engine.AsReadModel());
    status = 0;
    break;
  }
  link.Disconnect();
  return status;
}
