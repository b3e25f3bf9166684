// Hot spares of a group: created and deleted in a transaction image, listed
// from the current image. A group's spare list is kept in ascending order of
// physical index.
#include "kel/config_access.h"
#include "platform/trace.h"

#include <algorithm>

namespace {

// The group's spares in the given states, in list order, at most max
// (0: all).
std::vector<uint16_t> sparesIn(const KelConfig &image, const KelGroup &g, std::initializer_list<uint8_t> states,
                               uint32_t max) {
  std::vector<uint16_t> out;
  // The states form the outer loop, so the result is grouped by state in the order given, and list
  // order holds only within one state. With spares 3 (offline) and 7 (standby), {standby, offline}
  // gives 7, 3, and a max of 1 gives just 7.
  for (uint8_t s : states)
    for (uint16_t idx : g.spares) {
      if (max && out.size() >= max) return out;
      if (image.phys[idx].state == s) out.push_back(idx);
    }
  return out;
}

// Runs fn on the group in the current image and returns fn's status. The controller is checked
// before it is used to take the lock, and the lock is held until fn has returned, so fn must
// finish its work with the image and group references before it returns.
template <typename Fn> uint32_t spareQuery(uint32_t controller, uint32_t group, const char *operation, Fn fn) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, operation, image)) return rc;
  KelGroup *g = nullptr;
  if (uint32_t rc = kelCheckGroup(*image, group, g)) return rc;
  return fn(*image, *g);
}

} // namespace

uint32_t kelCreatDedicatedHotSpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2],
                                   uint8_t state) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelCreatDedicatedHotSpare", image)) return rc;
  KelLock lock(controller);
  KelGroup *g = nullptr;
  if (uint32_t rc = kelCheckGroup(*image, group, g)) return rc;
  uint32_t size = 0;
  // kelValidPair comes first so that an invalid pair is never looked up. The free size must come
  // back with a result of exactly 1; size then goes into the disk's record.
  if (!kelValidPair(pair[0], pair[1]) || kelGetFreeDiskSize(controller, pair, size) != 1)
    return KEL_ERR_INVALID_PHYSICAL_DISK;
  // This is the last check. Nothing in the image has been changed up to here, so a refusal leaves
  // no half-made spare.
  if (g->spares.size() >= KEL_MAX_SPARES) return KEL_ERR_TOO_MANY_HOT_SPARES;
  uint16_t idx = kelPhysIndex(pair[0], pair[1]);
  // Device numbers are handed out downwards: the record takes the present value, and the group's
  // counter then drops by one.
  image->phys[idx] = {group, KEL_NO_ARRAY, 0, size, g->nextDeviceNumber--, state};
  // Inserting at the upper bound keeps the list ascending without a sort: 5 put into {3, 9} gives
  // {3, 5, 9}.
  g->spares.insert(std::upper_bound(g->spares.begin(), g->spares.end(), idx), idx);
  ++g->diskCount;
  ++image->diskCount;
  return KEL_OK;
}

uint32_t kelCreateStandbySpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelCreateStandbySpare", image)) return rc;
  // A disk that already has a record with a size, is offline and belongs to no array only changes
  // state. It takes no new device number and raises no count, because it is not added a second
  // time.
  if (kelValidPair(pair[0], pair[1])) {
    KelLock lock(controller);
    KelPhysDev &rec = image->phys[kelPhysIndex(pair[0], pair[1])];
    if (rec.size && rec.state == KEL_STATE_OFFLINE && rec.array == KEL_NO_ARRAY) {
      rec.state = KEL_STATE_STANDBY;
      return KEL_OK;
    }
  }
  // The lock taken in the block above has been released by now; the call opens the transaction
  // again and takes the lock itself. An invalid pair also ends up here and is refused there.
  return kelCreatDedicatedHotSpare(id, controller, group, pair, KEL_STATE_STANDBY);
}

uint32_t kelCreateSpare61(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]) {
  return kelCreatDedicatedHotSpare(id, controller, group, pair, KEL_STATE_SPARE61);
}

uint32_t kelDeleteHotSpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelDeleteHotSpare", image)) return rc;
  KelLock lock(controller);
  KelGroup *g = nullptr;
  if (uint32_t rc = kelCheckGroup(*image, group, g)) return rc;
  if (!kelValidPair(pair[0], pair[1])) return KEL_ERR_DEVICE_NOT_FOUND;
  uint16_t idx = kelPhysIndex(pair[0], pair[1]);
  // The search covers this group's list alone and ignores the state, so dedicated, standby and
  // other spares are all deleted the same way, while a spare of another group counts as not found.
  auto it = std::find(g->spares.begin(), g->spares.end(), idx);
  if (it == g->spares.end()) return KEL_ERR_DEVICE_NOT_FOUND;
  g->spares.erase(it);
  // The tests for zero keep the counts from stepping below it.
  if (g->diskCount) --g->diskCount;
  if (image->diskCount) --image->diskCount;
  // idx was computed before the erase, so the disk's record can still be reached once the list
  // entry is gone.
  kelClearDisk(*image, idx);
  return KEL_OK;
}

uint32_t kelGetDedicatedHotSpareInfo(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max,
                                     uint32_t &count, uint8_t state) {
  return spareQuery(controller, group, "kelGetDedicatedHotSpareInfo", [&](KelConfig &image, KelGroup &g) {
    auto list = sparesIn(image, g, {state}, max);
    if (!kelWritePairs(list, pairs)) return KEL_ERR_NOT_ENOUGH_MEMORY;
    // count is written only after the pairs have been stored; on an error the caller's value stays
    // as it was.
    count = uint32_t(list.size());
    return KEL_OK;
  });
}

uint32_t kelGetNumDedicatedHotSpares(uint32_t controller, uint32_t group, uint32_t &count, uint8_t state) {
  return spareQuery(controller, group, "kelGetNumDedicatedHotSpares", [&](KelConfig &image, KelGroup &g) {
    // A max of 0 lifts the limit, so the count covers every match, even where a listing with a
    // smaller max would stop early.
    count = uint32_t(sparesIn(image, g, {state}, 0).size());
    return KEL_OK;
  });
}

uint32_t kelGetStandbySpareInfo(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max) {
  return spareQuery(controller, group, "kelGetStandbySpareInfo", [&](KelConfig &image, KelGroup &g) {
    // Offline spares are reported along with standby ones, after them, so a small max drops the
    // offline ones first. No count is returned; kelGetNumStandbySpares uses the same two states
    // and supplies it.
    auto list = sparesIn(image, g, {KEL_STATE_STANDBY, KEL_STATE_OFFLINE}, max);
    return kelWritePairs(list, pairs) ? KEL_OK : KEL_ERR_NOT_ENOUGH_MEMORY;
  });
}

uint32_t kelGetNumStandbySpares(uint32_t controller, uint32_t group, uint32_t &count) {
  return spareQuery(controller, group, "kelGetNumStandbySpares", [&](KelConfig &image, KelGroup &g) {
    count = uint32_t(sparesIn(image, g, {KEL_STATE_STANDBY, KEL_STATE_OFFLINE}, 0).size());
    return KEL_OK;
  });
}

uint32_t kelGetSpare61Info(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max) {
  return spareQuery(controller, group, "kelGetSpare61Info", [&](KelConfig &image, KelGroup &g) {
    return kelWritePairs(sparesIn(image, g, {KEL_STATE_SPARE61}, max), pairs) ? KEL_OK : KEL_ERR_NOT_ENOUGH_MEMORY;
  });
}

uint32_t kelGetNumSpares61(uint32_t controller, uint32_t group, uint32_t &count) {
  return spareQuery(controller, group, "kelGetNumSpares61", [&](KelConfig &image, KelGroup &g) {
    count = uint32_t(sparesIn(image, g, {KEL_STATE_SPARE61}, 0).size());
    return KEL_OK;
  });
}
