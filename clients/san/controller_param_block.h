// ControllerParamBlock: the 128-byte parameter block of new-interface
// controllers, read and written through a connection's pass-through
// (GETCONTROLLERPARAMETER 208, SETCONTROLLERPARAMETER 209) for the
// application's current controller.
#pragma once

#include <array>
#include <cstdint>

namespace san {

class CServerConnection;

class ControllerParamBlock {
public:
  explicit ControllerParamBlock(CServerConnection &connection);

  // Clears the block and reads it with up to 3 tries. 0, or the last
  // try's result (the block then stays all zero).
  int Read();
  // One read; the block is changed only on success. 0, -1 or -2.
  int ReadOnce();
  // Sends the block. The connection's result.
  int Write();

  std::array<uint8_t, 128> block{};

private:
  CServerConnection &connection_;
};

} // namespace san
