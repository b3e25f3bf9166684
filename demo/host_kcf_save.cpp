// kiv2cl-kcf-save: kiv2cl's configuration file without a window. Signs on
// to kivserv as an administrator, describes one controller as the
// controller view does and loads the configuration editor
// (demo/host_config_session.h), saves the controller's configuration as a
// ".kcf" file, then reads the file back as Open Configuration would.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "clients/platform/sockets.h"
#include "demo/host_config_session.h"

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-kcf-save <port> <user> <file.kcf> [controller]\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  demo::HostConfigSession session;
  const uint8_t controller = uint8_t(argc > 4 ? std::atoi(argv[4]) : 0);
  if (!session.SignOn(uint16_t(std::atoi(argv[1])), argv[2], password) || !session.Describe(controller)) return 1;

  std::string text;
  const int left_out = session.file.SaveConfigurationFile(text);
  std::ofstream(argv[3], std::ios::binary) << text;
  const uint32_t firmware = session.firmware;
  std::printf("controller %u (firmware %u.%02u, %s mode): %zu bytes saved to %s, %d element(s) left out\n", controller,
              firmware >> 8, firmware & 0xFF, session.view.shared_mode ? "shared" : "private", text.size(), argv[3],
              left_out);
  const int read = session.file.ReadConfigurationFile(text);
  std::printf("read back: %s, %d configuration group(s), %u logical drive(s)\n",
              read == 0 ? "valid" : "Incompatible file error", session.working.GetConfigCount(),
              session.link.m_LogicalDriveCount);
  return read == 0 ? 0 : 1;
}
