// CServerConnection: kiv2cl's link to one client command server (kivserv)
// on the data port. It connects, signs the user on, frames every request
// in the client header kivs_hdr_s, reads each reply back over the request
// in its 8192-byte buffer and checks it. It drives new-interface
// controllers through the 156-byte pass-through frame (and holds their
// configuration lock), old-interface controllers through 32-byte command
// records, and devices through SCSI pass-through. It also carries the
// current controller's description that the controller view writes, the
// client's copy of that controller's configuration tables, and the causes
// of the last failed exchange.
//
// The application's own instance (CClientApp::Link, shell/client_app.h)
// is the current connection; probes build their own; status dialogs use
// copies, which share its socket (a copy reads as closed, -1, once any
// sharer disconnects or signs on again).
//
// Return convention of the exchanges: 0 success, -1 a failed connect or
// socket error on send (or a request refused before sending where noted),
// -2 a refused or malformed reply (the generic failure), -3 a reset
// connection, kWriteRefused a configuration write the client refused to
// build before sending it (nothing shown). Pass-through failures have shown their boxes unless quiet;
// the 16-byte requests and the old-interface commands show none.
//
// Threads: a connection belongs to one thread; exchanges on one socket
// never overlap (the exchange lock of clients/common/link/link_end.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clients/common/link/link_end.h"
#include "clients/host/link/client_context.h"
#include "clients/common/engine/config_group_parse.h"
#include "clients/host/link/config_tables.h"
#include "clients/host/link/config_write_context.h"

namespace host {

struct ConfigModel;
struct ExpandArrayInfo;

inline constexpr size_t kLinkBufferSize = 8192;
// Data of one pass-through: what fits behind the 156-byte frame.
inline constexpr size_t kNcmdMaxData = kLinkBufferSize - 156;
inline constexpr int kWriteRefused = -4;
// Data of one SCSI pass-through: what fits behind its 112-byte frame.
inline constexpr size_t kQrcCdbMaxData = kLinkBufferSize - 112;
// SendQrcCdb: the device ended with a check condition; sense returned.
inline constexpr int kCdbCheckCondition = 0x7000;
// Data of one old-interface command: what fits behind its 32-byte record.
inline constexpr size_t kQrcCmdMaxData = kLinkBufferSize - 32;

// Data directions of the frames.
inline constexpr uint8_t kDirNone = 0;
inline constexpr uint8_t kDirFromController = 1;
inline constexpr uint8_t kDirToController = 2;

// Configuration kinds of the current controller.
inline constexpr uint32_t kConfigOldBelow300 = 0;
inline constexpr uint32_t kConfigOld = 1;
inline constexpr uint32_t kConfigNew = 4;

// Values of m_LastTransportFailure.
inline constexpr uint32_t kTransportOk = 0;
inline constexpr uint32_t kTransportCommunication = 1; // connect failed or wrong reply length
inline constexpr uint32_t kTransportMismatch = 2;      // wrong reply command

// What TranslatePhysDevToRaidDev answers when the controller names no device.
inline constexpr uint16_t kNoRaidDevice = 0x7FFF;

class CServerConnection {
public:
  explicit CServerConnection(ClientContext &app);
  // Shares other's socket and copies its controller description and
  // configuration tables. Not taken: the stripe-size choices, capability
  // flags, newer-than-6.09 flag, lock state, device group map and capture
  // state (as in a new connection); the quiet flag starts clear.
  CServerConnection(const CServerConnection &other);
  CServerConnection &operator=(const CServerConnection &) = delete;
  // Leaves the socket open for the other sharers (the last one closes it).
  virtual ~CServerConnection();

  ClientContext &App() const { return *app_; }

  // ---- Connection (connect, sign-on, framing) ----

  // The socket, or -1 when none is held or a sharer closed it.
  plat::SOCKET Socket() const { return link_.Socket(); }
  // Connect (IPv4 address, network byte order) to the data port. Returns 0,
  // or -1 (m_LastTransportFailure 1; nothing held). A held socket is left
  // to the caller.
  int Connect(uint32_t address);
  // Closes the socket, for every sharer, once. A second call does nothing.
  void Disconnect();
  // Login: drops a held connection, connects to the current server (when
  // that fails: the server marked unreachable and "Error in connecting
  // selected server.") and signs on with user and password, each cut to 31
  // characters. Returns 0 (the reply stays in the buffer: byte 10 is the
  // rights decision) or -2. The credential bytes are wiped afterwards.
  int Login(std::string_view user, std::string_view password);
  // Completes the header of the request at the start of the buffer and
  // sends its first length bytes. Clears the three error fields. Returns
  // length, -3 (reset), or -1 (another socket error, no socket, or a length
  // outside 16..8192).
  int SendRequest(uint32_t length);
  // Reads one reply into the buffer. Returns its length, 0 when the server
  // closed the connection, -3 (reset), or -2 (another failure; a length
  // word below 16 or above 8192, or more than announced, also disconnects:
  // the stream is out of step).
  int ReceiveReply();

  // ---- Client requests: 0 or -2; the reply stays in the buffer ----

  int GetServerInfo();
  int GetControllerList();
  int GetControllerInfoNew(uint8_t controller);
  int GetPhysDeviceInfo(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int GetLogDeviceInfo(uint8_t controller, uint8_t drive);
  int SendSimpleRequest(uint8_t controller, uint8_t argument, uint8_t command);
  int DoRebuild(uint8_t controller, uint8_t channel, uint8_t target);
  int CancelRebuild(uint8_t controller, uint8_t channel, uint8_t target);
  // Old interface with restore: old opcode 30 (its result as SendQrcCmd's).
  int DoConsistencyCheck(uint8_t controller, uint8_t drive, bool restore);
  int CancelConsistencyCheck(uint8_t controller, uint8_t drive);
  int MakePhysDevOffline(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevOnline(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevHotspare(uint8_t controller, uint8_t channel, uint8_t target);
  int GetRebuildStatus(uint8_t controller, uint8_t drive);
  int SendHbaCmdWithData(uint8_t controller);
  int SendHbaCmd(uint8_t controller);
  int ReadControllerParameterBlock(uint8_t controller);
  int GetDriverVersion();
  // New interface: GetPhysDevInfoValid with the clear flag (its result).
  int ResetPhysDevErrors(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int ScanSysDevs();
  int ScanDevices();
  int GetCtlPhysDevStats(uint8_t controller);
  int GetBadblockCount();
  int GetBadblockInfo(uint32_t index);
  int GetReqsenseCount();
  int GetReqsenseInfo(uint32_t index);

  // The server text of a GetServerInfo reply (bytes 16-111, up to a NUL).
  std::string ServerDescription() const;
  // A controller-list entry word: 0 for 0, 2 when bit 16 is set, else 1.
  static int GetControllerEntryKind(uint32_t entry);

  // ---- Controller pass-through (KIVS_QRC_NCMD) ----

  // Sends the frame prepared in the buffer and checks the reply, with the
  // boxes (the firmware box only while not quiet); after a reset with the
  // remember choice set, signs on again and resends once. Clears the quiet
  // flag. Returns 0 or -2. Data beyond kNcmdMaxData is not sent: -2 and
  // "Communication error.".
  int SendQrcNcmd(uint8_t controller, uint32_t data_length, uint8_t direction);
  int SendNcmdToCurrentController(uint32_t data_length, uint8_t direction);
  // One exchange for the current controller with lighter checks: no box for
  // a server refusal, no resend, no residue applied. Returns 1 accepted, 0
  // failed (also for a nonzero residue). Leaves the quiet flag.
  int TrySendNcmd(uint32_t data_length, uint8_t direction);

  // New-interface commands (VQRCIOCTL_ sub-opcodes); each returns
  // SendQrcNcmd's result unless it says otherwise.
  int GetControllerInfo();
  int GetLogDevInfoValid(uint8_t controller, uint16_t device);
  int GetPhysDevInfoValid(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun, bool clear);
  int GetXlddMap();
  // -1 unsent for a user who is not an administrator.
  int GetClusterMap(uint8_t controller);
  int LocateDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int LocateDeviceByNumber(uint8_t controller, uint16_t device, uint8_t kind);
  int NvramEventOpClear();
  int NvramEventOpGetInfo();
  int NvramEventOpRead(uint32_t entry);
  int BkgndPtrlOpStart();
  int BkgndPtrlOpStop();
  // The 8 reply data bytes (in the buffer), whatever the result.
  const uint8_t *BkgndPtrlOpStatus();
  // Records and data beyond kNcmdMaxData are not sent (-2, "Communication error.").
  int CreateNewConf(std::span<const uint8_t> records);
  int DeleteRaidDev(uint16_t device);
  int AddNewConf(std::span<const uint8_t> records, uint16_t group_device);
  int XlatePhysDevCmd(uint8_t channel, uint8_t target);
  // The device number, or kNoRaidDevice on failure.
  uint16_t TranslatePhysDevToRaidDev(uint8_t channel, uint8_t target);
  // As above for a device cell; kNoRaidDevice (unsent) when
  // targets_per_channel is 0.
  uint16_t TranslateCellToRaidDev(uint32_t cell, uint32_t targets_per_channel);
  int ZovaCommand(std::span<const uint8_t> data, uint16_t device);
  int ExpandMoveCopyControl(uint16_t device);
  // EXPAND_MOVE_COPY with action and data to the controller; data beyond
  // kNcmdMaxData are not sent (-2).
  int ExpandMoveCopy(uint16_t device, uint8_t action, std::span<const uint8_t> data);
  // The caller places the 16 parameter bytes at 156 first.
  int SetPhysDevParameter(uint8_t channel, uint8_t target, uint8_t lun);
  int GetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int ClearConfGroup(uint16_t device);
  int GetDevConfInfo(uint16_t device);
  // The group's records into record: a u32 byte count, then the records.
  // 0; -1 (no such group, firmware status 0x8002, no box); -2 (a failure,
  // or a group larger than the record or than 256 pages).
  int GetGroupConfInfo(uint16_t group, std::span<uint8_t> record);
  // 0 when the group exists (read into a 64 KB scratch record).
  int GetGroupConfInfoFirst(uint16_t group);
  int GetLogDevParameter(uint8_t controller, uint16_t device);
  // The caller places the 16 parameter bytes at 156 first.
  int SetLogDevParameter(uint16_t device);
  int GetControllerParameter(uint8_t controller);
  // The caller places the 128-byte parameter block at 156 first.
  int SetControllerParameter();
  int ClearConfSuspMode();
  // On success copies the bytes transferred (at most 4096 and out.size())
  // into out, and their count into copied when given.
  int GetEnvStatus(uint8_t controller, uint8_t page, std::span<uint8_t> out, size_t *copied = nullptr);
  // Clears out, then on success copies 4092 bytes (at most out.size()).
  int GetBdtForSysDrive(uint16_t device, std::span<uint8_t> out);

  // ---- Device information in the driver's record layouts (device_info_requests.cpp) ----
  // Each leaves the record at buffer byte 32 (its status word first).

  // One driver request through KIVS_REMOTEIOCTL with its record of
  // record_size bytes placed at byte 32. 0; -2 after the server-error or
  // "Command mismatch from server." box; -1 after "Communication error."
  // (also for a record that does not fit the buffer). The record's own
  // status is the caller's to read.
  int RemoteIoctl(uint32_t code, uint32_t record_size);
  // The first logical drive at or after drive (qrc_logdev_stat_s). From
  // firmware number 768 RemoteIoctl's result; below it the older request
  // rearranged: 0 or its -2.
  int GetLogDevInfoIoctl(uint8_t controller, uint8_t drive);
  // The first physical device at or after the address (qrc_physdev_stat_s).
  // From firmware number 768 RemoteIoctl's result; below it the older
  // request is walked over the controller's channels and targets
  // (m_ChannelCount, m_TargetsPerChannel): 0 for the first device found,
  // the request's failure when it ended without a status, -1 when no
  // device answered.
  int GetPhysDevInfoIoctl(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);

  // ---- The performance trace (trace_requests.cpp) ----
  // None shows a box: the statistics view shows its own. Each returns 0,
  // or -2 with the cause in m_LastTransportFailure (1: the send fell short,
  // or a reply of the wrong length or command), m_LastServerError (the
  // reply's status word, else its error byte) or m_TraceStatus (the
  // record's status word, e.g. 0xF23E "no trace").

  // One trace request by driver code: an 84-byte request with an empty
  // qrc_perftrace_info_s; the reply must be 84 + data_size bytes.
  int SendTraceRequest(uint32_t code, uint32_t data_size);
  // Enables the trace of every controller; seconds (one byte at record
  // byte 17) also become the daemon's monitor period.
  int EnablePerfTrace(uint8_t seconds);
  int DisablePerfTrace();
  int UnpausePerfTrace();
  int PausePerfTrace();
  // One 4096-byte page (4180-byte reply); see the Trace* readers below.
  int GetPerfTraceData(uint32_t page);
  // The oldest page held (TracePageNo) and the newest (TraceLastPageNo).
  int FirstPerfTraceData();
  // 48-byte request with a u32 of seconds at record byte 4.
  int SetTraceInterval(uint32_t seconds);
  // Readers of the last successful trace reply.
  std::span<const uint8_t> TracePage() const;
  uint32_t TraceDataLength() const; // valid bytes of the page, at most 4096
  uint32_t TracePageNo() const;
  uint32_t TraceLastPageNo() const;

  // ---- The controller lock ----

  // 1 locked (or nothing to do: not an administrator, or the lock not
  // supported and announce set), 0 refused ("Controller has been locked by
  // another client program." for status 385 while announce is set). The
  // buffer is as before.
  int LockController(int announce);
  // 1 unlocked (or nothing to do), 0 failed (the lock stays marked held).
  int UnlockController(int announce);
  // Probes whether the current controller takes the lock (firmware 7.00 on).
  void SetLockState();
  // The lock identifier into frame byte 123 while this administrator holds
  // the lock, else 0.
  void PutLockId();

  // ---- Old-interface commands, SCSI pass-through and battery ----

  // One old-interface command (KIVS_QRC_CMD) by opcode; the opcode fixes the
  // data's direction and size. Returns the controller's command status, or
  // -2 (no reply, wrong reply, an opcode outside the table, or data that
  // does not fit the buffer). Data coming back is copied into data (at most
  // its size; what did not arrive is zeroed).
  int SendQrcCmd(uint8_t opcode, uint8_t controller, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t lun,
                 std::span<uint8_t> data);
  // The configuration image (3108 or 3784 bytes by the configuration kind)
  // into out. 0, the command's status, or -2.
  int ReadOldConfiguration(uint8_t controller, std::span<uint8_t> out);
  // 0 started, the refusing command status, or -2 (last server error 1:
  // no reply or a wrong one; last transport failure 1: a wrong length).
  int StartDeviceCmd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t state);
  // The expansion block (opcode 42) of array to RAID code raid. The
  // command status (0 started); -2 with last server error 1 (no reply, a
  // wrong reply) or last transport failure 1 (a wrong length).
  static constexpr size_t kOldExpandSize = 22;
  int SendOldExpansion(uint8_t controller, uint8_t array, uint8_t raid, std::span<const uint8_t, kOldExpandSize> block);
  // The command status, or -2.
  int WriteConfigurationCmd(uint8_t controller, std::span<const uint8_t> image);
  // The caller places the 64 bytes at 32 first. 0 or -2.
  int WriteControllerParameterBlock(uint8_t controller);
  // From a caller's 16-byte command record; the data address field (u32 at
  // 8, or 9 for opcode 105) only says that data goes with it: the data are
  // data. The command status, or -2.
  int SendQrcCmdRecord(uint8_t controller, std::span<const uint8_t, 16> record, std::span<uint8_t> data);
  // A pass-through frame for the current controller built from its parts
  // in the buffer as left. Shows its boxes (the firmware box only while not
  // quiet) and clears the quiet flag; returns 0, -2, or the firmware
  // status.
  int SendQrcCmdChecked(uint8_t mailbox_command, uint8_t transfer_code, uint32_t length, uint8_t lun,
                        uint8_t target, uint8_t channel, uint8_t byte111, uint8_t sub_opcode,
                        std::span<const uint8_t, 10> parameters, std::span<uint8_t> data);
  // SCSI pass-through (KIVS_QRC_CDB): 0, or 1 (no or wrong reply), the
  // status word, the error byte, the received length below 112, or the
  // command status; on 0 the 36 result bytes are copied out.
  int SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target, std::span<const uint8_t, 88> block,
                 std::span<uint8_t, 36> result);
  // SCSI pass-through with data in either direction (1 from the device,
  // 2 to it). 0 (data from the device copied into data); kCdbCheckCondition
  // (its 16 sense bytes into sense); -2 (no or a wrong reply, a refusal in
  // m_LastServerError, or data beyond kQrcCdbMaxData or data.size(), unsent);
  // -1 (a reply too short for the data).
  int SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                 std::span<const uint8_t, 88> block, uint32_t data_length, std::span<uint8_t> data,
                 std::span<uint8_t, 64> sense, uint8_t direction);
  // A SCSI INQUIRY of 56 bytes (both buffers zeroed first): SendQrcCdb's results.
  int InquireDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                    std::span<uint8_t, 56> inquiry, std::span<uint8_t, 64> sense);

  // 0, or -2 (the refusal in m_LastServerError or m_LastFirmwareStatus).
  int GetBbuInfo(std::span<uint8_t, 12> out);
  // New interface: -1 when the lock is refused, else the command's result
  // (0, or -2 with the refusal's status kept past the unlock and no
  // firmware box: the caller shows its own).
  int SetBbuAlarmThreshold(uint16_t minutes);
  int StartBbuRecondition();
  int StartBbuDischarge();
  int StopBbuOperation();
  int StartBbuFastCharge();
  int BbuAction(uint8_t action);

  // ---- The configuration tables (config_read.cpp, config_search.cpp) ----

  // Fills the tables for the current controller. New interface: the
  // configuration groups' record streams (the group count refreshed from
  // the controller information first); 0, the OR of the groups' parse
  // results (1: a malformed group or one past a table, the third status
  // says why), or -1 when a group read failed without a firmware status
  // (earlier groups kept). Old interface: the configuration image; 0, the
  // command's status, -2 (no or a wrong reply) or 1 (an image the tables
  // cannot hold); a failure leaves the tables as they were.
  int ReadConfiguration(uint8_t controller);
  // The record stream (without its byte count) of each configuration
  // group the last new-interface ReadConfiguration read, null for a group
  // it did not read.
  const std::vector<uint8_t> *LastReadGroupRecords(uint16_t group) const;
  // The controller's configuration-group count from its information (new
  // interface): 0, or GetControllerInfo's failure (the count unchanged).
  int RefreshConfigGroupCount();
  // The stream's physical devices of state 33 join the hot-spare list.
  void CollectHotSpares(std::span<const uint8_t> stream);
  // The stream's physical devices mark their cells with group.
  void MarkDeviceGroups(std::span<const uint8_t> stream, uint16_t group);
  // One group's arrays and logical drives into the tables: 0, or 1 (a
  // malformed stream or table overrun, or the controller information
  // unreadable).
  int ParseGroupRecords(std::span<const uint8_t> stream, uint16_t group);
  // The tables into model: every used logical drive in order of its first
  // block, and the arrays' members as configured devices.
  void FillConfigModel(ConfigModel &model) const;
  // The same for the logical drives and arrays whose first member's cell
  // belongs to group.
  void FillConfigModelEx(ConfigModel &model, uint16_t group) const;

  const ArrayMemberRecord *FindArrayMember(uint8_t channel, uint8_t target) const;
  const DiskArrayRecord *FindArrayOfDevice(uint32_t count, uint8_t channel, uint8_t target) const;
  int FindLogicalDriveOfDevice(uint8_t channel, uint8_t target) const;
  // The disk array of an intermediate device number (third status 1 when
  // not mapped).
  const DiskArrayRecord *FindArrayByDeviceId(uint16_t device);
  // The device number of the stream's physical device at the address;
  // kNoRaidDevice when none (third status 2) or numbered below 0xC000
  // (third status 1).
  uint16_t FindPhysicalDeviceId(std::span<const uint8_t> stream, uint8_t channel, uint8_t target);
  // 1 when the firmware builds arrays of that RAID code: 1, 3, 5, 6 from
  // firmware number 1030, 3 and 5 at 1029; else 0.
  int IsRaidLevelSupported(uint8_t raid) const;
  static uint8_t HighestBitIndex(uint32_t value) { return common::HighestBitIndex(value); }
  static uint32_t DecodeSizeCode(uint32_t code) { return common::DecodeSizeCode(code); }
  // The cell of an address: channel x 126 + target.
  static size_t CellOf(uint8_t channel, uint8_t target) { return size_t(channel) * kCellTargets + target; }
  common::ConfigTableRefs Tables();

  // ---- Configuration writes (config_write.cpp, config_groups.cpp) ----
  // Each runs under its caller's controller lock and ends at the first
  // failing command with its result (the command has shown its boxes);
  // records the controller accepted before stay. A write the client
  // cannot build (a size a record cannot carry, a member or group whose
  // device number is unknown) ends with kWriteRefused, nothing shown.

  // Writes model by the wizard mode: from scratch (modes 0, 4, 5, 8), an
  // edit (1: the deleted logical drives and the drives they alone used
  // go first), added logical drives (2, 6, 9); then the spare list. flag:
  // a group was already created for this write. 0, or the first failure.
  int ApplyConfigurationOperation(const ConfigModel &model, int flag, const ConfigWriteContext &context);
  int CreateNewConfiguration(const ConfigModel &model, const ConfigWriteContext &context);
  // Sends model's logical drives from index first on: the drives the
  // controller does not know yet (CREATENEWCONF, then ADDNEWCONF in sends of
  // at most 7920 bytes), then each logical drive (ADDNEWCONF).
  int SendNewLogicalDrives(const ConfigModel &model, uint16_t first, const ConfigWriteContext &context);
  // Sends one logical drive into the group of group_device; kWriteRefused
  // when a member is unknown, -2 when the group device's configuration
  // cannot be read.
  int AddLogicalDriveToGroup(const ConfigModel &model, uint16_t group_device, uint16_t index,
                             const ConfigWriteContext &context);
  int AddHotSpares(const ConfigWriteContext &context);
  int CreateSparesOnlyConfiguration(const ConfigWriteContext &context);
  // One drive (cell: an engine slot) as a hot spare of size blocks (0: its
  // usable size).
  int MakeHotspareNew(uint16_t cell, uint32_t size, const ConfigWriteContext &context);
  // Deletes every configuration group; 0 or the first failure.
  int ClearAllGroups();
  // The groups the controller holds now (its group count read first):
  // each group's valid records, group by group. 0; or the failing
  // request's result, and -2 for a group one create request cannot carry
  // back (more than kNcmdMaxData bytes).
  int ReadGroupStreams(std::vector<std::vector<uint8_t>> &streams);
  // Online expansion of the array holding drive (channel, target) by the
  // drives of new_cells to total_drives members: the added drives, then
  // each changed plan entry's layout, sent with EXPAND_MOVE_COPY (action
  // 1). 0; -2 unsent (no added drive, no changed entry, counts past a byte,
  // more than one send, a drive the controller does not know); else the
  // command's result.
  int BuildNewConfiguration(std::span<const uint16_t> new_cells, uint32_t total_drives, uint8_t channel,
                            uint8_t target, const ConfigWriteContext &context);
  // The expansion of the wizard's online-expansion pages: ZOVA on the new
  // interface (the added drives, then every logical drive on the chosen
  // drive's array grown by them, each keeping its usable size with its
  // share per member shrunk to the grown count, and the added logical drive
  // in the space after them when there is one), opcode 42 after starting
  // each added drive otherwise. 0; -2 unsent (bad counts, no drive on the
  // array, no room left for the added drive, a drive that does not start);
  // else the command's result.
  int WriteNewConfigurationCmd(uint8_t controller, const ExpandArrayInfo &info, const ConfigWriteContext &context);
  // 1 when a hot-spare entry has the address (its in-use flag set), else 0.
  int SetDeviceTag(uint8_t channel, uint8_t target, int in_use);
  struct DriveAddress {
    uint8_t channel = 0;
    uint8_t target = 0;
    bool operator==(const DriveAddress &) const = default;
  };
  // The drives of logical drives outside the deletion list.
  std::vector<DriveAddress> ListRemainingLogicalDrives(const std::vector<uint32_t> &deleted) const;
  // The drives of the deleted logical drives that no other logical drive
  // uses, in channel and target order.
  std::vector<DriveAddress> FindDrivesToRelease(const std::vector<uint32_t> &deleted) const;

  // ---- Fields ----

  std::array<uint8_t, kLinkBufferSize> m_Buffer{};
  uint32_t m_LastServerError = 0;      // status word, else error byte, of the last refusal
  uint32_t m_LastTransportFailure = 0; // kTransport*
  uint32_t m_LastFirmwareStatus = 0;   // firmware status of the last failed pass-through
  uint32_t m_TraceStatus = 0;          // record status of the last trace request

  uint32_t m_DiskArrayCount = 0;
  std::array<DiskArrayRecord, kMaxDiskArrays> m_DiskArrays{};
  uint32_t m_ArrayMapCount = 0;
  std::array<ArrayMapEntry, kMaxArrayMap> m_ArrayMap{};
  uint32_t m_LogicalDriveCount = 0;
  std::array<LogicalDriveRecord, kMaxLogicalDrives> m_LogicalDrives{};

  // The current controller's description (written by the controller view).
  uint32_t m_FirmwareNumber = 0; // major * 256 + minor
  uint32_t m_ConfigKind = kConfigOldBelow300;
  uint32_t m_ControllerSizeValue = 0;
  uint16_t m_ControllerFlags = 0;
  const uint16_t *m_StripeSizes = nullptr; // KB
  uint32_t m_StripeSizeCount = 0;
  uint16_t m_DefaultStripeSize = 0;
  uint16_t m_DriverVersion = 0;
  uint32_t m_CapabilityFlags = 0;
  std::array<uint16_t, kDeviceCells> m_DeviceGroupMap{};
  uint32_t m_MaxLogicalDrives = 32;
  uint32_t m_MaxArraysPerDrive = 4;   // spans of one logical drive
  uint32_t m_TargetsPerChannel = 16;  // the controller's, which places engine slots
  uint32_t m_ChannelCount = 0;        // the controller's channels (the older device search)
  uint32_t m_MaxArrayDrives = 8;
  uint32_t m_NewInterface = 0;
  uint32_t m_NewerThan609 = 0;
  uint32_t m_LockSupported = 0;
  uint32_t m_LockHeld = 0;
  uint16_t m_ConfigGroupCount = 0;
  // By group number: the streams of the last new-interface configuration
  // read.
  std::vector<std::optional<std::vector<uint8_t>>> m_GroupRecords;

  uint32_t m_HotSpareCount = 0;
  std::array<CHotSpareEntry, kMaxHotSpares> m_HotSpares{};
  CaptureState m_Capture;
  uint8_t m_LockId = 0;
  std::array<uint32_t, kMaxLogicalDrives> m_Written{};
  uint32_t m_Quiet = 0; // no firmware-error box on the next pass-through
  uint32_t m_GroupCreated = 0;
  uint16_t m_GroupDevice = 0;

private:
  // A prepared battery setting or action under the controller lock.
  int SendBatteryUnderLock();
  // WriteNewConfigurationCmd on older firmware.
  int ExpandOldArray(uint8_t controller, const ExpandArrayInfo &info, std::span<const uint16_t> cells,
                     const ConfigWriteContext &context);
  int TraceExchange(uint32_t code, std::span<const uint8_t> record, uint16_t data_offset, uint32_t data_size);
  void PutQrcCdbFrame(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                      std::span<const uint8_t, 88> block, uint32_t length_field, uint8_t direction);
  // A 16-byte request's command byte and address bytes 8-11.
  void PutHeader(uint8_t command, uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  // SendRequest, then ReceiveReply unless the send failed; the receive's result.
  int Exchange(uint32_t length);
  // The last server error as the recording requests leave it.
  void NoteServerError(bool accepted);

  // The pass-through exchange and its checks (pass_through.cpp).
  int ExchangeNcmd(uint32_t request_length);
  int CheckNcmdReply(int received, uint32_t expected);
  int SendNcmdData(std::span<const uint8_t> data);
  int RefuseOversize();
  // The command-block fields of the new-interface commands.
  void PrepareFrame(bool whole_buffer, uint8_t sub_opcode);
  int ReadPages(uint16_t group, std::span<uint8_t> record);

  // Old-interface requests (old_commands.cpp): header, record and send.
  struct OldCommand;
  int SendOldCommand(const OldCommand &command, std::span<const uint8_t> out, std::span<uint8_t> in,
                     bool *length_wrong = nullptr);

  void ShowBox(const char *text);
  void ShowCode(const char *format, uint32_t code);
  uint8_t CurrentController() const { return app_->m_CurrentController.load(); }

  ClientContext *app_;
  common::LinkEnd link_;
};

// ConnectWithWaitCursor: the wait cursor around connection.Connect.
int ConnectWithWaitCursor(uint32_t address, CServerConnection &connection);

} // namespace host
