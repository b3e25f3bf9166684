// What the views make of a physical device's state byte (the display kind,
// the older interface's state) and the capacity of a disk array from the
// configuration engine's tables.
#pragma once

#include <array>
#include <cstdint>

namespace san {

class ConfigEngine;

// The display kinds' names, by kind; the drive pictures use kinds 0
// online, 1 unconfigured, 2 hot spare, 3 dead and 7 rebuild failed.
inline constexpr std::array<const char *, 19> kDeviceStateNames = {
    "Online",  "Unconfigured", "HotSpare", "Offline", "Adding Capacity", "Rebuilding", "Rebuilding",
    "Rebuild Failed", "Critical", "Unknown", "CDROM",  "Tape",           "Online",     "Critical",
    "Offline", "Host",         "Others",   "Blank",   "Checking Consistency"};

// GetDeviceDisplayKind: the display kind of a state byte, by the
// controller's interface and firmware number. Every state without a kind
// of its own is 1 (unconfigured).
//   new interface, firmware 1635 on: 0, 8 -> 3; 1 -> 0; 3 -> 5; 33 -> 2; 130 -> 7
//   new interface, below 1635 (bit 2 cleared first): 1 -> 0; 3 -> 5; 8 -> 3; 9 -> 8; 33 -> 2
//   old interface: 0 -> 3; 2 -> 5; 3 -> 0; 16 -> 2; 130 -> 7
int GetDeviceDisplayKind(uint8_t state, bool new_interface, int firmware_number);

// InNoConfiguration: a disk its controller keeps in no configuration: the
// device record's configured flag is clear, or, in the new interface's
// state coding, the state byte with bit 2 cleared is 0 (that interface
// reports its free disks as configured in state 0). The device dialogs
// and the wizard's drive lists both read free disks by this rule.
bool InNoConfiguration(uint8_t state, bool configured, bool new_interface);

// ConvertDeviceStateToLegacy: a new-interface state (bit 2 cleared first)
// as the older interface has it: 1 -> 3, 3 -> 2, 8 -> 0, 33 -> 16, any
// other -> 4.
uint8_t ConvertDeviceStateToLegacy(uint8_t state);

// ArrayCapacity: the capacity in blocks of working disk array index from
// its members' device sizes, a member without one taking its recorded
// size, up to the first member that has neither: their sum with mixed
// drive sizes, else the smallest times the member count. 0 for an index
// outside the table.
uint32_t ArrayCapacity(ConfigEngine &engine, int index, bool mixed_sizes);

} // namespace san
