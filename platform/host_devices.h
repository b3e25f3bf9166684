// The host-devices seam: everything the storage platform layer asks of the
// operating system goes through one HostDevices object, so the same layer
// runs on the real devices or on the simulated host (sim/).
//
// The records that cross the seam are byte-encoded here, once, for both
// backends: the SCSI generic request header, the SCSI address of a SCSI
// generic device and the kernel array driver's records (whose layout is
// ours; see below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

// Kernel array driver device and requests.
inline constexpr const char *kKernelDevice = "/dev/rd/c0d0";
inline constexpr unsigned long kIoctlControllerCount = 14336001;
inline constexpr unsigned long kIoctlControllerInfo = 14336002;
inline constexpr unsigned long kIoctlUserCommand = 14336004;
// SCSI generic driver: SCSI address of the device.
inline constexpr unsigned long kIoctlScsiId = 0x2276;

// Maker's IEEE company id (OUI) of this controller family; a build setting.
#ifndef KIV_MAKER_COMPANY_ID
#define KIV_MAKER_COMPANY_ID 0x0AC0DE
#endif
inline constexpr uint32_t kMakerCompanyId = KIV_MAKER_COMPANY_ID;

// SCSI generic request and reply header (36 bytes), then the CDB and data.
inline constexpr size_t kSgHeaderSize = 36;
struct SgHeader {
  int32_t packLength = 0;
  int32_t replyLength = 0;  // 36 + bytes of data wanted back
  int32_t packId = 0;
  int32_t result = 0;       // errno-style result of the request
  bool twelveByte = false;  // the CDB is 12 bytes long
  uint8_t targetStatus = 0; // SCSI status byte >> 1 (5 bits)
  uint8_t hostStatus = 0;   // transport failure when non-zero
  uint8_t driverStatus = 0; // kDriverSense: sense bytes are valid
  uint8_t sense[16] = {};
};
inline constexpr uint8_t kDriverSense = 0x08;
void encodeSgHeader(const SgHeader &h, std::span<uint8_t, kSgHeaderSize> out);
SgHeader decodeSgHeader(std::span<const uint8_t, kSgHeaderSize> in);

// SCSI address record of kIoctlScsiId (32 bytes).
inline constexpr size_t kScsiIdSize = 32;
struct ScsiId {
  int32_t host = 0, channel = 0, target = 0, lun = 0, type = 0;
};
void encodeScsiId(const ScsiId &id, std::span<uint8_t, kScsiIdSize> out);
ScsiId decodeScsiId(std::span<const uint8_t, kScsiIdSize> in);

// Controller information record of kIoctlControllerInfo (12 bytes; our
// layout): byte 0 controller number (set by the caller), 1 firmware type
// (2: new interface), 2 channels, 3 targets, 4 PCI bus, 5 device,
// 6 function, 7 interrupt line, u32 at 8 PCI address.
inline constexpr size_t kKernelInfoSize = 12;
struct KernelControllerInfo {
  uint8_t controller = 0, firmwareType = 0, channels = 0, targets = 0;
  uint8_t bus = 0, device = 0, function = 0, irq = 0;
  uint32_t pciAddress = 0;
};
void encodeKernelInfo(const KernelControllerInfo &i, std::span<uint8_t, kKernelInfoSize> out);
KernelControllerInfo decodeKernelInfo(std::span<const uint8_t, kKernelInfoSize> in);

// User-command record of kIoctlUserCommand (84 bytes; our layout):
// u32 controller, 64-byte command at 4, i32 data length at 68 (positive:
// data from the controller; negative: to it), i32 sense length at 72,
// u32 data-present and u32 sense-present at 76 and 80. No pointer crosses
// the seam: the data and sense buffers travel beside the record.
inline constexpr size_t kUserCommandSize = 84;
struct UserCommand {
  uint32_t controller = 0;
  uint8_t command[64] = {};
  int32_t dataLength = 0;
  int32_t senseLength = 0;
  bool hasData = false, hasSense = false;
};
void encodeUserCommand(const UserCommand &c, std::span<uint8_t, kUserCommandSize> out);
UserCommand decodeUserCommand(std::span<const uint8_t, kUserCommandSize> in);

// Buffers of an ioctl beside its record (kIoctlUserCommand only).
struct IoctlBuffers {
  std::span<uint8_t> data;
  std::span<uint8_t> sense;
};

class HostDevices {
public:
  virtual ~HostDevices() = default;
  // As open(2): a descriptor, or -1 with errno set.
  virtual int open(const std::string &path, int flags) = 0;
  virtual int close(int fd) = 0;
  // As ioctl(2) on the byte-encoded record: the request's result, or -1
  // with errno set.
  virtual int ioctl(int fd, unsigned long request, std::span<uint8_t> record, IoctlBuffers buffers = {}) = 0;
  virtual ssize_t read(int fd, std::span<uint8_t> buffer) = 0;
  virtual ssize_t write(int fd, std::span<const uint8_t> buffer) = 0;
  // Names of the entries of a folder (no "." or ".."); -1 when it cannot be
  // opened.
  virtual int listFolder(const std::string &path, std::vector<std::string> &names) = 0;
  // Lines of a text file with their line ends removed; -1 when it cannot be
  // opened. Used for the accepted-vendor list.
  virtual int readLines(const std::string &path, std::vector<std::string> &lines) = 0;
  // Waits ms milliseconds: 0 when the wait ran its full time, -1 (errno
  // EINTR) when a signal ended it early.
  virtual int waitMs(uint32_t ms) = 0;
  // Milliseconds on the clock that waitMs runs on.
  virtual uint64_t monotonicMs() = 0;
};

// The backend in use: the real devices unless another was installed.
HostDevices &hostDevices();
// Installs a backend (nullptr: the real devices again). The caller keeps it
// alive while it is installed.
void setHostDevices(HostDevices *backend);

// A backend about to wait for real time (a real device's command, a pause
// on the clock) calls noticeWait first, on the calling thread: the daemon
// sends a request's acknowledgement there, before the wait. The notice is
// none until the daemon sets one.
using WaitNotice = void (*)();
void setWaitNotice(WaitNotice notice);
void noticeWait();

} // namespace host
