// Run by the peer-rights test as a local account: one connection to
// kivdrvd through vxllib, then a reading request, a logical-drive delete
// and a daemon setting, each printed with the status it got:
//   read <hex>
//   delete <hex>
//   trace <hex>
// Usage: kivdrv-user-probe <port> <controller> <logical drive>. Exit 0, or
// 2 when no connection could be had.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_exchange.h"

namespace {

constexpr uint8_t kNewInterfaceOpcode = 0x20;
constexpr uint8_t kDeleteRaidDev = 193; // VQRCIOCTL_DELETERAIDDEV

std::vector<uint8_t> record(uint32_t code) { return std::vector<uint8_t>(proto::qrc_record_size(code), 0); }

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) return 2;
  vxl::vxl_ipcport = uint16_t(std::atoi(argv[1]));
  const uint8_t controller = uint8_t(std::atoi(argv[2]));
  const uint16_t drive = uint16_t(std::atoi(argv[3]));
  int fd = vxl::kivdevopen();
  if (fd < 0) return 2;

  std::vector<uint8_t> info = record(proto::QRCIOC_GET_CONTROLLER_INFO);
  info[4] = controller;
  std::printf("read %X\n", vxl::vxl_ioctl(fd, proto::QRCIOC_GET_CONTROLLER_INFO, info.data()));

  std::vector<uint8_t> ncmd = record(proto::QRCIOC_USER_NCMD);
  ncmd[8] = controller;
  ncmd[36 + 2] = kNewInterfaceOpcode;
  ncmd[36 + 21] = kDeleteRaidDev;
  proto::put_u16le(&ncmd[36 + 16], drive);
  std::printf("delete %X\n", vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, ncmd.data(), nullptr, 0));

  std::vector<uint8_t> trace = record(proto::QRCIOC_SETTRACEINTERVAL);
  trace[4] = 9;
  std::printf("trace %X\n", vxl::vxl_ioctl(fd, proto::QRCIOC_SETTRACEINTERVAL, trace.data()));
  vxl::kivdevclose(fd);
  return 0;
}
