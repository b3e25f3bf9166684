/*
 * Builds the packets sent to an event listener and checks what comes back. Both builders rely on
 * the struct's defaults for length 44 and command 25, so they set single header fields and never
 * replace the header.
 */
#include "protocol/kivs_event_info.h"

namespace proto {

KivsEventInfo event_packet(const EventInfo &event, uint32_t time) {
  KivsEventInfo p;
  p.hdr.ctl = event.ei_ControllerNo;
  p.hdr.chn = event.ei_ChannelNo;
  p.hdr.tgt = event.ei_TargetID;
  p.hdr.lun = event.ei_LunID;
  p.seq_no = event.ei_SeqNo;
  p.event_code = event.ei_EventCode;
  p.time = time;
  p.detail = event.ei_Data;
  p.spec = event.ei_Spec;
  p.last_seq_no = event.ei_LastSeqNo;
  return p;
}

KivsEventInfo keepalive_packet(uint32_t now) {
  KivsEventInfo p;
  p.event_code = kKeepAliveCode;
  p.time = now;
  p.detail[3] = kKeepAliveDetail3;
  return p;
}

bool echo_matches(const KivsEventInfo &sent, std::span<const uint8_t> echo) {
  if (echo.size() < kKivsEventInfoSize) return false;
  KivsEventInfo got;
  if (!decode_fields(echo, got)) return false;
  // The echo's command is 25 with bit 7 set, 153. Differences in the detail bytes, detail word or
  // last sequence number do not reject an echo.
  return got.hdr.length == kKivsEventInfoSize && got.hdr.cmd == kKivsEventEcho && got.hdr.ctl == sent.hdr.ctl &&
         got.hdr.chn == sent.hdr.chn && got.hdr.tgt == sent.hdr.tgt && got.hdr.lun == sent.hdr.lun &&
         got.seq_no == sent.seq_no && got.event_code == sent.event_code && got.time == sent.time;
}

} // namespace proto
