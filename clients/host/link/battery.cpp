// The battery backup unit of the current controller: its status record
// (subsystem data kind 16) and its settings and actions (kinds 16 and 18),
// through the pass-through frame on the new interface, under the
// controller lock, and through old opcodes 112 and 113 otherwise.
#include <algorithm>
#include <cstring>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {
constexpr uint8_t kGetSubsystemData = 112, kSetSubsystemData = 113; // sub-opcodes and old opcodes alike
constexpr uint8_t kBatteryStatus = 16, kBatteryAction = 18;
constexpr size_t kKind = 114, kValue = 115;
constexpr uint32_t kBbuStatusSize = 12;
constexpr uint8_t kRecondition = 1, kDischarge = 2, kStop = 3, kFastCharge = 4;
} // namespace

int CServerConnection::GetBbuInfo(std::span<uint8_t, 12> out) {
  if (!m_NewInterface) return SendQrcCmd(kGetSubsystemData, CurrentController(), kBatteryStatus, 0, 0, 0, out);
  PrepareFrame(true, kGetSubsystemData);
  m_Buffer[kKind] = kBatteryStatus;
  const int result = SendNcmdToCurrentController(kBbuStatusSize, kDirFromController);
  if (result == 0) std::memcpy(out.data(), &m_Buffer[proto::kNcmdData], kBbuStatusSize);
  return result;
}

int CServerConnection::SetBbuAlarmThreshold(uint16_t minutes) {
  if (!m_NewInterface)
    return SendQrcCmd(kSetSubsystemData, CurrentController(), kBatteryStatus, uint8_t(minutes),
                      uint8_t(minutes >> 8), 0, {});
  if (!LockController(1)) return -1;
  PrepareFrame(true, kSetSubsystemData);
  m_Buffer[kKind] = kBatteryStatus;
  proto::put_u16le(&m_Buffer[kValue], minutes);
  return SendBatteryUnderLock();
}

int CServerConnection::SendBatteryUnderLock() {
  PutLockId();
  m_Quiet = 1; // the battery dialog shows a refusal in its own box
  const int result = SendNcmdToCurrentController(0, kDirNone);
  // The unlock is a request of its own: the command's refusal stays what
  // the caller reads.
  const uint32_t server = m_LastServerError, firmware = m_LastFirmwareStatus;
  UnlockController(1);
  if (result != 0) {
    m_LastServerError = server;
    m_LastFirmwareStatus = firmware;
  }
  return result;
}

int CServerConnection::BbuAction(uint8_t action) {
  if (!LockController(1)) return -1;
  PrepareFrame(true, kSetSubsystemData);
  m_Buffer[kKind] = kBatteryAction;
  m_Buffer[kValue] = action;
  return SendBatteryUnderLock();
}

namespace {
// The old interface's form of a battery action.
int OldBbuAction(CServerConnection &c, uint8_t controller, uint8_t action) {
  return c.SendQrcCmd(kSetSubsystemData, controller, kBatteryAction, action, 0, 0, {});
}
} // namespace

int CServerConnection::StartBbuRecondition() {
  return m_NewInterface ? BbuAction(kRecondition) : OldBbuAction(*this, CurrentController(), kRecondition);
}

int CServerConnection::StartBbuDischarge() {
  return m_NewInterface ? BbuAction(kDischarge) : OldBbuAction(*this, CurrentController(), kDischarge);
}

int CServerConnection::StopBbuOperation() {
  return m_NewInterface ? BbuAction(kStop) : OldBbuAction(*this, CurrentController(), kStop);
}

int CServerConnection::StartBbuFastCharge() {
  return m_NewInterface ? BbuAction(kFastCharge) : OldBbuAction(*this, CurrentController(), kFastCharge);
}

} // namespace host
