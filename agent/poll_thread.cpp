#include "agent/poll_thread.h"

#include <array>
#include <cstdio>

#include "agent/driver_time.h"
#include "agent/trap_table.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_debug.h"

namespace agent {

namespace {

constexpr size_t kEventRecordSize = 32;

// The poll thread's progress lines go to the debug log only (vxllib's, off
// unless a stream is set): standard output stays quiet.
void note(const char *text) { vxl::dbg_pr("%s", text); }

} // namespace

PollThread::PollThread(IpcLink &link, ControllerCache &cache, uint32_t enterprise, uint32_t refresh_seconds,
                       PollTiming timing)
    : link_(link), cache_(cache), a9_prefix_{1, 3, 6, 1, 4, 1, enterprise, 1, 1, 1, 9, 1},
      refresh_ms_(refresh_seconds > UINT32_MAX / 1000 ? UINT32_MAX : refresh_seconds * 1000), timing_(timing) {}

PollThread::~PollThread() { stop(); }

void PollThread::start(TrapSender &traps) {
  std::lock_guard<std::mutex> hold(start_stop_);
  if (thread_.joinable()) return;
  stop_.reset();
  thread_ = std::thread(&PollThread::run, this, &traps);
}

void PollThread::stop() {
  std::lock_guard<std::mutex> hold(start_stop_);
  if (!thread_.joinable()) return;
  stop_.request();
  thread_.join();
}

int PollThread::poll_kiv() {
  if (link_.is_open()) return 0;
  note("KIVAGENT: before initIoctlBuffers\n");
  if (!link_.open(stop_)) return 1;
  std::array<uint8_t, 4> scan{};
  if (link_.ipc_request(proto::QRCIOC_BUSCAN, scan.data()) != 0) {
    link_.close();
    return 1;
  }
  take_driver_start_time(link_);
  note("PollKiv - init done\n");
  // The trap numbering goes on: a link that broke while the daemon stayed
  // up must not bring its newest events again. A restarted daemon shows in
  // the event pass, by its count going backwards.
  read_driver_texts(link_, cache_);
  update_controller_info(link_, cache_);
  return 0;
}

void PollThread::event_pass(TrapSender &traps) {
  std::array<uint8_t, kEventRecordSize> record{};
  if (link_.ipc_request(proto::QRCIOC_GETEVENTCOUNT, record.data()) != 0) return;
  const uint32_t count = proto::get_u32le(&record[4]);
  // Fewer events than already sent: the daemon started again and numbers
  // from 0, so its newest events are taken as new.
  if (count < next_event_) next_event_ = 0;
  if (next_event_ >= count) return;
  if (count - next_event_ > kTrapsPerPass) next_event_ = count - kTrapsPerPass;
  for (uint32_t i = 0; i < kTrapsPerPass && next_event_ < count; ++i) {
    record.fill(0);
    proto::put_u32le(&record[4], next_event_);
    DriverEvent event;
    if (link_.ipc_request(proto::QRCIOC_GETEVENT, record.data()) != 0 || !decode_event(record, event)) return;
    event.time = driver_time(event.time);
    if (!send_event_trap(traps, a9_prefix_, event)) {
      std::fputs("\nFailed to sending smux trap\n", stderr);
      std::fflush(stderr);
    }
    next_event_ = event.sequence + 1;
  }
}

void PollThread::run(TrapSender *traps) {
  uint64_t elapsed_ms = 0;
  const uint64_t pass_ms = uint64_t(timing_.slice_ms) * timing_.slices;
  while (!stop_.requested()) {
    if (poll_kiv() != 0) {
      next_event_ = 0;
    } else {
      if (elapsed_ms >= refresh_ms_) {
        update_controller_info(link_, cache_);
        elapsed_ms = 0;
      }
      event_pass(*traps);
    }
    for (uint32_t i = 0; i < timing_.slices; ++i) {
      if (stop_.wait_for_ms(timing_.slice_ms)) return;
    }
    elapsed_ms += pass_ms;
  }
}

} // namespace agent
