// A table-driven controller port: fixture answers for every call the
// configuration engine makes, and a journal of the calls.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clients/san/engine/controller_port.h"

namespace enginetest {

struct CommandReply {
  int status = 0;
  std::vector<uint8_t> data; // copied into the caller's buffer
};

struct ProbeAnswer {
  int status = 0;
  san::DeviceRecord record;
  uint8_t display_kind = san::kDisplayDiskReady;
};

class FakeControllerPort : public san::ControllerPort {
public:
  int controller_count = 1;
  std::map<uint8_t, uint16_t> firmware_words;                  // absent: the read fails
  std::map<uint8_t, CommandReply> commands;                    // by opcode; absent: status 1
  std::map<uint8_t, std::pair<int, san::ConfigModel>> configs; // by controller; absent: status 2
  std::map<uint16_t, ProbeAnswer> probes;                      // by device; absent: unusable
  std::map<std::string, uint32_t> drive_sizes_mb;              // by product name
  std::vector<std::string> journal;

  int ControllerCount() override {
    journal.push_back("list");
    return controller_count;
  }
  int ReadFirmwareWord(uint8_t controller, uint16_t &word) override {
    journal.push_back("info " + std::to_string(controller));
    auto found = firmware_words.find(controller);
    if (found == firmware_words.end())
      return 1;
    word = found->second;
    return 0;
  }
  int IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t, uint8_t, uint8_t, uint8_t,
                             std::span<uint8_t> buffer) override {
    journal.push_back("cmd " + std::to_string(opcode) + " " + std::to_string(controller));
    auto found = commands.find(opcode);
    if (found == commands.end())
      return 1;
    std::copy_n(found->second.data.begin(), std::min(found->second.data.size(), buffer.size()),
                buffer.begin());
    return found->second.status;
  }
  int ReadConfiguration(uint8_t controller, san::ConfigModel &model) override {
    journal.push_back("read " + std::to_string(controller));
    auto found = configs.find(controller);
    if (found == configs.end())
      return san::kStatusNoConfiguration;
    if (found->second.first == 0)
      model = found->second.second;
    return found->second.first;
  }
  int ProbeDevice(uint8_t, uint16_t device, uint8_t, san::DeviceProbe &probe) override {
    journal.push_back("probe " + std::to_string(device));
    auto found = probes.find(device);
    if (found == probes.end() || found->second.status != 0)
      return 1;
    probe.record = found->second.record;
    probe.display_kind = found->second.display_kind;
    return 0;
  }
  uint32_t ReadDriveSizeFile(const san::DeviceRecord &record) override {
    auto found = drive_sizes_mb.find(std::string(record.product.begin(), record.product.end()));
    return found == drive_sizes_mb.end() ? 0 : found->second;
  }
};

} // namespace enginetest
