// The planning steps the configuration pages call on LdPlan: the entry
// after the planned logical drives describes the free space, the entry
// after that has raw size 0.
#include <algorithm>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
bool IsEntry(int entry) { return entry >= 0 && entry < kPlanEntries; }

// The lowest RAID code allowed, 0 when none is.
uint8_t LowestAllowed(const std::array<uint8_t, kRaidFlagCount> &allowed) {
  for (int code = 0; code < kRaidFlagCount; ++code)
    if (allowed[size_t(code)]) return uint8_t(code);
  return 0;
}
} // namespace

// A raw size is one u32: at most the largest multiple below 2^32 of every
// allocation step (2 x stripe unit x drives).
uint32_t ConfigEngine::FreeSpaceRawSize() const {
  const uint64_t step = uint64_t(StripeUnitBlocks()) * 2 * std::max<uint32_t>(cursor.drive_count, 1);
  return uint32_t(std::min<uint64_t>(cursor.free_size, common::kMaxBlocks / step * step));
}

void ConfigEngine::MakeFreeSpaceEntry(int entry) {
  if (!IsEntry(entry)) return;
  LogicalDriveEntry &e = ld_plan[size_t(entry)];
  e.allowed_raid = cursor.allowed_raid;
  e.raid = LowestAllowed(cursor.allowed_raid);
  e.raw_size = FreeSpaceRawSize();
  e.logical_size = 0;
  if (IsEntry(entry + 1)) ld_plan[size_t(entry + 1)].raw_size = 0;
}

// Allocates entry; then the entry takes the sizes allocated, as copy says.
// A refused allocation changes nothing.
void ConfigEngine::AllocateEntry(int entry, SizeCopy copy) {
  if (!IsEntry(entry)) return;
  LogicalDriveEntry &e = ld_plan[size_t(entry)];
  const int index = working_model.count;
  if (AllocateLogicalDrive(e.raid, e.raw_size, e.write_policy, e.number) != 0) return;
  if (copy != SizeCopy::kNone) e.raw_size = working_sizes[size_t(index)].raw;
  if (copy == SizeCopy::kBoth) e.logical_size = working_sizes[size_t(index)].logical;
}

void ConfigEngine::ResetLogicalDrivePlan() {
  if (cursor.free_size != 0) MakeFreeSpaceEntry(0);
}

void ConfigEngine::ApplyLogicalDrivePlan(int entry) { AllocateEntry(entry, SizeCopy::kNone); }

void ConfigEngine::PlaceLogicalDrive(int entry) {
  if (cursor.free_size == 0 || !IsEntry(entry)) return;
  const uint8_t before = working_model.count;
  AllocateEntry(entry, SizeCopy::kBoth);
  if (working_model.count == before) return; // refused: the plan stays as it was
  SelectFreeSpace();
  MakeFreeSpaceEntry(entry + 1);
}

void ConfigEngine::ReplanLogicalDrives(int count) {
  count = std::clamp(count, 0, kPlanEntries - 1);
  for (int i = 0; i < count; ++i) ApplyLogicalDrivePlan(i);
  MakeFreeSpaceEntry(count);
}

void ConfigEngine::ReplanAndPlace(int count) {
  count = std::clamp(count, 0, kPlanEntries - 1);
  for (int i = 0; i < count; ++i) AllocateEntry(i, SizeCopy::kRaw);
  PlaceLogicalDrive(count);
}

void ConfigEngine::UpdateLogicalDrivePlan(int entry) {
  SelectFreeSpace();
  PlaceLogicalDrive(entry);
}

// Without compaction: the entries after index keep their places.
int ConfigEngine::RemoveLogicalDriveEntry(int index) {
  if (index < 0 || index >= kModelDrives) return 1;
  working_model.drives[size_t(index)] = ModelLogicalDrive{};
  if (working_model.count > 0) --working_model.count;
  return 0;
}

bool ConfigEngine::IsNotSpare(int slot) const {
  const int count = std::min(counters.planned_spares, kMaxSpares);
  for (int i = 1; i <= count; ++i)
    if (spares[size_t(i)] == uint32_t(slot)) return false;
  return true;
}

void ConfigEngine::ApplyWritePolicies() {
  const int count = std::min<int>(working_model.count, kModelDrives);
  for (int k = 0; k < count; ++k) {
    ModelLogicalDrive &drive = working_model.drives[size_t(k)];
    for (const LogicalDriveEntry &e : ld_plan) {
      if (e.logical_size == 0 || e.number != drive.number) continue;
      drive.raid = uint8_t((drive.raid & kRaidCodeMask) | (e.write_policy ? kWriteBackBit : 0));
      break;
    }
  }
}

int ConfigEngine::SetLogicalDriveEntry(int entry, uint32_t number, uint32_t raw_size, uint32_t logical_size,
                                       uint8_t raid, uint8_t write_policy) {
  if (!IsEntry(entry)) return 1;
  LogicalDriveEntry &e = ld_plan[size_t(entry)];
  e.number = number;
  e.raw_size = raw_size;
  e.logical_size = logical_size;
  e.raid = raid;
  e.write_policy = write_policy;
  return 0;
}

} // namespace host
