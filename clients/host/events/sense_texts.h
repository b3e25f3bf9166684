// The SCSI sense-code texts of kiv2cl's request-sense events: a table of
// 468 texts, entry 0 the general advice, entries 1-467 the additional
// sense codes (SPC) and the controller's own drive-kill codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

constexpr size_t kSenseTextCount = 468;

// GetSenseTextIndex: the entry of key (ASC x 256 + ASCQ): the standard's
// pairs their own entries, any ASC 0x70 entry 295, the controller's codes
// 0x8000-0x800C entries 308-320, anything else 0 (no text).
int GetSenseTextIndex(uint16_t key);

// The text of an entry; "" past the table.
const char *SenseText(int index);

} // namespace host
