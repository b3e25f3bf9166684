// The server request wrappers: one fixed client command each, the reply
// left in the buffer. None shows a box; every failure is -2.
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace san {

using namespace proto;

namespace {
constexpr size_t kServerInfoHead = 112;   // header and server description
constexpr size_t kEntryWordSize = 4;
} // namespace

// The request is built in place in m_Buffer, the same buffer that receives the reply, so a caller
// must take what it needs from one reply before it makes the next request.
void CServerConnection::PutHeader(uint8_t cmd, uint8_t ctl, uint8_t chn, uint8_t tgt, uint8_t lun) {
  common::PutRequestAddress(m_Buffer, cmd, ctl, chn, tgt, lun);
}

// A failed send shows up as a failed receive.
int CServerConnection::Exchange(uint32_t length) {
  // The send result is dropped on purpose: ReceiveReply's count is the one result the wrappers
  // test.
  SendRequest(length);
  return ReceiveReply();
}

// The count is tested first: after a failed receive the buffer holds no new reply, so its command
// byte would mean nothing.
bool CServerConnection::ReplyIs(int received, uint8_t cmd) const {
  return received > 0 && m_Buffer[kKhCmd] == kivs_reply_code(cmd);
}

// This looks at the buffer alone and cannot tell whether a reply arrived, so the wrappers pair it
// with a test of the received count.
bool CServerConnection::ReplyClean() const { return get_u16le(&m_Buffer[kKhStatus]) == 0 && m_Buffer[kKhError] == 0; }

// Keeps the server's reason for a refusal after the wrapper has reduced it to -2. The status word
// is stored last, so it wins over the error byte when both are set. If both are zero, as when only
// the length was wrong, the earlier value stays.
void CServerConnection::NoteServerError(bool ok) {
  if (ok) {
    m_LastServerError = 0;
    return;
  }
  if (m_Buffer[kKhError]) m_LastServerError = m_Buffer[kKhError];
  if (const uint16_t status = get_u16le(&m_Buffer[kKhStatus])) m_LastServerError = status;
}

int CServerConnection::GetServerInfo() {
  m_Buffer[kKhCmd] = KIVS_GET_SERVER_INFO;
  // kKhCtl is not set here; in the reply that byte carries the number of controllers.
  m_Buffer[kKhChn] = m_Buffer[kKhTgt] = m_Buffer[kKhLun] = 0;
  const int r = Exchange(16);
  // The length must match the count exactly, because readers go by the count alone: AskServer
  // moves 4 * count bytes from byte 112. Three controllers need 112 + 4 * 3 = 124 bytes; a reply
  // of 120 fails.
  const bool ok = ReplyIs(r, KIVS_GET_SERVER_INFO) && ReplyClean() &&
                  size_t(r) == kServerInfoHead + kEntryWordSize * m_Buffer[kKhCtl];
  return ok ? 0 : -2;
}

std::string CServerConnection::ServerDescription() const { return common::ServerInfoText(m_Buffer); }

// Works like GetServerInfo, but the words follow the header directly, so two controllers need the
// header plus 8 bytes. AskServer falls back to this request when the server information fails.
int CServerConnection::GetControllerList() {
  m_Buffer[kKhCmd] = KIVS_GET_CONTROLLER_LIST;
  m_Buffer[kKhChn] = m_Buffer[kKhTgt] = m_Buffer[kKhLun] = 0;
  const int r = Exchange(16);
  const bool ok = ReplyIs(r, KIVS_GET_CONTROLLER_LIST) && ReplyClean() &&
                  size_t(r) == kKivsHdrSize + kEntryWordSize * m_Buffer[kKhCtl];
  return ok ? 0 : -2;
}

// The status and error fields are not part of the test: a 64-byte reply with the right code
// returns 0 whatever they hold.
int CServerConnection::GetPhysDeviceStats(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  PutHeader(KIVS_GET_PHYS_DEVICE_STATS, controller, channel, target, lun);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_PHYS_DEVICE_STATS) && r == 64 ? 0 : -2;
}

// The logical drive number travels in the lun byte, as in the other logical drive requests.
int CServerConnection::GetLogDeviceStats(uint8_t controller, uint8_t logical_drive) {
  PutHeader(KIVS_GET_LOG_DEVICE_STATS, controller, 0, 0, logical_drive);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_LOG_DEVICE_STATS) && r == 68 ? 0 : -2;
}

// The fixed length of 256 lets LoadControllers read fields up to byte 159 without checks of its
// own. Status and error are not tested.
int CServerConnection::GetControllerInfoNew(uint8_t controller) {
  PutHeader(KIVS_GET_CONTROLLER_INFO_NEW, controller, 0, 0, 0);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_CONTROLLER_INFO_NEW) && r == 256 ? 0 : -2;
}

// Unlike the statistics request for the same device, this one also fails when the server reports a
// status or an error.
int CServerConnection::GetPhysDeviceInfo(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  PutHeader(KIVS_GET_PHYS_DEVICE_INFO, controller, channel, target, lun);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_PHYS_DEVICE_INFO) && ReplyClean() && r == 112 ? 0 : -2;
}

int CServerConnection::GetLogDeviceInfo(uint8_t controller, uint8_t logical_drive) {
  // Bytes 9 and 10 stay as the buffer holds them; the server does not read them.
  m_Buffer[kKhCmd] = KIVS_GET_LOG_DEVICE_INFO;
  m_Buffer[kKhCtl] = controller;
  m_Buffer[kKhLun] = logical_drive;
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_LOG_DEVICE_INFO) && r == 32 ? 0 : -2;
}

// The caller's code serves both as the request and as the reply to expect. The argument goes into
// the lun byte, and the reply may have any length above zero.
int CServerConnection::SendSimpleRequest(uint8_t controller, uint8_t argument, uint8_t code) {
  PutHeader(code, controller, 0, 0, argument);
  const int r = Exchange(16);
  return ReplyIs(r, code) && ReplyClean() ? 0 : -2;
}

// Takes the drive offline, then starts the rebuild. The first step includes a device scan when it
// succeeds, so one call can make three exchanges.
int CServerConnection::DoRebuild(uint8_t controller, uint8_t channel, uint8_t target) {
  MakePhysDevOffline(controller, channel, target); // its result does not matter
  // The header is built only now because the exchanges of the offline step have overwritten the
  // buffer.
  PutHeader(KIVS_DO_REBUILD, controller, channel, target, 0);
  const int r = Exchange(16);
  const bool ok = r == 16 && ReplyClean() && ReplyIs(r, KIVS_DO_REBUILD);
  NoteServerError(ok);
  return ok ? 0 : -2;
}

// A reply with a nonzero status still counts as success here, and m_LastServerError is left alone.
int CServerConnection::CancelRebuild(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_CANCEL_REBUILD, controller, channel, target, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyIs(r, KIVS_CANCEL_REBUILD) ? 0 : -2;
}

int CServerConnection::DoConsistencyCheck(uint8_t controller, uint8_t logical_drive, bool restore) {
  // Bit 7 of the lun byte carries the restore choice and the low bits the drive: drive 2 gives
  // 0x82 with restore and 0x02 without. Drive numbers must therefore stay below 128.
  PutHeader(KIVS_DO_CONSISTENCY_CHECK, controller, 0, 0, uint8_t(logical_drive | (restore ? 0x80 : 0)));
  const int r = Exchange(16);
  return r == 16 && ReplyClean() && ReplyIs(r, KIVS_DO_CONSISTENCY_CHECK) ? 0 : -2;
}

int CServerConnection::CancelConsistencyCheck(uint8_t controller, uint8_t logical_drive) {
  PutHeader(KIVS_CANCEL_CONSISTENCY_CHECK, controller, 0, 0, logical_drive);
  const int r = Exchange(16);
  return r == 16 && ReplyIs(r, KIVS_CANCEL_CONSISTENCY_CHECK) ? 0 : -2;
}

int CServerConnection::MakePhysDevOffline(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_OFFLINE, controller, channel, target, 0);
  const int r = Exchange(16);
  if (!(r == 16 && ReplyClean() && ReplyIs(r, KIVS_MAKE_PHYS_DEV_OFFLINE))) return -2;
  // The result is now that of the scan, so -2 can also mean that the drive went offline and the
  // scan failed. On return the buffer holds the scan's reply.
  return ScanSysDevs();
}

int CServerConnection::MakePhysDevOnline(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_ONLINE, controller, channel, target, 0);
  const int r = Exchange(16);
  const bool ok = r == 16 && ReplyClean() && ReplyIs(r, KIVS_MAKE_PHYS_DEV_ONLINE);
  // Called before any other exchange, while the buffer still holds the reply whose status it
  // records.
  NoteServerError(ok);
  return ok ? 0 : -2;
}

int CServerConnection::MakePhysDevHotspare(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_HOTSPARE, controller, channel, target, 0);
  const int r = Exchange(16);
  const bool ok = r == 16 && ReplyClean() && ReplyIs(r, KIVS_MAKE_PHYS_DEV_HOTSPARE);
  NoteServerError(ok);
  return ok ? 0 : -2;
}

// A refusal gives -2 but leaves m_LastServerError as it was, unlike the hot spare request.
int CServerConnection::MakePhysDevWarmspare(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_WARMSPARE, controller, channel, target, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyIs(r, KIVS_MAKE_PHYS_DEV_WARMSPARE) && ReplyClean() ? 0 : -2;
}

int CServerConnection::MakePhysDevActivespare(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_MAKE_PHYS_DEV_ACTIVESPARE, controller, channel, target, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyIs(r, KIVS_MAKE_PHYS_DEV_ACTIVESPARE) && ReplyClean() ? 0 : -2;
}

int CServerConnection::GetRebuildRate(uint8_t controller) {
  PutHeader(KIVS_GET_REBUILD_RATE, controller, 0, 0, 0);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_REBUILD_RATE) && r == 32 ? 0 : -2;
}

// The request is 32 bytes because the rate follows the header; the reply must have the same
// length.
int CServerConnection::SetRebuildRate(uint8_t controller, uint8_t rate) {
  PutHeader(KIVS_SET_REBUILD_RATE, controller, 0, 0, 0);
  // The server reads the rate as the u32 at byte 16.
  std::memset(&m_Buffer[16], 0, 16);
  // This is the low byte of a little-endian word whose other bytes were just zeroed. A rate of 50
  // goes out as 32 00 00 00 in hexadecimal.
  m_Buffer[16] = rate;
  const int r = Exchange(32);
  return ReplyIs(r, KIVS_SET_REBUILD_RATE) && r == 32 ? 0 : -2;
}

int CServerConnection::GetRebuildStatus(uint8_t controller, uint8_t argument) {
  PutHeader(KIVS_GET_REBUILD_STATUS, controller, 0, 0, argument);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_REBUILD_STATUS) && r == 32 ? 0 : -2;
}

namespace {
// The adapter request record of KIVS_HBA_CMD (bytes 16-31).
void PutHbaRecord(uint8_t *frame, uint8_t b17, uint8_t b18, uint8_t b19) {
  frame[17] = b17;
  frame[18] = b18;
  frame[19] = b19;
  put_u32le(&frame[20], 0);
  put_u32le(&frame[24], 0);
  // 1024 plus the 32 bytes that end with this record make 1056, the length that SendHbaCmdWithData
  // sends and SendHbaCmd expects back.
  put_u32le(&frame[28], 1024);
}
} // namespace

// The record ends at byte 31, so the 1024 bytes of data must already lie in the buffer from byte
// 32 when this is called.
int CServerConnection::SendHbaCmdWithData(uint8_t controller) {
  PutHeader(KIVS_HBA_CMD, controller, 0, 0, 0);
  PutHbaRecord(m_Buffer.data(), 2, 3, 1);
  const int r = Exchange(1056);
  // The reply's command byte is not compared here; the length, a clean header and a zero at byte
  // 16 decide.
  return r > 0 && ReplyClean() && r == 32 && m_Buffer[16] == 0 ? 0 : -2;
}

int CServerConnection::SendHbaCmd(uint8_t controller) {
  PutHeader(KIVS_HBA_CMD, controller, 0, 0, 0);
  PutHbaRecord(m_Buffer.data(), 1, 3, 0);
  // The lengths are the reverse of SendHbaCmdWithData: 32 bytes go out and 1056 come back, with
  // the data from byte 32.
  const int r = Exchange(32);
  return r > 0 && ReplyClean() && r == 1056 && m_Buffer[16] == 0 ? 0 : -2;
}

int CServerConnection::GetDriverVersion() {
  PutHeader(KIVS_GET_DRIVER_VERSION, 0, 0, 0, 0);
  const int r = Exchange(16);
  return r == 28 && ReplyClean() && ReplyIs(r, KIVS_GET_DRIVER_VERSION) ? 0 : -2;
}

int CServerConnection::ResetPhysDevErrors(uint8_t controller, uint8_t channel, uint8_t target) {
  PutHeader(KIVS_RESET_PHYSDEV_ERRORS, controller, channel, target, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyClean() && ReplyIs(r, KIVS_RESET_PHYSDEV_ERRORS) ? 0 : -2;
}

// Addresses no controller. MakePhysDevOffline ends with this request and returns its result.
int CServerConnection::ScanSysDevs() {
  PutHeader(KIVS_SCAN_SYSDEVS, 0, 0, 0, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyClean() && ReplyIs(r, KIVS_SCAN_SYSDEVS) ? 0 : -2;
}

int CServerConnection::ScanDevices() {
  PutHeader(KIVS_SCAN_DEVICES, 0, 0, 0, 0);
  const int r = Exchange(16);
  return r == 16 && ReplyClean() && ReplyIs(r, KIVS_SCAN_DEVICES) ? 0 : -2;
}

int CServerConnection::GetCtlSysdevStats(uint8_t controller) {
  PutHeader(KIVS_GET_CTL_SYSDEV_STATS, controller, 0, 0, 0);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_CTL_SYSDEV_STATS) && ReplyClean() && r == 76 ? 0 : -2;
}

int CServerConnection::GetCtlPhysDevStats(uint8_t controller) {
  PutHeader(KIVS_GET_CTL_PHYSDEV_STATS, controller, 0, 0, 0);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_CTL_PHYSDEV_STATS) && ReplyClean() && r == 88 ? 0 : -2;
}

int CServerConnection::GetChanPhysdevStats(uint8_t controller, uint8_t channel) {
  PutHeader(KIVS_GET_CHAN_PHYSDEV_STATS, controller, channel, 0, 0);
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_CHAN_PHYSDEV_STATS) && ReplyClean() && r == 88 ? 0 : -2;
}

// The ring queries leave bytes 8-11 as the caller put them.
int CServerConnection::GetBadblockCount() {
  m_Buffer[kKhCmd] = KIVS_GET_BADBLOCK_COUNT;
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_BADBLOCK_COUNT) && ReplyClean() ? 0 : -2;
}

// The index follows the header in little-endian order, which makes the request 32 bytes. Bytes 20
// to 31 go out as the buffer holds them.
int CServerConnection::GetBadblockInfo(uint32_t index) {
  m_Buffer[kKhCmd] = KIVS_GET_BADBLOCK_INFO;
  put_u32le(&m_Buffer[16], index);
  const int r = Exchange(32);
  return ReplyIs(r, KIVS_GET_BADBLOCK_INFO) && ReplyClean() ? 0 : -2;
}

int CServerConnection::GetReqsenseCount() {
  m_Buffer[kKhCmd] = KIVS_GET_REQSENSE_COUNT;
  const int r = Exchange(16);
  return ReplyIs(r, KIVS_GET_REQSENSE_COUNT) && ReplyClean() ? 0 : -2;
}

int CServerConnection::GetReqsenseInfo(uint32_t index) {
  m_Buffer[kKhCmd] = KIVS_GET_REQSENSE_INFO;
  put_u32le(&m_Buffer[16], index);
  // This request is 48 bytes although the index fills only bytes 16 to 19; the rest goes out as
  // the buffer holds it.
  const int r = Exchange(48);
  return ReplyIs(r, KIVS_GET_REQSENSE_INFO) && ReplyClean() ? 0 : -2;
}

int CServerConnection::GetControllerEntryKind(uint32_t word) { return common::ControllerEntryKind(word); }

// Bit 19 outranks bit 3: 0x00080008 gives 2, 0x00000008 gives 1 and 0 gives 0. An index past the
// end also gives 0, so a caller cannot tell it from a clear word.
int CServerConnection::GetEntryFlagA(std::span<const uint32_t> words, size_t index) {
  if (index >= words.size()) return 0;
  return (words[index] & (1u << 19)) ? 2 : int((words[index] >> 3) & 1);
}

// Same scheme as GetEntryFlagA with bits 18 and 2: 0x00040000 gives 2, 0x00000004 gives 1.
int CServerConnection::GetEntryFlagB(std::span<const uint32_t> words, size_t index) {
  if (index >= words.size()) return 0;
  return (words[index] & (1u << 18)) ? 2 : int((words[index] >> 2) & 1);
}

// The result is a string literal, never null, so callers may print it directly and must not free
// it.
const char *CServerConnection::GetBusTypeName(uint8_t bus_type) {
  switch (bus_type) {
  case 1: return "EISA";
  case 2: return "MCA";
  case 3: return "PCI";
  default: return "";
  }
}

} // namespace san
