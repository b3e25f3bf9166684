// The event packet `kivs_event_info_s` that kivevent pushes to a client's
// event port (and kivserv returns for KIVS_EVENT_INFO), and the rule by
// which the sender accepts the listener's echo.
//
// Layout (44 bytes, little-endian; the first 16 bytes are a kivs_hdr_s):
//   0  4  length           44
//   4  1  command          25 (KIVS_EVENT_INFO); the echo carries 153
//   5  3  -                0
//   8  1  controller       ei_ControllerNo
//   9  1  channel          ei_ChannelNo
//  10  1  target           ei_TargetID
//  11  1  LUN              ei_LunID (or logical drive)
//  12  4  status           0
//  16  4  sequence number  ei_SeqNo
//  20  4  event code       ei_EventCode
//  24  4  time             ei_Time through vxl_drvtime, seconds since 1970
//  28  4  detail bytes     ei_Data[0..3] (byte 29: the controller type code)
//  32  4  detail word      ei_Spec
//  36  4  last sequence    ei_LastSeqNo
//  40  4  -                0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/kivs_hdr.h"
#include "protocol/record_io.h"
#include "protocol/ring_records.h"

namespace proto {

inline constexpr size_t kKivsEventInfoSize = 44;
inline constexpr uint8_t kKivsEventEcho = kivs_reply_code(KIVS_EVENT_INFO); // 153 (0x99)

// The keep-alive packet: code 516 (VXLEV_SERVER_ALIVE), detail byte 3 = 17,
// the sending time, every address, detail and sequence field 0.
inline constexpr uint32_t kKeepAliveCode = 516;
inline constexpr uint8_t kKeepAliveDetail3 = 17;

struct KivsEventInfo { // kivs_event_info_s
  static constexpr size_t kSize = kKivsEventInfoSize;
  KivsHdr hdr{kKivsEventInfoSize, KIVS_EVENT_INFO};
  uint32_t seq_no = 0;        // 16
  uint32_t event_code = 0;    // 20
  uint32_t time = 0;          // 24
  std::array<uint8_t, 4> detail{}; // 28
  uint32_t spec = 0;          // 32: detail word
  uint32_t last_seq_no = 0;   // 36
  bool operator==(const KivsEventInfo &) const = default;
};
template <typename IO, RecordOf<KivsEventInfo> R> void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr); // bytes 0-15; status and spare travel as one zero word
  io.u32(16, r.seq_no);
  io.u32(20, r.event_code);
  io.u32(24, r.time);
  io.bytes(28, r.detail);
  io.u32(32, r.spec);
  io.u32(36, r.last_seq_no);
}

// The packet for one event of the driver's ring. `time` is the event's time
// already converted for the client (vxl_drvtime). The header's status,
// flags, error and spare bytes are 0.
KivsEventInfo event_packet(const EventInfo &event, uint32_t time);

// The keep-alive packet sent at `now`.
KivsEventInfo keepalive_packet(uint32_t now);

// Whether `echo` is the listener's echo of `sent`. The length is checked
// first: fewer than 44 bytes, or a length field other than 44, is no echo.
// Then the command byte must be 153 and the address bytes (8-11), sequence
// number, event code and time must equal those sent; nothing else is read.
bool echo_matches(const KivsEventInfo &sent, std::span<const uint8_t> echo);

} // namespace proto
