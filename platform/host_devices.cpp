/*
 * Translates the driver records between structs and byte layouts, and holds the process-wide
 * choice of host backend. Fields are placed at explicit offsets, and each encoder and its decoder
 * must agree on them, so a change to one needs the same change in the other. Code that touches
 * devices asks hostDevices() for the backend, which is the real host unless setHostDevices has
 * installed another.
 */
#include "platform/host_devices.h"
#include "platform/real_host.h"

#include "protocol/bytes.h"

#include <atomic>

namespace host {

void encodeSgHeader(const SgHeader &h, std::span<uint8_t, kSgHeaderSize> out) {
  proto::ByteWriter w(out);
  w.u32(0, uint32_t(h.packLength));
  w.u32(4, uint32_t(h.replyLength));
  w.u32(8, uint32_t(h.packId));
  w.u32(12, uint32_t(h.result));
  // Bit 0 is the twelve-byte flag, bits 1-5 the target status, 6-13 the host status, and 14
  // upwards the driver status. Target status 1 with driver status 8 gives 0x20002.
  uint32_t bits = (h.twelveByte ? 1u : 0u) | (uint32_t(h.targetStatus & 0x1F) << 1) |
                  (uint32_t(h.hostStatus) << 6) | (uint32_t(h.driverStatus) << 14);
  w.u32(16, bits);
  w.copy(20, h.sense, sizeof h.sense);
}

SgHeader decodeSgHeader(std::span<const uint8_t, kSgHeaderSize> in) {
  proto::ByteReader r(in);
  SgHeader h;
  h.packLength = int32_t(r.u32(0));
  h.replyLength = int32_t(r.u32(4));
  h.packId = int32_t(r.u32(8));
  h.result = int32_t(r.u32(12));
  uint32_t bits = r.u32(16);
  h.twelveByte = bits & 1;
  h.targetStatus = uint8_t((bits >> 1) & 0x1F);
  h.hostStatus = uint8_t(bits >> 6);
  h.driverStatus = uint8_t(bits >> 14);
  r.copy(20, h.sense, sizeof h.sense);
  return h;
}

void encodeScsiId(const ScsiId &id, std::span<uint8_t, kScsiIdSize> out) {
  proto::ByteWriter w(out);
  // Clears whatever the five words below do not cover.
  w.fill(0, 0, kScsiIdSize);
  w.u32(0, uint32_t(id.host));
  w.u32(4, uint32_t(id.channel));
  w.u32(8, uint32_t(id.target));
  w.u32(12, uint32_t(id.lun));
  w.u32(16, uint32_t(id.type));
}

ScsiId decodeScsiId(std::span<const uint8_t, kScsiIdSize> in) {
  proto::ByteReader r(in);
  return ScsiId{int32_t(r.u32(0)), int32_t(r.u32(4)), int32_t(r.u32(8)), int32_t(r.u32(12)), int32_t(r.u32(16))};
}

void encodeKernelInfo(const KernelControllerInfo &i, std::span<uint8_t, kKernelInfoSize> out) {
  proto::ByteWriter w(out);
  w.u8(0, i.controller);
  w.u8(1, i.firmwareType);
  w.u8(2, i.channels);
  w.u8(3, i.targets);
  w.u8(4, i.bus);
  w.u8(5, i.device);
  w.u8(6, i.function);
  w.u8(7, i.irq);
  w.u32(8, i.pciAddress);
}

KernelControllerInfo decodeKernelInfo(std::span<const uint8_t, kKernelInfoSize> in) {
  proto::ByteReader r(in);
  // The initializer is positional, so the struct's member order must match the byte order written
  // by encodeKernelInfo.
  return KernelControllerInfo{r.u8(0), r.u8(1), r.u8(2), r.u8(3), r.u8(4), r.u8(5), r.u8(6), r.u8(7), r.u32(8)};
}

void encodeUserCommand(const UserCommand &c, std::span<uint8_t, kUserCommandSize> out) {
  proto::ByteWriter w(out);
  w.u32(0, c.controller);
  w.copy(4, c.command, sizeof c.command);
  w.u32(68, uint32_t(c.dataLength));
  w.u32(72, uint32_t(c.senseLength));
  // These words only say whether a buffer exists; sendPci passes the buffers themselves beside the
  // record.
  w.u32(76, c.hasData ? 1 : 0);
  w.u32(80, c.hasSense ? 1 : 0);
}

UserCommand decodeUserCommand(std::span<const uint8_t, kUserCommandSize> in) {
  proto::ByteReader r(in);
  UserCommand c;
  c.controller = r.u32(0);
  r.copy(4, c.command, sizeof c.command);
  c.dataLength = int32_t(r.u32(68));
  c.senseLength = int32_t(r.u32(72));
  c.hasData = r.u32(76) != 0;
  c.hasSense = r.u32(80) != 0;
  return c;
}

namespace {
std::atomic<HostDevices *> installed{nullptr};
std::atomic<WaitNotice> waitNotice{nullptr};
}

// The installed backend is held as a bare pointer and not owned, so it must outlive every use of
// the returned reference.
HostDevices &hostDevices() {
  static RealHost real;
  HostDevices *backend = installed.load();
  return backend ? *backend : real;
}

// Null goes back to the real host.
void setHostDevices(HostDevices *backend) { installed.store(backend); }

void setWaitNotice(WaitNotice notice) { waitNotice.store(notice); }

void noticeWait() {
  // Loaded once into a local, so a notice cleared by another thread cannot become null between
  // test and call.
  if (WaitNotice notice = waitNotice.load()) notice();
}

} // namespace host
