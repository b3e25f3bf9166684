// One wrapper per new-interface sub-opcode: each zeroes what it zeroes
// (the whole buffer, the frame only, or nothing), sets the quiet flag where
// it should, puts its address and parameter bytes into the command block
// (108 LUN or number, 109 target, 110 channel; 113 sub-opcode; 114-122
// parameters) and its data behind the frame, and sends.
#include <algorithm>
#include <cstring>

#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

using proto::get_u16le;
using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

namespace {
// Command-block bytes of the frame.
constexpr size_t kLun = 108, kTarget = 109, kChannel = 110, kSub = 113;
// Bytes written below by plain number belong to the same run: 117 is kParam + 3.
constexpr size_t kParam = 114; // parameters 114-122
constexpr size_t kData = proto::kNcmdData;
// A little-endian 32-bit count; GetEnvStatus reads it back from the reply.
constexpr size_t kTransferLength = 96;

// VQRCIOCTL_ sub-opcodes.
enum : uint8_t {
  // Decimal values for byte 113. They are a separate numbering from the old commands: the SAN map
  // transfers are 211 and 212 here but 209 and 210 there.
  GETCONTROLLERINFO = 1, GETLOGDEVINFOVALID = 3, GETPHYSDEVINFOVALID = 5, RETRIEVEDEBUGDUMP = 12,
  STOREIMAGE = 44, FLASHIMAGES = 46, STARTDISCOVERY = 129, SETRAIDDEVSTATE = 130,
  MAKECONSISTENTDATASTOP = 139, RESETDEVICE = 144, LOCATEDEVICE = 148, READFIBRECONNECTIONINFO = 161,
  KILLPARTNER = 168, RELINQUISHCONTROLLER = 169, GETHOSTWWNTABLE = 171, PASS_THRU_CDB = 173,
  PASS_THRU_INITIATE = 174, SETHOSTWWNTABLE = 175, CREATENEWCONF = 192, DELETERAIDDEV = 193,
  ADDNEWCONF = 196, XLATEPHYSDEVTORAIDDEV = 197, ZOVA = 198, SETPHYSDEVPARAMETER = 200,
  GETPHYSDEVPARAMETER = 201, CLEARCONF = 202, GETDEVCONFINFO = 203, GETGROUPCONFINFO = 204,
  GETLOGDEVPARAMETER = 206, SETLOGDEVPARAMETER = 207, GETCONTROLLERPARAMETER = 208,
  SETCONTROLLERPARAMETER = 209, CLEARCONFSUSPMODE = 210, READSANMAP = 211, WRITESANMAP = 212,
  GETENVSTATUS = 215, GETENCLOSUREINFO = 216, SETENVPARMS = 217,
};

// Also the length GetHostWwnTable asks for.
constexpr uint32_t kGroupConfSize = 12288;
constexpr uint32_t kEnvStatusSize = 4096;
constexpr uint32_t kEnclosureInfoSize = 1280;
constexpr uint32_t kSanMapSize = 144;
// The largest KB count that two parameter bytes can hold, which puts the highest image offset at
// 67,107,840 bytes.
constexpr uint32_t kMaxImageKb = 65535;
// Returned in place of a device number when the translation fails, so callers must compare against
// it before using the result.
constexpr uint16_t kNoDevice = 0x7FFF;

// A command block that names a physical device by its address.
void put_device_frame(std::span<uint8_t> frame, uint8_t sub_opcode, uint8_t channel, uint8_t target, uint8_t lun) {
  // Sets these four bytes and nothing else; the wrappers clear the frame or the buffer first so
  // that no old parameters go out with them.
  frame[kSub] = sub_opcode;
  frame[kChannel] = channel;
  frame[kTarget] = target;
  frame[kLun] = lun;
}

// A pass-through step's command block: it keeps the rest of the frame.
void put_passthru_frame(std::span<uint8_t> frame, uint8_t sub_opcode, uint32_t target_word) {
  // The word fills bytes 114-117, low byte first.
  frame[kSub] = sub_opcode;
  put_u32le(&frame[kParam], target_word);
}
} // namespace

// Clears the whole configuration, marked by parameter 1 with no device number. The cached group
// count drops to 0 whatever the result, so it has to be read again even after a refusal.
int CServerConnection::ClearConf() {
  // Works for one exchange: CheckNcmdReply clears the flag when a reply passes or the firmware
  // refuses it. It mutes the firmware box only; the refusal still returns -2 and sets
  // m_FirmwareStatus, and server or communication errors still show their boxes.
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = CLEARCONF;
  m_Buffer[kParam] = 1;
  const int result = SendNcmdToCurrentController(0, kDirNone);
  m_GroupCount = 0;
  return result;
}

int CServerConnection::ClearConfDevice(uint16_t device_id) {
  ClearBuffer();
  m_Buffer[kSub] = CLEARCONF;
  // A 16-bit device number spans the LUN and target bytes, low byte first: 0x0102 puts 2 in byte
  // 108 and 1 in byte 109.
  put_u16le(&m_Buffer[kLun], device_id);
  return SendNcmdToCurrentController(0, kDirNone);
}

// Leaves the 12288-byte record in m_Buffer behind the frame, where the caller must read it before
// the next exchange.
int CServerConnection::GetGroupConfInfoQuiet(uint16_t group_index) {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = GETGROUPCONFINFO;
  put_u16le(&m_Buffer[kParam], group_index);
  return SendNcmdToCurrentController(kGroupConfSize, kDirFromController);
}

// Fills record with a 32-bit length (12288) followed by the data, so it needs at least 12292
// bytes. A smaller span is refused before the buffer is touched, and a failed read leaves record
// as it was.
int CServerConnection::GetGroupConfInfo(uint16_t group_index, std::span<uint8_t> record) {
  if (record.size() < 4 + kGroupConfSize) {
    RefuseUnsent();
    return -2;
  }
  ClearBuffer();
  m_Buffer[kSub] = GETGROUPCONFINFO;
  put_u16le(&m_Buffer[kParam], group_index);
  const int result = SendNcmdToCurrentController(kGroupConfSize, kDirFromController);
  if (result == 0) {
    put_u32le(record.data(), kGroupConfSize);
    std::memcpy(record.data() + 4, &m_Buffer[kData], kGroupConfSize);
  }
  return result;
}

// Asks for 16 bytes and uses the first two as the device number. A firmware refusal shows no box
// and is seen only as kNoDevice.
uint16_t CServerConnection::TranslatePhysDevToRaidDev(uint8_t channel, uint8_t target) {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = XLATEPHYSDEVTORAIDDEV;
  m_Buffer[kChannel] = channel;
  m_Buffer[kTarget] = target;
  return SendNcmdToCurrentController(16, kDirFromController) == 0 ? get_u16le(&m_Buffer[kData]) : kNoDevice;
}

// The 4096 bytes stay in m_Buffer for the caller; nothing is copied out.
int CServerConnection::GetDevConfInfo(uint16_t device_id) {
  ClearBuffer();
  m_Buffer[kSub] = GETDEVCONFINFO;
  put_u16le(&m_Buffer[kLun], device_id);
  return SendNcmdToCurrentController(4096, kDirFromController);
}

int CServerConnection::DeleteRaidDev(uint16_t device_id) {
  ClearBuffer();
  m_Buffer[kSub] = DELETERAIDDEV;
  put_u16le(&m_Buffer[kLun], device_id);
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::ZovaConf(uint16_t device_id, std::span<const uint8_t> data) {
  // Clearing has to come before SendNcmdData, which copies the data behind the frame; done
  // afterwards it would wipe both the data and the address bytes. The same order holds in the
  // other wrappers that clear and then send a span.
  ClearBuffer();
  m_Buffer[kSub] = ZOVA;
  put_u16le(&m_Buffer[kLun], device_id);
  return SendNcmdData(CurrentController(), data, true);
}

int CServerConnection::SetRaidDevState(uint16_t device_id, uint8_t state) {
  ClearBuffer();
  m_Buffer[kSub] = SETRAIDDEVSTATE;
  put_u16le(&m_Buffer[kLun], device_id);
  m_Buffer[kParam] = state;
  return SendNcmdToCurrentController(0, kDirNone);
}

// Takes the records as they are and checks only their size, in SendNcmdData: more than
// kNcmdMaxData is refused without sending.
int CServerConnection::AddNewConf(uint16_t group_id, std::span<const uint8_t> records) {
  ClearBuffer();
  m_Buffer[kSub] = ADDNEWCONF;
  put_u16le(&m_Buffer[kLun], group_id);
  return SendNcmdData(CurrentController(), records, true);
}

int CServerConnection::CreateNewConf(std::span<const uint8_t> records) {
  ClearBuffer();
  m_Buffer[kSub] = CREATENEWCONF;
  return SendNcmdData(CurrentController(), records, true);
}

// Asks the controller named by the caller, which need not be the current one, and leaves 512 bytes
// in m_Buffer.
int CServerConnection::GetPhysDevInfoValid(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  ClearBuffer();
  put_device_frame(m_Buffer, GETPHYSDEVINFOVALID, channel, target, lun);
  return SendQrcNcmd(controller, 512, kDirFromController, true);
}

int CServerConnection::GetLogDevInfoValid(uint8_t controller, uint8_t logical_device) {
  ClearBuffer();
  m_Buffer[kSub] = GETLOGDEVINFOVALID;
  m_Buffer[kLun] = logical_device;
  return SendQrcNcmd(controller, 256, kDirFromController, true);
}

int CServerConnection::ClearConfSuspMode() {
  ClearBuffer();
  m_Buffer[kSub] = CLEARCONFSUSPMODE;
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::ResetDevice(uint8_t reset_kind) {
  ClearBuffer();
  m_Buffer[kSub] = RESETDEVICE;
  // The fourth parameter byte; 114 to 116 stay zero.
  m_Buffer[117] = reset_kind;
  return SendNcmdToCurrentController(0, kDirNone);
}

// Quiet on a firmware refusal because PartnerControl::Kill reports it itself. Success means only
// that the request was accepted; whether the partner went down shows in the status polled
// afterwards.
int CServerConnection::KillPartner() {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = KILLPARTNER;
  return SendNcmdToCurrentController(0, kDirNone);
}

// Same split as KillPartner: the caller shows the refusal and then polls until the pair is back in
// nexus.
int CServerConnection::RelinquishController() {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = RELINQUISHCONTROLLER;
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::StoreImage(std::span<const uint8_t> image, uint32_t byte_offset) {
  // The offset travels as a 16-bit count of KB.
  if (byte_offset % 1024 || byte_offset / 1024 > kMaxImageKb) {
    // Offsets that are not whole KB or exceed the 16-bit count cannot be expressed, so nothing is
    // sent and no box is shown here.
    RefuseUnsent();
    return -2;
  }
  const uint32_t kb = byte_offset / 1024;
  ClearBuffer();
  m_Buffer[kSub] = STOREIMAGE;
  // High byte first, unlike the device numbers: offset 307200 is 300 KB, which gives 1 in byte 114
  // and 44 in byte 115.
  m_Buffer[kParam] = uint8_t(kb >> 8);
  m_Buffer[kParam + 1] = uint8_t(kb);
  m_Buffer[kParam + 2] = 2;
  return SendNcmdData(CurrentController(), image, true);
}

int CServerConnection::FlashImages() {
  // Nothing is cleared first, so block bytes that the framing does not set keep what the buffer
  // last held.
  m_Buffer[kSub] = FLASHIMAGES;
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::ReadFibreConnectionInfo(uint8_t controller) {
  ClearBuffer();
  m_Buffer[kSub] = READFIBRECONNECTIONINFO;
  return SendQrcNcmd(controller, 24, kDirFromController, true);
}

// Reads (0xD1) or writes (0xD2) one 144-byte map block through either interface. Another kind
// returns -2 before anything is touched. second travels only on the new interface, and on a
// new-interface read block changes only on success.
int CServerConnection::TransferSanMap(uint8_t kind, uint8_t map_index, uint8_t second,
                                      std::span<uint8_t, 144> block) {
  const bool read = kind == 0xD1;
  if (!read && kind != 0xD2) return -2;
  // The old interface takes the same kind as an old command (209, 210):
  // map index in parameter 2, the block's length in parameter 4.
  if (!m_NewInterface) return SendQrcCmd(kind, CurrentController(), 0, map_index, 0, uint8_t(kSanMapSize), block);
  ClearBuffer();
  m_Buffer[kSub] = read ? READSANMAP : WRITESANMAP;
  m_Buffer[kParam] = map_index;
  m_Buffer[kParam + 1] = second;
  if (!read) return SendNcmdData(CurrentController(), block, true);
  const int result = SendNcmdToCurrentController(kSanMapSize, kDirFromController);
  if (result == 0) std::memcpy(block.data(), &m_Buffer[kData], kSanMapSize);
  return result;
}

int CServerConnection::GetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  ClearBuffer();
  put_device_frame(m_Buffer, GETPHYSDEVPARAMETER, channel, target, lun);
  return SendQrcNcmd(controller, 16, kDirFromController, true);
}

// The Set...Parameter wrappers send the 16 or 128 bytes the caller left
// behind the frame (as last read, with its changes).
int CServerConnection::SetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  // Only the frame is cleared, because the bytes behind it are the payload; ClearBuffer would send
  // zeros. A caller reads the parameters, edits them in m_Buffer and calls this with no other
  // exchange in between, since that would overwrite them.
  ClearFrame();
  put_device_frame(m_Buffer, SETPHYSDEVPARAMETER, channel, target, lun);
  return SendQrcNcmd(controller, 16, kDirToController, true);
}

int CServerConnection::SetLogDevParameter(uint8_t controller, uint8_t logical_device) {
  ClearFrame();
  m_Buffer[kSub] = SETLOGDEVPARAMETER;
  m_Buffer[kLun] = logical_device;
  return SendQrcNcmd(controller, 16, kDirToController, true);
}

int CServerConnection::GetLogDevParameter(uint8_t controller, uint8_t logical_device) {
  // The data area keeps its old bytes until the reply arrives, so after a failure it may still
  // hold an earlier reply.
  ClearFrame();
  m_Buffer[kSub] = GETLOGDEVPARAMETER;
  m_Buffer[kLun] = logical_device;
  return SendQrcNcmd(controller, 16, kDirFromController, true);
}

int CServerConnection::SetControllerParameter(uint8_t controller) {
  // As in SetPhysDevParameter, the 128 bytes behind the frame must survive this.
  ClearFrame();
  m_Buffer[kSub] = SETCONTROLLERPARAMETER;
  return SendQrcNcmd(controller, 128, kDirToController, true);
}

int CServerConnection::GetControllerParameter(uint8_t controller) {
  ClearFrame();
  m_Buffer[kSub] = GETCONTROLLERPARAMETER;
  return SendQrcNcmd(controller, 128, kDirFromController, true);
}

// Serves sub-opcodes that need just a device address: the caller picks the value, and no data
// moves either way.
int CServerConnection::SendDeviceNcmd(uint8_t sub_opcode, uint8_t channel, uint8_t target, uint8_t lun) {
  ClearBuffer();
  put_device_frame(m_Buffer, sub_opcode, channel, target, lun);
  return SendNcmdToCurrentController(0, kDirNone);
}

int CServerConnection::LocateDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  ClearBuffer();
  put_device_frame(m_Buffer, LOCATEDEVICE, channel, target, lun);
  return SendQrcNcmd(controller, 0, kDirNone, true);
}

// The device number travels in the address bytes, high byte as the channel.
int CServerConnection::LocateDeviceByNumber(uint8_t controller, uint16_t number, uint8_t kind) {
  // Number 0x0123 sends channel 1 and target 0x23, while kind takes the LUN byte. This differs
  // from put_u16le at kLun, so the two forms are not interchangeable.
  return LocateDevice(controller, uint8_t(number >> 8), uint8_t(number), kind);
}

int CServerConnection::StartDiscovery() {
  ClearBuffer();
  m_Buffer[kSub] = STARTDISCOVERY;
  m_Buffer[kChannel] = 1;
  const int result = SendNcmdToCurrentController(0, kDirNone);
  ShowBox(texts::kDiscoveryStarted, plat::BoxIcon::Warning);
  return result;
}

int CServerConnection::GetEnvStatus(uint8_t controller, uint8_t selector, std::span<uint8_t> out) {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = GETENVSTATUS;
  m_Buffer[kParam] = selector;
  const int result = SendQrcNcmd(controller, kEnvStatusSize, kDirFromController, true);
  if (result == 0) {
    // What the controller says it transferred, within what arrived and out.
    const size_t arrived = size_t(received_) - kData;
    // The smallest of four limits wins: a reported length of 1000 with 4096 bytes arrived and a
    // 512-byte out copies 512. The reported length comes from the reply, so it must not set the
    // copy size alone.
    const size_t n = std::min({size_t(get_u32le(&m_Buffer[kTransferLength])), size_t(kEnvStatusSize), arrived,
                               out.size()});
    std::memcpy(out.data(), &m_Buffer[kData], n);
  }
  return result;
}

int CServerConnection::MakeConsistentDataStop(uint8_t logical_device) {
  ClearBuffer();
  m_Buffer[kSub] = MAKECONSISTENTDATASTOP;
  m_Buffer[kLun] = logical_device;
  return SendNcmdToCurrentController(0, kDirNone);
}

// The enclosure download's steps keep the frame of the step before.
int CServerConnection::PassThruCdb(uint32_t target_word, std::span<const uint8_t, 32> cdb) {
  // No clearing here: the frame carries over between steps, and only the sub-opcode, the target
  // word and the 32 data bytes are replaced.
  m_QuietFirmwareError = 1;
  put_passthru_frame(m_Buffer, PASS_THRU_CDB, target_word);
  return SendNcmdData(CurrentController(), cdb, true);
}

int CServerConnection::PassThruInitiateRead(uint32_t target_word, std::span<uint8_t> out) {
  m_QuietFirmwareError = 1;
  put_passthru_frame(m_Buffer, PASS_THRU_INITIATE, target_word);
  // Clamped rather than cut: a plain cast would turn a size of 4294967312 into 16, whereas the
  // clamped value exceeds kNcmdMaxData and is refused.
  const int result = SendNcmdToCurrentController(uint32_t(std::min<size_t>(out.size(), UINT32_MAX)),
                                                 kDirFromController);
  // Runs after a failure too, so out means something only when the result is 0.
  std::memcpy(out.data(), &m_Buffer[kData], std::min(out.size(), kNcmdMaxData));
  return result;
}

int CServerConnection::PassThruInitiateWrite(uint32_t target_word, std::span<const uint8_t> data) {
  m_QuietFirmwareError = 1;
  put_passthru_frame(m_Buffer, PASS_THRU_INITIATE, target_word);
  return SendNcmdData(CurrentController(), data, true);
}

int CServerConnection::PassThruInitiate(uint32_t target_word) {
  m_QuietFirmwareError = 1;
  put_passthru_frame(m_Buffer, PASS_THRU_INITIATE, target_word);
  // The step without data keeps the to-controller direction with length 0, where the other
  // wrappers that send no data use kDirNone.
  return SendNcmdToCurrentController(0, kDirToController);
}

int CServerConnection::GetEnclosureInfo(uint8_t enclosure, uint8_t page, std::span<uint8_t> out) {
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = GETENCLOSUREINFO;
  // The page goes first in the block, the reverse of the argument order.
  m_Buffer[kParam] = page;
  m_Buffer[kParam + 1] = enclosure;
  const int result = SendNcmdToCurrentController(kEnclosureInfoSize, kDirFromController);
  // A shorter out gets the start of the 1280 bytes, a longer one keeps its tail unchanged.
  if (result == 0) std::memcpy(out.data(), &m_Buffer[kData], std::min<size_t>(out.size(), kEnclosureInfoSize));
  return result;
}

// Like GetEnclosureInfo, but the caller sets the length, the frame is not cleared and the data
// stays in m_Buffer. A length above kNcmdMaxData is refused unsent.
int CServerConnection::GetEnclosureInfoPart(uint8_t enclosure, uint8_t page, uint32_t length) {
  m_QuietFirmwareError = 1;
  m_Buffer[kSub] = GETENCLOSUREINFO;
  m_Buffer[kParam] = page;
  m_Buffer[kParam + 1] = enclosure;
  return SendNcmdToCurrentController(length, kDirFromController);
}

int CServerConnection::SetEnvParms(uint8_t controller, std::span<const uint8_t> data) {
  ClearBuffer();
  m_Buffer[kSub] = SETENVPARMS;
  // Whole or not at all: data beyond the buffer is refused unsent.
  return SendNcmdData(controller, data, true);
}

int CServerConnection::RetrieveDebugDump(uint8_t controller, uint8_t kind, uint16_t block, uint8_t byte120,
                                         uint8_t byte121, uint8_t byte122, uint32_t length) {
  ClearFrame();
  m_Buffer[kSub] = RETRIEVEDEBUGDUMP;
  m_Buffer[117] = kind;
  // High byte first, as in StoreImage: block 300 travels as 1 and 44. The caller takes the dump
  // data from m_Buffer before asking for the next block.
  m_Buffer[118] = uint8_t(block >> 8);
  m_Buffer[119] = uint8_t(block);
  m_Buffer[120] = byte120;
  m_Buffer[121] = byte121;
  m_Buffer[122] = byte122;
  return SendQrcNcmd(controller, length, kDirFromController, true);
}

int CServerConnection::SetHostWwnTable(std::span<const uint8_t> table) {
  ClearBuffer();
  m_Buffer[kSub] = SETHOSTWWNTABLE;
  return SendNcmdData(CurrentController(), table, true);
}

int CServerConnection::GetHostWwnTable() {
  // A firmware without this table can refuse without a box; the caller tells by the -2.
  m_QuietFirmwareError = 1;
  ClearBuffer();
  m_Buffer[kSub] = GETHOSTWWNTABLE;
  return SendNcmdToCurrentController(kGroupConfSize, kDirFromController);
}

} // namespace san
