// An old-interface controller behind the scripted fake kivserv, for what
// the real server side does not serve (the simulated host's internal
// controllers refuse old and SCSI commands): the controller list, the
// enquiries 5 and 83, command 28, both configuration images of one
// configuration (7 and 78, written with 6 and 79 after the stamp of 73),
// and through the SCSI pass-through INQUIRY, READ CAPACITY(10), MODE
// SENSE(6), MODE SELECT(6) and FORMAT UNIT to its drives. It keeps a log of
// what it was asked.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clients/host/engine/config_images.h"
#include "protocol/bytes.h"
#include "tests/clients/support/fake_server.h"

namespace hostconfig {

using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;

struct ScriptedDrive {
  uint8_t type = 0; // SCSI peripheral device type
  std::string vendor = "KIVSYS";
  std::string product = "SIMDISK 36G";
  uint32_t last_block = 0;
  uint32_t block_length = 512;
  size_t inquiry_length = 36;  // data an INQUIRY brings
  size_t capacity_length = 8;  // data a READ CAPACITY brings
};

class ScriptedController {
public:
  explicit ScriptedController(host::SlotGeometry geometry) : geometry_(geometry) {}

  // The answer to one request (FakeServer's responder).
  Answer operator()(const Bytes &request) {
    std::lock_guard<std::mutex> lock(lock_);
    switch (request[4]) {
    case 1: return ControllerList(request);
    case 21: return OldCommand(request);
    case 20: return ScsiCommand(request);
    default: return FakeServer::Echo(request);
    }
  }

  void AddDrive(int channel, int target, ScriptedDrive drive) {
    std::lock_guard<std::mutex> lock(lock_);
    drives_[channel * 16 + target] = drive;
  }
  // Old opcodes (or CDB opcodes, with cdb set) answered with a status.
  void Refuse(uint8_t opcode, uint16_t status, bool cdb = false) {
    std::lock_guard<std::mutex> lock(lock_);
    (cdb ? refused_cdbs_ : refused_ops_)[opcode] = status;
  }
  void Allow(uint8_t opcode, bool cdb = false) {
    std::lock_guard<std::mutex> lock(lock_);
    (cdb ? refused_cdbs_ : refused_ops_).erase(opcode);
  }
  void SetControllerCount(uint8_t count) { controllers_ = count; }
  // Changes every image the controller sends (a malformed one).
  std::function<void(uint8_t *image)> spoil_image;
  // What it was asked, in order: "list", "op<n>", "cdb<hex>".
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> lock(lock_);
    return log_;
  }
  uint32_t Stamp() const { return stamp_; }
  uint32_t BlockLength(int channel, int target) const { return drives_.at(channel * 16 + target).block_length; }
  // The 64-byte controller parameters (opcodes 61 and 60), and the last
  // expansion command (opcode 42) from its opcode byte on.
  Bytes parameters = Bytes(64, 0);
  Bytes expansion;
  // The controller's configuration.
  std::unique_ptr<host::ConfigModel> config = std::make_unique<host::ConfigModel>();

private:
  Answer ControllerList(const Bytes &request) {
    log_.push_back("list");
    Bytes r = FakeServer::ReplyTo(request, 16 + 4 * size_t(controllers_));
    r[8] = controllers_;
    return FakeServer::One(r);
  }

  // A command record's reply: 32 bytes and the data that come back.
  static Bytes Reply(const Bytes &request, size_t data, uint16_t status = 0) {
    Bytes r = FakeServer::ReplyTo(request, 32 + data);
    proto::put_u16le(&r[20], status);
    return r;
  }

  Answer OldCommand(const Bytes &request) {
    const uint8_t opcode = request[24];
    log_.push_back("op" + std::to_string(opcode));
    const uint32_t length = proto::get_u32le(&request[16]);
    // A refused command still brings its data's length, as kivserv answers.
    if (refused_ops_.count(opcode))
      return FakeServer::One(Reply(request, request[22] == 1 ? length : 0, refused_ops_[opcode]));
    Bytes r;
    switch (opcode) {
    case 5: r = Reply(request, 96); break;
    case 83: r = Reply(request, 192); break;
    case 28:
      r = Reply(request, 128);
      proto::put_u32le(&r[32 + 124], 0x8);
      break;
    case 7:
      r = Reply(request, length);
      // The connection asks for the 3108-byte image of a controller before the 3784-byte one.
      if (length < host::kImage3784Size)
        host::ModelToImage3108(*config, std::span<uint8_t, host::kImage3108Size>(&r[32], host::kImage3108Size), geometry_);
      else
        host::ModelToImage3784(*config, std::span<uint8_t, host::kImage3784Size>(&r[32], host::kImage3784Size), geometry_);
      if (spoil_image) spoil_image(&r[32]);
      break;
    case 78:
      r = Reply(request, length);
      host::ModelToImage3108(*config, std::span<uint8_t, host::kImage3108Size>(&r[32], host::kImage3108Size), geometry_);
      if (spoil_image) spoil_image(&r[32]);
      break;
    case 73:
      stamp_ = proto::get_u32le(&request[32 + 64]);
      r = Reply(request, 0);
      break;
    case 6: {
      Bytes image(request.begin() + 32, request.end());
      host::ConvertConfigImage(*config, std::span<uint8_t, host::kImage3784Size>(image.data(), host::kImage3784Size),
                               host::kImageToModel, geometry_);
      r = Reply(request, 0);
      break;
    }
    case 79:
      host::Image3108ToModel(*config, std::span<const uint8_t, host::kImage3108Size>(&request[32], host::kImage3108Size),
                             geometry_);
      r = Reply(request, 0);
      break;
    case 61: // the controller parameters
      r = Reply(request, parameters.size());
      std::copy(parameters.begin(), parameters.end(), r.begin() + 32);
      break;
    case 60:
      parameters.assign(request.begin() + 32, request.begin() + 32 + ptrdiff_t(parameters.size()));
      r = Reply(request, 0);
      break;
    case 16: // a drive started
    case 42: // an array expanded: the block kept as sent
      if (opcode == 42) expansion = Bytes(request.begin() + 24, request.end());
      r = Reply(request, 0);
      break;
    default: r = Reply(request, 0, 0x1FF);
    }
    return FakeServer::One(r);
  }

  // A SCSI pass-through reply: the 112-byte frame and the device's data.
  static Bytes ScsiReply(const Bytes &request, const Bytes &data, uint16_t status = 0) {
    Bytes r = FakeServer::ReplyTo(request, 112 + data.size());
    proto::put_u32le(&r[16], uint32_t(data.size()));
    proto::put_u16le(&r[20], status);
    std::copy(data.begin(), data.end(), r.begin() + 112);
    return r;
  }

  static void PutText(Bytes &data, size_t at, const std::string &text, size_t width) {
    for (size_t i = 0; i < width; ++i) data[at + i] = i < text.size() ? uint8_t(text[i]) : ' ';
  }

  Answer ScsiCommand(const Bytes &request) {
    const uint8_t *block = &request[24];
    const uint8_t opcode = block[10];
    char name[8];
    std::snprintf(name, sizeof name, "cdb%02x", opcode);
    log_.push_back(name);
    const int key = (block[0] >> 4) * 16 + (block[0] & 15);
    const auto found = drives_.find(key);
    if (refused_cdbs_.count(opcode)) return FakeServer::One(ScsiReply(request, {}, refused_cdbs_[opcode]));
    if (found == drives_.end()) return FakeServer::One(ScsiReply(request, {}, 2)); // check condition
    ScriptedDrive &drive = found->second;
    Bytes data;
    switch (opcode) {
    case 0x12:
      data.assign(36, 0);
      data[0] = drive.type;
      PutText(data, 8, drive.vendor, 8);
      PutText(data, 16, drive.product, 16);
      PutText(data, 32, "1.00", 4);
      data.resize(drive.inquiry_length);
      break;
    case 0x25:
      data.assign(8, 0);
      proto::put_u32be(&data[0], drive.last_block);
      proto::put_u32be(&data[4], drive.block_length);
      data.resize(drive.capacity_length);
      break;
    case 0x1A:
      data.assign(12, 0);
      data[0] = 11;
      data[3] = 8;
      proto::put_u32be(&data[8], drive.block_length);
      break;
    case 0x15: drive.block_length = 512; break;
    case 0x04:
      if (block[86] != 127) return FakeServer::One(ScsiReply(request, {}, 2));
      break;
    default: return FakeServer::One(ScsiReply(request, {}, 2));
    }
    return FakeServer::One(ScsiReply(request, data));
  }

  mutable std::mutex lock_;
  host::SlotGeometry geometry_;
  std::map<int, ScriptedDrive> drives_;
  std::map<uint8_t, uint16_t> refused_ops_, refused_cdbs_;
  std::vector<std::string> log_;
  uint8_t controllers_ = 1;
  uint32_t stamp_ = 0;
};

} // namespace hostconfig
