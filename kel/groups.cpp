// Groups and arrays: queries of the current image, and the edits of a
// transaction image (creating and deleting groups and arrays, adding and
// removing disks of an array without logical drives).
#include "kel/config_access.h"
#include "platform/trace.h"

#include <algorithm>

// Resolves controller, group and array numbers to records in a configuration image, then reads or
// changes them there. kelOpenTransaction and kelOpenCurrent pick the image, kelCheckGroup and
// kelCheckArray find the record, and small templates wrap these steps around a lambda that does
// the actual work. The entry points take the controller's lock before they touch a record. Edits
// must keep three things in step: the disk list of each array, the record of each disk, and the
// disk counts of both group and image.
uint32_t kelOpenTransaction(int32_t id, uint32_t controller, const char *operation, KelConfig *&image) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  if (uint32_t rc = kelCheckTransaction(id, controller)) return rc;
  image = kelTransactionImage(controller).get();
  // With KEL_OK the image is never null, which lets the callers dereference it without a test of
  // their own.
  return image ? KEL_OK : KEL_ERR_UNINITIALIZED_BUFFER;
}

// Takes no lock itself, so the caller must hold it for as long as it uses the image. After a bad
// controller number image is left as it was; when nothing has been loaded it is null.
uint32_t kelOpenCurrent(uint32_t controller, const char *operation, KelConfig *&image) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  image = kelCurrentImage(controller).get();
  if (image) return KEL_OK;
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Global data structure uninitialized - Must call kelRefreshCongig first!!!\n",
              operation);
  return KEL_ERR_UNINITIALIZED_BUFFER;
}

// Writes no trace; a caller that wants one, such as groupQuery, adds its own. On failure g is
// null.
uint32_t kelCheckGroup(KelConfig &image, uint32_t group, KelGroup *&g) {
  g = kelGroupOf(image, group);
  return g ? KEL_OK : KEL_ERR_INVALID_GROUP;
}

// On a refused array number g is already set but a is not. Passing this check does not mean the
// array has disks: kelDeleteArray empties a slot without lowering arrayCount, so callers test the
// disks themselves where it matters.
uint32_t kelCheckArray(KelConfig &image, uint32_t group, uint32_t array, KelGroup *&g, KelArray *&a) {
  if (uint32_t rc = kelCheckGroup(image, group, g)) return rc;
  if (array >= g->arrayCount || array >= KEL_MAX_ARRAYS) return KEL_ERR_INVALID_ARRAY;
  a = &g->arrays[array];
  return KEL_OK;
}

bool kelWritePairs(const std::vector<uint16_t> &indices, std::span<uint8_t> pairs) {
  // Checked before the first write, so a buffer that is too small stays untouched. Each disk needs
  // two bytes.
  if (pairs.size() / 2 < indices.size()) return false;
  for (size_t k = 0; k < indices.size(); ++k) {
    // The low seven bits go into the second byte and the rest into the first: index 389 becomes
    // the pair 3, 5, since 3 * 128 + 5 = 389.
    pairs[2 * k] = uint8_t(indices[k] >> 7);
    pairs[2 * k + 1] = uint8_t(indices[k] & 0x7F);
  }
  return true;
}

// Resets the disk's record and nothing else; the caller must also correct the array's disk list
// and the disk counts.
void kelClearDisk(KelConfig &image, uint16_t idx) { image.phys[idx] = KelPhysDev{}; }

const KelOwnText kelSesTexts[2] = {{KEL_CTL_INVALID_PARAMETER, "Invalid parameter in CDB\n"},
                                   {0x98167, "No SES device present\n"}};

namespace {

// A group query of the current image under the lock: a bad group traces
// "<operation>: Invalid Group number".
template <typename Fn> uint32_t groupQuery(uint32_t controller, uint32_t group, const char *operation, Fn fn) {
  // The number is checked before the lock because KelLock is built from it.
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, operation, image)) return rc;
  KelGroup *g = nullptr;
  if (kelCheckGroup(*image, group, g)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Invalid Group number\n", operation);
    return KEL_ERR_INVALID_GROUP;
  }
  // fn runs with the lock still held, and what it returns is the result of the whole query.
  return fn(*image, *g);
}

// Looks the array up inside groupQuery, so both checks and fn share one hold of the lock. A bad
// array number returns its code without a trace line, unlike a bad group.
template <typename Fn>
uint32_t arrayQuery(uint32_t controller, uint32_t group, uint32_t array, const char *operation, Fn fn) {
  return groupQuery(controller, group, operation, [&](KelConfig &image, KelGroup &g) -> uint32_t {
    KelGroup *gp = nullptr;
    KelArray *a = nullptr;
    if (uint32_t rc = kelCheckArray(image, group, array, gp, a)) return rc;
    return fn(image, g, *a);
  });
}

// An edit or query of one array of a transaction image, under the lock.
template <typename Fn>
uint32_t transactionArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array, const char *operation,
                          Fn fn) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, operation, image)) return rc;
  KelLock lock(controller);
  KelGroup *g = nullptr;
  KelArray *a = nullptr;
  if (uint32_t rc = kelCheckArray(*image, group, array, g, a)) return rc;
  // The lock lasts until fn has returned, so an edit made of several steps is finished before
  // another holder of the lock can see the image.
  return fn(*image, *g, *a);
}

// An array's size and free space; freeAll adds the fragments.
uint32_t arraySpace(KelConfig &image, uint32_t group, uint32_t array, const KelArray &a, uint64_t &size,
                    uint64_t &free, uint64_t &freeAll) {
  // An array without disks thus reports three zeros and KEL_OK rather than an error.
  size = free = freeAll = 0;
  if (a.disks.empty()) return KEL_OK;
  uint64_t fragmented = 0;
  kelComputeArrayFreeSpace(image, group, array, fragmented);
  size = a.size;
  free = a.freeSpace;
  // With 600 free and 150 in fragments, freeAll is 750 while free stays 600.
  freeAll = free + fragmented;
  return KEL_OK;
}

// Takes each listed disk into the array (records as the transaction gives
// them); on a refusal the disks taken are cleared again, the device numbers
// they took are given back, and false returned.
bool takeDisks(uint32_t controller, KelConfig &image, KelGroup &g, uint32_t group, uint32_t array, uint32_t count,
               std::span<const uint8_t> pairs, std::vector<uint16_t> &taken, uint32_t &smallest) {
  // Device numbers are handed out downwards: starting at 40, three disks get 40, 39 and 38, and 37
  // is left as the next. The start is kept so that a refusal can restore it.
  const uint16_t firstNumber = g.nextDeviceNumber;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t pair[2] = {pairs[2 * k], pairs[2 * k + 1]};
    uint32_t size = 0;
    // The order matters: the pair must be valid before it is turned into an index. The search in
    // taken refuses a disk named twice in one request, and any result but 1 from
    // kelGetFreeDiskSize refuses the disk.
    if (!kelValidPair(pair[0], pair[1]) ||
        std::find(taken.begin(), taken.end(), kelPhysIndex(pair[0], pair[1])) != taken.end() ||
        kelGetFreeDiskSize(controller, pair, size) != 1) {
      // Undoes the disks of this call and no others. The contents of taken and smallest mean
      // nothing after a refusal.
      for (uint16_t idx : taken) kelClearDisk(image, idx);
      g.nextDeviceNumber = firstNumber;
      return false;
    }
    uint16_t idx = kelPhysIndex(pair[0], pair[1]);
    image.phys[idx] = {group, array, 0, size, g.nextDeviceNumber--, KEL_STATE_ONLINE};
    taken.push_back(idx);
    // The first disk sets the value, whatever smallest held before. With a count of 0 it is never
    // written.
    if (k == 0 || size < smallest) smallest = size;
  }
  return true;
}

} // namespace

// ---- Transaction edits ------------------------------------------------------

uint32_t kelCreateGroup(int32_t id, uint32_t controller, uint32_t &group) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelCreateGroup", image)) return rc;
  KelLock lock(controller);
  // The first empty slot is used again, so the number of a deleted group can come back. With
  // groups 0 and 2 present and groupCount 3, the new group is number 1.
  uint32_t slot = 0;
  while (slot < image->groupCount && image->groups[slot]) ++slot;
  if (slot >= KEL_MAX_GROUPS) return KEL_ERR_INVALID_GROUP;
  // Grows only when no gap was found: groupCount is the end of the slots used so far, not the
  // number of groups present.
  if (slot == image->groupCount) ++image->groupCount;
  image->groups[slot].emplace();
  image->groups[slot]->flags = KEL_FLAG_NEW;
  group = slot;
  return KEL_OK;
}

uint32_t kelDeleteGroup(int32_t id, uint32_t controller, uint32_t group) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelDeleteGroup", image)) return rc;
  // Held through the nested deletions, and kelDeleteArray takes the same lock again, so KelLock
  // must let one thread enter it repeatedly.
  KelLock lock(controller);
  KelGroup *g = nullptr;
  if (uint32_t rc = kelCheckGroup(*image, group, g)) return rc;
  // Logical drives go first because kelDeleteArray refuses an array that still has any. If a step
  // is refused, the function stops there and the deletions already made stay in the image.
  for (uint8_t d = 0; d < KEL_MAX_DRIVES; ++d)
    if (image->drives[d].present() && image->drives[d].group == group)
      if (uint32_t rc = kelDeleteLogicalDrive(id, controller, d)) return rc;
  // The loop may delete as it counts, since kelDeleteArray empties the slot but moves no other
  // array and leaves arrayCount alone.
  for (uint32_t a = 0; a < g->arrayCount && a < KEL_MAX_ARRAYS; ++a)
    if (!g->arrays[a].disks.empty())
      if (uint32_t rc = kelDeleteArray(id, controller, group, a)) return rc;
  // The loop ends because it relies on each successful kelDeleteHotSpare taking the front spare
  // off the list.
  while (!g->spares.empty()) {
    uint16_t idx = g->spares.front();
    uint8_t pair[2] = {uint8_t(idx >> 7), uint8_t(idx & 0x7F)};
    if (uint32_t rc = kelDeleteHotSpare(id, controller, group, pair)) return rc;
  }
  // Must come last, as it destroys the group that g points to. groupCount stays, so the other
  // groups keep their numbers.
  image->groups[group].reset();
  return KEL_OK;
}

uint32_t kelCreateArray(int32_t id, uint32_t controller, uint32_t group, uint32_t count, std::span<const uint8_t> pairs,
                        uint32_t &array) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelCreateArray", image)) return rc;
  KelLock lock(controller);
  KelGroup *g = nullptr;
  if (uint32_t rc = kelCheckGroup(*image, group, g)) return rc;
  if (count == 0 || count > KEL_MAX_ARRAY_DISKS) return KEL_ERR_INVALID_PARAMETER;
  // takeDisks reads two bytes per disk without a check of its own: three disks need at least six
  // bytes here.
  if (pairs.size() / 2 < count) return KEL_ERR_NOT_ENOUGH_MEMORY;
  // A size of 0 marks a slot as free. Both kelDeleteArray and the removal of an array's last disk
  // leave it that way.
  uint32_t slot = 0;
  while (slot < g->arrayCount && g->arrays[slot].size != 0) ++slot;
  if (slot >= KEL_MAX_ARRAYS) return KEL_ERR_INVALID_ARRAY;
  // Set before the disks are checked, so the caller may use the number only after KEL_OK.
  array = slot;
  KelArray &a = g->arrays[slot];
  a = KelArray{};
  std::vector<uint16_t> taken;
  uint32_t smallest = 0;
  if (!takeDisks(controller, *image, *g, group, slot, count, pairs, taken, smallest)) {
    a = KelArray{};
    return KEL_ERR_INVALID_PHYSICAL_DISK;
  }
  a.disks = taken;
  a.smallest = smallest;
  // Comes after takeDisks, so a refused disk leaves arrayCount and the disk counts as they were.
  if (slot == g->arrayCount) ++g->arrayCount;
  g->diskCount += count;
  image->diskCount += count;
  // Every disk counts only as much as the smallest: disks of 100, 120 and 90 give 3 * 90 = 270.
  // The cast makes the product 64 bits wide.
  a.size = a.freeSpace = uint64_t(smallest) * count;
  a.flags = KEL_FLAG_NEW;
  return KEL_OK;
}

uint32_t kelDeleteArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array) {
  return transactionArray(id, controller, group, array, "kelDeleteArray",
                          [&](KelConfig &image, KelGroup &g, KelArray &a) -> uint32_t {
    // The drives of an array must be deleted first; kelDeleteGroup keeps to this order.
    if (!a.drives.empty()) return KEL_ERR_ARRAY_NOT_EMPTY;
    // The disk list is needed here and for the counts below, so the array is reset only after
    // them.
    for (uint16_t idx : a.disks) kelClearDisk(image, idx);
    // The subtraction is capped at the current count, since an unsigned count would otherwise wrap
    // to a huge number.
    g.diskCount -= std::min<uint32_t>(g.diskCount, uint32_t(a.disks.size()));
    image.diskCount -= std::min<uint32_t>(image.diskCount, uint32_t(a.disks.size()));
    // Leaves an empty slot with size 0, so later arrays keep their numbers and kelCreateArray can
    // fill the gap.
    a = KelArray{};
    return KEL_OK;
  });
}

uint32_t kelAddPhysicalDisksToArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint32_t count,
                                    std::span<const uint8_t> pairs) {
  return transactionArray(id, controller, group, array, "kelAddPhysicalDisksToArray",
                          [&](KelConfig &image, KelGroup &g, KelArray &a) -> uint32_t {
    // Disks are added only while the array has no logical drives; the free space set below depends
    // on that.
    if (!a.drives.empty()) return KEL_ERR_INVALID_ARRAY;
    if (pairs.size() / 2 < count) return KEL_ERR_NOT_ENOUGH_MEMORY;
    if (a.disks.size() + count > KEL_MAX_ARRAY_DISKS) return KEL_ERR_INVALID_PARAMETER;
    std::vector<uint16_t> taken;
    uint32_t smallest = 0;
    // Nothing in the array has changed yet, and takeDisks clears its own disks on a refusal, so
    // the array stays as it was.
    if (!takeDisks(controller, image, g, group, array, count, pairs, taken, smallest))
      return KEL_ERR_INVALID_PHYSICAL_DISK;
    // With no disks to add, smallest is still 0 and would bring the size of the whole array down
    // to 0.
    if (count == 0) return KEL_OK;
    // An empty array has no smallest disk to compare with; its stored 0 would win every
    // comparison.
    a.smallest = a.disks.empty() ? smallest : std::min(a.smallest, smallest);
    a.disks.insert(a.disks.end(), taken.begin(), taken.end());
    // Recomputed over old and new disks: two of 100 joined by one of 80 give 3 * 80 = 240. All of
    // it is free because the array has no drives.
    a.size = a.freeSpace = uint64_t(a.smallest) * a.disks.size();
    g.diskCount += count;
    image.diskCount += count;
    return KEL_OK;
  });
}

uint32_t kelRemovePhysicalDisksFromArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array,
                                         uint32_t count, std::span<const uint8_t> pairs) {
  return transactionArray(id, controller, group, array, "kelRemovePhysicalDisksFromArray",
                          [&](KelConfig &image, KelGroup &g, KelArray &a) -> uint32_t {
    if (!a.drives.empty()) return KEL_ERR_INVALID_ARRAY;
    if (pairs.size() / 2 < count) return KEL_ERR_NOT_ENOUGH_MEMORY;
    // Every pair must be a disk of the array, each named once.
    std::vector<uint16_t> removed;
    // All pairs are checked before the first change, so one bad or repeated pair leaves the image
    // untouched.
    for (uint32_t k = 0; k < count; ++k) {
      if (!kelValidPair(pairs[2 * k], pairs[2 * k + 1])) return KEL_ERR_DEVICE_NOT_FOUND;
      uint16_t idx = kelPhysIndex(pairs[2 * k], pairs[2 * k + 1]);
      if (std::find(a.disks.begin(), a.disks.end(), idx) == a.disks.end() ||
          std::find(removed.begin(), removed.end(), idx) != removed.end())
        return KEL_ERR_DEVICE_NOT_FOUND;
      removed.push_back(idx);
    }
    for (uint16_t idx : removed) {
      kelClearDisk(image, idx);
      std::erase(a.disks, idx);
    }
    // The removed disk may have been the smallest, so the value is found anew: taking the 80 out
    // of 100, 80 and 100 raises smallest to 100 and gives a size of 200. With no disks left both
    // are 0, which frees the slot for kelCreateArray.
    uint32_t smallest = 0;
    for (size_t k = 0; k < a.disks.size(); ++k)
      if (k == 0 || image.phys[a.disks[k]].size < smallest) smallest = image.phys[a.disks[k]].size;
    a.smallest = smallest;
    a.size = a.freeSpace = uint64_t(smallest) * a.disks.size();
    // Capped like the counts in kelDeleteArray, so that they stop at 0.
    g.diskCount -= std::min(g.diskCount, count);
    image.diskCount -= std::min(image.diskCount, count);
    return KEL_OK;
  });
}

uint32_t kelGetNewLargeArraySpace(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint64_t &size,
                                  uint64_t &free, uint64_t &freeAll) {
  return transactionArray(id, controller, group, array, "kelGetNewLargeArraySpace",
                          [&](KelConfig &image, KelGroup &, KelArray &a) {
    return arraySpace(image, group, array, a, size, free, freeAll);
  });
}

uint32_t kelGetNewArraySpace(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint32_t &size,
                             uint32_t &free, uint32_t &freeAll) {
  uint64_t s = 0, f = 0, all = 0;
  if (uint32_t rc = kelGetNewLargeArraySpace(id, controller, group, array, s, f, all)) return rc;
  // All three values must fit into 32 bits before any is stored, so an overflow leaves the
  // caller's variables unchanged.
  if (s > UINT32_MAX || f > UINT32_MAX || all > UINT32_MAX) return KEL_ERR_INTEGER_OVERFLOW;
  size = uint32_t(s);
  free = uint32_t(f);
  freeAll = uint32_t(all);
  return KEL_OK;
}

uint32_t kelGetArrayRaidLevels(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t &mask) {
  // Cleared first, so the mask is 0 whenever an error is returned.
  mask = 0;
  return transactionArray(id, controller, group, array, "kelGetArrayRaidLevels",
                          [&](KelConfig &image, KelGroup &, KelArray &a) -> uint32_t {
    size_t disks = a.disks.size();
    if (disks == 0) return KEL_ERR_INVALID_ARRAY;
    // From three disks on, an array whose first drive has raid 1 gets just 0x40. Otherwise bit
    // 0x40 is added to 0x1D only for an array without drives and with an even number of disks from
    // 4 to 32: four disks give 0x5D, three give 0x1D.
    if (disks == 1) mask = 0x20;
    else if (disks == 2) mask = 0x03;
    else if (!a.drives.empty() && image.drives[a.drives[0]].raid == 1) mask = 0x40;
    else mask = a.drives.empty() && disks % 2 == 0 && disks < 34 ? 0x5D : 0x1D;
    // Added on top of the choice above: 18 disks without drives give 0x5D | 0x80 = 0xDD.
    if (disks > 16) mask |= 0x80;
    return KEL_OK;
  });
}

// ---- Queries of the current image ---------------------------------------------

uint32_t kelGetNumGroups(uint32_t controller, uint32_t &count) {
  if (!kelCheckController(controller, "kelGetNumGroups")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, "kelGetNumGroups", image)) return rc;
  // A number below this count can still belong to an empty slot, as kelCreateGroup allows for, so
  // each group needs its own check.
  count = image->groupCount;
  return KEL_OK;
}

uint32_t kelGetNumLogicalDrivesInGroup(uint32_t controller, uint32_t group, uint32_t &count) {
  return groupQuery(controller, group, "kelGetNumLogicalDrivesInGroup", [&](KelConfig &, KelGroup &g) {
    count = g.ldCount;
    return KEL_OK;
  });
}

uint32_t kelGetNumPhysicalDisksInGroup(uint32_t controller, uint32_t group, uint32_t &count) {
  return groupQuery(controller, group, "kelGetNumPhysicalDisksInGroup", [&](KelConfig &, KelGroup &g) {
    count = g.diskCount;
    return KEL_OK;
  });
}

uint32_t kelGetNumArraysInGroup(uint32_t controller, uint32_t group, uint32_t &count) {
  return groupQuery(controller, group, "kelGetNumArraysInGroup", [&](KelConfig &, KelGroup &g) {
    count = g.arrayCount;
    return KEL_OK;
  });
}

uint32_t kelGetGroupForLogicalDrive(uint32_t controller, uint32_t drive, uint32_t &group) {
  if (!kelCheckController(controller, "kelGetGroupForLogicalDrive")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, "kelGetGroupForLogicalDrive", image)) return rc;
  // The range test must come first, as it guards the index into drives.
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetGroupForLogicalDrive: Invalid Logical Disk number\n");
    return KEL_ERR_INVALID_LOGICAL_DRIVE;
  }
  group = image->drives[drive].group;
  return KEL_OK;
}

uint32_t kelIsLargeGroupFragmented(uint32_t controller, uint32_t group, uint32_t &fragments, uint64_t &fragmented) {
  return groupQuery(controller, group, "kelIsLargeGroupFragmented", [&](KelConfig &, KelGroup &g) {
    fragments = g.fragments;
    fragmented = g.fragmented;
    return KEL_OK;
  });
}

uint32_t kelIsGroupFragmented(uint32_t controller, uint32_t group, uint32_t &fragments, uint32_t &fragmented) {
  return groupQuery(controller, group, "kelIsGroupFragmented", [&](KelConfig &, KelGroup &g) {
    // Tested before either output is written; kelIsLargeGroupFragmented returns the same amount
    // without this limit.
    if (g.fragmented > UINT32_MAX) return KEL_ERR_INTEGER_OVERFLOW;
    fragments = g.fragments;
    fragmented = uint32_t(g.fragmented);
    return KEL_OK;
  });
}

uint32_t kelLocateGroup(uint32_t controller, uint32_t group) {
  // The lambda does nothing: groupQuery is used for its checks and its trace line. The lock is
  // released again when it returns, so the command below is sent without it.
  uint32_t rc = groupQuery(controller, group, "kelLocateGroup", [](KelConfig &, KelGroup &) { return KEL_OK; });
  if (rc) return rc;
  uint16_t number = kelGetGroupDeviceNumber(controller, group);
  if (number == KEL_NO_DEVICE_NUMBER) return KEL_ERR_INVALID_GROUP;
  KelCommandBlock block{};
  // The device number goes in low byte first: 0x0123 is stored as 0x23, 0x01.
  block[16] = uint8_t(number);
  block[17] = uint8_t(number >> 8);
  block[22] = 0x10;
  // The command carries no data, hence the null buffer, the length 0 and KEL_DIR_NONE.
  return kelFinishCommand(SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, 148), "kelLocateGroup Error: ",
                          kelSesTexts);
}

uint32_t kelGetNumLogicalDrivesInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count) {
  return arrayQuery(controller, group, array, "kelGetNumLogicalDrivesInArray", [&](KelConfig &, KelGroup &, KelArray &a) {
    count = uint32_t(a.drives.size());
    return KEL_OK;
  });
}

uint32_t kelGetNumPhysicalDisksInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count) {
  return arrayQuery(controller, group, array, "kelGetNumPhysicalDisksInArray", [&](KelConfig &, KelGroup &, KelArray &a) {
    count = uint32_t(a.disks.size());
    return KEL_OK;
  });
}

uint32_t kelGetArrayForLogicalDrive(uint32_t controller, uint32_t drive, uint32_t &group, uint32_t &array) {
  if (!kelCheckController(controller, "kelGetArrayForLogicalDrive")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, "kelGetArrayForLogicalDrive", image)) return rc;
  // The same test as in kelGetGroupForLogicalDrive, but a bad drive number is returned without a
  // trace line.
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  group = image->drives[drive].group;
  array = image->drives[drive].array;
  return KEL_OK;
}

uint32_t kelGetPhysicalDisksInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count,
                                    std::span<uint8_t> pairs) {
  return arrayQuery(controller, group, array, "kelGetPhysicalDisksInArray", [&](KelConfig &, KelGroup &, KelArray &a) {
    // If the pairs do not fit, count is not set either, so the caller cannot learn the needed size
    // from this call; kelGetNumPhysicalDisksInArray gives it.
    if (!kelWritePairs(a.disks, pairs)) return KEL_ERR_NOT_ENOUGH_MEMORY;
    count = uint32_t(a.disks.size());
    return KEL_OK;
  });
}

uint32_t kelGetLargeArraySpace(uint32_t controller, uint32_t group, uint32_t array, uint64_t &size, uint64_t &free,
                               uint64_t &freeAll) {
  return arrayQuery(controller, group, array, "kelGetLargeArraySpace", [&](KelConfig &image, KelGroup &, KelArray &a) {
    return arraySpace(image, group, array, a, size, free, freeAll);
  });
}

uint32_t kelGetArraySpace(uint32_t controller, uint32_t group, uint32_t array, uint32_t &size, uint32_t &free) {
  return arrayQuery(controller, group, array, "kelGetArraySpace", [&](KelConfig &, KelGroup &, KelArray &a) {
    // Works on the stored values and leaves fragments out, unlike kelGetLargeArraySpace. Both must
    // fit before either is written.
    if (a.size > UINT32_MAX || a.freeSpace > UINT32_MAX) return KEL_ERR_INTEGER_OVERFLOW;
    size = uint32_t(a.size);
    free = uint32_t(a.freeSpace);
    return KEL_OK;
  });
}

uint32_t kelIsArrayExpandable(uint32_t controller, uint32_t group, uint32_t array, uint8_t &flag) {
  // Copied out of the query so that the lock is already released when the feature bits are read.
  bool spanned = false;
  uint32_t rc = arrayQuery(controller, group, array, "kelIsArrayExpandable", [&](KelConfig &, KelGroup &, KelArray &a) {
    spanned = a.flags & KEL_FLAG_SPANNED;
    return KEL_OK;
  });
  if (rc) return rc;
  // Set once the array is known to exist, so a spanned array and a failed read of the feature bits
  // both leave 0.
  flag = 0;
  if (spanned) return KEL_OK;
  std::array<uint8_t, 256> bits{};
  if (uint32_t frc = kelGetFeatureBits(controller, bits)) return frc;
  // Only the lowest bit of the second byte counts: 0x05 gives 1 and 0x04 gives 0.
  flag = bits[1] & 0x01;
  return KEL_OK;
}
