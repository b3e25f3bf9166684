// Logical drives in a transaction image: where a drive lies on its array's
// disks (plain placement by best fit, spanned placement continuing across
// spans), creating, deleting and changing drives.
#include "kel/config_access.h"
#include "platform/trace.h"

#include <algorithm>

namespace {

// Works out where logical drives lie on an array's disks and keeps the transaction image in step
// when they are created, changed or deleted. The public calls open the transaction, take the
// controller's lock, check their arguments and then edit the image. Creation picks plain
// placement, one start and length on all spans, or spanned placement, which continues after the
// last drive. It then stores the record and recomputes the free space. Both placements rely on the
// array's drive list being in disk order, and adjusting a drive either slides its neighbours or
// deletes and recreates it.
bool parityLevel(uint8_t raid) { return raid == 3 || raid == 5; }
// Levels 1 and 6 are both computed as mirrored here, with half of the raw blocks usable. Levels 3
// and 5 give up one disk per span, and the remaining levels use all disks.
bool mirrorLevel(uint8_t raid) { return raid == 1 || raid == 6; }

// Looks at the first span entry alone, which is the whole story for a plain drive. The sum is made
// in 64 bits so that a drive ending beyond 2^32 blocks does not wrap.
uint64_t driveEnd(const KelLogicalDrive &d) { return uint64_t(d.spans[0].start) + d.spans[0].length; }

// Per-disk length of a size over an array of disks cut into spans, rounded
// down to 4096 blocks. 0xFF000019 for zero counts, 0xFF000016 for parity
// with fewer than three disks a span.
uint32_t perDiskLength(uint8_t raid, uint32_t size, uint32_t disks, uint32_t spans, uint32_t &length) {
  if (disks == 0 || spans == 0) return KEL_ERR_INVALID_PARAMETER;
  if (parityLevel(raid) && disks / spans < 3) return KEL_ERR_INVALID_RAID_LEVEL;
  // Parity costs one disk per span: 100000 blocks at level 5 on 6 disks in 2 spans are 100000 / 4
  // = 25000 a disk, rounded down to 24576. The three-disk test above also keeps that divisor above
  // zero.
  uint64_t raw = mirrorLevel(raid)   ? uint64_t(size) * 2 / disks
                 : parityLevel(raid) ? uint64_t(size) / (disks - spans)
                                     : uint64_t(size) / disks;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tusedDevSize = %u ", uint32_t(std::min<uint64_t>(raw, UINT32_MAX)));
  // Capped before rounding because the result is a 32-bit count, while a doubled mirror size on
  // few disks can exceed that.
  length = raw > UINT32_MAX ? kelRoundLength(UINT32_MAX) : kelRoundLength(raw);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Rounded %u\n", length);
  return KEL_OK;
}

// Plain placement: every span of the array at one start and length.
uint32_t placeLogicalDrive(KelConfig &image, KelArray &a, uint8_t number, uint8_t raid, uint32_t size,
                           KelLogicalDrive &ld) {
  uint32_t disks = uint32_t(a.disks.size());
  // The first drive fixes how the array is cut into spans; later drives take over spanCount as it
  // stands.
  if (a.drives.empty()) {
    // Level 1 on more than two disks is made of pairs, so 8 disks become 4 spans. An odd number of
    // disks, or more than 32, is refused.
    if (raid == 1 && disks > 2) {
      if (disks % 2 || disks > 32) return KEL_ERR_ARRAY_NOT_BALANCED;
      a.spanCount = disks / 2;
    } else {
      a.spanCount = kelGetSpanCount(disks);
      if (a.spanCount == 0) return KEL_ERR_ARRAY_NOT_BALANCED;
    }
  }
  uint32_t length = 0;
  if (uint32_t rc = perDiskLength(raid, size, disks, a.spanCount, length)) return rc;
  // Rounding down can leave 0, so a size below one rounding unit per disk is refused rather than
  // stored as an empty drive.
  if (length < KEL_BLOCK_ROUNDING) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  uint64_t total = uint64_t(length) * disks;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\ttotalSize = %u, freeSpace = %u, diff = %u\n", uint32_t(total),
              uint32_t(a.freeSpace), uint32_t(a.freeSpace - total));
  // All 64 bits are compared: a free space above 2^32 blocks is still a limit.
  if (a.freeSpace < total) return KEL_ERR_NOT_ENOUGH_SPACE;
  uint32_t reached = 0;
  // The recorded size is worked back from the rounded raw total, so it can differ from the size
  // asked for.
  if (uint32_t rc = kelUsableSize(total, raid, disks, reached)) return rc;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tsize = %u\n", reached);

  // Best fit: the gap before a listed drive with the least slack.
  size_t at = a.drives.size();
  uint64_t bestSlack = UINT64_MAX, end = 0;
  // With drives at 0-4096, 16384-20480 and from 24576, a length of 4096 finds gaps of 12288 and
  // 4096. The second has no slack, so the drive goes before the third one, at 20480. On equal
  // slack the earlier gap wins, and without a fitting gap the drive goes behind the last.
  for (size_t k = 0; k < a.drives.size(); ++k) {
    const KelLogicalDrive &d = image.drives[a.drives[k]];
    uint64_t start = d.spans[0].start;
    // Guards the unsigned subtraction: a drive that starts at or before the previous end has no
    // gap in front of it.
    uint64_t gap = start > end ? start - end : 0;
    if (gap >= length && gap - length < bestSlack) {
      bestSlack = gap - length;
      at = k;
    }
    end = driveEnd(d);
  }
  uint64_t start = at == 0 ? 0 : driveEnd(image.drives[a.drives[at - 1]]);
  // Inserting at the gap's position, not at the end, keeps the list in disk order for the next gap
  // search and for kelAdjustLogicalDrive.
  a.drives.insert(a.drives.begin() + long(at), number);
  ld.vspans = 1;
  ld.firstSpan = 0;
  // One entry covers all spans of the array, so the same start and length hold on each disk.
  ld.spans[0] = {uint8_t(a.spanCount), uint32_t(start), length};
  ld.size = reached;
  return KEL_OK;
}

// Spanned placement: the drive continues where the array's last drive
// ends, across as many spans as it needs.
uint32_t placeSpannedLogicalDrive(KelConfig &image, KelArray &a, uint8_t number, uint8_t raid, uint32_t size,
                                  KelLogicalDrive &ld) {
  // d is the span and c the block offset where the new drive begins; an empty array starts at 0,
  // 0.
  uint32_t d = 0;
  uint64_t c = 0;
  if (!a.drives.empty()) {
    const KelLogicalDrive &last = image.drives[a.drives.back()];
    uint32_t covered = 0;
    for (uint8_t v = 0; v < last.vspans; ++v) covered += last.spans[v].hspans;
    // The last span a drive touches is its first plus the spans covered, less one: first span 1
    // with entries of 1 and 2 spans gives 1 + 3 - 1 = 3.
    d = last.firstSpan + (covered ? covered - 1 : 0);
    c = uint64_t(last.spans[last.vspans - 1].start) + last.spans[last.vspans - 1].length;
  }
  uint64_t S = a.smallest;
  // A drive that ended exactly at the end of a span leaves the next span
  // whole rather than an empty entry.
  if (S && c >= S) {
    ++d;
    c = 0;
  }
  if (a.spanCount == 0) return KEL_ERR_INVALID_PARAMETER;
  uint32_t p = uint32_t(a.disks.size()) / a.spanCount;
  if (p == 0) return KEL_ERR_INVALID_PARAMETER;
  if (parityLevel(raid) && p < 3) return KEL_ERR_INVALID_RAID_LEVEL;
  // e is the length per disk as if one span carried all the data: 100000 blocks at level 5 with p
  // = 3 give 50000, rounded to 49152. Worked back below, the usable size is 2 * 49152 = 98304.
  uint64_t e = mirrorLevel(raid) ? uint64_t(size) * 2 / p : parityLevel(raid) ? uint64_t(size) / (p - 1) : uint64_t(size) / p;
  e = kelRoundLength(std::min<uint64_t>(e, UINT32_MAX));
  if (e < KEL_BLOCK_ROUNDING) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  uint64_t reached = mirrorLevel(raid) ? p * e / 2 : parityLevel(raid) ? (p - 1) * e : p * e;
  // d is tested first because spanCount - d is unsigned. The room is what remains of span d plus
  // the whole spans after it.
  if (d >= a.spanCount || (a.spanCount - d) * S - c < e) return KEL_ERR_NOT_ENOUGH_SPACE;
  ld.firstSpan = uint8_t(d);
  ld.vspans = 0;
  auto add = [&](uint8_t h, uint64_t start, uint64_t length) {
    if (ld.vspans < KEL_MAX_SPAN_ENTRIES) ld.spans[ld.vspans++] = {h, uint32_t(start), uint32_t(length)};
  };
  // Otherwise up to three entries follow: the rest of this span, whole spans, and the head of one
  // more. With S = 40960, c = 32768 and e = 61440 they are 8192 blocks at 32768, one full span,
  // then 12288 blocks at 0.
  if (S - c >= e) {
    add(1, c, e);
  } else {
    if (c != 0) {
      add(1, c, S - c);
      e -= S - c;
    }
    if (e / S) {
      add(uint8_t(e / S), 0, S);
      e -= (e / S) * S;
    }
    if (e) add(1, 0, e);
  }
  // Appended so that the next spanned placement finds this drive at the back of the list and
  // continues from its end.
  a.drives.push_back(number);
  ld.size = uint32_t(std::min<uint64_t>(reached, UINT32_MAX));
  return KEL_OK;
}

// CreateLD after its checks, on the transaction image.
uint32_t createInImage(KelConfig &image, uint32_t group, uint32_t array, uint8_t drive, uint8_t raid,
                       uint32_t stripeKB, uint8_t cacheLineKB, uint8_t writeCache, uint32_t size) {
  KelGroup &g = *image.groups[group];
  KelArray &a = g.arrays[array];
  size_t disks = a.disks.size();
  if (disks == 0) return KEL_ERR_INVALID_ARRAY;
  // One disk allows level 7 alone, two disks 0 or 1. On larger arrays the first drive settles the
  // family: after level 1 just level 1 may follow, because the spans were cut into pairs, and
  // after another level 0, 3, 5 or 6.
  bool allowed = disks == 1   ? raid == 7
                 : disks == 2 ? raid == 0 || raid == 1
                 : a.drives.empty() ? raid != 7
                 : image.drives[a.drives[0]].raid == 1 ? raid == 1
                                                      : raid == 0 || raid == 3 || raid == 5 || raid == 6;
  if (!allowed) return KEL_ERR_INVALID_RAID_LEVEL;
  // An array without drives has nothing to continue from, so it drops the spanned flag and goes
  // back to plain placement.
  if ((a.flags & KEL_FLAG_SPANNED) && a.drives.empty()) a.flags &= uint8_t(~KEL_FLAG_SPANNED);
  // Built aside and copied into the image after placement succeeds, so a refused drive leaves its
  // record as it was.
  KelLogicalDrive ld;
  uint32_t rc = (a.flags & KEL_FLAG_SPANNED) ? placeSpannedLogicalDrive(image, a, drive, raid, size, ld)
                                             : placeLogicalDrive(image, a, drive, raid, size, ld);
  if (rc) return rc;
  ld.group = group;
  ld.array = array;
  ld.raid = raid;
  ld.stripeCode = kelSizeCode(stripeKB);
  ld.cacheLineCode = kelSizeCode(cacheLineKB);
  ld.writeCache = writeCache ? 0x10 : 0;
  // Has to precede the free-space calls, which work from the image and must see the new drive
  // there.
  image.drives[drive] = ld;
  uint64_t fragmented = 0;
  kelComputeArrayFreeSpace(image, group, array, fragmented);
  kelComputeGroupTotals(image, group);
  ++g.ldCount;
  ++image.ldCount;
  return KEL_OK;
}

// The blocks a drive uses on each span of its array: {span, start, end}.
struct SpanExtent {
  uint32_t span;
  uint64_t start, end;
};
// Unfolds each entry into one extent per span, with the span number running on across entries.
// First span 1 with entries {1, 32768, 8192} and {2, 0, 40960} gives 32768-40960 on span 1 and
// 0-40960 on spans 2 and 3.
std::vector<SpanExtent> spanExtents(const KelLogicalDrive &d) {
  std::vector<SpanExtent> out;
  uint32_t span = d.firstSpan;
  for (uint8_t v = 0; v < d.vspans && v < KEL_MAX_SPAN_ENTRIES; ++v)
    for (uint8_t h = 0; h < d.spans[v].hspans; ++h, ++span)
      out.push_back({span, d.spans[v].start, uint64_t(d.spans[v].start) + d.spans[v].length});
  return out;
}

} // namespace

// Checks a finished record against its array: the links must lead to an existing group, each
// extent must fit the disks of its span, and no other drive of that array may share blocks with
// it. Nothing is changed.
bool kelDriveFitsArray(const KelConfig &image, uint8_t drive) {
  const KelLogicalDrive &ld = image.drives[drive];
  if (!ld.present() || ld.group >= KEL_MAX_GROUPS || ld.array >= KEL_MAX_ARRAYS || !image.groups[ld.group])
    return false;
  const KelArray &a = image.groups[ld.group]->arrays[ld.array];
  uint32_t perSpan = kelDisksPerSpan(a);
  std::vector<SpanExtent> mine = spanExtents(ld);
  if (perSpan == 0 || mine.empty()) return false;
  for (const SpanExtent &e : mine) {
    // Refuses an empty extent and a span whose disks are not all listed: span 2 with 3 disks a
    // span needs at least 9.
    if (e.end <= e.start || size_t(e.span + 1) * perSpan > a.disks.size()) return false;
    // The disks of a span stand next to each other in the list, so span 2 with 3 a span uses
    // entries 6, 7 and 8. Each is compared by its own size.
    for (uint32_t k = 0; k < perSpan; ++k)
      if (e.end > image.phys[a.disks[size_t(e.span) * perSpan + k]].size) return false;
  }
  for (uint8_t other = 0; other < KEL_MAX_DRIVES; ++other) {
    const KelLogicalDrive &o = image.drives[other];
    if (other == drive || !o.present() || o.group != ld.group || o.array != ld.array) continue;
    // Ends are exclusive: 0-4096 and 4096-8192 on one span touch without overlapping.
    for (const SpanExtent &x : spanExtents(o))
      for (const SpanExtent &e : mine)
        if (x.span == e.span && x.start < e.end && e.start < x.end) return false;
  }
  return true;
}

// Expects a drive number already checked by the caller and the lock already held. The record is
// cleared last because its group and array are needed until the totals are done.
uint32_t kelDeleteLogicalDriveInImage(KelConfig &image, uint8_t drive) {
  KelLogicalDrive &ld = image.drives[drive];
  KelGroup *g = kelGroupOf(image, ld.group);
  if (g && ld.array < KEL_MAX_ARRAYS) {
    std::erase(g->arrays[ld.array].drives, drive);
    // The counters stop at zero, since an unsigned decrement below it would wrap to a huge count.
    if (g->ldCount) --g->ldCount;
    ld.raid = KEL_NO_DRIVE;  // out of the free-space sums
    kelComputeGroupTotals(image, ld.group);
  }
  if (image.ldCount) --image.ldCount;
  ld = KelLogicalDrive{};
  return KEL_OK;
}

uint32_t CreateLD(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t drive, uint8_t raid,
                  uint32_t stripeKB, uint8_t cacheLineKB, uint8_t writeCache, uint32_t size) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "CreateLD", image)) return rc;
  if (uint32_t rc = kelCheckStripeCacheLine(stripeKB, cacheLineKB, controller)) return rc;
  // Held to the end of the function, so the check that the drive number is free and the placement
  // that uses it happen under one lock.
  KelLock lock(controller);
  KelGroup *g = nullptr;
  KelArray *a = nullptr;
  if (uint32_t rc = kelCheckArray(*image, group, array, g, a)) return rc;
  if (drive >= KEL_MAX_DRIVES || image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  if (kelCheckRaidLevel(raid)) return KEL_ERR_INVALID_RAID_LEVEL;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "CreateLD: c = %d, g = %d, a = %d, devNo = %d, RaidLevel = %d, size = %u\n",
              int(controller), int(group), int(array), drive, raid, size);
  return createInImage(*image, group, array, drive, raid, stripeKB, cacheLineKB, writeCache, size);
}

uint32_t kelDeleteLogicalDrive(int32_t id, uint32_t controller, uint8_t drive) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelDeleteLogicalDrive", image)) return rc;
  KelLock lock(controller);
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  return kelDeleteLogicalDriveInImage(*image, drive);
}

uint32_t kelGetLogicalDriveRawSize(int32_t id, uint32_t controller, uint8_t drive, uint32_t &raw) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelGetLogicalDriveRawSize", image)) return rc;
  KelLock lock(controller);
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  const KelLogicalDrive &ld = image->drives[drive];
  uint64_t perSpan = kelDisksPerSpan(image->groups[ld.group]->arrays[ld.array]);
  uint64_t sum = 0;
  // Counts blocks on all disks, mirror copies and parity included: 3 disks a span, length 40960
  // and 2 spans add 245760. The sum is kept in 64 bits and capped at the largest 32-bit value.
  for (uint8_t v = 0; v < ld.vspans; ++v) sum += perSpan * ld.spans[v].length * ld.spans[v].hspans;
  raw = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
  return KEL_OK;
}

uint32_t kelAdjustLogicalDrive(int32_t id, uint32_t controller, uint8_t drive, uint8_t raid, uint32_t stripeKB,
                               uint8_t cacheLineKB, uint8_t writeCache, uint32_t size) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelAdjustLogicalDrive", image)) return rc;
  KelLock lock(controller);
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  if (kelCheckRaidLevel(raid)) return KEL_ERR_INVALID_RAID_LEVEL;
  if (uint32_t rc = kelCheckStripeCacheLine(stripeKB, cacheLineKB, controller)) return rc;
  KelLogicalDrive &ld = image->drives[drive];
  // Copied out because ld refers to the image record, which the delete below clears before the
  // drive is created again.
  uint32_t group = ld.group, array = ld.array;
  KelGroup *g = nullptr;
  KelArray *a = nullptr;
  if (kelCheckArray(*image, group, array, g, a)) return KEL_ERR_INVALID_ARRAY;
  uint32_t disks = uint32_t(a->disks.size());
  uint32_t length = 0, newSize = 0;
  if (uint32_t rc = perDiskLength(raid, size, disks, a->spanCount ? a->spanCount : 1, length)) return rc;
  if (uint32_t rc = kelUsableSize(uint64_t(length) * disks, raid, disks, newSize)) return rc;
  const auto &current = kelCurrentImage(controller);
  // A drive that exists in the controller's current configuration with a non-zero size must keep
  // its place; others are known to this transaction alone and may be moved. Without a current
  // image no drive is held in place.
  auto onController = [&](uint8_t d) { return current && current->drives[d].present() && current->drives[d].size; };

  bool recreate = false;
  // Sizes are compared after rounding, so a request that rounds to the present size at the same
  // level changes just the cache and stripe settings below.
  if (raid != ld.raid || newSize != ld.size) {
    // Signed, because a shrinking drive gives a negative shift.
    int64_t delta = int64_t(length) - int64_t(ld.spans[0].length);
    auto pos = std::find(a->drives.begin(), a->drives.end(), drive) - a->drives.begin();
    std::vector<uint8_t> between;  // drives after it that may move with it
    // A drive with several span entries cannot be stretched in place and takes the
    // delete-and-create way.
    bool overlap = ld.vspans != 1;
    if (!overlap && size_t(pos) + 1 == a->drives.size()) {
      // The last drive grows only into the space after it: the array's free
      // space may be a gap in front of it.
      overlap = int64_t(driveEnd(ld)) + delta > int64_t(a->smallest);
    }
    // Collects movable drives until one that must stay, or the last. With this drive at 0-8192, a
    // movable one at 8192-12288 and a fixed one at 20480, growth of 4096 brings the front to 16384
    // and fits; growth of 12288 brings it to 24576 and forces a new placement.
    for (size_t k = size_t(pos) + 1; !overlap && k < a->drives.size(); ++k) {
      uint8_t dk = a->drives[k];
      bool last = k + 1 == a->drives.size();
      if (!onController(dk) && !last) {
        between.push_back(dk);
        continue;
      }
      const KelLogicalDrive &front = image->drives[a->drives[k - 1]];
      int64_t frontEnd = int64_t(driveEnd(front));
      if (!onController(dk)) {
        // The last drive moves too: it must still fit its disks.
        between.push_back(dk);
        overlap = int64_t(driveEnd(image->drives[dk])) + delta > int64_t(a->smallest);
      } else {
        overlap = int64_t(image->drives[dk].spans[0].start) < frontEnd + delta;
      }
      break;
    }
    if (overlap) {
      // Refused before the delete, so the image is still unchanged at this point.
      if (a->freeSpace < uint64_t(length) * disks) return KEL_ERR_NOT_ENOUGH_SPACE;
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "kelAdjustLogicalDrive: Deleting & Recreating logical drive %d\n", drive);
      // Both copies are needed for the way back: the delete clears the record and takes the number
      // out of the array's list.
      KelLogicalDrive saved = ld;
      std::vector<uint8_t> savedList = a->drives;
      kelDeleteLogicalDriveInImage(*image, drive);
      if (uint32_t rc = createInImage(*image, group, array, drive, raid, stripeKB, cacheLineKB, writeCache, size)) {
        // The drive keeps its record and place: the commit must not delete it.
        image->drives[drive] = saved;
        a->drives = savedList;
        // The delete lowered both counters and a failed create does not raise them, so they are
        // put back by hand.
        ++g->ldCount;
        ++image->ldCount;
        kelComputeGroupTotals(*image, group);
        return rc;
      }
      recreate = true;
    } else {
      // All collected drives shift by the same amount, so the gaps between them are kept; a
      // negative delta pulls them forward.
      for (uint8_t dk : between) {
        KelLogicalDrive &m = image->drives[dk];
        m.spans[0].start = uint32_t(int64_t(m.spans[0].start) + delta);
      }
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Adjusted size from %u to %u\n", ld.spans[0].length, length);
      ld.spans[0].length = length;
      ld.size = newSize;
      ld.raid = raid;
      uint64_t before = a->freeSpace;
      // Comes after the new starts, length and level are in the image, so the recomputed free
      // space reflects them.
      kelComputeGroupTotals(*image, group);
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Adjust array freeSpace: %u - %u = ", uint32_t(before),
                  uint32_t(delta * disks));
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "%u\n", uint32_t(a->freeSpace));
    }
  }
  // Reached after a resize, a recreation or no change in size, so the settings are written in all
  // three cases.
  KelLogicalDrive &out = image->drives[drive];
  out.writeCache = writeCache ? 0x10 : 0;
  out.stripeCode = kelSizeCode(stripeKB);
  out.cacheLineCode = kelSizeCode(cacheLineKB);
  (void)recreate;
  return KEL_OK;
}
