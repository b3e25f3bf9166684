#include "agent/driver_link.h"

#include <chrono>

#include "protocol/status.h"
#include "vxllib/vxl_exchange.h"

namespace agent {

namespace st = proto::status;

bool is_link_failure(uint32_t status) {
  // A daemon that went away mid-exchange shows as the connection ending
  // before a whole message, beside the transport range proper.
  return st::is_transport_status(status) || status == st::kConnectionEnded;
}

void StopSignal::request() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
}

void StopSignal::reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  stop_ = false;
}

bool StopSignal::wait_for_ms(uint32_t ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  return cv_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

namespace {

// The pause between kivdevopen's attempts ends when the opener is told to
// stop; the remaining attempts then fail at once on a closed port.
std::atomic<StopSignal *> g_open_stop{nullptr};

void stoppable_sleep(unsigned seconds) {
  if (StopSignal *stop = g_open_stop.load()) stop->wait_for_ms(seconds * 1000);
}

} // namespace

IpcLink::IpcLink(std::function<void()> lost) : lost_(std::move(lost)) {}

IpcLink::~IpcLink() { close(); }

bool IpcLink::is_open() const {
  std::lock_guard<std::mutex> hold(lock_);
  return fd_ >= 0;
}

bool IpcLink::open(StopSignal &stop) {
  if (is_open()) return true;
  g_open_stop = &stop;
  vxl::vxl_set_open_sleep(stoppable_sleep);
  int fd = stop.requested() ? -1 : vxl::kivdevopen();
  g_open_stop = nullptr;
  if (fd < 0) return false;
  if (stop.requested()) {
    vxl::kivdevclose(fd);
    return false;
  }
  std::lock_guard<std::mutex> hold(lock_);
  fd_ = fd;
  return true;
}

void IpcLink::close() {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ >= 0) vxl::kivdevclose(fd_);
  fd_ = -1;
}

uint32_t IpcLink::ipc_request(uint32_t code, void *record, void *data, size_t data_size) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0) return kLinkFailed;
    uint32_t result = vxl::vxl_ioctl(fd_, code, record, data, data_size);
    if (!is_link_failure(result)) return result;
    vxl::kivdevclose(fd_);
    fd_ = -1;
  }
  if (lost_) lost_();
  return kLinkFailed;
}

} // namespace agent
