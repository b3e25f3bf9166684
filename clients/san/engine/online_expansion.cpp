/*
 * Decides which expansion methods and RAID migrations can be offered, and packs or unpacks the
 * byte records that request them. Both record kinds share the drive count, the channel and target
 * pairs and the logical-drive count; they differ in what follows. Building cuts lists that are too
 * long to the record's limits, whereas decoding rejects a record with a wrong size or a count
 * above those limits. Bytes without a value stay 0.
 */
#include "clients/san/engine/online_expansion.h"

#include <algorithm>

namespace san {
namespace {

constexpr int kRaid0 = 0, kRaid1 = 1, kRaid3 = 3, kRaid5 = 5, kRaid01 = 6, kJbod = 7;
constexpr size_t kDriveCountAt = 0, kDrivePairsAt = 8, kLogicalCountAt = 24;
constexpr size_t kMigrationEntriesAt = 25, kCloneNumbersAt = 28;

// A drive is recognised by channel and target together. The stored member count is capped at the
// array size before the search.
bool HoldsDrive(const common::LogicalDriveRecord &d, const common::ArrayMemberRecord &m) {
  const size_t n = std::min<size_t>(d.member_count, d.members.size());
  return std::any_of(d.members.begin(), d.members.begin() + n, [&](const common::DriveMemberRecord &x) {
    return x.channel == m.channel && x.target == m.target;
  });
}

void PutDrives(std::span<uint8_t> record, std::span<const ZovaDrive> drives) {
  const size_t n = std::min<size_t>(drives.size(), kZovaMaxDevices);
  record[kDriveCountAt] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    // Pairs follow each other from byte 8, so drive 2 has its channel in byte 12 and its target in
    // byte 13.
    record[kDrivePairsAt + 2 * i] = drives[i].channel;
    record[kDrivePairsAt + 2 * i + 1] = drives[i].target;
  }
}

// The drive part both records share; false when its count is out of range.
bool TakeDrives(std::span<const uint8_t> bytes, DecodedZovaRequest &out) {
  // Both counts are tested before they serve as loop limits over fixed arrays. The caller must
  // have checked the record's size already, as these bytes are read without a test.
  if (bytes[kDriveCountAt] > kZovaMaxDevices || bytes[kLogicalCountAt] > kZovaMaxLogicalDrives) return false;
  out.drive_count = bytes[kDriveCountAt];
  for (int i = 0; i < out.drive_count; ++i)
    out.drives[size_t(i)] = {bytes[kDrivePairsAt + 2 * size_t(i)], bytes[kDrivePairsAt + 2 * size_t(i) + 1]};
  out.logical_drive_count = bytes[kLogicalCountAt];
  return true;
}

constexpr RaidOffer kFromRaid0[] = {{kRaid0, "RAID 0"}, {kRaid3, "RAID 3"}, {kRaid5, "RAID 5"}, {kRaid01, "RAID 0+1"}};
constexpr RaidOffer kFromRaid1[] = {{kRaid1, "RAID 1"}, {kRaid3, "RAID 3"}, {kRaid5, "RAID 5"}, {kRaid01, "RAID 0+1"}};
constexpr RaidOffer kFromParity[] = {{kRaid3, "RAID 3"}, {kRaid5, "RAID 5"}, {kRaid01, "RAID 0+1"}};

} // namespace

ExpansionMethods ExpansionMethodsFor(std::span<const common::DiskArrayRecord> arrays,
                                     std::span<const common::LogicalDriveRecord> drives, int max_drives_per_array) {
  ExpansionMethods m;
  for (const common::DiskArrayRecord &a : arrays) {
    if (a.member_count == 0 || a.member_count >= max_drives_per_array) continue;
    // n stays 1 only if no logical drive that starts on another array also uses this array's first
    // member. Then the array can be expanded; otherwise it only allows adding. Empty and full
    // arrays allow neither.
    int n = 1;
    for (const common::LogicalDriveRecord &d : drives)
      if (d.span_count != 0 && d.span_arrays[0] != a.index && HoldsDrive(d, a.members[0])) ++n;
    m.add = true;
    if (n == 1) m.expand = true;
  }
  return m;
}

int SelectedDeviceCount(const ZovaSelection &s) {
  int n = 0;
  for (int32_t d : s.devices)
    if (d && ++n == kZovaMaxDevices) break;
  return n;
}

uint32_t RaidPhysicalSize(int code, uint32_t logical, int members) {
  // A single member is valid only for JBOD, which also keeps members - 1 from being 0 in the
  // parity case.
  if (members <= 0 || members > 8 || (members == 1 && code != kJbod)) return 0;
  uint64_t size = logical;
  switch (code) {
  case kRaid1:
  case kRaid01: size = uint64_t(logical) * 2; break;
  case kRaid3:
  // The division comes first and drops its remainder: 1000 blocks on 4 members give 333 per data
  // member and 1332 in all.
  case kRaid5: size = uint64_t(members) * (logical / uint32_t(members - 1)); break; // members >= 2 here
  }
  // The 64-bit result is capped rather than wrapped when it exceeds 32 bits.
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

bool SameArray(std::span<const common::LogicalDriveRecord> drives, int a, int b) {
  if (a < 0 || b < 0 || size_t(a) >= drives.size() || size_t(b) >= drives.size()) return false;
  const common::LogicalDriveRecord &x = drives[size_t(a)], &y = drives[size_t(b)];
  // Drives spanning several arrays never match, even when they share the first one.
  return x.span_count == 1 && y.span_count == 1 && x.span_arrays[0] == y.span_arrays[0];
}

std::span<const RaidOffer> MigrationOffers(int code) {
  switch (code) {
  case kRaid0:
  case kJbod: return kFromRaid0;
  case kRaid1: return kFromRaid1;
  case kRaid3:
  case kRaid5:
  case kRaid01: return kFromParity;
  }
  // An unknown code gives an empty list. The other results point to constants, so the spans stay
  // valid after the return.
  return {};
}

MigrationRequestBytes MigrationRequest(std::span<const ZovaMigration> logical_drives,
                                       std::span<const ZovaDrive> drives) {
  MigrationRequestBytes r{};
  PutDrives(r, drives);
  const size_t n = std::min<size_t>(logical_drives.size(), kZovaMaxLogicalDrives);
  r[kLogicalCountAt] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    // Entries are 3 bytes apart from byte 25: number, RAID code, and a third byte left at 0. The
    // second entry therefore starts at byte 28.
    r[kMigrationEntriesAt + 3 * i] = logical_drives[i].number;
    r[kMigrationEntriesAt + 3 * i + 1] = logical_drives[i].raid;
  }
  return r;
}

CloneMoveRequestBytes CloneMoveRequest(std::span<const uint8_t> logical_drives, std::span<const ZovaDrive> drives) {
  CloneMoveRequestBytes r{};
  PutDrives(r, drives);
  const size_t n = std::min<size_t>(logical_drives.size(), kZovaMaxLogicalDrives);
  r[kLogicalCountAt] = uint8_t(n);
  // The numbers take one byte each from byte 28. Using n rather than the full list length keeps
  // the copy within the logical-drive limit.
  std::copy_n(logical_drives.begin(), n, r.begin() + kCloneNumbersAt);
  return r;
}

std::optional<DecodedZovaRequest> DecodeMigrationRequest(std::span<const uint8_t> bytes) {
  DecodedZovaRequest out;
  // The size test must come first: the || then skips TakeDrives for a record of another length,
  // which could be too short for its fixed positions.
  if (bytes.size() != kMigrationRequestSize || !TakeDrives(bytes, out)) return std::nullopt;
  for (int i = 0; i < out.logical_drive_count; ++i)
    out.logical_drives[size_t(i)] = {bytes[kMigrationEntriesAt + 3 * size_t(i)],
                                     bytes[kMigrationEntriesAt + 3 * size_t(i) + 1]};
  return out;
}

std::optional<DecodedZovaRequest> DecodeCloneMoveRequest(std::span<const uint8_t> bytes) {
  DecodedZovaRequest out;
  if (bytes.size() != kCloneMoveRequestSize || !TakeDrives(bytes, out)) return std::nullopt;
  // This record carries numbers only, so the raid field keeps its initial value.
  for (int i = 0; i < out.logical_drive_count; ++i) out.logical_drives[size_t(i)].number = bytes[kCloneNumbersAt + size_t(i)];
  return out;
}

} // namespace san
