/*
 * Reads, measures and builds the configuration record stream. ReadRecord decodes one record with
 * its bounds checked, ReadAll steps through the stream by each record's length, and MemberExtents
 * turns that walk into the blocks used on each drive. ValidLength does its own, stricter walk over
 * the raw bytes, accepting only listed types. Writer appends in call order, so a Head must be
 * followed directly by its AddMember calls.
 */
#include "clients/common/engine/config_stream.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "protocol/bytes.h"

namespace common::stream {

std::optional<Record> ReadRecord(std::span<const uint8_t> stream, size_t offset) {
  // The head must lie inside the stream before any byte of it is read.
  if (offset > stream.size() || stream.size() - offset < kHeadSize) return std::nullopt;
  const uint8_t *h = stream.data() + offset;
  Record r;
  r.offset = offset;
  r.type = h[0];
  r.state = h[1];
  r.id = proto::get_u16le(h + 2);
  r.size = proto::get_u32le(h + 4);
  // A device record returns here with count 0 and no members, because its byte 8 is the controller
  // number and not a member count.
  if (r.IsDevice()) {
    r.controller = h[8];
    r.channel = h[9];
    r.target = h[10];
    r.lun = h[11];
    return r;
  }
  r.count = h[8];
  r.stripe_code = h[9];
  r.cache_line_code = h[10];
  r.flags = h[11];
  r.per_member = proto::get_u32le(h + 12);
  // So must every member entry the count announces.
  if ((stream.size() - offset - kHeadSize) / kMemberSize < r.count) return std::nullopt;
  // The division above rounds down, so a partial entry does not count: with 3 members, 40 bytes
  // from the record's start pass (24 / 8 = 3) and 39 fail.
  for (size_t i = 0; i < r.count; ++i) {
    const uint8_t *m = h + kHeadSize + kMemberSize * i;
    r.members.push_back(Member{m[1], proto::get_u16le(m + 2), proto::get_u32le(m + 4)});
  }
  return r;
}

Walk ReadAll(std::span<const uint8_t> stream) {
  Walk walk;
  size_t at = 0;
  while (at < stream.size()) {
    std::optional<Record> r = ReadRecord(stream, at);
    // Fewer than 16 bytes left at the end also land here; the records read so far stay in the
    // walk.
    if (!r) {
      walk.ok = false;
      break;
    }
    at += r->Length();
    walk.records.push_back(std::move(*r));
  }
  return walk;
}

size_t ValidLength(std::span<const uint8_t> stream) {
  static constexpr uint8_t kCountedTypes[] = {0, 1, 3, 5, 6, 7, kSpannedRaid};
  size_t at = 0;
  // at moves only past a record that fits whole, so this subtraction cannot wrap.
  while (stream.size() - at >= kHeadSize) {
    const uint8_t type = stream[at];
    size_t length = kHeadSize;
    if (type != kDeviceType) {
      const uint8_t members = stream[at + 8];
      // Zero padding ends the walk here, as type 0 with no members: a device record (16), an array
      // of two (32) and then zeros give 48.
      if (members == 0 || std::find(std::begin(kCountedTypes), std::end(kCountedTypes), type) == std::end(kCountedTypes))
        return at;
      length += kMemberSize * members;
    }
    if (stream.size() - at < length) return at;
    at += length;
  }
  return at;
}

void Writer::Device(uint8_t state, uint16_t id, uint32_t size, uint8_t controller, uint8_t channel, uint8_t target,
                    uint8_t lun) {
  const size_t at = bytes_.size();
  // resize zero-fills the new bytes, which leaves bytes 12-15 zero; the pointer is taken
  // afterwards because resize may move the buffer.
  bytes_.resize(at + kHeadSize);
  uint8_t *h = bytes_.data() + at;
  h[0] = kDeviceType;
  h[1] = state;
  proto::put_u16le(h + 2, id);
  proto::put_u32le(h + 4, size);
  h[8] = controller;
  h[9] = channel;
  h[10] = target;
  h[11] = lun;
}

// count is stored as given, so it must equal the number of AddMember calls that follow, or readers
// will misplace the next record.
void Writer::Head(uint8_t raid, uint8_t state, uint16_t id, uint32_t size, uint8_t count, uint8_t stripe_code,
                  uint8_t cache_line_code, uint8_t flags, uint32_t per_member) {
  const size_t at = bytes_.size();
  bytes_.resize(at + kHeadSize);
  uint8_t *h = bytes_.data() + at;
  h[0] = raid;
  h[1] = state;
  proto::put_u16le(h + 2, id);
  proto::put_u32le(h + 4, size);
  h[8] = count;
  h[9] = stripe_code;
  h[10] = cache_line_code;
  h[11] = flags;
  proto::put_u32le(h + 12, per_member);
}

void Writer::AddMember(uint8_t state, uint16_t id, uint32_t start) {
  const size_t at = bytes_.size();
  bytes_.resize(at + kMemberSize);
  uint8_t *m = bytes_.data() + at;
  m[1] = state;
  proto::put_u16le(m + 2, id);
  proto::put_u32le(m + 4, start);
}

// bytes must not view this writer's own buffer, since a vector cannot insert a range of itself.
void Writer::Raw(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

std::optional<std::vector<DriveExtent>> MemberExtents(std::span<const uint8_t> stream) {
  const Walk walk = ReadAll(stream);
  if (!walk.ok) return std::nullopt;
  // Devices are gathered first, so a member may name one declared later in the stream; for a
  // repeated id the last record wins. The pointers stay valid because walk is not changed.
  std::map<uint16_t, const Record *> devices;
  for (const Record &r : walk.records)
    if (r.IsDevice()) devices[r.id] = &r;
  std::vector<DriveExtent> extents;
  for (const Record &r : walk.records) {
    if (r.IsDevice() || r.type == kSpannedRaid) continue;
    for (const Member &m : r.members) {
      if (IsArrayId(m.id)) continue; // the array's own record holds its blocks
      const auto found = devices.find(m.id);
      if (found == devices.end()) return std::nullopt;
      extents.push_back({found->second->channel, found->second->target, m.start, r.per_member});
    }
  }
  return extents;
}

} // namespace common::stream
