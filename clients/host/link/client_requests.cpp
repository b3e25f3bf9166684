// The client requests: one 16-byte-header command each, the reply left in
// the buffer and judged by its command, status word, error byte and
// length as the table of each request says. None shows a box or signs on
// again; every refusal is -2.
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using namespace proto;

namespace {
constexpr size_t kServerInfoHead = 112; // header and server text
constexpr size_t kEntryWordSize = 4;
constexpr uint8_t kRestoreBit = 0x80;
constexpr uint8_t kOldOpConsistencyRestore = 30;

// What a request's reply must show, beyond a nonzero receive.
struct Accept {
  int code = -1;        // the reply command; -1 not checked
  bool clean = false;   // status word 0 and error byte 0
  int32_t length = -1;  // the reply length; -1 not checked
};

// The host-adapter request record (bytes 16-31) of KIVS_HBA_CMD.
void PutHbaRecord(uint8_t *frame, uint8_t direction, uint8_t byte19) {
  // Both callers move 1024 data bytes, so the length field here has to agree with the 1024 they
  // add to the request or to the expected reply.
  frame[kHbaDirection] = direction;
  frame[kHbaByte18] = 3;
  frame[kHbaByte19] = byte19;
  put_u32le(&frame[kHbaWord20], 0);
  put_u32le(&frame[kHbaWord24], 0);
  put_u32le(&frame[kHbaDataLength], 1024);
}
} // namespace

// Request and reply share m_Buffer, so the header must be written anew before each request: the
// previous reply has overwritten it.
void CServerConnection::PutHeader(uint8_t command, uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  common::PutRequestAddress(m_Buffer, command, controller, channel, target, lun);
}

// Sends the first length bytes of m_Buffer and waits for the reply. A failed send returns its
// negative result at once, without waiting for an answer that will not come.
int CServerConnection::Exchange(uint32_t length) {
  const int sent = SendRequest(length);
  return sent < 0 ? sent : ReceiveReply();
}

void CServerConnection::NoteServerError(bool accepted) {
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  // The status word wins over the error byte: status 5 with error 9 records 5, status 0 with error
  // 9 records 9. An accepted reply clears the earlier error.
  m_LastServerError = accepted ? 0 : status ? status : m_Buffer[kKhError];
}

namespace {
// The reply checks of one request over the received length r.
bool Accepted(const CServerConnection &c, int r, const Accept &a) {
  // Nothing in the buffer is judged unless bytes have arrived, as it may still hold the request.
  if (r <= 0) return false;
  if (a.code >= 0 && c.m_Buffer[kKhCmd] != a.code) return false;
  if (a.clean && (get_u16le(&c.m_Buffer[kKhStatus]) != 0 || c.m_Buffer[kKhError] != 0)) return false;
  // The length must match exactly: for an expected 112, a reply of 111 or 113 bytes is refused.
  return a.length < 0 || r == a.length;
}

int Result(bool accepted) { return accepted ? 0 : -2; }
} // namespace

int CServerConnection::GetServerInfo() {
  m_Buffer[kKhCmd] = KIVS_GET_SERVER_INFO;
  // The controller byte is not set here. In the reply the same byte carries the entry count, from
  // which the expected length follows: 3 entries make 112 + 3 * 4 = 124 bytes.
  m_Buffer[kKhChn] = m_Buffer[kKhTgt] = m_Buffer[kKhLun] = 0;
  const int r = Exchange(16);
  // The count byte is read only from a reply that has come.
  return Result(r > 0 && Accepted(*this, r, {kivs_reply_code(KIVS_GET_SERVER_INFO), true,
                                             int32_t(kServerInfoHead + kEntryWordSize * m_Buffer[kKhCtl])}));
}

// Reads the reply still in m_Buffer, so call it after GetServerInfo has succeeded and before any
// other request.
std::string CServerConnection::ServerDescription() const { return common::ServerInfoText(m_Buffer); }

int CServerConnection::GetControllerList() {
  m_Buffer[kKhCmd] = KIVS_GET_CONTROLLER_LIST;
  m_Buffer[kKhChn] = m_Buffer[kKhTgt] = m_Buffer[kKhLun] = 0;
  // The expected length comes from the reply's own count byte, one 4-byte word per controller
  // after the header: 2 controllers make 16 + 8 = 24 bytes. Testing r first keeps that count from
  // being taken from a failed exchange.
  const int r = Exchange(16);
  return Result(r > 0 && Accepted(*this, r, {kivs_reply_code(KIVS_GET_CONTROLLER_LIST), true,
                                             int32_t(kKivsHdrSize + kEntryWordSize * m_Buffer[kKhCtl])}));
}

int CServerConnection::GetControllerEntryKind(uint32_t entry) { return common::ControllerEntryKind(entry); }

int CServerConnection::GetControllerInfoNew(uint8_t controller) {
  PutHeader(KIVS_GET_CONTROLLER_INFO_NEW, controller, 0, 0, 0);
  // Status word and error byte are not judged here; a 256-byte reply with the right command is
  // enough for 0.
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_CONTROLLER_INFO_NEW), false, 256}));
}

int CServerConnection::GetPhysDeviceInfo(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  PutHeader(KIVS_GET_PHYS_DEVICE_INFO, controller, channel, target, lun);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_PHYS_DEVICE_INFO), true, 112}));
}

int CServerConnection::GetLogDeviceInfo(uint8_t controller, uint8_t drive) {
  // Bytes 9 and 10 stay as the buffer holds them.
  m_Buffer[kKhCmd] = KIVS_GET_LOG_DEVICE_INFO;
  // The drive number travels in the LUN byte, as in the other requests that address a logical
  // drive.
  m_Buffer[kKhCtl] = controller;
  m_Buffer[kKhLun] = drive;
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_LOG_DEVICE_INFO), false, 32}));
}

int CServerConnection::SendSimpleRequest(uint8_t controller, uint8_t argument, uint8_t command) {
  // The argument goes out in the LUN byte. Since the command is the caller's choice, the reply may
  // have any length, but it must carry that command's reply code and no error.
  PutHeader(command, controller, 0, 0, argument);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(command), true, -1}));
}

int CServerConnection::DoRebuild(uint8_t controller, uint8_t channel, uint8_t target) {
  // This runs exchanges of its own over the same buffer, so the rebuild header can be written only
  // afterwards. One call thus makes up to three requests: offline, device scan, rebuild.
  MakePhysDevOffline(controller, channel, target); // its result does not matter
  PutHeader(KIVS_DO_REBUILD, controller, channel, target, 0);
  const bool accepted = Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_DO_REBUILD), true, 16});
  // Has to come before the next request, while the reply's status and error bytes are still in the
  // buffer.
  NoteServerError(accepted);
  return Result(accepted);
}

int CServerConnection::CancelRebuild(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_CANCEL_REBUILD, controller, channel, target, 0);
  // Needs the reply code and the 16-byte length; the status and error bytes stay in the buffer
  // unjudged.
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_CANCEL_REBUILD), false, 16}));
}

int CServerConnection::DoConsistencyCheck(uint8_t controller, uint8_t drive, bool restore) {
  // Only a restoring check on the old interface takes this way, and its result is passed on as
  // SendQrcCmd gives it. A plain check uses the client request on both interfaces.
  if (restore && !m_NewInterface)
    return SendQrcCmd(kOldOpConsistencyRestore, controller, 0, 0, 0, uint8_t(drive + kRestoreBit), {});
  // The top bit of the drive byte asks for the restore: drive 3 is sent as 0x03 for a plain check
  // and as 0x83 with restore.
  PutHeader(KIVS_DO_CONSISTENCY_CHECK, controller, 0, 0, uint8_t(drive | (restore ? kRestoreBit : 0)));
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_DO_CONSISTENCY_CHECK), true, 16}));
}

int CServerConnection::CancelConsistencyCheck(uint8_t controller, uint8_t drive) {
  PutHeader(KIVS_CANCEL_CONSISTENCY_CHECK, controller, 0, 0, drive);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_CANCEL_CONSISTENCY_CHECK), false, 16}));
}

int CServerConnection::MakePhysDevOffline(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_OFFLINE, controller, channel, target, 0);
  // A refused offline request ends here, without the scan.
  if (!Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_MAKE_PHYS_DEV_OFFLINE), true, 16})) return -2;
  // The scan's result becomes the method's, so -2 can also mean that the offline request was
  // accepted and the scan was not. Afterwards the buffer holds the scan's reply.
  return ScanSysDevs();
}

int CServerConnection::MakePhysDevOnline(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_ONLINE, controller, channel, target, 0);
  // Unlike the offline request this one starts no scan, so its own reply is still in the buffer
  // when the method returns.
  const bool accepted = Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_MAKE_PHYS_DEV_ONLINE), true, 16});
  NoteServerError(accepted);
  return Result(accepted);
}

int CServerConnection::MakePhysDevHotspare(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_HOTSPARE, controller, channel, target, 0);
  const bool accepted = Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_MAKE_PHYS_DEV_HOTSPARE), true, 16});
  // Keeps the server's reason for a refusal in m_LastServerError, since the return value is -2
  // whatever the cause.
  NoteServerError(accepted);
  return Result(accepted);
}

int CServerConnection::GetRebuildStatus(uint8_t controller, uint8_t drive) {
  // Judged by code and length: the caller reads the status from the reply.
  PutHeader(KIVS_GET_REBUILD_STATUS, controller, 0, 0, drive);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_REBUILD_STATUS), false, 32}));
}

int CServerConnection::SendHbaCmdWithData(uint8_t controller) {
  PutHeader(KIVS_HBA_CMD, controller, 0, 0, 0);
  PutHbaRecord(m_Buffer.data(), kDirToController, 1);
  // Data goes out with the request and the bare frame comes back. The method fills in no data, so
  // the 1024 bytes after the frame are whatever the caller put there. The reply command is not
  // checked (-1).
  const bool accepted = Accepted(*this, Exchange(kHbaFrameSize + 1024), {-1, true, int32_t(kHbaFrameSize)});
  // The record has a result byte of its own, which must be 0 as well; it is looked at only once
  // the reply has been accepted.
  return Result(accepted && m_Buffer[kHbaResult] == 0);
}

int CServerConnection::SendHbaCmd(uint8_t controller) {
  PutHeader(KIVS_HBA_CMD, controller, 0, 0, 0);
  PutHbaRecord(m_Buffer.data(), kDirFromController, 0);
  // The mirror image of SendHbaCmdWithData: the bare frame goes out and the reply must bring the
  // frame plus 1024 data bytes, which stay in the buffer for the caller.
  const bool accepted = Accepted(*this, Exchange(kHbaFrameSize), {-1, true, int32_t(kHbaFrameSize + 1024)});
  return Result(accepted && m_Buffer[kHbaResult] == 0);
}

int CServerConnection::GetDriverVersion() {
  PutHeader(KIVS_GET_DRIVER_VERSION, 0, 0, 0, 0);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_DRIVER_VERSION), true, 28}));
}

int CServerConnection::ResetPhysDevErrors(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  // The new interface clears the errors through the device information call, its last argument
  // being true; that call's result is returned unchanged.
  if (m_NewInterface) return GetPhysDevInfoValid(controller, channel, target, lun, true);
  PutHeader(KIVS_RESET_PHYSDEV_ERRORS, controller, channel, target, lun);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_RESET_PHYSDEV_ERRORS), true, 16}));
}

int CServerConnection::ScanSysDevs() {
  // The scan names no controller: the address bytes are all 0. MakePhysDevOffline ends with this
  // request.
  PutHeader(KIVS_SCAN_SYSDEVS, 0, 0, 0, 0);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_SCAN_SYSDEVS), true, 16}));
}

int CServerConnection::ScanDevices() {
  PutHeader(KIVS_SCAN_DEVICES, 0, 0, 0, 0);
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_SCAN_DEVICES), true, 16}));
}

int CServerConnection::GetCtlPhysDevStats(uint8_t controller) {
  PutHeader(KIVS_GET_CTL_PHYSDEV_STATS, controller, 0, 0, 0);
  // Accepted only at exactly 88 bytes with no error; the caller then reads the statistics from
  // m_Buffer.
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_CTL_PHYSDEV_STATS), true, 88}));
}

// The ring queries leave bytes 8-11 as the caller put them.
int CServerConnection::GetBadblockCount() {
  m_Buffer[kKhCmd] = KIVS_GET_BADBLOCK_COUNT;
  // The reply length is left unchecked (-1), so a caller has to look at the received data itself.
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_BADBLOCK_COUNT), true, -1}));
}

int CServerConnection::GetBadblockInfo(uint32_t index) {
  m_Buffer[kKhCmd] = KIVS_GET_BADBLOCK_INFO;
  // The index follows the header in bytes 16 to 19, low byte first: 300 is stored as 2C 01 00 00.
  // The rest of the 32-byte request goes out as the buffer holds it.
  put_u32le(&m_Buffer[16], index);
  return Result(Accepted(*this, Exchange(32), {kivs_reply_code(KIVS_GET_BADBLOCK_INFO), true, -1}));
}

int CServerConnection::GetReqsenseCount() {
  m_Buffer[kKhCmd] = KIVS_GET_REQSENSE_COUNT;
  return Result(Accepted(*this, Exchange(16), {kivs_reply_code(KIVS_GET_REQSENSE_COUNT), true, -1}));
}

int CServerConnection::GetReqsenseInfo(uint32_t index) {
  m_Buffer[kKhCmd] = KIVS_GET_REQSENSE_INFO;
  put_u32le(&m_Buffer[16], index);
  // The request is 48 bytes long here against 32 for GetBadblockInfo, though the index sits in the
  // same place; bytes 20 to 47 are not set by this method.
  return Result(Accepted(*this, Exchange(48), {kivs_reply_code(KIVS_GET_REQSENSE_INFO), true, -1}));
}

} // namespace host
