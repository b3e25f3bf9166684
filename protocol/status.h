// Driver status codes (16-bit, 0xF080-0xF27B) that travel in word 0 of an
// argument record and in the status of an IPC reply. Their texts are the
// IPC library's table; here each code has a name for the place that uses it.
// A module that uses a further code adds it here, next to its neighbours.
#pragma once

#include <cstdint>

namespace proto::status {

inline constexpr uint32_t kOk = 0;

// "No such file or directory": a ring or trace entry is not (or no longer) held.
inline constexpr uint16_t kEntryNotHeld = 0xF082;
// "interrupted system call": an event wait gave up.
inline constexpr uint16_t kEventWaitFailed = 0xF084;
// "No space left on device": the size-limit table is full, or the trace
// stopped because its reader fell behind.
inline constexpr uint16_t kTableFull = 0xF088;
// "Connection timed out": the IPC connection ended before a whole message came.
inline constexpr uint16_t kConnectionEnded = 0xF092;
// "no such operation is active": the performance trace does not record.
inline constexpr uint16_t kTraceNotRecording = 0xF099;

// "I/O error NN": a statistics command could not be sent.
inline constexpr uint16_t kPhysStatsSendFailed = 0xF0D2;   // physical-device statistics refresh
inline constexpr uint16_t kLogStatsSendFailed = 0xF0D4;    // logical-device statistics refresh

// "I/O error NN": a relayed command could not be sent.
inline constexpr uint16_t kOldCmdSendFailed = 0xF0C2;     // old-interface command through the SCSI path
inline constexpr uint16_t kScsiRelaySendFailed = 0xF0C3;  // SCSI command wrapped for an external controller
inline constexpr uint16_t kOsiCdbSendFailed = 0xF0C4;     // QRCIOC_OSI_CDB on the OS path

// "No such device NN": the addressed device, controller or table entry is missing.
inline constexpr uint16_t kPhysDevNotFound = 0xF10E;        // QRCIOC_GETPHYSDEVSTAT
inline constexpr uint16_t kPhysDevIndexBeyond = 0xF10F;     // QRCIOC_GETPHYSDEVSTATBYINX, index past the table
inline constexpr uint16_t kPhysDevIndexEmpty = 0xF110;      // QRCIOC_GETPHYSDEVSTATBYINX, no entry there
inline constexpr uint16_t kPhysDevNoneValid = 0xF111;       // QRCIOC_GETPHYSDEVINFOVALID
inline constexpr uint16_t kPhysDevResetNotFound = 0xF112;   // QRCIOC_RESETPHYSDEVSTAT
inline constexpr uint16_t kLogDevNotFound = 0xF113;         // QRCIOC_GETLOGDEVSTAT
inline constexpr uint16_t kLogDevIndexBeyond = 0xF114;      // QRCIOC_GETLOGDEVSTATBYINX, index past the table
inline constexpr uint16_t kLogDevIndexEmpty = 0xF115;       // QRCIOC_GETLOGDEVSTATBYINX, no entry there
inline constexpr uint16_t kLogDevResetNotFound = 0xF116;    // QRCIOC_RESETLOGDEVSTAT
inline constexpr uint16_t kCtlPhysStatNoController = 0xF117; // controller sums over physical devices
inline constexpr uint16_t kCtlSysStatNoController = 0xF118;  // controller sums over logical devices
inline constexpr uint16_t kInitStartNoLogDev = 0xF119;      // QRCIOC_SYSDEVINITSTART
inline constexpr uint16_t kInitStopNoLogDev = 0xF11A;       // QRCIOC_SYSDEVINITSTOP
inline constexpr uint16_t kInitStatusNoLogDev = 0xF11B;     // QRCIOC_SYSDEVINITSTATUS
inline constexpr uint16_t kNoSuchController = 0xF11C;       // unknown controller (and other "not found" answers)
inline constexpr uint16_t kCdbNoController = 0xF11D;        // QRCIOC_USER_CDB, unknown controller
inline constexpr uint16_t kCdbBadChannel = 0xF11E;          // QRCIOC_USER_CDB, channel beyond the controller's
inline constexpr uint16_t kCdbBadTarget = 0xF11F;           // QRCIOC_USER_CDB, target beyond the controller's
inline constexpr uint16_t kCdbBadLun = 0xF120;              // QRCIOC_USER_CDB, LUN other than 0
inline constexpr uint16_t kUserCmdNoController = 0xF121;    // QRCIOC_USER_CMD, unknown controller
inline constexpr uint16_t kInitStartNoController = 0xF124; // QRCIOC_SYSDEVINITSTART, unknown controller
inline constexpr uint16_t kSizeLimitNoMatch = 0xF125;      // no size-limit entry matches (never reaches a client)
inline constexpr uint16_t kSizeLimitBadIndex = 0xF126;     // QRCIOC_GETSIZELIMIT, index above 127
inline constexpr uint16_t kNcmdNoController = 0xF12A;       // QRCIOC_USER_NCMD, unknown controller
inline constexpr uint16_t kPhysStatsNoController = 0xF12B; // physical-device statistics refresh, unknown controller
inline constexpr uint16_t kLogStatsNoController = 0xF12C;  // logical-device statistics refresh, unknown controller
inline constexpr uint16_t kHbaLogStats = 0xF12D;           // logical-device statistics of a host-adapter controller
inline constexpr uint16_t kOsiBadController = 0xF150;       // OS path: unknown controller, or a channel other than 0

// Statuses of the client command protocol (kh_Status of kivserv's replies).
inline constexpr uint16_t kNotSuperUser = 0xF080;          // "Not super-user": the administrator right is needed
inline constexpr uint16_t kLoginRequired = 0xF09C;         // "login is required": not served before sign-on
inline constexpr uint16_t kNoSuchUser = 0xF0A0;            // "No such user exists"
inline constexpr uint16_t kInvalidPassword = 0xF0A1;       // "invalid password"
inline constexpr uint16_t kRequestTooLong = 0xF1D0;        // a request longer than 32768 bytes
inline constexpr uint16_t kRequestLengthWrong = 0xF1D1;    // kh_Length below 16, or more bytes than it says
inline constexpr uint16_t kLoginLengthWrong = 0xF1DE;      // a sign-on request that is not 80 bytes
inline constexpr uint16_t kDriverUnreachable = 0xF1E0;     // kivdrvd could not be reached at start (never sent)
inline constexpr uint16_t kCommandNotImpl = 0xF220;        // "Feature is not implemented 00": no such command

// "Not enough core NN": no command descriptor could be had for a scan.
inline constexpr uint16_t kNoDescriptorScanAsync = 0xF181;  // QRCIOC_FORCEBUSCANASYNC
inline constexpr uint16_t kNoDescriptorSysDevScan = 0xF182; // QRCIOC_SYSDEVSCAN
inline constexpr uint16_t kNoDescriptorBusScan = 0xF183;    // QRCIOC_BUSCAN
inline constexpr uint16_t kNoDescriptorRescanParent = 0xF18D; // device rescan, parent
inline constexpr uint16_t kNoDescriptorRescanWorker = 0xF18E; // device rescan, worker
inline constexpr uint16_t kNoDescriptorForceScan = 0xF18F;  // QRCIOC_FORCEBUSCAN
inline constexpr uint16_t kNoDescriptorPhysStats = 0xF197;  // physical-device statistics refresh
inline constexpr uint16_t kNoDescriptorLogStats = 0xF198;   // logical-device statistics refresh
inline constexpr uint16_t kNoTracePages = 0xF199;           // the trace's 16 page buffers

// "Bad address NN".
inline constexpr uint16_t kTraceCopyFailed = 0xF1BD;        // a trace page could not be copied to the caller
inline constexpr uint16_t kNoDescriptorUserCdb = 0xF184;    // QRCIOC_USER_CDB
inline constexpr uint16_t kNoDescriptorOsiCdb = 0xF185;     // QRCIOC_OSI_CDB
inline constexpr uint16_t kNoDescriptorUserCmd = 0xF186;    // QRCIOC_USER_CMD
inline constexpr uint16_t kNoDescriptorCtlParam = 0xF18B;   // controller-parameter re-read
inline constexpr uint16_t kNoDescriptorCtlScan = 0xF18C;    // controller scan start
inline constexpr uint16_t kNoPassthruBlock = 0xF196;        // QRCIOC_USER_NCMD
inline constexpr uint16_t kNoDescriptorQrcDiscovery = 0xF1A5; // internal controller discovery
inline constexpr uint16_t kNoDescriptorS2sDiscovery = 0xF1A8; // external controller discovery

// "Illegal operation NN": a command the controller kind does not take.
inline constexpr uint16_t kOldOpcodeRefused = 0xF1AC;       // old opcode 0x10 to an external controller
inline constexpr uint16_t kHostAdapterRefused = 0xF1AD;     // old-interface command to a host adapter

// "Bad address NN": a pass-through's data could not be copied, or its send failed.
inline constexpr uint16_t kUserCdbCopyIn = 0xF1B2;
inline constexpr uint16_t kUserCdbSendFailed = 0xF1B3;
inline constexpr uint16_t kUserCdbCopyOut = 0xF1B4;
inline constexpr uint16_t kOsiCdbCopyIn = 0xF1B5;
inline constexpr uint16_t kOsiCdbCopyOut = 0xF1B6;
inline constexpr uint16_t kUserCmdCopyIn = 0xF1B7;
inline constexpr uint16_t kUserCmdSendFailed = 0xF1B8;
inline constexpr uint16_t kUserCmdCopyOut = 0xF1B9;
inline constexpr uint16_t kNcmdCopyIn = 0xF1BA;
inline constexpr uint16_t kNcmdCopyOut = 0xF1BC;

// IPC library (client side of the driver exchange).
inline constexpr uint16_t kNoBuffer = 0xF1A9;              // a message buffer could not be allocated (no text)
inline constexpr uint16_t kOpenGaveUp = 0xF1E2;            // the connection never came up
inline constexpr uint16_t kReconnectFailed = 0xF1E6;       // broken connection, the new one failed
inline constexpr uint16_t kResendFailed = 0xF1E7;          // reconnected, the second send failed
inline constexpr uint16_t kSendFailed = 0xF1E8;            // send failed for another reason
inline constexpr uint16_t kRecvFailed = 0xF1E9;            // receive error on the first message
inline constexpr uint16_t kRecvReplyFailed = 0xF1EA;       // receive error on the message after the acknowledgement
inline constexpr uint16_t kBadReply = 0xF1EB;              // no reply flag, a short or an oversized reply
// The transport failures of the exchange, told apart from the daemon's own
// statuses by their range.
constexpr bool is_transport_status(uint32_t s) { return s >= kReconnectFailed && s <= kBadReply; }

// "Invalid argument NN".
inline constexpr uint16_t kBadNumberBase = 0xF20D;         // a number base of 1 or above 36
inline constexpr uint16_t kInitStartNewInterface = 0xF210; // QRCIOC_SYSDEVINITSTART: the controller initialises itself
inline constexpr uint16_t kInitStopNewInterface = 0xF211;  // QRCIOC_SYSDEVINITSTOP: the same
inline constexpr uint16_t kOldCmdToNewInterface = 0xF20F;  // QRCIOC_USER_CMD to a controller that is not external
inline constexpr uint16_t kNotNewInterface = 0xF214;       // QRCIOC_USER_NCMD to a controller without the new interface
inline constexpr uint16_t kQrcScsiNotSupported = 0xF215;   // SCSI command slot of an internal controller
inline constexpr uint16_t kQrcOldCmdNotSupported = 0xF216; // old-interface slot of an internal controller; unknown kernel request

// "Feature is not implemented NN".
inline constexpr uint16_t kUnknownRequest = 0xF224;        // a code the dispatcher does not serve
inline constexpr uint16_t kSpareSlotNotImpl = 0xF225;      // the spare command slot
inline constexpr uint16_t kHbaDevStatsNotImpl = 0xF229;    // physical device statistics on a host-adapter controller
inline constexpr uint16_t kHbaDevScanNotImpl = 0xF22A;     // device scan on a host-adapter controller
inline constexpr uint16_t kHbaIoctlNotImpl = 0xF22B;       // QRCIOC_HBAIOCTL
inline constexpr uint16_t kNotImpl0C = 0xF22C;             // no caller
inline constexpr uint16_t kNotImpl0D = 0xF22D;             // no caller
inline constexpr uint16_t kHbaEventCheckNotImpl = 0xF22E;  // event check on a host-adapter controller
inline constexpr uint16_t kHbaStatResetNotImpl = 0xF22F;   // statistics reset on a host-adapter controller
inline constexpr uint16_t kHbaInquiryNotImpl = 0xF230;     // device inquiry on a host-adapter controller

// "There is no such activity NN".
inline constexpr uint16_t kInitNotRunning = 0xF23A;        // QRCIOC_SYSDEVINITSTATUS, no initialisation
inline constexpr uint16_t kPerfPauseNoTrace = 0xF23B;      // QRCIOC_PAUSEPERFTRACE
inline constexpr uint16_t kPerfUnpauseNoTrace = 0xF23C;    // QRCIOC_UNPAUSEPERFTRACE
inline constexpr uint16_t kPerfWaitNoTrace = 0xF23D;       // QRCIOC_WAITPERFTRACEDATA
inline constexpr uint16_t kPerfGetNoTrace = 0xF23E;        // QRCIOC_GETPERFTRACEDATA
inline constexpr uint16_t kPerfFirstNoTrace = 0xF23F;      // QRCIOC_FIRSTPERFTRACEDATA
inline constexpr uint16_t kPerfLogDevNotTraced = 0xF241;  // logical counter record, controller not traced
inline constexpr uint16_t kPerfPhysDevNotTraced = 0xF242; // physical counter record, controller not traced
inline constexpr uint16_t kPerfCtlNotTraced = 0xF243;     // controller snapshot, controller not traced
inline constexpr uint16_t kPerfPhysSnapNotTraced = 0xF244; // physical-device snapshot, controller not traced
inline constexpr uint16_t kPerfLogSnapNotTraced = 0xF245; // logical-drive snapshot, controller not traced

// "Data size is too big NN".
inline constexpr uint16_t kRequestTooBig = 0xF256;         // record plus data above 16364 bytes (client side)
inline constexpr uint16_t kNumberOverflow = 0xF258;        // a number beyond 32 bits
inline constexpr uint16_t kIntervalTooBig = 0xF25A;        // interval of 256 s or more
inline constexpr uint16_t kUserCdbTooBig = 0xF25B;         // QRCIOC_USER_CDB data beyond 0x8000 or its data area
inline constexpr uint16_t kOsiCdbTooBig = 0xF25C;          // QRCIOC_OSI_CDB data beyond 0x8000 or its data area
inline constexpr uint16_t kUserCmdTooBig = 0xF25E;         // QRCIOC_USER_CMD data beyond 35840 or its data area
inline constexpr uint16_t kNcmdTooBigInternal = 0xF25F;    // QRCIOC_USER_NCMD above 32768 to a controller not external
inline constexpr uint16_t kNcmdTooBig = 0xF260;            // QRCIOC_USER_NCMD above 40960 or its data area

// "Data size is too small NN".
inline constexpr uint16_t kDataBeyondPayload = 0xF27A;     // data length passes the bytes behind the record
inline constexpr uint16_t kIntervalZero = 0xF27B;          // interval of 0 s

} // namespace proto::status
