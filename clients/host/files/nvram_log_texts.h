// The texts of a controller's NVRAM error log entries: the "NVRAM Error
// Log" page's columns, the event names and the entry's lines in the
// controller log report.
#pragma once

#include <string>
#include <vector>

#include "clients/host/link/nvram_log.h"

namespace host {

// The event's name from the suite's event list ("VXLEV_..."), or "0x%02x"
// of the code for a code it does not name.
std::string NvramEventName(uint32_t code);
// The time of an entry: the 24-character date text when t reads as a date
// after 1970; otherwise (seconds since the controller started, or a time
// the local clock refuses) "Days:%ld " (days not 0), "%ld Hr " (hours not
// 0), "%ld Min " and "%ld Sec since system started." with a line end
// when line_end is set.
std::string NvramTimeText(uint32_t t, bool line_end);
// The page's columns: "Seq", "Device Address", "Message", "Sense Data", "Time".
std::vector<std::string> NvramRow(const NvramLogEntry &entry);
// The entry's part of the controller log report; controller is the
// page's controller number.
std::string NvramReportEntry(const NvramLogEntry &entry, uint8_t controller);

} // namespace host
