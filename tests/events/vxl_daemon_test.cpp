// vxllib's event wait and controller helpers against the real kivdrvd on
// the simulated host: its event ring, health monitor and new-interface
// commands.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/events/sim_rig.h"
#include "tests/support/ports.h"
#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_exchange.h"

namespace {

namespace st = proto::status;
using namespace std::chrono_literals;

class VxlOnDaemon : public ::testing::Test {
protected:
  void start(bool monitor = true) {
    std::string why = monitor ? rig.start() : rig.start_ring_only();
    if (!why.empty()) FAIL() << why;
    fd = kivtest::connect_loopback(rig.port());
    ASSERT_GE(fd, 0);
  }
  // The event count once the monitor has fetched every event there is.
  uint32_t stable_count() {
    const uint32_t n = rig.settled_count();
    EXPECT_NE(n, 0u) << "the health passes stopped";
    return n;
  }
  void TearDown() override {
    if (fd >= 0) vxl::kivdevclose(fd);
  }
  evtest::SimRig rig;
  int fd = -1;
};

TEST_F(VxlOnDaemon, WaitForTheNextEventEndsWithoutIt) {
  EVTEST_START(start());
  const uint32_t count = stable_count();
  for (uint32_t wanted : {count, count + 2}) { // the next event; one beyond (a daemon that started again)
    proto::EventInfo ev{};
    ev.ei_SeqNo = wanted;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(vxl::vxl_getevent(fd, vxl::vxl_request, ev), st::kEntryNotHeld) << wanted;
    EXPECT_EQ(ev.ei_SeqNo, count) << wanted;
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 10s) << "the daemon's wait ended early";
  }
}

TEST_F(VxlOnDaemon, FarBehindReaderGetsTheOldestHeldEvent) {
  rig.preload("pci0", 0x19E, 1000);
  EVTEST_START(start());
  const uint32_t count = stable_count();
  ASSERT_GT(count, 1000u);
  proto::EventInfo ev{};
  EXPECT_EQ(vxl::vxl_getevent(fd, vxl::vxl_request, ev), 0u);
  EXPECT_EQ(ev.ei_SeqNo, count - 256);
  auto held = rig.event(count - 256);
  ASSERT_TRUE(held);
  EXPECT_EQ(ev, *held);
}

TEST_F(VxlOnDaemon, ControllerMark) {
  EVTEST_START(start(false));
  for (uint8_t ctl = 0; ctl < 3; ++ctl) EXPECT_EQ(vxl::vxl_ctlinfobit(fd, ctl), 1) << int(ctl); // all new-interface
  EXPECT_EQ(vxl::vxl_ctlinfobit(fd, 200), -1);
}

TEST_F(VxlOnDaemon, DeviceNumberByAddress) {
  EVTEST_START(start(false));
  std::array<uint8_t, 100> probe{};
  ASSERT_NE(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, probe.data()), st::kUnknownRequest)
      << "kivdrvd does not serve QRCIOC_USER_NCMD";
  // pci0 (controller 0) has drives at channel 0 targets 0-4; nothing at 0/9.
  const int32_t known = vxl::vxl_ndcmd(fd, 0, 0, 1, 0);
  EXPECT_GE(known, 0);
  EXPECT_NE(vxl::vxl_ndcmd(fd, 0, 0, 2, 0), known);
  EXPECT_EQ(vxl::vxl_ndcmd(fd, 0, 0, 9, 0), -1);
}

} // namespace
