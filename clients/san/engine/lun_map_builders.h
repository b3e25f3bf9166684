// The LUN maps the client makes itself: the default map a new
// configuration gets, the port set a restricted default uses, and the
// sequential LUNs of logical drives added to a controller's map.
#pragma once

#include <cstdint>
#include <optional>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/lun_map_image.h"

namespace san {

// Host-port topology codes (SelectedTopology); -1 while not known.
inline constexpr int kTopologyInactivePort = 0;
inline constexpr int kTopologyMultiPort = 1;
inline constexpr int kTopologyInactivePort2 = 2; // shown as "Inactive Port"
inline constexpr int kTopologyMultiTid = 3;
inline constexpr int kTopologyMasterSlave = 4;
// The topologies' names as the pages show them; "" outside 0-4.
const char *TopologyName(int topology);

// Port-set masks: bit p for port entry p (C0P0, C0P1, C1P0, C1P1).
inline constexpr uint8_t kPortsC0P0C1P0 = 0x5;

// RestrictedPortMask: the ports a restricted default map spreads the drives
// over. Link type 2 follows the topology (0: C0P0 and C1P1; 1 and 3: all
// four; 4: C0P0 and C0P1); every other case, an unknown topology included,
// gives C0P0 and C1P0.
uint8_t RestrictedPortMask(int link_type, std::optional<int> topology);

// DefaultLunMapRestricted: whether the default map is the restricted one (brand
// codes 1 and 2 on a controller with the duplex flag).
bool DefaultLunMapRestricted(int brand_code, bool duplex);

// BuildDefaultLunMap: image cleared, then outside FSI mode the fixed
// 32-byte default; in FSI mode every drive on every port at its own LUN,
// or (restricted) every entry host-restricted and, unless the brand code
// is 2, drive i on the i mod n-th port of port_mask at LUN i / n.
void BuildDefaultLunMap(LunMapImage &image, bool fsi, bool restricted, uint8_t port_mask, int brand_code);

// AssignSequentialLuns: on every port, each drive from start to end - 1
// gets the lowest LUN 0-7 that no mapped drive before it uses there; a port
// with all eight in use keeps the drive's entry as it is.
void AssignSequentialLuns(int start, int end, LunMapImage &image);

// FirstUnusedEntry: the index of the first entry of planned from start on
// whose logical size is 0 (the table's size when all are in use).
int FirstUnusedEntry(const LogicalDriveTable &planned, int start);

} // namespace san
