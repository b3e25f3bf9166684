// The current controller's host WWN table: its read (the new-interface
// request from firmware number 1862, old command 211 below) and the SAN
// mapping page's write back, which the LUN map's save runs before the map.
#pragma once

#include "clients/san/engine/wwn_hosts.h"

namespace san {

class CServerConnection;

inline constexpr int kWwnTableRequestFirmware = 1862; // the new-interface requests from here on

// ReadWwnTable: the first 3072 bytes of the controller's table into table
// (zeroed first). Returns 0, or the failing request's result (-1, -2, or
// the controller's status word of old command 211). Shows no box.
int ReadWwnTable(CServerConnection &connection, WwnTable &table);

// WriteWwnTable: from firmware number 1862 on, the first MaxHostWwnEntries
// entries of table through the new-interface request; below it nothing is
// written and 0 returned. Returns 0 or the request's result (-1, -2);
// a firmware refusal shows no box (the caller tells it).
int WriteWwnTable(CServerConnection &connection, const WwnTable &table);

} // namespace san
