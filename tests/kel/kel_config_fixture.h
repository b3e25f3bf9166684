// Configuration tests over the simulated host: one internal controller with
// disks on channels 0 and 1, configured through descriptor lists that the
// tests write, and read back into the library's image.
#pragma once

#include "kel/config_image.h"
#include "kel/kel_config.h"
#include "protocol/bytes.h"
#include "tests/kel/kel_fixture.h"
#include "tests/support/descriptor_list.h"

#include <utility>
#include <vector>

namespace keltest {

inline constexpr uint32_t kDiskBlocks = 2000000;

// A descriptor list as the controller takes and answers it.
struct List : kivtest::DescriptorListBuilder<List> {
  // A PDD numbered 0xF000 + channel * 128 + target.
  List &pdd(uint8_t channel, uint8_t target, uint8_t state = KEL_STATE_ONLINE, uint32_t size = kDiskBlocks) {
    return head(0x0F, state, number(channel, target), size, 0, channel, target, 0, 0);
  }
  List &members(const std::vector<std::pair<uint16_t, uint32_t>> &list) {
    for (auto [device, start] : list) member(device, start, 1);
    return *this;
  }
  // A drive (XLDD or ILDD) over disks (channel 0 targets) at start.
  List &drive(uint8_t type, uint16_t no, std::vector<uint8_t> targets, uint32_t start, uint32_t length,
              uint8_t channel = 0) {
    head(type, 1, no, uint32_t(length * targets.size()), uint8_t(targets.size()), 6, 5, 0, length);
    std::vector<std::pair<uint16_t, uint32_t>> m;
    for (uint8_t t : targets) m.push_back({number(channel, t), start});
    return members(m);
  }
  static uint16_t number(uint8_t channel, uint8_t target) { return uint16_t(0xF000 + channel * 128 + target); }
};

class KelConfigTest : public KelTest {
protected:
  // disks disks of kDiskBlocks on channel 0, two more on channel 1.
  static json scenario(int disks = 10, uint32_t blocks = kDiskBlocks) {
    json devices = json::array();
    for (int t = 0; t < disks; ++t) devices.push_back({{"channel", 0}, {"target", t}, {"blocks", blocks}});
    devices.push_back({{"channel", 1}, {"target", 0}, {"blocks", blocks}});
    devices.push_back({{"channel", 1}, {"target", 1}, {"blocks", blocks}});
    return {{"controllers",
             json::array({{{"id", "pci"}, {"interface", "internal"}, {"type", 20}, {"channels", 2}, {"targets", 32},
                           {"devices", devices}}})}};
  }
  void startWith(const List &list, json s = scenario()) {
    start(std::move(s));
    if (!list.bytes.empty()) {
      ASSERT_EQ(kelCreateNewConfig(0, list.bytes), 0u);
    }
    ASSERT_EQ(kelRefreshConfig(0), 0u);
  }
  KelConfig &image() { return *kelCurrentImage(0); }
  KelConfig &copy() { return *kelTransactionImage(0); }
  int32_t begin() {
    int32_t id = -1;
    EXPECT_EQ(kelBeginConfig(id, 0), 0u);
    return id;
  }
  sim::Unit &unit() { return unitOf("pci"); }
  // Sub-codes the controller received since journal entry from.
  std::vector<uint8_t> subCodes(size_t from) {
    std::vector<uint8_t> out;
    for (const Sent &s : sent(from)) out.push_back(s.subCode());
    return out;
  }
};

} // namespace keltest
