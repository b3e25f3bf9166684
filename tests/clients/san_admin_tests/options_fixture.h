// What the Controller Options tests share: the real server side (kivserv
// through socat, kivdrvd) on the options scenario's simulated host: an
// FSI controller of type 109 with a parameter block whose names, reserved
// bytes and topology are not zero ("opt109"), an FSI controller of type
// 101 with four SCSI channels, disks on channels 0 and 2 and a tape ahead
// of the disk on channel 2 ("opt101"), and an old-interface controller of
// type 101 with a seeded parameter record ("old101"); an FSI controller
// of type 107 at firmware number 1832 whose block holds baud code 3 and
// reboot byte 0 ("opt107").
#pragma once

#include <array>
#include <sstream>
#include <string>

#include "clients/san/link/controller_param_block.h"
#include "tests/clients/san_link_tests/families_fixture.h"

namespace optionstest {

// The boxes that end a save: the reset notice and the completion.
inline constexpr char kInitiating[] = "Initiating controller system reset.\nReset will take 30+ seconds.";
inline constexpr char kSaved[] = "Controller Options save complete";

// The scenario's controllers in list order.
// (the kernel path's controllers come before the SCSI one)
inline constexpr uint8_t kOpt109 = 0, kOpt101 = 1, kOpt107 = 2, kOld101 = 3;

// The commands among a journal's entries after mark: new-interface
// sub-opcodes as "sub 209", old opcodes as "old 60", by either path (the
// kernel's mailbox or the SCSI relay's command block).
inline std::vector<std::string> CommandsOf(const nlohmann::json &entries, size_t mark) {
  std::vector<std::string> out;
  for (const nlohmann::json &e : entries) {
    if (e["seq"].get<size_t>() <= mark) continue;
    const std::string kind = e["kind"].get<std::string>();
    std::istringstream in(e["bytes"].get<std::string>());
    std::vector<unsigned> b;
    unsigned v;
    while (in >> std::hex >> v) b.push_back(v);
    if (kind == "mailbox" && b.size() > 21 && b[2] == 0x20) out.push_back("sub " + std::to_string(b[21]));
    else if (kind == "cdb" && b.size() > 2 && b[0] == 0x22) out.push_back("sub " + std::to_string(b[2]));
    else if (kind == "cdb" && b.size() > 2 && b[0] == 0x20) out.push_back("old " + std::to_string(b[2]));
  }
  return out;
}

// The positions (byte.bit) where a and b differ.
template <size_t N> std::vector<std::string> Diff(const std::array<uint8_t, N> &a, const std::array<uint8_t, N> &b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < N; ++i)
    for (int bit = 0; bit < 8; ++bit)
      if ((a[i] ^ b[i]) >> bit & 1) out.push_back(std::to_string(i) + "." + std::to_string(bit));
  return out;
}

class OptionsHost : public linktest::SimulatedHost {
protected:
  void SetUp() override {
    nlohmann::json scenario = nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/options.json"));
    Edit(scenario);
    const std::string path = dir.file("options.json");
    kivtest::write_file(path, scenario.dump());
    StartOn(path);
  }
  // A test's change of the shipped scenario.
  virtual void Edit(nlohmann::json &) {}

  // Makes controller current on the admin connection, as the controller
  // window's reload does.
  void Select(uint8_t controller) {
    ASSERT_EQ(linktest::ReloadController(admin, engine, controller), 0) << testing::PrintToString(BoxTexts());
  }
  // The 128-byte block as the controller holds it now.
  std::array<uint8_t, 128> BlockNow() {
    san::ControllerParamBlock b(admin);
    EXPECT_EQ(b.Read(), 0);
    return b.block;
  }
  // The 64-byte old record as the controller holds it now.
  std::array<uint8_t, 64> OldRecordNow(uint8_t controller) {
    std::array<uint8_t, 64> page{};
    EXPECT_EQ(admin.SendQrcCmd(61, controller, 0, 0, 0, 0, page), 0);
    return page;
  }
  // A device's 16-byte parameter record now.
  std::array<uint8_t, 16> DeviceRecordNow(uint8_t controller, uint8_t channel, uint8_t target) {
    std::array<uint8_t, 16> r{};
    EXPECT_EQ(admin.GetPhysDevParameter(controller, channel, target, 0), 0);
    std::copy_n(admin.m_Buffer.begin() + 156, 16, r.begin());
    return r;
  }
  // New-interface sub-opcodes since mark ("sub 209"), old opcodes ("old 60").
  std::vector<std::string> Commands(size_t mark) { return CommandsOf(Journal(), mark); }
};

} // namespace optionstest
