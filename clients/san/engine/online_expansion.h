// What the online-expansion pages decide without windows: which method the
// Expand Array choice offers, the migration pages' selection, the physical
// size a RAID level needs, and the two request records of old command 42.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "clients/common/engine/config_tables.h"

namespace san {

// ---- The Expand Array method (add a logical drive or expand one) ----
struct ExpansionMethods {
  bool expand = false; // "Expand Logical Drive": an array with room and a single span
  bool add = false;    // "Add Logical Drive": an array with room
};
// ExpansionMethodsFor: over the arrays with members and fewer than
// max_drives_per_array of them, n = 1 + the logical drives whose first span
// is another array but whose members hold the array's first drive.
ExpansionMethods ExpansionMethodsFor(std::span<const common::DiskArrayRecord> arrays,
                                     std::span<const common::LogicalDriveRecord> drives, int max_drives_per_array);

// ---- The migration pages' selection ----
inline constexpr size_t kZovaLogicalDrives = 32;
inline constexpr size_t kZovaDevices = 756;
inline constexpr int kZovaMaxLogicalDrives = 16; // a request's logical drives
inline constexpr int kZovaMaxDevices = 8;        // a request's drives
struct ZovaSelection {
  std::array<int32_t, kZovaLogicalDrives> logical_drives{}; // 1 selected
  std::array<int32_t, kZovaDevices> devices{};              // by slot, 1 selected
  int32_t drives_needed = 0;
  std::array<int32_t, kZovaLogicalDrives> new_raid{};
};
// SelectedDeviceCount: the selected slots, counting stops at 8.
int SelectedDeviceCount(const ZovaSelection &s);

// RaidPhysicalSize: blocks a logical drive of logical blocks takes at code
// over members: 0 for no members, more than 8, or one member of anything
// but JBOD (7); RAID 1 and 0+1 twice; RAID 3 and 5 members x (logical /
// (members - 1)); others logical. Computed in 64 bits and stopped at
// 0xFFFFFFFF.
uint32_t RaidPhysicalSize(int code, uint32_t logical, int members);

// SameArray: both logical drives lie on one span, of the same array.
bool SameArray(std::span<const common::LogicalDriveRecord> drives, int a, int b);

// The RAID codes a migration offers a logical drive of code (none for
// codes without a migration).
struct RaidOffer {
  int code;
  const char *name;
};
std::span<const RaidOffer> MigrationOffers(int code);

// ---- Old command 42's request records ----
struct ZovaDrive {
  uint8_t channel = 0, target = 0;
};
struct ZovaMigration {
  uint8_t number = 0, raid = 0;
};
inline constexpr size_t kMigrationRequestSize = 73, kCloneMoveRequestSize = 44;
inline constexpr size_t kMoveRequestSize = 24; // a move sends the record's first 24 bytes
using MigrationRequestBytes = std::array<uint8_t, kMigrationRequestSize>;
using CloneMoveRequestBytes = std::array<uint8_t, kCloneMoveRequestSize>;

// MigrationRequest: count of drives, 7 zeros, 8 (channel, target) pairs,
// count of logical drives, 16 (number, RAID code, 0) triples. Drives past
// the eighth and logical drives past the sixteenth are left out.
MigrationRequestBytes MigrationRequest(std::span<const ZovaMigration> logical_drives,
                                       std::span<const ZovaDrive> drives);
// CloneMoveRequest: the same drive part, then the count of logical drives,
// 3 zeros and 16 logical-drive numbers.
CloneMoveRequestBytes CloneMoveRequest(std::span<const uint8_t> logical_drives, std::span<const ZovaDrive> drives);

// The records read back (a controller, a journal): none when bytes is not
// the record's size or a count is above its table.
struct DecodedZovaRequest {
  std::array<ZovaDrive, 8> drives{};
  int drive_count = 0;
  std::array<ZovaMigration, 16> logical_drives{}; // raid 0 in a clone or move
  int logical_drive_count = 0;
};
std::optional<DecodedZovaRequest> DecodeMigrationRequest(std::span<const uint8_t> bytes);
std::optional<DecodedZovaRequest> DecodeCloneMoveRequest(std::span<const uint8_t> bytes);

} // namespace san
