// The maintenance dialogs' fixture on the simulated host's pci0 (the real
// kivserv and kivdrvd): the menu commands' fixture with the device cells'
// model texts, and the physical-device parameter records written and read
// behind the dialogs' backs.
#pragma once

#include <cstring>

#include "clients/host/engine/device_options.h"
#include "tests/clients/host_menu_tests/menu_fixture.h"

namespace hostmaintenance {

using namespace host;

class SimMaintenance : public hostmenu::SimMenu {
protected:
  void SetUp() override {
    SimMenu::SetUp();
    if (HasFatalFailure()) return;
    for (PhysicalDeviceEntry &e : view.devices)
      if (e.present) std::memcpy(e.product.data(), "SIMDISK 36G     ", 16);
  }
  // The device's record as the controller keeps it.
  PhysDevParameters Record(uint8_t channel, uint8_t target) {
    EXPECT_EQ(connection.GetPhysDevParameter(0, channel, target, 0), 0);
    return PhysDevParameters::Decode(
        std::span<const uint8_t, kPhysDevParameterSize>(&connection.m_Buffer[kPhysDevParameterAt], kPhysDevParameterSize));
  }
  // Writes the device's record (byte 15 marks the bytes the client must keep).
  void Write(uint8_t channel, uint8_t target, uint16_t tag, uint16_t speed, uint8_t width) {
    PhysDevParameters p;
    p.raw[15] = 0xA5;
    p.tag = tag;
    p.speed = speed;
    p.width = width;
    ASSERT_EQ(connection.LockController(1), 1);
    p.Encode(std::span<uint8_t, kPhysDevParameterSize>(&connection.m_Buffer[kPhysDevParameterAt], kPhysDevParameterSize));
    ASSERT_EQ(connection.SetPhysDevParameter(channel, target, 0), 0);
    ASSERT_EQ(connection.UnlockController(1), 1);
  }
  // The sub-opcodes of the controller commands since first.
  std::vector<int> SubOpcodesSince(size_t first) {
    std::vector<int> subs;
    const auto ran = Journal();
    for (size_t i = first; i < ran.size(); ++i) subs.push_back(ran[i].block.size() == 32 ? ran[i].block[21] : -1);
    return subs;
  }
  size_t Ran() { return Journal().size(); }
};

} // namespace hostmaintenance
