// The SES device of each enclosure, reached through the controller's SCSI
// pass-through: PASS_THRU_CDB (173) takes a 32-byte request block (byte 0
// channel, 1 target, 2 command-block length, 3 direction: 1 from the
// device, 2 to it; the command block at 16) under a tag (command bytes
// 22-25); PASS_THRU_INITIATE (174) runs the data phase of the request with
// that tag. The devices answer RECEIVE DIAGNOSTIC RESULTS pages 08h and
// 02h, INQUIRY page 03h and store WRITE BUFFER chunks (SPC, SES).
#include "sim/commands.h"
#include "sim/cod_config.h"

#include "protocol/bytes.h"

#include <string>

namespace sim {
namespace {

constexpr size_t kRequestSize = 32, kCdbAt = 16;
constexpr uint8_t kFromDevice = 1, kToDevice = 2;
// SCSI operation codes (SPC).
constexpr uint8_t kInquiry = 0x12, kReceiveDiagnostic = 0x1C, kWriteBuffer = 0x3B;
// SES diagnostic pages and the INQUIRY page of the firmware version.
constexpr uint8_t kConfigurationPage = 0x08, kStatusPage = 0x02, kVersionPage = 0x03;
constexpr size_t kDiagnosticSize = 100, kVersionSize = 20;
// Services module elements in the status page: A at 84, B at 88; byte 0
// the element status (1 OK, 5 not installed), byte 2 bit 0 "reports".
constexpr size_t kModuleA = 84, kModuleB = 88;
constexpr uint8_t kElementOk = 1, kNotInstalled = 5, kReports = 1;

const std::string kPendingKey = "ses_pending";

uint32_t tagOf(const CommandContext &c) { return proto::get_u32le(&c.mailbox[22]); }

// The enclosure whose SES device sits at (channel, target); 0 when none.
size_t enclosureAt(const Unit &u, uint8_t channel, uint8_t target) {
  for (size_t i = 0; i < u.enclosures.size(); ++i)
    if (u.enclosures[i].addr.channel == channel && u.enclosures[i].addr.target == target) return i + 1;
  return 0;
}

void passThruCdb(CommandContext &c) {
  if (c.dataOut.size() < kRequestSize) {
    c.status = cod::st::kTransferTooSmall;
    return;
  }
  const uint8_t length = c.dataOut[2], direction = c.dataOut[3];
  if ((length != 6 && length != 10) || (direction != kFromDevice && direction != kToDevice) ||
      !enclosureAt(c.unit, c.dataOut[0], c.dataOut[1])) {
    c.status = st::kBadParameter;
    return;
  }
  std::vector<uint8_t> pending(4);
  proto::put_u32le(pending.data(), tagOf(c));
  pending.insert(pending.end(), c.dataOut.begin(), c.dataOut.begin() + kRequestSize);
  c.unit.stores[kPendingKey] = pending;
}

void passThruInitiate(CommandContext &c) {
  auto it = c.unit.stores.find(kPendingKey);
  if (it == c.unit.stores.end() || it->second.size() != 4 + kRequestSize ||
      proto::get_u32le(it->second.data()) != tagOf(c)) {
    c.status = st::kBadParameter; // no command under this tag
    return;
  }
  const std::vector<uint8_t> request(it->second.begin() + 4, it->second.end());
  c.unit.stores.erase(it);
  const size_t n = enclosureAt(c.unit, request[0], request[1]);
  const Enclosure &e = c.unit.enclosures[n - 1];
  const uint8_t *cdb = &request[kCdbAt];
  if (request[3] == kFromDevice) {
    if (cdb[0] == kReceiveDiagnostic && cdb[2] == kConfigurationPage) {
      c.dataIn.assign(kDiagnosticSize, 0);
      c.dataIn[0] = kConfigurationPage;
      c.dataIn[1] = uint8_t(n & 0x0F);
    } else if (cdb[0] == kReceiveDiagnostic && cdb[2] == kStatusPage) {
      c.dataIn.assign(kDiagnosticSize, 0);
      c.dataIn[0] = kStatusPage;
      c.dataIn[kModuleA] = kElementOk;
      c.dataIn[kModuleA + 2] = kReports;
      c.dataIn[kModuleB] = kNotInstalled;
    } else if (cdb[0] == kInquiry && (cdb[1] & 1) && cdb[2] == kVersionPage) {
      c.dataIn.assign(kVersionSize, 0);
      c.dataIn[1] = kVersionPage;
      std::copy_n(e.version.begin(), std::min<size_t>(e.version.size(), 4), c.dataIn.begin() + 12);
    } else {
      c.status = st::kBadParameter;
    }
    return;
  }
  if (cdb[0] != kWriteBuffer) {
    c.status = st::kBadParameter;
    return;
  }
  // WRITE BUFFER: the chunk number in byte 3, the length in bytes 6-8.
  const size_t length = size_t(cdb[6]) << 16 | size_t(cdb[7]) << 8 | cdb[8];
  if (c.dataOut.size() < length) {
    c.status = cod::st::kTransferTooSmall;
    return;
  }
  // Chunk 0 starts a download: the chunks an earlier one left go.
  if (cdb[3] == 0)
    for (size_t k = 1; c.unit.stores.erase(sesChunkKey(n, k)) > 0; ++k) {
    }
  c.unit.stores[sesChunkKey(n, cdb[3])].assign(c.dataOut.begin(), c.dataOut.begin() + long(length));
  // The journal's note: enclosure, chunk byte, length (24 bits, high first).
  c.note = {uint8_t(n), cdb[3], cdb[6], cdb[7], cdb[8]};
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 173, "VQRCIOCTL_PASS_THRU_CDB", passThruCdb},
    {CommandKind::NewInterface, 174, "VQRCIOCTL_PASS_THRU_INITIATE", passThruInitiate},
};

} // namespace

std::span<const CommandRow> sesCommands() { return kRows; }

} // namespace sim
