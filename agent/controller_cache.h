// The controller cache: how many controllers kivdrvd knows and, per
// controller, what every attribute request needs first (its interface
// family and a few counts); and the software text block of group a5. The
// poll thread refreshes it; the main thread reads copies under its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "agent/driver_link.h"

namespace agent {

constexpr uint32_t kMaxControllers = 32;

// Interface families: 0 to 3 older firmware (configuration layouts B, A, B,
// B), 4 the new controller interface.
constexpr uint8_t kFamilyNewInterface = 4;

struct ControllerEntry {
  uint8_t family = 0;
  uint8_t configured_channels = 0;  // information byte 60
  uint8_t max_targets = 0;          // information byte 62
  uint32_t stripe_size = 0;         // information word 92
  uint32_t enclosures = 0;          // present enclosures (family 4), else information byte 64
  bool battery = false;             // bit 0 of information byte 56
};

// The family of a controller from its type code (information byte 74), its
// firmware version (bytes 33 and 32) and its actual channels (byte 61).
uint8_t controller_family(uint8_t type, uint8_t fw_major, uint8_t fw_minor, uint8_t actual_channels);

// True for the type codes of the external controllers (98-109).
constexpr bool is_external_type(uint8_t type) { return type >= 98 && type <= 109; }

// The six texts of group a5, each at most 15 characters.
constexpr size_t kSoftwareTexts = 6;
constexpr size_t kSoftwareTextMax = 15;
using SoftwareTexts = std::array<std::string, kSoftwareTexts>;

class ControllerCache {
public:
  // Cache start: the two fixed texts of the management software.
  void start();
  // Known count 0 and the four driver texts empty.
  void clear();

  // Copies the entry out (when copy is given) and returns the known count
  // when controller is below it; otherwise 0. With controller 0 and no copy
  // it answers the known count.
  uint32_t get_controller_entry(uint32_t controller, ControllerEntry *copy = nullptr) const;

  // Stores entry index and makes the known count index + 1.
  void store(uint32_t index, const ControllerEntry &entry);

  // Texts 3 to 6 (kernel driver revision and date, daemon revision and date).
  void set_driver_texts(const std::array<std::string, 4> &texts);
  SoftwareTexts software_texts() const;

private:
  mutable std::mutex mutex_;
  uint32_t count_ = 0;
  std::array<ControllerEntry, kMaxControllers> entries_{};
  SoftwareTexts texts_;
};

// Revision and date texts of a 16-byte driver version record.
// kernel_form: byte 5 as two nibbles (VQRCIOC_GETDRIVERVERSION); otherwise
// as two decimal digits (QRCIOC_GET_DRIVER_VERSION).
std::array<std::string, 2> driver_version_texts(std::span<const uint8_t> record, bool kernel_form);

// Asks both version requests and stores texts 3 to 6; a failed request
// leaves its two texts empty.
void read_driver_texts(DriverLink &link, ControllerCache &cache);

// UpdateControllerInfo: QRCIOC_GETSYSINFO for the count (the first 32
// kept), then QRCIOC_GET_CONTROLLER_INFO for each controller until one
// fails; each good one is stored.
void update_controller_info(DriverLink &link, ControllerCache &cache);

// The cache entry of one controller information record (260 bytes); link
// is asked for the enclosure list of a family-4 controller.
ControllerEntry entry_from_info(DriverLink &link, std::span<const uint8_t> info);

} // namespace agent
