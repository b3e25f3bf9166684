// The health monitor's tick in-process, with the descriptor pool's free
// list full: every block released beyond it goes back to the allocator, so
// a tick that read a released descriptor (its parent, say) would be caught
// by the address sanitizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "driver/cmd_desc.h"
#include "driver/ipc_server.h"
#include "driver/osinit.h"
#include "driver/backend.h"
#include "driver/pools.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "tests/support/ports.h"
#include "tests/support/temp_dir.h"

// The device records live as long as the daemon (they are never freed), and
// their list is a global whose destructor runs before the leak check, so
// the records would be reported: suppress them (an ASAN_OPTIONS from the
// environment overrides default options, not suppressions).
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__lsan_default_suppressions() { return "leak:kiv::kiv_freephysdevpdp\nleak:kiv::kiv_freelogdevldp\n"; }

namespace {

constexpr const char *kScenario = R"({
  "time_scale": 0, "discovery_ms": 300, "vendor_list": ["KIVSYS"],
  "controllers": [
    {"id": "pci0", "interface": "internal", "type": 20, "channels": 1, "targets": 4,
     "devices": [{"channel": 0, "target": 0}],
     "events": [{"code": 392}, {"code": 393}, {"code": 394}]},
    {"id": "pci1", "interface": "internal", "type": 20, "channels": 1, "targets": 4,
     "devices": [{"channel": 0, "target": 1}], "events": [{"code": 395}]}
  ]
})";

TEST(MonitorInProcess, ATickWithTheFreeListFullReadsNoReleasedDescriptor) {
  kivtest::TempDir dir;
  std::ofstream(dir.file("scenario.json")) << kScenario;
  setenv("KIV_SIMULATION", dir.file("scenario.json").c_str(), 1);
  setenv("KIV_SIM_STATE", dir.file("state.json").c_str(), 1);
  setenv("KIV_SIM_CONTROL", dir.file("sim.sock").c_str(), 1);
  std::string message;
  ASSERT_EQ(psChooseHostBackend(message), 0) << message;
  kiv::set_ipc_port(kivtest::free_loopback_port());
  ASSERT_EQ(kiv::kiv_osinit(), 0);
  kiv::controller_discovery(false);
  void *scan = kiv::descriptor_pool().take();
  ASSERT_NE(scan, nullptr);
  kiv::run_controller_scan(scan, kiv::kKindWaited);
  kiv::descriptor_pool().release(scan);
  ASSERT_EQ(kiv::tka().tka_Controllers, 2);

  // Fill the free list: take more blocks than it keeps, then release them.
  std::vector<void *> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(kiv::descriptor_pool().take());
  for (void *b : blocks) kiv::descriptor_pool().release(b);

  const uint32_t before = kiv::tka().tka_events;
  for (int tick = 0; tick < 3; ++tick) kiv::kiv_neventimer();
  EXPECT_EQ(kiv::tka().tka_events, before + 4); // both controllers' events, once
  EXPECT_EQ(kiv::tka().tka_HealthPasses, 3u);
  EXPECT_EQ(kiv::tka().tka_NewEventScanning, 0);
  kiv::kiv_oscleanup();
}

} // namespace
