// The event definition table in one piece, and the location formats.
#include "kel/event_table.h"

#include <vector>

#include "protocol/event_address_formats.h"

// Joins the device rows and the subsystem rows into one table, built on the first call and then
// kept, and hands it out beside the location formats as views that own nothing.
std::span<const EventDefinition> kelEventDefinitions() {
  static const std::vector<EventDefinition> internalEventData = [] {
    std::vector<EventDefinition> all;
    for (auto group : {kelDeviceEventRows(), kelSubsystemEventRows()})
      all.insert(all.end(), group.begin(), group.end());
    return all;
  }();
  return internalEventData;
}

std::span<const char *const, KEL_EVENT_CATEGORIES> kelEventFormats() {
  return std::span<const char *const, KEL_EVENT_CATEGORIES>(proto::kEventAddressFormats.data(), KEL_EVENT_CATEGORIES);
}
