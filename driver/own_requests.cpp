/*
 * Answers requests from the daemon's own state. Each handler reads its inputs from the fixed-size
 * request record, writes its outputs over the same record and returns a status. The global area
 * from tka() is the shared state: some handlers report its counters, while the trace-interval and
 * OS-parameter handlers change it.
 */
#include "driver/own_requests.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "driver/fixed_answers.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "driver/version.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

// Words are four bytes, little-endian, counted from the start of the record: word 1 is bytes 4 to
// 7.
void put_word(Request &req, size_t word, uint32_t v) { proto::put_u32le(req.record.data() + 4 * word, v); }
uint32_t get_word(const Request &req, size_t word) { return proto::get_u32le(req.record.data() + 4 * word); }

} // namespace

uint32_t h_get_driver_version(Request &req) {
  proto::encode_fields(kDaemonVersion, req.record);
  return st::kOk;
}

uint32_t h_get_systime(Request &req) {
  proto::TimeRecord t;
  uint64_t now = uint64_t(std::time(nullptr));
  t.seconds = uint32_t(now);
  // Wraps about every 497 days: at 42949673 seconds the product is 4294967300, which is stored as
  // 4.
  t.hundredths = uint32_t(now * 100); // the low 32 bits
  proto::encode_fields(t, req.record);
  return st::kOk;
}

uint32_t h_get_sysinfo(Request &req) {
  proto::encode_fields(tka().snapshot(), req.record);
  return st::kOk;
}

uint32_t h_get_event_count(Request &req) {
  put_word(req, 1, tka().tka_events);
  return st::kOk;
}

uint32_t h_get_badblock_count(Request &req) {
  put_word(req, 1, tka().tka_BadBlockCount);
  return st::kOk;
}

uint32_t h_get_reqsense_count(Request &req) {
  put_word(req, 1, tka().tka_ReqSenseCount);
  return st::kOk;
}

uint32_t h_set_trace_interval(Request &req) {
  uint32_t interval = get_word(req, 1);
  if (interval == 0) return st::kIntervalZero;
  if (interval >= 256) return st::kIntervalTooBig;
  // The checks above leave 1 to 255, so the cast loses nothing.
  tka().tka_TimerInterval = uint8_t(interval);
  perf_add_interval_record(interval);
  return st::kOk;
}

uint32_t h_config_osi_param(Request &req) {
  proto::OsParamsRecord p;
  proto::decode_fields(std::span<const uint8_t>(req.record), p);
  tka().tka_MaxChannels = std::min<uint8_t>(p.max_channels, 32);
  tka().tka_MaxTargets = std::min<uint8_t>(p.max_targets, 32);
  tka().tka_ChannelMask = p.channel_mask;
  tka().tka_TargetMask = p.target_mask;
  return st::kOk;
}

uint32_t h_get_controller_info(Request &req) {
  proto::ControllerInfo info;
  uint8_t number = req.record[4];
  if (!find_controller_info(number, info)) return st::kNoSuchController;
  // Set after the lookup, so these two fields hold the request's values whatever the lookup filled
  // in.
  info.status = 0;
  info.number = number;
  // Bytes 30-31, 43, 54-55 and 212-259 are not in the layout and so are 0.
  auto bytes = proto::encode_fields(info);
  std::memcpy(req.record.data(), bytes.data(), std::min(req.record.size(), bytes.size()));
  return st::kOk;
}

uint32_t h_sysdev_init_status(Request &req) {
  LogDevInitStatus s;
  if (!find_logdev_init(req.record[4], req.record[5], s)) return st::kInitStatusNoLogDev;
  // A finished initialisation is still answered, since its done and total blocks are equal; one
  // that stopped partway is refused.
  if (!s.initialising && s.done_blocks != s.size_blocks) return st::kInitNotRunning;
  // Outputs start at word 2, leaving the controller and drive numbers in word 1 as the caller sent
  // them.
  put_word(req, 2, s.block_size);
  put_word(req, 3, s.size_blocks);
  put_word(req, 4, s.size_kb);
  put_word(req, 5, s.done_blocks);
  put_word(req, 6, s.done_kb);
  return st::kOk;
}

uint32_t h_hba_ioctl(Request &) { return hba_ioctl(); }

uint8_t devstate_translate(uint8_t state) {
  struct Row {
    uint8_t from, to;
  };
  static constexpr Row kTable[] = {{0x00, 0x00}, {0x02, 0x00}, {0x82, 0x03}, {0x03, 0x82}, {0x10, 0x01}};
  for (const auto &r : kTable)
    if (r.from == state) return r.to;
  // States without a row share this value, and 0x00 and 0x02 share a result, so the translation
  // cannot be reversed.
  return 0x21;
}

} // namespace kiv
