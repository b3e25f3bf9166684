// The texts that show where an event happened, by the address format (or
// category) of its definition: the clients' event definitions use all 17,
// the storage-management library's location lines the first 15. Every
// text ends in a blank.
#pragma once

#include <array>

namespace proto {

inline constexpr std::array<const char *, 17> kEventAddressFormats = {
    "   ",
    "ctl: %d chn: %d tgt: %d ",
    "ctl: %d logdrv: %d ",
    "ctl: %d ",
    "ctl: %d chn: %d tgt: %d Fan: %d ",
    "ctl: %d chn: %d tgt: %d Power Supply: %d ",
    "ctl: %d chn: %d tgt: %d Heat Sensor: %d ",
    "ctl: %d chn: %d ",
    "ctl: %d enclosure: %d unit: %d ",
    "ctl: %d enclosure: %d ",
    "ctl: %d Abort Code: 0x%02x%02x ",
    "ctl: %d param: 0x%04x ",
    "wayvane: Curr HBTL: %x,%x,%x,%x ",
    "wayvane: Last HBTL: %x,%x,%x,%x ",
    "wayvane: Prev HBTL: %x,%x,%x,%x Curr HBTL: %x,%x,%x,%x ",
    "ctl: %d Version: %d.%02d-%02d ",
    "ctl: %d Version: %d.%02d-%02d Param: 0x%08x ",
};

} // namespace proto
