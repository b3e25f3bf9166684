// Controller helpers: the new-interface mark, the device number by address,
// the pre-scan hook.
#include <array>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_exchange.h"

namespace vxl {

namespace {

// `qrc_user_ncmd_s` (QRCIOC_USER_NCMD, 100 bytes), the fields used here.
constexpr size_t kNcmdDataSize = 4;    // u32 data length
constexpr uint32_t kNcmdResult = 4;    // the controller returns the number in 4 bytes
constexpr size_t kNcmdController = 8;  // u8
constexpr size_t kNcmdDirection = 13;  // u8: 1 data from the controller
constexpr size_t kNcmdCmdStatus = 14;  // u16: the controller command's status
constexpr size_t kNcmdBlock = 36;      // the command block
constexpr uint8_t kDirFromController = 1;
constexpr uint8_t kControllerRequest = 32;          // block byte 2: the opcode of a controller request
constexpr uint8_t kXlatePhysDevToRaidDev = 197;     // block byte 21: VQRCIOCTL_XLATEPHYSDEVTORAIDDEV

} // namespace

int vxl_ctlinfobit(int fd, uint8_t controller) { return vxl_ctlinfobit(fd, controller, vxl_request); }

int vxl_ctlinfobit(int fd, uint8_t controller, const RequestFn &request) {
  std::array<uint8_t, proto::ControllerInfo::kSize> bytes{};
  bytes[4] = controller;
  if (request(fd, proto::QRCIOC_GET_CONTROLLER_INFO, bytes.data()) != 0) return -1;
  proto::ControllerInfo info;
  if (!proto::decode_fields(std::span<const uint8_t>(bytes), info)) return -1;
  return (info.flags & proto::ControllerInfo::kFlagNewInterface) ? 1 : 0;
}

int32_t vxl_ndcmd(int fd, uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  std::array<uint8_t, proto::qrc_record_size(proto::QRCIOC_USER_NCMD)> rec{};
  proto::ByteWriter w(rec);
  w.u32(kNcmdDataSize, kNcmdResult);
  w.u8(kNcmdController, controller);
  w.u8(kNcmdDirection, kDirFromController);
  w.u8(kNcmdBlock + 2, kControllerRequest);
  w.u8(kNcmdBlock + 3, 16);
  w.u32(kNcmdBlock + 4, kNcmdResult); // transfer length
  w.u8(kNcmdBlock + 16, lun);
  w.u8(kNcmdBlock + 17, target);
  w.u8(kNcmdBlock + 18, uint8_t((controller << 3) | channel));
  w.u8(kNcmdBlock + 21, kXlatePhysDevToRaidDev);

  std::array<uint8_t, kNcmdResult> number{};
  if (vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, rec.data(), number.data(), number.size()) != 0) return -1;
  if (proto::get_u16le(&rec[kNcmdCmdStatus]) != 0) return -1;
  return int32_t(proto::get_u32le(number.data()));
}

int vxl_prescan(int) { return 0; }

} // namespace vxl
