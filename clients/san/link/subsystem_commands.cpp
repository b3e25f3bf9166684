// The battery unit and the active-active shutdown of the current
// controller: subsystem data kinds read (112) and set (113), as
// pass-through sub-opcodes on new-interface controllers and as old
// commands on the others (kind and values as the parameters).
#include <algorithm>
#include <cstring>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {
constexpr uint8_t kGetSubsystemData = 112; // VQRCIOCTL_GET_SUBSYSTEM_DATA, and the old opcode
constexpr uint8_t kSetSubsystemData = 113; // VQRCIOCTL_SET_SUBSYSTEM_DATA, and the old opcode
constexpr size_t kKind = 114, kValue = 115;

// Subsystem data kinds.
constexpr uint8_t kBattery = 16;
constexpr uint8_t kBatteryAction = 18;
constexpr uint8_t kShutdownStatus = 33;
constexpr uint8_t kShutdownControl = 34;

// Battery actions (kind 18) and shutdown controls (kind 34).
constexpr uint8_t kRecondition = 1, kDischarge = 2, kStopBattery = 3, kFastCharge = 4;
constexpr uint8_t kPrepareShutdown = 1, kCancelShutdown = 2;
} // namespace

int CServerConnection::GetSubsystemData(uint8_t kind, std::span<uint8_t> out) {
  if (!m_NewInterface) return SendQrcCmd(kGetSubsystemData, CurrentController(), kind, 0, 0, 0, out);
  ClearBuffer();
  m_Buffer[proto::kNcmdSubOpcode] = kGetSubsystemData;
  m_Buffer[kKind] = kind;
  const int result = SendNcmdToCurrentController(uint32_t(out.size()), kDirFromController);
  if (result == 0) std::memcpy(out.data(), &m_Buffer[proto::kNcmdData], out.size());
  return result;
}

int CServerConnection::SetSubsystemData(uint8_t kind, uint8_t value0, uint8_t value1) {
  if (!m_NewInterface) return SendQrcCmd(kSetSubsystemData, CurrentController(), kind, value0, value1, 0, {});
  ClearBuffer();
  m_Buffer[proto::kNcmdSubOpcode] = kSetSubsystemData;
  m_Buffer[kKind] = kind;
  m_Buffer[kValue] = value0;
  m_Buffer[kValue + 1] = value1;
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::GetBbuInfo(std::span<uint8_t, 12> out) { return GetSubsystemData(kBattery, out); }

int CServerConnection::SetBbuAlarmThreshold(uint16_t value) {
  return SetSubsystemData(kBattery, uint8_t(value), uint8_t(value >> 8));
}

int CServerConnection::BbuAction(uint8_t action) { return SetSubsystemData(kBatteryAction, action, 0); }
int CServerConnection::StartBbuRecondition() { return BbuAction(kRecondition); }
int CServerConnection::StartBbuDischarge() { return BbuAction(kDischarge); }
int CServerConnection::StopBbuOperation() { return BbuAction(kStopBattery); }
int CServerConnection::StartBbuFastCharge() { return BbuAction(kFastCharge); }

int CServerConnection::GetShutdownStatus(std::span<uint8_t, 4> out) { return GetSubsystemData(kShutdownStatus, out); }
int CServerConnection::PrepareShutdown() { return SetSubsystemData(kShutdownControl, kPrepareShutdown, 0); }
int CServerConnection::CancelShutdown() { return SetSubsystemData(kShutdownControl, kCancelShutdown, 0); }

} // namespace san
