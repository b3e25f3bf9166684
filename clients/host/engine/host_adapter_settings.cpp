/*
 * Translates between the raw adapter block and per-target options, for two families that store the
 * same choices differently: one byte per target, or one 16-bit mask per option. Load reads the
 * block from the link's buffer into a working copy, Target and StoreTarget work on that copy, and
 * Commit reads the block afresh, patches it in the buffer and sends it. The family given at
 * construction selects the layout throughout, and a block of neither family is left unchanged.
 */
#include "clients/host/engine/host_adapter_settings.h"

#include <cstdio>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {
namespace {

// Family 0xC0.
constexpr size_t kC0DelayMode = 18, kC0OwnId = 24, kC0SpinMask = 34, kC0Targets = 38;
// Family 0xB0.
constexpr size_t kB0OwnId = 78, kB0Byte79 = 79, kB0Wide = 85, kB0Fast = 87, kB0Sync = 89, kB0Disconnect = 91,
                 kB0Spin = 93, kB0Ultra = 98, kB0DelayMode = 104;
// With kKeptTargetBits these cover all eight bits of a target byte without overlap, so SetTarget
// accounts for the whole byte when it rebuilds it.
constexpr uint8_t kRateBits = 0x0F, kDisconnectBit = 0x40, kWideBit = 0x80;
// Bits 4-5 of a 0xC0 target byte: the dialog sets neither, so a write
// keeps them as the adapter stored them. Bits 0-3 are the rate code the
// dialog writes whole when a rate is checked.
constexpr uint8_t kKeptTargetBits = 0x30;

// Little-endian order puts targets 0-7 in the first byte and 8-15 in the second; target 10 is bit
// 2 of the second byte.
uint16_t Mask(std::span<const uint8_t, kHostAdapterBlockSize> b, size_t at) { return proto::get_u16le(&b[at]); }
void PutMask(std::span<uint8_t, kHostAdapterBlockSize> b, size_t at, uint16_t mask) { proto::put_u16le(&b[at], mask); }
bool Bit(uint16_t mask, int t) { return (mask >> t) & 1; }
void SetBit(uint16_t &mask, int t, bool on) {
  mask = uint16_t(on ? mask | (1u << t) : mask & ~(1u << t));
}

} // namespace

std::string NoAdapterOptionsText(int type_code) {
  char text[96];
  // The mask keeps the code at two hex digits: a type of -1 prints as 0xFF.
  std::snprintf(text, sizeof text, "Host adapters of type 0x%02X have no controller options.", unsigned(type_code & 0xFF));
  return text;
}

AdapterFamily AdapterFamilyOf(int type_code) {
  if ((type_code & 0xF0) == 0xC0) return AdapterFamily::kC0;
  if ((type_code & 0xF0) == 0xB0) return AdapterFamily::kB0;
  return AdapterFamily::kNone;
}

// Fields that the family does not store keep their zero defaults, and kNone fills in nothing but
// the family.
HostAdapterSettings HostAdapterSettings::Read(AdapterFamily family, std::span<const uint8_t, kHostAdapterBlockSize> b) {
  HostAdapterSettings s;
  s.family = family;
  if (family == AdapterFamily::kC0) {
    s.delay_mode = b[kC0DelayMode];
    s.own_id = b[kC0OwnId];
    s.spin_mask = Mask(b, kC0SpinMask);
    for (int t = 0; t < kAdapterTargets; ++t) s.target_bytes[size_t(t)] = b[kC0Targets + size_t(t)];
  } else if (family == AdapterFamily::kB0) {
    s.own_id = b[kB0OwnId];
    s.byte79 = b[kB0Byte79];
    s.wide_mask = Mask(b, kB0Wide);
    s.fast_mask = Mask(b, kB0Fast);
    s.sync_mask = Mask(b, kB0Sync);
    s.disconnect_mask = Mask(b, kB0Disconnect);
    s.spin_mask = Mask(b, kB0Spin);
    s.ultra_mask = Mask(b, kB0Ultra);
    s.delay_mode = b[kB0DelayMode];
  }
  return s;
}

// The adapter's own id is read but not written back, so the block keeps its own value there.
void HostAdapterSettings::WriteInto(std::span<uint8_t, kHostAdapterBlockSize> b) const {
  if (family == AdapterFamily::kC0) {
    for (int t = 0; t < kAdapterTargets; ++t) b[kC0Targets + size_t(t)] = target_bytes[size_t(t)];
    b[kC0DelayMode] = delay_mode;
    PutMask(b, kC0SpinMask, spin_mask);
  } else if (family == AdapterFamily::kB0) {
    PutMask(b, kB0Wide, wide_mask);
    PutMask(b, kB0Fast, fast_mask);
    PutMask(b, kB0Sync, sync_mask);
    PutMask(b, kB0Disconnect, disconnect_mask);
    PutMask(b, kB0Spin, spin_mask);
    PutMask(b, kB0Ultra, ultra_mask);
    b[kB0DelayMode] = delay_mode;
    b[kB0Byte79] = byte79;
  }
}

TargetOptions HostAdapterSettings::Target(int t) const {
  TargetOptions o;
  if (t < 0 || t >= kAdapterTargets) return o;
  o.spin_up = Bit(spin_mask, t) ? 1 : 0;
  if (family == AdapterFamily::kC0) {
    const uint8_t byte = target_bytes[size_t(t)];
    o.wide = byte & kWideBit;
    o.disconnect = byte & kDisconnectBit;
    const int code = byte & kRateBits;
    // Codes 4-15 match no button and become kNone. SetTarget takes kNone as "keep the rate", so
    // such a code survives an edit of the other options.
    o.rate = code <= 3 ? TargetRate(code) : TargetRate::kNone;
  } else if (family == AdapterFamily::kB0) {
    o.wide = Bit(wide_mask, t);
    o.disconnect = Bit(disconnect_mask, t);
    // The masks are tested in order of precedence: without sync the other two do not count, and
    // ultra wins over fast when both are set.
    if (!Bit(sync_mask, t))
      o.rate = TargetRate::kAsynchronous;
    else if (Bit(ultra_mask, t))
      o.rate = TargetRate::k20MHz;
    else
      o.rate = Bit(fast_mask, t) ? TargetRate::k10MHz : TargetRate::k5MHz;
  }
  return o;
}

void HostAdapterSettings::SetTarget(int t, const TargetOptions &o) {
  if (t < 0 || t >= kAdapterTargets) return;
  SetBit(spin_mask, t, o.spin_up != 0);
  // No rate checked (a stored code no button stands for): the rate stays
  // as read.
  const bool keep_rate = o.rate == TargetRate::kNone;
  if (family == AdapterFamily::kC0) {
    const uint8_t was = target_bytes[size_t(t)];
    int code = 0;
    if (keep_rate) code = was & kRateBits;
    else if (o.rate == TargetRate::k10MHz) code = 2;
    else if (o.rate == TargetRate::k5MHz) code = 1;
    else if (o.rate == TargetRate::k20MHz) code = 3;
    // For a stored 0x35, a rate of 10 MHz, wide on and disconnect off, this gives 0x30 | 2 | 0x80
    // = 0xB2.
    target_bytes[size_t(t)] =
        uint8_t((was & kKeptTargetBits) | code | (o.wide ? kWideBit : 0) | (o.disconnect ? kDisconnectBit : 0));
  } else if (family == AdapterFamily::kB0) {
    if (!keep_rate) {
      // All three masks are set together so that no bit of the former rate remains: 5 MHz is sync
      // alone, and asynchronous clears all three.
      SetBit(sync_mask, t, o.rate != TargetRate::kAsynchronous);
      SetBit(fast_mask, t, o.rate == TargetRate::k10MHz);
      SetBit(ultra_mask, t, o.rate == TargetRate::k20MHz);
    }
    SetBit(wide_mask, t, o.wide);
    SetBit(disconnect_mask, t, o.disconnect);
  }
}

void HostAdapterSettings::SetDelayMode(int delay, int mode) {
  // The mode fills the high half of the byte and the delay minus 1 the low half: delay 7 with mode
  // 1 gives 0x16. With kKeepMode the high half is carried over.
  const int mode_bits = mode == kKeepMode ? delay_mode & 0xF0 : (mode >= 0 && mode <= 3 ? mode : 0) << 4;
  delay_mode = uint8_t(((delay - 1) & 0x0F) | mode_bits);
}

HostAdapterOptionsModel::HostAdapterOptionsModel(CServerConnection &link, uint8_t controller, AdapterFamily family)
    : link_(link), controller_(controller) {
  settings.family = family;
}

int HostAdapterOptionsModel::Load() {
  // The settings command has to be the last exchange before the copy, since the block is taken
  // from the link's shared buffer. The family is passed through Read because the whole settings
  // object is replaced.
  if (link_.GetControllerInfoNew(controller_) != 0 || link_.SendHbaCmd(controller_) != 0) return -2;
  settings = HostAdapterSettings::Read(
      settings.family,
      std::span<const uint8_t, kHostAdapterBlockSize>(&link_.m_Buffer[kHostAdapterBlockAt], kHostAdapterBlockSize));
  return 0;
}

// The own id can rule out one target at most, so the result is 0, or 1 when the adapter itself has
// id 0.
int HostAdapterOptionsModel::FirstTarget() const {
  for (int t = 0; t < kAdapterTargets; ++t)
    if (!IsOwnId(t)) return t;
  return 0;
}

bool HostAdapterOptionsModel::StoreTarget(int t, const TargetOptions &options, int delay, bool mode_chosen) {
  // All checks come before the first change, so a refusal leaves the working copy as it was.
  if (t < 0 || t >= kAdapterTargets || delay < kMinSpinDelay || delay > kMaxSpinDelay) return false;
  settings.SetTarget(t, options);
  settings.SetDelayMode(delay, mode_chosen ? options.spin_up : HostAdapterSettings::kKeepMode);
  return true;
}

int HostAdapterOptionsModel::Commit() {
  // This read fills the buffer that is then patched and sent, so bytes outside the working fields
  // go back with their current values. Returning here on failure keeps an old buffer from being
  // written.
  if (link_.SendHbaCmd(controller_) != 0) return -2;
  std::span<uint8_t, kHostAdapterBlockSize> block(&link_.m_Buffer[kHostAdapterBlockAt], kHostAdapterBlockSize);
  settings.WriteInto(block);
  return link_.SendHbaCmdWithData(controller_) != 0 ? -3 : 0;
}

} // namespace host
