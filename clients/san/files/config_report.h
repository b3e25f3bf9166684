// The configuration report: the text file saved beside a configuration
// file for people to read. After the header line (written by the caller):
// "Begin", the sections General Info, Physical Devices, Arrays in Use,
// Logical Devices, SAN Map, Host WWNs, Enclosure Info, Enclosure Status
// and Controller Parameters, and "End". Each section starts with an empty
// line, a rule of 94 "=", its title and the rule again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/san/files/config_file_text.h"

namespace san {

class CServerConnection;
class ConfigEngine;

// ElementStatusName: 0 "Absent", 1 "OK", 2 "Failed", any other "UNKNOWN".
const char *ElementStatusName(uint8_t status);

// DecodeOldTransferRate: the transfer rate code and bus width of a drive
// on channel of an old-interface controller, from its 64-byte parameter
// block and the controller flags (byte 16 of the controller report).
struct OldTransferRate {
  int rate = 0;  // 8, 5, 20, 40 or 10; 0 asynchronous
  int width = 8; // bits
};
OldTransferRate DecodeOldTransferRate(std::span<const uint8_t, 64> params, uint8_t controller_flags, uint8_t channel);

class ConfigReportWriter {
public:
  ConfigReportWriter(CServerConnection &connection, ConfigEngine &engine, ConfigText &out);

  // WriteConfigurationReport: 0; -1 when the report stopped early: in FSI
  // mode the controller information could not be read (nothing written),
  // or a drive's request failed in Physical Devices (the lines so far
  // stay). Outside FSI mode sets the connection's group count to 1.
  int Write(uint8_t controller);

private:
  void Section(const char *title);
  void GeneralInfo();
  int PhysicalDevices();
  void ArraysInUse();
  void LogicalDevices();
  void SanMap();
  void HostWwns();
  void EnclosureInfo();
  void EnclosureStatus();
  void ControllerParameters();

  // One Physical Devices row; -1 when a drive request failed (FSI).
  int DeviceRow(uint8_t channel, uint8_t target, const std::string &state);
  bool Listed(uint8_t channel, uint8_t target) const;
  bool Fsi() const;

  CServerConnection &c_;
  ConfigEngine &engine_;
  ConfigText &out_;
  uint8_t controller_ = 0;
  // The FSI controller information, or the old controller report.
  std::array<uint8_t, 1024> info_{};
  bool info_read_ = false;
  uint8_t old_stripe_code_ = 0; // older controllers: the stripe their image keeps, 0 none
  // Old controllers: the parameter block (when read) and the controller flags.
  std::array<uint8_t, 64> old_params_{};
  bool old_params_read_ = false;
  uint8_t controller_flags_ = 0;
  // The listed-devices set: channel and target of each drive listed, in
  // listing order.
  struct ListedDevice {
    uint16_t ordinal;
    uint8_t channel, target;
  };
  std::vector<ListedDevice> listed_;
};

} // namespace san
