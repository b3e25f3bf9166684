// The simulated host's model: controllers, the units they serve (one
// controller, or the two of a pair, share one device table, one
// configuration and the byte stores), plain SCSI disks and JBOD enclosures.
// Everything the command table renders or changes lives here.
#pragma once

#include "sim/debug_dump.h"
#include "sim/unit_runtime.h"

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Address {
  uint8_t channel = 0, target = 0, lun = 0;
  auto operator<=>(const Address &) const = default;
};

// Physical device states as the new interface reports them.
namespace pd {
inline constexpr uint8_t kUnconfigured = 0x00, kOnline = 0x01, kRebuild = 0x03, kDead = 0x08, kHotSpare = 0x21,
                         kSpare61 = 0x61;
}
// Logical device states.
namespace ld {
inline constexpr uint8_t kOnline = 0x01, kOffline = 0x08, kCritical = 0x09;
}

// Logical drives are numbered 0-31: the numbers the controller's
// configuration commands address.
inline constexpr uint16_t kLogicalDriveNumbers = 32;

enum class DeviceKind { Disk, SafTe, Ses, Tape, CdRom };

struct Device {
  Address addr;
  DeviceKind kind = DeviceKind::Disk;
  std::string vendor, product, revision;
  uint32_t blocks = 0;
  uint32_t blockSize = 512;
  // The transfer the drive negotiated: speed in MHz (0 asynchronous) and
  // bus width in bits, as page 5 reports them.
  uint16_t speedMhz = 160;
  uint8_t widthBits = 16;
  uint8_t state = pd::kOnline;
  bool present = true;
  // A format on the simulated clock (FORMAT UNIT), and the block length
  // MODE SELECT chose for it (0: the current one).
  uint64_t formatStartMs = 0, formatEndMs = 0;
  uint32_t pendingBlockSize = 0;
  // Sense key, ASC and ASCQ of the last predictive-failure notice (zero
  // until one is raised); page 5 reports them in bytes 44-46.
  std::array<uint8_t, 3> pfaSense{};
  // Predictive-failure notices the drive raised (page 5 byte 43).
  uint8_t pfaCount = 0;
  // Error counters as the controller keeps them: parity, soft, hard and
  // miscellaneous (the device reset clears them).
  std::array<uint8_t, 4> errors{};
  // The serial number inquiry bytes 36-55 carry (blank: none).
  std::string serial;
  // Why the controller took the drive out of service (0: no cause).
  uint8_t failureCause = 0;
  uint8_t peripheralType() const {
    switch (kind) {
    case DeviceKind::Disk: return 0;
    case DeviceKind::Tape: return 1;
    case DeviceKind::CdRom: return 5;
    case DeviceKind::SafTe: return 3;
    case DeviceKind::Ses: return 13;
    }
    return 0;
  }
};

enum class OpKind : uint8_t { None = 0, Rebuild = 2, Check = 3, Expand = 4, Init = 5, BackgroundInit = 6 };

// Status codes of an operation kind after it ran to its end or was stopped.
inline constexpr uint16_t kOpCompleted = 0x100, kOpTerminated = 0x107;

// A long operation of a logical drive; it runs on the simulated clock.
struct Operation {
  OpKind kind = OpKind::None;
  uint64_t startMs = 0, endMs = 0;
  Address device;  // the drive being rebuilt
};

// One intermediate device of a spanned logical drive: the next `disks`
// members of the drive, used from `start` for `length` blocks each.
struct DriveSpan {
  uint8_t disks = 0;
  uint32_t start = 0, length = 0;
  auto operator<=>(const DriveSpan &) const = default;
};

// A stripe's or cache line's size code: the number of significant bits of
// twice the size in KB (64 KB: 8), and back (codes below 2: 0).
inline uint8_t sizeCodeOfKb(uint32_t kb) { return uint8_t(std::bit_width(2u * kb)); }
inline uint32_t kbOfSizeCode(uint8_t code) { return code >= 2 && code < 34 ? 1u << (code - 2) : 0; }

struct LogicalDrive {
  uint16_t number = 0;
  uint8_t raid = 5;          // RAID code: 0, 1, 3, 5, 6 (0+1), 7 (JBOD)
  bool writeBack = false;
  // The firmware's initialised mark: set by a foreground initialisation
  // that ran to its end (scenario drives start with it).
  bool initialized = false;
  // The bad data blocks the control tool recorded, oldest first.
  std::vector<uint32_t> badBlocks;
  uint8_t stripeCode = 8, cacheLineCode = 8;
  std::vector<Address> members;
  uint32_t memberBlocks = 0; // blocks used on each member
  uint8_t state = ld::kOnline;
  Operation op;
  // Each operation kind's last status code, as the logical-device record
  // reports it at bytes 200-210: 0 while it runs, 0x100 once it ran to its
  // end, 0x107 when it was stopped (kept until the kind starts again).
  std::array<uint16_t, 5> opStatus{};

  // Layout on the disks (sim/cod_config.h): the configuration-on-disk
  // group, the start block on every member, and the intermediate devices
  // of a spanned drive (empty: one span of all members).
  uint16_t group = 0;
  uint32_t memberStart = 0;
  std::vector<DriveSpan> spans;
  uint32_t blocks() const;   // usable size
};

// The status slot of an operation kind (5 for None) and each slot's byte
// in the logical-device record.
inline size_t opStatusSlot(OpKind kind) {
  switch (kind) {
  case OpKind::BackgroundInit: return 0;
  case OpKind::Init: return 1;
  case OpKind::Check: return 2;
  case OpKind::Rebuild: return 3;
  case OpKind::Expand: return 4;
  case OpKind::None: break;
  }
  return 5;
}
inline constexpr std::array<size_t, 5> kOpStatusOffsets = {200, 202, 206, 208, 210};
// An operation of d started (code 0), ended or stopped.
inline void noteOpStatus(LogicalDrive &d, OpKind kind, uint16_t code) {
  if (size_t slot = opStatusSlot(kind); slot < d.opStatus.size()) d.opStatus[slot] = code;
}

// A configuration-on-disk group: its physical devices in the order they
// were configured. The group's number is its place among the groups.
struct CodGroup {
  uint16_t id = 0;  // ties logical drives to it; not the number the controller answers
  std::vector<Address> disks;
};

struct Configuration {
  std::vector<LogicalDrive> drives;
  std::vector<Address> spares;  // hot spares (standby disks of the groups)
  std::vector<CodGroup> groups;
};

struct Event {
  uint32_t sequence = 0, code = 0, time = 0;
  Address addr;  // LUN byte: the logical drive of logical-drive events
  uint8_t detail = 0;
  uint32_t detailWord = 0;
  std::array<uint8_t, 16> sense{};
  uint32_t word0 = 0;  // event page word 0; bit 31: not reported to the host (external controllers)
};

// A controller's own event log, numbered from 0.
struct EventLog {
  static constexpr size_t kKept = 1024;
  uint32_t next = 0;  // number of the next event
  std::deque<Event> entries;
  void add(Event e);
  const Event *find(uint32_t sequence) const;
  void reset();
};

struct Battery {
  bool present = false;
  uint8_t chargePercent = 100;
  // The battery data (old opcode 0x70, sub-opcode 112): status flags,
  // type, version and the powers in minutes.
  uint8_t status = 0, type = 1, version = 1;
  uint16_t currentMinutes = 600, maximumMinutes = 720, thresholdMinutes = 120;
  uint64_t actionEndsMs = 0;  // when a commanded action ends (simulated time); 0: none runs
};

struct Enclosure {
  Address addr;  // where its processor or SES device sits
  uint8_t fans = 0, supplies = 0, sensors = 0, slots = 0, ups = 0;
  // Per-kind element reads of the environment status: speakers (alarms),
  // the type bit of the enclosure element (temperatures offset by 20
  // rather than 10), and how many elements are not well.
  uint8_t speakers = 0;
  bool typeBit = false;
  uint8_t fansFailed = 0, fansCritical = 0, suppliesFailed = 0, sensorsFailed = 0, sensorsCritical = 0;
  uint8_t temperature = 30;  // raw reading of its probes, offset included
  // What its descriptor and information pages name (nothing when the
  // scenario gives none): vendor, product and firmware version (the SES
  // device's services module reports it), and
  // the backplane part number of its vital product data (longer texts are
  // kept whole; the page has room for them).
  std::string vendor, product, version, backplanePart;
};

struct Controller;

// What one controller, or the two of a pair, serve: devices, configuration,
// enclosures and byte stores kept as written.
struct Unit {
  std::string id;
  uint8_t channels = 1;
  uint8_t targets = 16;
  std::vector<Device> devices;
  Configuration config;
  std::vector<Enclosure> enclosures;
  Battery battery;
  // Debug dumps on the dump disk, oldest first, and how many of them were
  // read to their last block (kept in memory only).
  std::vector<DebugDump> dumps;
  size_t dumpsRead = 0;
  std::map<std::string, std::vector<uint8_t>> stores;
  std::array<uint8_t, 8> node0{}, node1{};  // pair identity (world-wide node names)
  std::vector<Controller *> members;        // slot order
  UnitRuntime runtime;                      // partner status, shutdown, patrol read (unit_runtime.h)
  bool hotPlugged = false;                  // added by the control tool; not kept in the state file
  // Temperature records of the environment status follow the firmware:
  // 4 bytes below firmware number 1832, else 8. Without it always 8.
  bool firmwareProbeRecords = false;
  // Bytes that open every image the old read-configuration commands
  // answer, over what was written (a configuration-on-disk mark the
  // firmware does not know, such as "SPOO").
  std::vector<uint8_t> imageHead;
  bool isPair() const { return members.size() == 2; }
  Device *device(Address a);
  const Device *device(Address a) const;
  LogicalDrive *drive(uint16_t number);
};

struct SgPath {
  std::string name;  // entry of /dev, "sg1"
  uint8_t host = 0, channel = 0, target = 0, lun = 0;
};

// The configuration lock of a new-interface controller (firmware 7.00 on):
// while held, only commands that carry its identifier may change the
// configuration. Kept in memory only.
struct ConfigLock {
  bool held = false;
  uint8_t id = 0;      // the holder's identifier
  uint8_t lastId = 0;  // the identifier handed out last
};

// Another controller of a controller's cluster, as its cluster map lists
// it: the identity that controller reports (its serial, blank-padded to
// 16 bytes) and, for each channel b of the first member, the member's
// channel on the same bus (255: none).
struct ClusterMember {
  std::string identity;
  std::array<uint8_t, 8> links{};
};

struct Controller {
  std::string id;
  bool internal = true;
  uint8_t type = 20;
  uint8_t fwMajor = 6, fwMinor = 0, fwTurn = 0, fwBuild = 0;
  std::string model, serial, vendor, product;
  uint32_t companyId = 0;  // inquiry bytes 42-44 (external)
  uint8_t slot = 0;        // pair slot
  uint8_t hostPorts = 1;
  uint16_t memoryMb = 64, cacheMb = 32;
  uint8_t pciBus = 0, pciDevice = 0, pciFunction = 0, irq = 0;
  std::vector<SgPath> paths;                 // external: its SCSI generic paths
  std::map<uint16_t, uint8_t> infoBytes;     // raw overrides of the information page
  std::map<uint16_t, uint8_t> inquiryBytes;  // raw overrides of the inquiry data
  Unit *unit = nullptr;
  EventLog log;
  // The NVRAM error log view (sub-opcode 153) of the same log: entries
  // numbered below this were cleared from the view only.
  uint32_t nvramClearedBelow = 0;
  bool failed = false;  // a failed pair member answers nothing
  uint64_t discoveryUntil = 0;
  std::optional<uint32_t> discoveryMs;       // its own discovery time, else the host's
  std::map<Address, uint64_t> pdStatsRead;   // when each device's statistics were last read
  std::map<uint16_t, uint64_t> ldStatsRead;
  ConfigLock lock;
  // The other members of its cluster (scenario "cluster"); empty: the map
  // lists the controllers of its unit.
  std::vector<ClusterMember> cluster;
};

struct PlainDisk {
  SgPath path;
  std::string vendor, product, revision;
  uint32_t blocks = 0;
  uint32_t companyId = 0;
};

struct JbodEnclosure {
  SgPath path;
  bool diagnostic = true;  // SES found by receive diagnostic; else by inquiry type 0x0D
  std::array<uint8_t, 8> id{};
  std::string vendor, product;
};

struct Rates {
  uint32_t rebuild = 200000, check = 400000, init = 400000, expand = 100000;  // blocks per second
  uint32_t reads = 100, writes = 50, readKb = 3200, writeKb = 1600;           // per second per online disk
};

// The whole simulated host.
struct Host {
  std::vector<std::unique_ptr<Unit>> units;
  std::vector<std::unique_ptr<Controller>> controllers;  // scenario order
  std::vector<PlainDisk> disks;
  std::vector<JbodEnclosure> jbods;
  std::vector<std::string> vendorList;
  bool hasVendorList = false;
  Rates rates;
  uint32_t discoveryMs = 300;
  double timeScale = 1.0;
  std::string statePath, controlPath;
  std::set<std::string> failedPaths;  // sg entries that answer NOT READY (control tool)

  std::vector<Controller *> internalControllers() const;
  // The n-th internal controller (nullptr past the last), and their count,
  // without building the list.
  Controller *internalController(size_t n) const;
  size_t internalCount() const;
  Controller *controller(const std::string &id) const;
};

// The store that keeps a device's 16-byte parameter record (u16 tag at 0,
// u16 speed in MHz at 2, width in bits at 4); until one is written or given
// the record carries the drive's negotiated speed and width.
inline std::string deviceParameterKey(Address a) {
  return "physdev_parameters_" + std::to_string(a.channel) + "_" + std::to_string(a.target);
}

// The store of chunk number chunk that enclosure n (1 for the unit's first)
// took by WRITE BUFFER.
inline std::string sesChunkKey(size_t n, size_t chunk) {
  return "ses_" + std::to_string(n) + "_chunk_" + std::to_string(chunk);
}

} // namespace sim
