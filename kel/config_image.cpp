// Reading a controller's configuration into the current image: groups from
// their descriptor lists, logical drives placed into arrays, free space, and
// the configuration dump.
#include "kel/config_image.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <atomic>

namespace {

// Builds an in-memory image of a controller's groups, arrays and drives and answers queries from
// it. kelRefreshConfig installs a new current image, fetches group lists with GetGroupConfigInfo
// and hands them to kelReadGroupList, which records disks, places drives through
// addLogicalDriveToArray and listDrive, and finishes with the free space totals. The images sit in
// two static tables indexed by controller; kelRefreshConfig, kelIsConfig and kelDumpConfig use the
// current one under KelLock. A refresh is refused while a transaction is recorded, and the two
// queries return KEL_ERR_UNINITIALIZED_BUFFER while a controller has no image.
constexpr uint8_t kGetGroupConfInfo = 204;
constexpr size_t kInfoGroupCount = 474;  // u16: configured groups

std::array<std::unique_ptr<KelConfig>, KEL_MAX_CONTROLLERS> cconfig;
std::array<std::unique_ptr<KelConfig>, KEL_MAX_CONTROLLERS> nconfig;
// One counter serves all controllers, so images read for different controllers get different
// generations as well.
std::atomic<uint32_t> nextGeneration{0};

// A member's physical index among the group's PDDs; -1 when none has its
// device number.
int diskByNumber(const KelConfig &image, const std::vector<uint16_t> &groupDisks, uint16_t number) {
  // Searching only this group's disks keeps an equal device number on another group's record from
  // matching. The result indexes image.phys, not groupDisks.
  for (uint16_t idx : groupDisks)
    if (image.phys[idx].number == number) return idx;
  return -1;
}

// Places a drive read from the controller into an array of its group.
// Returns the array index, or -1 when a member names no PDD or ILDD (the
// drive is then left out of the image).
int addLogicalDriveToArray(KelConfig &image, uint32_t group, const KelDescriptor &x,
                           const std::vector<KelDescriptor> &ildds, const std::vector<uint16_t> &groupDisks,
                           KelLogicalDrive &ld) {
  KelGroup &g = *image.groups[group];
  std::vector<std::vector<uint16_t>> spanDisks;  // the disks of each span the drive names
  ld.vspans = 0;
  ld.firstSpan = 0;
  // The first member alone decides the form: an ILDD number there means every member is looked up
  // as an ILDD, otherwise as a PDD.
  bool spanned = !x.members.empty() && kelIsIldd(x.members[0].number);
  if (spanned) {
    for (const KelDescriptorMember &m : x.members) {
      auto it = std::find_if(ildds.begin(), ildds.end(), [&](const KelDescriptor &i) { return i.number == m.number; });
      // Members are resolved before any array is touched, so returning -1 here leaves the image
      // unchanged.
      if (it == ildds.end() || it->members.empty()) return -1;
      std::vector<uint16_t> disks;
      for (const KelDescriptorMember &dm : it->members) {
        int idx = diskByNumber(image, groupDisks, dm.number);
        if (idx < 0) return -1;
        disks.push_back(uint16_t(idx));
      }
      uint32_t start = it->members[0].start;
      KelSpanEntry *cur = ld.vspans ? &ld.spans[ld.vspans - 1] : nullptr;
      // Neighbouring ILDDs with the same start and length share one entry. Three ILDDs at (0,
      // 1000), (0, 1000) and (4096, 500) become {2, 0, 1000} and {1, 4096, 500}.
      if (cur && cur->start == start && cur->length == it->last) {
        ++cur->hspans;
      } else {
        // A member that would need a further entry ends the loop before its disks reach spanDisks,
        // so the entries and the disk lists describe the same spans.
        if (ld.vspans == KEL_MAX_SPAN_ENTRIES) {
          KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelAddLogicalDriveToArray: more than %d span entries, drive %d cut\n",
                      int(KEL_MAX_SPAN_ENTRIES), x.number);
          break;
        }
        ld.spans[ld.vspans++] = {1, start, it->last};
      }
      // Replaces the type the caller took from the XLDD: for a spanned drive the RAID level comes
      // from its ILDDs, the last one read deciding.
      ld.raid = it->type;
      spanDisks.push_back(std::move(disks));
    }
    if (spanDisks.empty()) return -1;
  } else {
    std::vector<uint16_t> disks;
    for (const KelDescriptorMember &m : x.members) {
      int idx = diskByNumber(image, groupDisks, m.number);
      if (idx < 0) return -1;
      disks.push_back(uint16_t(idx));
    }
    if (disks.empty()) return -1;
    ld.spans[0] = {1, x.members[0].start, x.last};
    ld.vspans = 1;
    spanDisks.push_back(std::move(disks));
  }
  size_t perSpan = spanDisks[0].size();
  bool multiSpan = spanDisks.size() > 1;

  for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
    KelArray &a = g.arrays[ai];
    if (a.disks.empty()) continue;
    // A one-span drive can also belong to a spanned array, hence the test of the array's own flag.
    if (multiSpan || (a.flags & KEL_FLAG_SPANNED)) {
      if (a.spanCount == 0 || kelDisksPerSpan(a) != perSpan) continue;
      // The drive's first span must be the array's last one. With three disks per span and array
      // spans A, B, a drive over B, C matches at disk 3, gets firstSpan 1, and C is appended as
      // the third span.
      size_t lastStart = size_t(a.spanCount - 1) * perSpan;
      if (lastStart + perSpan > a.disks.size() ||
          !std::equal(spanDisks[0].begin(), spanDisks[0].end(), a.disks.begin() + lastStart))
        continue;
      ld.firstSpan = uint8_t(a.spanCount - 1);
      // Starts at 1 because span 0 is already in the array. The size test stops before a span that
      // would pass the disk limit, so spans are added whole.
      for (size_t s = 1; s < spanDisks.size() && a.disks.size() + perSpan <= KEL_MAX_ARRAY_DISKS; ++s) {
        a.disks.insert(a.disks.end(), spanDisks[s].begin(), spanDisks[s].end());
        for (uint16_t idx : spanDisks[s]) image.phys[idx].array = ai;
        ++a.spanCount;
      }
      if (multiSpan) a.flags |= KEL_FLAG_SPANNED;
      return int(ai);
    }
    // Unspanned drives share an array only when they name the same disks in the same order.
    if (spanDisks.size() == 1 && a.disks == spanDisks[0]) return int(ai);
  }
  if (g.arrayCount >= KEL_MAX_ARRAYS) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelAddLogicalDriveToArray: more than %d arrays, drive %d left out\n",
                int(KEL_MAX_ARRAYS), x.number);
    return -1;
  }
  uint32_t ai = g.arrayCount++;
  KelArray &a = g.arrays[ai];
  a = KelArray{};
  for (const auto &span : spanDisks) {
    // Spans are taken whole or not at all, which keeps disks.size() a multiple of the span size
    // that kelDisksPerSpan divides out.
    if (a.disks.size() + span.size() > KEL_MAX_ARRAY_DISKS) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelAddLogicalDriveToArray: more than %d disks in array %d, cut\n",
                  int(KEL_MAX_ARRAY_DISKS), int(ai));
      break;
    }
    a.disks.insert(a.disks.end(), span.begin(), span.end());
    ++a.spanCount;
  }
  if (multiSpan) a.flags |= KEL_FLAG_SPANNED;
  // Claims the disks, so that kelReadGroupList's later pass over disks in no array skips them.
  for (uint16_t idx : a.disks) image.phys[idx].array = ai;
  return int(ai);
}

// Inserts a drive into its array's list: last for a spanned array, else
// before the first drive that starts after it.
void listDrive(KelConfig &image, KelArray &a, uint8_t number) {
  if (a.drives.size() >= KEL_MAX_DRIVES) return;
  if (a.flags & KEL_FLAG_SPANNED) {
    a.drives.push_back(number);
    return;
  }
  uint32_t start = image.drives[number].spans[0].start;
  // The strict comparison puts a drive after those with an equal start. kelComputeArrayFreeSpace
  // relies on this order to find gaps in one pass.
  auto at = std::find_if(a.drives.begin(), a.drives.end(),
                         [&](uint8_t d) { return image.drives[d].spans[0].start > start; });
  a.drives.insert(at, number);
}

} // namespace

// The order of the steps matters: disks are recorded first because drives find their members
// through them, leftover disks are known only once the drives are placed, and the totals need the
// array sizes.
void kelReadGroupList(uint32_t controller, KelConfig &image, uint32_t slot, std::span<const uint8_t> data) {
  KelParsedList list = kelParseDescriptors(data);
  image.groups[slot].emplace();
  KelGroup &g = *image.groups[slot];
  std::vector<uint16_t> groupDisks;
  for (const KelDescriptor &p : list.pdds) {
    // Keeps the index inside the phys table: channel 2, target 5 gives 2 * 128 + 5 = 261, and the
    // highest valid pair gives 511.
    if (!kelValidPair(p.b9, p.b10)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRefreshConfig: PDD %x at (%d, %d) out of range, skipped\n", p.number,
                  p.b9, p.b10);
      continue;
    }
    uint16_t idx = kelPhysIndex(p.b9, p.b10);
    KelPhysDev &rec = image.phys[idx];
    // KEL_NO_ARRAY marks the disk as unclaimed. A default record holds array 0, which would look
    // like a place in the first array.
    rec = {slot, KEL_NO_ARRAY, p.last, p.size, p.number, p.state};
    if (kelIsSpareState(p.state)) {
      if (g.spares.size() < KEL_MAX_SPARES) g.spares.push_back(idx);
      else KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRefreshConfig: more than %d spares, (%d, %d) left out\n",
                       int(KEL_MAX_SPARES), p.b9, p.b10);
    }
    ++image.diskCount;
    ++g.diskCount;
    groupDisks.push_back(idx);
  }
  for (const KelDescriptor &x : list.xldds) {
    KelLogicalDrive ld;
    ld.raid = x.type;
    int ai = addLogicalDriveToArray(image, slot, x, list.ildds, groupDisks, ld);
    if (ai < 0) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRefreshConfig: logical drive %d names an unknown device, left out\n",
                  x.number);
      continue;
    }
    ld.group = slot;
    ld.array = uint32_t(ai);
    ld.stripeCode = x.b9;
    ld.cacheLineCode = x.b10;
    ld.writeCache = x.b11;
    ld.size = x.size;
    // The drive must be stored before listDrive runs, since that reads its start block from
    // image.drives.
    image.drives[x.number] = ld;
    ++image.ldCount;
    ++g.ldCount;
    listDrive(image, g.arrays[ai], uint8_t(x.number));
  }
  // Disks in no array: offline ones are spares, online ones an extra array.
  uint32_t extra = g.arrayCount;
  for (uint16_t idx : groupDisks) {
    KelPhysDev &rec = image.phys[idx];
    if (rec.array != KEL_NO_ARRAY || kelIsSpareState(rec.state)) continue;
    if (rec.state == KEL_STATE_OFFLINE) {
      if (g.spares.size() < KEL_MAX_SPARES) g.spares.insert(std::upper_bound(g.spares.begin(), g.spares.end(), idx), idx);
    } else if (rec.state == KEL_STATE_ONLINE && extra < KEL_MAX_ARRAYS) {
      std::array<uint8_t, KEL_PHYS_INFO_SIZE> info;
      // The shift and mask undo kelPhysIndex: 261 gives channel 2, target 5. Only the result code
      // is used; a disk whose information cannot be read stays outside any array.
      if (kelGetPhysicalDeviceInfoValid(controller, uint8_t(idx >> 7), uint8_t(idx & 0x7F), info) != KEL_OK) continue;
      // This slot lies one past the counted arrays. All such online disks collect in it, and it is
      // counted afterwards only if it received one.
      KelArray &a = g.arrays[extra];
      if (a.disks.size() >= KEL_MAX_ARRAY_DISKS) continue;
      a.disks.push_back(idx);
      rec.array = extra;
    }
  }
  if (extra < KEL_MAX_ARRAYS && !g.arrays[extra].disks.empty()) {
    // No descriptor gives the spans of these disks, so the span count is derived from the number
    // of disks alone.
    g.arrays[extra].spanCount = kelGetSpanCount(uint32_t(g.arrays[extra].disks.size()));
    ++g.arrayCount;
  }
  for (uint32_t ai = 0; ai < g.arrayCount; ++ai) {
    KelArray &a = g.arrays[ai];
    uint32_t smallest = 0;
    for (size_t k = 0; k < a.disks.size(); ++k) {
      uint32_t s = image.phys[a.disks[k]].size;
      // The test on k seeds the minimum; starting from 0, no size could ever be smaller.
      if (k == 0 || s < smallest) smallest = s;
    }
    a.smallest = smallest;
    // Every disk counts only as much as the smallest: sizes 100, 90 and 110 give 270. Widening
    // before the product avoids 32-bit overflow.
    a.size = uint64_t(smallest) * a.disks.size();
  }
  kelComputeGroupTotals(image, slot);
}

// Returns the table slot itself, so assigning through the reference replaces the image. The index
// is not checked here.
std::unique_ptr<KelConfig> &kelCurrentImage(uint32_t controller) { return cconfig[controller]; }
std::unique_ptr<KelConfig> &kelTransactionImage(uint32_t controller) { return nconfig[controller]; }

KelLock::KelLock(uint32_t controller) : mutex_(kelState().controllerMutex[controller]) { psAcquireMutex(mutex_); }
KelLock::~KelLock() { psReleaseMutex(mutex_); }

KelGroup *kelGroupOf(KelConfig &image, uint32_t group) {
  if (group >= image.groupCount || group >= KEL_MAX_GROUPS || !image.groups[group]) return nullptr;
  return &*image.groups[group];
}

uint32_t kelDisksPerSpan(const KelArray &a) {
  uint32_t disks = uint32_t(a.disks.size());
  return a.spanCount ? disks / a.spanCount : disks;
}

// Subtracts the drives and the gaps before them from the array size, then keeps the larger of the
// remaining tail and the biggest gap. Three disks of 100000 blocks with drives at 0 and 40000,
// each 20000 long, leave 180000; the gap of 60000 is fragmented, so 120000 is stored and 1
// returned.
uint32_t kelComputeArrayFreeSpace(KelConfig &image, uint32_t group, uint32_t array, uint64_t &fragmented) {
  KelArray &a = image.groups[group]->arrays[array];
  uint64_t disks = a.disks.size();
  uint64_t perSpan = kelDisksPerSpan(a);
  uint64_t free = a.size, largest = 0, end = 0;
  uint32_t fragments = 0;
  fragmented = 0;
  bool spanned = a.flags & KEL_FLAG_SPANNED;
  for (uint8_t d : a.drives) {
    const KelLogicalDrive &ld = image.drives[d];
    // An entry of 2 spans with 3 disks each and length 1000 uses 6000 blocks. The min stops the
    // unsigned value from wrapping below zero.
    for (uint8_t v = 0; v < ld.vspans; ++v) free -= std::min(free, perSpan * ld.spans[v].hspans * ld.spans[v].length);
    // Spanned arrays take no part in the gap search, so they report no fragments.
    if (spanned || ld.vspans == 0) continue;
    uint64_t start = ld.spans[0].start;
    if (start > end) {
      uint64_t gap = (start - end) * disks;
      fragmented += gap;
      ++fragments;
      largest = std::max(largest, gap);
    }
    end = start + ld.spans[0].length;
  }
  free -= std::min(free, fragmented);
  if (largest > free) free = largest;
  // At most one rounding unit per disk counts as full: with three disks, 12288 blocks or fewer
  // become 0.
  if (free <= disks * KEL_BLOCK_ROUNDING) free = 0;
  a.freeSpace = free;
  return fragments;
}

void kelComputeGroupTotals(KelConfig &image, uint32_t group) {
  KelGroup &g = *image.groups[group];
  g.fragments = 0;
  g.fragmented = 0;
  for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
    if (g.arrays[ai].disks.empty()) continue;
    uint64_t fragmented = 0;
    g.fragments = uint8_t(g.fragments + kelComputeArrayFreeSpace(image, group, ai, fragmented));
    g.fragmented += fragmented;
  }
}

// The image holds its contents by value, so the copy shares nothing with the source; it also
// carries the same generation.
std::unique_ptr<KelConfig> kelCopyConfig(const KelConfig &image) { return std::make_unique<KelConfig>(image); }

// Checks neither controller nor group. kelGetGroupConfigInfo does so first, and kelRefreshConfig
// checks the controller and keeps the number below KEL_MAX_GROUPS.
uint32_t GetGroupConfigInfo(uint32_t controller, uint8_t group, uint32_t &size, std::span<uint8_t> data) {
  size = uint32_t(data.size());
  KelCommandBlock block{};
  block[22] = group;
  return kelFinishCommand(SendCommand(block, data.data(), size, controller, KEL_DIR_FROM_CONTROLLER, kGetGroupConfInfo),
                          "GetGroupConfigInfo Error: ",
                          {{KEL_CTL_INVALID_PARAMETER, "Invalid parameter in CDB\n"},
                           {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                           {0x98150, "Device specified in UDD not previously defined\n"}});
}

uint32_t kelGetGroupConfigInfo(uint32_t controller, uint32_t group, std::span<uint8_t, KEL_CONFIG_BUFFER_SIZE> data) {
  if (!kelCheckController(controller, "kelGetGroupConfigInfo")) return KEL_ERR_INVALID_CONTROLLER;
  // KEL_OK here means a transaction is open, which is the case to refuse. The check also renews
  // that transaction's time.
  if (kelCheckTransaction(kelState().currentTransaction[controller], controller) == KEL_OK)
    return KEL_ERR_INVALID_TRANSACTION_ID;
  if (group >= KEL_MAX_GROUPS) return KEL_ERR_INVALID_GROUP;
  uint32_t size = 0;
  return GetGroupConfigInfo(controller, uint8_t(group), size, data);
}

uint32_t kelRefreshConfig(uint32_t controller) {
  KelTraceLog(KEL_TRACE_CLASS_CONFIG, "Config structure size = %d\n", int(sizeof(KelConfig)));
  if (!kelCheckController(controller, "kelRefreshConfig")) return KEL_ERR_INVALID_CONTROLLER;
  if (kelState().currentTransaction[controller] != -1) return KEL_ERR_INVALID_TRANSACTION_ID;
  {
    // Held from the replacement until the last group is read, so kelIsConfig and kelDumpConfig,
    // which take the same lock, do not see a half-built image.
    KelLock lock(controller);
    cconfig[controller] = std::make_unique<KelConfig>();
    KelConfig *image = cconfig[controller].get();
    image->generation = nextGeneration++;
    std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
    if (uint32_t rc = kelGetControllerInfo(controller, info)) return rc;
    uint32_t configured = proto::get_u16le(&info[kInfoGroupCount]);
    std::vector<uint8_t> buffer(KEL_CONFIG_BUFFER_SIZE);
    // The controller's group number n and the image slot differ when numbers are missing: groups 0
    // and 3 go to slots 0 and 1. The loop ends once the configured count is reached.
    for (uint32_t n = 0; n < KEL_MAX_GROUPS && image->groupCount < configured; ++n) {
      // Clears the previous group's list, whose tail could otherwise be parsed after a shorter
      // one.
      std::fill(buffer.begin(), buffer.end(), 0);
      uint32_t size = 0;
      if (GetGroupConfigInfo(controller, uint8_t(n), size, buffer) != KEL_OK) continue;
      kelTraceConfigImage(buffer);
      kelReadGroupList(controller, *image, image->groupCount, buffer);
      ++image->groupCount;
    }
  }
  kelDumpConfig(controller);
  return KEL_OK;
}

uint32_t kelIsConfig(uint32_t controller, uint8_t &flag) {
  if (!kelCheckController(controller, "kelIsConfig")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  if (!cconfig[controller]) return KEL_ERR_UNINITIALIZED_BUFFER;
  // Written only on success; on either error the caller's flag keeps its value.
  flag = cconfig[controller]->groupCount != 0;
  return KEL_OK;
}

uint32_t kelDumpConfig(uint32_t controller) {
  if (!kelCheckController(controller, "kelDumpConfig")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  if (!cconfig[controller]) return KEL_ERR_UNINITIALIZED_BUFFER;
  const KelConfig &c = *cconfig[controller];
  constexpr uint32_t k = KEL_TRACE_CLASS_CONFIG;
  KelTraceLog(k, "Config Dump: Controller = %d, logdisks = %d, physdisks = %d, COD groups = %d\n", int(controller),
              int(c.ldCount), int(c.diskCount), int(c.groupCount));
  KelTraceLog(k, "\n\nLogical Disks\n");
  for (size_t d = 0; d < KEL_MAX_DRIVES; ++d)
    if (c.drives[d].present())
      KelTraceLog(k, "LD - %d - group = %d, array = %d, raidLevel = %d, size = %u\n", int(d), int(c.drives[d].group),
                  int(c.drives[d].array), c.drives[d].raid, c.drives[d].size);
  for (uint32_t gi = 0; gi < c.groupCount; ++gi) {
    if (!c.groups[gi]) continue;
    const KelGroup &g = *c.groups[gi];
    KelTraceLog(k, "\nGroup %d - %d Physical Disks %d Logical Disks %d fragments fragmentation = %u\n", int(gi),
                int(g.diskCount), int(g.ldCount), g.fragments, uint32_t(g.fragmented));
    KelTraceLog(k, "\nGroup %d Arrays = %d\n", int(gi), int(g.arrayCount));
    for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
      const KelArray &a = g.arrays[ai];
      KelTraceLog(k, "\t%d. LogDisks = %d, PhysDisks = %d, size = %u, freeSpace = %u\n\n", int(ai),
                  int(a.drives.size()), int(a.disks.size()), uint32_t(a.size), uint32_t(a.freeSpace));
      for (uint8_t d : a.drives) {
        const KelLogicalDrive &ld = c.drives[d];
        KelTraceLog(k, "\t%d. size = %u, nVspans = %d, firstSpan = %d\n", d, ld.size, ld.vspans, ld.firstSpan);
        // The printed end is the first block after the entry: start 40000 and length 20000 give
        // 60000.
        for (uint8_t v = 0; v < ld.vspans; ++v)
          KelTraceLog(k, "\t\t%d. nHspans = %d, start = %u, length = %u, end = %u\n", v, ld.spans[v].hspans,
                      ld.spans[v].start, ld.spans[v].length, ld.spans[v].start + ld.spans[v].length);
      }
    }
  }
  return KEL_OK;
}

void kelResetConfigState() {
  for (auto &c : cconfig) c.reset();
  for (auto &c : nconfig) c.reset();
  // -1 means no transaction, the value kelRefreshConfig requires before it will run.
  for (auto &t : kelState().currentTransaction) t = -1;
}
