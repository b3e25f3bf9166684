// Statuses that kivserv's command handlers answer in kh_Status, beyond the
// driver's own (which they pass on as they come). Texts are the IPC
// library's table; each code is named here for the command that uses it.
#pragma once

#include <cstdint>

#include "protocol/status.h"

namespace proto::status {

// Single codes.
inline constexpr uint16_t kDeviceBusy = 0xF08D;           // "device busy": command status 0x106 (14, 16)
inline constexpr uint16_t kNotConfigured = 0xF095;        // "not configured": the device is not present (7-11, 16, 17)
inline constexpr uint16_t kNewDeviceFailed = 0xF098;      // "new device failed": rebuild, command status 4 (16)
inline constexpr uint16_t kNoOperationActive = 0xF099;    // "no such operation is active" (13)

// "I/O error NN".
inline constexpr uint16_t kCtlInfoUnreadable = 0xF0B1;    // 21: controller information not readable
inline constexpr uint16_t kOldCmdToNewController = 0xF0B2; // 21: old command for a new-interface controller
inline constexpr uint16_t kRebuildRefusedOld = 0xF0B3;    // 16, old interface, other command status
inline constexpr uint16_t kRebuildRefusedNew = 0xF0B4;    // 16, new interface, other command status
inline constexpr uint16_t kCheckRefusedOld = 0xF0B5;      // 14, old interface, other command status
inline constexpr uint16_t kCheckRefusedNew = 0xF0B6;      // 14, new interface, other command status
inline constexpr uint16_t kErrorResetRefused = 0xF0B7;    // 26: the controller refused the reset
inline constexpr uint16_t kSomeResetsFailed = 0xF0B9;     // 27: a device's reset failed
inline constexpr uint16_t kErrorResetNewIface = 0xF0E7;   // 26 on the new interface
inline constexpr uint16_t kSetRateNewIface = 0xF0E8;      // 19 on the new interface
inline constexpr uint16_t kGetRateFailed = 0xF0E9;        // 18, new interface: the rate could not be read
inline constexpr uint16_t kInitStatusFailed = 0xF0EA;     // 39, new interface: the command failed
inline constexpr uint16_t kInitStartStopFailed = 0xF0EB;  // 37, 38, new interface: the command failed

// "No such device NN".
inline constexpr uint16_t kStateRefusedOld = 0xF100;      // 7-9, old interface, other command status
inline constexpr uint16_t kStateNoDevNumber = 0xF101;     // 7-9: no device number for the address
inline constexpr uint16_t kStateRefusedNew = 0xF102;      // 7-9, new interface, other command status
inline constexpr uint16_t kRebuildBadDeviceOld = 0xF103;  // 16, old interface, command status 0x105
inline constexpr uint16_t kRebuildNoDevNumber = 0xF104;   // 16: no device number for the address
inline constexpr uint16_t kRebuildBadDeviceNew = 0xF105;  // 16, new interface, command status 0x105
inline constexpr uint16_t kCancelRebuildNoDevNumber = 0xF106; // 17: no device number for the address

// "Illegal operation NN".
inline constexpr uint16_t kCheckIllegalOld = 0xF1AA;      // 14, old interface, command status 0x105
inline constexpr uint16_t kCheckIllegalNew = 0xF1AB;      // 14, new interface, command status 0x105

// "Invalid parameter in rpc area NN": pass-through and fixed-length requests.
inline constexpr uint16_t kQrcCmdDataLengthWrong = 0xF1D2;  // 21: length with data to the controller wrong
inline constexpr uint16_t kQrcCmdLengthWrong = 0xF1D3;      // 21: length without data wrong, or bad direction
inline constexpr uint16_t kNcmdNotNewInterface = 0xF1D4;    // 48: new-interface flag not set
inline constexpr uint16_t kNcmdDataLengthWrong = 0xF1D5;    // 48: length with data to the controller wrong
inline constexpr uint16_t kNcmdLengthWrong = 0xF1D6;        // 48: length without data wrong, or bad direction
inline constexpr uint16_t kCdbDataLengthWrong = 0xF1D7;     // 20: length with data to the device wrong
inline constexpr uint16_t kCdbLengthWrong = 0xF1D8;         // 20: length without data wrong, or bad direction
inline constexpr uint16_t kHbaDataLengthWrong = 0xF1D9;     // 41: length with data to the adapter wrong
inline constexpr uint16_t kHbaLengthWrong = 0xF1DA;         // 41: length without data wrong, or bad direction
inline constexpr uint16_t kEventInfoLengthWrong = 0xF1DB;   // 25: request not 44 bytes
inline constexpr uint16_t kBadBlockInfoLengthWrong = 0xF1DC; // 43: request not 32 bytes
inline constexpr uint16_t kReqSenseInfoLengthWrong = 0xF1DD; // 45: request not 48 bytes

// "Operating System call failed 01": 46, the exchange with kivdrvd failed.
inline constexpr uint16_t kRemoteExchangeFailed = 0xF1E1;

// "Feature is not implemented NN".
inline constexpr uint16_t kSpareNotOfferedOld = 0xF221;   // 10, 11, old interface
// 18, 19, old interface: the controller refused the rate command. Like 10
// and 11, a feature this controller does not offer; the 0xF0E8 and 0xF0E9
// of the new interface would give the client the wrong reason.
inline constexpr uint16_t kRateNotOfferedOld = 0xF221;
inline constexpr uint16_t kSpareNotOfferedNew = 0xF222;   // 10, 11, new interface

// "There is no such activity NN".
inline constexpr uint16_t kInitOtherDrive = 0xF238;       // 39: the controller answered for another drive
inline constexpr uint16_t kInitNotRunningNew = 0xF239;    // 39: no initialisation runs

// "Data size is too big NN": command 46.
inline constexpr uint16_t kRemoteOffsetBeyond = 0xF253;   // the data-pointer offset lies outside the record
inline constexpr uint16_t kRemoteDataLengthWrong = 0xF254; // length neither record alone nor record plus data
inline constexpr uint16_t kRemoteNoDataLengthWrong = 0xF255; // without data pointer, not exactly header plus record

// "Some devices may be dead NN": still busy.
inline constexpr uint16_t kStateBusyOld = 0xF270;         // 7-9, old interface, after seven tries
inline constexpr uint16_t kStateBusyNew = 0xF271;         // 7-9, new interface, after seven tries
inline constexpr uint16_t kRebuildBusyOld = 0xF272;       // 16, old interface
inline constexpr uint16_t kRebuildBusyNew = 0xF273;       // 16, new interface
inline constexpr uint16_t kCheckBusyOld = 0xF274;         // 14, old interface
inline constexpr uint16_t kCheckBusyNew = 0xF275;         // 14, new interface

// "Data size is too small 02": command 46, shorter than 32 bytes or than the record.
inline constexpr uint16_t kRemoteTooShort = 0xF27A;

} // namespace proto::status
