/*
 * Turns configuration bytes from a controller into an array map and a logical-drive map, and makes
 * short texts from them. The parsers place drives in arrays before they fill in the logical drive
 * that uses them, so that its array numbers can be looked up. A drive belongs to at most one
 * array, the first that claimed it. An array's number is its place in a list that is only appended
 * to, so numbers already handed out stay valid. The text functions read the finished maps and cut
 * their result to a fixed length.
 */
#include "agent/array_maps.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace agent {

const LogicalDriveEntry *ArrayMaps::logical_drive(uint32_t number) const {
  if (number >= drives_.size() || !drives_[number].present) return nullptr;
  return &drives_[number];
}

// Earlier contents are kept. The layout parsers append drives and add blocks to what is there, so
// they expect an entry that has not been filled yet.
LogicalDriveEntry *ArrayMaps::entry(uint32_t number) {
  if (number >= drives_.size()) return nullptr;
  drives_[number].present = true;
  return &drives_[number];
}

// The first match is the only one, because add_array leaves out drives that are already placed.
int ArrayMaps::array_of(DriveRef drive) const {
  for (size_t a = 0; a < arrays_.size(); ++a) {
    const auto &d = arrays_[a].drives;
    if (std::find(d.begin(), d.end(), drive) != d.end()) return int(a);
  }
  return -1;
}

// Drives placed earlier or repeated in the list are dropped without an error. If 0-1 is already in
// an array, the list 0-1, 0-2, 0-2 makes an array of 0-2 alone.
int ArrayMaps::add_array(const std::vector<DriveRef> &drives, uint16_t group_id) {
  if (arrays_.size() >= kMaxArrays) return -1;
  ArrayEntry entry;
  entry.group_id = group_id;
  for (DriveRef d : drives) {
    if (entry.drives.size() >= kMaxArrayDrives) break;
    bool placed = array_of(d) >= 0 || std::find(entry.drives.begin(), entry.drives.end(), d) != entry.drives.end();
    if (!placed) entry.drives.push_back(d);
  }
  if (entry.drives.empty()) return -1;
  arrays_.push_back(std::move(entry));
  return int(arrays_.size() - 1);
}

// Drives that are in no array add nothing, so the arrays must have been added before this runs.
void ArrayMaps::arrays_from_drives(LogicalDriveEntry &drive) const {
  drive.arrays.clear();
  for (DriveRef d : drive.drives) {
    int a = array_of(d);
    if (a >= 0) drive.arrays.push_back(uint32_t(a));
  }
  // unique removes only neighbouring duplicates, so the sort has to come first: 2, 0, 2 becomes 0,
  // 2, 2 and then 0, 2.
  std::sort(drive.arrays.begin(), drive.arrays.end());
  drive.arrays.erase(std::unique(drive.arrays.begin(), drive.arrays.end()), drive.arrays.end());
}

// ---- Layout A.

void parse_layout_a(std::span<const uint8_t> data, ArrayMaps &maps) {
  constexpr size_t kFirstEntry = 4, kEntrySize = 72, kDrivesPerSpan = 5, kSpanCount = 6, kFirstSpan = 8,
                   kSpanSize = 16, kSpanSizeWord = 4, kSpanDrives = 8;
  // These two limits keep every read inside the 72-byte entry whatever the count bytes say: the
  // last drive byte is at 8 + 3 * 16 + 8 + 7 = 71.
  constexpr size_t kMaxSpans = (kEntrySize - kFirstSpan) / kSpanSize;   // 4
  constexpr size_t kMaxSpanDrives = kSpanSize - kSpanDrives;            // 8
  if (data.empty()) return;
  // The cap also ensures that maps.entry below never returns null.
  const size_t count = std::min<size_t>(data[0], kMaxMapDrives);
  for (size_t n = 0; n < count; ++n) {
    const size_t at = kFirstEntry + n * kEntrySize;
    if (at + kEntrySize > data.size()) break;   // the entry must lie wholly in the data
    const uint8_t *e = &data[at];
    const size_t d = std::min<size_t>(e[kDrivesPerSpan], kMaxSpanDrives);
    const size_t s = std::min<size_t>(e[kSpanCount], kMaxSpans);
    // The high four bits are the channel and the low four the target, so 0x23 is drive 2-3.
    auto drive = [&](size_t span, size_t i) {
      uint8_t b = e[kFirstSpan + span * kSpanSize + kSpanDrives + i];
      return DriveRef{uint8_t(b >> 4), uint8_t(b & 15)};
    };
    // Here each span is one array. When a later logical drive uses the same drives, add_array
    // returns -1 and adds nothing; arrays_from_drives then finds the existing array.
    for (size_t j = 0; j < s; ++j) {
      std::vector<DriveRef> span;
      for (size_t i = 0; i < d; ++i) span.push_back(drive(j, i));
      maps.add_array(span);
    }
    LogicalDriveEntry *ld = maps.entry(uint32_t(n));
    // Drives are listed by position across the spans: two spans of two drives give the first drive
    // of each span, then the second of each. The size word counts per drive, so two spans of three
    // drives with 1000 blocks each add up to 6000.
    for (size_t i = 0; i < d; ++i) {
      for (size_t j = 0; j < s; ++j) {
        ld->drives.push_back(drive(j, i));
        ld->total_blocks += proto::get_u32le(e + kFirstSpan + j * kSpanSize + kSpanSizeWord);
      }
    }
    maps.arrays_from_drives(*ld);
  }
}

// ---- Layout B.

void parse_layout_b(std::span<const uint8_t> data, ArrayMaps &maps) {
  constexpr size_t kFirstEntry = 4, kEntrySize = 420, kSpanCount = 2, kFirstSpan = 4, kSpanSize = 52,
                   kFirstItem = 4, kItemSize = 12, kItemSizeWord = 8, kMaxPositions = 16;
  // Both divisions come out even: 4 + 8 * 52 = 420 and 4 + 4 * 12 = 52, so the clamped counts can
  // reach the end of an entry or span but not pass it.
  constexpr size_t kMaxSpans = (kEntrySize - kFirstSpan) / kSpanSize;   // 8
  constexpr size_t kMaxItems = (kSpanSize - kFirstItem) / kItemSize;    // 4
  if (data.empty()) return;
  const size_t count = std::min<size_t>(data[0], kMaxMapDrives);
  for (size_t n = 0; n < count; ++n) {
    const size_t at = kFirstEntry + n * kEntrySize;
    if (at + kEntrySize > data.size()) break;   // the entry must lie wholly in the data
    const uint8_t *e = &data[at];
    const size_t s = std::min<size_t>(e[kSpanCount], kMaxSpans);
    auto span_at = [&](size_t j) { return e + kFirstSpan + j * kSpanSize; };
    auto items = [&](size_t j) { return std::min<size_t>(span_at(j)[0], kMaxItems); };
    auto item = [&](size_t j, size_t k) { return span_at(j) + kFirstItem + k * kItemSize; };

    // Unlike layout A, an array is made of the drives at the same position in every span. Spans
    // (0-0, 0-1) and (1-0, 1-1) give the arrays (0-0, 1-0) and (0-1, 1-1). Spans may differ in
    // length; a position that no span fills makes no array.
    for (size_t k = 0; k < kMaxPositions; ++k) {
      std::vector<DriveRef> position;
      for (size_t j = 0; j < s; ++j) {
        if (k < items(j)) position.push_back(DriveRef{item(j, k)[0], item(j, k)[1]});
      }
      if (!position.empty()) maps.add_array(position);
    }
    LogicalDriveEntry *ld = maps.entry(uint32_t(n));
    // The logical drive lists its drives span by span, although the arrays above were formed
    // across the spans.
    for (size_t j = 0; j < s; ++j) {
      for (size_t k = 0; k < items(j); ++k) {
        ld->drives.push_back(DriveRef{item(j, k)[0], item(j, k)[1]});
        ld->total_blocks += proto::get_u32le(item(j, k) + kItemSizeWord);
      }
    }
    maps.arrays_from_drives(*ld);
  }
}

// ---- New-interface group configuration.

namespace {

constexpr uint8_t kPhysicalRecord = 0x0F;
constexpr uint16_t kFirstPhysicalId = 0xC000;
constexpr uint16_t kFirstGroupId = 0x8000, kLastGroupId = 0xBFFF;
constexpr uint16_t kLogicalIdLimit = 32;
constexpr size_t kHeadSize = 16, kRefSize = 8;

// Kept for the length of one parse, to turn the identifiers in later references into drives.
struct PhysicalRecord {
  uint16_t id;
  DriveRef drive;
};

// Kept for the logical devices that refer to the group later in the data. array is -1 when the
// group has no drives or could not be given an array.
struct GroupRecord {
  uint16_t id;
  int array;
  std::vector<DriveRef> drives;
  uint64_t physical_blocks;
};

// The group's size scaled to the blocks it takes on its drives.
uint64_t scaled_group_size(uint8_t level, uint32_t size, uint32_t n) {
  // n is the number of references. Levels 1 and 6 count double; levels 3 and 5 add one drive's
  // share, so size 2000 on 3 drives gives 3000. Fewer than two drives give 0, which avoids
  // dividing by zero. The products are formed in 64 bits because they can exceed 32.
  switch (level) {
  case 1:
  case 6: return uint64_t(size) * 2;
  case 3:
  case 5: return n < 2 ? 0 : uint64_t(size) * n / (n - 1);
  default: return size;
  }
}

} // namespace

// References are resolved only against records already read, so physical devices must come before
// the groups that name them, and groups before their logical devices.
void parse_group_configuration(std::span<const uint8_t> data, ArrayMaps &maps) {
  std::vector<PhysicalRecord> physical;
  std::vector<GroupRecord> groups;
  size_t at = 0;
  while (at + kHeadSize <= data.size()) {   // every record head lies wholly in the data
    const uint8_t *r = &data[at];
    const uint16_t id = proto::get_u16le(r + 2);
    // The record type is tested before the identifier. Such a record has no references, so the
    // step is the bare 16 bytes.
    if (r[0] == kPhysicalRecord) {
      physical.push_back({id, DriveRef{r[9], r[10]}});
      at += kHeadSize;
      continue;
    }
    // The reference count comes from the data. Once the check below has passed, ref_id can read
    // any index below refs without a further check.
    const size_t refs = r[8];
    if (at + kHeadSize + refs * kRefSize > data.size()) return;   // references beyond the data
    auto ref_id = [&](size_t i) { return proto::get_u16le(r + kHeadSize + i * kRefSize + 2); };
    auto find_physical = [&](uint16_t ref, DriveRef &out) {
      if (ref < kFirstPhysicalId) return false;
      for (const PhysicalRecord &p : physical) {
        if (p.id == ref) {
          out = p.drive;
          return true;
        }
      }
      return false;
    };
    // The drives of physical-device references, or false for a dangling one.
    auto physical_drives = [&](std::vector<DriveRef> &drives) {
      for (size_t i = 0; i < refs; ++i) {
        DriveRef d;
        if (!find_physical(ref_id(i), d)) return false;
        drives.push_back(d);
      }
      return true;
    };
    // Only the first drive decides. If it already sits in an array, that array is reused as it is
    // and the other drives are not added to it.
    auto array_for = [&](const std::vector<DriveRef> &drives, uint16_t group_id) {
      if (drives.empty()) return -1;
      int existing = maps.array_of(drives.front());
      return existing >= 0 ? existing : maps.add_array(drives, group_id);
    };

    if (id >= kFirstGroupId && id <= kLastGroupId) {
      GroupRecord g{id, -1, {}, scaled_group_size(r[0], proto::get_u32le(r + 4), r[8])};
      if (!physical_drives(g.drives)) return;
      g.array = array_for(g.drives, id);
      groups.push_back(std::move(g));
    } else if (id < kLogicalIdLimit) {
      if (refs == 0) return;
      // Built aside and moved into the map at the end, so a dangling reference leaves the existing
      // entry untouched. The identifier is below 32 here, which is also the size of the map, so
      // entry cannot return null.
      LogicalDriveEntry built;
      built.present = true;
      // The first reference settles the kind for all of them. A mix of physical and group
      // references fails the lookup in either branch and ends the parse.
      if (ref_id(0) >= kFirstPhysicalId) {
        if (!physical_drives(built.drives)) return;
        int a = array_for(built.drives, id);
        if (a >= 0) built.arrays.push_back(uint32_t(a));
        // The word at byte 12 counts per reference: 4 references of 1000 blocks give 4000.
        built.total_blocks = uint64_t(refs) * proto::get_u32le(r + 12);
      } else {
        for (size_t i = 0; i < refs; ++i) {
          auto g = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &x) { return x.id == ref_id(i); });
          if (g == groups.end()) return;
          if (g->array >= 0) built.arrays.push_back(uint32_t(g->array));
          built.drives.insert(built.drives.end(), g->drives.begin(), g->drives.end());
          built.total_blocks += g->physical_blocks;
        }
        // Two groups can share one array through array_for, so duplicates are removed. The drive
        // list keeps its order and any repeats.
        std::sort(built.arrays.begin(), built.arrays.end());
        built.arrays.erase(std::unique(built.arrays.begin(), built.arrays.end()), built.arrays.end());
      }
      *maps.entry(id) = std::move(built);
    } else {
      return;   // neither a group nor a logical device
    }
    at += kHeadSize + refs * kRefSize;
  }
}

// ---- Texts.

namespace {

// The cut is by characters and may fall in the middle of an item.
std::string cut(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

std::string drive_text(DriveRef d) { return std::to_string(d.channel) + "-" + std::to_string(d.target); }

} // namespace

// Two arrays read as "A0(0-1 0-2), A1(1-0)".
std::string array_information_text(const ArrayMaps &maps) {
  std::string text;
  for (size_t a = 0; a < maps.arrays().size(); ++a) {
    if (a) text += ", ";
    text += "A" + std::to_string(a) + "(";
    const auto &drives = maps.arrays()[a].drives;
    for (size_t i = 0; i < drives.size(); ++i) text += (i ? " " : "") + drive_text(drives[i]);
    text += ")";
    // Once the text is over the limit, whatever follows would be cut off anyway.
    if (text.size() > kArrayInformationMax) break;
  }
  return cut(text, kArrayInformationMax);
}

std::string drive_map_text(const ArrayMaps &maps, uint32_t logical_drive) {
  const LogicalDriveEntry *ld = maps.logical_drive(logical_drive);
  if (!ld) return {};
  std::string text;
  // The loop runs until the text is longer than the limit, not just equal to it, so the cut below
  // gives the same result as building the whole text.
  for (size_t i = 0; i < ld->drives.size() && text.size() <= kDriveMapMax; ++i)
    text += (i ? " " : "") + drive_text(ld->drives[i]);
  return cut(text, kDriveMapMax);
}

std::string drive_array_list_text(const ArrayMaps &maps, uint32_t logical_drive) {
  const LogicalDriveEntry *ld = maps.logical_drive(logical_drive);
  if (!ld) return {};
  std::string text;
  for (size_t i = 0; i < ld->arrays.size() && text.size() <= kDriveArrayListMax; ++i)
    text += (i ? " A" : "A") + std::to_string(ld->arrays[i]);
  return cut(text, kDriveArrayListMax);
}

uint32_t physical_size_mb(const ArrayMaps &maps, uint32_t logical_drive) {
  const LogicalDriveEntry *ld = maps.logical_drive(logical_drive);
  // 2048 blocks of 512 bytes make one megabyte, hence the shift by 11: 4194304 blocks give 2048.
  // An absent logical drive gives 0.
  return ld ? uint32_t(ld->total_blocks >> 11) : 0;
}

// Gives the array number and the drive's position in it, both from 0: the second drive of array 1
// is "A1-1". A drive in no array gives an empty text.
std::string device_array_list_text(const ArrayMaps &maps, DriveRef device) {
  std::string text;
  for (size_t a = 0; a < maps.arrays().size(); ++a) {
    const auto &drives = maps.arrays()[a].drives;
    auto it = std::find(drives.begin(), drives.end(), device);
    if (it != drives.end()) text += "A" + std::to_string(a) + "-" + std::to_string(it - drives.begin()) + " ";
  }
  if (!text.empty()) text.pop_back();
  return cut(text, kDeviceArrayListMax);
}

std::string device_drive_list_text(const ArrayMaps &maps, DriveRef device) {
  std::string text;
  for (uint32_t n = 0; n < kMaxMapDrives; ++n) {
    const LogicalDriveEntry *ld = maps.logical_drive(n);
    if (ld && std::find(ld->drives.begin(), ld->drives.end(), device) != ld->drives.end())
      text += std::to_string(n) + " ";
  }
  // Each number was added with a space after it; the last space goes before the cut, so it does
  // not count towards the limit.
  if (!text.empty()) text.pop_back();
  return cut(text, kDeviceDriveListMax);
}

} // namespace agent
