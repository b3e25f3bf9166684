/*
 * Converts the old-interface parameter record and the cluster settings between their bytes and the
 * values a dialog shows. The parameter record stays a raw 64-byte copy that setters patch in
 * place, so bytes nobody edits are written back as they were read. A channel byte takes a separate
 * path: ShowChannel turns it into a rate, flags and enabled buttons, and StoreChannel builds a new
 * byte from the choices made.
 */
#include "clients/host/engine/old_controller_params.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace host {

OldControllerParams OldControllerParams::Decode(std::span<const uint8_t, kOldParamSize> from) {
  OldControllerParams p;
  std::copy(from.begin(), from.end(), p.bytes.begin());
  return p;
}

void OldControllerParams::Encode(std::span<uint8_t, kOldParamSize> to) const {
  std::copy(bytes.begin(), bytes.end(), to.begin());
}

void OldControllerParams::SetBit(size_t byte, int bit, bool on) {
  bytes[byte] = uint8_t(on ? bytes[byte] | (1u << bit) : bytes[byte] & ~(1u << bit));
}

// Sets or clears both bits together, because AutomaticRebuild reads either one as on; clearing a
// single bit could leave it on.
void OldControllerParams::SetAutomaticRebuild(bool on) { bytes[1] = uint8_t(on ? bytes[1] | 0x60 : bytes[1] & ~0x60); }

void OldControllerParams::SetChannel(int c, uint8_t value) {
  if (c >= 0 && c < kOldParamChannels) bytes[12 + size_t(c)] = value;
}

ChannelShown ShowChannel(uint8_t channel_byte, uint8_t capability, uint8_t bus_type) {
  ChannelShown s;
  const int rate_class = RateClass(capability);
  const bool wide = WidePossible(capability);
  int code = channel_byte & 0x0B;
  // Drops bit 3 where the rate class does not use it. Byte 0x09 becomes code 1 (8 MHz) in class 4,
  // but stays 9 and reaches the default case in class 8.
  if (rate_class == 0 || (rate_class == 4 && code != 0x0B)) code &= 3;
  switch (code) {
  case 0: s.rate = ChannelRate::kAsynchronous; break;
  case 1: s.rate = ChannelRate::k8MHz; break;
  case 2: s.rate = ChannelRate::k5MHz; break;
  case 3: s.rate = ChannelRate::k20MHz; break;
  case 8: s.rate = ChannelRate::k40MHz; break;
  case 11: s.rate = ChannelRate::k10MHz; break;
  default:
    s.rate = ChannelRate::kAsynchronous;
    if (bus_type == 1 || bus_type == 2) s.wide_enabled = false;
  }
  if (!wide) s.wide_enabled = false;
  if (rate_class == 0) s.rate20_enabled = false;
  if (rate_class < 8) s.rate40_enabled = false;
  // A channel that cannot be wide shows as narrow even when bit 2 is clear.
  s.narrow = (channel_byte & 0x04) != 0 || !wide;
  s.tagged = (channel_byte & 0x80) != 0;
  return s;
}

uint8_t StoreChannel(ChannelRate rate, bool narrow, bool tagged) {
  uint8_t code = 11;
  switch (rate) {
  case ChannelRate::k10MHz: code = 11; break;
  case ChannelRate::k8MHz: code = 1; break;
  case ChannelRate::k5MHz: code = 2; break;
  case ChannelRate::k20MHz: code = 3; break;
  case ChannelRate::kAsynchronous: code = 0; break;
  case ChannelRate::k40MHz: code = 8; break;
  case ChannelRate::kNone: code = 11; break;
  }
  // 20 MHz, narrow and tagged gives 3 | 0x04 | 0x80 = 0x87.
  return uint8_t(code | (narrow ? 0x04 : 0) | (tagged ? 0x80 : 0));
}

int TransferRateMBs(ChannelRate rate, bool narrow) {
  // A wide bus moves two bytes per transfer, so 20 MHz gives 40 MB/s wide and 20 narrow.
  const int factor = narrow ? 1 : 2;
  switch (rate) {
  case ChannelRate::kAsynchronous:
  case ChannelRate::k5MHz: return factor * 5;
  case ChannelRate::k8MHz: return factor * 8;
  case ChannelRate::k10MHz: return factor * 10;
  case ChannelRate::k20MHz: return factor * 20;
  case ChannelRate::k40MHz: return factor * 40;
  case ChannelRate::kNone: break;
  }
  return 0;
}

ClusterSettings ClusterSettings::Decode(std::span<const uint8_t, kClusterSettingsSize> from) {
  ClusterSettings c;
  c.enabled = proto::get_u32le(&from[0]) != 0;
  c.host_id = proto::get_u32le(&from[4]);
  return c;
}

// The host id is not kept when clustering is off: decoding such a block gives kClusterOffHostId.
void ClusterSettings::Encode(std::span<uint8_t, kClusterSettingsSize> to) const {
  std::fill(to.begin(), to.end(), 0);
  proto::put_u32le(&to[0], enabled ? 1 : 0);
  for (int i = 0; i < kClusterEntries; ++i) {
    proto::put_u32le(&to[4 + 8 * size_t(i)], enabled ? host_id : uint32_t(kClusterOffHostId));
    proto::put_u32le(&to[8 + 8 * size_t(i)], enabled ? 1 : 0);
  }
}

} // namespace host
