// The LUN map's transfer between the client's image and the current
// controller: 144-byte drive records through TransferSanMap, or the older
// 32-byte map below firmware number 1379.
#pragma once

#include <cstdint>

#include "clients/san/engine/lun_map_image.h"

namespace san {

class CServerConnection;

inline constexpr uint8_t kLunMapRead = 0xD1;
inline constexpr uint8_t kLunMapWrite = 0xD2;

// TransferLunMap: kind kLunMapRead fills image from the controller,
// kLunMapWrite sends it; 32 drive records in FSI mode, else 8, stopping at
// the first that fails (a read keeps the records from there on as they
// were). The last record of a write carries the last-flag unless
// wizard_mode is 0, 4, 5 or 8. Returns 1 on success; 0 after the error box
// "LUN Map %s failed, code 0x%04x, %s".
int TransferLunMap(CServerConnection &connection, uint8_t kind, LunMapImage &image, int wizard_mode);

// TransferOldLunMap: the same contract for firmware numbers below 1379:
// old commands 89 (read) and 88 (write) of the 32-byte map, up to 3 tries
// 1 s apart. A read fills drives 0-7 and clears the rest of image.
int TransferOldLunMap(CServerConnection &connection, uint8_t kind, LunMapImage &image);

// ReadRestrictedPorts: the port set (bit p for port entry p) a restricted
// default map spreads the drives over in FSI mode. Link type 2 follows the
// current controller's host-port topology (GETCONTROLLERPARAMETER 208); an
// unreadable topology is told ("Error in connecting selected server.") and
// gives C0P0 and C1P0, as every other link type does without a read.
uint8_t ReadRestrictedPorts(CServerConnection &connection, int link_type);

} // namespace san
