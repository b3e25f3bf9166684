// CServerConnection: rukcl's link to one client command server (kivserv)
// on the data port. It connects, signs the user on, frames every request in
// the client header kivs_hdr_s, reads each reply back over the request in
// its 16 KB buffer and checks it. It also carries the current controller's
// description that the controller window writes and the whole client
// reads, the client's copy of that controller's configuration tables, the
// state of the last failed exchange and the flags that silence boxes.
//
// One instance is the current connection (TheConnection()); probes and
// some dialogs build their own; status dialogs use copies, which share the
// socket (and its exchange lock) but have buffers of their own.
//
// Return convention of every exchange: 0 success, -1 transport failure
// (socket, connect, send; or a pass-through stopped by the over-temperature
// mark), -2 protocol or server failure (wrong length, wrong reply code,
// error status). A pass-through's -2 has been shown unless it was quiet.
//
// Threads: a connection belongs to one thread at a time. Exchanges on one
// socket never overlap: the exchange lock is held from SendRequest to the
// end of ReceiveReply, so a copy used from another thread waits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "clients/common/link/link_end.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/capture_state.h"
#include "clients/common/engine/config_group_parse.h"
#include "clients/san/link/config_tables.h"
#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"
#include "protocol/perf_records.h"

namespace san {

inline constexpr size_t kLinkBufferSize = 16384;
// Data of one pass-through: what fits behind the 156-byte frame.
inline constexpr size_t kNcmdMaxData = kLinkBufferSize - 156;

// Data directions of a pass-through.
inline constexpr uint8_t kDirNone = 0;
inline constexpr uint8_t kDirFromController = 1;
inline constexpr uint8_t kDirToController = 2;

class ConfigEngine;

// A caller-filled old command of SendQrcCmdRecord: opcodes 32 (read the
// u16 length of bytes 2-3 into data), 33 (write that many bytes from data),
// 34 (no data) and 105 (read the length of bytes 6-7, high byte first, into
// data). Bytes 2-7 go to request bytes 25-30, byte 12 to request byte 31.
struct OldCommandRecord {
  uint8_t opcode = 0;
  std::array<uint8_t, 6> bytes2to7{};
  uint8_t byte12 = 0;
  std::span<uint8_t> data;
};

// Controller reset results besides 0 and the controller's refusal code.
inline constexpr int kResetBusyDeclined = 0x106;
inline constexpr int kResetNoStartup = 0x300;
inline constexpr int kResetStatusUnreadable = 0x301;
inline constexpr int kResetPartnerFailed = 0x302;
// Dual-controller status or mode that could not be read.
inline constexpr int kDualStatusUnknown = 255;

class CServerConnection {
public:
  explicit CServerConnection(ClientContext &context = TheClientContext());
  // Shares other's socket and copies its controller description (socket,
  // group count, FSI mode, family, firmware number, limits); buffer and
  // tables start empty, both quiet flags clear.
  CServerConnection(const CServerConnection &other);
  CServerConnection &operator=(const CServerConnection &) = delete;
  virtual ~CServerConnection();

  // ---- Connection (connect, sign-on, framing) ----

  ClientContext &Context() const { return *context_; }

  // The socket, or -1 when none is held (or a sharer disconnected it).
  plat::SOCKET Socket() const;
  // Closes the socket, for every sharer, once. A second call does nothing.
  void Disconnect();
  // Connect (IPv4 address, network byte order) to the data port. Returns 0,
  // or -1 (nothing held). A held socket is left to the caller.
  int Connect(uint32_t address);
  // Login: drops a held connection, connects to the current server (the
  // offline mark and "Error in connecting selected server." when that
  // fails) and signs on, with up to tries attempts (one when tries is 0).
  // Returns 0 (the reply lies in the buffer; byte 10 is the right) or -2.
  int Login(std::string_view user, std::string_view password, int tries);
  // One sign-on exchange. Returns 0 when accepted, else 1. The credential
  // bytes of the buffer are zeroed afterwards.
  int SendLoginRequest(std::string_view user, std::string_view password);
  // Completes the header at the start of the buffer and sends its first
  // length bytes. Returns length, or -1 (send failed, no socket, or a
  // length beyond the buffer). Clears the three error fields.
  int SendRequest(uint32_t length);
  // Reads one reply into the buffer. Returns its length, 0 when the server
  // closed the connection, or -2 (receive error, more than announced, or a
  // length word below 16 or beyond the buffer, which also disconnects).
  int ReceiveReply();

  // ---- Server request wrappers: 0 or -2; the reply stays in the buffer ----

  int GetServerInfo();
  int GetControllerList();
  int GetPhysDeviceStats(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int GetLogDeviceStats(uint8_t controller, uint8_t logical_drive);
  int GetControllerInfoNew(uint8_t controller);
  int GetPhysDeviceInfo(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int GetLogDeviceInfo(uint8_t controller, uint8_t logical_drive);
  int SendSimpleRequest(uint8_t controller, uint8_t argument, uint8_t code);
  int DoRebuild(uint8_t controller, uint8_t channel, uint8_t target);
  int CancelRebuild(uint8_t controller, uint8_t channel, uint8_t target);
  int DoConsistencyCheck(uint8_t controller, uint8_t logical_drive, bool restore);
  int CancelConsistencyCheck(uint8_t controller, uint8_t logical_drive);
  int MakePhysDevOffline(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevOnline(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevHotspare(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevWarmspare(uint8_t controller, uint8_t channel, uint8_t target);
  int MakePhysDevActivespare(uint8_t controller, uint8_t channel, uint8_t target);
  int GetRebuildRate(uint8_t controller);
  int SetRebuildRate(uint8_t controller, uint8_t rate);
  int GetRebuildStatus(uint8_t controller, uint8_t argument);
  int SendHbaCmdWithData(uint8_t controller);
  int SendHbaCmd(uint8_t controller);
  int GetDriverVersion();
  int ResetPhysDevErrors(uint8_t controller, uint8_t channel, uint8_t target);
  int ScanSysDevs();
  int ScanDevices();
  int GetCtlSysdevStats(uint8_t controller);
  int GetCtlPhysDevStats(uint8_t controller);
  int GetChanPhysdevStats(uint8_t controller, uint8_t channel);
  int GetBadblockCount();
  int GetBadblockInfo(uint32_t index);
  int GetReqsenseCount();
  int GetReqsenseInfo(uint32_t index);

  // The server description of a GetServerInfo reply (bytes 16-111).
  std::string ServerDescription() const;

  // Controller-list entry words (GetControllerList, GetServerInfo).
  // 0 for a zero word, 2 when bit 16 is set, else 1.
  static int GetControllerEntryKind(uint32_t word);
  // 2 when bit 19 (A) / bit 18 (B) of words[index] is set, else bit 3 / bit 2.
  // An index outside words gives 0.
  static int GetEntryFlagA(std::span<const uint32_t> words, size_t index);
  static int GetEntryFlagB(std::span<const uint32_t> words, size_t index);
  // "EISA", "MCA", "PCI" for 1, 2, 3; empty otherwise.
  static const char *GetBusTypeName(uint8_t bus_type);

  // ---- Controller pass-through (KIVS_QRC_NCMD) ----

  // Sends the frame the wrapper prepared in the buffer and checks the reply
  // (boxes unless quiet). Returns 0, -1 (stopped by the over-temperature
  // mark while stop_check is on; nothing sent) or -2. Data of more than
  // kNcmdMaxData bytes is refused unsent (-2, "Communication error.").
  int SendQrcNcmd(uint8_t controller, uint32_t data_length, uint8_t direction, bool stop_check);
  int SendNcmdToCurrentController(uint32_t data_length, uint8_t direction);
  // Controller information (1024 bytes at byte 156), sent even while
  // stopped. Returns the exchange's result, or -1 once the information
  // shows (or has shown) the over-temperature shutdown.
  int GetControllerInfo(uint8_t controller);
  int GetCurrentControllerInfo();
  // The class of a failed command: 0 unless result is -2; then 1 for a
  // firmware refusal (shown when show), -1 for a server or transport
  // failure, else 0.
  int ReportFirmwareError(int result, bool show);
  // Entries of the host WWN table: 16 without FSI, 64, or 256 above
  // firmware number 1891.
  int MaxHostWwnEntries() const;

  // New-interface command wrappers. Each returns SendQrcNcmd's result
  // unless it says otherwise.
  int ClearConf(); // m_GroupCount is 0 afterwards
  int ClearConfDevice(uint16_t device_id);
  int GetGroupConfInfoQuiet(uint16_t group_index);
  // On success record gets u32 12288 and the 12288 data bytes (-2 when
  // record is shorter than that).
  int GetGroupConfInfo(uint16_t group_index, std::span<uint8_t> record);
  // The device id, or 0x7FFF on failure.
  uint16_t TranslatePhysDevToRaidDev(uint8_t channel, uint8_t target);
  int GetDevConfInfo(uint16_t device_id);
  int DeleteRaidDev(uint16_t device_id);
  int ZovaConf(uint16_t device_id, std::span<const uint8_t> data);
  int SetRaidDevState(uint16_t device_id, uint8_t state);
  int AddNewConf(uint16_t group_id, std::span<const uint8_t> records);
  int CreateNewConf(std::span<const uint8_t> records);
  int GetPhysDevInfoValid(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int GetLogDevInfoValid(uint8_t controller, uint8_t logical_device);
  int ClearConfSuspMode();
  int ResetDevice(uint8_t reset_kind);
  int KillPartner();
  int RelinquishController();
  // offset must be whole KB and at most 65535 KB, else -2 unsent.
  int StoreImage(std::span<const uint8_t> image, uint32_t byte_offset);
  int FlashImages();
  int ReadFibreConnectionInfo(uint8_t controller);
  // kind 0xD1 reads, 0xD2 writes the 144-byte block; another kind -2. New
  // interface: the pass-through's result (invalid maps leave 0x8009 or
  // 0x8109 in m_FirmwareStatus); old: SendQrcCmd's (the controller's
  // status word, or -2).
  int TransferSanMap(uint8_t kind, uint8_t map_index, uint8_t second, std::span<uint8_t, 144> block);
  int GetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int SetPhysDevParameter(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int SetLogDevParameter(uint8_t controller, uint8_t logical_device);
  int GetLogDevParameter(uint8_t controller, uint8_t logical_device);
  int SetControllerParameter(uint8_t controller);
  int GetControllerParameter(uint8_t controller);
  int SendDeviceNcmd(uint8_t sub_opcode, uint8_t channel, uint8_t target, uint8_t lun);
  int LocateDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
  int LocateDeviceByNumber(uint8_t controller, uint16_t number, uint8_t kind);
  int StartDiscovery(); // then always the discovery box
  // Copies at most out.size() and 4096 bytes of what was transferred.
  int GetEnvStatus(uint8_t controller, uint8_t selector, std::span<uint8_t> out);
  int MakeConsistentDataStop(uint8_t logical_device);
  int PassThruCdb(uint32_t target_word, std::span<const uint8_t, 32> cdb);
  // Copies out.size() bytes of reply data whatever the result.
  int PassThruInitiateRead(uint32_t target_word, std::span<uint8_t> out);
  int PassThruInitiateWrite(uint32_t target_word, std::span<const uint8_t> data);
  int PassThruInitiate(uint32_t target_word);
  // Copies out.size() bytes (at most 1280) on success.
  int GetEnclosureInfo(uint8_t enclosure, uint8_t page, std::span<uint8_t> out);
  int GetEnclosureInfoPart(uint8_t enclosure, uint8_t page, uint32_t length);
  // Data above kNcmdMaxData bytes is refused unsent, as every writer does.
  int SetEnvParms(uint8_t controller, std::span<const uint8_t> data);
  int RetrieveDebugDump(uint8_t controller, uint8_t kind, uint16_t block, uint8_t byte120, uint8_t byte121,
                        uint8_t byte122, uint32_t length);
  int SetHostWwnTable(std::span<const uint8_t> table);
  int GetHostWwnTable();

  // The general forms (raw command-block bytes). They always show their
  // boxes, ignore the quiet flags and the over-temperature mark, and return
  // the firmware status instead of -2 for a firmware refusal.
  int SendDirectCommandEx(uint8_t opcode, uint8_t control, uint32_t length, uint8_t b108, uint8_t b109,
                          uint8_t b110, uint8_t b111, uint8_t sub_opcode, std::span<const uint8_t> parameters,
                          std::span<uint8_t> data);
  int SendDirectCommand(uint8_t opcode, uint8_t control, uint32_t length, uint8_t b108, uint8_t b109,
                        uint8_t b110);

  // ---- Performance capture (capture_requests.cpp, perf_capture.cpp,
  // capture_worker.cpp) ----
  //
  // A capture asks the server to collect, then a worker fetches the
  // collected pages over this connection (from a copy with its own
  // buffer, so the user-interface thread's exchanges never overwrite a
  // page), stores them in the capture file behind its header and keeps the
  // newest entries in the ring. Failures leave their reason in m_CommError
  // (capture_error::) or m_LastServerError, or the record's status in
  // m_Capture.last_record_status; the worker's own in m_Capture.worker_error.

  // Action 1 starts a capture into file_name (when empty, "vqrc_ht.tmp"
  // in the context's data folder, made anew; -1 with m_CommError 258
  // without a folder; else StartCapture's results); 2 opens file_name for display
  // (OpenCaptureForDisplay's; 257 while a capture runs); 3 CloseCapture;
  // 0 StopCapture's result after the worker has ended: a capture into
  // the temporary file is renamed to file_name (never over an existing file; on
  // failure the temporary file stays) or, without a name, deleted; then
  // CloseCapture.
  int PerformanceCapture(uint8_t action, const std::string &file_name);
  // Starts a capture (0x60404D05) into the capture file. Returns 0; -1
  // with m_CommError 257 (a capture runs; nothing changes), 258 (name over
  // 259 characters, nothing sent; or the file could not be made), 265 (no
  // ring), or the record's status kept; -2 transport or framing (1) or
  // server failure, or a header that could not be written (the capture is
  // stopped, the file closed, no worker).
  int StartCapture(uint8_t append_mode);
  // 0x60404D06, then the worker's end. 0; -1 record status; -2 failure (the worker goes on).
  int StopCapture();
  // The header form (0x60404D03, the 512-byte block). As StartCapture, and
  // -1 with 256 when less than 160,512 bytes are free in the file's folder.
  int StartCaptureWithHeader(uint8_t record_byte17, uint8_t append_mode);
  // 0x60404D04: 0 (running flag cleared) or -2.
  int StopCaptureWithHeader(uint8_t record_byte17);
  // 0 after the worker has ended; -1 with 257 when no capture runs.
  int StopCaptureAndWait();
  // Sets the stop flag and waits for the worker. 0.
  int SignalCaptureStop();
  // Resets the capture state and makes the ring. 0; -1 with 265.
  int ResetCaptureState();
  // Clears the ring bounds, record status, start values, counters and
  // flags (the first-page flag set). 0.
  int ResetCaptureFlags();
  // Stops and waits for a worker, then frees the ring, closes the files
  // and clears the failure fields. 0.
  int CloseCapture();
  // The worker's body. 0 when stopped; 1 after a failure (which also sends
  // the stop request).
  int PerfCaptureThread(std::shared_ptr<CServerConnection> link);
  // Writes the header pages (requests 1, 47, 3, 4). 0, or the failed
  // request's result (-2; nothing is written), or -2 for a failed write.
  int WriteStatisticsReport();
  static uint32_t PackFourBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

  // The performance trace's control requests (administrator right) and
  // page reads: 0, or -2 (m_CommError 1 for transport and framing,
  // m_LastServerError, or the record's status kept). GetPerfTraceData
  // leaves the page at buffer byte 84; the page numbers are at record
  // byte 12 (buffer 44).
  int EnablePerfTrace(uint8_t interval);
  int DisablePerfTrace();
  int UnpausePerfTrace();
  int PausePerfTrace();
  int GetPerfTraceData(uint32_t page);
  int FirstPerfTraceData();
  int SetPerfTraceInterval(uint32_t seconds);

  // QRCIOC_GETLOGDEVINFOVALID (128-byte record) and
  // QRCIOC_GETPHYSDEVINFOVALID (256-byte record): 0 with the record at
  // buffer byte 32 (its status word is the caller's to read), or -2 after
  // the box of the failure ("Communication error.", "Error returned by the
  // server. Error code : %#x.", "Command mismatch from server.").
  int GetLogDevInfoIoctl(uint8_t controller, uint8_t logical_drive);
  int GetPhysDevInfoIoctl(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);

  // ---- Capture file reader (capture_reader.cpp) ----
  //
  // Pages count from 1; a page that is not a data page is skipped, a
  // partial last page ignored. Failures return -1 with m_CommError set
  // (259 open, 261 pages, 262 ring entry, 263 not displayed, 265 memory,
  // 275 no data page). Nothing here writes to the file.

  // Opens the capture file for display, finds its header end and the
  // bounds of its entries (LoadCaptureBounds). 0 or -1 (259, 265, 275).
  int OpenCaptureForDisplay();
  // First and last entry times and the entry count. 0; -1 (275, 261).
  int LoadCaptureBounds();
  // The page after the one whose last 20 bytes are the trailer. 0; -1.
  int FindHeaderEnd(uint32_t *first_data_page);
  int GetLastPageNumber(uint32_t *page);  // whole pages; -1 with 261
  int GetDataPageCount(uint32_t *count);  // -1 with 261
  // Entry e (1 first; above the page's count: its last, so 255 asks for
  // the last) of a data page. 0; -1 (no data page or no entry; 259 when
  // the file cannot be read).
  int ReadPageEntry(uint32_t page, uint32_t entry, CaptureEntry &out);
  int GetFirstEntry(CaptureEntry &out);
  int GetLastEntry(CaptureEntry &out);
  int GetPageEntryCount(uint32_t page, uint32_t *count); // -1: no data page
  int CountEntries(uint32_t *total);
  int SumPageEntries(uint32_t first_page, uint32_t last_page, uint32_t *sum);
  // Appends the entries first_index..end_index (0-based, end clamped to
  // the page's last) of a data page to out. 0; -1 no data page.
  int ReadPageEntries(uint32_t page, uint32_t first_index, uint32_t end_index, std::vector<uint8_t> &out,
                      uint32_t *count);
  // The first entry stamped *time (direction 1: else the first after it;
  // 0: the last before it); a time before a page's first entry gives that
  // entry. *time becomes the entry's. 0; -1 after the last entry.
  int FindEntryByTime(uint32_t *time, int direction, uint32_t *page, uint32_t *index);
  // Loads the entries of a time window (0: from the first / to the last
  // entry) into the ring, at most about 39,500 (more_to_load then set).
  // 0; -1 (263, 261, 265).
  int LoadCaptureWindow(uint32_t start_time, uint32_t end_time);
  int LoadCaptureMore();
  // Entry m (1 to the ring's count) of the ring: its bytes, or nullptr
  // with 262. The pointer is good until the ring next changes.
  const uint8_t *GetRingEntry(uint32_t number);
  int CopyRingEntry(uint32_t number, CaptureEntry &out); // 0; -1 with 262
  // The 16 bytes at byte 16 x number of the file (0 to 10,000). 0; -1.
  int ReadFileEntry(uint32_t number, CaptureEntry &out);
  // The 0..9999 cursor. 0; -1 at the bound of that direction.
  int StepCursor(int direction, uint32_t *position);
  int SetCaptureFileName(const std::string &name);
  int GetCaptureFileName(std::string *name) const;
  int DeleteCaptureFile();
  int CloseCaptureStream();
  int SetAppendMode(uint8_t append_mode);
  int GetAppendMode(int *append_mode) const;
  // Opens the capture file for reading and appending and takes the start
  // values from its 512-byte block. 0; -1 with 259 (257 while a capture runs).
  int ReopenCaptureForAppend();

  // ---- Old-interface controller commands (KIVS_QRC_CMD, KIVS_QRC_CDB) ----
  // Each shows nothing unless it says so. Results: -2 when no reply came,
  // its code or length is wrong, or the request was refused unsent (an
  // opcode outside the transfer table, data beyond the buffer); else the
  // controller's status word (0 done).

  // One old command with the opcode's transfer rule; data goes out of or
  // comes back into data (what arrived is copied, the rest zeroed).
  int SendQrcCmd(uint8_t opcode, uint8_t controller, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                 std::span<uint8_t> data);
  // Opcodes 32, 33, 34 and 105 from a caller's record.
  int SendQrcCmdRecord(uint8_t controller, const OldCommandRecord &record);
  // A SCSI command for the device at channel:target. The block's control
  // byte sets the transfer: 0x21 128 bytes into data, 0x22 the CDB's
  // parameter length (CDB byte 4) out of data, other values none. A
  // nonzero SCSI status comes back in block byte 86 with the sense in
  // bytes 22-85. 0; 1 no reply or another code; the error byte, the
  // server's status, a short reply's length, or the SCSI status word.
  int SendScsiBlock(uint8_t controller, uint8_t channel, uint8_t target, std::span<uint8_t, 88> block,
                    std::span<uint8_t> data);
  // The same results; 36 data bytes (128 asked for) into output.
  int SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target, std::span<const uint8_t, 88> block,
                 std::span<uint8_t, 36> output);
  // Opcode 7 (78 on family 1): the whole image into destination. 0, -2, or
  // the controller's refusal.
  int ReadConfigImageCmd(uint8_t controller, std::span<uint8_t> destination);
  // Opcode 61: the 64-byte parameter record at byte 32 of the buffer. 0, -2
  // or the controller's status.
  int ReadControllerParameterBlock(uint8_t controller);
  // Opcode 60 with the 64 bytes the caller left at byte 32; old controllers
  // then take opcode 73's block and, when asked, the reset offer. 0 or -2.
  int WriteControllerParameterBlock(uint8_t controller, bool offer_reset);
  // Writes a configuration image (opcode 6, 96 or 79 by family); after a
  // good write on an old controller waits 10 s. 0, -2 or the status.
  int WriteConfigurationCmd(uint8_t controller, std::span<const uint8_t> image);
  // Opcode 16: starts the device with the state. 0 or -2.
  int StartDeviceCmd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t state);
  // Dual-controller status (byte 533 of the information, or byte 13 of
  // opcode 85) and mode (u32 at 536, or at 16): kDualStatusUnknown when the
  // read fails.
  int GetDualControllerStatus(uint8_t controller);
  uint32_t GetDualControllerMode(uint8_t controller);
  // Opcode 103's three flags of logical drives 0-7 as bits 0-7, 8-15 and
  // 16-23; every bit set when the read fails.
  uint32_t GetBusFlagsCmd();

  // ---- Battery unit and shutdown (current controller; both interfaces) ----
  // Results as the pass-through's (new interface) or SendQrcCmd's.
  int GetBbuInfo(std::span<uint8_t, 12> out);
  int SetBbuAlarmThreshold(uint16_t value);
  int StartBbuRecondition();
  int StartBbuDischarge();
  int StopBbuOperation();
  int StartBbuFastCharge();
  int BbuAction(uint8_t action); // kind 18 on the new interface
  int GetShutdownStatus(std::span<uint8_t, 4> out);
  int PrepareShutdown();
  int CancelShutdown();

  // ---- Controller reset ----
  // Asks, resets, waits for the controller and shows the outcome.
  void ResetControllerWithPrompt(uint8_t controller);
  // Resets with partner handling: 0, kResetBusyDeclined, kResetNoStartup,
  // kResetStatusUnreadable, kResetPartnerFailed, or the refusal code (a
  // server's refusal of the right, 0xF080 or 0xF09C, at once). A refusal
  // shows its own box (m_ResetRefusalShown is then set); the other
  // failures show none.
  int ResetController(uint8_t controller);
  // ResetController, and a failure that showed no box of its own gets one
  // (ResetFailureText). Same results.
  int ResetControllerTold(uint8_t controller);
  // What a failed reset that showed no box says: the controllers' start-up
  // or state in question after the reset, or that the controller was not
  // reset (a busy retry declined).
  static std::string ResetFailureText(int code);
  bool m_ResetRefusalShown = false; // the last ResetController showed its refusal

  // ---- Online array expansion ----
  // Expands the array of wizard.expand (capacity expansion when the wizard
  // mode is 16, else migration). Old interface: 0 or -2 (after its box);
  // new interface: 0, or 1 (refused unsent or by the controller).
  int ExpandArray(const WizardState &wizard, const LogicalDriveTable &planned, uint8_t controller);

  // ---- Configuration read (config_read.cpp, config_image_read.cpp) ----
  // Fills the tables: 0; 1 a malformed stream or image; -1 transport
  // failure or controller information unreadable; -2 image read failed.
  int ReadConfiguration(uint8_t controller);
  // Older controllers: the family's configuration image as the controller
  // holds it. 0, or -2 when it could not be read (or the family is none
  // of the four).
  int ReadOldImage(uint8_t controller, std::vector<uint8_t> &image);
  // The stripe an older image keeps in its controller tail (families 2
  // and 3), as a size code; 0 when the image has none.
  uint8_t OldImageStripeCode(std::span<const uint8_t> image) const;
  // The controller's configuration groups as they stand now: each group's
  // record stream (its valid records), group by group. 0; or the failing
  // request's result (the controller information, or a group the count
  // names that cannot be read).
  int ReadGroupStreams(uint8_t controller, std::vector<std::vector<uint8_t>> &streams);
  // m_GroupCount from the controller's information as it stands now: 0, or
  // the information request's result (the count then as it was).
  int RefreshGroupCount(uint8_t controller);
  // Copies the tables into model (device index = channel x targets + target).
  void BuildArrayLayout(ConfigModel &model) const;
  // One group's arrays and logical drives: 0, 1 (malformed; m_FirmwareStatus
  // 1 or 2) or -1 (controller information unreadable).
  int ParseGroupConfiguration(std::span<const uint8_t> stream);
  // The configuration tables, for the readers both clients share.
  common::ConfigTableRefs Tables();
  void CollectHotSpares(std::span<const uint8_t> stream);
  // The tables from an old image; false for an image that does not fit
  // them (count above 8, arms above 8, extents above 4, a drive outside the
  // image's device table). family picks the layout (0: 3784 from byte 0;
  // 1: 3108; 2, 3: 4468, 4660 from byte 8).
  bool ConvertImageToTables(std::span<const uint8_t> image, int family);

  // ---- Searches over the stream and the tables ----
  // Stream searches leave m_FirmwareStatus 0 found, 1 id outside its range,
  // 2 not found.
  const uint8_t *FindDeviceRecord(uint16_t id, std::span<const uint8_t> stream);
  const uint8_t *FindArrayRecord(uint16_t id, std::span<const uint8_t> stream);
  static uint16_t FindPhysDevIdInStream(std::span<const uint8_t> stream, uint8_t channel, uint8_t target);
  static bool StreamHasDevice(std::span<const uint8_t> stream, size_t record_count, uint8_t channel,
                              uint8_t target);
  const DiskArrayRecord *FindDiskArrayByGroup(uint16_t group_id);
  const ArrayMemberRecord *FindArrayMember(uint8_t channel, uint8_t target) const;
  const DiskArrayRecord *FindArrayOfDevice(uint32_t count, uint8_t channel, uint8_t target) const;
  int FindLogicalDriveOfDevice(uint8_t channel, uint8_t target) const;
  static uint8_t HighestBitIndex(uint32_t value);
  static uint32_t DecodeSizeCode(uint8_t code);
  static int CompareMemberSize(std::span<const uint8_t> first, std::span<const uint8_t> second);

  // ---- Configuration write of new-interface controllers (config_apply.cpp) ----
  // Writes the engine's working model against its saved model, by the
  // wizard's operation type. 0 or the first failing command's result.
  // Writes the engine's working model by the wizard's operation type. Every
  // new logical drive is checked and the configuration as read (with each
  // drive's stripe and cache-line codes and the hot spares) is taken before
  // the first send; a failure after a clear or a deletion writes that back
  // (engine.LastWriteRestore says whether it is there). A failed write shows
  // one firmware box, for the first refusal, after its last try. 0, -2 (a
  // drive that cannot be written, nothing sent), or the first failing
  // command's result.
  int ApplyConfigurationOperation(ConfigEngine &engine);
  int CreateNewConfiguration(ConfigEngine &engine, const ConfigModel &model, int first);
  // The device id of the first drive the kept logical drives use; kUnknownDevice for none.
  uint16_t FirstKeptDriveId(const ConfigModel &w, int kept);
  int ApplyOperation(ConfigEngine &engine, bool &changed);
  int WriteBackConfiguration(ConfigEngine &engine, const ConfigModel &saved, const LogicalDriveTable &codes,
                             const std::vector<HotSpareEntry> &spares);
  int AddLogicalDriveToGroup(ConfigEngine &engine, const ConfigModel &model, uint16_t group_id, int drive);
  int AddHotSparesFromList(ConfigEngine &engine, const ConfigModel &model);
  // One new hot spare at the device index.
  int MakeHotspareNew(uint16_t device, uint32_t size);

  // ---- Fields ----

  std::array<uint8_t, kLinkBufferSize> m_Buffer{};
  int32_t m_LastServerError = 0; // status word, else error byte, of the last failed exchange
  int32_t m_CommError = 0;       // 1 wrong reply length, 2 wrong reply code (pass-through)
  int32_t m_FirmwareStatus = 0;  // firmware status of the last failed pass-through

  uint32_t m_DiskArrayCount = 0;
  std::array<DiskArrayRecord, kMaxDiskArrays> m_DiskArrays{};
  uint32_t m_GroupMapCount = 0;
  std::array<GroupMapEntry, kMaxGroupMap> m_GroupMap{};
  uint32_t m_LogicalDriveCount = 0;
  std::array<LogicalDriveRecord, kMaxLogicalDrives> m_LogicalDrives{};

  // The current controller's description (written by the controller window).
  int32_t m_FirmwareNumber = 0;
  int32_t m_Family = 0;
  uint16_t m_FeatureWord = 0;
  const uint16_t *m_StripeSizes;
  int32_t m_StripeSizeCount = 4;
  int32_t m_MaxLogicalDrives = 32;
  int32_t m_MaxSpans = 4;
  int32_t m_MaxArrayDrives = 8;
  // Read by the event listener thread too (an FSI controller's events
  // carry their own codes) while the controller window writes it.
  std::atomic<int32_t> m_NewInterface{0};
  int32_t m_OverTemperatureStop = 0;
  uint16_t m_GroupCount = 0;
  uint8_t m_TargetsPerChannel = 0;          // controller report byte 38
  uint16_t m_ControllerLogicalDriveCount = 0; // information u16 at 160

  uint32_t m_HotSpareCount = 0;
  std::array<HotSpareEntry, kMaxHotSpares> m_HotSpares{};
  int32_t m_ConfigChanged = 0;
  int32_t m_LongOpRunning = 0;
  CaptureState m_Capture;

  int32_t m_QuietFirmwareError = 0; // no firmware-error box on the next pass-through
  int32_t m_QuietAll = 0;           // no box at all on the next pass-through
  std::array<int32_t, kMaxLogicalDrives> m_LdSent{};
  int32_t m_AddingToConfig = 0;
  uint16_t m_ConfigGroupId = 0;

private:
  // A 16-byte request's header: command byte and bytes 8-11.
  void PutHeader(uint8_t cmd, uint8_t ctl, uint8_t chn, uint8_t tgt, uint8_t lun);
  // SendRequest then ReceiveReply; the received length.
  int Exchange(uint32_t length);
  // Reply checks of the request wrappers.
  bool ReplyIs(int received, uint8_t cmd) const; // code = cmd + 128
  bool ReplyClean() const;                       // status 0 and error byte 0
  // The server's error as DoRebuild and its kin leave it.
  void NoteServerError(bool ok);
  // The three error fields of a request that was never sent.
  void RefuseUnsent();

  // A pass-through with data to the controller: copies data behind the
  // frame (refused unsent when it does not fit) and sends.
  int SendNcmdData(uint8_t controller, std::span<const uint8_t> data, bool stop_check);
  // The checks of a pass-through reply; see SendQrcNcmd.
  int CheckNcmdReply(uint8_t controller, int received, uint32_t expected, bool over_temperature_check);
  bool OverTemperatureFired(uint8_t controller);
  // Data beyond kNcmdMaxData: -2 unsent, m_CommError 1, "Communication
  // error." (unless quiet_applies and m_QuietAll).
  int RefuseOversize(bool quiet_applies);
  int CheckDirectReply(int received, uint32_t expected);
  int SendQrcNcmdChecked(uint8_t controller, uint32_t data_length, uint8_t direction, bool stop_check,
                         bool over_temperature_check);
  void ShowBox(const std::string &text, plat::BoxIcon icon);
  void ShowCode(const char *format, uint32_t code);
  // A firmware status's box: the server's error text for the server's own
  // classes, the firmware's for the others.
  void ShowFirmwareRefusal(uint16_t firmware);
  void ClearBuffer() { m_Buffer.fill(0); }
  // While a configuration write runs, a refusal that would show its box is
  // held instead: the write shows one box, for the first, at its end.
  bool holding_firmware_boxes_ = false;
  uint16_t held_firmware_status_ = 0;
  // An old command's request (kivs_qrc_cmd_s) and its reply checks
  // (old_commands.cpp).
  struct OldRequest {
    uint8_t opcode = 0;
    uint8_t controller = 0;
    std::array<uint8_t, 3> address{}; // header bytes 9-11
    std::array<uint8_t, 6> bytes{};   // request bytes 25-30: command bytes 2-7
    uint8_t byte31 = 0;               // command byte 12
    uint8_t direction = 0;
    std::span<const uint8_t> out;     // data to the controller
    uint32_t in_length = 0;           // data from the controller
  };
  int ExchangeOldCommand(const OldRequest &request);
  // The device start's and the expansion's reading of an old command's
  // result: no reply or another code (m_LastServerError 1) and a wrong
  // length (m_CommError 1) give -2, so does the controller's refusal.
  int StartOrExpandResult(int status);
  // The battery and shutdown requests' two forms.
  int GetSubsystemData(uint8_t kind, std::span<uint8_t> out);
  int SetSubsystemData(uint8_t kind, uint8_t value0, uint8_t value1);
  // A dual-status read without boxes.
  int QuietDualStatus(uint8_t controller);
  // The reset's wait: 40 s, then polls until the status is 0 or 2, the
  // remembered one, or 3 from the 21st poll on; the status read after.
  int WaitForResetToSettle(uint8_t controller, int remembered);
  void SleepMs(uint32_t ms) { context_->clock->SleepMs(ms); }
  // The old families' image read into the tables (config_image_read.cpp).
  int ReadOldConfiguration(uint8_t controller);
  int AskBox(const std::string &text, plat::BoxButtons buttons, plat::BoxIcon icon, int default_button = 0);
  void ClearFrame();
  uint8_t CurrentController() const { return context_->current_controller.load(); }

  // Capture exchanges: the frame, the reply checks (ReplyFault: 0, or -2
  // with m_CommError 1 or m_LastServerError), the record's status.
  void PutRemoteFrame(uint32_t code, uint16_t data_offset, uint32_t data_size);
  int ReplyFault(int received, uint32_t expected);
  uint8_t *BeginCaptureRequest(uint32_t code, uint16_t data_offset, uint32_t data_size);
  int FinishCaptureRequest(uint32_t expected_reply);
  int SendCaptureStart(uint32_t code, uint8_t record_byte17, CaptureStartValues &values);
  int SendCaptureStop(uint32_t code, uint8_t record_byte17);
  int SendCaptureFirstPage(uint32_t &page);
  int SendCaptureNextPage(uint32_t page, uint32_t &delivered);
  int TraceRequest(uint32_t code, std::span<const uint8_t> record, uint16_t data_offset, uint32_t data_size);
  int PerfTraceRequest(uint32_t code, const proto::PerfTraceInfo &info, uint16_t data_offset, uint32_t data_size);
  int DeviceInfoRequest(uint32_t code);
  // The capture's steps.
  int StartCaptureAs(bool header_form, uint8_t record_byte17, uint8_t append_mode);
  int CreateCaptureFile();
  int WriteCaptureHeader(CServerConnection &link);
  int WriteCapturePage(CServerConnection &link, std::span<const uint8_t> page);
  int RestartRingFile(CServerConnection &link);
  void JoinCaptureWorker();
  int KeepOrDeleteCapture(const std::string &new_name);
  // Reader steps.
  bool ReadAt(uint64_t offset, uint8_t *out, size_t n);
  std::optional<size_t> PageEntries(uint32_t page);
  int LoadPages(uint32_t start_page, uint32_t start_index);
  int32_t LoadRefusal() const;

  ClientContext *context_;
  bool adding_mode_ = false; // the configuration write adds to the controller's configuration
  common::LinkEnd link_;      // the socket, shared with copies; one exchange at a time
  int received_ = 0;                      // length of the last reply read
};

// ConnectWithWaitCursor: the wait cursor around connection.Connect.
int ConnectWithWaitCursor(uint32_t address, CServerConnection &connection);

// The current connection, for the whole run.
CServerConnection &TheConnection();

} // namespace san
