// Read-only views of the extent map: counts, running indices, entries,
// span groups with their free entries, and look-ups by logical drive.
#include <algorithm>

#include "clients/san/engine/array_extent_map.h"
#include "clients/san/engine/capacity.h"

namespace san {
namespace {

// Walks arrays_ in table order and numbers what it finds in three ways. A running index counts
// single extents across the arrays; an entry joins extents that meet at the border of two arrays
// of one span group; a free run joins neighbouring free extents within a group's range.
// LocateEntry translates an entry number into a tag and a free-run number. Entries and runs are
// rebuilt from the arrays on each call, so a number holds only until the map changes.
bool IsUsed(const ArrayExtent &extent) { return extent.kind != kExtentFree; }

} // namespace

uint32_t CArrayExtentMap::GetTotalExtentCount() const {
  uint32_t total = 0;
  for (uint32_t a = 0; a < array_count_; ++a)
    total += arrays_[a].extent_count;
  return total;
}

uint32_t CArrayExtentMap::CountExtentsOfKind(uint32_t kind) const {
  uint32_t count = 0;
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e)
      count += arrays_[a].extents[e].kind == kind;
  return count;
}

// Extents before start are still counted, so the result is an index into the whole map. Passing
// the last hit plus one continues the search; -1 means no further match.
int CArrayExtentMap::FindExtentIndexOfKind(int start, uint32_t kind) const {
  int running = 0;
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e, ++running)
      if (running >= start && arrays_[a].extents[e].kind == kind)
        return running;
  return -1;
}

int CArrayExtentMap::FindLastExtentIndexOfKind(uint32_t kind) const {
  int running = 0;
  int last = -1;
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e, ++running)
      if (arrays_[a].extents[e].kind == kind)
        last = running;
  return last;
}

// Subtracts each array's extent count until the rest falls inside one. With arrays of 3 and 2
// extents, index 4 leaves 4 - 3 = 1, which is array 1, extent 1. An index past the end returns 0
// and leaves both outputs untouched.
int CArrayExtentMap::LocateExtentByRunningIndex(int running, uint32_t &array, uint32_t &extent) const {
  if (running < 0)
    return 0;
  uint32_t rest = static_cast<uint32_t>(running);
  for (uint32_t a = 0; a < array_count_; ++a) {
    if (rest < arrays_[a].extent_count) {
      array = a;
      extent = rest;
      return 1;
    }
    rest -= arrays_[a].extent_count;
  }
  return 0;
}

int CArrayExtentMap::GetArray(uint32_t index, ExtentArray &out) const {
  if (index >= array_count_)
    return 0;
  out = arrays_[index];
  return 1;
}

int CArrayExtentMap::GetExtent(uint32_t array, uint32_t extent, ArrayExtent &out) const {
  // The array number must be tested first, because the second test already reads that array's row.
  if (array >= array_count_ || extent >= arrays_[array].extent_count)
    return 0;
  out = arrays_[array].extents[extent];
  return 1;
}

std::vector<ExtentList> CArrayExtentMap::Entries() const {
  std::vector<ExtentList> entries;
  for (uint32_t a = 0; a < array_count_; ++a) {
    const ExtentArray &array = arrays_[a];
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      // Only the first extent of an array can continue an entry. An array without extents breaks
      // the chain, as there is no tail to join.
      if (e == 0 && a > 0 && !entries.empty() && arrays_[a - 1].extent_count > 0) {
        const ExtentArray &previous = arrays_[a - 1];
        const ArrayExtent &tail = previous.extents[previous.extent_count - 1];
        const ArrayExtent &head = array.extents[0];
        // Used extents must also belong to the same logical drive. If array 0 holds drive 0 and
        // free space, and array 1 of the same group holds free space and drive 1, the four extents
        // give three entries, the middle one spanning both arrays.
        if (previous.span_group == array.span_group && tail.kind == head.kind &&
            (!IsUsed(head) || tail.number == head.number)) {
          entries.back().push_back(ExtentRef{a, 0});
          continue;
        }
      }
      entries.push_back(ExtentList{ExtentRef{a, e}});
    }
  }
  return entries;
}

int CArrayExtentMap::GetEntryCount() const { return static_cast<int>(Entries().size()); }

int CArrayExtentMap::GetEntry(int n, ExtentList &out) const {
  const std::vector<ExtentList> entries = Entries();
  if (n < 0 || n >= static_cast<int>(entries.size()))
    return 0;
  out = entries[n];
  return 1;
}

int CArrayExtentMap::FindEntryByKind(int start, uint32_t kind) const {
  const std::vector<ExtentList> entries = Entries();
  for (int n = std::max(start, 0); n < static_cast<int>(entries.size()); ++n) {
    // Looking at the first extent is enough, since Entries joins only extents of equal kind.
    const ExtentRef &first = entries[n].front();
    if (arrays_[first.array].extents[first.extent].kind == kind)
      return n;
  }
  return -1;
}

int CArrayExtentMap::FindLastEntryByKind(uint32_t kind) const {
  const std::vector<ExtentList> entries = Entries();
  for (int n = static_cast<int>(entries.size()) - 1; n >= 0; --n) {
    const ExtentRef &first = entries[n].front();
    if (arrays_[first.array].extents[first.extent].kind == kind)
      return n;
  }
  return -1;
}

int CArrayExtentMap::ArrayOfTag(uint8_t tag) const {
  for (uint32_t a = 0; a < array_count_; ++a)
    if (arrays_[a].tag == tag)
      return static_cast<int>(a);
  return -1;
}

int CArrayExtentMap::GetGroupOfTag(uint8_t tag) const {
  const int a = ArrayOfTag(tag);
  return a < 0 ? -1 : static_cast<int>(arrays_[a].span_group);
}

// Gives the group as a start and a length, so callers that walk first to first + count rely on the
// arrays of a group being adjacent in the table. The outputs are reset only once the tag is found.
int CArrayExtentMap::GetGroupRange(uint8_t tag, uint32_t &first, uint32_t &count) const {
  const int group = GetGroupOfTag(tag);
  if (group < 0)
    return 0;
  first = 0;
  count = 0;
  for (uint32_t a = 0; a < array_count_; ++a) {
    if (arrays_[a].span_group != static_cast<uint32_t>(group))
      continue;
    if (count == 0)
      first = a;
    ++count;
  }
  return 1;
}

// Unlike Entries, this also joins free extents that follow each other inside one array. A used
// extent ends the run.
std::vector<ExtentList> CArrayExtentMap::FreeEntriesOfGroup(uint32_t first, uint32_t count) const {
  std::vector<ExtentList> runs;
  bool previous_free = false;
  for (uint32_t a = first; a < first + count && a < array_count_; ++a) {
    const ExtentArray &array = arrays_[a];
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      if (IsUsed(array.extents[e])) {
        previous_free = false;
        continue;
      }
      // A run cannot cross into an array with a different number of drives. For the first array of
      // the range the comparison has no effect, because previous_free is still false.
      const bool new_array_break = e == 0 && a > 0 && array.drive_count != arrays_[a - 1].drive_count;
      if (previous_free && !new_array_break)
        runs.back().push_back(ExtentRef{a, e});
      else
        runs.push_back(ExtentList{ExtentRef{a, e}});
      previous_free = true;
    }
  }
  return runs;
}

int CArrayExtentMap::CountFreeEntries(uint8_t tag) const {
  uint32_t first = 0;
  uint32_t count = 0;
  if (!GetGroupRange(tag, first, count))
    return 0;
  return static_cast<int>(FreeEntriesOfGroup(first, count).size());
}

int CArrayExtentMap::GetFreeExtents(uint8_t tag, uint32_t n, ExtentList &out) const {
  uint32_t first = 0;
  uint32_t count = 0;
  if (!GetGroupRange(tag, first, count))
    return 0;
  const std::vector<ExtentList> runs = FreeEntriesOfGroup(first, count);
  if (n >= runs.size())
    return 0;
  out = runs[n];
  return 1;
}

// Matches the entry's first extent against the heads of the group's free runs. A used entry
// matches none and gives 0, as does a free extent that lies inside a run rather than at its head;
// tag and free_index then stay as they were.
int CArrayExtentMap::LocateEntry(int n, uint8_t &tag, int &free_index) const {
  ExtentList entry;
  if (!GetEntry(n, entry))
    return 0;
  const ExtentRef &head = entry.front();
  const uint8_t entry_tag = arrays_[head.array].tag;
  uint32_t first = 0;
  uint32_t count = 0;
  if (!GetGroupRange(entry_tag, first, count))
    return 0;
  const std::vector<ExtentList> runs = FreeEntriesOfGroup(first, count);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].front() == head) {
      tag = entry_tag;
      free_index = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}

uint32_t CArrayExtentMap::LargestFreeEntry(uint8_t tag, int &index) const {
  index = -1;
  uint32_t first = 0;
  uint32_t count = 0;
  if (!GetGroupRange(tag, first, count))
    return 0;
  const std::vector<ExtentList> runs = FreeEntriesOfGroup(first, count);
  uint32_t largest = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t size = SumSpanSizes(SpanList{this, runs[i], 0});
    // The index test lets the first run win even at size 0, so index is -1 only when there is no
    // run. Equal sizes keep the earlier run.
    if (index < 0 || size > largest) {
      largest = size;
      index = static_cast<int>(i);
    }
  }
  return largest;
}

int CArrayExtentMap::FindArrayOfLogicalDrive(uint32_t drive) const {
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e)
      if (IsUsed(arrays_[a].extents[e]) && arrays_[a].extents[e].number == drive)
        return static_cast<int>(a);
  return -1;
}

int CArrayExtentMap::GetTagOfLogicalDrive(uint32_t drive) const {
  const int a = FindArrayOfLogicalDrive(drive);
  return a < 0 ? -1 : arrays_[a].tag;
}

// The range from GetGroupRange cannot pass array_count_, so the loop needs no bound of its own.
int CArrayExtentMap::IsLogicalDriveInGroup(uint32_t drive, uint8_t tag) const {
  uint32_t first = 0;
  uint32_t count = 0;
  if (!GetGroupRange(tag, first, count))
    return 0;
  for (uint32_t a = first; a < first + count; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e)
      if (IsUsed(arrays_[a].extents[e]) && arrays_[a].extents[e].number == drive)
        return 1;
  return 0;
}

// Equal tags count as chained without being looked up. Otherwise every neighbouring pair between
// the two arrays must have the same drive count: with counts 3, 3, 4 the first two are chained,
// the first and third are not. Span groups are not consulted.
int CArrayExtentMap::AreTagsChained(uint8_t a, uint8_t b) const {
  if (a == b)
    return 1;
  const int ia = ArrayOfTag(a);
  const int ib = ArrayOfTag(b);
  if (ia < 0 || ib < 0)
    return 0;
  for (int k = std::min(ia, ib) + 1; k <= std::max(ia, ib); ++k)
    if (arrays_[k].drive_count != arrays_[k - 1].drive_count)
      return 0;
  return 1;
}

// Counts blocks over all drives, where SumSpanSizes adds the extent sizes alone. References that
// do not resolve are skipped, and the sum is kept in 64 bits until the end.
uint32_t GetSpanCapacity(const SpanList &list) {
  uint64_t total = 0;
  for (const ExtentRef &ref : list.pairs) {
    ExtentArray array;
    ArrayExtent extent;
    if (!list.map || !list.map->GetArray(ref.array, array) ||
        !list.map->GetExtent(ref.array, ref.extent, extent))
      continue;
    // Rounds down per extent before multiplying by the drives. With unit 128, an extent of 1000
    // becomes 896, so three drives give 2688. Unit 0 means no rounding, which also avoids a
    // division by zero.
    const uint32_t rounded = list.unit == 0 ? extent.size : extent.size / list.unit * list.unit;
    total += uint64_t{rounded} * array.drive_count;
  }
  return SaturateBlocks(total);
}

uint32_t SumSpanSizes(const SpanList &list) {
  uint64_t total = 0;
  for (const ExtentRef &ref : list.pairs) {
    ArrayExtent extent;
    if (list.map && list.map->GetExtent(ref.array, ref.extent, extent))
      total += extent.size;
  }
  return SaturateBlocks(total);
}

} // namespace san
