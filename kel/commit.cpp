// Committing a transaction: the difference between the transaction image
// and the current image becomes controller commands, in the order
// deletions, additions to existing groups, new groups, SAN maps, the host
// WWN table and array expansions. A failure ends the run; steps done stay
// done.
#include "kel/config_image.h"
#include "platform/trace.h"

#include <algorithm>

namespace {

// Tells whether a drive can stay on the controller as it is. A difference in cacheLineCode,
// writeCache or sanMap is not looked at, so such a change alone does not get a drive deleted and
// built again.
bool sameLayout(const KelLogicalDrive &a, const KelLogicalDrive &b) {
  if (a.group != b.group || a.array != b.array || a.size != b.size || a.raid != b.raid ||
      a.stripeCode != b.stripeCode || a.firstSpan != b.firstSpan || a.vspans != b.vspans)
    return false;
  // Both drives have the same vspans by now, so a's count bounds the reads of b as well.
  for (uint8_t v = 0; v < a.vspans; ++v)
    if (a.spans[v].hspans != b.spans[v].hspans || a.spans[v].start != b.spans[v].start ||
        a.spans[v].length != b.spans[v].length)
      return false;
  return true;
}

// Drives of an expanding array in an existing group are neither deleted nor sent again by the add
// step; doZova carries their new layout. The caller must pass a drive whose group is a valid
// index, as only the array index is range-checked here.
bool arrayExpands(const KelConfig &image, const KelLogicalDrive &d) {
  const auto &g = image.groups[d.group];
  return g && d.array < KEL_MAX_ARRAYS && (g->arrays[d.array].flags & KEL_FLAG_EXPAND);
}

bool contains(const std::vector<uint16_t> &list, uint16_t idx) {
  return std::find(list.begin(), list.end(), idx) != list.end();
}

// An array of the transaction image that stands for the one at its index in
// the current image: neither deleted nor replaced by a new one.
bool keptArray(const KelArray &na) { return na.size != 0 && !(na.flags & KEL_FLAG_NEW); }

// True when a device of a group of the current image is still on the
// controller once the deletions of the commit are sent.
bool keptOnController(const KelGroup &cg, const KelGroup &ng, uint16_t idx) {
  // A spare counts as kept only while it is still a spare. One that moved into an array is deleted
  // by deleteStep and described anew by addStep, so its old number cannot name the group.
  if (contains(cg.spares, idx)) return contains(ng.spares, idx);
  for (uint32_t ai = 0; ai < cg.arrayCount && ai < KEL_MAX_ARRAYS; ++ai)
    if (contains(cg.arrays[ai].disks, idx)) return keptArray(ng.arrays[ai]) && contains(ng.arrays[ai].disks, idx);
  return false;
}

// Every drive the commit will create lies inside its array; checked before
// anything is sent, so a drive deleted for re-creation is never lost.
bool newLayoutsFit(const KelConfig &cur, const KelConfig &nw) {
  // Drives that are absent, expanding or unchanged are passed over. The rest are measured against
  // the transaction image, because their arrays may have changed in the same commit.
  for (uint8_t d = 0; d < KEL_MAX_DRIVES; ++d) {
    const KelLogicalDrive &n = nw.drives[d];
    if (!n.present() || arrayExpands(nw, n)) continue;
    if (cur.drives[d].present() && sameLayout(cur.drives[d], n)) continue;
    if (!kelDriveFitsArray(nw, d)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelCommitConfig: logical drive %d does not fit its array, nothing sent\n",
                  int(d));
      return false;
    }
  }
  return true;
}

// The order is fixed: disks, then inner devices, then logical drives. kelParseDescriptors reads
// the three kinds in this order, and each kind refers by number to devices described before it.
std::vector<uint8_t> joined(const KelDescriptorList &a, const KelDescriptorList &b, const KelDescriptorList &c) {
  std::vector<uint8_t> out(a.bytes);
  out.insert(out.end(), b.bytes.begin(), b.bytes.end());
  out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  return out;
}

// The descriptor builders return nothing, so a full buffer shows only in the overflow flags. This
// has to be asked before joined() is sent, or a list with descriptors left out would go to the
// controller.
bool overflowed(const KelDescriptorList &a, const KelDescriptorList &b, const KelDescriptorList &c) {
  if (!a.overflow && !b.overflow && !c.overflow) return false;
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelCommitConfig: descriptor list larger than %d bytes, not sent\n",
              int(KEL_CONFIG_BUFFER_SIZE));
  return true;
}

// Deletes disks of an array of the current image on the controller: each
// set to standby, then its device deleted.
uint32_t deleteArrayDevices(uint32_t controller, const KelConfig &current, const std::vector<uint16_t> &disks) {
  // kelCommitConfig already holds a KelLock on this controller and SetPhysDevState takes one more,
  // so KelLock must allow nesting within one thread.
  KelLock lock(controller);
  for (uint16_t idx : disks) {
    // An index packs channel and target: 133 is channel 1 (133 >> 7) and target 5 (133 & 0x7F).
    if (uint32_t rc = SetPhysDevState(controller, uint8_t(idx >> 7), uint8_t(idx & 0x7F), KEL_STATE_STANDBY)) return rc;
    // The device number is read from the current image, which describes the device as it was
    // before this transaction.
    if (uint32_t rc = DeleteRaidDev(controller, current.phys[idx].number)) return rc;
  }
  return KEL_OK;
}

// Removes from the controller what group gi has in the current image and no longer has in the
// transaction image. The order is spares, logical drives, then array disks, so that no disk is
// deleted while a drive due for deletion still lies on it.
uint32_t deleteStep(uint32_t controller, const KelConfig &cur, const KelConfig &nw, uint32_t gi) {
  const KelGroup &cg = *cur.groups[gi];
  const KelGroup *ng = gi < nw.groupCount && nw.groups[gi] ? &*nw.groups[gi] : nullptr;
  // A group that is gone, has no disks left or is replaced by a new one is cleared with a single
  // command. A replacement is then created by the new-group pass of commitSteps.
  if (!ng || ng->diskCount == 0 || (ng->flags & KEL_FLAG_NEW)) {
    uint32_t rc = kelClearGroupOnController(controller, gi);
    if (rc) KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Deleting Group %d, ret = %x\n", int(gi), rc);
    return rc;
  }
  for (uint16_t idx : cg.spares) {
    if (contains(ng->spares, idx)) continue;
    uint32_t rc = 0;
    // Only an offline spare needs the step to standby before its deletion; for array disks
    // deleteArrayDevices does it regardless of state.
    if (cur.phys[idx].state == KEL_STATE_OFFLINE)
      rc = SetPhysDevState(controller, uint8_t(idx >> 7), uint8_t(idx & 0x7F), KEL_STATE_STANDBY);
    if (!rc) rc = DeleteRaidDev(controller, cur.phys[idx].number);
    if (rc) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Deleting Spare: ret = %x\n", rc);
      return rc;
    }
  }
  // Drives go from the highest number down, because the controller can refuse a deletion with
  // "Last defined device only can be deleted". If drives 2 and 4 both go, 4 is deleted first.
  for (int d = int(KEL_MAX_DRIVES) - 1; d >= 0; --d) {
    const KelLogicalDrive &c = cur.drives[d];
    if (!c.present() || c.group != gi) continue;
    const KelLogicalDrive &n = nw.drives[d];
    // A drive with a changed layout is deleted here and sent again by addStep. One in an expanding
    // array must survive, since doZova works on the existing drive.
    if (n.present() && (sameLayout(c, n) || arrayExpands(nw, n))) continue;
    if (uint32_t rc = DeleteRaidDev(controller, uint16_t(d))) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Deleting LD %d, ret = %x\n", d, rc);
      return rc;
    }
  }
  for (uint32_t ai = 0; ai < cg.arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
    const KelArray &ca = cg.arrays[ai];
    const KelArray &na = ng->arrays[ai];
    // A deleted or replaced array goes whole; a kept one loses the disks
    // taken out of it.
    std::vector<uint16_t> gone;
    // If the array holds disks 0, 1 and 2 and the kept one holds 0 and 2, only disk 1 is deleted.
    // If the array is deleted or replaced, all three are.
    for (uint16_t idx : ca.disks)
      if (!keptArray(na) || !contains(na.disks, idx)) gone.push_back(idx);
    if (gone.empty()) continue;
    if (uint32_t rc = deleteArrayDevices(controller, cur, gone)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Deleting Array %d, Group %d, ret = %x\n", int(ai), int(gi), rc);
      return rc;
    }
  }
  return KEL_OK;
}

// Sends what group gi gains as one descriptor list. It needs the group in both images and not
// flagged new, which commitSteps checks, and it relies on the deletions having been sent already.
uint32_t addStep(uint32_t controller, const KelConfig &cur, const KelConfig &nw, uint32_t gi) {
  const KelGroup &cg = *cur.groups[gi];
  const KelGroup &ng = *nw.groups[gi];
  KelDescriptorList pdds, ildds, xldds;
  // The disks of new arrays, and those added to arrays the controller has.
  for (uint32_t ai = 0; ai < ng.arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
    const KelArray &na = ng.arrays[ai];
    // An array index beyond the current group's count has no counterpart there, so all its disks
    // count as new.
    bool kept = ai < cg.arrayCount && keptArray(na);
    for (uint16_t idx : na.disks)
      if (!kept || !contains(cg.arrays[ai].disks, idx)) kelBuildPhysicalDeviceDescriptor(controller, idx, nw, pdds);
  }
  for (uint16_t idx : ng.spares) {
    // A spare new to the group needs a descriptor. One that was a spare before is already known to
    // the controller, and going from offline to standby takes only a state command, sent at once
    // and not as part of the list.
    if (!contains(cg.spares, idx)) {
      kelBuildPhysicalDeviceDescriptor(controller, idx, nw, pdds);
    } else if (cur.phys[idx].state == KEL_STATE_OFFLINE && nw.phys[idx].state == KEL_STATE_STANDBY) {
      if (uint32_t rc = SetPhysDevState(controller, uint8_t(idx >> 7), uint8_t(idx & 0x7F), KEL_STATE_STANDBY)) {
        KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error AddNewConfig group %d, ret = %x\n", int(gi), rc);
        return rc;
      }
    }
  }
  // Inner device numbers count down from here across all drives of the group, so no two spanned
  // drives in this list share one.
  uint16_t nextIldd = KEL_LAST_ILDD;
  for (uint8_t d = 0; d < KEL_MAX_DRIVES; ++d) {
    const KelLogicalDrive &n = nw.drives[d];
    if (!n.present() || n.group != gi || arrayExpands(nw, n)) continue;
    // The same layout test as in deleteStep: a drive deleted there for a changed layout is
    // described here, and one left alone there is left out.
    if (cur.drives[d].present() && sameLayout(cur.drives[d], n)) continue;
    kelBuildLogicalDriveDescriptors(nw, d, ildds, xldds, nextIldd);
  }
  if (overflowed(pdds, ildds, xldds)) return KEL_ERR_NOT_ENOUGH_MEMORY;
  // With nothing to add no command is sent; state changes made above have already taken effect.
  if (pdds.bytes.empty() && ildds.bytes.empty() && xldds.bytes.empty()) return KEL_OK;
  // The group is named by a device it still has after the deletions; when
  // none is left the controller has dropped the group: it is made anew.
  uint16_t number =
      kelGroupDeviceNumber(cur, gi, [&](uint16_t idx) { return keptOnController(cg, ng, idx); });
  std::vector<uint8_t> list = joined(pdds, ildds, xldds);
  uint32_t rc = number == KEL_NO_DEVICE_NUMBER ? CreateNewConfig(controller, list)
                                               : AddNewConfig(controller, number, list);
  if (rc) KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error AddNewConfig group %d, ret = %x\n", int(gi), rc);
  return rc;
}

// The ZOVA request of one array of the transaction image.
uint32_t doZova(uint32_t controller, const KelConfig &cur, KelConfig &nw, uint32_t group, uint32_t array) {
  KelLock lock(controller);
  KelTraceLog(KEL_TRACE_CLASS_ZOVA, "doZova:\n");
  KelArray &a = nw.groups[group]->arrays[array];
  // The command is addressed to the array's first drive, so without drives there is nothing to
  // send.
  if (a.drives.empty()) return KEL_OK;
  KelDescriptorList list;
  bool first = true;
  for (uint8_t d : a.drives) {
    const KelLogicalDrive &ld = nw.drives[d];
    KelTraceLog(KEL_TRACE_CLASS_ZOVA, "DevNo = %d, RaidLevel = %d, size = %d, usedSize = %d\n", d, ld.raid,
                int(ld.size), int(ld.spans[0].length));
    // Each drive of the array gets a head with one member per disk, the added disks included. A
    // failed head sets list.overflow, which is reported after the loop.
    if (!list.head(ld.raid, 1, d, ld.size, uint8_t(a.disks.size()), ld.stripeCode, ld.cacheLineCode, ld.writeCache,
                   ld.spans[0].length, a.disks.size()))
      break;
    size_t at = list.lastHead;
    for (size_t k = 0; k < a.disks.size(); ++k) {
      uint16_t idx = a.disks[k];
      // A disk whose record in the current image has size 0 has its number asked from the
      // controller and stored in the transaction image. Once is enough, so this happens only while
      // the first drive is described; later drives reuse the number.
      if (first && cur.phys[idx].size == 0)
        TranslatePhysDevToRaidDev(controller, uint8_t(idx >> 7), uint8_t(idx & 0x7F), nw.phys[idx].number);
      KelTraceLog(KEL_TRACE_CLASS_ZOVA, "\tDevNo = %x, startingAddr = %x\n", nw.phys[idx].number,
                  ld.spans[0].start);
      list.member(at, k, 1, nw.phys[idx].number, ld.spans[0].start);
    }
    first = false;
  }
  if (list.overflow) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "doZova: request larger than %d bytes, not sent\n", int(KEL_CONFIG_BUFFER_SIZE));
    return KEL_ERR_NOT_ENOUGH_MEMORY;
  }
  return DoZova(controller, a.drives[0], list.bytes);
}

// Runs the steps in order and returns the first error. Deletions for all groups come before any
// addition, so a disk or drive moving from one group to another is released by the old group
// before the new one claims it.
uint32_t commitSteps(uint32_t controller, const KelConfig &cur, KelConfig &nw) {
  for (uint32_t gi = 0; gi < cur.groupCount; ++gi)
    if (cur.groups[gi])
      if (uint32_t rc = deleteStep(controller, cur, nw, gi)) return rc;
  for (uint32_t gi = 0; gi < cur.groupCount; ++gi)
    if (cur.groups[gi] && gi < nw.groupCount && nw.groups[gi] && !(nw.groups[gi]->flags & KEL_FLAG_NEW))
      if (uint32_t rc = addStep(controller, cur, nw, gi)) return rc;
  // A new group may take the index of a current one; deleteStep has cleared the old group by now
  // because of the same KEL_FLAG_NEW.
  for (uint32_t gi = 0; gi < nw.groupCount; ++gi) {
    if (!nw.groups[gi] || !(nw.groups[gi]->flags & KEL_FLAG_NEW)) continue;
    const KelGroup &g = *nw.groups[gi];
    KelDescriptorList pdds, ildds, xldds;
    for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai)
      kelBuildArrayDescriptors(controller, nw, gi, ai, pdds);
    kelBuildSpareDescriptors(controller, nw, gi, pdds);
    std::vector<uint8_t> drives;
    for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai)
      drives.insert(drives.end(), g.arrays[ai].drives.begin(), g.arrays[ai].drives.end());
    // The drives were gathered array by array, so their numbers can be out of order. Sorting gives
    // ascending drive numbers, as addStep does; the controller has an error for a skipped XLDD
    // number.
    std::sort(drives.begin(), drives.end());
    uint16_t nextIldd = KEL_LAST_ILDD;
    for (uint8_t d : drives) kelBuildLogicalDriveDescriptors(nw, d, ildds, xldds, nextIldd);
    uint32_t rc = KEL_OK;
    // A new group without disks and drives sends nothing and is no error. Inner devices need no
    // test of their own, since they are written only after the head of their drive.
    if (overflowed(pdds, ildds, xldds)) rc = KEL_ERR_NOT_ENOUGH_MEMORY;
    else if (!pdds.bytes.empty() || !xldds.bytes.empty()) rc = CreateNewConfig(controller, joined(pdds, ildds, xldds));
    if (rc) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Creating Group %d, ret = %x\n", int(gi), rc);
      return rc;
    }
  }
  // Finds the highest drive with a SAN map, because only the final write may carry flag 1. With
  // maps on drives 0, 3 and 5 the flags are 0, 0 and 1; if drive 5 is in an expanding array, all
  // three are 0. Without maps last stays -1 and nothing is written.
  int last = -1;
  for (int d = 0; d < int(KEL_MAX_DRIVES); ++d)
    if (nw.drives[d].present() && nw.drives[d].sanMap) last = d;
  for (int d = 0; d <= last; ++d) {
    const KelLogicalDrive &ld = nw.drives[d];
    if (!ld.present() || !ld.sanMap) continue;
    uint8_t flag = d == last && !arrayExpands(nw, ld) ? 1 : 0;
    if (uint32_t rc = kelWriteSanMap(controller, uint8_t(d), flag, *ld.sanMap)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error writing SanMap to ld %d, ret = %x\n", d, rc);
      return rc;
    }
  }
  if (nw.wwnTable) {
    if (uint32_t rc = kelSetHostWWNTable(controller, *nw.wwnTable)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error writing WwnTable %d, ret = %x\n", int(controller), rc);
      return rc;
    }
  }
  // Expansions come after every other step, so all the drives and disks added above are on the
  // controller before the first ZOVA request.
  for (uint32_t gi = 0; gi < nw.groupCount; ++gi) {
    if (!nw.groups[gi]) continue;
    for (uint32_t ai = 0; ai < nw.groups[gi]->arrayCount && ai < KEL_MAX_ARRAYS; ++ai) {
      if (!(nw.groups[gi]->arrays[ai].flags & KEL_FLAG_EXPAND)) continue;
      if (uint32_t rc = doZova(controller, cur, nw, gi, ai)) {
        KelTraceLog(KEL_TRACE_CLASS_ERROR, "Error Doing ZOVA operation: %x\n", rc);
        return rc;
      }
    }
  }
  return KEL_OK;
}

} // namespace

// Applies the open transaction and closes it, whatever the outcome. Only a bad controller number
// or a failed transaction check returns with the transaction image left in place.
uint32_t kelCommitConfig(int32_t id, uint32_t controller) {
  if (!kelCheckController(controller, "kelCommitConfig")) return KEL_ERR_INVALID_CONTROLLER;
  if (uint32_t rc = kelCheckTransaction(id, controller)) return rc;
  uint32_t rc = KEL_OK;
  {
    // The lock is held from the comparison of the images to the end of the last command, so the
    // images compared are the ones acted on.
    KelLock lock(controller);
    const auto &cur = kelCurrentImage(controller);
    auto &nw = kelTransactionImage(controller);
    // These tests come before the first command, so a refusal here leaves the controller
    // unchanged. A transaction image of generation 4 against a current image of generation 5 is
    // stale, for instance.
    if (!cur || !nw) rc = KEL_ERR_UNINITIALIZED_BUFFER;
    else if (cur->generation != nw->generation) rc = KEL_ERR_TRANSACTION_STALE;
    else if (!newLayoutsFit(*cur, *nw)) rc = KEL_ERR_NOT_ENOUGH_SPACE;
    else rc = commitSteps(controller, *cur, *nw);
    // The image is dropped after a failure too: some steps may have been carried out, and the
    // differences it was built on no longer hold. A retry needs a new transaction.
    nw.reset();
    kelState().currentTransaction[controller] = -1;
  }
  return rc;
}
