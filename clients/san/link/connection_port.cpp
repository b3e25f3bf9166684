/*
 * Carries the engine's calls to one server connection and picks the wanted values out of its
 * replies. Replies land in the connection's shared m_Buffer, so a value has to be taken before the
 * next command is sent. Calls that work on the current controller switch it in the client context
 * for their duration and then put the former number back. Nonzero results of the connection are
 * passed on, except that a failed controller list becomes -1.
 */
#include "clients/san/link/connection_port.h"

#include "clients/san/link/config_stream.h"
#include "clients/san/link/controller_param_block.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {
// Controller information bytes.
constexpr size_t kInfoLogicalDrives = 160, kInfoFirmwareMajor = 220, kInfoFirmwareMinor = 221, kInfoGroups = 474;
constexpr size_t kListCount = 8; // header byte of the controller-list reply
// Logical-device parameters: byte 7 bits 3-5 the write policy (2 write-back).
} // namespace

// The count is a single reply byte, so 0 means an empty list and only -1 means failure.
int ConnectionPort::ControllerCount() {
  if (connection_.GetControllerList() != 0) return -1;
  return connection_.m_Buffer[kListCount];
}

// Major version in the high byte: major 3 and minor 0x21 give 0x0321. On failure word is left
// unchanged.
int ConnectionPort::ReadFirmwareWord(uint8_t controller, uint16_t &word) {
  if (const int result = connection_.GetControllerInfo(controller)) return result;
  const uint8_t *info = &connection_.m_Buffer[proto::kNcmdData];
  word = uint16_t(info[kInfoFirmwareMajor] << 8 | info[kInfoFirmwareMinor]);
  return 0;
}

int ConnectionPort::IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t p1, uint8_t p2, uint8_t p3,
                                           uint8_t p4, std::span<uint8_t> buffer) {
  return connection_.SendQrcCmd(opcode, controller, p1, p2, p3, p4, buffer);
}

int ConnectionPort::SendScsiCommand(uint8_t controller, uint8_t channel, uint8_t target, ScsiBlock &block,
                                    std::span<uint8_t> data) {
  return connection_.SendScsiBlock(controller, channel, target, block, data);
}

// The controller information must come first, since its group count bounds the group loop of the
// read. The model is filled only after a result of 0; a positive result also leaves it untouched.
int ConnectionPort::ReadConfiguration(uint8_t controller, ConfigModel &model) {
  // The groups the controller holds now, as the controller window reads them.
  if (const int result = connection_.GetControllerInfo(controller)) return result;
  const uint8_t *info = &connection_.m_Buffer[proto::kNcmdData];
  // Both counts are copied out now because the read below reuses the buffer that info points into.
  connection_.m_GroupCount = proto::get_u16le(info + kInfoGroups);
  connection_.m_ControllerLogicalDriveCount = proto::get_u16le(info + kInfoLogicalDrives);
  if (const int result = connection_.ReadConfiguration(controller)) return result;
  connection_.BuildArrayLayout(model);
  return 0;
}

int ConnectionPort::WriteConfigurationImage(uint8_t controller, std::span<const uint8_t> image) {
  return connection_.WriteConfigurationCmd(controller, image);
}

// The parameter block object is given no controller number, so the number is set in the context
// instead. The caller's block changes only on success.
int ConnectionPort::ReadControllerParameters(uint8_t controller, std::array<uint8_t, 128> &block) {
  const uint8_t saved = connection_.Context().current_controller.exchange(controller);
  ControllerParamBlock params(connection_);
  const int result = params.Read();
  // Restored before the result is examined, so a failed read also leaves the former controller
  // current.
  connection_.Context().current_controller = saved;
  if (result == 0) block = params.block;
  return result;
}

// All 128 bytes are taken from the caller and nothing is read first, so bytes meant to stay must
// already hold their present values.
int ConnectionPort::WriteControllerParameters(uint8_t controller, const std::array<uint8_t, 128> &block) {
  const uint8_t saved = connection_.Context().current_controller.exchange(controller);
  ControllerParamBlock params(connection_);
  params.block = block;
  const int result = params.Write();
  connection_.Context().current_controller = saved;
  return result;
}

int ConnectionPort::ApplyConfiguration(ConfigEngine &engine) { return connection_.ApplyConfigurationOperation(engine); }

// MakeHotspareNew takes no controller number either, hence the same switch and restore.
int ConnectionPort::AddHotSpare(uint8_t controller, uint16_t device, uint32_t size) {
  const uint8_t saved = connection_.Context().current_controller.exchange(controller);
  const int result = connection_.MakeHotspareNew(device, size);
  connection_.Context().current_controller = saved;
  return result;
}

// Read, change, write: the parameters stay in m_Buffer, one byte is altered in place, and the set
// call takes no data argument. No other command may come between the two.
int ConnectionPort::SetWritePolicy(uint8_t controller, uint8_t number, bool write_back) {
  if (const int result = connection_.GetLogDevParameter(controller, number)) return result;
  uint8_t &cache = connection_.m_Buffer[proto::kNcmdData + stream::kParamWritePolicyByte];
  cache = stream::WithWritePolicy(cache, write_back);
  return connection_.SetLogDevParameter(controller, number);
}

// Without an interaction object in the context the message is dropped.
void ConnectionPort::ShowError(const std::string &text) {
  plat::Interaction *ui = connection_.Context().interaction;
  if (!ui) return;
  plat::BoxRequest box;
  box.text = text;
  box.icon = plat::BoxIcon::Error;
  ui->ShowBox(box);
}

// The context must hold a clock; unlike the interaction object it is not optional here.
void ConnectionPort::Sleep(uint32_t ms) { connection_.Context().clock->SleepMs(ms); }

} // namespace san
