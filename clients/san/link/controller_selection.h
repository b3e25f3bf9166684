// What the controller window does when a controller becomes current, as
// far as the server link and the configuration engine rely on it: the
// connection's controller description from the controller report (command
// 47) and, on new-interface controllers, the controller information; the
// engine's limits and its device records from the server's device list;
// the engine's start; and the connection's configuration read.
#pragma once

#include <cstdint>

namespace san {

class CServerConnection;
class ConfigEngine;

// The controller's report and its description.
struct ControllerReport {
  uint16_t firmware_number = 0; // report bytes 28-29, low byte first
  uint16_t feature_word = 0;    // report word at 110; bit 8 the new interface
  uint8_t channels = 0;         // report byte 36
  uint8_t sub_kind = 0;         // report byte 37: 6 selects the 4660-byte family
  uint8_t targets = 0;          // report byte 38
  uint8_t type_code = 0;        // report byte 109
};

// The configuration family by firmware number: 0 below 787, 2 below 1635
// (3 with sub-kind 6), 4 from 1635.
int ConfigurationFamily(uint16_t firmware_number, uint8_t sub_kind);

// Makes controller current. 0; -2 when its report cannot be read; 1 when
// the engine could not start; else the connection's configuration read's
// failure (the description and the engine are set by then).
int SelectController(CServerConnection &connection, ConfigEngine &engine, uint8_t controller);

} // namespace san
