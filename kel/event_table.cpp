// The event definition table in one piece, and the location formats.
#include "kel/event_table.h"

#include <vector>

namespace {

constexpr const char *eventFormatStrings[KEL_EVENT_CATEGORIES] = {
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
};

} // namespace

std::span<const EventDefinition> kelEventDefinitions() {
  static const std::vector<EventDefinition> internalEventData = [] {
    std::vector<EventDefinition> all;
    for (auto group : {kelDeviceEventRows(), kelSubsystemEventRows()})
      all.insert(all.end(), group.begin(), group.end());
    return all;
  }();
  return internalEventData;
}

std::span<const char *const, KEL_EVENT_CATEGORIES> kelEventFormats() { return eventFormatStrings; }
