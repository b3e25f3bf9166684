// Helpers of the device-table, monitor and trace tests: the requests of
// those modules through vxllib on a SimDaemon, and the scenario pieces
// they share.
#pragma once

#include "sim_daemon.h"

#include <chrono>
#include <thread>

#include "protocol/devtable_records.h"
#include "protocol/perf_records.h"
#include "protocol/ring_records.h"
#include "protocol/status.h"

namespace devsim {

using namespace drvsim;
namespace st = proto::status;

template <typename R> R decoded(const Bytes &b) {
  R r;
  proto::decode_fields(std::span<const uint8_t>(b), r);
  return r;
}

// One request with a zeroed record that `fill` prepares; the record back.
template <typename Fill> Bytes ask(int fd, uint32_t code, Fill fill, uint32_t *status = nullptr) {
  Bytes r = record(code);
  fill(r);
  uint32_t s = vxl::vxl_ioctl(fd, code, r.data());
  if (status) *status = s;
  return r;
}

inline Bytes physdev_request(int fd, uint32_t code, uint8_t c, uint8_t ch, uint8_t t, uint8_t l, uint32_t *status) {
  return ask(fd, code, [&](Bytes &r) { r[8] = c, r[9] = ch, r[10] = t, r[11] = l; }, status);
}
inline Bytes physdev_by_index(int fd, uint32_t index, uint32_t *status) {
  return ask(fd, proto::QRCIOC_GETPHYSDEVSTATBYINX, [&](Bytes &r) { proto::put_u32le(&r[4], index); }, status);
}
inline Bytes logdev_request(int fd, uint32_t code, uint8_t c, uint8_t n, uint32_t *status) {
  return ask(fd, code, [&](Bytes &r) { r[8] = c, r[9] = n; }, status);
}

inline proto::Tka sysinfo(int fd) {
  Bytes r = record(proto::QRCIOC_GETSYSINFO);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSINFO, r.data());
  return decoded<proto::Tka>(r);
}

inline uint32_t set_interval(int fd, uint32_t seconds) {
  Bytes r = record(proto::QRCIOC_SETTRACEINTERVAL);
  proto::put_u32le(&r[4], seconds);
  return vxl::vxl_ioctl(fd, proto::QRCIOC_SETTRACEINTERVAL, r.data());
}

// Waits until the health-pass count reaches `passes` and that pass has
// ended; false after `limit`.
inline bool wait_health_passes(int fd, uint32_t passes, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    proto::Tka t = sysinfo(fd);
    if (t.tka_HealthPasses >= passes && !t.tka_NewEventScanning && !t.tka_MonitorPass) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The next health pass after now, ended.
inline bool next_tick(int fd) { return wait_health_passes(fd, sysinfo(fd).tka_HealthPasses + 1); }

inline std::optional<proto::EventInfo> event(int fd, uint32_t seq) {
  Bytes r = record(proto::QRCIOC_GETEVENT);
  proto::put_u32le(&r[4], seq);
  if (vxl::vxl_ioctl(fd, proto::QRCIOC_GETEVENT, r.data()) != 0) return std::nullopt;
  return decoded<proto::EventInfo>(r);
}

// Journal entries of `where` with new-interface sub-opcode `sub`.
inline size_t count_mailbox(const std::vector<JournalEntry> &j, const std::string &where, uint8_t sub) {
  size_t n = 0;
  for (const auto &e : j)
    if (e.where == where && is_mailbox(e, sub)) ++n;
  return n;
}

// A disk of the scenario at (channel, target).
inline json disk(int channel, int target, uint32_t blocks = 2000000, uint32_t block_size = 512) {
  return {{"channel", channel}, {"target", target}, {"vendor", "KIVSYS"}, {"product", "SIMDISK"},
          {"revision", "0100"}, {"blocks", blocks}, {"block_size", block_size}};
}

// A test with a simulated daemon of its own: started on the scenario, one
// vxllib connection open and the controllers scanned.
class ScannedDaemonTest : public ::testing::Test {
protected:
  void start(const json &scenario) {
    sim_ = std::make_unique<SimDaemon>(scenario);
    ASSERT_TRUE(sim_->start()) << sim_->describe();
    fd_ = sim_->open();
    ASSERT_EQ(buscan(fd_), 0u);
  }
  std::unique_ptr<SimDaemon> sim_;
  int fd_ = -1;
};

} // namespace devsim
