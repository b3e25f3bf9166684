// The Disk Arrays page's part in an expansion of firmware up to 6.09 that
// the assisted or automatic wizard proposed and the Details sheet shows
// (wizard modes 7 and 11): the array to grow, the unused drives that join
// it, and the planned logical drive over the space they add. The page runs
// these when it becomes active with the configuration to read again.
#pragma once

#include <cstdint>

namespace host {

class CConfigEditor;
class DiskArraysEditing;
struct CLogDrvItem;
struct ExpandArrayInfo;

// The array an expansion grows, by its number: in the order of x's
// expandable arrays, the first one for which an unused drive is at least as
// large as its member size (none: the first listed); among that one and the
// later entries, one with fewer members and a fitting drive replaces it
// (the first such on ties). -1 when the list is empty.
int ChooseExpansionTarget(const CConfigEditor &editor, const ExpandArrayInfo &x);

// Moves every unconfigured unused drive at least as large as the target's
// member size that passes the page's drop rule into the target array (x's
// target_array); each one's slot key joins x's added drives and it leaves
// the unused list. Returns how many joined (0 without a target array).
int AddQualifyingDrives(DiskArraysEditing &page, CConfigEditor &editor, ExpandArrayInfo &x);

// The planned logical drive of the expansion in the first group: the
// logical size of x's capacity at x's RAID code over the target's member
// count (MB), state online, selected, with the lowest free number. Null
// without a group.
CLogDrvItem *AddExpansionLogicalDrive(CConfigEditor &editor, const ExpandArrayInfo &x);

} // namespace host
