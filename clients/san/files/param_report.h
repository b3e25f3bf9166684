// The configuration report's last section: a controller's parameter block
// decoded field by field, one line per field in byte order: the byte
// offset, the field's name, its value and what it means.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace san {

// PortSpeedName: 0 "AutoNegotiate", 1 "1GB/sec", 2 "2GB/sec", 3 "4GB/sec",
// 4 "10GB/sec", any other "Unknown".
const char *PortSpeedName(uint8_t code);

// The lines of a new-interface controller's 128-byte ControllerParamBlock.
std::vector<std::string> ControllerParamLines(std::span<const uint8_t, 128> block);
// The lines of an old controller's 64-byte OldControllerParams.
std::vector<std::string> OldControllerParamLines(std::span<const uint8_t, 64> block);

} // namespace san
