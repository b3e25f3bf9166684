// The free space and the allocation of logical drives in it: the free
// space is the first free range shared by the drives of one array (with
// spanning, continued into the wholly free arrays after it); a logical
// drive takes its raw size from there, rounded to the RAID level's step,
// and fills the working model's next logical-drive entry.
#include <algorithm>
#include <memory>
#include <vector>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
// A rest of free space below this counts as none.
constexpr uint64_t kMinFreeSpace = 16384;

// An array whose every drive's first free range starts at 0 and is not empty.
bool IsWhollyFree(const ArrayRecord &array) {
  const int drives = std::min<int>(array.drive_count, kArrayDrives);
  for (int j = 0; j < drives; ++j) {
    const FreeRange &range = array.drives[size_t(j)].free[0];
    if (range.start != 0 || range.empty()) return false;
  }
  return drives > 0;
}

// The allocation step of a RAID code on n drives with stripe unit u; 0 for
// a code the allocator refuses.
uint64_t StepOf(uint8_t raid, uint64_t n, uint64_t u) {
  switch (raid) {
  case kRaid0:
  case kRaid3:
  case kRaid5: return u * n;
  case kRaid1: return 2 * u;
  case kRaid0Plus1: return 2 * u * n;
  case kRaidJbod: return u;
  default: return 0;
  }
}

// The flagged positions of an array below MaxArrayDrives, in order.
std::vector<int> FlaggedPositions(const std::array<uint8_t, kPositionFlagCount> &flags, int limit) {
  std::vector<int> out;
  for (int j = 0; j < std::min(limit, kArrayDrives); ++j)
    if (flags[size_t(j)]) out.push_back(j);
  return out;
}

uint32_t LogicalOf(uint8_t raid, uint32_t raw, uint32_t n) {
  switch (raid) {
  case kRaid1:
  case kRaid0Plus1: return raw / 2;
  case kRaid3:
  case kRaid5: return n == 0 ? 0 : raw / n * (n - 1);
  default: return raw;
  }
}
} // namespace

int ConfigEngine::QualifyingPosition(const ArrayRecord &array) const {
  const int drives = std::min<int>(array.drive_count, kArrayDrives);
  for (int j = 0; j < drives; ++j) {
    const FreeRange &range = array.drives[size_t(j)].free[0];
    if (!range.empty() && (settings_.mix_size_disk || range.start < array.common_size)) return j;
  }
  return -1;
}

void ConfigEngine::SelectFreeSpace() {
  if (cursor.free_size != 0) return;
  cursor.drive_count = 0;
  cursor.joined = 0;
  cursor.current_array = 0;
  cursor.offset = 0;
  cursor.positions = {};
  const int count = std::min<int>(working_arrays.count, kMaxArrays);
  for (int i = 0; i < count; ++i) {
    const ArrayRecord &array = working_arrays.arrays[size_t(i)];
    cursor.current_array = uint32_t(i + 1);
    const int j = QualifyingPosition(array);
    if (j < 0) continue;
    const uint32_t first = array.drives[size_t(j)].free[0].start;
    uint32_t last = array.drives[size_t(j)].free[0].end;
    uint32_t n = 1;
    std::array<uint8_t, kPositionFlagCount> positions{};
    positions[size_t(j)] = 1;
    for (int k = 0; k < std::min<int>(array.drive_count, kArrayDrives); ++k) {
      const FreeRange &range = array.drives[size_t(k)].free[0];
      if (k == j || range.empty()) continue;
      ++n;
      positions[size_t(k)] = 1;
      last = std::min(last, range.end);
    }
    // Drives whose free ranges do not overlap share no free space.
    if (last <= first) continue;
    const bool spans = cursor.span_join && settings_.system_drive_span && (!settings_.mix_size_disk || first == 0);
    cursor.positions = positions;
    cursor.drive_count = n;
    working_flags[size_t(i)] = kArrayJoined;
    cursor.free_size = uint64_t(last - first) * n;
    SetAllowedRaid(n);
    if (spans) {
      for (int k = i + 1; k < count; ++k) {
        const ArrayRecord &next = working_arrays.arrays[size_t(k)];
        if (next.drive_count != n || !IsWhollyFree(next)) break;
        cursor.free_size += uint64_t(n) * next.common_size;
        working_flags[size_t(k)] = kArrayJoined;
        ++cursor.joined;
      }
    }
    return;
  }
}

void ConfigEngine::SetAllowedRaid(uint32_t n) {
  std::array<uint8_t, kRaidFlagCount> &allowed = cursor.allowed_raid;
  allowed = {};
  if (n == 1) {
    allowed[kRaidJbod] = 1;
  } else if (n == 2) {
    allowed[kRaid0] = allowed[kRaid1] = 1;
  } else if (n >= 3) {
    allowed[kRaid0] = allowed[kRaid5] = allowed[kRaid0Plus1] = 1;
    // RAID 3 from firmware 3.91.
    if (firmware_number_ > 858) allowed[kRaid3] = 1;
  }
}

// One allocation in the making: the pieces it cuts, planned on a trial
// copy of the arrays so that a drive that cannot give its share refuses
// the whole allocation with nothing changed.
struct ConfigEngine::Allocation {
  uint32_t n = 0;       // drives of the free space
  uint32_t raw = 0;     // raw size of the logical drive
  ModelLogicalDrive drive;
  std::unique_ptr<ArrayState> arrays; // the trial copy
  uint32_t current_array = 0;
  uint32_t joined = 0;
  uint64_t offset = 0;
};

bool ConfigEngine::PlaceInCurrentArray(Allocation &a) {
  if (a.current_array == 0 || a.current_array > a.arrays->count) return false;
  ArrayRecord &array = a.arrays->arrays[a.current_array - 1];
  const std::vector<int> positions = FlaggedPositions(cursor.positions, MaxArrayDrives());
  if (positions.size() < a.n || a.n > kModelColumns) return false;
  const uint32_t share = a.raw / a.n;
  for (uint32_t c = 0; c < a.n; ++c) {
    ArrayDrive &d = array.drives[size_t(positions[c])];
    ModelColumn &column = a.drive.columns[c];
    column.span_count = 1;
    column.rows[0] = ModelRow{d.channel, d.target, {}, d.free[0].start, share};
    if (common::ConsumeFront(d.free, share, kMinFreeSpace) != 0) return false;
  }
  return true;
}

bool ConfigEngine::PlaceOverJoinedArrays(Allocation &a) {
  if (a.current_array == 0 || a.current_array > a.arrays->count || a.n > kModelColumns) return false;
  const std::vector<int> first_positions = FlaggedPositions(cursor.positions, MaxArrayDrives());
  if (first_positions.size() < a.n) return false;
  a.offset = uint64_t(a.arrays->arrays[a.current_array - 1].drives[size_t(first_positions[0])].free[0].start) * a.n;
  uint64_t remaining = a.raw;
  for (uint32_t k = 0; remaining > 0; ++k) {
    if (k >= kModelRows || a.current_array > a.arrays->count) return false;
    ArrayRecord &array = a.arrays->arrays[a.current_array - 1];
    const uint64_t capacity = uint64_t(a.n) * array.common_size;
    const uint64_t available = capacity > a.offset ? capacity - a.offset : 0;
    const uint64_t take = std::min(remaining, available);
    const uint64_t start = a.offset / a.n;
    // The first array takes its flagged positions, the wholly free arrays
    // after it their first n drives, so rows and free ranges agree.
    for (uint32_t c = 0; c < a.n; ++c) {
      const int position = k == 0 ? first_positions[c] : int(c);
      if (position >= array.drive_count) return false;
      ArrayDrive &d = array.drives[size_t(position)];
      ModelColumn &column = a.drive.columns[c];
      column.rows[k] = ModelRow{d.channel, d.target, {}, uint32_t(start), uint32_t(take / a.n)};
      column.span_count = uint8_t(k + 1);
      if (common::ConsumeFront(d.free, uint32_t(take / a.n), kMinFreeSpace) != 0) return false;
    }
    remaining -= take;
    if (remaining == 0) {
      a.offset += take;
    } else {
      if (a.joined == 0) return false;
      a.offset = 0;
      --a.joined;
      ++a.current_array;
    }
  }
  return true;
}

int ConfigEngine::AllocateLogicalDrive(uint8_t raid, uint32_t raw_size, int write_back, uint32_t number) {
  const uint64_t u = StripeUnitBlocks();
  const uint32_t n = cursor.drive_count;
  const uint64_t step = StepOf(raid, n, u);
  const int index = working_model.count;
  if (index >= MaxLogicalDrives() || index >= kModelDrives || cursor.free_size == 0 || cursor.offset % u != 0 ||
      step == 0 || n == 0)
    return 1;

  // Rounded up to the step, at most the free size; one logical drive's raw
  // size is a u32, so at most the largest step multiple below 2^32.
  uint64_t raw = std::min((uint64_t(raw_size) + step - 1) / step * step, cursor.free_size);
  if (raw > common::kMaxBlocks) raw = common::kMaxBlocks / step * step;

  Allocation a;
  a.n = n;
  a.raw = uint32_t(raw);
  a.arrays = std::make_unique<ArrayState>(working_arrays);
  a.current_array = cursor.current_array;
  a.joined = cursor.joined;
  a.offset = cursor.offset;
  a.drive.number = uint8_t(number);
  a.drive.state = kPlannedDriveState;
  a.drive.raid = uint8_t(raid | (write_back ? kWriteBackBit : 0));
  a.drive.drive_count = uint8_t(n);
  a.drive.init_byte = kPlannedInitByte;
  if (!(cursor.joined == 0 ? PlaceInCurrentArray(a) : PlaceOverJoinedArrays(a))) return 1;

  working_arrays = *a.arrays;
  working_model.drives[size_t(index)] = a.drive;
  working_sizes[size_t(index)] = SizePair{LogicalOf(raid, a.raw, n), a.raw};
  cursor.free_size -= a.raw;
  if (cursor.free_size < kMinFreeSpace || cursor.free_size < step) cursor.free_size = 0;
  if (cursor.joined != 0) {
    cursor.offset = a.offset;
    cursor.joined = a.joined;
    cursor.current_array = a.current_array;
  }
  ++working_model.count;
  MarkJoinedArraysAvailable();
  SelectFreeSpace();
  return 0;
}

void ConfigEngine::MarkJoinedArraysAvailable() {
  for (int i = 0; i < std::min<int>(working_order.count, kMaxArrays); ++i) {
    uint8_t &flag = working_flags[working_order.arrays[size_t(i)] % kMaxArrays];
    if (flag == kArrayJoined) flag = kArrayAvailable;
  }
}

} // namespace host
