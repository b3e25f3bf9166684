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

// BuildDefaultLunMap: image cleared, then the default map. Older
// controllers: the 32-byte default (every drive 0-7 on all ports at its own
// LUN, or restricted: even drives on C0P0, odd on C1P1, drive d at LUN
// d / 2). The new interface: every drive i on all ports at LUN i; or
// restricted: every entry host-restricted, then (unless brand_code is 2)
// drive i on the (i mod n)th of the n ports the controller's topology opens
// (read with old command 61; mask 5 when it cannot be read, after "Error in
// connecting selected server.") at LUN i / n.
void BuildDefaultLunMap(CServerConnection &connection, bool restricted, LunMapImage &image, int link_type,
                        int brand_code);

} // namespace san
