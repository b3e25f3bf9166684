// Old command 0x2A: online RAID expansion by request record. Parameter
// byte 3 (CDB byte 5) names the form: 3 a migration (73 bytes: drive count,
// 7 zeros, 8 channel/target pairs, logical-drive count, 16 entries of
// number, RAID code, 0), 2 a clone and 1 a move (44 and 24 bytes: the same
// drive part, the logical-drive count, 3 zeros, 16 numbers). The request is
// kept as "zova_request" and every named logical drive starts an expansion
// that runs on the simulated clock.
#include "sim/commands.h"

#include <algorithm>
#include <vector>

namespace sim {

namespace {

constexpr uint16_t kMigrationRunning = 0x8110, kTransferTooSmall = 0x8157;
constexpr uint8_t kFormMove = 1, kFormClone = 2, kFormMigration = 3;
constexpr size_t kMoveSize = 24, kCloneSize = 44, kMigrationSize = 73;
constexpr size_t kMaxDrives = 8, kMaxLogicalDrives = 16;
constexpr size_t kDriveCount = 0, kPairs = 8, kLogicalCount = 24, kMigrationEntries = 25, kCloneNumbers = 28;

void zovaRequest(CommandContext &c) {
  const uint8_t form = c.cdb[5];
  const size_t size = form == kFormMigration ? kMigrationSize : form == kFormClone ? kCloneSize : form == kFormMove ? kMoveSize : 0;
  if (size == 0) {
    c.status = st::kBadParameter;
    return;
  }
  // The counts and the named drives are checked before anything changes.
  if (c.dataOut.size() < size) {
    c.status = kTransferTooSmall;
    return;
  }
  const std::span<const uint8_t> r = c.dataOut.first(size);
  const size_t drives = r[kDriveCount];
  const size_t lds = form == kFormMove ? 1 : r[kLogicalCount];
  if (drives > kMaxDrives || lds > kMaxLogicalDrives) {
    c.status = st::kBadParameter;
    return;
  }
  std::vector<Address> added;
  for (size_t i = 0; i < drives; ++i) {
    const Address a{r[kPairs + 2 * i], r[kPairs + 2 * i + 1], 0};
    if (!c.unit.device(a)) {
      c.status = st::kBadParameter;
      return;
    }
    added.push_back(a);
  }
  std::vector<LogicalDrive *> named;
  for (size_t i = 0; i < lds; ++i) {
    // A move names its drive in parameter byte 1; the others in the record.
    const uint8_t number = form == kFormMove ? c.cdb[3] : form == kFormClone ? r[kCloneNumbers + i] : r[kMigrationEntries + 3 * i];
    LogicalDrive *d = c.unit.drive(number);
    if (!d) {
      c.status = st::kBadParameter;
      return;
    }
    if (d->op.kind != OpKind::None) {
      c.status = kMigrationRunning;
      return;
    }
    named.push_back(d);
  }
  c.unit.stores["zova_request"] = std::vector<uint8_t>(r.begin(), r.end());
  for (LogicalDrive *d : named) {
    const uint32_t rate = c.host.rates.expand;
    const uint64_t duration = rate ? uint64_t(d->blocks()) * 1000 / rate + 1 : UINT64_MAX / 4;
    d->op = Operation{OpKind::Expand, c.nowMs, c.nowMs + duration, {}};
  }
  c.changed = true;
}

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x2A, "online RAID expansion", zovaRequest},
};

} // namespace

std::span<const CommandRow> zovaCommands() { return kRows; }

} // namespace sim
