// The replies kiv2cl's maintenance dialogs read, decoded into records, and
// the small calculations on them that the dialogs show. Every decoder
// takes the reply as the connection's buffer holds it; the request that
// filled it has checked the reply's length.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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

// ---- Reply judgement ----

// The buffer holds kivserv's reply to command carrying status word status.
bool RepliedWithStatus(const CServerConnection &link, uint8_t command, uint16_t status);
// The buffer holds a reply to command without a status word or error byte.
bool RepliedClean(const CServerConnection &link, uint8_t command);

} // namespace host
