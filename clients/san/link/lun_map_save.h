// The configuration commit's LUN-map step: before the configuration is
// written, the map the wizard's mode calls for goes to the controller.
#pragma once

#include <cstdint>
#include <functional>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/lun_map_image.h"

namespace san {

class CServerConnection;

// What the step reads of the controller, the edition and the wizard.
struct LunMapCommit {
  int wizard_mode = 0;
  uint16_t firmware_number = 0;
  bool fsi = false;                // the controller is in FSI mode
  bool duplex = false;             // bit 2 of its capability word
  int brand_code = 0;              // the edition's
  int controller_drive_count = 0;  // logical drives the controller has
  const LogicalDriveTable *planned = nullptr;
  // The controller's link type; asked only for a restricted default map.
  std::function<int()> link_type;
  // The SAN mapping page's WWN-table write (firmware 1862 on, modes 0-2):
  // non-zero on success. Empty when the page never opened: nothing is
  // written.
  std::function<int()> write_wwn_table;
};

inline constexpr uint32_t kLunMapSettleMs = 10000;
inline constexpr uint8_t kDuplexCapability = 0x04; // ControllerCapabilityWord bit 2

// SaveLunMap: modes 0-2 the working map (after the WWN table from firmware
// 1862); mode 4 the file's map, or like 5 and 8 a default one; modes 6
// and 9 the controller's map read back with the added drives given
// sequential LUNs. Other modes write nothing and succeed. Returns 1 after
// a 10 s settle wait on the context's clock; 0 after the transfer's box
// (when one failed) and "LUN Map write failure.\nConfiguration save cannot
// be completed." — the commit then stops.
int SaveLunMap(CServerConnection &link, LunMaps &maps, const LunMapCommit &commit);

} // namespace san
