// rukcl-enclosures <port> <user>: signs on to kivserv on 127.0.0.1:<port>
// (the password comes from KIVSERV_PASSWORD; the simulated host's control
// socket from KIV_SIM_CONTROL), makes the first controller of type 106
// current as the controller window does, prints the rows of the Enclosure
// Information sheet's Information, Details and Vital Product Data pages,
// lists the SES enclosures as the SES firmware download dialog does,
// checks an ".efi" file it writes and downloads its image to every
// enclosure (the waits step the simulated clock), then lists them again.
#include <QApplication>
#include <cstdio>
#include <fstream>
#include <vector>

#include "clients/san/files/enclosure_report.h"
#include "clients/san/files/enclosure_tabs.h"
#include "clients/san/files/enclosure_vpd.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/ses_firmware.h"
#include "demo/san_demo_link.h"
#include "protocol/bytes.h"

namespace {

constexpr int kDemoType = 106; // 'j': the type with vital product data and SES downloads
constexpr int kDemoEdition = 2;

template <size_t N> void PrintRows(const char *title, const std::vector<san::EnclosureRow<N>> &rows) {
  std::printf("%s\n", title);
  for (const auto &row : rows) {
    std::printf(" ");
    for (const std::string &cell : row.cells) std::printf(" | %s", cell.c_str());
    std::printf("\n");
  }
}

void PrintEnclosures(const san::SesEnclosures &ses) {
  for (const san::SesEnclosureEntry &e : ses.entries)
    for (const auto &row : san::SesEnclosureRows(e))
      std::printf("  %-3s %-8s %-16s %-5s %s\n", row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(),
                  row[4].c_str());
}

// An enclosure firmware file: header, locator, an image of length bytes.
std::string WriteEfi(const std::string &path, uint32_t length) {
  std::vector<uint8_t> f(297);
  std::memcpy(f.data(), "XXXX", 4);
  f[4] = 1;
  f[12] = 0x20, f[13] = 0x26, f[14] = 0x12, f[15] = 0x15;
  std::memcpy(&f[256], "KIVSYS  ", 8);
  std::memcpy(&f[264], "SIM SES SHELF   ", 16);
  std::memcpy(&f[280], "0200", 4);
  f[284] = 1;
  proto::put_u32be(&f[288], 297);
  proto::put_u32be(&f[292], length);
  f[296] = 1;
  for (uint32_t i = 0; i < length; ++i) f.push_back(uint8_t(i * 13));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
  return path;
}

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  const char *tmp = std::getenv("TMPDIR");
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-enclosures", boxes);
  if (!password || !control) return 2;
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
  if (controller < 0 || demo::ReloadController(link, engine, uint8_t(controller)) != 0 || !link.m_NewInterface) {
    std::printf("no new-interface controller of type %d\n", kDemoType);
    return 1;
  }
  std::printf("controller %d (type %d)\n\n", controller, kDemoType);

  // The sheet's report and table, and its pages' rows.
  san::EnclosureReport report(link);
  san::EnclosureVpdTable table(link, kDemoEdition, 'j', true);
  PrintRows("Enclosure Information: Information", san::InformationRows(report));
  PrintRows("Enclosure Information: Details", san::DetailsRows(report, link.m_FirmwareNumber));
  PrintRows("Enclosure Information: Vital Product Data", san::VpdRows(report, table));

  // The SES firmware download dialog: the list, the file check, Apply.
  san::SesEnclosures ses(link);
  if (ses.DiscoverEnclosures() != 0) ses.entries.clear();
  std::printf("\nSES F/W download: %zu enclosures\n", ses.entries.size());
  PrintEnclosures(ses);
  const std::string path = WriteEfi(std::string(tmp ? tmp : "/tmp") + "/shelf.efi", 10000);
  const san::SesFileCheck check = san::CheckSesFirmwareFile(path);
  std::printf("%s:\n%s\n", path.c_str(), check.message.c_str());
  if (!check.ok) return 1;
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> image(check.image_length);
  file.seekg(check.image_offset);
  file.read(reinterpret_cast<char *>(image.data()), std::streamsize(image.size()));
  const int result = ses.DownloadToAll(image);
  std::printf("download of %u bytes in chunks of %zu to every enclosure: %s\n", check.image_length,
              san::kSesChunkSize, result == 0 ? "done" : "stopped");
  if (result == 0 && ses.DiscoverEnclosures() == 0) PrintEnclosures(ses);
  link.Disconnect();
  return result == 0 && !ses.entries.empty() ? 0 : 1;
}
