// ControllerPort: every call the configuration engine makes to a
// controller. The server link binds it to the current connection; tests
// drive the engine through a table-driven fake.
//
// Every call names its controller; statuses are 0 for success, else the
// connection's failure value or the controller's status word.
#pragma once

#include <cstdint>
#include <span>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"

namespace san {

// A device probe's input and result: the engine's record and display kind
// of the device, which the probe overwrites with what it found.
struct DeviceProbe {
  DeviceRecord record;
  uint8_t display_kind = kDisplayUnusable;
};

// Controller status of a configuration read that found no configuration.
inline constexpr int kStatusNoConfiguration = 2;

class ControllerPort {
public:
  virtual ~ControllerPort() = default;

  // The controller-list request: the server's controller count, or -1 when
  // the request failed.
  virtual int ControllerCount() = 0;

  // The new-interface controller information: firmware word = information
  // byte 220 << 8 | byte 221. 0, or the failure status (word unchanged).
  virtual int ReadFirmwareWord(uint8_t controller, uint16_t &word) = 0;

  // One old-interface controller command (opcode 4: the 88-byte SCSI block
  // in buffer) with four parameter bytes; reply data lands in buffer.
  // 0, or the connection's or the controller's status.
  virtual int IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t p1, uint8_t p2,
                                     uint8_t p3, uint8_t p4, std::span<uint8_t> buffer) = 0;

  // Reads the controller's configuration into model, which holds the engine's
  // as-read model on entry (what the read does not describe stays). 0,
  // kStatusNoConfiguration, or another failure status; on failure the
  // engine discards model.
  virtual int ReadConfiguration(uint8_t controller, ConfigModel &model) = 0;

  // Probes one device (index = channel x targets + target) whose as-read
  // state is given. 0: usable, probe holds the device's record, size and
  // display kind; 1: unusable.
  virtual int ProbeDevice(uint8_t controller, uint16_t device, uint8_t as_read_state,
                          DeviceProbe &probe) = 0;

  // The drive-size file's usable size in MB for the record's model name,
  // 0 when the file gives none.
  virtual uint32_t ReadDriveSizeFile(const DeviceRecord &record) = 0;
};

} // namespace san
