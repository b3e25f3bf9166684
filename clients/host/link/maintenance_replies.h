// The replies kiv2cl's maintenance dialogs read, decoded into records, and
// the small calculations on them that the dialogs show. Every decoder
// takes the reply as the connection's buffer holds it; the request that
// filled it has checked the reply's length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clients/common/engine/logical_drive_facts.h"

namespace host {

class CServerConnection;

// ---- Long operations (KIVS_GET_REBUILD_STATUS, 32 bytes) ----

// Byte 1 of a controller's activity entry: the operation without and with
// its status dialog (common::kLongOpRebuild ... kLongOpOther, plus 3).
// ShownActivity: 1 or 4 to 4, 2 or 5 to 5, 3 or 6 to 6, others unchanged.
uint8_t ShownActivity(uint8_t activity);
// HiddenActivity: 4, 5, 6 back to 1, 2, 3; others unchanged.
uint8_t HiddenActivity(uint8_t activity);

struct LongOpReply {
  uint8_t drive = 0;      // header byte 11: the drive found
  uint32_t size = 0;      // blocks
  uint32_t remaining = 0; // blocks
  uint8_t operation = 0;  // 1, 2 rebuild, 3 check, 4 expansion, 5 initialisation
};
// reply: at least 25 bytes (the request accepted 32).
LongOpReply DecodeLongOpReply(std::span<const uint8_t> reply);
// Percent done, truncated: 0 for size 0, clamped to 0-100 (remaining
// above size reads 0).
int LongOpPercent(uint32_t size, uint32_t remaining);
// The status dialog's title of a reply's operation ("" outside 1-5), and
// the activity it stands for with the dialog open (0 for none).
const char *LongOpTitle(uint8_t operation);
uint8_t LongOpShownActivity(uint8_t operation);
// The group box text: "%3d%% " and "Data migration completed" (4),
// "Initialization completed" (5) or "Completed".
std::string LongOpProgressText(int percent, uint8_t operation);

// ---- Logical drives (KIVS_GET_LOG_DEVICE_INFO, 32 bytes) ----

struct LogicalDriveReply {
  uint8_t state = 0;
  uint8_t raid = 0;          // low 7 bits of byte 17
  uint32_t block_size = 0;   // bytes
  uint32_t logical_blocks = 0;
};
// reply: at least 28 bytes (the request accepted 32); shorter: all 0.
LogicalDriveReply DecodeLogicalDriveReply(std::span<const uint8_t> reply);
// The state text: new interface 8 "OFFLINE", 9 "Critical"; old interface
// 255 "OFFLINE", 4 "Critical"; anything else "On Line". *degraded tells
// offline or critical.
std::string LogicalDriveStateText(bool new_interface, uint8_t state, bool *degraded);
// The RAID level's name and qualities and the usage bar's cells are both
// clients' (clients/common).
using common::LayoutUsageBar;
using common::MakeUsageCell;
using common::PropertiesOfRaidLevel;
using common::RaidLevelText;
using common::RaidProperties;
using common::UsageCell;

// ---- Bad data blocks (VQRCIOCTL_GETBDT_FOR_SYSDRIVE) ----

// The table: u32 count, then that many u32 block numbers. Entries stop at
// the count or at the end of what arrived, whichever comes first.
std::vector<uint32_t> DecodeBadDataTable(std::span<const uint8_t> table);

// ---- Initialisation (KIVS_SYSDEV_INITSTATUS, 32 bytes) ----

// What a status reply says of one drive's foreground initialisation.
struct InitStatusReply {
  bool complete = false; // the header's length word covers the two counts
  uint32_t total = 0;    // KB of the drive (reply byte 20)
  uint32_t done = 0;     // KB initialised (reply byte 24)
};
// reply: the buffer after an accepted request; the counts are read only
// when the header's length word and the span both reach byte 28.
InitStatusReply DecodeInitStatusReply(std::span<const uint8_t> reply);
// Percent of done over total in 64 bits, truncated: 100 for total 0 or
// done at or past total.
int InitPercent(uint64_t done, uint64_t total);
using common::InitBarColour;
using common::Rgb;

// ---- Reply judgement ----

// The buffer holds kivserv's reply to command carrying status word status.
bool RepliedWithStatus(const CServerConnection &link, uint8_t command, uint16_t status);
// The buffer holds a reply to command without a status word or error byte.
bool RepliedClean(const CServerConnection &link, uint8_t command);
// The refusal's code in the buffer: the status word, else the error byte.
uint32_t ServerErrorCode(const CServerConnection &link);
// "Error returned by Kiv server. Error code : %#x." of that code.
std::string ServerErrorText(const CServerConnection &link);

} // namespace host
