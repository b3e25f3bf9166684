/*
 * Moves the parameter block between the connection's shared buffer and a copy of its own, so that
 * edits outlast later commands that reuse the buffer; each call addresses whichever controller is
 * current at that moment.
 */
#include "clients/san/link/controller_param_block.h"

#include <algorithm>

#include "clients/san/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {
constexpr int kReadTries = 3;
}

ControllerParamBlock::ControllerParamBlock(CServerConnection &connection) : connection_(connection) {}

int ControllerParamBlock::Read() {
  block.fill(0);
  int result = -1;
  // The starting value of -1 lets the first try run, and the first 0 ends the loop.
  for (int attempt = 0; attempt < kReadTries && result != 0; ++attempt) result = ReadOnce();
  return result;
}

int ControllerParamBlock::ReadOnce() {
  const int result = connection_.GetControllerParameter(connection_.Context().current_controller.load());
  if (result == 0)
    std::copy_n(connection_.m_Buffer.begin() + proto::kNcmdData, block.size(), block.begin());
  return result;
}

int ControllerParamBlock::Write() {
  // The wrapper clears only the frame, so the block behind it travels.
  std::copy(block.begin(), block.end(), connection_.m_Buffer.begin() + proto::kNcmdData);
  return connection_.SetControllerParameter(connection_.Context().current_controller.load());
}

} // namespace san
