// What a controller keeps of its host mapping, on both interfaces: the
// SAN map (one 144-byte block per logical drive: four 36-byte port
// entries, byte 0 flags with 0x80 mapped, byte 2 the LUN), which older
// firmware also reads and writes as one 32-byte map of drives 0-7 (a byte
// per drive and port: 0x80 >> LUN, or 0), and the host WWN table.
#include "sim/commands.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

constexpr uint16_t kInvalidSystemDrive = 0x8105, kTransferTooSmall = 0x8157;
constexpr size_t kSanMapSize = 144, kSanMapDrives = 32, kPortEntrySize = 36, kPorts = 4;
constexpr size_t kOldMapDrives = 8, kOldMapSize = kOldMapDrives * kPorts;
constexpr uint8_t kMapped = 0x80, kLastLun = 31;
constexpr size_t kWwnTableSize = 3072, kWwnTableRead = 12288, kFibreRecordSize = 24;

std::string mapStore(size_t drive) { return "san_map_" + std::to_string(drive); }

// The block of a drive as last written; zeros when none was.
std::vector<uint8_t> mapBlock(const Unit &u, size_t drive) {
  auto it = u.stores.find(mapStore(drive));
  std::vector<uint8_t> block = it == u.stores.end() ? std::vector<uint8_t>() : it->second;
  block.resize(kSanMapSize);
  return block;
}

size_t portEntry(size_t port) { return (port / 2) * 72 + (port & 1) * kPortEntrySize; }

// A mapped entry needs a LUN the controller can present.
bool validMap(std::span<const uint8_t> block) {
  for (size_t p = 0; p < kPorts; ++p) {
    const uint8_t *entry = &block[portEntry(p)];
    if ((entry[0] & kMapped) && entry[2] > kLastLun) return false;
  }
  return true;
}

// A drive the map has no block for. The map of a drive the configuration
// lacks is kept for the configuration that follows: the client writes
// every drive's record before the configuration itself.
bool unknownDrive(Unit &, size_t drive, size_t limit) { return drive >= limit; }

// Keeps a written block and its last-flag.
void keepBlock(CommandContext &c, size_t drive, uint8_t flag) {
  if (c.dataOut.size() < kSanMapSize) {
    c.status = kTransferTooSmall;
    return;
  }
  if (!validMap(c.dataOut.first(kSanMapSize))) {
    c.status = st::kBadParameter;
    return;
  }
  c.unit.stores[mapStore(drive)].assign(c.dataOut.begin(), c.dataOut.begin() + ptrdiff_t(kSanMapSize));
  c.unit.stores[mapStore(drive) + "_flag"] = {flag};
  c.changed = true;
}

// New interface: logical drive in byte 22, last-flag in byte 23.
void readSanMap(CommandContext &c) {
  if (c.mailbox[22] >= kSanMapDrives) {
    c.status = kInvalidSystemDrive;
    return;
  }
  c.dataIn = mapBlock(c.unit, c.mailbox[22]);
}

void writeSanMap(CommandContext &c) {
  const uint8_t drive = c.mailbox[22];
  if (unknownDrive(c.unit, drive, kSanMapDrives)) {
    c.status = kInvalidSystemDrive;
    return;
  }
  keepBlock(c, drive, c.mailbox[23]);
}

// The table as last set, zero-filled to the read's size.
void getHostWwnTable(CommandContext &c) {
  auto it = c.unit.stores.find("host_wwn_table");
  c.dataIn = it == c.unit.stores.end() ? std::vector<uint8_t>() : it->second;
  c.dataIn.resize(kWwnTableRead);
}

// Old interface (0xD1, 0xD2): the drive in CDB byte 4; the old map covers
// the eight drives an image holds.
void oldReadSanMap(CommandContext &c) {
  if (c.cdb[4] >= kOldMapDrives) {
    c.status = kInvalidSystemDrive;
    return;
  }
  c.dataIn = mapBlock(c.unit, c.cdb[4]);
}

void oldWriteSanMap(CommandContext &c) {
  if (c.cdb[4] >= kOldMapDrives) {
    c.status = kInvalidSystemDrive;
    return;
  }
  keepBlock(c, c.cdb[4], 0);
}

// 0x59: the 32-byte map made from the blocks of drives 0-7.
void oldReadMap32(CommandContext &c) {
  c.dataIn.assign(kOldMapSize, 0);
  for (size_t d = 0; d < kOldMapDrives; ++d) {
    const std::vector<uint8_t> block = mapBlock(c.unit, d);
    for (size_t p = 0; p < kPorts; ++p) {
      const uint8_t *entry = &block[portEntry(p)];
      if ((entry[0] & kMapped) && entry[2] < 8) c.dataIn[d * kPorts + p] = uint8_t(0x80 >> entry[2]);
    }
  }
}

// 0x58: each byte gives its drive and port the LUN of its highest bit.
void oldWriteMap32(CommandContext &c) {
  if (c.dataOut.size() < kOldMapSize) {
    c.status = kTransferTooSmall;
    return;
  }
  for (size_t d = 0; d < kOldMapDrives; ++d) {
    std::vector<uint8_t> block = mapBlock(c.unit, d);
    for (size_t p = 0; p < kPorts; ++p) {
      uint8_t *entry = &block[portEntry(p)];
      const uint8_t bits = c.dataOut[d * kPorts + p];
      entry[0] = bits ? 0x90 : 0;
      entry[2] = 0;
      while (bits && !(bits & (0x80 >> entry[2]))) ++entry[2];
    }
    c.unit.stores[mapStore(d)] = block;
  }
  c.changed = true;
}

// 161: the fibre connection record of the host adapter through which this
// server reaches the controller, as the scenario gives it; a controller
// without one has no such adapter.
void readFibreConnectionInfo(CommandContext &c) {
  auto it = c.unit.stores.find(kFibreConnectionStore);
  if (it == c.unit.stores.end()) {
    c.status = st::kUnhandled;
    return;
  }
  c.dataIn = it->second;
  c.dataIn.resize(kFibreRecordSize);
}

// 0xD3: the host WWN table.
void oldGetHostWwnTable(CommandContext &c) {
  getHostWwnTable(c);
  c.dataIn.resize(kWwnTableSize);
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 161, "VQRCIOCTL_READFIBRECONNECTIONINFO", readFibreConnectionInfo},
    {CommandKind::NewInterface, 171, "VQRCIOCTL_GETHOSTWWNTABLE", getHostWwnTable},
    {CommandKind::NewInterface, 211, "VQRCIOCTL_READSANMAP", readSanMap},
    {CommandKind::NewInterface, 212, "VQRCIOCTL_WRITESANMAP", writeSanMap},
    {CommandKind::OldInterface, 0x58, "write LUN map", oldWriteMap32},
    {CommandKind::OldInterface, 0x59, "read LUN map", oldReadMap32},
    {CommandKind::OldInterface, 0xD1, "read SAN map", oldReadSanMap},
    {CommandKind::OldInterface, 0xD2, "write SAN map", oldWriteSanMap},
    {CommandKind::OldInterface, 0xD3, "read host WWN table", oldGetHostWwnTable},
};

} // namespace

std::span<const CommandRow> sanMapCommands() { return kRows; }

} // namespace sim
