// A table-driven controller port: fixture answers for every call the
// configuration engine makes, and a journal of the calls. Old controllers'
// configurations are answered as the images command 97 carries, built
// from the fixture's model; SCSI commands from the fixture's devices.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clients/san/engine/config_images.h"
#include "clients/san/engine/controller_port.h"
#include "protocol/bytes.h"

namespace enginetest {

struct CommandReply {
  int status = 0;
  std::vector<uint8_t> data; // copied into the caller's buffer
};

// A device as the SCSI commands find it.
struct ProbeAnswer {
  int status = 0;
  san::DeviceRecord record; // type, vendor, product, revision; size = READ CAPACITY's last block
  uint32_t block_size = 512;  // READ CAPACITY and MODE SENSE
  std::vector<uint8_t> sense; // TEST UNIT READY's check condition (status 2), none when empty
};

class FakeControllerPort : public san::ControllerPort {
public:
  int controller_count = 1;
  uint8_t targets = 8;                                         // device index = channel x targets + target
  std::map<uint8_t, uint16_t> firmware_words;                  // absent: the read fails
  std::map<uint8_t, CommandReply> commands;                    // by opcode; absent: status 1
  std::map<uint8_t, std::pair<int, san::ConfigModel>> configs; // by controller; absent: status 2
  std::map<uint8_t, std::vector<uint8_t>> images;              // command 97's image, before configs
  std::map<uint16_t, ProbeAnswer> probes;                      // by device; absent: no answer
  std::vector<std::vector<uint8_t>> written_images;
  std::map<uint8_t, int> write_status;                         // by attempt (1, 2, 3); absent: 0
  std::optional<std::array<uint8_t, 128>> parameters;          // absent: the read fails
  std::vector<std::array<uint8_t, 128>> written_parameters;
  int apply_status = 0;
  std::vector<std::string> boxes;
  std::vector<uint32_t> sleeps;
  std::vector<std::string> journal;
  std::vector<std::vector<uint8_t>> mode_selects; // data of each MODE SELECT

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
  int IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t p1, uint8_t, uint8_t, uint8_t,
                             std::span<uint8_t> buffer) override {
    journal.push_back("cmd " + std::to_string(opcode) + " " + std::to_string(controller));
    if (opcode == 97) return ConfigurationImage(controller, p1, buffer);
    auto found = commands.find(opcode);
    if (found == commands.end())
      return 1;
    std::copy_n(found->second.data.begin(), std::min(found->second.data.size(), buffer.size()),
                buffer.begin());
    return found->second.status;
  }
  int SendScsiCommand(uint8_t, uint8_t channel, uint8_t target, san::ScsiBlock &block,
                      std::span<uint8_t> data) override {
    const uint16_t device = static_cast<uint16_t>(channel * targets + target);
    const uint8_t op = block[10];
    if (op == 0x12)
      journal.push_back("probe " + std::to_string(device));
    journal.push_back("scsi " + std::to_string(op) + " " + std::to_string(device));
    auto found = probes.find(device);
    if (found == probes.end())
      return 1;
    if (found->second.status != 0)
      return found->second.status;
    const san::DeviceRecord &r = found->second.record;
    if (op != 0x15)
      std::fill(data.begin(), data.end(), uint8_t(0));
    if (op == 0x12) {
      data[0] = r.peripheral_type;
      std::copy_n(r.vendor.begin(), 8, data.begin() + 8);
      std::copy_n(r.product.begin(), 16, data.begin() + 16);
      std::copy_n(r.revision.begin(), 4, data.begin() + 32);
    } else if (op == 0x25) {
      proto::put_u32be(&data[0], r.size);
      proto::put_u32be(&data[4], found->second.block_size);
    } else if (op == 0x1A) {
      data[3] = 8;
      proto::put_u32be(&data[8], found->second.block_size);
    } else if (op == 0x15) {
      mode_selects.emplace_back(data.begin(), data.begin() + block[14]);
    } else if (op == 0x00 && !found->second.sense.empty()) {
      std::copy(found->second.sense.begin(), found->second.sense.end(), block.begin() + 22);
      block[86] = 2;
      return 2;
    }
    return 0;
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
  int WriteConfigurationImage(uint8_t controller, std::span<const uint8_t> image) override {
    journal.push_back("write " + std::to_string(controller));
    written_images.emplace_back(image.begin(), image.end());
    auto status = write_status.find(static_cast<uint8_t>(written_images.size()));
    return status == write_status.end() ? 0 : status->second;
  }
  int ReadControllerParameters(uint8_t, std::array<uint8_t, 128> &block) override {
    journal.push_back("read parameters");
    if (!parameters)
      return -2;
    block = *parameters;
    return 0;
  }
  int WriteControllerParameters(uint8_t, const std::array<uint8_t, 128> &block) override {
    journal.push_back("write parameters");
    written_parameters.push_back(block);
    return 0;
  }
  int ApplyConfiguration(san::ConfigEngine &) override {
    journal.push_back("apply");
    return apply_status;
  }
  int AddHotSpare(uint8_t, uint16_t device, uint32_t size) override {
    journal.push_back("hot spare " + std::to_string(device) + " " + std::to_string(size));
    return 0;
  }
  int SetWritePolicy(uint8_t, uint8_t number, bool write_back) override {
    journal.push_back("policy " + std::to_string(number) + " " + (write_back ? "back" : "through"));
    return 0;
  }
  void ShowError(const std::string &text) override { boxes.push_back(text); }
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }

private:
  // Command 97: the image given, else the configured model as the family's
  // image (p1 0: 4468 bytes, 1: 4660).
  int ConfigurationImage(uint8_t controller, uint8_t p1, std::span<uint8_t> buffer) {
    if (auto image = images.find(controller); image != images.end()) {
      std::fill(buffer.begin(), buffer.end(), uint8_t(0));
      std::copy_n(image->second.begin(), std::min(image->second.size(), buffer.size()), buffer.begin());
      return 0;
    }
    auto found = configs.find(controller);
    if (found == configs.end())
      return san::kStatusNoConfiguration;
    if (found->second.first != 0)
      return found->second.first;
    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
    san::ConfigModel model = found->second.second;
    san::ConvertConfigImage(model, buffer, false, p1 ? san::kImage4660 : san::kImage4468);
    return 0;
  }
};

} // namespace enginetest
