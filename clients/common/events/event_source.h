// The device address of an event as the clients show it: one of 17 format
// texts, chosen by the address format column of the event's definition,
// filled from the event packet's address bytes and detail word.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/event_address_formats.h"

namespace common {

constexpr size_t kAddressFormatCount = 17;

// DeviceAddressFormats: every text ends in a blank.
inline constexpr const auto &DeviceAddressFormats = proto::kEventAddressFormats;
static_assert(DeviceAddressFormats.size() == kAddressFormatCount);

// FormatEventSource: the text of format index for an event. The values, in
// conversion order: format 2 controller, LUN (the logical drive), target;
// 11 controller, detail word; 12-14 controller, channel, target, LUN, then
// the detail word's bytes from the lowest; 16 controller, channel, target,
// LUN, detail word; the others controller, channel, target, LUN. A format
// takes as many as it has conversions. An index past 16 gives format 0.
std::string FormatEventSource(uint32_t index, uint8_t controller, uint32_t data, uint8_t channel, uint8_t target,
                              uint8_t lun);

} // namespace common
