/*
 * Translates between the unit's configuration and fixed-length byte images, in both directions.
 * Rendering starts from the last image stored for that length, clears the configuration's area and
 * writes it again from the drives, spares and devices. Applying decodes and checks an image into
 * local lists, replaces the configuration from them, and stores the raw image for later rendering.
 * Both directions share the parameter page kept in the unit's stores, whose stripe byte gives the
 * drives their stripe size.
 */
#include "sim/old_images.h"
#include "sim/cod_config.h"
#include "sim/commands.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <set>
#include <string>

namespace sim {

namespace {

// The sizes nest: an arm is 4 bytes and 4 extents of 12, making 52, and an entry is 4 bytes and 8
// arms of 52, making 420. Eight entries after the 4 bytes at base 0 end at 3364, where the device
// entries begin.
constexpr size_t kEntrySize = 420, kArmSize = 52, kExtentSize = 12, kDeviceSize = 12;
constexpr size_t kMaxDrives = 8, kMaxArms = 8, kMaxExtents = 4;
constexpr size_t kParameterSize = 64;
constexpr uint8_t kDefaultStripeEighths = 8; // 64 KB / 8
constexpr size_t kStripeAt = 6;             // in the parameter page
// Refusal of an image the unit cannot hold ("Invalid parameters").
constexpr uint16_t kInvalidParameters = 0x8107;

// Device states and flags in the older coding.
constexpr uint8_t kOldDead = 0, kOldRebuilding = 2, kOldOnline = 3, kOldStandby = 16;
constexpr uint8_t kDiskFlags = 0xF1;

constexpr const char *kParameterStore = "old_parameters";

// Each image length has a store of its own, so writing one layout leaves the kept bytes of the
// others alone.
std::string imageStore(size_t length) { return "old_image_" + std::to_string(length); }

// The mapping loses detail: both spare states become 16, and a state not named here reads as
// online.
uint8_t oldState(uint8_t state) {
  switch (state) {
  case pd::kDead: return kOldDead;
  case pd::kRebuild: return kOldRebuilding;
  case pd::kHotSpare:
  case pd::kSpare61: return kOldStandby;
  default: return kOldOnline;
  }
}

// The pieces of a drive by span and arm.
struct Layout {
  size_t arms = 0;
  std::vector<std::vector<Extent>> spans; // spans[k][a]
};

Layout layoutOf(const LogicalDrive &d) {
  Layout l;
  // The span form needs 1 to 4 spans, all with the same number of disks and at most 8 of them;
  // other drives are laid out by member index below.
  const bool fitsSpans = !d.spans.empty() && d.spans.size() <= kMaxExtents &&
                         std::all_of(d.spans.begin(), d.spans.end(), [&](const DriveSpan &s) {
                           return s.disks == d.spans.front().disks && s.disks <= kMaxArms;
                         });
  std::vector<Extent> extents = driveExtents(d);
  if (fitsSpans) {
    l.arms = d.spans.front().disks;
    size_t next = 0;
    for (size_t k = 0; k < d.spans.size(); ++k) {
      // Takes the extents span after span, so driveExtents must give at least spans times arms of
      // them in that order. With two spans of 3 disks, extents 0 to 2 form span 0 and 3 to 5 form
      // span 1.
      l.spans.emplace_back(extents.begin() + next, extents.begin() + next + l.arms);
      next += l.arms;
    }
    return l;
  }
  // Member i is arm i % 8, extent i / 8.
  const size_t n = std::min(extents.size(), kMaxArms * kMaxExtents);
  l.arms = std::min(n, kMaxArms);
  for (size_t i = 0; i < n; ++i) {
    if (l.spans.size() <= i / kMaxArms) l.spans.emplace_back();
    l.spans[i / kMaxArms].push_back(extents[i]);
  }
  return l;
}

// Compares only RAID level and placement. State, running operation, write-back and stripe are left
// out, because applyOldImage uses this to decide whether an existing drive lives on.
bool sameLayout(const LogicalDrive &a, const LogicalDrive &b) {
  return a.raid == b.raid && a.members == b.members && a.memberStart == b.memberStart &&
         a.memberBlocks == b.memberBlocks && a.spans == b.spans;
}

} // namespace

std::optional<OldImageLayout> oldImageLayoutOf(size_t length) {
  for (const OldImageLayout &l : {kOldImage3784, kOldImage4468, kOldImage4660})
    if (l.length == length) return l;
  return std::nullopt;
}

// A stored page of another size is passed over for a zeroed page with the default stripe of 64 KB.
std::vector<uint8_t> oldParameters(const Unit &u) {
  auto it = u.stores.find(kParameterStore);
  if (it != u.stores.end() && it->second.size() == kParameterSize) return it->second;
  std::vector<uint8_t> page(kParameterSize);
  page[kStripeAt] = kDefaultStripeEighths;
  return page;
}

void setOldParameters(Unit &u, std::span<const uint8_t> page) {
  u.stores[kParameterStore].assign(page.begin(), page.begin() + std::min(page.size(), kParameterSize));
}

uint8_t oldStripeCode(const Unit &u) {
  const uint8_t eighths = oldParameters(u)[kStripeAt];
  // A zero stripe byte counts as not set and gives 64 KB; a byte of 16 gives 128 KB.
  return eighths ? sizeCodeOfKb(eighths * 8u) : sizeCodeOfKb(kDefaultStripeEighths * 8u);
}

void setOldStripe(Unit &u, uint8_t stripeCode) {
  std::vector<uint8_t> page = oldParameters(u);
  // The byte tops out at 255, which is 2040 KB. A size under 8 KB divides to 0, which
  // oldStripeCode reads as the default.
  page[kStripeAt] = uint8_t(std::min<uint32_t>(kbOfSizeCode(stripeCode) / 8, 255));
  setOldParameters(u, page);
}

std::vector<uint8_t> renderOldImage(const Unit &u, const OldImageLayout &L) {
  std::vector<uint8_t> p(L.length);
  if (auto it = u.stores.find(imageStore(L.length)); it != u.stores.end() && it->second.size() == L.length)
    p = it->second;
  // The copy is taken before the clearing below, since the device loop compares against the old
  // entries and restores from them.
  const std::vector<uint8_t> kept = p;
  // The configuration's own bytes are rendered afresh.
  std::fill(p.begin() + L.base + 4, p.begin() + L.devices + kDeviceSize * L.deviceEntries, uint8_t(0));
  proto::ByteWriter w(p);
  size_t count = 0;
  for (const auto &d : u.config.drives) {
    if (d.number >= kMaxDrives) continue;
    // This is the highest number plus one, not how many drives exist. Drives 0 and 3 give 4, and
    // entries 1 and 2 stay zero, which applyOldImage skips for having no arms.
    count = std::max<size_t>(count, d.number + 1);
    const size_t entry = L.base + 4 + kEntrySize * d.number;
    const Layout l = layoutOf(d);
    w.u8(entry, d.state);
    w.u8(entry + 1, uint8_t(d.raid | (d.writeBack ? 0x80 : 0)));
    w.u8(entry + 2, uint8_t(l.arms));
    w.u8(entry + 3, d.state);
    for (size_t k = 0; k < l.spans.size(); ++k)
      for (size_t a = 0; a < l.spans[k].size(); ++a) {
        // For drive 0 at base 8 the entry is at 12, arm 1 at 68 and its extent for span 1 at 84.
        const size_t arm = entry + 4 + kArmSize * a, item = arm + 4 + kExtentSize * k;
        const Extent &e = l.spans[k][a];
        // Rewritten for each span, so the byte ends as the number of extents this arm holds.
        w.u8(arm, uint8_t(k + 1));
        w.u8(item, e.disk.channel);
        w.u8(item + 1, e.disk.target);
        w.u32(item + 4, e.start);
        w.u32(item + 8, e.length);
      }
  }
  w.u8(L.base, uint8_t(count));

  // The set writes a disk shared by several drives once. Disks that are neither member nor spare
  // keep a zeroed entry.
  std::set<Address> described(u.config.spares.begin(), u.config.spares.end());
  for (const auto &d : u.config.drives) described.insert(d.members.begin(), d.members.end());
  for (Address a : described) {
    const Device *dev = u.device(a);
    const size_t index = size_t(a.channel) * u.targets + a.target;
    // A disk whose index lies past the table is left out: with 16 targets per channel, channel 2
    // target 5 is index 37, beyond the 35 entries of the 3784-byte image.
    if (!dev || index >= L.deviceEntries) continue;
    const size_t at = L.devices + kDeviceSize * index;
    const uint8_t state = oldState(dev->state);
    // An entry written with the same state keeps its other bytes.
    if (kept[at] == 1 && kept[at + 3] == state) {
      std::copy_n(kept.begin() + at, kDeviceSize, p.begin() + at);
      continue;
    }
    w.u8(at, 1);
    w.u8(at + 1, kDiskFlags);
    w.u8(at + 2, state == kOldStandby ? kOldStandby : 0);
    w.u8(at + 3, state);
    w.u32(at + 8, dev->blocks);
  }
  if (L.tail) {
    // The current page replaces the one in the stored image, so a stripe set through setOldStripe
    // shows here. The 72 bytes after it stay as stored.
    const std::vector<uint8_t> page = oldParameters(u);
    std::copy(page.begin(), page.end(), p.begin() + L.devices + kDeviceSize * L.deviceEntries);
  }
  return p;
}

// All refusals come before the first write to the unit, which is what leaves it unchanged on
// failure. New checks belong above the loop that sets device states.
uint16_t applyOldImage(Unit &u, std::span<const uint8_t> image) {
  const std::optional<OldImageLayout> layout = oldImageLayoutOf(image.size());
  if (!layout) return refuse(kInvalidParameters, "an image of no known length");
  const OldImageLayout &L = *layout;
  proto::ByteReader r(image);
  const size_t count = r.u8(L.base);
  if (count > kMaxDrives) return refuse(kInvalidParameters, "more than 8 logical drives");
  // The stripe is the controller's: the image's parameter page, else the kept one.
  const uint8_t stripe =
      L.tail && r.u8(L.devices + kDeviceSize * L.deviceEntries + kStripeAt)
          ? sizeCodeOfKb(r.u8(L.devices + kDeviceSize * L.deviceEntries + kStripeAt) * 8u)
          : oldStripeCode(u);

  // Logical drives share disks, each at extents of its own; an entry
  // without arms is a number not in use.
  std::vector<LogicalDrive> drives;
  std::set<Address> members;
  for (size_t n = 0; n < count; ++n) {
    const size_t entry = L.base + 4 + kEntrySize * n;
    const size_t arms = r.u8(entry + 2);
    if (arms == 0) continue;
    LogicalDrive d;
    d.number = uint16_t(n);
    d.raid = r.u8(entry + 1) & 0x7F;
    d.writeBack = r.u8(entry + 1) & 0x80;
    d.stripeCode = stripe;
    // Arm 0 supplies the span count, and every other arm must repeat it.
    const size_t spans = r.u8(entry + 4);
    if (arms > kMaxArms || spans == 0 || spans > kMaxExtents)
      return refuse(kInvalidParameters, "a logical drive of more than 8 arms or 4 spans, or none");
    if (!spanFits(d.raid, arms)) return refuse(kInvalidParameters, "a RAID level its arm count does not suit");
    for (size_t k = 0; k < spans; ++k) {
      uint32_t start = 0, length = 0;
      for (size_t a = 0; a < arms; ++a) {
        const size_t arm = entry + 4 + kArmSize * a, item = arm + 4 + kExtentSize * k;
        if (r.u8(arm) != spans) return refuse(kInvalidParameters, "arms of one logical drive with unlike span counts");
        const Address disk{r.u8(item), r.u8(item + 1), 0};
        const Device *dev = u.device(disk);
        const uint32_t s = r.u32(item + 4), size = r.u32(item + 8);
        if (a == 0) start = s, length = size;
        if (!dev || dev->kind != DeviceKind::Disk || !dev->present || dev->state == pd::kDead)
          return refuse(kInvalidParameters, "an extent on no working disk");
        // A span's pieces lie alike on its disks, inside each.
        if (s != start || size != length) return refuse(kInvalidParameters, "extents of one span unlike in start or size");
        // The sum is made in 64 bits, as a start of 0xFFFFFFF0 and a size of 0x20 would wrap to
        // 0x10 in 32 bits and pass.
        if (size == 0 || uint64_t(s) + size > dev->blocks) return refuse(kInvalidParameters, "an extent past its disk's end");
        if (std::find(d.members.begin(), d.members.end(), disk) != d.members.end())
          return refuse(kInvalidParameters, "a disk twice in one logical drive");
        // Members are gathered span by span, the order layoutOf cuts them in, and the duplicate
        // test above therefore reaches across spans.
        d.members.push_back(disk);
      }
      // A drive of one span leaves this list empty and is described by memberStart and
      // memberBlocks alone.
      if (spans > 1) d.spans.push_back(DriveSpan{uint8_t(arms), start, length});
      if (k == 0) d.memberStart = start, d.memberBlocks = length;
    }
    for (const LogicalDrive &other : drives)
      for (const Extent &o : driveExtents(other))
        for (const Extent &e : driveExtents(d))
          if (extentsOverlap(e, o)) return refuse(kInvalidParameters, "two logical drives on the same blocks of a disk");
    members.insert(d.members.begin(), d.members.end());
    drives.push_back(std::move(d));
  }
  std::vector<Address> spares;
  for (const Device &dev : u.devices) {
    const size_t index = size_t(dev.addr.channel) * u.targets + dev.addr.target;
    // Membership wins over the device table: a disk used by a drive is not made a spare even if
    // its entry says standby.
    if (index >= L.deviceEntries || members.count(dev.addr) || dev.kind != DeviceKind::Disk) continue;
    const size_t at = L.devices + kDeviceSize * index;
    if (r.u8(at) == 1 && r.u8(at + 3) == kOldStandby && dev.present && dev.state != pd::kDead)
      spares.push_back(dev.addr);
  }

  // Drives written as they were keep their state and operation.
  for (LogicalDrive &d : drives)
    if (const LogicalDrive *old = u.drive(d.number); old && sameLayout(*old, d)) {
      // Only write-back and stripe come from the image here; the rest, such as a running rebuild,
      // is carried over from the existing drive.
      const bool writeBack = d.writeBack;
      const uint8_t stripeCode = d.stripeCode;
      d = *old;
      d.writeBack = writeBack;
      d.stripeCode = stripeCode;
    }
  for (Device &dev : u.devices) {
    if (members.count(dev.addr)) {
      // A member under rebuild keeps that state, so that rewriting the same image does not cut the
      // rebuild short.
      if (dev.state != pd::kRebuild) dev.state = pd::kOnline;
    } else if (std::find(spares.begin(), spares.end(), dev.addr) != spares.end()) {
      dev.state = pd::kHotSpare;
    } else if (dev.state == pd::kHotSpare || dev.state == pd::kSpare61) {
      // A former spare that the image no longer lists becomes an ordinary online disk.
      dev.state = pd::kOnline;
    }
  }
  // The lists are moved only now, because the steps above still read the old drives and the spare
  // list.
  u.config.drives = std::move(drives);
  u.config.spares = std::move(spares);
  u.config.groups.clear();
  settleConfiguration(u);
  u.stores[imageStore(L.length)].assign(image.begin(), image.end());
  if (L.tail) setOldParameters(u, image.subspan(L.devices + kDeviceSize * L.deviceEntries, kParameterSize));
  return 0;
}

} // namespace sim
