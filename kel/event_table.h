// The built-in event definitions and location formats that event
// translation uses. Internal to kel/.
#pragma once

#include <cstdint>
#include <span>

// Field sizes of a definition; each text is stored with its terminator.
inline constexpr size_t KEL_EVENT_MESSAGE_MAX = 256, KEL_EVENT_SEVERITY_MAX = 64, KEL_EVENT_CAUSE_MAX = 1024,
                        KEL_EVENT_ACTION_MAX = 640;

struct EventDefinition {
  uint32_t category;  // 0..14: picks the location format
  uint32_t code;
  const char *message;
  const char *severity;  // "Information", "Warning", "Serious", "Error" or "Critical"
  const char *cause;     // one likely cause per line
  const char *action;    // one recommended action per line
};

// The two row groups, in table order: codes below 0x100, then the rest.
std::span<const EventDefinition> kelDeviceEventRows();
std::span<const EventDefinition> kelSubsystemEventRows();

// internalEventData: 237 definitions with unique codes, in table order; the
// last is 0xFFFF "Event undefined".
std::span<const EventDefinition> kelEventDefinitions();

// eventFormatStrings: the location format of each category.
inline constexpr uint32_t KEL_EVENT_CATEGORIES = 15;
std::span<const char *const, KEL_EVENT_CATEGORIES> kelEventFormats();
