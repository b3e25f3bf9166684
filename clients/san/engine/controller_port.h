// ControllerPort: every call the configuration engine makes to a
// controller, and the user and the clock. The server link binds it to the
// current connection (clients/san/connection_port.h); tests drive the
// engine through a table-driven fake.
//
// Every call names its controller; statuses are 0 for success, else the
// connection's failure value or the controller's status word.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"

namespace san {

class ConfigEngine;

// Controller status of a configuration read that found no configuration.
inline constexpr int kStatusNoConfiguration = 2;

// The SCSI command block of a device command (88 bytes): byte 0 channel <<
// 4 | target, 1 control, u16 at 2 data length, u32 at 4 data reference, 8
// CDB length, 9 sense length, 10-21 the CDB, 22-85 sense, 86 SCSI status.
inline constexpr size_t kScsiBlockSize = 88;
using ScsiBlock = std::array<uint8_t, kScsiBlockSize>;

class ControllerPort {
public:
  virtual ~ControllerPort() = default;

  // The controller-list request: the server's controller count, or -1 when
  // the request failed.
  virtual int ControllerCount() = 0;

  // The new-interface controller information: firmware word = information
  // byte 220 << 8 | byte 221. 0, or the failure status (word unchanged).
  virtual int ReadFirmwareWord(uint8_t controller, uint16_t &word) = 0;

  // One old-interface controller command with four parameter bytes; data
  // goes out of or comes back into buffer by the opcode's rule.
  virtual int IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t p1, uint8_t p2, uint8_t p3,
                                     uint8_t p4, std::span<uint8_t> buffer) = 0;

  // A SCSI command for the device at channel:target. The block's control
  // byte sets the transfer (0x21 128 bytes into data, 0x22 the CDB's
  // parameter length out of data); a SCSI status and sense come back into
  // the block (bytes 86, 22-85). 0, or the failure or SCSI status.
  virtual int SendScsiCommand(uint8_t controller, uint8_t channel, uint8_t target, ScsiBlock &block,
                              std::span<uint8_t> data) = 0;

  // New-interface controllers: reads the configuration into model, which
  // holds the engine's as-read model on entry. 0 or a failure status; on
  // failure the engine discards model.
  virtual int ReadConfiguration(uint8_t controller, ConfigModel &model) = 0;

  // Old controllers: writes a configuration image. 0 or the status.
  virtual int WriteConfigurationImage(uint8_t controller, std::span<const uint8_t> image) = 0;

  // New-interface controllers: the 128-byte parameter block, read with up
  // to three tries and written once. 0 or the failure.
  virtual int ReadControllerParameters(uint8_t controller, std::array<uint8_t, 128> &block) = 0;
  virtual int WriteControllerParameters(uint8_t controller, const std::array<uint8_t, 128> &block) = 0;

  // New-interface controllers: writes the engine's working model against
  // its saved model by the wizard's operation type. 0 or the failure.
  virtual int ApplyConfiguration(ConfigEngine &engine) = 0;

  // New-interface controllers, changes that leave the rest of the
  // configuration alone: a drive of no configuration becomes a hot spare
  // (its one hot-spare device record); a logical drive's write policy in
  // its logical-device parameters (read, changed, written back). 0 or the
  // failure.
  virtual int AddHotSpare(uint8_t controller, uint16_t device, uint32_t size) = 0;
  virtual int SetWritePolicy(uint8_t controller, uint8_t number, bool write_back) = 0;

  // An error box with the text.
  virtual void ShowError(const std::string &text) = 0;
  // Waits ms milliseconds.
  virtual void Sleep(uint32_t ms) = 0;
};

} // namespace san
