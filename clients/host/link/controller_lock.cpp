// The controller lock: the only guard between several clients that
// configure one new-interface controller. The controller hands out a
// one-byte identifier with the lock and refuses a second lock (status 385)
// until the holder, naming it, unlocks; commands that change the
// controller carry the identifier.
#include <array>
#include <cstring>

#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {
constexpr uint8_t kSubLock = 2, kSubUnlock = 4;
constexpr size_t kLockIdAt = 123;
constexpr uint32_t kFirmwareStatusCode = 0xFFF; // the low 12 bits carry the code
constexpr uint32_t kLockedByAnother = 385;
constexpr uint32_t kFirstLockingFirmware = 0x0700; // 7.00
} // namespace

int CServerConnection::LockController(int announce) {
  if (!app_->m_Administrator || (!m_LockSupported && announce)) return 1;
  // A lock never disturbs a request the caller has prepared.
  const std::array<uint8_t, kLinkBufferSize> kept = m_Buffer;
  PrepareFrame(true, kSubLock);
  m_Quiet = 1;
  int result = 0;
  if (SendNcmdToCurrentController(1, kDirFromController) == 0) {
    m_LockId = m_Buffer[proto::kNcmdData];
    m_LockHeld = 1;
    result = 1;
  } else if (announce && (m_LastFirmwareStatus & kFirmwareStatusCode) == kLockedByAnother) {
    ShowBox(texts::kLockedByAnother);
  }
  m_Buffer = kept;
  return result;
}

int CServerConnection::UnlockController(int announce) {
  if (!app_->m_Administrator || (!m_LockSupported && announce)) return 1;
  PrepareFrame(true, kSubUnlock);
  PutLockId();
  if (SendNcmdToCurrentController(0, kDirNone) != 0) return 0;
  m_LockHeld = 0;
  return 1;
}

void CServerConnection::SetLockState() {
  m_LockSupported = m_LockHeld = 0;
  if (m_FirmwareNumber < kFirstLockingFirmware) return;
  if (!LockController(0)) return;
  m_LockSupported = 1;
  if (!UnlockController(0)) m_LockSupported = 0;
}

void CServerConnection::PutLockId() {
  m_Buffer[kLockIdAt] = app_->m_Administrator && m_LockSupported && m_LockHeld ? m_LockId : 0;
}

} // namespace host
