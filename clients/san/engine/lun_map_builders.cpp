/*
 * Fills LUN map images with defaults and adds LUNs for new drives. The restricted default takes a
 * port mask, which RestrictedPortMask can supply from the link type and topology, and deals the
 * drives out over those ports. AssignSequentialLuns instead works on an image already filled,
 * since the LUNs it finds there decide which ones are free.
 */
#include "clients/san/engine/lun_map_builders.h"

#include <bit>

#include "clients/san/engine/default_lun_maps.h"

namespace san {
namespace {

constexpr uint8_t kMappedAllHosts = kLunMapped | kLunHostListValid; // 0x90
constexpr int kOldLunCount = 8;

} // namespace

const char *TopologyName(int topology) {
  switch (topology) {
  case kTopologyInactivePort:
  case kTopologyInactivePort2: return "Inactive Port";
  case kTopologyMultiPort: return "Multi-Port";
  case kTopologyMultiTid: return "Multi-TID";
  case kTopologyMasterSlave: return "Master/Slave";
  }
  return "";
}

uint8_t RestrictedPortMask(int link_type, std::optional<int> topology) {
  if (link_type != 2 || !topology) return kPortsC0P0C1P0;
  switch (*topology) {
  case kTopologyInactivePort: return 0x9;
  case kTopologyMultiPort:
  case kTopologyMultiTid: return 0xF;
  case kTopologyMasterSlave: return 0x3;
  }
  return kPortsC0P0C1P0;
}

bool DefaultLunMapRestricted(int brand_code, bool duplex) { return (brand_code == 1 || brand_code == 2) && duplex; }

void BuildDefaultLunMap(LunMapImage &image, bool fsi, bool restricted, uint8_t port_mask, int brand_code) {
  image.fill(0);
  if (!fsi) return LunMap32ToImage(DefaultLunMap32(restricted), image);
  if (!restricted) {
    for (size_t d = 0; d < kLunMapDrives; ++d)
      for (size_t p = 0; p < kLunMapPorts; ++p) {
        image[LunMapEntryOffset(d, p) + kLunEntryFlags] = kMappedAllHosts;
        image[LunMapEntryOffset(d, p) + kLunEntryLun] = uint8_t(d);
      }
    return;
  }
  // Every entry starts as host-restricted and unmapped; the loop at the end then overwrites one
  // port entry per drive.
  for (size_t d = 0; d < kLunMapDrives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) image[LunMapEntryOffset(d, p) + kLunEntryFlags] = kLunHostsRestricted;
  if (brand_code == 2) return;
  size_t ports[kLunMapPorts];
  size_t n = 0;
  for (size_t p = 0; p < kLunMapPorts; ++p)
    if (port_mask & (1u << p)) ports[n++] = p;
  // An empty mask leaves all drives unmapped and must stop here, because d % n would divide by
  // zero.
  if (n == 0) return;
  for (size_t d = 0; d < kLunMapDrives; ++d) {
    // Mask 0x9 gives ports 0 and 3, so n is 2 and drive 5 goes to port 3 at LUN 5 / 2 = 2.
    uint8_t *entry = &image[LunMapEntryOffset(d, ports[d % n])];
    entry[kLunEntryFlags] = kMappedAllHosts;
    entry[kLunEntryLun] = uint8_t(d / n);
  }
}

void AssignSequentialLuns(int start, int end, LunMapImage &image) {
  if (start < 0) start = 0;
  if (end > int(kLunMapDrives)) end = int(kLunMapDrives);
  for (size_t p = 0; p < kLunMapPorts; ++p)
    for (int j = start; j < end; ++j) {
      uint32_t used = 0;
      // Scans all drives before j, so the LUNs given out earlier in this loop count as used too.
      for (int i = 0; i < j; ++i) {
        const uint8_t *entry = &image[LunMapEntryOffset(size_t(i), p)];
        if ((entry[kLunEntryFlags] & kLunMapped) && entry[kLunEntryLun] < kOldLunCount) used |= 1u << entry[kLunEntryLun];
      }
      if (used == 0xFF) continue;
      uint8_t *entry = &image[LunMapEntryOffset(size_t(j), p)];
      entry[kLunEntryFlags] = kMappedAllHosts;
      // The count of low one bits is the lowest free LUN: used 00001011 gives 2. The test for 0xFF
      // above keeps it below 8.
      entry[kLunEntryLun] = uint8_t(std::countr_one(used));
    }
}

// A negative start counts as 0, and a start past the end comes back unchanged.
int FirstUnusedEntry(const LogicalDriveTable &planned, int start) {
  int i = start < 0 ? 0 : start;
  while (i < int(planned.size()) && planned[size_t(i)].logical_size != 0) ++i;
  return i;
}

} // namespace san
