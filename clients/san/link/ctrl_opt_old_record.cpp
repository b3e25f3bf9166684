/*
 * Converts the 64-byte parameter record into the option values that four dialogs show, and merges
 * edited values back into it. Each dialog has one function that fills a struct from a record and
 * another that stores the struct over a record, leaving bits it does not own alone.
 * RewriteOldRecord carries an edit through: it reads a fresh record, runs the store function
 * handed to it, lets a reset rule compare the record before and after, and sends the result
 * through the connection's buffer. The reset rules for Advanced, Expert and Fibre look only at
 * masked bytes, so a change outside their masks asks for no reset.
 */
#include "clients/san/link/ctrl_opt_old_record.h"

#include <algorithm>
#include <cstring>

#include "clients/san/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace san {

// Indexing is unchecked: byte must be below 64 and bit 0 to 7.
void SetOldBit(OldControllerParams &r, int byte, int bit, bool on) {
  uint8_t &b = r[size_t(byte)];
  b = on ? uint8_t(b | 1u << bit) : uint8_t(b & ~(1u << bit));
}

namespace {

bool Differs(const OldControllerParams &a, const OldControllerParams &b, int byte, uint8_t mask) {
  return ((a[size_t(byte)] ^ b[size_t(byte)]) & mask) != 0;
}

} // namespace

// ---- Classic dialog ----

int SpeedRadioOf(uint8_t channel_byte) {
  // The mask drops the bus-width bit, so 0x0C (8 with the 8-bit flag) gives code 8 and radio 4.
  const uint8_t code = channel_byte & kSpeedCodeMask;
  for (size_t i = 0; i < kClassicSpeedCodes.size(); ++i)
    if (kClassicSpeedCodes[i] == code) return int(i);
  return -1;
}

uint8_t ChannelByteOf(int radio, bool eight_bit) {
  const uint8_t code = radio >= 0 && radio < int(kClassicSpeedCodes.size()) ? kClassicSpeedCodes[size_t(radio)] : 0;
  return uint8_t(code | (eight_bit ? kEightBitBus : 0));
}

bool ClassicChannelsFixed(int t) { return t == 103 || (t >= 106 && t <= 109); }

int TransferRateOf(int radio, bool eight_bit, int type_code) {
  // Comes before the radio check, so these types give 100 even with no radio selected.
  if (ClassicChannelsFixed(type_code)) return 100;
  if (radio < 0 || radio >= int(kClassicSpeedMhz.size())) return -1;
  // The table holds 0 for asynchronous, which is rated as 5 MHz: 5 on an 8-bit bus, 10 on a wide
  // one. Radio 4 on a wide bus gives 20 x 2 = 40.
  const int mhz = radio == 0 ? 5 : kClassicSpeedMhz[size_t(radio)];
  return mhz * (eight_bit ? 1 : 2);
}

ClassicOptions ReadClassic(const OldControllerParams &r) {
  ClassicOptions o;
  o.background_init = !OldBit(r, 0, 7);
  o.rebuild_rate = r[8];
  // Either bit counts as on, while StoreClassic writes both alike, so a record with just one of
  // them set comes back with both set.
  o.auto_rebuild = OldBit(r, 1, 0) || OldBit(r, 1, 5);
  o.read_ahead = OldBit(r, 7, 0);
  o.spin_mode = r[20];
  // A byte of 0 becomes -1, which StoreClassic takes as no selection and so leaves the byte alone.
  o.devices_index = int(r[21]) - 1;
  o.initial_delay = r[22];
  o.sequential_delay = r[23];
  std::copy_n(r.begin() + 12, 6, o.channels.begin());
  return o;
}

void StoreClassic(const ClassicOptions &o, OldControllerParams &r) {
  SetOldBit(r, 0, 7, !o.background_init);
  std::copy(o.channels.begin(), o.channels.end(), r.begin() + 12);
  r[8] = uint8_t(o.rebuild_rate);
  SetOldBit(r, 1, 0, o.auto_rebuild);
  SetOldBit(r, 1, 5, o.auto_rebuild);
  SetOldBit(r, 7, 0, o.read_ahead);
  // A combo without a selection keeps its byte.
  if (o.spin_mode >= 0 && o.spin_mode <= 2) r[20] = uint8_t(o.spin_mode);
  r[22] = uint8_t(o.initial_delay);
  if (o.devices_index >= 0 && o.devices_index < 8) r[21] = uint8_t(o.devices_index + 1);
  r[23] = uint8_t(o.sequential_delay);
}

// ---- Advanced ----

AdvancedOld ReadAdvanced(const OldControllerParams &r) {
  AdvancedOld a;
  // Values outside the range are replaced here and StoreAdvanced writes what it is given, so a
  // byte of 0 goes back as 32 even when the user left it alone.
  a.queue_limit = r[18] == 0 || r[18] > 230 ? 32 : r[18];
  a.iops = r[38] < 64 || r[38] > 244 ? 244 : r[38];
  a.conservative_cache = OldBit(r, 55, 1);
  a.saf_te_ups = !OldBit(r, 36, 7);
  a.restrict_reassign = OldBit(r, 7, 4);
  a.smart_large = !OldBit(r, 57, 0);
  a.elevator = OldBit(r, 19, 1);
  a.coalesce = OldBit(r, 19, 0);
  a.super_read_ahead = OldBit(r, 7, 3);
  a.true_verify = OldBit(r, 7, 5);
  a.write_through_verify = OldBit(r, 7, 6);
  a.fault_management = OldBit(r, 1, 6);
  a.no_wide_host = OldBit(r, 28, 3);
  return a;
}

void StoreAdvanced(const AdvancedOld &a, OldControllerParams &r) {
  r[18] = uint8_t(a.queue_limit);
  r[38] = uint8_t(a.iops);
  SetOldBit(r, 55, 1, a.conservative_cache);
  SetOldBit(r, 36, 7, !a.saf_te_ups);
  SetOldBit(r, 7, 4, a.restrict_reassign);
  SetOldBit(r, 57, 0, !a.smart_large);
  SetOldBit(r, 19, 1, a.elevator);
  SetOldBit(r, 19, 0, a.coalesce);
  SetOldBit(r, 28, 3, a.no_wide_host);
  SetOldBit(r, 7, 6, a.write_through_verify);
  SetOldBit(r, 7, 5, a.true_verify);
  SetOldBit(r, 7, 3, a.super_read_ahead);
  SetOldBit(r, 1, 6, a.fault_management);
}

// Mask 0x78 covers bits 3 to 6 of byte 7; read ahead (bit 0) and left-symmetric (bit 7) share that
// byte but are not tested here.
bool AdvancedResetNeeded(const OldControllerParams &b, const OldControllerParams &a) {
  return Differs(b, a, 7, 0x78) || Differs(b, a, 28, 0x08) || Differs(b, a, 38, 0xFF);
}

// ---- Expert ----

ExpertOld ReadExpert(const OldControllerParams &r) {
  ExpertOld e;
  e.simplex_no_rstcom = OldBit(r, 56, 7);
  e.force_simplex = OldBit(r, 55, 0);
  e.reset_propagation = OldBit(r, 37, 1);
  e.multi_port_reset = OldBit(r, 37, 2);
  e.auto_restore = OldBit(r, 54, 0);
  e.left_symmetric = OldBit(r, 7, 7);
  e.vendor_tur = OldBit(r, 29, 3);
  e.no_cc_invalid_lun = OldBit(r, 29, 4);
  e.no_pause = OldBit(r, 29, 5);
  e.busy_on_full = OldBit(r, 29, 6);
  e.fault_signals = OldBit(r, 55, 2);
  e.signal_set = OldBit(r, 55, 3) ? 2 : 1;
  e.reset_delay = r[55] >> 4;
  // Any byte other than 1 shows as 3. The original value survives a store because StoreExpert
  // writes byte 40 only when usage_chosen is set.
  e.usage = r[40] == 1 ? 1 : 3;
  e.speed_code = r[41] >= 3 && r[41] <= 6 ? r[41] : -1;
  return e;
}

void StoreExpert(const ExpertOld &e, OldControllerParams &r) {
  SetOldBit(r, 56, 7, e.simplex_no_rstcom);
  SetOldBit(r, 55, 0, e.force_simplex);
  SetOldBit(r, 37, 1, e.reset_propagation);
  SetOldBit(r, 37, 2, e.multi_port_reset);
  SetOldBit(r, 54, 0, e.auto_restore);
  // With the signals off, bit 3 keeps the signal set already recorded.
  if (e.fault_signals) {
    SetOldBit(r, 55, 2, true);
    SetOldBit(r, 55, 3, e.signal_set == 2);
  } else {
    SetOldBit(r, 55, 2, false);
  }
  // Keeps the low four bits, which hold the flags set above and the Advanced dialog's bit 1. For
  // example, 0x02 with signals on, set 2 and delay 15 goes 0x06, 0x0E, 0xFE.
  r[55] = uint8_t((r[55] & 0x0F) | (e.reset_delay & 0x0F) << 4);
  SetOldBit(r, 7, 7, e.left_symmetric);
  SetOldBit(r, 29, 3, e.vendor_tur);
  SetOldBit(r, 29, 4, e.no_cc_invalid_lun);
  SetOldBit(r, 29, 5, e.no_pause);
  SetOldBit(r, 29, 6, e.busy_on_full);
  if (e.usage_chosen) r[40] = uint8_t(e.usage == 1 ? 1 : 3);
  if (e.speed_chosen && e.speed_code >= 3 && e.speed_code <= 6) r[41] = uint8_t(e.speed_code);
}

// Mask 0xFD leaves out bit 1 of byte 55, the conservative cache flag that StoreExpert never
// writes.
bool ExpertResetNeeded(const OldControllerParams &b, const OldControllerParams &a) {
  return Differs(b, a, 56, 0x80) || Differs(b, a, 29, 0x78) || Differs(b, a, 54, 0x01) ||
         Differs(b, a, 55, 0xFD) || Differs(b, a, 40, 0xFF) || Differs(b, a, 41, 0xFF) || Differs(b, a, 7, 0x80);
}

// ---- Fibre ----

FibreOld ReadFibre(const OldControllerParams &r) {
  FibreOld f;
  f.node_name = OldBit(r, 36, 2);
  f.latency = (r[57] >> 4) & 3;
  const int frame = (r[57] >> 2) & 3;
  // Codes 2 and 3 both show as index 2, so the index alone cannot restore a 3; StoreFibre relies
  // on frame_chosen for that.
  f.frame = frame == 0 ? 0 : frame == 1 ? 1 : 2;
  for (size_t i = 0; i < 4; ++i) {
    f.ids[i] = r[58 + i] & 0x7F;
    f.enabled[i] = (r[58 + i] & 0x80) != 0;
  }
  return f;
}

void StoreFibre(const FibreOld &f, OldControllerParams &r) {
  SetOldBit(r, 36, 2, f.node_name);
  // The two-bit fields change only when their combo was used, so a code
  // outside the lists goes back as read.
  if (f.latency_chosen) {
    const int code = f.latency == 0 ? 0 : f.latency == 1 ? 1 : 2;
    r[57] = uint8_t((r[57] & ~0x30) | code << 4);
  }
  if (f.frame_chosen) {
    const int code = f.frame == 0 ? 0 : f.frame == 1 ? 1 : 2;
    r[57] = uint8_t((r[57] & ~0x0C) | code << 2);
  }
  // Packs id and enable flag into one byte: id 5 enabled gives 0x85, and disabled gives 0x05, so a
  // disabled id is still kept.
  for (size_t i = 0; i < 4; ++i) r[58 + i] = uint8_t((f.ids[i] & 0x7F) | (f.enabled[i] ? 0x80 : 0));
}

// Mask 0x3C takes in both two-bit fields of byte 57 but not bit 0, which belongs to the Advanced
// dialog.
bool FibreResetNeeded(const OldControllerParams &b, const OldControllerParams &a) {
  return Differs(b, a, 36, 0x04) || Differs(b, a, 57, 0x3C) || Differs(b, a, 58, 0xFF) || Differs(b, a, 59, 0xFF) ||
         Differs(b, a, 60, 0xFF) || Differs(b, a, 61, 0xFF);
}

// ---- Transfer ----

int ReadOldRecord(CServerConnection &c, OldControllerParams &record) {
  const int result = c.ReadControllerParameterBlock(c.Context().current_controller.load());
  if (result != 0) return result;
  // The reply is copied out because RewriteOldRecord later puts the outgoing record at the same
  // place in the buffer. On a failed read the caller's record stays unchanged.
  std::memcpy(record.data(), &c.m_Buffer[proto::kQrcCmdData], record.size());
  return 0;
}

int RewriteOldRecord(CServerConnection &c, const std::function<void(OldControllerParams &)> &store,
                     const std::function<bool(const OldControllerParams &, const OldControllerParams &)> &reset_rule) {
  OldControllerParams as_read{};
  if (const int r = ReadOldRecord(c, as_read); r != 0) return r;
  // as_read stays untouched so that the reset rule has the state before the edit to compare with.
  OldControllerParams record = as_read;
  store(record);
  // An empty reset_rule means no reset is requested.
  const bool reset = reset_rule && reset_rule(as_read, record);
  std::memcpy(&c.m_Buffer[proto::kQrcCmdData], record.data(), record.size());
  return c.WriteControllerParameterBlock(c.Context().current_controller.load(), reset);
}

} // namespace san
