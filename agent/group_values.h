// The values of the groups' attributes, taken from the records kivdrvd and
// the controller return. Pure functions of the bytes, so each rule lives in
// one place and is tested on recorded records. Each checks the record's
// length first and answers false (no value) for a short one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "agent/attribute_source.h"
#include "agent/controller_commands.h"

namespace agent {

// a2 attributes 2-30 and 41-49 from the 260-byte controller information.
bool controller_info_value(int attribute, std::span<const uint8_t> info, AttributeValue &out);
// a2FirmwareRevision: "M.mm-" and the build (types 98-109), or the turn,
// '-' and the build (other types); every digit is '0' + value.
std::string firmware_text(std::span<const uint8_t> info);
// a2 attributes 32-40 from a 64-byte statistics sum (32-36 logical drives,
// 37-40 physical devices).
bool statistics_sum_value(int attribute, std::span<const uint8_t> sums, AttributeValue &out);

// 512 shifted left by (code - 1), 64-bit then cut to 32 bits; for code 0
// the value given.
uint32_t block_shift_size(uint8_t code, uint32_t for_zero);

// a3 attributes 3, 4, 5, 6, 8 and 11 from the 128-byte logical-device
// record, for controllers below family 4 (stripe: the cache's stripe size).
// On family 4, attribute 3 maps the state and 5 and 8 come from elsewhere.
bool logical_drive_value(int attribute, std::span<const uint8_t> record, bool new_interface, uint32_t stripe,
                         AttributeValue &out);
// "Raid0", "Raid1", "Raid3", "Raid5", "Raid0+1", "JBOD"; "" for other levels.
std::string raid_level_text(uint32_t level);
// a6 attributes 3-7 from the logical-device record.
bool logical_statistics_value(int attribute, std::span<const uint8_t> record, AttributeValue &out);

// a4 attributes 4-14 and 17-20 from the 256-byte physical-device record.
bool physical_device_value(int attribute, std::span<const uint8_t> record, bool new_interface, AttributeValue &out);
// a4 bus texts from the speed value and the width in bits.
std::array<std::string, 2> bus_texts(uint16_t speed, uint8_t width);
// a7 attributes 5-8 from the physical-device record.
bool physical_statistics_value(int attribute, std::span<const uint8_t> record, AttributeValue &out);

// a8 counts of one element kind for the enclosure numbered number.
struct ElementCounts {
  uint32_t count = 0, critical = 0, failed = 0;
};
ElementCounts count_elements(uint8_t kind, const std::vector<EnvElement> &elements, uint32_t number);

// a9 columns 4-13 of an event of the given trap class (-1 for an unknown
// code): taken from event bytes 16-19 as the class carries them, else -1.
std::array<int32_t, 10> event_fields(int trap_class, std::span<const uint8_t, 4> bytes);

// a10 attributes 2-9 from the 12 bytes of battery data.
bool battery_value(int attribute, std::span<const uint8_t> data, AttributeValue &out);
// "No BBU Present" for 255; the text of the highest set bit; "Ok" for 0.
std::string battery_state_text(uint8_t status);

} // namespace agent
