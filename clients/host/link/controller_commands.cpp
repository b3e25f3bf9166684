// One method per new-interface controller command: each clears the whole
// buffer, or only the frame when data the caller placed at 156 must stay,
// writes its command-block bytes (108 LUN or device number, 109 target,
// 110 channel, 113 sub-opcode, 114-123 parameters, 123 the lock
// identifier of commands that change the controller) and sends.
#include <algorithm>
#include <cstring>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

namespace {
// kLun and kDevice share byte 108. A command addresses a drive by LUN, target and channel, or a
// device by number. A 16-bit number also fills byte 109, the target's place, so one frame cannot
// carry both forms.
constexpr size_t kLun = 108, kDevice = 108, kTarget = 109, kChannel = 110;
constexpr size_t kParam = 114, kParam2 = 115, kEntry = 116;
constexpr size_t kData = proto::kNcmdData;
constexpr size_t kTransferred = 96;

// VQRCIOCTL_ sub-opcodes (2 and 4, the lock, have no name).
enum : uint8_t {
  GETCONTROLLERINFO = 1, GETLOGDEVINFOVALID = 3, GETPHYSDEVINFOVALID = 5, GETXLDDMAP = 14,
  GETCLUSTERMAP = 16, LOCATEDEVICE = 148, NVRAM_EVENT_OP = 153, BKGNDPTRLOP = 154, CREATENEWCONF = 192,
  DELETERAIDDEV = 193, ADDNEWCONF = 196, XLATEPHYSDEVTORAIDDEV = 197, ZOVA = 198, EXPAND_MOVE_COPY = 199,
  SETPHYSDEVPARAMETER = 200, GETPHYSDEVPARAMETER = 201, CLEARCONF = 202, GETDEVCONFINFO = 203,
  GETLOGDEVPARAMETER = 206, SETLOGDEVPARAMETER = 207, GETCONTROLLERPARAMETER = 208,
  SETCONTROLLERPARAMETER = 209, CLEARCONFSUSPMODE = 210, GETENVSTATUS = 215, GETBDT_FOR_SYSDRIVE = 224,
};

// Action bytes of the NVRAM event log and patrol read commands.
constexpr uint8_t kNvramClear = 0, kNvramInfo = 1, kNvramRead = 3;
constexpr uint8_t kPatrolStart = 0, kPatrolStop = 1, kPatrolStatus = 2;
constexpr uint8_t kExpandDefragment = 4;

constexpr uint32_t kControllerInfoSize = 1024, kLogDevInfoSize = 256, kPhysDevInfoSize = 512;
constexpr uint32_t kXlddMapSize = 12, kClusterMapSize = 260, kNvramInfoSize = 16, kNvramEntrySize = 64;
constexpr uint32_t kPatrolStatusSize = 8, kRaidDevRecordSize = 16, kDeviceParameterSize = 16;
constexpr uint32_t kDevConfInfoSize = 4096, kControllerParameterSize = 128, kEnvStatusSize = 4096;
constexpr uint32_t kBadBlockTableSize = 4092;
} // namespace

// This must come first in each command, because it erases bytes 0 to 155 and with them any
// parameter or lock identifier already written. With whole_buffer false, the data from byte 156 on
// survives. With true, an earlier reply or a payload waiting there is lost.
void CServerConnection::PrepareFrame(bool whole_buffer, uint8_t sub_opcode) {
  std::memset(m_Buffer.data(), 0, whole_buffer ? m_Buffer.size() : kData);
  m_Buffer[proto::kNcmdSubOpcode] = sub_opcode;
}

int CServerConnection::GetControllerInfo() {
  PrepareFrame(true, GETCONTROLLERINFO);
  return SendNcmdToCurrentController(kControllerInfoSize, kDirFromController);
}

// Only the low byte of the number goes into the frame, so the device must be 255 or less.
// LocateDeviceByNumber and DeleteRaidDev send all 16 bits.
int CServerConnection::GetLogDevInfoValid(uint8_t controller, uint16_t device) {
  PrepareFrame(true, GETLOGDEVINFOVALID);
  m_Buffer[kDevice] = uint8_t(device);
  return SendQrcNcmd(controller, kLogDevInfoSize, kDirFromController);
}

int CServerConnection::GetPhysDevInfoValid(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                                           bool clear) {
  PrepareFrame(true, GETPHYSDEVINFOVALID);
  m_Buffer[kLun] = lun;
  m_Buffer[kTarget] = target;
  m_Buffer[kChannel] = channel;
  m_Buffer[kParam] = clear ? 1 : 0;
  return SendQrcNcmd(controller, kPhysDevInfoSize, kDirFromController);
}

int CServerConnection::GetXlddMap() {
  PrepareFrame(true, GETXLDDMAP);
  return SendNcmdToCurrentController(kXlddMapSize, kDirFromController);
}

// Without administrator rights this returns -1 before it touches the buffer or m_Quiet, so an
// earlier reply stays readable.
int CServerConnection::GetClusterMap(uint8_t controller) {
  if (!app_->m_Administrator) return -1;
  PrepareFrame(true, GETCLUSTERMAP);
  m_Quiet = 1;
  return SendQrcNcmd(controller, kClusterMapSize, kDirFromController);
}

int CServerConnection::LocateDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  PrepareFrame(true, LOCATEDEVICE);
  m_Buffer[kLun] = lun;
  m_Buffer[kTarget] = target;
  m_Buffer[kChannel] = channel;
  return SendQrcNcmd(controller, 0, kDirNone);
}

int CServerConnection::LocateDeviceByNumber(uint8_t controller, uint16_t device, uint8_t kind) {
  PrepareFrame(true, LOCATEDEVICE);
  put_u16le(&m_Buffer[kDevice], device);
  m_Buffer[kParam] = kind;
  return SendQrcNcmd(controller, 0, kDirNone);
}

int CServerConnection::NvramEventOpClear() {
  PrepareFrame(false, NVRAM_EVENT_OP);
  m_Buffer[kParam] = kNvramClear;
  return SendNcmdToCurrentController(0, kDirNone);
}

// Only the 16 bytes the reply will fill are zeroed, so no old data can pass for the new
// information. The data area beyond them keeps its contents.
int CServerConnection::NvramEventOpGetInfo() {
  PrepareFrame(false, NVRAM_EVENT_OP);
  std::memset(&m_Buffer[kData], 0, kNvramInfoSize);
  m_Buffer[kParam] = kNvramInfo;
  return SendNcmdToCurrentController(kNvramInfoSize, kDirFromController);
}

// The entry number takes bytes 116 to 119, low byte first: entry 300 is written as 44, 1, 0, 0.
int CServerConnection::NvramEventOpRead(uint32_t entry) {
  PrepareFrame(false, NVRAM_EVENT_OP);
  std::memset(&m_Buffer[kData], 0, kNvramEntrySize);
  m_Buffer[kParam] = kNvramRead;
  put_u32le(&m_Buffer[kEntry], entry);
  return SendNcmdToCurrentController(kNvramEntrySize, kDirFromController);
}

int CServerConnection::BkgndPtrlOpStart() {
  PrepareFrame(false, BKGNDPTRLOP);
  m_Buffer[kParam] = kPatrolStart;
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::BkgndPtrlOpStop() {
  PrepareFrame(false, BKGNDPTRLOP);
  m_Buffer[kParam] = kPatrolStop;
  return SendNcmdToCurrentController(0, kDirNone);
}

// The pointer leads into m_Buffer, so the caller must read or copy the 8 status bytes before the
// next command reuses the buffer. The send's result is not passed on, and the pointer is returned
// either way. The bytes are zeroed beforehand so that an earlier reply is not read as a status.
const uint8_t *CServerConnection::BkgndPtrlOpStatus() {
  PrepareFrame(false, BKGNDPTRLOP);
  std::memset(&m_Buffer[kData], 0, kPatrolStatusSize);
  m_Buffer[kParam] = kPatrolStatus;
  m_Quiet = 1;
  SendNcmdToCurrentController(kPatrolStatusSize, kDirFromController);
  return &m_Buffer[kData];
}

int CServerConnection::CreateNewConf(std::span<const uint8_t> records) {
  PrepareFrame(false, CREATENEWCONF);
  // The lock identifier goes into byte 123, inside the area PrepareFrame clears, so it has to be
  // written after that call.
  PutLockId();
  return SendNcmdData(records);
}

int CServerConnection::DeleteRaidDev(uint16_t device) {
  PrepareFrame(true, DELETERAIDDEV);
  put_u16le(&m_Buffer[kDevice], device);
  PutLockId();
  return SendNcmdToCurrentController(0, kDirNone);
}

// This differs from CreateNewConf in naming an existing group in bytes 108 and 109. The records
// come from the caller's span and are handed to SendNcmdData once the frame is complete.
int CServerConnection::AddNewConf(std::span<const uint8_t> records, uint16_t group_device) {
  PrepareFrame(false, ADDNEWCONF);
  put_u16le(&m_Buffer[kDevice], group_device);
  PutLockId();
  return SendNcmdData(records);
}

// It sends the same request as TranslatePhysDevToRaidDev but returns the send's result and leaves
// the 16-byte record at byte 156 for the caller to read.
int CServerConnection::XlatePhysDevCmd(uint8_t channel, uint8_t target) {
  PrepareFrame(true, XLATEPHYSDEVTORAIDDEV);
  m_Buffer[kChannel] = channel;
  m_Buffer[kTarget] = target;
  return SendNcmdToCurrentController(kRaidDevRecordSize, kDirFromController);
}

// Each call overwrites the whole of m_Buffer, so anything needed from an earlier reply must be
// copied out first. The configuration writes call this for drive after drive while they collect
// records, which works because those records wait in a RecordBatch. A failed send gives
// kNoRaidDevice, which callers treat as a drive the controller does not know.
uint16_t CServerConnection::TranslatePhysDevToRaidDev(uint8_t channel, uint8_t target) {
  PrepareFrame(true, XLATEPHYSDEVTORAIDDEV);
  m_Buffer[kChannel] = channel;
  m_Buffer[kTarget] = target;
  m_Quiet = 1;
  return SendNcmdToCurrentController(kRaidDevRecordSize, kDirFromController) == 0 ? get_u16le(&m_Buffer[kData])
                                                                                 : kNoRaidDevice;
}

// A cell is channel x targets per channel + target. With 16 targets per channel, cell 35 is
// channel 2, target 3. A count of zero is turned away before the division.
uint16_t CServerConnection::TranslateCellToRaidDev(uint32_t cell, uint32_t targets_per_channel) {
  if (targets_per_channel == 0) return kNoRaidDevice;
  return TranslatePhysDevToRaidDev(uint8_t(cell / targets_per_channel), uint8_t(cell % targets_per_channel));
}

int CServerConnection::ZovaCommand(std::span<const uint8_t> data, uint16_t device) {
  PrepareFrame(false, ZOVA);
  put_u16le(&m_Buffer[kDevice], device);
  PutLockId();
  return SendNcmdData(data);
}

int CServerConnection::ExpandMoveCopyControl(uint16_t device) {
  PrepareFrame(true, EXPAND_MOVE_COPY);
  put_u16le(&m_Buffer[kDevice], device);
  m_Buffer[kParam] = kExpandDefragment;
  return SendNcmdToCurrentController(0, kDirNone);
}

// The caller chooses the action and supplies the data, while ExpandMoveCopyControl sends the same
// sub-opcode with a fixed action and no data.
int CServerConnection::ExpandMoveCopy(uint16_t device, uint8_t action, std::span<const uint8_t> data) {
  PrepareFrame(false, EXPAND_MOVE_COPY);
  put_u16le(&m_Buffer[kDevice], device);
  m_Buffer[kParam] = action;
  PutLockId();
  return SendNcmdData(data);
}

// The 16 parameter bytes must already be at byte 156, which is why only the frame is cleared.
// GetPhysDevParameter leaves its reply in that place, so a caller can read, edit and write back
// with no other command in between.
int CServerConnection::SetPhysDevParameter(uint8_t channel, uint8_t target, uint8_t lun) {
  PrepareFrame(false, SETPHYSDEVPARAMETER);
  m_Buffer[kLun] = lun;
  m_Buffer[kTarget] = target;
  m_Buffer[kChannel] = channel;
  PutLockId();
  return SendNcmdToCurrentController(kDeviceParameterSize, kDirToController);
}

int CServerConnection::GetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  PrepareFrame(true, GETPHYSDEVPARAMETER);
  m_Buffer[kLun] = lun;
  m_Buffer[kTarget] = target;
  m_Buffer[kChannel] = channel;
  return SendQrcNcmd(controller, kDeviceParameterSize, kDirFromController);
}

int CServerConnection::ClearConfGroup(uint16_t device) {
  PrepareFrame(true, CLEARCONF);
  put_u16le(&m_Buffer[kDevice], device);
  PutLockId();
  return SendNcmdToCurrentController(0, kDirNone);
}

// The reply stays in m_Buffer from byte 156. AddLogicalDriveToGroup parses it there and copies the
// member numbers before it sends anything else.
int CServerConnection::GetDevConfInfo(uint16_t device) {
  PrepareFrame(true, GETDEVCONFINFO);
  put_u16le(&m_Buffer[kDevice], device);
  return SendNcmdToCurrentController(kDevConfInfoSize, kDirFromController);
}

// The data area is not cleared, so after a failure it may still hold older bytes, and the result
// must be checked before they are used.
int CServerConnection::GetLogDevParameter(uint8_t controller, uint16_t device) {
  PrepareFrame(false, GETLOGDEVPARAMETER);
  m_Buffer[kDevice] = uint8_t(device);
  return SendQrcNcmd(controller, kDeviceParameterSize, kDirFromController);
}

// This sends back the 16 bytes at 156, normally those GetLogDevParameter read and the caller
// edited, as the write-policy step does. It goes to the current controller, so the read must have
// named that same one.
int CServerConnection::SetLogDevParameter(uint16_t device) {
  PrepareFrame(false, SETLOGDEVPARAMETER);
  m_Buffer[kDevice] = uint8_t(device);
  PutLockId();
  return SendNcmdToCurrentController(kDeviceParameterSize, kDirToController);
}

int CServerConnection::GetControllerParameter(uint8_t controller) {
  PrepareFrame(false, GETCONTROLLERPARAMETER);
  return SendQrcNcmd(controller, kControllerParameterSize, kDirFromController);
}

// All 128 bytes at 156 are sent, not just a changed field, so the block has to be complete before
// the call.
int CServerConnection::SetControllerParameter() {
  PrepareFrame(false, SETCONTROLLERPARAMETER);
  PutLockId();
  return SendNcmdToCurrentController(kControllerParameterSize, kDirToController);
}

int CServerConnection::ClearConfSuspMode() {
  PrepareFrame(true, CLEARCONFSUSPMODE);
  return SendNcmdToCurrentController(0, kDirNone);
}

// The count is zeroed first, so a failed send reports 0 bytes copied and leaves out untouched.
int CServerConnection::GetEnvStatus(uint8_t controller, uint8_t page, std::span<uint8_t> out, size_t *copied) {
  if (copied) *copied = 0;
  PrepareFrame(true, GETENVSTATUS);
  m_Buffer[kParam] = page;
  m_Quiet = 1;
  const int result = SendQrcNcmd(controller, kEnvStatusSize, kDirFromController);
  if (result != 0) return result;
  // The transferred count comes from the reply: never more than was asked.
  const size_t transferred = std::min<size_t>(get_u32le(&m_Buffer[kTransferred]), kEnvStatusSize);
  // The second limit is the caller's space. If the reply claims 5000 bytes and out holds 1024, the
  // count drops to 4096 and then to 1024, which is also what copied reports.
  std::copy_n(&m_Buffer[kData], std::min(transferred, out.size()), out.begin());
  if (copied) *copied = std::min(transferred, out.size());
  return 0;
}

// Unlike GetEnvStatus, this clears out before sending, so a failure leaves zeros there. So does
// any part of out beyond the 4092 bytes a reply can fill.
int CServerConnection::GetBdtForSysDrive(uint16_t device, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  PrepareFrame(true, GETBDT_FOR_SYSDRIVE);
  put_u16le(&m_Buffer[kDevice], device);
  const int result = SendNcmdToCurrentController(kBadBlockTableSize, kDirFromController);
  if (result == 0) std::copy_n(&m_Buffer[kData], std::min<size_t>(kBadBlockTableSize, out.size()), out.begin());
  return result;
}

} // namespace host
