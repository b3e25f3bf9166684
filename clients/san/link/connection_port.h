// The configuration engine's controller port bound to a server
// connection: controller list and information, old-interface and SCSI
// commands, the configuration read and write, the parameter block, the
// error boxes and the clock of the connection's client context.
#pragma once

#include "clients/san/engine/controller_port.h"

namespace san {

class CServerConnection;

class ConnectionPort : public ControllerPort {
public:
  explicit ConnectionPort(CServerConnection &connection) : connection_(connection) {}

  int ControllerCount() override;
  int ReadFirmwareWord(uint8_t controller, uint16_t &word) override;
  int IssueControllerCommand(uint8_t controller, uint8_t opcode, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                             std::span<uint8_t> buffer) override;
  int SendScsiCommand(uint8_t controller, uint8_t channel, uint8_t target, ScsiBlock &block,
                      std::span<uint8_t> data) override;
  // Refreshes the group count from the controller information, reads the
  // configuration into the connection's tables and copies them into model.
  int ReadConfiguration(uint8_t controller, ConfigModel &model) override;
  int WriteConfigurationImage(uint8_t controller, std::span<const uint8_t> image) override;
  int ReadControllerParameters(uint8_t controller, std::array<uint8_t, 128> &block) override;
  int WriteControllerParameters(uint8_t controller, const std::array<uint8_t, 128> &block) override;
  int ApplyConfiguration(ConfigEngine &engine) override;
  int AddHotSpare(uint8_t controller, uint16_t device, uint32_t size) override;
  int SetWritePolicy(uint8_t controller, uint8_t number, bool write_back) override;
  void ShowError(const std::string &text) override;
  void Sleep(uint32_t ms) override;

private:
  CServerConnection &connection_;
};

} // namespace san
