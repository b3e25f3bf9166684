// kiv2cl's Error Table and Flash Utility against the default scenario's
// internal controller (pci0) through kivserv, on a kept connection:
//  - a refresh of the request-sense page over the daemon's 256 newest
//    records, beside as many bare command-45 exchanges;
//  - a new-interface flash of a 224 KB firmware image, the largest a
//    region takes (56 pieces of 4096 bytes, the descriptor read and
//    written, the commit), beside as many bare exchanges of its 4096-byte
//    store request (command 48).
// The requests to replay bare are the client's own, taken through a
// counting relay in a first session.
//
//   KIVSERV_PASSWORD=... host_maintenance_bench <kivserv port> <administrator> <folder>
#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/host/files/firmware_image.h"
#include "clients/host/files/image_flash.h"
#include "clients/host/link/error_ring_reader.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/clock.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/support/counting_relay.h"

namespace {

// The largest image a region takes: the firmware region of the 256 KB layout.
constexpr uint32_t kImageData = 0x38000;

struct Session {
  Session() {
    app.m_Interaction = &boxes;
    records.SetApp(&app);
    app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "localhost");
    records.AddServer(htonl(INADDR_LOOPBACK));
    records.SetServerState(0, host::CGlobalStatus::kServerOnline);
    app.m_GlobalStatus = &records;
  }
  ~Session() { link.Disconnect(); }
  bool Open(uint16_t port, const char *user, const char *password) {
    app.m_DataPort = port;
    app.m_UserNames = {user};
    app.m_Passwords = {password};
    if (link.Login(user, password) != 0) return false;
    app.m_Administrator = link.m_Buffer[10] & 1;
    link.m_NewInterface = 1;
    link.m_ConfigKind = host::kConfigNew;
    return true;
  }
  // The request-sense page's refresh of the 256 newest records.
  bool Refresh() {
    host::ErrorRingReader reader(false);
    const uint32_t n = reader.Count(link);
    if (n < host::kDaemonRingEntries) return false;
    reader.next = n - host::kDaemonRingEntries;
    size_t rows = 0;
    reader.Refresh(link, [&](std::span<const uint8_t>) { ++rows; });
    return rows == host::kDaemonRingEntries;
  }
  bool Flash() { return host::FlashImageFileNew(link, 0, image, clock) == 0; }

  demo::PrintedBoxes boxes;
  host::CClientApp app;
  host::ServerStatusList records;
  host::CServerConnection &link = app.Link();
  plat::FakeClock clock;
  std::vector<uint8_t> image; // the file's bytes, read once as the Flash Utility reads them
};

// The image: a 512-byte header (firmware, for any controller's type code 0)
// and 224 KB of data.
bool WriteImage(const std::string &path) {
  std::vector<uint8_t> file(512 + kImageData);
  std::copy_n("VIMGVEXL", 8, file.begin());
  proto::put_u32le(&file[8], uint32_t(file.size()));
  file[12] = 2;
  file[13] = host::kImageFirmware;
  for (size_t i = 512; i < file.size(); ++i) file[i] = uint8_t(i * 31);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
  return bool(out);
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... host_maintenance_bench <kivserv port> <administrator> <folder>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  const std::string image = std::string(argv[3]) + "/bench.img";
  const std::string refresh_row = "kiv2cl Error Table, 256-record refresh / as many bare command-45 exchanges";
  const std::string flash_row =
      "kiv2cl Flash Utility, 224 KB new-interface flash / as many bare 4096-byte command-48 writes";
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "host_maintenance_bench: the servers could not share a CPU\n");
  if (!WriteImage(image)) return 1;

  // The records reach the daemon's ring at its monitor's ticks.
  Session s;
  if (!s.Open(port, argv[2], password)) {
    kivbench::print_failed(refresh_row, "no session");
    kivbench::print_failed(flash_row, "no session");
    return 1;
  }
  host::ImgFirmwareHeader header;
  if (host::LoadImageFile(image, s.image) != 0 || host::ReadImageHeader(s.image, 0, header, 0) <= 0) return 1;
  host::ErrorRingReader waiting(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waiting.Count(s.link) < host::kDaemonRingEntries && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // The client's own requests, through the counting relay.
  int refresh_exchanges = 0, flash_exchanges = 0;
  std::vector<uint8_t> sense_request, store_request;
  {
    kivtest::CountingRelay relay(port);
    const uint16_t relay_port = relay.Start();
    Session counted;
    counted.image = s.image;
    if (relay_port && counted.Open(relay_port, argv[2], password)) {
      relay.Take();
      if (counted.Refresh())
        for (const auto &r : relay.TakeRequests()) {
          ++refresh_exchanges;
          if (r.size() == 48) sense_request = r;
        }
      if (counted.Flash())
        for (const auto &r : relay.TakeRequests()) {
          ++flash_exchanges;
          if (r.size() == 156 + host::kStorePiece) store_request = r;
        }
    }
  }
  std::array<uint8_t, proto::kKivsLoginSize> login{};
  proto::kivs_login_build(login, argv[2], password);
  const int bare_fd = kivbench::kivserv_signed_on(port, login);
  if (refresh_exchanges <= 0 || flash_exchanges <= 0 || sense_request.empty() || store_request.empty() || bare_fd < 0) {
    kivbench::print_failed(refresh_row, "no requests to replay");
    kivbench::print_failed(flash_row, "no requests to replay");
    if (bare_fd >= 0) close(bare_fd);
    return 1;
  }
  auto bare = [bare_fd](const std::vector<uint8_t> &request, int exchanges) {
    return kivbench::Step([&request, bare_fd, exchanges] {
      for (int i = 0; i < exchanges; ++i)
        if (!kivbench::kivserv_exchange(bare_fd, request.data(), request.size())) return false;
      return true;
    });
  };
  const kivbench::Step refresh = [&s] { return s.Refresh(); }, flash = [&s] { return s.Flash(); };
  bool measured = kivbench::print_exchange_figure(refresh_row, refresh, bare(sense_request, refresh_exchanges),
                                                  refresh_exchanges);
  measured = kivbench::print_exchange_figure(flash_row, flash, bare(store_request, flash_exchanges), flash_exchanges) &&
             measured;
  close(bare_fd);
  return measured ? 0 : 1;
}
