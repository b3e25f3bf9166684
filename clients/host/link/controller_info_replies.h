// The controller and device information replies the Controller
// Information and Device Information (non-disk) dialogs read, decoded
// into records: KIVS_GET_CONTROLLER_INFO_NEW (256 bytes), the
// new-interface controller record (1024 bytes), the flash descriptor's
// BIOS entry (352 bytes) and KIVS_GET_PHYS_DEVICE_INFO (112 bytes). Each
// decoder checks the length it is given before it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host {

struct ControllerInfoReply {
  uint8_t slot = 0, bus_type = 0, bus_number = 0, physical_devices = 0, memory_type = 0;
  uint8_t logical_drives = 0, max_logical_drives = 0, firmware_minor = 0, firmware_major = 0;
  uint16_t firmware_build = 0;
  uint8_t channels = 0, device_multiplier = 0, targets_per_channel = 0;
  uint8_t interrupt = 0, level_triggered = 0;
  uint32_t cache_bytes = 0;
  uint8_t revision = 0;
  uint16_t host_bus = 0; // bits 0-1 width exponent, bits 2-4 rate code
  uint32_t flash_bytes = 0;
  bool battery = false;
  std::string model; // 16 bytes, up to a NUL
};
// reply: 256 bytes (the request accepted 256); shorter: none.
std::optional<ControllerInfoReply> DecodeControllerInfo(std::span<const uint8_t> reply);
// The texts both controller dialogs show.
std::string FirmwareText(const ControllerInfoReply &r);       // "%d.%02d-%d (%02d)"
std::string InterruptText(const ControllerInfoReply &r);      // "%d (Level|Edge)"
std::string HostBusWidthText(const ControllerInfoReply &r);   // FormatBusWidth(8 << bits 0-1)
std::string HostBusSpeedText(const ControllerInfoReply &r);   // "%d MB/Sec" or "ASYNC"
std::string CacheText(const ControllerInfoReply &r);          // "%d MB(%s)", "%d MB" without a type

// The new-interface controller record: byte 176 the channel count, from
// byte 180 each channel's maximum targets. The sum over the channels it
// lists; channels whose byte lies past the record do not count.
uint32_t MaxTargetsOfChannels(std::span<const uint8_t> record);

// A BIOS image entry of the flash descriptor.
struct BiosEntry {
  uint16_t build = 0;
  uint8_t major = 0, minor = 0;
};
// The first entry of type 3 among at most five and at most the count at
// byte 10, stopping at the first absent image (u32 at 4 is 0); none when
// no such entry or the descriptor is shorter than 352 bytes.
std::optional<BiosEntry> FindBiosEntry(std::span<const uint8_t> descriptor);
// "%d.%02d-%02d"; "N/A" for an all-zero entry.
std::string BiosVersionText(const BiosEntry &entry);

struct PhysDeviceReply {
  uint8_t type = 0, ansi = 0, flags = 0;
  uint8_t fan_present = 0, power_present = 0, temperature_present = 0;
  uint32_t fan_second = 0, power_second = 0, temperature_second = 0; // u32 at 36, 40, 44
  uint32_t fan_first = 0, power_first = 0, temperature_first = 0;    // u32 at 48, 52, 56
  std::string vendor, product, revision;                              // up to a NUL
  uint16_t old_code = 0;
  uint8_t new_width = 0;
  uint16_t new_speed = 0;
};
// reply: 112 bytes (the request accepted 112); shorter: none.
std::optional<PhysDeviceReply> DecodePhysDevice(std::span<const uint8_t> reply);
// An enclosure item's state box: 4 not monitored, 2 when the first count
// is nonzero, else 1 when the second is, else 0.
int EnclosureItemState(uint8_t present, uint32_t first, uint32_t second);

} // namespace host
