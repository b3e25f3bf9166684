// rukcl-flash-utility <port> <user>: signs on to kivserv on
// 127.0.0.1:<port> (the password from KIVSERV_PASSWORD; the simulated
// host's control socket from KIV_SIM_CONTROL), makes the first controller
// of type 'b' current, writes a controller firmware image (".ima") built
// to the project's model table, checks it as the Flash Utility does and
// prints its description, then downloads it in 4096-byte pieces, has it
// flashed and resets the controller (the waits step the simulated clock).
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "clients/san/link/connection_port.h"
#include "clients/san/link/flash_image.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {

constexpr int kDemoType = 'b';

// A 512 KB image with its header at 0.
bool WriteImage(const std::string &path) {
  std::vector<uint8_t> file(san::ImageLayoutFor(kDemoType).size);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / 4096);
  std::fill(file.begin(), file.begin() + long(san::kImaHeaderSize), 0);
  file[2] = 'R';
  std::memcpy(&file[4], "KIVEXTERNALSB", 13);
  std::memcpy(&file[21], "01.02", 6);
  std::memcpy(&file[29], "03", 3);
  std::memcpy(&file[34], "Dec 15", 7);
  std::memcpy(&file[41], "21:00", 6);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(file.data()), long(file.size()));
  return bool(out);
}

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  const char *tmp = std::getenv("XDG_RUNTIME_DIR");
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-flash-utility", boxes);
  if (!password || !control || !tmp) return 2;
  san::ClientContext &context = san::TheClientContext();
  demo::SteppingClock clock(control);
  context.clock = &clock;
  san::CServerConnection link(context);
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  int controller = -1;
  const int count = link.m_Buffer[8];
  for (int c = 0; c < count && controller < 0; ++c)
    if (link.GetControllerInfoNew(uint8_t(c)) == 0 && link.m_Buffer[109] == kDemoType) controller = c;
  if (controller < 0 || demo::ReloadController(link, engine, uint8_t(controller)) != 0) {
    std::printf("no controller of type 'b'\n");
    return 1;
  }
  const std::string path = std::string(tmp) + "/demo.ima";
  if (!WriteImage(path)) return 1;
  const san::ImageCheck check = san::CheckImageFile(path, kDemoType);
  std::printf("controller %d (type 'b'): %s\n%s\n", controller, path.c_str(), check.message.c_str());
  if (!check.ok) return 1;
  // An older controller: the pieces go as old commands 33, the flash as 34.
  san::ImageFlasher flasher(link, false);
  const bool flashed = flasher.DownloadImage(check.image) && flasher.FlashImage();
  std::printf("download and flash: %s\n", flashed ? "done" : san::FlashResultText(flasher.result));
  if (!flashed) return 1;
  const int reset = link.ResetController(uint8_t(controller));
  std::printf("reset: %d\n", reset);
  if (reset == 0) link.ScanDevices();
  link.Disconnect();
  return reset == 0 ? 0 : 1;
}
