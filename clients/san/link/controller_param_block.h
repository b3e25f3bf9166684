// ControllerParamBlock: the 128-byte parameter block of new-interface
// controllers, read and written through a connection's pass-through
// (GETCONTROLLERPARAMETER 208, SETCONTROLLERPARAMETER 209) for the
// application's current controller.
//
// Writers work read-modify-write: the block comes from the controller,
// only the bits a writer owns change, and every other byte goes back as
// it was read. Layout (multi-byte values little-endian): u32 Firmware
// Control at 0; 4 Fault Management; 5 Background Task Rate; 6 Cache Line
// Size; 7 OEM Code; 8 Disk Startup Mode; 9 Devices to Spin; 10, 11 Start
// Delays; 12 Ulmar Control 1; 13 FTPO Control (bits 4-6 the host-port
// topology); 14 Ulmar Control 2; 15 Serial Port Usage; 16 Baud Rate; 17
// Serial Control; 18 Developer Flag; 19 Fibre Control; 20-22 Master Slave
// Controls; 23 Queue Limit; 24-27 Hard Loop Ids; 28-44 and 45-61 the
// controller names; 64 Initiator ID; 65 Startup Option; 66 Reboot On
// Failure; 67 Debug Dump; 74-97 the channel speeds; the rest reserved.
#pragma once

#include <array>
#include <cstdint>

namespace san {

class CServerConnection;

// The option pages' field groups (groupChanged).
enum ParamGroup { kParamBasic, kParamAdvanced, kParamExpert, kParamFibre, kParamSpeeds, kParamGroupCount };

class ControllerParamBlock {
public:
  explicit ControllerParamBlock(CServerConnection &connection);
  virtual ~ControllerParamBlock() = default;

  // Clears the block and reads it with up to 3 tries, no pause between
  // them. 0, or the last try's result (the block then stays all zero).
  int Read();
  // One read; the block is changed only on success. 0, -1 or -2.
  int ReadOnce();
  // Sends the block once. The connection's result (0, -1 or -2).
  int Write();

  std::array<uint8_t, 128> block{};
  // The options sheet's edited holder: fields and groups that differ from
  // its reference holder.
  int32_t changeCount = 0;
  std::array<int32_t, kParamGroupCount> groupChanged{};

private:
  CServerConnection &connection_;
};

} // namespace san
