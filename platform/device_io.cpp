/*
 * Carries commands to the controllers over two routes and provides the layer's sleep. psSendCdb
 * writes a request to an sg device and reads the reply, under the lock of that one raw controller.
 * The kernel requests all end in runKernel, which checks the kernel's controller number and holds
 * the kernel device lock in shared mode. Failures on both command routes are folded into one
 * status word by psPackStatus, and every device access goes through host::hostDevices().
 */
#include "platform/device_io.h"
#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "platform/status.h"

#include "platform/trace.h"
#include "protocol/bytes.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <shared_mutex>
#include <vector>

namespace {

// Atomic because sends to different raw controllers hold different locks and can draw a number at
// the same time. The first packet gets 1.
std::atomic<int> packetCounter{0};

// SCSI status bytes (SAM) as the 5-bit target status of the sg header.
constexpr uint8_t kTargetCheckCondition = 0x02 >> 1;
// 0x22 becomes 0x11 here; psSendCdb shifts the target status left again before packing it.
constexpr uint8_t kTargetCommandTerminated = 0x22 >> 1;

// Sleeps after each failed try, the last one included, so giving up takes at least 5 seconds.
// psSendCdb holds the controller's lock during that time.
int openWithRetries(const char *name) {
  auto &dev = host::hostDevices();
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = dev.open(name, O_RDWR);
    if (fd >= 0) return fd;
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: open on %s FAILED: ", name);
    KelTraceLog(KEL_TRACE_ERROR, "errno - %d, retrying > sleep(1)\n", errno);
    psSleepMs(1000);
  }
  KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: open on %s FAILED - BAILING\n", name);
  return -1;
}

// One kernel array driver request for the controller the kernel numbers
// `kernel`: its result, or -1 when that number is above 7 or not below the
// kernel's count, or the kernel device is not open. The device stays open
// (and its count stays) while the request runs.
int runKernel(int kernel, unsigned long number, uint8_t *record, uint32_t recordLength, uint8_t *data,
              uint32_t dataLength, uint8_t *sense, uint32_t senseLength) {
  KelTraceLog(KEL_TRACE_SCAN, "psVqrcIoctl: ctlr %d, ioctl %lu, record %u bytes, data %u bytes\n", kernel, number,
              recordLength, dataLength);
  std::shared_lock<std::shared_mutex> hold(psKernelDeviceLock());
  if (kernel < 0 || kernel > 7 || uint32_t(kernel) >= kernelControllerCount || kernelDeviceHandle < 0) return -1;
  int ret = host::hostDevices().ioctl(kernelDeviceHandle, number, {record, recordLength},
                                      host::IoctlBuffers{{data, dataLength}, {sense, senseLength}});
  KelTraceLog(KEL_TRACE_SCAN, "psVqrcIoctl ret code = 0%x\n", unsigned(ret));
  return ret;
}

// Common end of both kernel command sends; kernel is the kernel's own number, not a raw controller
// index. The direction comes from control byte 3 of the command, not from an argument.
uint32_t sendPci(int kernel, uint8_t *command, void *data, uint32_t dataLength, uint32_t *outLength,
                 uint8_t *senseOut) {
  if (outLength) *outLength = 0;
  if (senseOut) std::memset(senseOut, 0, kSenseBufferSize);
  if (dataLength && !data) return PS_BAD_ARGUMENT;
  host::UserCommand c;
  c.controller = uint32_t(kernel);
  std::memcpy(c.command, command, sizeof c.command);
  bool fromController = command[3] & 0x10;
  // The sign carries the direction: 512 bytes from the controller are recorded as 512, 512 bytes
  // to it as -512.
  c.dataLength = fromController ? int32_t(dataLength) : -int32_t(dataLength);
  c.senseLength = int32_t(kSenseBufferSize);
  c.hasData = data != nullptr;
  c.hasSense = true;
  uint8_t record[host::kUserCommandSize];
  host::encodeUserCommand(c, record);
  KelTraceLog(KEL_TRACE_SCAN, "psSendPCICmd: opcode 0x%x, sub-code %u, control 0x%x, sense %u, transfer %u\n",
              command[2], command[21], command[3], kSenseBufferSize, dataLength);
  if (!fromController && dataLength) KelTraceDump(KEL_TRACE_DATA, data, dataLength);
  // A local buffer is always supplied, because psPackStatus needs the sense even when the caller
  // asked for none.
  uint8_t sense[kSenseBufferSize] = {};
  int ret = runKernel(kernel, host::kIoctlUserCommand, record, sizeof record, static_cast<uint8_t *>(data),
                      dataLength, sense, sizeof sense);
  if (senseOut) std::memcpy(senseOut, sense, sizeof sense);
  // Only the low byte of the result is kept as status. A refusal by runKernel, -1, becomes 0xFF
  // and with the empty sense gives 0xFF000000.
  if (ret != 0) return psPackStatus(uint8_t(ret), sense);
  if (command[3] == 0x10) {
    if (outLength) *outLength = dataLength;
    if (dataLength) KelTraceDump(KEL_TRACE_DATA, data, dataLength);
  }
  return PS_OK;
}

} // namespace

uint32_t psSendCdb(uint32_t n, const uint8_t *cdb, uint32_t cdbLength, int direction, void *data, uint32_t dataLength,
                   uint32_t *outLength, uint8_t *sense) {
  if (outLength) *outLength = 0;
  if (sense) std::memset(sense, 0, kSenseBufferSize);
  if (!cdb) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: CDB pointer NULL.\n");
    return PS_BAD_ARGUMENT;
  }
  if (cdbLength == 0 || cdbLength > 16) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: Invalid CDB length (%d) specified.\n", int(cdbLength));
    return PS_BAD_ARGUMENT;
  }
  if (!data && dataLength) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: Invalid dataLen (%d) specified for NULL data buffer.\n", int(dataLength));
    return PS_BAD_ARGUMENT;
  }
  if (direction == QRC_XFER_NONE && dataLength) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: Invalid dataLen (%d) specified for TransferType QRC_XFER_NONE.\n",
                int(dataLength));
    return PS_BAD_ARGUMENT;
  }
  if (direction < 0 || direction > 2) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendCdb: TransferType %x is not supported.\n", unsigned(direction));
    return PS_BAD_ARGUMENT;
  }
  // The bound is the table size, not numRawControllers as in psSendCmd.
  if (n >= kMaxRawControllers) return PS_BAD_ARGUMENT;

  // Held until return, across open, all attempts and close, so commands to one raw controller run
  // one after the other.
  std::lock_guard<std::mutex> hold(psRawControllerLock(n));
  // strnlen bounds the read, so a name filling the whole array without a terminator is not
  // overrun.
  std::string name(ctlrHandle[n].name, strnlen(ctlrHandle[n].name, sizeof ctlrHandle[n].name));
  int fd = openWithRetries(name.c_str());
  if (fd < 0) return PS_BAD_ARGUMENT;

  auto &dev = host::hostDevices();
  uint32_t dataOut = direction == QRC_XFER_TO_DEVICE ? dataLength : 0;
  uint32_t dataIn = direction == QRC_XFER_FROM_DEVICE ? dataLength : 0;
  // The request is header, CDB, then outgoing data; the reply is header, then incoming data.
  // Writing 512 bytes with a 10-byte CDB makes a request of the header plus 522 bytes and a reply
  // of the header alone.
  std::vector<uint8_t> request(host::kSgHeaderSize + cdbLength + dataOut);
  std::vector<uint8_t> reply(host::kSgHeaderSize + dataIn);
  std::memcpy(&request[host::kSgHeaderSize], cdb, cdbLength);
  if (dataOut) std::memcpy(&request[host::kSgHeaderSize + cdbLength], data, dataOut);

  // Stands for every early break below: a short write, a short read, or an error status without
  // sense.
  uint32_t result = PS_FAILED_NO_SENSE;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    // Only the header part of the request is rewritten on each attempt, to give it a new packId;
    // the CDB and outgoing data behind it are reused.
    host::SgHeader h;
    h.replyLength = int32_t(reply.size());
    h.packId = ++packetCounter;
    h.twelveByte = cdbLength == 12;
    host::encodeSgHeader(h, std::span<uint8_t, host::kSgHeaderSize>(request.data(), host::kSgHeaderSize));
    if (dev.write(fd, request) != ssize_t(request.size())) break;
    // A short reply is a failure; the header is only read once it is whole.
    if (dev.read(fd, reply) != ssize_t(reply.size())) break;
    host::SgHeader r = host::decodeSgHeader(std::span<const uint8_t, host::kSgHeaderSize>(reply.data(), host::kSgHeaderSize));
    // Copied before the status is judged, so a good reply delivers its residue too. The bytes
    // after the header's sense stay zero from the start of the call.
    if (sense) std::memcpy(sense, r.sense, sizeof r.sense);
    if (r.targetStatus == 0 && r.hostStatus == 0 && r.driverStatus == 0) {
      if (outLength) *outLength = uint32_t(reply.size() - host::kSgHeaderSize);
      if (dataIn) std::memcpy(data, &reply[host::kSgHeaderSize], dataIn);
      result = PS_OK;
      break;
    }
    bool hasSense = (r.driverStatus & host::kDriverSense) || r.targetStatus == kTargetCheckCondition ||
                    r.targetStatus == kTargetCommandTerminated;
    if (!hasSense) break;
    KelTraceDump(KEL_TRACE_ERROR, r.sense, sizeof r.sense);
    // On attempt 100 a unit attention falls through and is reported as a packed status.
    if (r.sense[2] == 6 && attempt < 100) continue;  // unit attention: send again
    result = psPackStatus(uint8_t(r.targetStatus << 1), r.sense);
    break;
  }
  dev.close(fd);
  return result;
}

uint32_t psSendPCICmd(uint32_t n, uint8_t *command, void *, void *data, uint32_t dataLength, uint32_t *outLength,
                      uint8_t *sense) {
  return sendPci(psKernelNumber(n), command, data, dataLength, outLength, sense);
}

// Takes the kernel's number directly, since a candidate has no raw controller record to look it up
// in. Without a sense buffer, the caller sees sense only as far as the packed status holds it.
uint32_t psSendPCICmdCandidate(uint32_t kernel, uint8_t *command, void *data, uint32_t dataLength,
                               uint32_t *outLength) {
  return sendPci(int(kernel), command, data, dataLength, outLength, nullptr);
}

int psVqrcIoctl(uint32_t n, unsigned long number, uint8_t *record, uint32_t recordLength, uint8_t *data,
                uint32_t dataLength, uint8_t *sense, uint32_t senseLength) {
  return runKernel(psKernelNumber(n), number, record, recordLength, data, dataLength, sense, senseLength);
}

uint32_t psSendPciIocCmd(void *, uint8_t *, uint32_t code, uint8_t *record, uint32_t length, void *) {
  if (!record && length) {
    KelTraceLog(KEL_TRACE_ERROR, "psSendPciIocCmd: Invalid dataLen (%d) specified for NULL data buffer.\n", int(length));
    return PS_BAD_ARGUMENT;
  }
  if (!record) return PS_BAD_ARGUMENT;
  proto::ByteWriter w({record, length});
  // Answered without asking the kernel. The eleven bytes land at offsets 4 to 14; the record's
  // other bytes keep what the caller put there.
  if (code == VQRCIOC_GETDRIVERVERSION) {
    if (length < 16) return PS_BAD_ARGUMENT;
    const uint8_t answer[] = {2, 0, 0, 0, 1, 1, 20, 1, 1, 0, 17};
    w.copy(4, answer, sizeof answer);
    return PS_OK;
  }
  // 124 is the end of the furthest field written below, the word at offset 120.
  if (code != VQRCIOC_GETCONTROLLERINFO || length < 124) return PS_BAD_ARGUMENT;
  // Byte 17 names the raw controller; the kernel's record names its own number.
  uint8_t controller = record[17];
  const int kernel = psKernelNumber(controller);
  // Byte 0 tells the driver which controller is meant. A kernel number of -1 would be stored as
  // 255, but runKernel refuses it before the record is sent.
  uint8_t info[host::kKernelInfoSize] = {uint8_t(kernel)};
  int ret = runKernel(kernel, host::kIoctlControllerInfo, info, sizeof info, nullptr, 0, nullptr, 0);
  // The result goes in first; on a refusal the remaining fields are left untouched, so callers
  // must test word 0 before using them.
  w.u32(0, uint32_t(ret));
  if (ret != 0) return PS_OK;
  host::KernelControllerInfo k = host::decodeKernelInfo(info);
  if (k.firmwareType == 2) w.u32(4, 1024);
  w.u32(120, k.pciAddress);
  w.u8(42, k.irq);
  w.u8(18, k.bus);
  w.u8(21, uint8_t(k.pciAddress));
  w.u8(32, k.channels);
  KelTraceLog(KEL_TRACE_SCAN, "psSendPciIocCmd: ctlr %d, type %d, channels %d, targets %d, bus %d dev %d fn %d\n",
              controller, k.firmwareType, k.channels, k.targets, k.bus, k.device, k.function);
  return PS_OK;
}

// Each wait is computed from the original start, so interruptions do not lengthen the sleep: of
// 1000 ms, a signal at 300 leaves 700. If the wait is interrupted at 1500, the answer is 1000; for
// a 200 ms sleep interrupted at 250 it is 0, the same as a full sleep.
uint32_t psSleepMs(uint32_t ms) {
  auto &dev = host::hostDevices();
  uint64_t start = dev.monotonicMs();
  uint32_t remaining = ms;
  for (;;) {
    if (dev.waitMs(remaining) == 0) return 0;
    uint64_t elapsed = dev.monotonicMs() - start;
    if (elapsed >= ms) return uint32_t(elapsed / 1000 * 1000);
    remaining = uint32_t(ms - elapsed);
  }
}

uint64_t psMonotonicMs() { return host::hostDevices().monotonicMs(); }

void psTerminate() {}

uint32_t psGetWayvaneEvent() {
  KelTraceLog(KEL_TRACE_SCAN, "psGetWayvaneEvent: This KEL API is not supported in Linux. . . \n");
  return PS_NOT_SUPPORTED;
}
