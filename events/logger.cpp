#include "events/logger.h"

#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_names.h"

namespace kivev {

namespace st = proto::status;

namespace {

constexpr uint32_t kSenseEvent = 28;          // VXLEV_PHYSDEV_REQSENSE
constexpr uint32_t kSenseEventExternal = 702; // request sense of an external controller
constexpr uint8_t kVendorUniqueKey = 9;       // SCSI sense key "vendor unique" (SPC-3 table 27)
constexpr uint32_t kOwnCodeMask = 0x7FFF;

bool is_transport_failure(uint32_t status) {
  return status == st::kConnectionEnded || st::is_transport_status(status);
}

// The ctime text without its line end.
std::string time_text(uint32_t t) {
  std::string s = vxl::vxl_ctime(t);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

} // namespace

void logevent(FILE *log, const proto::EventInfo &ev, const std::string &event_time, uint32_t now) {
  fprintf(log, "SeqNo=%u ctl=%u chn=%u tgt=%u lun=%u Event=%4X:%s\n", ev.ei_SeqNo, unsigned(ev.ei_ControllerNo),
          unsigned(ev.ei_ChannelNo), unsigned(ev.ei_TargetID), unsigned(ev.ei_LunID), ev.ei_EventCode,
          vxl::vxl_eventname(ev.ei_EventCode));
  fprintf(log, "  occurred at %s and logged at %s\n", event_time.c_str(), vxl::vxl_ctime(now).c_str());
  if (ev.ei_EventCode == kSenseEvent || ev.ei_EventCode == kSenseEventExternal)
    fprintf(log, "  Sense %2x/%02x/%02x\n", (ev.ei_Spec >> 16) & 0xFF, (ev.ei_Spec >> 8) & 0xFF, ev.ei_Spec & 0xFF);
  fflush(log);
}

EventLogger::EventLogger(LoggerEnv env) : env_(std::move(env)) {}

uint32_t EventLogger::request(int fd, uint32_t code, void *record) { return env_.driver.request(fd, code, record); }

void EventLogger::begin() {
  fd_ = env_.driver.open();
  uint8_t scan[proto::qrc_record_size(proto::QRCIOC_BUSCAN)] = {};
  if (fd_ >= 0) env_.driver.request(fd_, proto::QRCIOC_BUSCAN, scan);
  if (fd_ >= 0) vxl::setsystartime(fd_, env_.driver.request);
  ev_ = proto::EventInfo{};
}

int EventLogger::run() {
  begin();
  for (;;)
    if (auto status = turn()) return *status;
}

std::optional<int> EventLogger::turn() {
  // Without a connection (kivdrvd was down when the last one was tried) a
  // new one is opened before the request.
  if (fd_ < 0) fd_ = env_.driver.open();
  const uint32_t status = vxl::vxl_getevent(fd_, env_.driver.request, ev_);
  if (status == st::kEntryNotHeld || status == st::kEventWaitFailed) return std::nullopt; // the normal idle path
  if (status != 0) {
    vxl::dbg_pr("mainLoop: vxl_getevent failed with return code 0x%x\n", status);
    if (is_transport_failure(status)) {
      // kivdrvd went away or started again: the next request reconnects.
      env_.clock.sleep(kLoggerRetrySeconds);
      return std::nullopt;
    }
    if (env_.err) {
      fprintf(env_.err, "kivevlog: vxl_getevent failed with return code 0x%x\n", status);
      fflush(env_.err);
    }
    return kExitLoggerFailed;
  }

  proto::EventInfo shown = ev_;
  // A controller's own event carried as vendor-unique sense data: its code
  // is in the detail word.
  if (shown.ei_EventCode == kSenseEvent && ((shown.ei_Spec >> 16) & 0xFF) == kVendorUniqueKey &&
      vxl::vxl_ctlinfobit(fd_, shown.ei_ControllerNo, env_.driver.request) == 1)
    shown.ei_EventCode = shown.ei_Spec & kOwnCodeMask;
  logevent(env_.log, shown, time_text(vxl::vxl_drvtime(shown.ei_Time)), env_.clock.now());
  ev_.ei_SeqNo = shown.ei_SeqNo + 1;
  return std::nullopt;
}

} // namespace kivev
