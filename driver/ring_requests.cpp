#include "driver/ring_requests.h"

#include "driver/dbg_log.h"
#include "driver/event_ring.h"
#include "protocol/bytes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

// Reads the ring entry the record's word 1 names and writes it back over
// the record; nothing is written when the ring does not hold it.
template <typename Rec, typename ReadFn> uint32_t answer_entry(Request &req, ReadFn read, const char *what) {
  Rec rec;
  if (!proto::decode_fields(std::span<const uint8_t>(req.record), rec)) return st::kEntryNotHeld;
  uint32_t seq = proto::get_u32le(req.record.data() + 4);
  if (!read(seq, rec)) {
    dbg_pr(DBG_REQUEST, "%s: no entry %u", what, seq);
    return st::kEntryNotHeld;
  }
  proto::encode_fields(rec, req.record);
  return st::kOk;
}

} // namespace

uint32_t h_get_event(Request &req) { return answer_entry<proto::EventInfo>(req, event_read, "Getevent"); }

uint32_t h_get_event_wait(Request &req) {
  eventWait(proto::get_u32le(req.record.data() + 4));
  return h_get_event(req);
}

uint32_t h_get_badblock(Request &req) {
  return answer_entry<proto::BadBlockInfo>(req, badblock_read, "Getbadblock");
}

uint32_t h_get_reqsense(Request &req) {
  return answer_entry<proto::ReqSenseInfo>(req, reqsense_read, "Getreqsense");
}

} // namespace kiv
