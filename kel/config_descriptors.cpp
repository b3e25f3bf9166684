// Descriptor lists: reading a controller's list with the read rules,
// building lists within a bounded buffer, and tracing them.
#include "kel/config_image.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

namespace {

// The drive types a list may hold; any other value ends the run of logical drives in
// kelParseDescriptors.
bool validXlddType(uint8_t t) { return t == 0 || t == 1 || t == 3 || t == 5 || t == 6 || t == 7 || t == 12; }

// Reads the head at `at` and its members; false when the head or its
// members would run past the end of data (the list ends there).
bool readDescriptor(std::span<const uint8_t> data, size_t &at, bool withMembers, KelDescriptor &d) {
  // The size is tested first because the subtraction is unsigned and would wrap to a huge value
  // for data shorter than one head.
  if (data.size() < KEL_DESCRIPTOR_HEAD || at > data.size() - KEL_DESCRIPTOR_HEAD) return false;
  proto::ByteReader r(data);
  d.type = r.u8(at);
  d.state = r.u8(at + 1);
  d.number = r.u16(at + 2);
  d.size = r.u32(at + 4);
  d.b8 = r.u8(at + 8);
  d.b9 = r.u8(at + 9);
  d.b10 = r.u8(at + 10);
  d.b11 = r.u8(at + 11);
  d.last = r.u32(at + 12);
  size_t next = at + KEL_DESCRIPTOR_HEAD;
  if (withMembers) {
    // The member count is checked against the bytes left before any is read.
    if ((data.size() - next) / KEL_DESCRIPTOR_MEMBER < d.b8) return false;
    // Byte 0 of a member is skipped. Members are appended, so the caller must pass an empty
    // descriptor or those of an earlier read would remain.
    for (size_t k = 0; k < d.b8; ++k, next += KEL_DESCRIPTOR_MEMBER)
      d.members.push_back({r.u8(next + 1), r.u16(next + 2), r.u32(next + 4)});
  }
  // The position moves only after a complete read, so on false the caller still stands at the
  // start of the descriptor.
  at = next;
  return true;
}

} // namespace

// Reads three runs in a fixed order: disks, inner devices, logical drives. A descriptor that does
// not fit the current run ends it and is tried again as the next kind. There is no error result:
// damaged or cut data just gives shorter lists.
KelParsedList kelParseDescriptors(std::span<const uint8_t> data) {
  KelParsedList out;
  size_t at = 0;
  KelDescriptor d;
  // PDDs. Those past the limit are skipped, not the rest of the list: the
  // group's logical drives follow them.
  size_t skipped = 0;
  for (;;) {
    size_t peek = at;
    d = {};
    // Disks are read without members because their b8 holds the controller number, as
    // kelBuildPhysicalDeviceDescriptor writes it. Taken as a member count, it would swallow the
    // descriptors that follow.
    if (!readDescriptor(data, peek, false, d) || d.type != KEL_PDD_TYPE) break;
    if (out.pdds.size() < KEL_MAX_DESCRIPTORS) out.pdds.push_back(d);
    else ++skipped;
    at = peek;
  }
  if (skipped)
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelParseDescriptors: more than %d PDD's, %d skipped\n",
                int(KEL_MAX_DESCRIPTORS), int(skipped));
  // ILDDs.
  for (;;) {
    size_t peek = at;
    d = {};
    // The head alone is read first to decide by its number whether this is an inner device; only
    // then is its b8 used as a member count.
    if (!readDescriptor(data, peek, false, d) || !kelIsIldd(d.number)) break;
    peek = at;
    d = {};
    // An inner device cut off by the end of the data ends the whole parse, as no logical drive can
    // follow it.
    if (!readDescriptor(data, peek, true, d)) return out;
    if (out.ildds.size() == KEL_MAX_DESCRIPTORS) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelParseDescriptors: more than %d ILDD's, list cut\n",
                  int(KEL_MAX_DESCRIPTORS));
      return out;
    }
    out.ildds.push_back(d);
    at = peek;
  }
  // XLDDs.
  for (;;) {
    size_t peek = at;
    d = {};
    if (!readDescriptor(data, peek, false, d)) break;
    // These ranges also find the end of the list when the buffer is longer than its contents: a
    // head of zeros has size 0 and stops the loop.
    if (d.number >= KEL_MAX_DRIVES || d.size == 0 || !validXlddType(d.type) || d.b9 < 5 || d.b9 > 12 || d.b10 < 5 ||
        d.b10 > 8)
      break;
    peek = at;
    d = {};
    if (!readDescriptor(data, peek, true, d)) break;
    if (out.xldds.size() == KEL_MAX_DRIVES) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelParseDescriptors: more than %d XLDD's, list cut\n", int(KEL_MAX_DRIVES));
      break;
    }
    out.xldds.push_back(d);
    at = peek;
  }
  return out;
}

// Appends a head and room for all its members at once, so a descriptor is either there in full
// length or not at all. On false neither bytes nor lastHead has changed.
bool KelDescriptorList::head(uint8_t type, uint8_t state, uint16_t number, uint32_t size, uint8_t b8, uint8_t b9,
                             uint8_t b10, uint8_t b11, uint32_t last, size_t members) {
  size_t need = KEL_DESCRIPTOR_HEAD + members * KEL_DESCRIPTOR_MEMBER;
  // Overflow is sticky: after one refusal a smaller descriptor is refused too, so the list never
  // continues past a gap. The min keeps the unsigned subtraction from wrapping if bytes is already
  // longer than capacity.
  if (overflow || need > capacity - std::min(capacity, bytes.size())) {
    overflow = true;
    return false;
  }
  // Kept as an offset, not a pointer, since a later resize can move the buffer. Callers copy it
  // before adding the next head.
  lastHead = bytes.size();
  // The zero fill matters for byte 0 of each member, which member() leaves unwritten.
  bytes.resize(bytes.size() + need, 0);
  proto::ByteWriter w(bytes);
  w.u8(lastHead, type);
  w.u8(lastHead + 1, state);
  w.u16(lastHead + 2, number);
  w.u32(lastHead + 4, size);
  w.u8(lastHead + 8, b8);
  w.u8(lastHead + 9, b9);
  w.u8(lastHead + 10, b10);
  w.u8(lastHead + 11, b11);
  w.u32(lastHead + 12, last);
  return true;
}

// Fills member k of the head at headAt. The test is against the end of the list and not against
// that head's own count, so k must stay below the number of members given to head().
void KelDescriptorList::member(size_t headAt, size_t k, uint8_t state, uint16_t number, uint32_t start) {
  size_t at = headAt + KEL_DESCRIPTOR_HEAD + k * KEL_DESCRIPTOR_MEMBER;
  if (at + KEL_DESCRIPTOR_MEMBER > bytes.size()) return;
  proto::ByteWriter w(bytes);
  w.u8(at + 1, state);
  w.u16(at + 2, number);
  w.u32(at + 4, start);
}

// The list is parsed again for the trace, so what is printed is what the read rules accept, not
// the raw bytes.
void kelTraceConfigImage(std::span<const uint8_t> list) {
  if (list.empty()) return;
  KelParsedList p = kelParseDescriptors(list);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nPDD's\n");
  for (size_t i = 0; i < p.pdds.size(); ++i) {
    const KelDescriptor &d = p.pdds[i];
    KelTraceLog(KEL_TRACE_CLASS_DETAIL, "%d. (%d, %d), %x, state = %x, start = %x, size = %x\n", int(i), d.b9, d.b10,
                d.number, d.state, d.last, d.size);
  }
  // Inner devices and logical drives share one format; only disks have channel and target in b9
  // and b10.
  auto logical = [](const std::vector<KelDescriptor> &list) {
    for (const KelDescriptor &d : list) {
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "No = %x, type = %x, size = %x, UDsize = %x\n", d.number, d.type, d.size,
                  d.last);
      for (const KelDescriptorMember &m : d.members)
        KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tDevNo = %x, State = %x, start = %x\n", m.number, m.state, m.start);
    }
  };
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nILDD's\n");
  logical(p.ildds);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nXLDD's\n");
  logical(p.xldds);
}

// Adds one disk with its position in b9 and b10 (index 133 gives 1 and 5) and no members. The
// result of head() is dropped here; the caller checks the overflow flag once the list is built.
void kelBuildPhysicalDeviceDescriptor(uint32_t controller, uint16_t index, const KelConfig &image,
                                      KelDescriptorList &out) {
  const KelPhysDev &p = image.phys[index];
  out.head(KEL_PDD_TYPE, p.state, p.number, p.size, uint8_t(controller), uint8_t(index >> 7), uint8_t(index & 0x7F),
           0, p.start, 0);
}

void kelBuildArrayDescriptors(uint32_t controller, const KelConfig &image, uint32_t group, uint32_t array,
                              KelDescriptorList &out) {
  for (uint16_t disk : image.groups[group]->arrays[array].disks)
    kelBuildPhysicalDeviceDescriptor(controller, disk, image, out);
}

// Spares use the same record as array disks, with the state taken from the image.
void kelBuildSpareDescriptors(uint32_t controller, const KelConfig &image, uint32_t group, KelDescriptorList &out) {
  for (uint16_t disk : image.groups[group]->spares) kelBuildPhysicalDeviceDescriptor(controller, disk, image, out);
}

// Describes a drive at one of two depths. With a single span, the drive's members are the disks
// themselves. Otherwise its members are inner devices, each with its own descriptor over perSpan
// disks. With 3 disks per span and two vertical spans of hspans 2, that is one drive, 4 inner
// devices and 12 disk entries. The group and array of the drive must exist in the image.
void kelBuildLogicalDriveDescriptors(const KelConfig &image, uint8_t drive, KelDescriptorList &ildds,
                                     KelDescriptorList &xldds, uint16_t &nextIldd) {
  const KelLogicalDrive &ld = image.drives[drive];
  const KelArray &a = image.groups[ld.group]->arrays[ld.array];
  uint32_t perSpan = kelDisksPerSpan(a);
  bool single = ld.vspans == 1 && ld.spans[0].hspans == 1;
  if (single) {
    if (!xldds.head(ld.raid, 1, drive, ld.size, uint8_t(perSpan), ld.stripeCode, ld.cacheLineCode, ld.writeCache,
                    ld.spans[0].length, perSpan))
      return;
    size_t at = xldds.lastHead;
    for (uint32_t k = 0; k < perSpan; ++k) {
      // The array's disks are taken in blocks of perSpan: with 3 disks per span, firstSpan 2
      // begins at disk 6. A position past the end of the list gets number 0.
      size_t i = size_t(perSpan) * ld.firstSpan + k;
      uint16_t number = i < a.disks.size() ? image.phys[a.disks[i]].number : 0;
      xldds.member(at, k, 1, number, ld.spans[0].start);
    }
    return;
  }
  // The members are counted first because head() reserves their room in one go.
  size_t members = 0;
  for (uint8_t v = 0; v < ld.vspans; ++v) members += ld.spans[v].hspans;
  if (!xldds.head(KEL_SPANNED_TYPE, 1, drive, ld.size, uint8_t(members), ld.stripeCode, ld.cacheLineCode,
                  ld.writeCache, ld.spans[0].length, members))
    return;
  // Stays valid in the loop below, since that adds only to ildds and not to xldds.
  size_t xAt = xldds.lastHead;
  size_t k = 0;
  // Runs on through all spans without being reset, so each inner device takes the next perSpan
  // disks of the array.
  size_t disk = size_t(perSpan) * ld.firstSpan;
  for (uint8_t v = 0; v < ld.vspans; ++v) {
    const KelSpanEntry &e = ld.spans[v];
    for (uint8_t h = 0; h < e.hspans; ++h, ++k) {
      // The counter belongs to the caller and goes down by one for each inner device, so the next
      // drive of the same list continues below this one.
      uint16_t number = nextIldd--;
      xldds.member(xAt, k, 1, number, e.start);
      // The size covers all disks of the span with nothing taken off for the RAID level: a length
      // of 1000 on 3 disks gives 3000.
      if (!ildds.head(ld.raid, 1, number, uint32_t(uint64_t(perSpan) * e.length), uint8_t(perSpan), ld.stripeCode,
                      ld.cacheLineCode, ld.writeCache, e.length, perSpan))
        return;
      size_t iAt = ildds.lastHead;
      for (uint32_t m = 0; m < perSpan; ++m, ++disk) {
        uint16_t dn = disk < a.disks.size() ? image.phys[a.disks[disk]].number : 0;
        ildds.member(iAt, m, 1, dn, e.start);
      }
    }
  }
}
